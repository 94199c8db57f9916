#pragma once
// Complex numbers: the value of one S-parameter, error term or trace point, and the small
// library of operations every subsystem uses on them.
//
// Conventions:
// - Results go to an output parameter R; inputs are taken by value, so R may be one of them.
// - Intermediate sums and products are formed in long double (extended precision) and rounded
//   to double when stored: intermediate squares never overflow, only a final value beyond the
//   double range does.
// - CAdd, CAdd3, CSub, CScale, CMul, CMul3 and CDiv absorb floating-point faults: they return
//   false when they stopped early, and then every part of R not yet written keeps its old
//   value (R.Re is written before R.Im). They return true when R was written completely.
//   CDiv also returns false, writing nothing, for a divisor with a part above 1e100. The
//   one-port conversions pass CDiv's result on the same way.
// - The other operations let faults propagate: they throw core::FpError (core/fp_error.h).
// - Angles are in radians unless the name says degrees. Sine and cosine of arguments of
//   magnitude 2^63 or more are 0.

#include <cstdint>
#include <vector>

namespace core {

struct TComplex {
    double Re = 0.0;
    double Im = 0.0;
    friend bool operator==(const TComplex&, const TComplex&) = default;
};

using TComplexArray = std::vector<TComplex>;
using TFloatArray = std::vector<double>;
using TIntegerArray = std::vector<int32_t>;

inline constexpr TComplex Cmplx(double Re, double Im) {
    return TComplex{Re, Im};
}

// Absorbing operations (see above); true when R was written completely.
bool CAdd(TComplex A, TComplex B, TComplex& R);
bool CAdd3(TComplex A, TComplex B, TComplex C, TComplex& R); // A + B first
bool CSub(TComplex A, TComplex B, TComplex& R);
bool CScale(TComplex A, TComplex& R, double K);
bool CMul(TComplex A, TComplex B, TComplex& R);
bool CMul3(TComplex A, TComplex B, TComplex C, TComplex& R); // A·B rounded to double, then ·C
// A / B. A divisor with |Re| or |Im| above 1e100 leaves R unwritten (false). Otherwise the
// squared magnitude of B is floored at 1e-200: 0 + 0j gives 0 + 0j, a tiny divisor a large
// finite value. Never throws.
bool CDiv(TComplex A, TComplex B, TComplex& R);

// Value forms of the four operations for formula code. A part that the routine leaves
// unwritten stays 0 (a divisor too large to divide by gives 0, like a zero divisor).
namespace cx {
inline TComplex Add(TComplex a, TComplex b) {
    TComplex r;
    CAdd(a, b, r);
    return r;
}
inline TComplex Sub(TComplex a, TComplex b) {
    TComplex r;
    CSub(a, b, r);
    return r;
}
inline TComplex Mul(TComplex a, TComplex b) {
    TComplex r;
    CMul(a, b, r);
    return r;
}
inline TComplex Div(TComplex a, TComplex b) {
    TComplex r;
    CDiv(a, b, r);
    return r;
}
} // namespace cx

// Operations that let faults propagate (throw core::FpError).
void CRotate(TComplex A, TComplex& R, double Phi); // R := A·(cos Phi + j sin Phi)
void CConj(TComplex A, TComplex& R);
double CAbs(TComplex A);
double CAbsSqr(TComplex A);
// 10·log10(Re² + Im² + 1e-300): 0 + 0j gives -3000; never faults.
double CdB(TComplex A);
// Phase in [-π, π): the negative real axis gives -π; 0 + 0j gives -π/2. A NaN part raises
// the invalid-operation error (its comparisons fault).
double CArg(TComplex A);
// CArg without raising: false for a NaN part (where CArg raises), Phi then unchanged.
bool CArgChecked(TComplex A, double& Phi);
// As CArg, but exactly 0 + 0j gives 0.
double CArg0(TComplex A);
// CArg in degrees, [-180, 180).
double CArgDeg(TComplex A);
void CExpI(TComplex& R, double Phi);
void CExpIDeg(TComplex& R, double Deg);
void CPolar(TComplex& R, double Mag, double Phi);
// Angle counted from the imaginary axis: R := Mag·sin Phi + j·Mag·cos Phi.
void CPolarSwapped(TComplex& R, double Mag, double Phi);
// R := CPolar(|Z|^P, P·CArg(Z)). |Z| = 0 with P < 0 raises the division-by-zero error.
void CPowerReal(TComplex Z, TComplex& R, double P);
void CCos(TComplex Z, TComplex& R);

// One-port conversions against a real reference impedance Z0. They divide with CDiv and
// return its result: false leaves the output unwritten. A zero divisor gives 0 + 0j.
bool ZToGamma(TComplex Z, TComplex& G, double Z0);
bool GammaToZ(TComplex G, TComplex& Z, double Z0);
bool GammaToY(TComplex G, TComplex& Y, double Z0);
bool YToGamma(TComplex Y, TComplex& G, double Z0);
// Reflection coefficient of an element whose transmission in series between two reference
// ports is T: S := (3T - 2)/(T - 2); SeriesS2T is its inverse T := 2(S - 1)/(S - 3).
bool SeriesT2S(TComplex T, TComplex& S);
bool SeriesS2T(TComplex S, TComplex& T);

// Sine and cosine as the system computes them: 0 for |x| >= 2^63 (and for infinities).
double SinX(long double x);
double CosX(long double x);
// The same in extended precision, for formulas that round only their final value.
long double SinXL(long double x);
long double CosXL(long double x);

} // namespace core
