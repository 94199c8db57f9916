/* A stand-in for Sonvar with one device, "Fake Codec", for the tests of the program's binding.
 * It records every call in a text log and takes its volume range from the test. Built twice:
 * complete, and without balanceChannels (FAKE_SONVAR_PARTIAL). */
#include "sonvar/sonvar.h"

#include <stdio.h>
#include <string.h>

/* Plays a codec whose volume and mute state live in static variables, while the device calls
   append their names, and mostly their arguments, to one text buffer. A test first calls
   fakeSonvarReset to empty that log and choose the range, lets the program run, then compares the
   log, level and mute flag. Handles are logged as received and do not select any state. */
#define FAKE_API __attribute__((visibility("default")))

static char calls[8192];
static float range_min = -46.5f, range_max = 0.0f, range_step = 0.5f;
static int range_result = 1;
static float level = -10.0f;
static int muted = 1;
static const intptr_t fake_handle = 4711;

static void record(const char* line) {
    size_t used = strlen(calls);
    /* The 2 covers the newline and the terminator. A line that does not fit is dropped whole,
       never cut, though a shorter one may still be added later. */
    if (used + strlen(line) + 2 < sizeof(calls)) {
        strcat(calls, line);
        strcat(calls, "\n");
    }
}

/* Test controls. */
FAKE_API void fakeSonvarReset(float minDb, float maxDb, int rangeResult) {
    /* Ending the string at its first byte empties the log, since record finds its end with strlen. */
    calls[0] = 0;
    range_min = minDb;
    range_max = maxDb;
    range_result = rangeResult;
    /* The level returns to -10 whatever the new range is, so it can lie outside it, as with -5 to
       0. The step is not reset and stays 0.5. */
    level = -10.0f;
    muted = 1;
}
FAKE_API const char* fakeSonvarCalls(void) {
    return calls;
}
FAKE_API float fakeSonvarLevel(void) {
    return level;
}
FAKE_API int fakeSonvarMuted(void) {
    return muted;
}

FAKE_API intptr_t openCodec(const char* namePrefix) {
    char line[300];
    snprintf(line, sizeof(line), "openCodec %s", namePrefix);
    record(line);
    /* Compares only as many characters as the prefix has: "Fake" and an empty prefix match, "Fake
       Codec 2" yields 0. */
    return strncmp("Fake Codec", namePrefix, strlen(namePrefix)) == 0 ? fake_handle : 0;
}

FAKE_API int32_t getMixerFormat(intptr_t handle, int32_t* channels, int32_t* bits, int32_t* rate) {
    (void)handle;
    record("getMixerFormat");
    *channels = 2;
    *bits = 16;
    *rate = 48000;
    return 1;
}

FAKE_API int32_t getMuteState(intptr_t handle) {
    (void)handle;
    record("getMuteState");
    return muted;
}

FAKE_API int32_t setMuteState(intptr_t handle, int32_t mute) {
    char line[64];
    snprintf(line, sizeof(line), "setMuteState %ld %d", (long)handle, (int)mute);
    record(line);
    /* Stored as 0 or 1, while the log keeps the raw argument. */
    muted = mute != 0;
    return 1;
}

FAKE_API int32_t getVolumeRange(intptr_t handle, float* minDb, float* maxDb, float* stepDb) {
    char line[64];
    snprintf(line, sizeof(line), "getVolumeRange %ld", (long)handle);
    record(line);
    /* On failure the three outputs stay untouched, but the call is already logged. */
    if (range_result != 1) return -1;
    *minDb = range_min;
    *maxDb = range_max;
    *stepDb = range_step;
    return 1;
}

FAKE_API int32_t getVolume(intptr_t handle, float* levelDb) {
    char line[64];
    snprintf(line, sizeof(line), "getVolume %ld", (long)handle);
    record(line);
    *levelDb = level;
    return 1;
}

FAKE_API int32_t setVolume(intptr_t handle, float levelDb) {
    char line[64];
    snprintf(line, sizeof(line), "setVolume %ld %.4f", (long)handle, (double)levelDb);
    record(line);
    /* Both limits are accepted and the step is not applied; a refused level is logged yet leaves
       the old one in place. */
    if (levelDb < range_min || levelDb > range_max) return -1;
    level = levelDb;
    return 1;
}

#ifndef FAKE_SONVAR_PARTIAL
FAKE_API int32_t balanceChannels(intptr_t handle) {
    char line[64];
    snprintf(line, sizeof(line), "balanceChannels %ld", (long)handle);
    record(line);
    return 1;
}
#endif

FAKE_API int32_t closeCodec(intptr_t handle) {
    char line[64];
    snprintf(line, sizeof(line), "closeCodec %ld", (long)handle);
    record(line);
    return 1;
}
