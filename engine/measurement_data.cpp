#include "engine/measurement_data.h"

namespace engine {

MeasurementData& measurement() {
    static MeasurementData data;
    return data;
}

} // namespace engine
