#pragma once
// State of the own instrument's frequency plan.

#include "files/multiplier_tables.h"

namespace engine {

struct FrequencyPlanState {
    // The active clock-multiplier table: with automatic clock multipliers the plan takes, for
    // a frequency, the entry whose range holds it and uses its LO and RF multipliers and its
    // pre-multiplier (PreMult and PreMultIdx). Filled by setup::SelectMultTable.
    files::TMultipliersAy Multipliers;
};

FrequencyPlanState& frequencyPlan();

} // namespace engine
