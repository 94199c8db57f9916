#pragma once
// Conversions between performance-counter ticks and milliseconds.

#include <cstdint>

namespace engine {

// ticks / perfFrequency * 1000.
double TicksToMs(int64_t ticks, int64_t perfFrequency);

// The same with the counter frequency read at start-up.
double TicksToMs(int64_t ticks);

} // namespace engine
