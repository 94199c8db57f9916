/* Sonvar over PulseAudio: one connection and one main loop per call, nothing kept between
 * calls but what the caller holds in a handle. */
#include "sonvar/sonvar.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/sample.h>
#include <pulse/timeval.h>
#include <pulse/volume.h>
#include <string.h>
#include <sys/time.h>

/* How long one call waits for the sound server before it gives up. */
#define SESSION_TIMEOUT_USEC (5 * PA_USEC_PER_SEC)

/* One call's connection to the sound server. Each entry that needs the server keeps one on its
   stack: session_open fills it, session_wait drives the loop until a reply is in, session_close
   takes it down. The deadline timer holds a pointer to this struct, so it must stay in place while
   open. */
typedef struct {
    pa_mainloop* loop;
    pa_context* context;
    pa_time_event* deadline;
    int timed_out;
} session;

/* Runs inside pa_mainloop_iterate. The timer event ends a blocking iterate, and the waiting loops
   then see the flag and give up. */
static void on_deadline(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv,
                        void* userdata) {
    (void)api;
    (void)e;
    (void)tv;
    ((session*)userdata)->timed_out = 1;
}

/* Also cleans up a half-open session, since each member is tested first. The context and the timer
   were made through the loop's API, so the loop has to go last. */
static void session_close(session* s) {
    if (s->context) {
        pa_context_disconnect(s->context);
        pa_context_unref(s->context);
        s->context = NULL;
    }
    if (s->deadline && s->loop) {
        pa_mainloop_api* api = pa_mainloop_get_api(s->loop);
        api->time_free(s->deadline);
        s->deadline = NULL;
    }
    if (s->loop) {
        pa_mainloop_free(s->loop);
        s->loop = NULL;
    }
}

/* Connects to the sound server; 1 when the context is ready, else 0 (and nothing left open). */
static int session_open(session* s) {
    /* The zeros tell session_close which members were never created. */
    memset(s, 0, sizeof(*s));
    s->loop = pa_mainloop_new();
    if (!s->loop) return 0;
    pa_mainloop_api* api = pa_mainloop_get_api(s->loop);

    struct timeval when;
    /* The deadline is an absolute time set once, so connecting and all later operations share the
       5 seconds: if connecting takes 2, setVolume has 3 left for its read and write together. */
    pa_timeval_add(pa_gettimeofday(&when), SESSION_TIMEOUT_USEC);
    s->deadline = api->time_new(api, &when, on_deadline, s);

    pa_proplist* props = pa_proplist_new();
    if (props) pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Sonvar");
    /* The context keeps its own copy of the properties, so they can be freed right away. If they
       could not be allocated, it still gets its name. */
    s->context = pa_context_new_with_proplist(api, "Sonvar", props);
    if (props) pa_proplist_free(props);
    if (!s->context || !s->deadline ||
        pa_context_connect(s->context, NULL, PA_CONTEXT_NOAUTOSPAWN, NULL) < 0) {
        session_close(s);
        return 0;
    }
    /* The state is tested before each blocking iterate, so a context that is already ready or
       failed never waits for another event. */
    for (;;) {
        pa_context_state_t state = pa_context_get_state(s->context);
        if (state == PA_CONTEXT_READY) return 1;
        if (!PA_CONTEXT_IS_GOOD(state) || s->timed_out ||
            pa_mainloop_iterate(s->loop, 1, NULL) < 0) {
            session_close(s);
            return 0;
        }
    }
}

/* Runs the loop until the operation ends; 1 when it completed. Always drops the operation. */
static int session_wait(session* s, pa_operation* op) {
    /* libpulse returns a null operation when the request could not be issued. */
    if (!op) return 0;
    int ok = 1;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        if (s->timed_out || !PA_CONTEXT_IS_GOOD(pa_context_get_state(s->context)) ||
            pa_mainloop_iterate(s->loop, 1, NULL) < 0) {
            /* Cancelling keeps the callback from running later, when the result variable on the
               caller's stack may be gone. */
            pa_operation_cancel(op);
            ok = 0;
            break;
        }
    }
    /* An operation can also end as cancelled, for instance when the connection drops. Done means
       only that the reply was handled, so callers check their own result as well. */
    if (ok && pa_operation_get_state(op) != PA_OPERATION_DONE) ok = 0;
    pa_operation_unref(op);
    return ok;
}

