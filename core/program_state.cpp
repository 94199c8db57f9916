/*
 * Hands out one ProgramState shared by the whole process, built on first use, and converts ticks
 * to milliseconds.
 */
#include "core/program_state.h"

namespace core {

ProgramState& program() {
    static ProgramState state;
    return state;
}

double TicksToMs(int64_t ticks, int64_t perfFrequency) {
    return static_cast<double>(static_cast<long double>(ticks) /
                               static_cast<long double>(perfFrequency) * 1000.0L);
}

} // namespace core
