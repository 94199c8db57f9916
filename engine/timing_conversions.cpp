#include "engine/timing_conversions.h"

#include "core/program_state.h"

namespace engine {

double TicksToMs(int64_t ticks, int64_t perfFrequency) {
    return static_cast<double>(ticks) / static_cast<double>(perfFrequency) * 1000.0;
}

double TicksToMs(int64_t ticks) {
    return TicksToMs(ticks, core::program().PerfFrequency);
}

} // namespace engine
