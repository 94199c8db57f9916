#include "calibration/error_terms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "cal_test_support.h"
#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/error_correction.h"
#include "engine/measurement_data.h"

namespace {

using namespace calibration;
using namespace caltest;

constexpr double kTwoPi = 2 * std::numbers::pi;

TComplex ZToG(TComplex z) {
    return (z - Cmplx(50, 0)) / (z + Cmplx(50, 0));
}

class ErrorTerms : public ::testing::Test {
protected:
    void TearDown() override { ResetSharedState(0); }
};

TEST_F(ErrorTerms, SimpleModelWithNeutralValuesEqualsIdealSolution) {
    const int n = 8;
    ResetSharedState(n);
    CalibrationData& c = cal();
    for (int i = 0; i < n; ++i) {
        engine::measurement().Freq[i] = 1e7 * (i + 1);
        const ErrorBox box = SampleErrorBox(i);
        c.CalOpen[2][i] = box.Port2(Cmplx(1, 0));
        c.CalShort[2][i] = box.Port2(Cmplx(-1, 0));
        c.CalLoad[2][i] = box.Port2(Cmplx(0, 0));
    }
    c.CalDirection = 2;
    CalcIdealReflectionTerms();
    const CalArrays A = c.ReflTermA, B = c.ReflTermB, C = c.ReflTermC;
    kit().CalStandardModel = 0;
    kit().IdealStandards = false;
    CalcReflectionTerms();
    for (int i = 0; i < n; ++i) {
        // The closed form and the general solution scale the terms alike.
        EXPECT_TRUE(Near(c.ReflTermA[2][i], A[2][i], 1e-13));
        EXPECT_TRUE(Near(c.ReflTermB[2][i], B[2][i], 1e-13));
        EXPECT_TRUE(Near(c.ReflTermC[2][i], C[2][i], 1e-13));
        const ErrorBox box = SampleErrorBox(i);
        EXPECT_TRUE(Near(C[2][i] / B[2][i], box.Edr, 1e-14));
    }
    EXPECT_TRUE(engine::measurement().DataSpaces[7 * n] == Cmplx(0, 0));
}

TEST_F(ErrorTerms, SimpleModelStandardValues) {
    ResetSharedState(1);
    CalKit& k = kit();
    k.CalStandardModel = 0;
    k.DelayOpen = 10e-12;
    k.DelayShort = -5e-12;
    k.R_Load = 25;
    k.C_Load = 1e-12;
    const double f = 1e9;
    engine::measurement().Freq[0] = f;
    TComplex o, s, l;
    OpenStandardValue(0, o);
    ShortStandardValue(0, s);
    LoadStandardValue(0, l);
    EXPECT_TRUE(Near(o, Polar(1, kTwoPi * f * 10e-12), 1e-15));
    EXPECT_TRUE(Near(s, Polar(1, kTwoPi * f * -5e-12 + std::numbers::pi), 1e-15));
    const TComplex z = Cmplx(1, 0) / Cmplx(1 / 25.0, kTwoPi * f * 1e-12);
    EXPECT_TRUE(Near(l, ZToG(z), 1e-15));
    // A positive delay turns the open counter-clockwise.
    EXPECT_GT(o.Im, 0);
}

TEST(LLCRanges, SplitsTheSweepBetweenStandards) {
    const int n = 11;
    double freq[n];
    for (int i = 0; i < n; ++i)
        freq[i] = 1e8 * (i + 1); // 100 MHz .. 1.1 GHz
    core::TComplexArray measured(n), empty;
    std::vector<T_LLC_Pars> standards(4);
    // Centres: 0: 800 MHz, 1: 200 MHz, 2 (off), 3: 30 MHz (below the sweep).
    standards[0] = {"a", "0", 1e-12, 0, 0, 4e8, 1.6e9, true};
    standards[1] = {"b", "0", 1e-12, 0, 0, 1e8, 4e8, true};
    standards[2] = {"c", "0", 1e-12, 0, 0, 1e8, 4e8, false};
    standards[3] = {"d", "0", 1e-12, 0, 0, 1e7, 9e7, true};
    std::array<const core::TComplexArray*, 8> m{&measured, &measured, &measured, &measured};

    std::vector<LLCRange> r = BuildLLCRanges(standards, m, freq, n);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].Standard, 3);
    EXPECT_EQ(r[1].Standard, 1);
    EXPECT_EQ(r[2].Standard, 0);
    EXPECT_DOUBLE_EQ(r[0].Value, std::sqrt(3e7 * 2e8));
    EXPECT_DOUBLE_EQ(r[1].Value, std::sqrt(2e8 * 8e8)); // 400 MHz
    EXPECT_EQ(r[2].Value, 1e99);
    EXPECT_EQ(r[0].LastPoint, -1); // wholly below the sweep
    // The first point above the 400 MHz boundary (500 MHz, index 4) closes the range.
    EXPECT_EQ(r[1].LastPoint, 4);
    EXPECT_EQ(r[2].LastPoint, n - 1);

    // A sweep below the upper boundary leaves the ranges above it empty.
    r = BuildLLCRanges(standards, m, freq, 3);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].LastPoint, -1);
    EXPECT_EQ(r[1].LastPoint, 2);
    EXPECT_EQ(r[2].LastPoint, -1);

    // A measurement shorter than the sweep takes no part rather than being read past its end.
    core::TComplexArray shortMeasurement(n - 1);
    m[1] = &shortMeasurement;
    r = BuildLLCRanges(standards, m, freq, n);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].Standard, 3);
    EXPECT_EQ(r[1].Standard, 0);

    // One standard covers the whole sweep; an unmeasured one takes no part.
    m[1] = &empty;
    m[3] = nullptr;
    r = BuildLLCRanges(standards, m, freq, n);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Standard, 0);
    EXPECT_EQ(r[0].Value, 1e99);
    EXPECT_EQ(r[0].LastPoint, n - 1);
    m[0] = nullptr;
    EXPECT_TRUE(BuildLLCRanges(standards, m, freq, n).empty());
}

