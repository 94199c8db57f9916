#pragma once
// Bessel functions of the first kind of a complex argument, as the expression language (J0,
// J1) and the calculator use them.
//
// For |Re Z| + |Im Z| below 35 the value is the power series with a fixed 61 terms; from 35 on
// it is the leading term of the asymptotic expansion, with the reflection
// J_N(-z) = (-1)^N J_N(z) for a negative real part. The two branches meet only approximately at
// the threshold: near it the series has lost digits to cancellation, by design.

#include "core/complex.h"

namespace core {

// R := J_N(Z) for an integer order N (the program uses 0 and 1; a negative order gives
// (-1)^N J_-N). The asymptotic branch
// lets the faults of CPowerReal and CCos propagate (core::FpError); the series never faults.
void CBesselJ(int N, TComplex Z, TComplex& R);

} // namespace core
