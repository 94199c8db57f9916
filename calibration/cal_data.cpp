/*
 * Holds the one shared calibration state and derives from its bit masks which transmission scheme
 * and which term sources apply. The overloads without a data argument work on cal().
 */
#include "calibration/cal_data.h"

#include <cstddef>

namespace calibration {

CalibrationData& cal() {
    static CalibrationData data;
    return data;
}

int CalSchemeOf(const CalibrationData& c, int path) {
    // Isolation and thru (bits 8 and 16) land in bits 2 and 3, the master's in bits 0 and 1.
    // Current thru (16) gives 8, master isolation (8) gives 1, and table entry 9 is scheme 7.
    const int current = (c.CalActive[path] & 24) >> 1;
    const int master = (c.MasterCalActive[path / 2] & 24) >> 3;
    return CalSchemeTable[current | master];
}

int CalSchemeOf(int path) {
    return CalSchemeOf(cal(), path);
}

void UpdateCalSchemes(CalibrationData& c) {
    c.CalScheme[0] = CalSchemeOf(c, 0);
    c.CalScheme[1] = CalSchemeOf(c, 2);
}

void UpdateCalSchemes() {
    UpdateCalSchemes(cal());
}

bool SelectCalTermSources(CalibrationData& c) {
    static constexpr std::array<int, 3> groups = {kCalReflectionSet, kCalThruBit, kCalThruMatchBit};
    for (int dir = 0; dir < 2; ++dir) {
        const int current = 2 * dir;
        for (int g = 0; g < 3; ++g) {
            const int bits = groups[g];
            int& source = c.CalTermSource[3 * dir + g];
            source = current;
            // A group counts as active when every bit in it is set: with short and open alone (3
            // of 7) the master slot is tried.
            if ((c.CalActive[current] & bits) != bits) {
                source = current + 1;
                if ((c.MasterCalActive[dir] & bits) != bits) return false;
            }
        }
    }
    return true;
}

bool SelectCalTermSources() {
    return SelectCalTermSources(cal());
}

void ResizeCalibrationArrays(CalibrationData& c, int n) {
    const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
    for (CalArrays* arrays : {&c.CalShort, &c.CalOpen, &c.CalLoad, &c.CalIsolation, &c.CalThru,
                              &c.CalThruMatch, &c.ReflTermA, &c.ReflTermB, &c.ReflTermC}) {
        for (core::TComplexArray& a : *arrays)
            a.resize(size, core::TComplex{});
    }
}

} // namespace calibration
