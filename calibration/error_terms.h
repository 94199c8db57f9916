#pragma once
// Solving the one-port error terms (ReflTermA/B/C) of a path from its measured open, short
// and load: a closed form for ideal standards, the general three-standard solution for the
// kit's models, and the low-loss capacitor (LLC) refinement of the load's phase under the
// arbitrary model.

#include <array>
#include <vector>

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "core/complex.h"

namespace calibration {

// --- Pure arithmetic ---

// Closed form for open +1, short −1, load 0 over n points.
void IdealReflectionTerms(int n, const core::TComplex* open, const core::TComplex* shortStd,
                          const core::TComplex* load, core::TComplex* A, core::TComplex* B,
                          core::TComplex* C);

// Exact solution of Mx = (Gx + C) / (A·Gx + B) for the three standards.
void SolveReflectionTermsAt(const core::TComplex& Mo, const core::TComplex& Ms,
                            const core::TComplex& Ml, const core::TComplex& Go,
                            const core::TComplex& Gs, const core::TComplex& Gl, core::TComplex& A,
                            core::TComplex& B, core::TComplex& C);

// One record of the LLC range table: first the standard's centre frequency, then the upper
// boundary of its range; its number; the last point of its range (−1 below the sweep).
struct LLCRange {
    double Value = 0;
    int Standard = 0;
    int LastPoint = -1;
};

// The range table for the standards that are on and measured (measured[j] non-empty).
std::vector<LLCRange> BuildLLCRanges(const std::vector<T_LLC_Pars>& standards,
                                     const std::array<const core::TComplexArray*, 8>& measured,
                                     const double* freq, int nPoints);

// Inputs and outputs of the kit-model solution of one path.
struct ReflectionSolve {
    int NPoints = 0;
    const double* Freq = nullptr;
    const core::TComplex* Open = nullptr; // measured standards
    const core::TComplex* Short = nullptr;
    const core::TComplex* Load = nullptr;
    std::array<const core::TComplexArray*, 8> LLC{}; // measured LLC standards (may be empty)
    int CalActive = 0;                               // bits of the path
    core::TComplex* A = nullptr;                     // the terms, NPoints each
    core::TComplex* B = nullptr;
    core::TComplex* C = nullptr;
    core::TComplex* Diagnostics = nullptr; // LLC steps (re) and capacitance (im), or null
};

// The kit-model solution at every point.
void SolveKitReflectionTerms(const ReflectionSolve& s, const CalKit& k);

// The LLC refinement of the load's phase, when the kit is the arbitrary model and an LLC bit
// is active (then True, even when no standard takes part). Writes the measured capacitance
// of the standards into the kit and, per refined point, the step count and capacitance into
// s.Diagnostics. A point that needs more than 25 steps (count 26) ends the refinement of its
// range; the rest keeps the plain solution.
bool RefineWithLLCStandards(const ReflectionSolve& s, CalKit& k);

// --- The shared calibration, path CalDirection ---

// Actual reflection of the open, short and load at point i under the kit's model.
void OpenStandardValue(int i, core::TComplex& G);
void ShortStandardValue(int i, core::TComplex& G);
void LoadStandardValue(int i, core::TComplex& G);

// General solution at point i with the load reflection Gl and the model's open and short.
void SolveReflectionTerms(int i, const core::TComplex& Gl);

void CalcIdealReflectionTerms();
void CalcCalParameters();

// IdealStandards ? CalcIdealReflectionTerms : CalcCalParameters.
void CalcReflectionTerms();

} // namespace calibration
