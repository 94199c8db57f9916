/*
 * Computes complex sums, products, quotients, phases, polar forms and powers, and impedance,
 * admittance and reflection conversions, in long double and rounds the results to double. Faults
 * are reported in two ways. The functions built on StoreAbsorbing return false and keep the old
 * value of the part that faulted, while those built on CheckedStore or RaiseFpError hand the fault
 * to the floating-point error code. The conversions at the end chain the bool functions and stop
 * at the first false. Operands are passed by value, so a result may overwrite its own operand.
 */
#include "core/complex.h"

#include "core/fp_error.h"

#include <cmath>

namespace core {

namespace {

using LD = long double;

constexpr LD kPi = 3.141592653589793238462643383279502884L;
constexpr LD kTwoPi = 2 * kPi;
constexpr LD kTwo63 = 9223372036854775808.0L;
constexpr double kMaxDivisorPart = 1e100;
// Divisor floor used by CDiv: a divisor whose magnitude is below 1e-100 is treated as if its
// squared magnitude were 1e-200.
constexpr double kMinDivisorSqr = 1e-200;

bool AnyNaN(TComplex A) {
    return std::isnan(A.Re) || std::isnan(A.Im);
}

// Stores v into `out` unless the store faults (overflow, or NaN from operands without NaN);
// false when it faulted and `out` kept its value.
bool StoreAbsorbing(LD v, bool nanInput, double& out) {
    const double d = static_cast<double>(v);
    // Only a finite v that becomes infinite is an overflow: 1e308 + 1e308 is finite in a wider
    // long double but not in double. A v that is already infinite is stored.
    if (std::isinf(d) && !std::isinf(v)) return false;
    // A NaN input may pass through, but a NaN made here, such as infinity minus infinity, is a
    // fault.
    if (std::isnan(d) && !nanInput) return false;
    out = d;
    return true;
}

// A·B in extended precision, each part stored as a double.
bool MulInto(TComplex A, TComplex B, TComplex& R) {
    const bool nan = AnyNaN(A) || AnyNaN(B);
    const LD re = static_cast<LD>(A.Re) * B.Re - static_cast<LD>(A.Im) * B.Im;
    const LD im = static_cast<LD>(A.Re) * B.Im + static_cast<LD>(A.Im) * B.Re;
    // The parts are stored one after the other, so after false R may hold a new Re beside its old
    // Im. Callers must not use R then.
    if (!StoreAbsorbing(re, nan, R.Re)) return false;
    return StoreAbsorbing(im, nan, R.Im);
}

// Mag·(cos Phi + j sin Phi) with the checks of a propagating operation.
void PolarInto(TComplex& R, LD mag, LD phi, bool swapped) {
    const LD c = CosX(phi);
    const LD s = SinX(phi);
    const bool nan = std::isnan(mag) || std::isnan(phi);
    // Both parts are checked before either is stored, so a raised fault leaves R whole.
    const double re = CheckedStore(mag * (swapped ? s : c), nan);
    const double im = CheckedStore(mag * (swapped ? c : s), nan);
    R.Re = re;
    R.Im = im;
}

// The phase of A, which must have no NaN part.
LD ArgOfNumbers(TComplex A) {
    // The result lies in [-pi, pi). For -1 - 1j, atan(1) + pi is 5pi/4, which wraps to -3pi/4; a
    // negative real number gives -pi, not pi. Zero falls into the last branch and gives -pi/2.
    LD phi;
    if (A.Re > 0)
        phi = std::atan(static_cast<LD>(A.Im) / A.Re);
    else if (A.Re < 0)
        phi = std::atan(static_cast<LD>(A.Im) / A.Re) + kPi;
    else
        phi = A.Im > 0 ? kPi / 2 : -kPi / 2;
    if (phi >= kPi) phi -= kTwoPi;
    return phi;
}

LD ArgExtended(TComplex A) {
    if (AnyNaN(A)) RaiseFpError(FpFault::InvalidOperation);
    return ArgOfNumbers(A);
}

} // namespace

LD SinXL(LD x) {
    // The negated comparison also catches NaN, which is returned as it is. Infinities and
    // arguments from 2^63 up give 0, for the cosine as well.
    if (!(std::fabs(x) < kTwo63)) return std::isnan(x) ? x : 0.0L;
    return std::sin(x);
}

LD CosXL(LD x) {
    if (!(std::fabs(x) < kTwo63)) return std::isnan(x) ? x : 0.0L;
    return std::cos(x);
}

double SinX(LD x) {
    return static_cast<double>(SinXL(x));
}

double CosX(LD x) {
    return static_cast<double>(CosXL(x));
}

bool CAdd(TComplex A, TComplex B, TComplex& R) {
    const bool nan = AnyNaN(A) || AnyNaN(B);
    if (!StoreAbsorbing(static_cast<LD>(A.Re) + B.Re, nan, R.Re)) return false;
    return StoreAbsorbing(static_cast<LD>(A.Im) + B.Im, nan, R.Im);
}

bool CAdd3(TComplex A, TComplex B, TComplex C, TComplex& R) {
    const bool nan = AnyNaN(A) || AnyNaN(B) || AnyNaN(C);
    if (!StoreAbsorbing(static_cast<LD>(A.Re) + B.Re + C.Re, nan, R.Re)) return false;
    return StoreAbsorbing(static_cast<LD>(A.Im) + B.Im + C.Im, nan, R.Im);
}

bool CSub(TComplex A, TComplex B, TComplex& R) {
    const bool nan = AnyNaN(A) || AnyNaN(B);
    if (!StoreAbsorbing(static_cast<LD>(A.Re) - B.Re, nan, R.Re)) return false;
    return StoreAbsorbing(static_cast<LD>(A.Im) - B.Im, nan, R.Im);
}

bool CScale(TComplex A, TComplex& R, double K) {
    const bool nan = AnyNaN(A) || std::isnan(K);
    if (!StoreAbsorbing(static_cast<LD>(K) * A.Re, nan, R.Re)) return false;
    return StoreAbsorbing(static_cast<LD>(K) * A.Im, nan, R.Im);
}

bool CMul(TComplex A, TComplex B, TComplex& R) {
    return MulInto(A, B, R);
}

bool CMul3(TComplex A, TComplex B, TComplex C, TComplex& R) {
    TComplex t;
    // The first product must fit a double by itself: 1e200 · 1e200 · 1e-200 returns false although
    // the final value would fit. R is untouched in that case.
    if (!MulInto(A, B, t)) return false;
    return MulInto(t, C, R);
}

bool CDiv(TComplex A, TComplex B, TComplex& R) {
    // Bounding the parts keeps the squared magnitude finite. NaN passes this test and propagates
    // through the quotient.
    if (std::fabs(B.Re) > kMaxDivisorPart || std::fabs(B.Im) > kMaxDivisorPart) return false;
    const bool nan = AnyNaN(A) || AnyNaN(B);
    LD d = static_cast<LD>(B.Re) * B.Re + static_cast<LD>(B.Im) * B.Im;
    // Avoids a division by zero: a finite A over zero has numerators of 0, so the quotient is 0
    // and the call succeeds.
    if (d < kMinDivisorSqr) d = kMinDivisorSqr; // NaN stays NaN
    const LD re = (static_cast<LD>(A.Re) * B.Re + static_cast<LD>(A.Im) * B.Im) / d;
    const LD im = (static_cast<LD>(A.Im) * B.Re - static_cast<LD>(A.Re) * B.Im) / d;
    if (!StoreAbsorbing(re, nan, R.Re)) return false;
    return StoreAbsorbing(im, nan, R.Im);
}

void CRotate(TComplex A, TComplex& R, double Phi) {
    const LD c = CosX(Phi);
    const LD s = SinX(Phi);
    const bool nan = AnyNaN(A) || std::isnan(Phi);
    const double re = CheckedStore(A.Re * c - A.Im * s, nan);
    const double im = CheckedStore(A.Re * s + A.Im * c, nan);
    R.Re = re;
    R.Im = im;
}

void CConj(TComplex A, TComplex& R) {
    R.Re = A.Re;
    R.Im = -A.Im;
}

double CAbs(TComplex A) {
    const LD sq = static_cast<LD>(A.Re) * A.Re + static_cast<LD>(A.Im) * A.Im;
    return CheckedStore(std::sqrt(sq), AnyNaN(A));
}

double CAbsSqr(TComplex A) {
    // The square can leave the range of double where CAbs still fits: magnitude 1e200 squares to
    // 1e400.
    return CheckedStore(static_cast<LD>(A.Re) * A.Re + static_cast<LD>(A.Im) * A.Im, AnyNaN(A));
}

double CdB(TComplex A) {
    // The tiny addend keeps the logarithm finite, so zero gives -3000 dB.
    const LD sq = static_cast<LD>(A.Re) * A.Re + static_cast<LD>(A.Im) * A.Im + 1e-300L;
    return static_cast<double>(10 * std::log10(sq));
}

double CArg(TComplex A) {
    return static_cast<double>(ArgExtended(A));
}

bool CArgChecked(TComplex A, double& Phi) {
    if (AnyNaN(A)) return false;
    Phi = static_cast<double>(ArgOfNumbers(A));
    return true;
}

double CArg0(TComplex A) {
    // Without this test zero would get the phase -pi/2 from CArg.
    if (A.Re == 0 && A.Im == 0) return 0.0;
    return CArg(A);
}

double CArgDeg(TComplex A) {
    double deg = static_cast<double>(ArgExtended(A) * 180 / kPi);
    // A phase just below pi can round up to exactly 180.0, which becomes -180.
    if (deg >= 180.0) deg -= 360.0; // keep [-180, 180) after rounding to double
    return deg;
}

void CExpI(TComplex& R, double Phi) {
    PolarInto(R, 1, Phi, false);
}

void CExpIDeg(TComplex& R, double Deg) {
    PolarInto(R, 1, kPi * Deg / 180, false);
}

void CPolar(TComplex& R, double Mag, double Phi) {
    PolarInto(R, Mag, Phi, false);
}

void CPolarSwapped(TComplex& R, double Mag, double Phi) {
    PolarInto(R, Mag, Phi, true);
}

void CPowerReal(TComplex Z, TComplex& R, double P) {
    const double a = CAbs(Z);
    LD mag;
    // P = 0 is tested first, so zero to the power 0 has magnitude 1.
    if (P == 0)
        mag = 1;
    else if (a == 0) {
        if (P < 0) RaiseFpError(FpFault::DivisionByZero);
        mag = 0;
    } else if (std::isnan(a) || std::isnan(P)) {
        mag = std::numeric_limits<LD>::quiet_NaN();
    } else if (P == std::trunc(P) && std::fabs(P) <= 1024) {
        // whole-number powers by repeated squaring
        LD base = a, acc = 1;
        // Each set bit of the exponent multiplies in the current square. For 3^5, bits 101 take 3
        // and 81, giving 243.
        for (auto n = static_cast<long long>(std::fabs(P)); n > 0; n >>= 1) {
            if (n & 1) acc *= base;
            base *= base;
        }
        mag = P < 0 ? 1 / acc : acc;
    } else {
        mag = std::exp(static_cast<LD>(P) * std::log(static_cast<LD>(a)));
    }
    const double m = CheckedStore(mag, std::isnan(a) || std::isnan(P));
    // The phase is multiplied by P from its value in [-pi, pi), so the square root of -1 comes out
    // as -j. A NaN part in Z raises here, even for P = 0.
    PolarInto(R, m, static_cast<LD>(P) * ArgExtended(Z), false);
}

void CCos(TComplex Z, TComplex& R) {
    const bool nan = AnyNaN(Z);
    const LD ch = std::cosh(static_cast<LD>(Z.Im));
    const LD sh = std::sinh(static_cast<LD>(Z.Im));
    // An infinite cosh or sinh from a finite Im is an overflow; from an infinite Im it is the true
    // value.
    if ((std::isinf(ch) || std::isinf(sh)) && !std::isinf(Z.Im)) RaiseFpError(FpFault::Overflow);
    const double re = CheckedStore(CosX(Z.Re) * ch, nan);
    const double im = CheckedStore(-(SinX(Z.Re) * sh), nan);
    R.Re = re;
    R.Im = im;
}

bool ZToGamma(TComplex Z, TComplex& G, double Z0) {
    // G = (Z - Z0) / (Z + Z0): Z = 100 with Z0 = 50 gives 50 / 150 = 1/3.
    TComplex num, den;
    if (!CSub(Z, Cmplx(Z0, 0), num) || !CAdd(Z, Cmplx(Z0, 0), den)) return false;
    return CDiv(num, den, G);
}

bool GammaToZ(TComplex G, TComplex& Z, double Z0) {
    TComplex num, den, q;
    if (!CAdd(Cmplx(1, 0), G, num) || !CSub(Cmplx(1, 0), G, den)) return false;
    if (!CDiv(num, den, q)) return false;
    // Scaling into a local means Z changes only when both parts succeed. G = 1/3 with Z0 = 50
    // gives 2 · 50 = 100.
    TComplex z;
    if (!CScale(q, z, Z0)) return false;
    Z = z;
    return true;
}

bool GammaToY(TComplex G, TComplex& Y, double Z0) {
    TComplex num, den, q;
    if (!CSub(Cmplx(1, 0), G, num) || !CAdd(Cmplx(1, 0), G, den)) return false;
    if (!CDiv(num, den, q)) return false;
    const double invZ0 = CheckedDiv(1.0, Z0); // Z0 = 0 is a division-by-zero fault
    TComplex y;
    if (!CScale(q, y, invZ0)) return false;
    Y = y;
    return true;
}

bool YToGamma(TComplex Y, TComplex& G, double Z0) {
    // Y is first normalised by Z0: 0.01 · 50 = 0.5, then G = 0.5 / 1.5 = 1/3.
    TComplex y, num, den;
    if (!CScale(Y, y, Z0)) return false;
    if (!CSub(Cmplx(1, 0), y, num) || !CAdd(Cmplx(1, 0), y, den)) return false;
    return CDiv(num, den, G);
}

bool SeriesT2S(TComplex T, TComplex& S) {
    // S = (3T - 2) / (T - 2), so T = 1 gives -1; SeriesS2T inverts this.
    TComplex t3, num, den;
    if (!CScale(T, t3, 3) || !CSub(t3, Cmplx(2, 0), num) || !CSub(T, Cmplx(2, 0), den))
        return false;
    return CDiv(num, den, S);
}

bool SeriesS2T(TComplex S, TComplex& T) {
    // T = 2(S - 1) / (S - 3), so S = -1 gives -4 / -4 = 1.
    TComplex d1, num, den;
    if (!CSub(S, Cmplx(1, 0), d1) || !CScale(d1, num, 2) || !CSub(S, Cmplx(3, 0), den))
        return false;
    return CDiv(num, den, T);
}

} // namespace core
