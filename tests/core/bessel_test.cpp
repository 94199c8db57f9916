// Complex Bessel functions of the first kind: the series below 35, the asymptotic term above.
#include "core/bessel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace core;

TComplex J(int n, TComplex z) {
    TComplex r = Cmplx(-99, -99);
    CBesselJ(n, z, r);
    return r;
}

TEST(Bessel, ValuesOfBothBranches) {
    struct Case {
        int n;
        TComplex z;
        TComplex expected;
        double tolerance;
    } cases[] = {
        {0, Cmplx(0, 0), Cmplx(1, 0), 0},
        {1, Cmplx(0, 0), Cmplx(0, 0), 0},
        {0, Cmplx(1, 0), Cmplx(0.7651976865579666, 0), 1e-10},
        {1, Cmplx(1, 0), Cmplx(0.4400505857449335, 0), 1e-10},
        {0, Cmplx(2.404825557695773, 0), Cmplx(0, 0), 1e-12}, // first zero of J0
        {1, Cmplx(-1, 0), Cmplx(-0.4400505857449335, 0), 1e-10},
        // J0(j) = I0(1), J1(j) = j I1(1)
        {0, Cmplx(0, 1), Cmplx(1.266065877752008, 0), 1e-10},
        {1, Cmplx(0, 1), Cmplx(0, 0.5651591039924851), 1e-10},
        // 35 itself is taken by the asymptotic term: sqrt(2/(35π))·cos(35 - π/4)
        {0, Cmplx(35, 0), Cmplx(-0.1270148, 0), 5e-7},
    };
    for (const Case& c : cases) {
        const TComplex r = J(c.n, c.z);
        EXPECT_NEAR(r.Re, c.expected.Re, c.tolerance) << c.n << " " << c.z.Re << " " << c.z.Im;
        EXPECT_NEAR(r.Im, c.expected.Im, c.tolerance) << c.n << " " << c.z.Re << " " << c.z.Im;
    }
}

TEST(Bessel, NegativeArgumentsReflect) {
    for (double x : {35.0, 40.0, 123.4}) {
        const TComplex p0 = J(0, Cmplx(x, 0)), m0 = J(0, Cmplx(-x, 0));
        const TComplex p1 = J(1, Cmplx(x, 0)), m1 = J(1, Cmplx(-x, 0));
        EXPECT_DOUBLE_EQ(m0.Re, p0.Re) << x;
        EXPECT_DOUBLE_EQ(m1.Re, -p1.Re) << x;
        EXPECT_NEAR(m0.Im, 0, 1e-15) << x;
    }
    // The asymptotic term is close to the true value far out: J1(40) = 0.1260383...
    EXPECT_NEAR(J(1, Cmplx(40, 0)).Re, 0.12603831803758570, 2e-3);
}

// The series as written term by term: t := -(Z·Z); t := t/4; t := t^k by k - 1 products;
// t := t/k!; t := t/(k + N)!; summed in order of k, then multiplied by (Z/2)^N.
TComplex Mul(TComplex a, TComplex b) {
    TComplex r;
    CMul(a, b, r);
    return r;
}

TComplex Div(TComplex a, TComplex b) {
    using LD = long double;
    TComplex r = Cmplx(0, 0);
    const LD d = static_cast<LD>(b.Re) * b.Re + static_cast<LD>(b.Im) * b.Im;
    if (d < 1e-50L) return r;
    r.Re = static_cast<double>((static_cast<LD>(a.Re) * b.Re + static_cast<LD>(a.Im) * b.Im) / d);
    r.Im = static_cast<double>((static_cast<LD>(a.Im) * b.Re - static_cast<LD>(a.Re) * b.Im) / d);
    return r;
}

TComplex Power(TComplex z, int n) {
    if (n == 0) return Cmplx(1, 0);
    TComplex r = z;
    for (int i = 1; i < n; ++i)
        r = Mul(r, z);
    return r;
}

double Factorial(int n) {
    double f = 1;
    for (int i = 2; i <= n; ++i)
        f = static_cast<double>(static_cast<long double>(f) * i);
    return f;
}

TComplex SeriesTermByTerm(int n, TComplex z) {
    TComplex sum = Cmplx(0, 0);
    for (int k = 0; k <= 60; ++k) {
        TComplex t = Mul(z, z);
        t = Cmplx(-t.Re, -t.Im);
        t = Div(t, Cmplx(4, 0));
        t = Power(t, k);
        t = Div(t, Cmplx(Factorial(k), 0));
        t = Div(t, Cmplx(Factorial(k + n), 0));
        CAdd(sum, t, sum);
    }
    return Mul(Power(Div(z, Cmplx(2, 0)), n), sum);
}

TEST(Bessel, SeriesFollowsTheSpecifiedArithmeticUpToTheThreshold) {
    // Near 35 the series has lost digits to cancellation; what counts there is that it is
    // the series, computed in the specified order, bit for bit.
    const TComplex args[] = {Cmplx(34.9, 0), Cmplx(-34.9, 0), Cmplx(20, 14.5), Cmplx(0.3, -2),
                             Cmplx(-7, 27.9)};
    for (TComplex z : args)
        for (int n : {0, 1}) {
            const TComplex expected = SeriesTermByTerm(n, z);
            const TComplex r = J(n, z);
            EXPECT_EQ(r.Re, expected.Re) << n << " " << z.Re << " " << z.Im;
            EXPECT_EQ(r.Im, expected.Im) << n << " " << z.Re << " " << z.Im;
        }
    // The two branches meet only approximately.
    EXPECT_NEAR(J(0, Cmplx(34.9, 0)).Re, J(0, Cmplx(35, 0)).Re, 0.02);
}

TEST(Bessel, ComplexArgumentsBeyondTheThresholdUseThePrincipalRoot) {
    // sqrt((2/π)/z) with the phase halved: for z = 30 + 30j the factor's phase is -π/8.
    const TComplex z = Cmplx(30, 30);
    TComplex q, root, c, expected;
    CDiv(Cmplx(0.6366197723675814, 0), z, q);
    CPowerReal(q, root, 0.5);
    EXPECT_NEAR(CArg(root), -3.14159265358979 / 8, 1e-12);
    CCos(Cmplx(30 - 0.7853981633974483, 30), c);
    CMul(root, c, expected);
    const TComplex r = J(0, z);
    EXPECT_NEAR(r.Re, expected.Re, std::fabs(expected.Re) * 1e-15);
    EXPECT_NEAR(r.Im, expected.Im, std::fabs(expected.Im) * 1e-15);
}

} // namespace
