#pragma once
// Error correction: turns raw measured ratios into corrected S-parameters.
//
// The one-port model links the actual reflection G and the measured ratio M through the
// terms A, B, C of a calibration index:  M = (G + C) / (A·G + B);  directivity = C/B,
// source match = −A/B, reflection tracking = (B − A·C)/B².
//
// The first group below is pure arithmetic on values; the second works on the shared
// calibration (calibration::cal()), kit and measurement arrays at point i, which must be
// sized to NPoints.

#include "core/complex.h"
#include "core/complex_matrix.h"

namespace calibration {

// --- Pure arithmetic ---

// G = (C − B·M) / (A·M − 1)
void CorrectOnePort(const core::TComplex& A, const core::TComplex& B, const core::TComplex& C,
                    const core::TComplex& M, core::TComplex& G);
// M = (G + C) / (A·G + B)
void UncorrectOnePort(const core::TComplex& A, const core::TComplex& B, const core::TComplex& C,
                      const core::TComplex& G, core::TComplex& M);
// a = B·(B·M − C) / (B − A·C): (M − directivity) / reflection tracking
void NormalizeOnePort(const core::TComplex& A, const core::TComplex& B, const core::TComplex& C,
                      const core::TComplex& M, core::TComplex& a);
// e = −A / B
void SourceMatchOf(const core::TComplex& A, const core::TComplex& B, core::TComplex& e);

// Transmission normalisation by scheme s (0..8) of a measured transmission V with the
// isolation and thru of the current and of the master slot. Returns True for the schemes
// whose result is still to be multiplied by the thru standard's transmission (2, 3, 5..8).
// Any other s passes V unchanged.
bool NormalizeByScheme(int s, const core::TComplex& V, const core::TComplex& isoCurrent,
                       const core::TComplex& isoMaster, const core::TComplex& thruCurrent,
                       const core::TComplex& thruMaster, core::TComplex& Vn);

// Everything the full 12-term correction needs at one point.
struct TwoPortPoint {
    core::TComplex S21m, S11m, S12m, S22m; // raw ratios
    core::TComplex IsoF, IsoR;             // isolation to subtract (0 when none)
    core::TComplex ThruF, ThruR;           // measured thru of the forward / reverse source
    core::TComplex MatchF, MatchR;         // measured thru match (raw reflection)
    core::TComplex Af, Bf, Cf, Ar, Br, Cr; // one-port terms of the reflection sources
    core::TComplex T, R;                   // thru standard
};

// The full 12-term correction of one point. Computed in double arithmetic where that gives
// the result of the complex routines of core/complex.h up to rounding in the last bits (no
// overflow, underflow or NaN on the way, no zero, tiny or huge divisor); any other point
// with those routines, so it keeps their results and fault handling.
void CorrectTwoPort(const TwoPortPoint& p, core::TComplex& S21, core::TComplex& S11,
                    core::TComplex& S12, core::TComplex& S22);
// The same always with the complex routines (extended intermediates, absorbed faults).
void CorrectTwoPortExtended(const TwoPortPoint& p, core::TComplex& S21, core::TComplex& S11,
                            core::TComplex& S12, core::TComplex& S22);

// Normalised S to normalised Y (and, the map being its own inverse, Y back to S); values in
// the order 21, 11, 12, 22. The complex-matrix routines hold it, for the renormalisation too.
using core::ConvertSToY;

// --- The shared calibration at point i ---

// One-port correction of M with the terms of index CalDirection.
void CorrectReflectionValue(const core::TComplex& M, int i, core::TComplex& G);
// The error model of index k applied to a true reflection G.
void UncorrectReflection(const core::TComplex& G, int i, int k, core::TComplex& M);
void NormalizeReflectionTerm(const core::TComplex& M, int i, int k, core::TComplex& a);
void SourceMatchTerm(int i, int k, core::TComplex& e);
// Load match of the far port from CalThruMatch[k] with the terms of k.
void CorrectThruMatchPoint(int i, int k, core::TComplex& L);
// The same with the thru match of matchIndex and the terms of termIndex.
void LoadMatchTerm(int i, int termIndex, int matchIndex, core::TComplex& L);
// Scalar normalisation of a level reading x by open, short and load of CalDirection.
double NormalizeByOpenShortLoad(int i, double x);

// Real-time reflection correction of a measured reflection V of path CalDirection: with the
// current terms when the reflection set is active, else the master's when one is loaded and
// active, else V unchanged.
void CorrectReflectionPoint(const core::TComplex& V, int i, core::TComplex& G);

// Real-time transmission correction of path CalDirection: scheme normalisation, then the
// enhanced response when measuresReflection (the sweep measured the reflection reflRaw of
// the same path at this point) and CalOptDisplay allows it. The result goes to
// CalibratedS[CalDirection][i] and to X.
void CorrectTransmissionPoint(const core::TComplex& V, const core::TComplex& reflRaw, int i,
                              bool measuresReflection, core::TComplex& X);

// Full 12-term correction of point i from RawData into CalibratedS with the term sources of
// CalTermSource. The caller checks FullCalAvailable. Does nothing when an array it needs is
// not sized for point i.
void CorrectPointTwoPort(int i);
// The same for points first .. first + count − 1 in one run (each as CorrectPointTwoPort
// would give it, the label shown and hidden as there).
void CorrectPointsTwoPort(int first, int count);
void CorrectAllPointsTwoPort();

} // namespace calibration
