/*
 * Hands out the one shared set of unit choices, initialised on first call.
 */
#include "core/frequency_units.h"

namespace core {

FrequencyUnits& frequencyUnits() {
    static FrequencyUnits units;
    return units;
}

} // namespace core
