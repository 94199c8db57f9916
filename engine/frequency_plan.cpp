#include "engine/frequency_plan.h"

namespace engine {

FrequencyPlanState& frequencyPlan() {
    static FrequencyPlanState instance;
    return instance;
}

} // namespace engine
