/*
 * Records from PulseAudio sources, with a device number being an index into the server's source
 * list. Listing uses a short-lived connection that is driven on the caller's thread, while an open
 * device has its own threaded main loop, context and stream. Open checks the format and finds the
 * source name, then connects a corked stream; starting uncorks it, and the callbacks on the loop's
 * thread pass the data to the base class. That thread also works out the time of the first frame,
 * which FirstFrameTicks waits for through an atomic. Outside the callbacks, the context and stream
 * may be touched only with the loop's lock held.
 */
#include "platform/wave_input_pulse.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include "platform/perf_counter.h"

#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace platform {

// The PA_ERR_ numbers are returned as they are to callers that know only the kWaveErr names, so
// the two sets must agree.
static_assert(kWaveErrInvalid == PA_ERR_INVALID);
static_assert(kWaveErrNoEntity == PA_ERR_NOENTITY);
static_assert(kWaveErrBadState == PA_ERR_BADSTATE);
static_assert(kWaveErrNotSupported == PA_ERR_NOTSUPPORTED);

// Fills spec and map for the stream. On false they may be partly written and must not be used.
bool WaveSampleSpec(const WaveFormat& format, pa_sample_spec& spec, pa_channel_map& map) {
    switch (format.BitsPerSample) {
    case 8:
        // Samples of 8 bits are unsigned, the wider ones signed and little-endian; 24 bits means
        // three packed bytes, not four.
        spec.format = PA_SAMPLE_U8;
        break;
    case 16:
        spec.format = PA_SAMPLE_S16LE;
        break;
    case 24:
        spec.format = PA_SAMPLE_S24LE;
        break;
    case 32:
        spec.format = PA_SAMPLE_S32LE;
        break;
    default:
        return false;
    }
    // The ranges are tested before the casts below: 257 channels cast to uint8_t would pass as 1.
    if (format.Channels < 1 || format.Channels > static_cast<int>(PA_CHANNELS_MAX) ||
        format.SamplesPerSec < 1 || static_cast<uint32_t>(format.SamplesPerSec) > PA_RATE_MAX)
        return false;
    spec.channels = static_cast<uint8_t>(format.Channels);
    spec.rate = static_cast<uint32_t>(format.SamplesPerSec);
    if (!pa_sample_spec_valid(&spec)) return false;
    return pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT) != nullptr;
}

namespace {

constexpr pa_usec_t kServerTimeout = 5 * PA_USEC_PER_SEC;

struct SourceEntry {
    std::string Name;
    std::string Description;
};

// Lists the server's sources in its order; 0, or the error number.
int ListSources(std::vector<SourceEntry>& sources) {
    sources.clear();
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return PA_ERR_INTERNAL;
    pa_mainloop_api* api = pa_mainloop_get_api(loop);
    // Set by the timer on this same thread, from inside pa_mainloop_iterate, so a plain bool will
    // do.
    bool timedOut = false;
    struct timeval when;
    // One deadline covers both the connecting and the listing. The timer also wakes a blocking
    // pa_mainloop_iterate, which could otherwise wait without end on a silent server.
    pa_timeval_add(pa_gettimeofday(&when), kServerTimeout);
    pa_time_event* deadline = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* flag) {
            *static_cast<bool*>(flag) = true;
        },
        &timedOut);
    pa_context* context = pa_context_new(api, "Zelk");
    // Stands when the context cannot be made or the connect call fails at once; the loop below
    // replaces it in the other cases.
    int error = PA_ERR_CONNECTIONREFUSED;
    // PA_CONTEXT_NOAUTOSPAWN makes a missing server an error instead of starting one just to list
    // devices.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                error = 0;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state) || timedOut ||
                pa_mainloop_iterate(loop, 1, nullptr) < 0) {
                error = pa_context_errno(context);
                // A context that is merely slow has no error number of its own, so the timeout has
                // to be put in, or the failure would read as success.
                if (error == 0) error = timedOut ? PA_ERR_TIMEOUT : PA_ERR_CONNECTIONREFUSED;
                break;
            }
        }
    }
    if (error == 0) {
        struct Listing {
            std::vector<SourceEntry>* out;
            bool done = false;
        } listing{&sources};
        pa_operation* op = pa_context_get_source_info_list(
            context,
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
                auto* l = static_cast<Listing*>(data);
                // The server calls once per source and then once more with eol set and no info,
                // which ends the listing.
                if (eol != 0 || !info) {
                    l->done = true;
                    return;
                }
                l->out->push_back({info->name ? info->name : "",
                                   info->description ? info->description : "Unknown"});
            },
            &listing);
        if (!op) {
            error = pa_context_errno(context);
        } else {
            // Three things end the wait: the last callback, the deadline, or an operation that
            // stops running because the connection broke.
            while (!listing.done && !timedOut &&
                   pa_operation_get_state(op) == PA_OPERATION_RUNNING &&
                   pa_mainloop_iterate(loop, 1, nullptr) >= 0) {
            }
            if (!listing.done) error = timedOut ? PA_ERR_TIMEOUT : pa_context_errno(context);
            // The callback writes to listing, which lives only in this block, so the operation is
            // cancelled before the block ends.
            pa_operation_cancel(op);
            pa_operation_unref(op);
        }
        if (error != 0) sources.clear();
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    // The timer and the context were made from the loop's api, so both go before the loop itself.
    if (deadline) api->time_free(deadline);
    pa_mainloop_free(loop);
    return error == 0 ? 0 : error;
}

