/* A stand-in for a plug-in analyzer, for the binding and management tests. The test reaches
 * the library's own state through the fake_analyzer_* entries (dlopen with RTLD_NOLOAD).
 * FAKE_NO_SWEEP leaves "_Sweep" out, FAKE_NO_INFO the information entry. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

/* Answers the analyzer plug-in entries from static variables, so a test can script the replies and
   then read back what the program passed in. Values set through fake_analyzer_set shape what later
   entry calls return, while the entries leave counts and last arguments for fake_analyzer_count.
   No sweep data is produced here: _Sweep only keeps the caller's pointers, and the test fills
   those buffers itself before posting a message to the program. Nothing resets this state, so it
   accumulates for as long as the library stays loaded. */
#define FAKE_API __attribute__((visibility("default")))

static uint8_t record[600];
static uint8_t settings[14];
static int init_calls, close_calls, save_calls, stop_calls, setup_calls, open_settings_result;
/* These start values differ from the -1 that fake_analyzer_count returns for an unknown name only
   in the case of last_info_arg; a "dir" of -1 can also mean that _SweepDir has not run. */
static int last_info_arg = -99, last_dir = -1, progress = -1, settings_null = 1;
static int32_t sweep_result = -1; /* -1: the mask itself */
static uint8_t online = 1;
static int32_t last_mask, last_points, last_type, last_border_count;
static double* last_freq;
static double* last_data;

FAKE_API uint8_t* fake_analyzer_record(void) { return record; }
FAKE_API int fake_analyzer_count(const char* what) {
    if (!strcmp(what, "init")) return init_calls;
    if (!strcmp(what, "close")) return close_calls;
    if (!strcmp(what, "save")) return save_calls;
    if (!strcmp(what, "stop")) return stop_calls;
    if (!strcmp(what, "setup")) return setup_calls;
    if (!strcmp(what, "info_arg")) return last_info_arg;
    if (!strcmp(what, "dir")) return last_dir;
    if (!strcmp(what, "mask")) return last_mask;
    if (!strcmp(what, "points")) return last_points;
    if (!strcmp(what, "type")) return last_type;
    if (!strcmp(what, "borders")) return last_border_count;
    return -1;
}
FAKE_API void fake_analyzer_set(const char* what, int value) {
    if (!strcmp(what, "progress")) progress = value;
    if (!strcmp(what, "sweep_result")) sweep_result = value;
    if (!strcmp(what, "online")) online = (uint8_t)value;
    if (!strcmp(what, "open_settings")) open_settings_result = value;
    if (!strcmp(what, "settings_null")) settings_null = value;
}
FAKE_API double* fake_analyzer_data(void) { return last_data; }
FAKE_API double* fake_analyzer_freq(void) { return last_freq; }
FAKE_API uint8_t* fake_analyzer_settings(void) { return settings; }
/* Posts msg to the window named in the record through the program's PostMessage. */
FAKE_API int fake_analyzer_post(uint32_t msg) {
    typedef int32_t (*post_fn)(uint32_t, uint32_t, uintptr_t, intptr_t);
    post_fn post = (post_fn)dlsym(RTLD_DEFAULT, "PostMessage");
    uint32_t handle;
    if (!post) return -1;
    /* The handle sits at the odd offset 159, so it is copied bytewise instead of being read
       through a possibly misaligned pointer. */
    memcpy(&handle, record + 159, 4);
    return post(handle, msg, 0, 0);
}

FAKE_API uint8_t* _Init(void) {
    ++init_calls;
    /* Only 16 bytes from offset 167 change, terminator included; the rest of the record, such as
       the handle at 159, survives a repeated call. */
    strcpy((char*)record + 167, "Fake device 1.0");
    return record;
}
FAKE_API void _Close(void) { ++close_calls; }
FAKE_API void _SaveState(void) { ++save_calls; }
#ifndef FAKE_NO_SWEEP
FAKE_API int32_t _Sweep(int32_t mask, int32_t points, double* freq, double* data, int32_t type,
                        int32_t* borders, int32_t border_count) {
    (void)borders;
    /* The pointers are stored without copying, so fake_analyzer_data and fake_analyzer_freq are
       usable only while the caller's arrays live. */
    last_mask = mask, last_points = points, last_freq = freq, last_data = data, last_type = type;
    last_border_count = border_count;
    /* A negative setting echoes the mask, so mask 3 returns 3; a setting of 0 or more replaces it,
       so 0 returns 0. */
    return sweep_result < 0 ? mask : sweep_result;
}
#endif
FAKE_API int32_t _StopSweep(void) { return ++stop_calls; }
FAKE_API int32_t _SweepProgress(void) { return progress; }
FAKE_API void _SweepDir(int32_t dir) { last_dir = dir; }
FAKE_API int32_t _OpenSettings(void) { return open_settings_result; }
/* Returns null until the test sets "settings_null" to 0. */
FAKE_API uint8_t* _Settings(void) { return settings_null ? 0 : settings; }
FAKE_API void _SetUp(void) { ++setup_calls; }
FAKE_API uint8_t _DeviceOnline(void) { return online; }
#ifndef FAKE_NO_INFO
static uint8_t info[457];
FAKE_API uint8_t* _TALVOR_ZELK_Interface_Info(int32_t arg) {
    last_info_arg = arg;
    memset(info, 0, sizeof info);
    strcpy((char*)info, "FakeVNA");
    return info;
}
#endif
