/*
 * Checks complex arithmetic, phases, powers and one-port conversions at ordinary values and at the
 * edges of the double range. Two ways of reporting faults are told apart. The basic operations and
 * conversions write through a reference and return false when a fault was absorbed, so those tests
 * preset the output and look at which parts changed. Magnitudes, phases, powers and the complex
 * cosine raise FpError instead. The conversions between reflection, impedance and admittance show
 * the same limits for divisors as the division tested first.
 */
#include "core/complex.h"
#include "core/fp_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace core;

constexpr double kPi = 3.14159265358979323846;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const TComplex kSentinel = Cmplx(123.0, -456.0);

// The expected values are those of a·conj(b) divided by |b|², with |b|² held at 1e-200 or more. A
// zero divisor therefore gives 0, and 1/1e-101 gives 1e-101/1e-200 = 1e99 and not 1e101. A divisor
// part beyond 1e100 in magnitude is refused, while 1e100 itself is accepted.
TEST(ComplexDivision, EdgeCasesOfTheDivisor) {
    struct Case {
        TComplex a, b;
        // The expected return value; when it is false, the expected result is the preset.
        bool written;
        TComplex expected;
    } cases[] = {
        {Cmplx(1, 0), Cmplx(0, 0), true, Cmplx(0, 0)},
        {Cmplx(1, 0), Cmplx(1e-101, 0), true, Cmplx(1e99, 0)},
        {Cmplx(1, 0), Cmplx(0, 1e-101), true, Cmplx(0, -1e99)},
        {Cmplx(3, 4), Cmplx(1e101, 0), false, kSentinel},
        {Cmplx(3, 4), Cmplx(0, -1e101), false, kSentinel},
        {Cmplx(3, 4), Cmplx(1e100, 0), true, Cmplx(3e-100, 4e-100)},
        {Cmplx(1, 2), Cmplx(3, 4), true, Cmplx(0.44, 0.08)},
        {Cmplx(-6, 8), Cmplx(0, 2), true, Cmplx(4, 3)},
    };
    for (const Case& c : cases) {
        TComplex r = kSentinel;
        EXPECT_EQ(CDiv(c.a, c.b, r), c.written) << c.b.Re << " " << c.b.Im;
        EXPECT_DOUBLE_EQ(r.Re, c.expected.Re) << c.b.Re << " " << c.b.Im;
        EXPECT_DOUBLE_EQ(r.Im, c.expected.Im) << c.b.Re << " " << c.b.Im;
    }
}

TEST(ComplexDivision, ResultMayAliasAnInput) {
    TComplex a = Cmplx(1, 2);
    // The quotient is (11 + 2j)/25. Were the real part stored before the imaginary part is
    // computed, the latter would use 0.44 in place of 1.
    ASSERT_TRUE(CDiv(a, Cmplx(3, 4), a));
    EXPECT_DOUBLE_EQ(a.Re, 0.44);
    EXPECT_DOUBLE_EQ(a.Im, 0.08);
    TComplex b = Cmplx(2, 0);
    // Both factors and the result are one object, so a part written early would spoil the rest of
    // the product.
    ASSERT_TRUE(CMul(b, b, b));
    EXPECT_EQ(b, Cmplx(4, 0));
}

TEST(ComplexArithmetic, ComponentwiseAndProducts) {
    TComplex r;
    ASSERT_TRUE(CAdd(Cmplx(1, 2), Cmplx(3, -5), r));
    EXPECT_EQ(r, Cmplx(4, -3));
    ASSERT_TRUE(CAdd3(Cmplx(1, 2), Cmplx(3, -5), Cmplx(0.5, 0.25), r));
    EXPECT_EQ(r, Cmplx(4.5, -2.75));
    ASSERT_TRUE(CSub(Cmplx(1, 2), Cmplx(3, -5), r));
    EXPECT_EQ(r, Cmplx(-2, 7));
    // CScale takes its output second and the factor last, unlike the calls around it.
    ASSERT_TRUE(CScale(Cmplx(1, -2), r, 2.5));
    EXPECT_EQ(r, Cmplx(2.5, -5));
    ASSERT_TRUE(CMul(Cmplx(1, 2), Cmplx(3, 4), r));
    EXPECT_EQ(r, Cmplx(-5, 10));
    // The first two factors give −5 + 10j as above, and the turn by j makes that −10 − 5j.
    ASSERT_TRUE(CMul3(Cmplx(1, 2), Cmplx(3, 4), Cmplx(0, 1), r));
    EXPECT_EQ(r, Cmplx(-10, -5));
    CConj(Cmplx(1, 2), r);
    EXPECT_EQ(r, Cmplx(1, -2));
}