// An open record stream on one source. The server's callbacks run on the threaded main
// loop's own thread, with the loop's lock held.
class PulseWaveInDevice : public WaveInDevice {
public:
    explicit PulseWaveInDevice(ThreadMessageQueue* notify) : WaveInDevice(notify) {}
    ~PulseWaveInDevice() override { Close(); }

    // A failure may leave the loop, context or stream behind. Close copes with each of them
    // missing, and the destructor calls it, so nothing is released here.
    int Connect(const std::string& source, const pa_sample_spec& spec, const pa_channel_map& map) {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) return PA_ERR_INTERNAL;
        // The loop's thread is already running, so the lock is needed from here on.
        pa_threaded_mainloop_lock(loop_);
        const int rc = ConnectLocked(source, spec, map);
        pa_threaded_mainloop_unlock(loop_);
        return rc;
    }

    void Close() override {
        // The base class closes first, while Cork still has a stream to work on.
        WaveInDevice::Close();
        if (!loop_) return;
        pa_threaded_mainloop_lock(loop_);
        if (stream_) {
            // The callbacks are taken off before the disconnect, since its state change would
            // otherwise call into a device that is going away.
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_set_overflow_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        // The lock must be released before the stop: stopping joins the loop's thread, which may
        // need the lock to finish.
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }

    // The stream time of the first frame comes from the server's timing answer to a request
    // sent when the first data arrived: the counter at the answer minus the stream's time then
    // (frames written into the stream plus the source's latency, less what a monitored sink
    // has rendered ahead of playing it).
    int64_t FirstFrameTicks(int limitMs) override {
        // The limit is turned into counter ticks: at 1,000,000 ticks a second, a limitMs of 200
        // gives 200,000 ticks.
        const int64_t limit = platform::QueryPerformanceCounter() +
                              int64_t{limitMs} * platform::QueryPerformanceFrequency() / 1000;
        for (;;) {
            // The value is read before the limit is tested, so a stamp that is already there is
            // returned even with a limit of 0. A device that was not started holds -1 and answers
            // at once.
            const int64_t t = firstFrame_.load();
            if (t != kStampPending) return t;
            if (platform::QueryPerformanceCounter() > limit) return -1;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

protected:
    int StartRecording() override {
        // Both are set before the uncorking, because Readable can run on the loop's thread before
        // Cork returns.
        firstFrame_.store(kStampPending);
        stampRequested_ = false;
        const int rc = Cork(false);
        // Without this, FirstFrameTicks would wait out its whole limit for a stamp that cannot
        // come.
        if (rc != 0) firstFrame_.store(-1);
        return rc;
    }
    void StopRecording() override {
        Cork(true);
        // A later start flushes nothing the stream's indexes could be trusted from.
        firstFrame_.store(-1);
        // Keeps Readable from asking for a stamp until the next start clears it.
        stampRequested_ = true;
    }

private:
    int ConnectLocked(const std::string& source, const pa_sample_spec& spec,
                      const pa_channel_map& map) {
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Zelk");
        if (!context_) return PA_ERR_INTERNAL;
        // The callback is set before connecting so that no state change is missed; it wakes the
        // wait below.
        pa_context_set_state_callback(context_, &PulseWaveInDevice::Signal, loop_);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return ContextError();
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state)) return ContextError();
            // The wait releases the lock so that the loop's thread can work, and takes it again on
            // return. A wake-up does not say what changed, so the state is read anew each turn.
            pa_threaded_mainloop_wait(loop_);
        }
        stream_ = pa_stream_new(context_, "Zelk capture", &spec, &map);
        if (!stream_) return ContextError();
        pa_stream_set_state_callback(stream_, &PulseWaveInDevice::StreamState, this);
        pa_stream_set_read_callback(stream_, &PulseWaveInDevice::Readable, this);
        pa_stream_set_overflow_callback(stream_, &PulseWaveInDevice::Overflow, this);
        // Fragments of 10 ms keep the latency low; the buffers are filled from them.
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        // At 48000 Hz, stereo and 16 bits, 10 ms are 480 frames of 4 bytes, so fragsize is 1920.
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &spec));
        // Corked means that nothing is recorded until StartRecording; the latency flag lets the
        // server adjust the source so that fragsize holds for the whole path.
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(stream_, source.c_str(), &attr, flags) < 0)
            return ContextError();
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) return 0;
            if (!PA_STREAM_IS_GOOD(state)) return ContextError();
            pa_threaded_mainloop_wait(loop_);
        }
    }

    int ContextError() const {
        const int e = context_ ? pa_context_errno(context_) : PA_ERR_INTERNAL;
        // Never 0, as callers take 0 for success even when the context has no error noted.
        return e != 0 ? e : PA_ERR_UNKNOWN;
    }

    // Must not be called from a stream callback: Await sleeps until the loop's thread has handled
    // the answer, and that thread would be the one asleep.
    int Cork(bool cork) {
        if (!loop_) return PA_ERR_BADSTATE;
        pa_threaded_mainloop_lock(loop_);
        int rc = 0;
        if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) {
            rc = PA_ERR_BADSTATE;
        } else {
            struct Outcome {
                pa_threaded_mainloop* loop;
                // -1 means no answer yet, 0 refused and 1 done.
                int success = -1;
            } outcome{loop_};
            auto done = [](pa_stream*, int success, void* data) {
                auto* o = static_cast<Outcome*>(data);
                o->success = success;
                pa_threaded_mainloop_signal(o->loop, 0);
            };
            if (cork) {
                // Stop first, then throw away what the server still holds for us.
                if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr))
                    pa_operation_unref(op);
                pa_operation* op = pa_stream_flush(stream_, done, &outcome);
                rc = Await(op, outcome.success);
            } else {
                pa_operation* op = pa_stream_cork(stream_, 0, done, &outcome);
                rc = Await(op, outcome.success);
            }
        }
        pa_threaded_mainloop_unlock(loop_);
        return rc;
    }

    // Waits (lock held) for an operation whose callback sets success.
    int Await(pa_operation* op, const int& success) {
        if (!op) return ContextError();
        // success is a reference to the Outcome that the callback changes during the wait, so it
        // is read fresh each turn. An operation cancelled by a broken stream leaves it at -1 and
        // ends as an error.
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && success < 0)
            pa_threaded_mainloop_wait(loop_);
        pa_operation_unref(op);
        return success > 0 ? 0 : ContextError();
    }

    static void Signal(pa_context*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

    static void StreamState(pa_stream* s, void* self) {
        auto* device = static_cast<PulseWaveInDevice*>(self);
        // A stream that breaks while recording delivers nothing more: that is lost data.
        if (pa_stream_get_state(s) == PA_STREAM_FAILED) device->Lost(0);
        // Wakes ConnectLocked while it waits for the stream, and Await if the stream breaks under
        // it.
        pa_threaded_mainloop_signal(device->loop_, 0);
    }

    static void Readable(pa_stream* s, size_t, void* self) {
        auto* device = static_cast<PulseWaveInDevice*>(self);
        // Only the first data after a start asks for the time; Timing then carries on by itself.
        if (!device->stampRequested_) {
            device->stampRequested_ = true;
            device->answers_.clear();
            pa_operation* op = pa_stream_update_timing_info(s, &PulseWaveInDevice::Timing, self);
            if (op)
                pa_operation_unref(op);
            else
                device->firstFrame_.store(-1);
        }
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            // Zero bytes means that there is nothing to read, and then nothing may be dropped
            // either.
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
            if (data)
                device->Deliver(static_cast<const uint8_t*>(data), bytes);
            else
                device->Lost(bytes); // a hole in the recorded stream
            // data points into the stream's own memory until the drop, so this comes after
            // Deliver. A hole has to be dropped too, or the next peek would return it again.
            pa_stream_drop(s);
        }
    }

    static void Overflow(pa_stream*, void* self) { static_cast<PulseWaveInDevice*>(self)->Lost(0); }

    // One answer of the server; an answer now and then lies off by milliseconds (a thread
    // of the server or ours held up between its clock and its indexes), so the median of
    // kTimingAnswers answers is taken.
    static void Timing(pa_stream* s, int success, void* self) {
        // Read before anything else, so that the counter lies as close to the answer as possible.
        const int64_t now = platform::QueryPerformanceCounter();
        auto* device = static_cast<PulseWaveInDevice*>(self);
        pa_usec_t streamTime = 0;
        if (!success || pa_stream_get_time(s, &streamTime) < 0) {
            device->firstFrame_.store(-1);
            return;
        }
        // Microseconds become ticks: at 10,000,000 ticks a second, a stream time of 30,000 gives
        // 300,000, and the first frame lies that far before now.
        const int64_t ticks = static_cast<int64_t>(static_cast<long double>(streamTime) *
                                                   platform::QueryPerformanceFrequency() / 1e6L);
        std::vector<int64_t>& answers = device->answers_;
        answers.push_back(now - ticks);
        if (answers.size() < kTimingAnswers) {
            // Each answer asks for the next. If the request cannot be sent, the median is taken
            // from the answers so far, at least the one just added.
            pa_operation* op = pa_stream_update_timing_info(s, &PulseWaveInDevice::Timing, self);
            if (op) {
                pa_operation_unref(op);
                return;
            }
        }
        // With 100, 101, 102, 99 and 400 the element at index 2 is 101, so the stray 400 has no
        // effect, while a mean would give about 160.
        std::nth_element(answers.begin(), answers.begin() + answers.size() / 2, answers.end());
        device->firstFrame_.store(answers[answers.size() / 2]);
    }

    static constexpr size_t kTimingAnswers = 5;

    static constexpr int64_t kStampPending = -2;

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    // The tick of the first frame, -1 for none, or kStampPending; written by both threads, hence
    // atomic.
    std::atomic<int64_t> firstFrame_{-1};
    std::atomic<bool> stampRequested_{true};
    std::vector<int64_t> answers_; // main loop thread
};

