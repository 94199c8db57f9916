/* A post-processing library for the tests: it records every call's arguments and the order of
 * "_Init", "_Process" and "_Close", can be made slow (probe_set_delay), and is built also
 * without "_Close" (PROBE_NO_CLOSE). Calls may come from several threads at once. */
#include "tests/support/post_process_probe.h"

#include <pthread.h>
#include <string.h>
#include <time.h>

#define PROBE_API __attribute__((visibility("default")))

typedef struct Complex {
    double re, im;
} Complex;

/* Taken by every entry that changes the record, since _Process may run on several threads at once. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static ProbeCall calls[PROBE_MAX_CALLS];
static int32_t callCount;
static char events[PROBE_MAX_EVENTS + 1];
static int32_t eventCount;
static int32_t delayMs;
static int32_t active, maxActive, activeAtClose;

/* The caller holds the lock. Past PROBE_MAX_EVENTS further events are dropped, and the terminator
   goes into the array's one extra byte. */
static void Event(char e) {
    if (eventCount < PROBE_MAX_EVENTS) events[eventCount++] = e;
    events[eventCount] = 0;
}

PROBE_API void probe_reset(void) {
    pthread_mutex_lock(&lock);
    /* The count of active calls is left alone: a call still inside _Process will decrement it, and
       from zero it would end at -1. */
    callCount = eventCount = delayMs = maxActive = activeAtClose = 0;
    events[0] = 0;
    pthread_mutex_unlock(&lock);
}

PROBE_API void probe_set_delay(int32_t milliseconds) {
    pthread_mutex_lock(&lock);
    delayMs = milliseconds;
    pthread_mutex_unlock(&lock);
}

PROBE_API int32_t probe_calls(void) {
    pthread_mutex_lock(&lock);
    const int32_t n = callCount;
    pthread_mutex_unlock(&lock);
    return n;
}

PROBE_API int32_t probe_max_active(void) {
    return maxActive;
}
PROBE_API int32_t probe_active_at_close(void) {
    return activeAtClose;
}

PROBE_API const ProbeCall* probe_call(int32_t index) {
    /* Null for an index not recorded: after 70 calls, 63 is the last valid index, though
       probe_calls gives 70. */
    return index >= 0 && index < PROBE_MAX_CALLS && index < callCount ? &calls[index] : 0;
}

PROBE_API const char* probe_events(void) {
    return events;
}

PROBE_API void _Init(void) {
    pthread_mutex_lock(&lock);
    Event('I');
    pthread_mutex_unlock(&lock);
}

#ifndef PROBE_NO_CLOSE
PROBE_API void _Close(void) {
    pthread_mutex_lock(&lock);
    Event('C');
    /* Calls that had entered but not returned; 0 when the library was closed with none in
       progress. */
    activeAtClose = active;
    pthread_mutex_unlock(&lock);
}
#endif

PROBE_API void _Process(const double* freq, int32_t sweepType, const Complex* data, int32_t nPoints,
                        int32_t mode, double timeStamp, double temperature) {
    pthread_mutex_lock(&lock);
    Event('P');
    ++active;
    if (active > maxActive) maxActive = active;
    const int32_t index = callCount++;
    const int32_t delay = delayMs;
    if (index < PROBE_MAX_CALLS) {
        ProbeCall* c = &calls[index];
        c->sweepType = sweepType;
        c->nPoints = nPoints;
        c->mode = mode;
        c->timeStamp = timeStamp;
        c->temperature = temperature;
        int32_t nf = sweepType == 3 ? nPoints : 2;
        /* With 600 points, mode 5 gives 2400 values, cut to 2048 below. Each value takes two
           doubles, so value i lands in data[2 * i] and data[2 * i + 1]. */
        int32_t nd = mode >= 5 ? 4 * nPoints : nPoints;
        if (nf > PROBE_MAX_VALUES) nf = PROBE_MAX_VALUES;
        if (nd > PROBE_MAX_VALUES) nd = PROBE_MAX_VALUES;
        c->nFreq = nf;
        c->nData = nd;
        memcpy(c->freq, freq, sizeof(double) * (size_t)nf);
        memcpy(c->data, data, sizeof(Complex) * (size_t)nd);
    }
    /* Released before the delay; otherwise calls could not overlap and maxActive would stay at 1. */
    pthread_mutex_unlock(&lock);
    if (delay > 0) {
        /* 1500 ms becomes 1 s and 500000000 ns. */
        struct timespec t = {delay / 1000, (long)(delay % 1000) * 1000000L};
        nanosleep(&t, 0);
    }
    pthread_mutex_lock(&lock);
    --active;
    /* Overlapping calls can read "PPpp", while calls made one after another read "PpPp". */
    Event('p');
    pthread_mutex_unlock(&lock);
}
