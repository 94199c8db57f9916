// The full correction's steps in four lanes, compiled for AVX2 and for any processor, and the
// choice of the widest lanes the processor runs.

#include "calibration/two_port_lanes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "calibration/lane_arithmetic.h"

#define ZELK_LANE_TARGETS [[gnu::target_clones("avx2", "default")]]
#include "calibration/two_port_lanes_body.h"

namespace calibration {

void CorrectTwoPortLanes(const TwoPortArrays& a, size_t first, size_t count,
                         const core::TComplex* T, const core::TComplex* R, bool* accepted) {
#ifdef ZELK_EIGHT_LANES
    static const bool eight = __builtin_cpu_supports("x86-64-v4");
    if (eight) {
        lanes::w8::CorrectTwoPortBlock(a, first, count, T, R, accepted);
        return;
    }
#endif
    lanes::w4::CorrectTwoPortBlock(a, first, count, T, R, accepted);
}

} // namespace calibration
