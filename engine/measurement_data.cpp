/*
 * Holds the one shared set of measurement arrays and reads three-port values from it with range
 * checks.
 */
#include "engine/measurement_data.h"

#include <cstddef>

namespace engine {

MeasurementData& measurement() {
    static MeasurementData data;
    return data;
}

bool GetThreePortParam(int point, int a, int b, core::TComplex& s) {
    const MeasurementData& m = measurement();
    if (a < 1 || a > 3 || b < 1 || b > 3 || point < 0 || point >= m.NPoints) return false;
    // s_21 at point 5 of 200: block 10 + 6 + 1 = 17, index 3405.
    const size_t index = static_cast<size_t>(10 + 3 * a + b) * static_cast<size_t>(m.NPoints) +
                         static_cast<size_t>(point);
    if (index >= m.DataSpaces.size()) return false;
    s = m.DataSpaces[index];
    return true;
}

} // namespace engine