// The kit's arbitrary model written natively: ideal open and short, a 50-ohm load, and LLC
// standards as a series capacitance with an ESR, z2s(1/(jωc) + ESR).
class NativeModel : public StandardExpressions {
public:
    explicit NativeModel(double esr) : esr_(esr) {}
    void StandardExprValue(int n, int i, TComplex& G) override {
        const int k = n & 255;
        const double f = engine::measurement().Freq[i], w = kTwoPi * f;
        if (k == 1)
            G = Cmplx(1, 0);
        else if (k == 2)
            G = Cmplx(-1, 0);
        else if (k == 3)
            G = Cmplx(0, 0);
        else {
            const T_LLC_Pars& s = kit().LLCStandards[k - 4];
            const bool nominal = (n & 256) != 0;
            G = LLCReflection(nominal ? s.C : s.CM, w);
            if (nominal) G = G * Polar(1, w * s.delay);
        }
    }
    void ThruExprValue(int, TComplex& T, TComplex& R) override {
        T = Cmplx(1, 0);
        R = Cmplx(0, 0);
    }
    TComplex LLCReflection(double c, double w) const { return ZToG(Cmplx(esr_, -1 / (w * c))); }

private:
    double esr_;
};

struct LLCSetup {
    int n = 31;
    double cTrue = 1.2e-12;
    double delay = 15e-12;
    NativeModel model{0.8};
    std::vector<TComplex> trueLoad;
};

// Measures open, short, an imperfect load (50 ohm magnitude, a frequency-dependent phase) and
// an LLC standard of capacitance cTrue through error boxes, with the arbitrary model plugged
// in.
void MeasureLLCCalibration(LLCSetup& s) {
    ResetSharedState(s.n);
    CalibrationData& c = cal();
    CalKit& k = kit();
    k.CalStandardModel = 2;
    k.IdealStandards = false;
    k.Expressions = &s.model;
    k.LLCStandards.push_back({"LLC 0", "0.8", 1.0e-12, 0, s.delay, 3e8, 3e9, true});
    c.CalLLC[0][0].assign(s.n, TComplex{});
    for (int i = 0; i < s.n; ++i) {
        const double f = 5e8 + i * 5e7, w = kTwoPi * f;
        engine::measurement().Freq[i] = f;
        const ErrorBox box = SampleErrorBox(i);
        s.trueLoad.push_back(ZToG(Polar(50, 0.06 * f / 1e9)));
        c.CalOpen[0][i] = box.Port1(Cmplx(1, 0));
        c.CalShort[0][i] = box.Port1(Cmplx(-1, 0));
        c.CalLoad[0][i] = box.Port1(s.trueLoad[i]);
        c.CalLLC[0][0][i] = box.Port1(s.model.LLCReflection(s.cTrue, w) * Polar(1, w * s.delay));
    }
    c.CalActive[0] = c.CalMeasured[0] = kCalReflectionSet | kCalLLCBit0;
}

