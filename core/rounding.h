#pragma once
// Rounding: clamped conversions from double to integer and rounding to significant digits.
//
// "Round" means to the nearest integer with ties to the even neighbour (2.5 -> 2, 3.5 -> 4);
// truncation cuts towards zero. Faults follow core/fp_error.h: the routines that absorb them
// say what they return, the others throw core::FpError.

#include <cstdint>

namespace core {

// The clamp of pixel coordinates: CoordMin is fixed; CoordMax is process-wide, 10000 until
// the main window's layout sets it to the window's larger side + 100.
inline constexpr int CoordMin = -100;
inline constexpr int kCoordMaxDefault = 10000;
int CoordMax();
void SetCoordMax(int coordMax);

// X rounded half to even. NaN or a value beyond the 64-bit range raises the invalid-operation
// error.
int64_t Round(double X);

// X truncated; X >= 2^63 - 1 and NaN give 2^63 - 1, X <= -(2^63 - 2) gives -(2^63 - 1).
int64_t SafeTrunc64(double X);

// X rounded; X >= 2147483647 and NaN give 2147418111 ($7FFEFFFF), X <= -2147483646 gives
// -2147418111 ($80010001).
int32_t SafeRound(double X);

// X rounded into CoordMin..CoordMax (NaN gives CoordMax). Every pixel coordinate of the
// diagrams goes through it.
int ClampCoord(double X);

// The floor of a non-integral X (SafeTrunc64(X - 1) for negative X, so an integral negative
// X gives X - 1: -2 gives -3), clamped to the 32-bit range.
int FloorLog(double X);

// 10^e as the double nearest to it (0 below the range, infinity above it).
double Pow10(int e);

// X cut (not rounded) to D significant digits: sign(X)·SafeTrunc64(1.000000000001·|X|/p)·p
// with p = 10^(FloorLog(log10|X|) - D + 1); the factor keeps 0.29999999999 from losing its
// last digit. 0 gives 0. A fault (a value at the edge of the double range, NaN, infinity)
// sounds the alert beep and returns X unchanged; `faulted`, when given, tells the caller.
double TruncToDigits(int D, double X, bool* faulted = nullptr);

// X rounded to D significant digits with SafeRound (D up to 9); faults propagate.
double RoundToDigits(int D, double X);

// X rounded to D significant digits with 64-bit rounding (D up to 18); faults propagate.
double RoundToDigits64(int D, double X);

// X rounded to the decade of Ref: p = 10^SafeTrunc64(log10|Ref|), Round(X/p)·p. 0 gives 0;
// when p cannot be computed (Ref zero, NaN or infinite) X is returned unchanged.
double RoundToDecadeOf(double X, double Ref);

// X rounded at K decades from its own: p = 10^(K + SafeTrunc64(log10|X|)), Round(X/p)·p.
// 0 gives 0; when p cannot be computed X is returned unchanged.
double RoundAtDecade(int K, double X);

} // namespace core
