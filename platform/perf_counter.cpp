/*
 * Reads CLOCK_MONOTONIC and folds seconds and nanoseconds into one count: 2 s and 5 ns give
 * 2,000,000,005.
 */
#include "platform/perf_counter.h"

#include <ctime>

namespace platform {

int64_t QueryPerformanceFrequency() { return kPerfCounterFrequency; }

int64_t QueryPerformanceCounter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kPerfCounterFrequency + ts.tv_nsec;
}

} // namespace platform