TEST_F(ErrorTerms, LLCRefinementConvergesAndRecoversTheCapacitance) {
    LLCSetup s;
    MeasureLLCCalibration(s);
    CalibrationData& c = cal();
    const engine::MeasurementData& m = engine::measurement();
    CalcReflectionTerms();

    const TComplex* diag = m.DataSpaces.data() + 7 * s.n;
    for (int i = 0; i < s.n; ++i) {
        EXPECT_GE(diag[i].Re, 1) << i;
        EXPECT_LE(diag[i].Re, 25) << i;
        EXPECT_NEAR(diag[i].Im, s.cTrue, s.cTrue * 1e-7) << i;
        // With the refined terms a device corrects to itself.
        const ErrorBox box = SampleErrorBox(i);
        const TComplex dut = Polar(0.5, 0.3 * i);
        TComplex g;
        CorrectReflectionValue(box.Port1(dut), i, g);
        EXPECT_TRUE(Near(g, dut, 1e-7)) << i;
        CorrectReflectionValue(c.CalLoad[0][i], i, g);
        EXPECT_TRUE(Near(g, s.trueLoad[i], 1e-7)) << i;
    }
    EXPECT_NEAR(kit().LLCStandards[0].CM, s.cTrue, s.cTrue * 1e-7);

    // The plain kit solution, which takes the load as 50 ohm, misses the device.
    kit().LLCStandards[0].on = false;
    CalcReflectionTerms();
    TComplex g;
    CorrectReflectionValue(SampleErrorBox(s.n - 1).Port1(Polar(0.5, 0.3 * (s.n - 1))), s.n - 1, g);
    EXPECT_FALSE(Near(g, Polar(0.5, 0.3 * (s.n - 1)), 1e-3));
}

TEST_F(ErrorTerms, LLCRefinementOnlyUnderTheArbitraryModelWithAnActiveStandard) {
    LLCSetup s;
    MeasureLLCCalibration(s);
    CalibrationData& c = cal();
    const TComplex* diag = engine::measurement().DataSpaces.data() + 7 * s.n;

    c.CalActive[0] = kCalReflectionSet; // LLC measured but not active
    CalcReflectionTerms();
    EXPECT_EQ(diag[0], Cmplx(0, 0));
    EXPECT_EQ(kit().LLCStandards[0].CM, 0);

    c.CalActive[0] |= kCalLLCBit0;
    c.CalLLC[0][0].clear(); // active but not measured
    CalcReflectionTerms();
    EXPECT_EQ(diag[0], Cmplx(0, 0));
}

TEST_F(ErrorTerms, NonConvergingPointEndsItsRange) {
    LLCSetup s;
    MeasureLLCCalibration(s);
    CalibrationData& c = cal();
    // A capacitance so small that the standard is nearly an open: the load's phase hardly
    // moves its corrected value, and the refinement creeps instead of converging.
    kit().LLCStandards[0].C = 5e-15;
    for (int i = 0; i < s.n; ++i) {
        const double w = kTwoPi * engine::measurement().Freq[i];
        c.CalLLC[0][0][i] =
            SampleErrorBox(i).Port1(s.model.LLCReflection(4e-15, w) * Polar(1, w * s.delay));
    }
    kit().LLCStandards[0].on = false;
    CalcReflectionTerms();
    const CalArrays plainA = c.ReflTermA, plainB = c.ReflTermB, plainC = c.ReflTermC;
    kit().LLCStandards[0].on = true;
    CalcReflectionTerms();
    const TComplex* diag = engine::measurement().DataSpaces.data() + 7 * s.n;
    EXPECT_EQ(diag[0].Re, 26);
    for (int i = 1; i < s.n; ++i) {
        EXPECT_EQ(diag[i].Re, 0) << i;
        EXPECT_EQ(c.ReflTermA[0][i], plainA[0][i]) << i;
        EXPECT_EQ(c.ReflTermB[0][i], plainB[0][i]) << i;
        EXPECT_EQ(c.ReflTermC[0][i], plainC[0][i]) << i;
    }
}