TEST(ComplexArithmetic, ExtendedIntermediatesDoNotOverflow) {
    // The squares overflow a double, the result does not.
    EXPECT_DOUBLE_EQ(CAbs(Cmplx(3e200, 4e200)), 5e200);
    // The square would be 1e400, but the result is only 20·200 = 4000 dB.
    EXPECT_DOUBLE_EQ(CdB(Cmplx(1e200, 0)), 4000);
    TComplex r;
    ASSERT_TRUE(CDiv(Cmplx(1e200, 1e200), Cmplx(1e100, 1e100), r));
    EXPECT_DOUBLE_EQ(r.Re, 1e100);
    EXPECT_DOUBLE_EQ(r.Im, 0);
    // but CMul3 stores A·B as a double before the second product
    EXPECT_FALSE(CMul3(Cmplx(1e300, 0), Cmplx(1e10, 0), Cmplx(1e-20, 0), r));
}

// The real part is checked and stored before the imaginary part. A fault in the real part
// therefore leaves both parts as they were, and one in the imaginary part leaves that part alone.
TEST(ComplexArithmetic, AbsorbedFaultsKeepUnwrittenParts) {
    TComplex r = kSentinel;
    // Re = 0 fits, Im = 2e310 overflows: Re written, Im kept.
    EXPECT_FALSE(CMul(Cmplx(1e300, 1e300), Cmplx(1e10, 1e10), r));
    EXPECT_EQ(r.Re, 0);
    EXPECT_EQ(r.Im, kSentinel.Im);

    r = kSentinel; // overflow already in Re: nothing written
    // The sum 3.4e308 exceeds the largest double, about 1.8e308.
    EXPECT_FALSE(CAdd(Cmplx(1.7e308, 0), Cmplx(1.7e308, 0), r));
    EXPECT_EQ(r, kSentinel);

    r = kSentinel; // inf − inf is an invalid operation
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(CSub(Cmplx(1, inf), Cmplx(2, inf), r));
    EXPECT_EQ(r.Re, -1);
    EXPECT_EQ(r.Im, kSentinel.Im);

    r = kSentinel; // the first product of CMul3 overflows: R untouched
    // The first product would be 1e400. Although the final result of 1e100 would fit, it is never
    // reached.
    EXPECT_FALSE(CMul3(Cmplx(1e200, 0), Cmplx(1e200, 0), Cmplx(1e-300, 0), r));
    EXPECT_EQ(r, kSentinel);

    r = kSentinel;
    // The real part 1·1e10 fits and is stored; the imaginary part would be 1e310.
    EXPECT_FALSE(CScale(Cmplx(1, 1e300), r, 1e10));
    EXPECT_EQ(r.Re, 1e10);
    EXPECT_EQ(r.Im, kSentinel.Im);

    // NaN operands are no fault: they pass through.
    EXPECT_TRUE(CAdd(Cmplx(kNaN, 1), Cmplx(1, 1), r));
    EXPECT_TRUE(std::isnan(r.Re));
    EXPECT_EQ(r.Im, 2);
}

TEST(ComplexMagnitude, AbsAndDecibels) {
    EXPECT_DOUBLE_EQ(CAbs(Cmplx(3, -4)), 5);
    EXPECT_DOUBLE_EQ(CAbsSqr(Cmplx(3, -4)), 25);
    EXPECT_DOUBLE_EQ(CdB(Cmplx(1, 0)), 0);
    // Zero has no logarithm. It gets a finite floor, the level of a magnitude of 1e-150.
    EXPECT_DOUBLE_EQ(CdB(Cmplx(0, 0)), -3000);
    EXPECT_DOUBLE_EQ(CdB(Cmplx(0, 0.1)), -20);
    // The square, 1e400, is itself the result here and cannot be returned as a double, so the
    // fault is raised.
    EXPECT_THROW(CAbsSqr(Cmplx(1e200, 0)), FpError);
    try {
        // The magnitude is 1.7e308·√2, about 2.4e308, so unlike 3e200 + 4e200j the result itself
        // does not fit.
        CAbs(Cmplx(1.7e308, 1.7e308));
        ADD_FAILURE() << "no overflow";
    } catch (const FpError& e) {
        EXPECT_STREQ(e.what(), "Floating point overflow");
    }
}