/* ---- handles ---- */

static int handle_index(intptr_t handle, uint32_t* index) {
    /* Undoes the + 1 of openCodec: handle 1 is index 0, handle 4294967295 is index 4294967294, the
       highest accepted. Handle 0 is refused before the subtraction could wrap. */
    uintptr_t u = (uintptr_t)handle;
    if (u == 0 || u - 1 >= (uintptr_t)PA_INVALID_INDEX) return 0;
    *index = (uint32_t)(u - 1);
    return 1;
}

/* ---- source lookup ---- */

typedef struct {
    /* Stays 0 when the server knows no source with the index. */
    int found;
    pa_cvolume volume;
    int mute;
    pa_sample_spec spec;
} source_state;

static void on_source_state(pa_context* c, const pa_source_info* info, int eol, void* userdata) {
    (void)c;
    source_state* st = userdata;
    /* A non-zero eol marks the end of the list or an error, and info then holds no source. */
    if (eol != 0 || !info || st->found) return;
    st->found = 1;
    /* Copied by value, because info is valid only during the callback. */
    st->volume = info->volume;
    st->mute = info->mute;
    st->spec = info->sample_spec;
}

/* Reads the source behind a handle in an open session; 1 when it exists. */
static int read_source(session* s, uint32_t index, source_state* st) {
    memset(st, 0, sizeof(*st));
    pa_operation* op = pa_context_get_source_info_by_index(s->context, index, on_source_state, st);
    /* The wait must come first: st is filled by the callback while the loop runs. */
    return session_wait(s, op) && st->found && pa_cvolume_valid(&st->volume);
}

static void on_success(pa_context* c, int success, void* userdata) {
    (void)c;
    *(int*)userdata = success;
}

/* Succeeds only if the reply arrived and the server accepted the change. */
static int write_volume(session* s, uint32_t index, const pa_cvolume* volume) {
    int success = 0;
    pa_operation* op =
        pa_context_set_source_volume_by_index(s->context, index, volume, on_success, &success);
    return session_wait(s, op) && success;
}

/* ---- openCodec ---- */

typedef struct {
    const char* prefix;
    size_t prefix_length;
    int found;
    uint32_t index;
} source_search;

static void on_source_listed(pa_context* c, const pa_source_info* info, int eol, void* userdata) {
    (void)c;
    source_search* search = userdata;
    /* Later sources are still delivered after a match but are ignored, so the first one wins. */
    if (eol != 0 || !info || search->found) return;
    const char* name = info->description ? info->description : "Unknown";
    /* strncmp stops at the end of the shorter text, so a name shorter than the prefix
     * never matches and nothing is read beyond either terminator. */
    if (strncmp(name, search->prefix, search->prefix_length) == 0 &&
        info->index != PA_INVALID_INDEX) {
        /* PA_INVALID_INDEX is passed over above because handle_index would refuse the handle made
           from it. */
        search->found = 1;
        search->index = info->index;
    }
}

intptr_t openCodec(const char* namePrefix) {
    if (!namePrefix) return 0;
    session s;
    if (!session_open(&s)) return 0;
    source_search search = {namePrefix, strlen(namePrefix), 0, 0};
    pa_operation* op = pa_context_get_source_info_list(s.context, on_source_listed, &search);
    int ok = session_wait(&s, op);
    session_close(&s);
    if (!ok || !search.found) return 0;
    /* The shift keeps 0 free for "no device": index 0 becomes handle 1. */
    return (intptr_t)((uintptr_t)search.index + 1);
}

int32_t closeCodec(intptr_t handle) {
    (void)handle;
    return 1;
}

/* ---- queries ---- */

int32_t getMixerFormat(intptr_t handle, int32_t* channels, int32_t* bitsPerSample,
                       int32_t* samplesPerSec) {
    uint32_t index;
    if (!channels || !bitsPerSample || !samplesPerSec || !handle_index(handle, &index)) return -1;
    session s;
    if (!session_open(&s)) return -1;
    source_state st;
    int ok = read_source(&s, index, &st);
    session_close(&s);
    /* Outputs are written only past this point. The size is that of the stored sample: 24-bit
       samples in 32-bit words give 32. */
    if (!ok || !pa_sample_spec_valid(&st.spec)) return -1;
    *channels = st.spec.channels;
    *bitsPerSample = (int32_t)(pa_sample_size_of_format(st.spec.format) * 8);
    *samplesPerSec = (int32_t)st.spec.rate;
    return 1;
}

