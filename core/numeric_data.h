#pragma once
// Numeric routines over whole traces and neighbouring points: linear and polar interpolation
// of complex values, the Hilbert (Kramers–Kronig) transform of a trace, the moving-average
// smoothing of displayed values, and the index-linear resampling of a data-space block.
//
// The routines take their data as parameters; the measurement engine applies them to the
// shared data spaces (engine/data_space_transforms.h).

#include "core/complex.h"

#include <span>

namespace core {

// ---- interpolation ----------------------------------------------------------------------

// R := A + t·(B − A) with t = (X − X0)/(X1 − X0), not limited to [0, 1]; X1 = X0 gives A.
void InterpolateComplex(TComplex A, TComplex B, TComplex& R, double X0, double X1, double X);

// Magnitude and phase interpolated separately, the phase the shorter way round: with
// d = CArg(B) − CArg(A) brought into [−π, π], R := CPolar(|A| + t·(|B| − |A|), CArg(A) + t·d).
// X1 = X0 gives A. A NaN part raises the invalid-operation error (as CArg does).
void InterpolateComplexPolar(TComplex A, TComplex B, TComplex& R, double X0, double X1, double X);

// ---- Hilbert transform ------------------------------------------------------------------
//
// The trace is taken as piecewise linear between its N grid points F[0..n] (n = N − 1) and is
// transformed at the n segment midpoints E[i] = (F[i] + F[i+1])/2:
//   Out[i] = s/π · ( Σ_k ln|(E[i] − F[k])/(E[i] − F[k+1])| · L_k(E[i]) + Y[0] − Y[n] )
// where L_k is the straight line through segment k (the closed-form integral of the line's
// slope contributes the end terms Y[0] − Y[n]).
//
// On a linear and on a logarithmic grid the kernel and the line's factor depend only on the
// index difference i − k, so the sums are one convolution (FFT, O(N log N)); any other grid
// takes the direct sum, split over threads. Both agree within rounding. Call from one thread
// at a time (the FFT planner is not thread-safe).

enum class HilbertGrid { Linear, Logarithmic, Listed };

// How the sums are formed for the grid F: Linear or Logarithmic when every frequency lies on
// the ideal grid through F[0] and F[n] within 1e-10 of the local step (or within the rounding
// of the frequencies themselves); Listed otherwise.
HilbertGrid ClassifyHilbertGrid(std::span<const double> F);

// The Kramers–Kronig counterpart of the trace Data on the grid Freq (N points each): N − 1
// values, value i belonging to segment i. Its real part is the transform of Data's imaginary
// part (s = +1), its imaginary part the transform of Data's real part with s = −1.
// False, Out unchanged, when there are fewer than two points, the lengths differ, two
// neighbouring frequencies are equal, or a result is not finite (a non-finite input, or a
// grid point that falls on a midpoint).
bool HilbertTransform(std::span<const double> Freq, std::span<const TComplex> Data,
                      TComplexArray& Out);

// The same by the direct O(N²) sum on any grid (the reference for the fast sums).
bool HilbertTransformDirect(std::span<const double> Freq, std::span<const TComplex> Data,
                            TComplexArray& Out);

// ---- smoothing ----------------------------------------------------------------------------

// Centred moving average of a trace's displayed values, in place. The window is
// W = trunc(N·(DoSmooth/100)²) points (DoSmooth is the trace's smoothing setting, 0..100;
// larger values count as 100); point p takes the mean of the window centred on it
// (h = W div 2 before, W − h − 1 after), the first h points the first window's mean and the
// points past the last full window its mean. All means are taken from the unsmoothed values;
// O(N) for any window. True when Data was smoothed; W < 2 leaves Data unchanged (false).
bool SmoothTrace(TFloatArray& Data, int DoSmooth);

// ---- resampling ---------------------------------------------------------------------------

// Stretches the Count values of Block starting at First over the whole block, linearly in the
// point index: point i takes the value at x = i·(Count − 1)/max(size − 1, 1) of the source.
// Reading and writing the same block is safe. First < 0, Count < 1 or First + Count beyond
// the block change nothing (false).
bool ResampleBlock(std::span<TComplex> Block, int First, int Count);

} // namespace core
