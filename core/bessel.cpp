#include "core/bessel.h"

#include <array>
#include <cmath>
#include <limits>

namespace core {

namespace {

using LD = long double;

constexpr int kSeriesTerms = 61; // k = 0 .. 60
constexpr double kSeriesLimit = 35.0;
constexpr double kTwoOverPi = 0.6366197723675814;
constexpr double kPiOver4 = 0.7853981633974483;
constexpr double kPi = 3.141592653589793;

// Stores v into out unless the store faults; false when it faulted.
bool Store(LD v, double& out) {
    const double d = static_cast<double>(v);
    if ((std::isinf(d) && !std::isinf(v)) || (std::isnan(d) && !std::isnan(v))) return false;
    out = d;
    return true;
}

// The series' division: 0 + 0j for a divisor whose squared magnitude is below 1e-50,
// otherwise A / B; a faulting store ends it, keeping what was written.
TComplex GuardedDiv(TComplex A, TComplex B) {
    TComplex r = Cmplx(0, 0);
    const LD d = static_cast<LD>(B.Re) * B.Re + static_cast<LD>(B.Im) * B.Im;
    if (!(d >= 1e-50L)) return r;
    if (!Store((static_cast<LD>(A.Re) * B.Re + static_cast<LD>(A.Im) * B.Im) / d, r.Re)) return r;
    Store((static_cast<LD>(A.Im) * B.Re - static_cast<LD>(A.Re) * B.Im) / d, r.Im);
    return r;
}

TComplex Product(TComplex A, TComplex B) {
    TComplex r;
    CMul(A, B, r);
    return r;
}

// n! as a double: 1 for n < 2, otherwise the product 2·3·…·n, each step rounded to double.
const std::array<double, kSeriesTerms + 2>& Factorials() {
    static const std::array<double, kSeriesTerms + 2> table = [] {
        std::array<double, kSeriesTerms + 2> f{};
        f[0] = 1;
        f[1] = 1;
        for (size_t n = 2; n < f.size(); ++n)
            f[n] = static_cast<double>(static_cast<LD>(f[n - 1]) * static_cast<LD>(n));
        return f;
    }();
    return table;
}

// n! for any n >= 0, the same product carried on past the table.
double Factorial(int n) {
    const auto& table = Factorials();
    if (n < static_cast<int>(table.size())) return table[static_cast<size_t>(n)];
    double f = table.back();
    for (int i = static_cast<int>(table.size()); i <= n; ++i)
        f = static_cast<double>(static_cast<LD>(f) * i);
    return f;
}

// z^n: 1 for n = 0, z for n = 1, otherwise z multiplied n - 1 times by z.
TComplex IntPower(TComplex z, int n) {
    if (n <= 0) return Cmplx(1, 0);
    TComplex r = z;
    for (int i = 1; i < n; ++i)
        r = Product(r, z);
    return r;
}

// Σ_{k=0}^{60} ((-(Z·Z))/4)^k / k! / (k + N)!, each term formed in the order above. The power
// and the factorials are carried from term to term: p_k = p_{k-1}·b is the same chain of
// products as b multiplied k - 1 times by b.
TComplex Series(int N, TComplex Z) {
    TComplex b = Product(Z, Z);
    b = GuardedDiv(Cmplx(-b.Re, -b.Im), Cmplx(4, 0));
    TComplex sum = Cmplx(0, 0);
    TComplex power = Cmplx(1, 0);
    for (int k = 0; k < kSeriesTerms; ++k) {
        if (k == 1)
            power = b;
        else if (k > 1)
            power = Product(power, b);
        TComplex t = GuardedDiv(power, Cmplx(Factorial(k), 0));
        t = GuardedDiv(t, Cmplx(Factorial(k + N), 0));
        CAdd(sum, t, sum);
    }
    return Product(IntPower(GuardedDiv(Z, Cmplx(2, 0)), N), sum);
}

// The leading asymptotic term: CPowerReal(c / Z, 0.5) · CCos(Z - shift) with only the real part
// of Z shifted. A divisor beyond CDiv's range leaves the factor 0, the function's limit.
TComplex Asymptotic(TComplex Z, double c, LD shift) {
    TComplex q = Cmplx(0, 0);
    CDiv(Cmplx(c, 0), Z, q);
    TComplex root, cosine;
    CPowerReal(q, root, 0.5);
    CCos(Cmplx(static_cast<double>(static_cast<LD>(Z.Re) - shift), Z.Im), cosine);
    return Product(root, cosine);
}

} // namespace

void CBesselJ(int N, TComplex Z, TComplex& R) {
    if (N < 0) {                                          // J_-n = (-1)^n J_n
        if (N == std::numeric_limits<int>::min()) N += 2; // the same parity, and -N exists
        TComplex r;
        CBesselJ(-N, Z, r);
        R = N % 2 != 0 ? Cmplx(-r.Re, -r.Im) : r;
        return;
    }
    const double s = std::fabs(Z.Re) + std::fabs(Z.Im);
    if (s < kSeriesLimit) {
        R = Series(N, Z);
        return;
    }
    const LD shift = static_cast<LD>(N) * kPi / 2 + kPiOver4;
    if (Z.Re >= 0) {
        R = Asymptotic(Z, kTwoOverPi, shift);
        return;
    }
    TComplex r = Asymptotic(Z, -kTwoOverPi, -shift);
    if (N % 2 == 1) r = Cmplx(-r.Re, -r.Im);
    R = r;
}

} // namespace core