int32_t getMuteState(intptr_t handle) {
    uint32_t index;
    if (!handle_index(handle, &index)) return -1;
    session s;
    if (!session_open(&s)) return -1;
    source_state st;
    int ok = read_source(&s, index, &st);
    session_close(&s);
    if (!ok) return -1;
    return st.mute ? 1 : 0;
}

int32_t setMuteState(intptr_t handle, int32_t mute) {
    uint32_t index;
    if (!handle_index(handle, &index)) return -1;
    session s;
    if (!session_open(&s)) return -1;
    int success = 0;
    /* No read is needed first: for a vanished source the server reports failure, which leaves
       success at 0. */
    pa_operation* op =
        pa_context_set_source_mute_by_index(s.context, index, mute != 0, on_success, &success);
    int ok = session_wait(&s, op) && success;
    session_close(&s);
    return ok ? 1 : -1;
}

int32_t getVolumeRange(intptr_t handle, float* minDb, float* maxDb, float* stepDb) {
    uint32_t index;
    if (!minDb || !maxDb || !stepDb || !handle_index(handle, &index)) return -1;
    session s;
    if (!session_open(&s)) return -1;
    /* The range is constant, but the source is still looked up so that a stale handle fails. */
    source_state st;
    int ok = read_source(&s, index, &st);
    session_close(&s);
    if (!ok) return -1;
    *minDb = SONVAR_VOLUME_MIN_DB;
    *maxDb = SONVAR_VOLUME_MAX_DB;
    *stepDb = SONVAR_VOLUME_STEP_DB;
    return 1;
}

static float level_of(pa_volume_t v) {
    double db = pa_sw_volume_to_dB(v);
    /* The negated test also catches NaN, so the result is never below the floor. */
    if (!(db > PA_DECIBEL_MININFTY)) db = PA_DECIBEL_MININFTY;
    return (float)db;
}

int32_t getVolume(intptr_t handle, float* levelDb) {
    uint32_t index;
    if (!levelDb || !handle_index(handle, &index)) return -1;
    session s;
    if (!session_open(&s)) return -1;
    source_state st;
    int ok = read_source(&s, index, &st);
    session_close(&s);
    if (!ok) return -1;
    *levelDb = level_of(pa_cvolume_max(&st.volume));
    return 1;
}

/* The source is read first because scaling needs the present channel levels. With channels at
   65536 and 32768, -60 dB turns the loudest into 6554 and the other into 3277. If all channels are
   at 0 there is no ratio to keep, and each gets the new level. */
int32_t setVolume(intptr_t handle, float levelDb) {
    uint32_t index;
    if (!handle_index(handle, &index)) return -1;
    /* The comparison is false for NaN, which is refused with the rest. */
    if (!(levelDb >= SONVAR_VOLUME_MIN_DB && levelDb <= SONVAR_VOLUME_MAX_DB)) return -1;
    session s;
    if (!session_open(&s)) return -1;
    source_state st;
    int ok = read_source(&s, index, &st);
    if (ok) {
        pa_cvolume volume = st.volume;
        pa_cvolume_scale(&volume, pa_sw_volume_from_dB(levelDb));
        ok = write_volume(&s, index, &volume);
    }
    session_close(&s);
    return ok ? 1 : -1;
}

/* Raises the quieter channels to the loudest: 40000 and 20000 become 40000 and 40000, so getVolume
   reads the same before and after. */
int32_t balanceChannels(intptr_t handle) {
    uint32_t index;
    if (!handle_index(handle, &index)) return -1;
    session s;
    if (!session_open(&s)) return -1;
    source_state st;
    int ok = read_source(&s, index, &st);
    if (ok && st.volume.channels > 0) {
        pa_cvolume volume;
        pa_cvolume_set(&volume, st.volume.channels, pa_cvolume_max(&st.volume));
        ok = write_volume(&s, index, &volume);
    }
    session_close(&s);
    return ok ? 1 : -1;
}
