#pragma once
// The high-resolution counter that every time stamp of the program is taken from:
// CLOCK_MONOTONIC in ticks of one nanosecond.

#include <cstdint>

namespace platform {

inline constexpr int64_t kPerfCounterFrequency = 1'000'000'000;

// Ticks per second of QueryPerformanceCounter.
int64_t QueryPerformanceFrequency();

// The current counter value; monotonic, never jumps with the wall clock.
int64_t QueryPerformanceCounter();

} // namespace platform
