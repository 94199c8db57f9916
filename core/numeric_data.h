#pragma once
// Numeric routines over whole traces: interpolation of complex values, the Hilbert transform
// of a trace, and the moving-average smoothing of displayed values.

#include "core/complex.h"

namespace core {

// Centred moving average of a trace's displayed values, in place, over a window of
// Length·(DoSmooth/100)² points (DoSmooth is the trace's smoothing setting, 0..100). True
// when Data was smoothed; False leaves Data unchanged.
bool SmoothTrace(TFloatArray& Data, int DoSmooth);

} // namespace core