// The negative real axis belongs to −π, whatever the sign of a zero imaginary part. CArg and CArg0
// differ in this table at the origin alone, where the first gives −π/2 and the second 0.
TEST(ComplexPhase, CutAtMinusPi) {
    struct Case {
        TComplex a;
        double arg, arg0, deg;
    } cases[] = {
        {Cmplx(-1, 0), -kPi, -kPi, -180},
        {Cmplx(-1, -0.0), -kPi, -kPi, -180},
        {Cmplx(0, 0), -kPi / 2, 0, -90},
        {Cmplx(0, -1), -kPi / 2, -kPi / 2, -90},
        {Cmplx(0, 1), kPi / 2, kPi / 2, 90},
        {Cmplx(1, 1), kPi / 4, kPi / 4, 45},
        {Cmplx(-1, 1), 3 * kPi / 4, 3 * kPi / 4, 135},
        {Cmplx(-1, -1), -3 * kPi / 4, -3 * kPi / 4, -135},
        {Cmplx(-1, 1e-300), -kPi, -kPi, -180},
        {Cmplx(2, 0), 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(CArg(c.a), c.arg) << c.a.Re << " " << c.a.Im;
        EXPECT_DOUBLE_EQ(CArg0(c.a), c.arg0) << c.a.Re << " " << c.a.Im;
        EXPECT_DOUBLE_EQ(CArgDeg(c.a), c.deg) << c.a.Re << " " << c.a.Im;
        EXPECT_LT(CArgDeg(c.a), 180.0);
    }
    // just above the negative real axis the degrees round to 180: the range stays [-180, 180)
    EXPECT_EQ(CArgDeg(Cmplx(-1, 1e-17)), -180);
    // A NaN raises here, although the additions above let it pass through.
    EXPECT_THROW(CArg(Cmplx(kNaN, 0)), FpError);
}

TEST(ComplexPolar, PhasorsAndPolarForms) {
    TComplex r;
    CExpI(r, kPi / 2);
    // The double nearest to π/2 is not exactly π/2, so the cosine is a tiny number and needs a
    // tolerance.
    EXPECT_NEAR(r.Re, 0, 1e-15);
    EXPECT_DOUBLE_EQ(r.Im, 1);
    CExpIDeg(r, 180);
    EXPECT_DOUBLE_EQ(r.Re, -1);
    EXPECT_NEAR(r.Im, 0, 1e-15);
    CPolar(r, 2, kPi / 6);
    EXPECT_DOUBLE_EQ(r.Re, std::sqrt(3.0));
    EXPECT_DOUBLE_EQ(r.Im, 1);
    // Sine and cosine change places: 2·sin 30° = 1 becomes the real part.
    CPolarSwapped(r, 2, kPi / 6);
    EXPECT_DOUBLE_EQ(r.Re, 1);
    EXPECT_DOUBLE_EQ(r.Im, std::sqrt(3.0));
    // A quarter turn multiplies by j, so 1 + j becomes −1 + j.
    CRotate(Cmplx(1, 1), r, kPi / 2);
    EXPECT_NEAR(r.Re, -1, 1e-15);
    EXPECT_NEAR(r.Im, 1, 1e-15);
    // huge angles: sine and cosine are 0
    CExpI(r, 1e19);
    EXPECT_EQ(r, Cmplx(0, 0));
    CExpI(r, std::numeric_limits<double>::infinity());
    EXPECT_EQ(r, Cmplx(0, 0));
}

TEST(ComplexPower, RealPowers) {
    TComplex r;
    CPowerReal(Cmplx(-4, 0), r, 0.5); // phase of -4 is -π
    EXPECT_NEAR(r.Re, 0, 1e-15);
    EXPECT_DOUBLE_EQ(r.Im, -2);
    // The magnitude is squared to 4 and the phase π/2 doubled to π, which gives −4.
    CPowerReal(Cmplx(0, 2), r, 2);
    EXPECT_DOUBLE_EQ(r.Re, -4);
    EXPECT_NEAR(r.Im, 0, 1e-15);
    CPowerReal(Cmplx(3, 4), r, 0);
    EXPECT_EQ(r, Cmplx(1, 0));
    CPowerReal(Cmplx(0, 0), r, 0.5);
    EXPECT_EQ(std::fabs(r.Re) + std::fabs(r.Im), 0);
    CPowerReal(Cmplx(2, 0), r, -3);
    EXPECT_DOUBLE_EQ(r.Re, 0.125);
    try {
        // A negative power of zero is a division by zero. It is raised, not absorbed as in CDiv.
        CPowerReal(Cmplx(0, 0), r, -0.5);
        ADD_FAILURE() << "no fault";
    } catch (const FpError& e) {
        EXPECT_EQ(e.kind(), FpFault::DivisionByZero);
        EXPECT_STREQ(e.what(), "Floating point division by zero");
    }
    EXPECT_THROW(CPowerReal(Cmplx(1e300, 0), r, 2), FpError);
}

TEST(ComplexCos, MatchesTheDefinition) {
    TComplex r;
    // The expected parts follow from cos(x + jy) = cos x · cosh y − j · sin x · sinh y.
    CCos(Cmplx(0.3, -0.7), r);
    EXPECT_DOUBLE_EQ(r.Re, std::cos(0.3) * std::cosh(-0.7));
    EXPECT_DOUBLE_EQ(r.Im, -std::sin(0.3) * std::sinh(-0.7));
    // cosh(1000) is about 1e434, which no double can hold.
    EXPECT_THROW(CCos(Cmplx(0.3, 1000), r), FpError);
}

// Each pair obeys gamma = (z − 50)/(z + 50): 150 ohms give 100/200 = 0.5, and 30 + 40j gives (−20
// + 40j)/(80 + 40j) = 0.5j.
TEST(OnePortConversions, GammaImpedanceAdmittance) {
    struct Case {
        TComplex z, gamma;
    } cases[] = {
        {Cmplx(50, 0), Cmplx(0, 0)},
        {Cmplx(0, 0), Cmplx(-1, 0)},
        {Cmplx(150, 0), Cmplx(0.5, 0)},
        {Cmplx(30, 40), Cmplx(0, 0.5)},
    };
    for (const Case& c : cases) {
        TComplex g, z, y, g2;
        ASSERT_TRUE(ZToGamma(c.z, g, 50));
        EXPECT_NEAR(g.Re, c.gamma.Re, 1e-15);
        EXPECT_NEAR(g.Im, c.gamma.Im, 1e-15);
        ASSERT_TRUE(GammaToZ(c.gamma, z, 50));
        EXPECT_NEAR(z.Re, c.z.Re, 1e-12);
        EXPECT_NEAR(z.Im, c.z.Im, 1e-12);
        ASSERT_TRUE(GammaToY(c.gamma, y, 50));
        TComplex zy;
        ASSERT_TRUE(CMul(z, y, zy));
        // For the short the divisor 1 + gamma of the admittance is 0, so the product of impedance
        // and admittance is 0 and not 1.
        if (c.z.Re != 0) {
            EXPECT_NEAR(zy.Re, 1, 1e-12);
            EXPECT_NEAR(zy.Im, 0, 1e-12);
        }
        ASSERT_TRUE(YToGamma(y, g2, 50));
        if (c.z.Re != 0) { // a short has Y = 0 by the bounded division
            EXPECT_NEAR(g2.Re, c.gamma.Re, 1e-12);
            EXPECT_NEAR(g2.Im, c.gamma.Im, 1e-12);
        }
    }
}

TEST(OnePortConversions, ZeroDivisorsGiveZero) {
    TComplex z = kSentinel;
    ASSERT_TRUE(GammaToZ(Cmplx(1, 0), z, 50)); // an open: 1 − G = 0
    EXPECT_EQ(z, Cmplx(0, 0));
    TComplex g = kSentinel;
    // The divisor z + 50 is 0, so the bounded division gives 0.
    ASSERT_TRUE(ZToGamma(Cmplx(-50, 0), g, 50));
    EXPECT_EQ(g, Cmplx(0, 0));
    // a divisor part above 1e100 leaves the output as it was
    g = kSentinel;
    EXPECT_FALSE(ZToGamma(Cmplx(1e101, 0), g, 50));
    EXPECT_EQ(g, kSentinel);
    TComplex y;
    // A reference of 0 ohms is no absorbed fault like the zero divisors above; it raises.
    EXPECT_THROW(GammaToY(Cmplx(0.5, 0), y, 0), FpError);
}

TEST(SeriesConversions, RoundTrip) {
    const TComplex values[] = {Cmplx(1, 0), Cmplx(0, 0), Cmplx(0.3, -0.4), Cmplx(-1, 2),
                               Cmplx(5, 5)};
    // Includes 1 and 0, whose images are pinned down below, and values with magnitudes above 1.
    for (TComplex t : values) {
        TComplex s, back;
        ASSERT_TRUE(SeriesT2S(t, s));
        ASSERT_TRUE(SeriesS2T(s, back));
        EXPECT_NEAR(back.Re, t.Re, 1e-12);
        EXPECT_NEAR(back.Im, t.Im, 1e-12);
    }
    TComplex s;
    // Full transmission past a series element means that the element is a short, with reflection
    // −1. No transmission means an open, with reflection 1.
    ASSERT_TRUE(SeriesT2S(Cmplx(1, 0), s));
    EXPECT_EQ(s, Cmplx(-1, 0));
    ASSERT_TRUE(SeriesT2S(Cmplx(0, 0), s));
    EXPECT_EQ(s, Cmplx(1, 0));
}

} // namespace