TEST_F(ErrorTerms, ArbitraryModelWithoutEvaluatorLeavesValuesAndSolvesAsIdeal) {
    ResetSharedState(1);
    CalibrationData& c = cal();
    kit().CalStandardModel = 2;
    kit().IdealStandards = false;
    TComplex g = Cmplx(0.25, 0.5), t = Cmplx(0.5, 0.5), r = Cmplx(0.125, 0);
    StandardExprValue(1, 0, g);
    ThruStandardValue(0, t, r);
    EXPECT_EQ(g, Cmplx(0.25, 0.5));
    EXPECT_EQ(t, Cmplx(0.5, 0.5));
    EXPECT_EQ(r, Cmplx(0.125, 0));
    // The error terms come out as with ideal standards, the thru as the ideal thru.
    TComplex x;
    CorrectForThruStandard(Cmplx(0.1, 0.2), Cmplx(0.3, -0.1), 0, x);
    EXPECT_TRUE(Near(x, Cmplx(1, 0), 1e-15));
    const ErrorBox box = SampleErrorBox(3);
    c.CalOpen[0][0] = box.Port1(Cmplx(1, 0));
    c.CalShort[0][0] = box.Port1(Cmplx(-1, 0));
    c.CalLoad[0][0] = box.Port1(Cmplx(0, 0));
    CalcReflectionTerms();
    TComplex corrected;
    CorrectReflectionValue(box.Port1(Cmplx(0.3, -0.6)), 0, corrected);
    EXPECT_TRUE(Near(corrected, Cmplx(0.3, -0.6), 1e-13));
}

} // namespace