class PulseWaveInput : public WaveInput {
public:
    std::vector<std::string> DeviceNames() override {
        std::vector<SourceEntry> sources;
        std::vector<std::string> names;
        // An error gives an empty list, the same as a server without sources.
        if (ListSources(sources) != 0) return names;
        for (auto& s : sources)
            names.push_back(s.Description);
        return names;
    }

    int QueryFormat(int device, const WaveFormat& format) override {
        std::string source;
        return Check(device, format, source);
    }

    int Open(int device, const WaveFormat& format, ThreadMessageQueue* notify,
             std::unique_ptr<WaveInDevice>& out) override {
        out.reset();
        std::string source;
        if (const int rc = Check(device, format, source); rc != 0) return rc;
        if (!notify) return PA_ERR_INVALID;
        pa_sample_spec spec;
        pa_channel_map map;
        // The result needs no test, because Check has just passed the same format through it.
        WaveSampleSpec(format, spec, map);
        auto opened = std::make_unique<PulseWaveInDevice>(notify);
        // On an error, opened is destroyed here and its Close releases what was made; out stays
        // empty.
        if (const int rc = opened->Connect(source, spec, map); rc != 0) return rc;
        out = std::move(opened);
        return 0;
    }

private:
    // 0 when device exists and format can be recorded; source becomes its server name.
    static int Check(int device, const WaveFormat& format, std::string& source) {
        pa_sample_spec spec;
        pa_channel_map map;
        // The format is tested first because that needs no connection, so a bad format wins over a
        // bad device number.
        if (!WaveSampleSpec(format, spec, map)) return PA_ERR_NOTSUPPORTED;
        std::vector<SourceEntry> sources;
        // The list is fetched anew, so device counts in the server's order of this moment, not
        // that of an earlier DeviceNames.
        if (const int rc = ListSources(sources); rc != 0) return rc;
        if (device < 0 || static_cast<size_t>(device) >= sources.size()) return PA_ERR_NOENTITY;
        source = sources[static_cast<size_t>(device)].Name;
        return 0;
    }
};

} // namespace

WaveInput& pulseWaveInput() {
    static PulseWaveInput input;
    return input;
}

} // namespace platform
