#pragma once
// The full 12-term correction of a run of points in double lanes, for the sweep-wide
// correction of calibration/error_correction.cpp: the arrays it reads and writes, and the
// steps (calibration/two_port_lanes_body.h) in the widest lanes the processor runs.

#include <cstddef>

#include "core/complex.h"

namespace calibration {

// Whether (T, R) is the ideal thru standard, 1 + 0j and 0 + 0j (without branches, so that
// loops over many points vectorise).
inline bool IsIdealThru(const core::TComplex& T, const core::TComplex& R) {
    return (T.Re == 1) & (T.Im == 0) & (R.Re == 0) & (R.Im == 0);
}

// The arrays the full correction reads and writes, by path (0 forward, 1 reverse); element i
// of each belongs to point i.
struct TwoPortArrays {
    const core::TComplex *A[2], *B[2], *C[2]; // one-port terms of the path's source
    const core::TComplex *Thru[2], *Match[2];
    const core::TComplex* Iso[2] = {nullptr, nullptr}; // none: no isolation
    const core::TComplex* Raw[4];                      // S21m, S11m, S12m, S22m
    core::TComplex* Out[4];                            // S21, S11, S12, S22
    size_t Points = 0;                                 // the points that every array holds
};

// The double steps for `count` points from `first` (at most kBlockPoints of
// calibration/lane_arithmetic.h), T and R holding their thru standards (R null when every R
// is 0, both null when every thru standard is ideal): the results of the points into a.Out,
// and accepted[k] whether those of point first + k are taken (see CorrectLanesDouble in
// calibration/two_port_lanes_body.h). Eight lanes where the processor has AVX-512, else four.
void CorrectTwoPortLanes(const TwoPortArrays& a, size_t first, size_t count,
                         const core::TComplex* T, const core::TComplex* R, bool* accepted);

namespace lanes {

// The same in four lanes (for AVX2 or any processor) and, where the compiler builds them, in
// eight lanes (for AVX-512 only).
namespace w4 {
void CorrectTwoPortBlock(const TwoPortArrays& a, size_t first, size_t count,
                         const core::TComplex* T, const core::TComplex* R, bool* accepted);
}
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ZELK_EIGHT_LANES 1
namespace w8 {
void CorrectTwoPortBlock(const TwoPortArrays& a, size_t first, size_t count,
                         const core::TComplex* T, const core::TComplex* R, bool* accepted);
}
#endif

} // namespace lanes

} // namespace calibration