namespace {

bool SameBits(const TComplex& a, const TComplex& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The closed form of ideal standards with the complex routines, step by step.
void IdealTermsExtended(TComplex O, TComplex S, TComplex L, TComplex& A, TComplex& B, TComplex& C) {
    using core::cx::Add;
    using core::cx::Div;
    using core::cx::Mul;
    using core::cx::Sub;
    const TComplex den = Sub(Mul(L, Add(O, S)), Mul(TComplex{2, 0}, Mul(O, S)));
    const TComplex inv = Div(TComplex{1, 0}, den);
    const TComplex oMinusS = Sub(O, S);
    C = Mul(Mul(L, oMinusS), inv);
    A = Mul(Sub(Sub(Add(L, L), O), S), inv);
    B = Mul(oMinusS, inv);
}

// Standards that the double steps cannot take: the complex routines' results, to the bit.
struct BadStandards {
    const char* name;
    void (*change)(TComplex& open, TComplex& shortStd, TComplex& load);
};

const BadStandards kBadStandards[] = {
    {"all three alike", [](TComplex& o, TComplex& s, TComplex& l) { o = s = l = Cmplx(0.3, 0.1); }},
    {"all zero", [](TComplex& o, TComplex& s, TComplex& l) { o = s = l = Cmplx(0, 0); }},
    {"overflowing", [](TComplex& o, TComplex&, TComplex&) { o = Cmplx(1e200, -3e199); }},
    {"part above 1e100", [](TComplex&, TComplex& s, TComplex&) { s = Cmplx(-2e120, 1); }},
    {"subnormal", [](TComplex&, TComplex&, TComplex& l) { l = Cmplx(1e-310, 0); }},
    {"NaN", [](TComplex& o, TComplex&, TComplex&) { o.Im = std::nan(""); }},
    {"infinite", [](TComplex&, TComplex& s, TComplex&) { s.Re = -HUGE_VAL; }},
};

// A sweep whose length fills no whole group of points, degenerate points among ordinary ones:
// the closed form of ideal standards and the kit-model solution give every point as the
// complex routines give it (to their rounding for ordinary points, to the bit for the others).
TEST_F(ErrorTerms, SweepTermsAgreeWithTheComplexRoutinesPointByPoint) {
    const int n = 301;
    for (bool ideal : {true, false}) {
        SCOPED_TRACE(ideal ? "ideal standards" : "simple model");
        ResetSharedState(n);
        CalibrationData& c = cal();
        CalKit& k = kit();
        k.CalStandardModel = ideal ? 1 : 0;
        k.IdealStandards = ideal;
        k.R_Load = 51;
        k.DelayShort = -7e-12;
        k.DelayOpen = 30e-12;
        k.C_Load = 0.2e-12;
        std::vector<bool> degenerate(n, false);
        for (int i = 0; i < n; ++i) {
            const double f = 1e6 + 4.3e6 * i;
            engine::measurement().Freq[i] = f;
            TComplex go, gs, gl;
            OpenStandardValue(i, go);
            ShortStandardValue(i, gs);
            LoadStandardValue(i, gl);
            const ErrorBox box = SampleErrorBox(i % 17);
            TComplex& o = c.CalOpen[0][i];
            TComplex& s = c.CalShort[0][i];
            TComplex& l = c.CalLoad[0][i];
            o = box.Port1(go);
            s = box.Port1(gs);
            l = box.Port1(gl);
            if (i % 11 == 5 || i == n - 1) {
                kBadStandards[(i / 11) % std::size(kBadStandards)].change(o, s, l);
                degenerate[i] = true;
            }
        }
        c.CalDirection = 0;
        CalcReflectionTerms();
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            TComplex want[3];
            if (ideal) {
                IdealTermsExtended(c.CalOpen[0][i], c.CalShort[0][i], c.CalLoad[0][i], want[0],
                                   want[1], want[2]);
            } else {
                TComplex go, gs, gl;
                OpenStandardValue(i, go);
                ShortStandardValue(i, gs);
                LoadStandardValue(i, gl);
                SolveReflectionTermsAt(c.CalOpen[0][i], c.CalShort[0][i], c.CalLoad[0][i], go, gs,
                                       gl, want[0], want[1], want[2]);
            }
            const TComplex got[3] = {c.ReflTermA[0][i], c.ReflTermB[0][i], c.ReflTermC[0][i]};
            for (int t = 0; t < 3; ++t) {
                if (degenerate[i])
                    EXPECT_TRUE(SameBits(got[t], want[t]))
                        << "term " << t << ": " << got[t].Re << ", " << got[t].Im << " instead of "
                        << want[t].Re << ", " << want[t].Im;
                else
                    EXPECT_TRUE(Near(got[t], want[t], 1e-13)) << "term " << t;
            }
        }
    }
}

// The thru of the simple model: the unit phasor scaled as the complex routine scales it, for
// every factor including the ones CScale refuses.
TEST(KitThru, SimpleThruIsThePhasorScaledByTheComplexRoutine) {
    CalKit k;
    k.CalStandardModel = 0;
    const double factors[] = {
        1,        0.95,      1e-20,        -0.5, std::numeric_limits<double>::max(),
        HUGE_VAL, -HUGE_VAL, std::nan(""), 0.0,  1.0 / 3};
    const double delays[] = {0, 20e-12, -3.3e-9, 1e300, std::nan("")};
    for (double factor : factors) {
        for (double delay : delays) {
            for (double f : {0.0, 1e6, 1.3e9, 7.77e8}) {
                k.CalTThru = factor;
                k.CalDelThru = delay;
                TComplex T{5, 5}, R{5, 5};
                ThruValue(k, 0, f, T, R);
                const double phi = -2 * std::numbers::pi * f * delay;
                TComplex want = std::fabs(phi) < 0x1p63 ? Cmplx(std::cos(phi), std::sin(phi))
                                                        : Cmplx(std::isnan(phi) ? phi : 0.0,
                                                                std::isnan(phi) ? phi : 0.0);
                core::CScale(want, want, factor);
                EXPECT_TRUE(SameBits(T, want)) << factor << " " << delay << " " << f;
                EXPECT_TRUE(SameBits(R, Cmplx(0, 0)));
            }
        }
    }
}

} // namespace
