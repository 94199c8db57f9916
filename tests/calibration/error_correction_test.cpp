/*
 * Checks the correction of measured reflection and transmission values against hand-worked
 * numbers, algebraic inverses, simulated error boxes and the extended complex routines. Tests fill
 * the shared calibration, kit and measurement objects, run the correction and read an output
 * argument or CalibratedS. In the term arrays slots 0 and 2 are the current forward and reverse
 * calibration, slots 1 and 3 the master ones. Order matters: reflection terms come from the
 * standards, UpdateCalSchemes or SelectCalTermSources turns active bits into choices, and points
 * are corrected last. The fixtures reset the global state when a test ends.
 */
#include "calibration/error_correction.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "cal_test_support.h"
#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/error_terms.h"
#include "calibration/services.h"
#include "engine/measurement_data.h"

namespace {

using namespace calibration;
using namespace caltest;

class ErrorCorrection : public ::testing::Test {
protected:
    // One point is enough for the single-value tests; those that need a sweep call
    // ResetSharedState again with their own length.
    void SetUp() override { ResetSharedState(1); }
    // The reset also replaces the kit, which drops a pointer left there to a test's local
    // expression table.
    void TearDown() override { ResetSharedState(0); }
};

TEST_F(ErrorCorrection, WorkedOnePortCase) {
    CalibrationData& c = cal();
    c.CalOpen[0][0] = Cmplx(0.9, 0.1);
    c.CalShort[0][0] = Cmplx(-0.85, 0.05);
    c.CalLoad[0][0] = Cmplx(0.02, -0.01);
    CalcIdealReflectionTerms();

    // The terms are scaled so that a reading m corrects to (B·m − C)/(1 − A·m). Directivity is the
    // reading that corrects to 0, which is C/B, and with an ideal load it equals the load reading
    // itself.
    const TComplex A = c.ReflTermA[0][0], B = c.ReflTermB[0][0], C = c.ReflTermC[0][0];
    EXPECT_TRUE(Near(C / B, Cmplx(0.02, -0.01), 1e-15)); // directivity

    TComplex g;
    // The reading less directivity is 0.28 + 0.41j. Dividing it by tracking plus source match
    // times that difference, about 0.846 + 0.054j, gives the expected 0.3607 + 0.4615j.
    CorrectReflectionValue(Cmplx(0.3, 0.4), 0, g);
    EXPECT_TRUE(Near(g, Cmplx(0.3607171, 0.4615238), 1e-7));

    // The three standards correct to exactly what they are.
    for (auto [m, expected] :
         {std::pair{c.CalOpen[0][0], Cmplx(1, 0)}, std::pair{c.CalShort[0][0], Cmplx(-1, 0)},
          std::pair{c.CalLoad[0][0], Cmplx(0, 0)}}) {
        CorrectReflectionValue(m, 0, g);
        EXPECT_TRUE(Near(g, expected, 1e-14));
    }
    // Source match and tracking from the usual formulas.
    TComplex es;
    SourceMatchTerm(0, 0, es);
    EXPECT_TRUE(Near(es, Cmplx(0, 0) - A / B, 1e-15));
    TComplex a;
    // Normalising takes off directivity and divides by tracking but leaves the source match in, so
    // the result is not yet the corrected reflection.
    NormalizeReflectionTerm(Cmplx(0.3, 0.4), 0, 0, a);
    const TComplex tracking = (B - A * C) / (B * B);
    EXPECT_TRUE(Near(a, (Cmplx(0.3, 0.4) - C / B) / tracking, 1e-14));
}

TEST_F(ErrorCorrection, IdealTermsAreTheIdentity) {
    CalibrationData& c = cal();
    c.CalOpen[0][0] = Cmplx(1, 0);
    c.CalShort[0][0] = Cmplx(-1, 0);
    c.CalLoad[0][0] = Cmplx(0, 0);
    CalcIdealReflectionTerms();
    // A = 0, B = 1, C = 0 turns (B·m − C)/(1 − A·m) into m itself. The comparisons in this test
    // are exact, so the routines may not add rounding in this case, not even for the value 0 or
    // for magnitudes above 1.
    EXPECT_EQ(c.ReflTermA[0][0], Cmplx(0, 0));
    EXPECT_EQ(c.ReflTermB[0][0], Cmplx(1, 0));
    EXPECT_EQ(c.ReflTermC[0][0], Cmplx(0, 0));

    for (TComplex v : {Cmplx(0.3, -0.2), Cmplx(-0.9, 0.01), Cmplx(0, 0), Cmplx(2, 3)}) {
        TComplex g, m, a, e;
        CorrectReflectionValue(v, 0, g);
        UncorrectReflection(v, 0, 0, m);
        NormalizeReflectionTerm(v, 0, 0, a);
        SourceMatchTerm(0, 0, e);
        EXPECT_EQ(g, v);
        EXPECT_EQ(m, v);
        EXPECT_EQ(a, v);
        EXPECT_EQ(e, Cmplx(0, 0));
    }
}

TEST_F(ErrorCorrection, UncorrectInvertsCorrect) {
    CalibrationData& c = cal();
    c.ReflTermA[2][0] = Cmplx(0.1, -0.3);
    c.ReflTermB[2][0] = Cmplx(1.2, 0.4);
    c.ReflTermC[2][0] = Cmplx(-0.05, 0.02);
    // CorrectReflectionValue takes no slot and works in the one CalDirection names, while
    // UncorrectReflection is given slot 2 as an argument. Without this line the way back would use
    // the terms of slot 0, which this test never sets.
    c.CalDirection = 2;
    for (TComplex g : {Cmplx(0.5, 0.5), Cmplx(-0.99, 0), Cmplx(0.01, -0.7)}) {
        TComplex m, back;
        // This is the correction solved for the reading: m = (g + C)/(B + A·g).
        UncorrectReflection(g, 0, 2, m);
        CorrectReflectionValue(m, 0, back);
        EXPECT_TRUE(Near(back, g, 1e-14));
    }
}

TEST_F(ErrorCorrection, NoCalibrationPassesRawValues) {
    const TComplex v = Cmplx(0.4, -0.3), refl = Cmplx(0.1, 0.2);
    TComplex out;
    CorrectReflectionPoint(refl, 0, out);
    EXPECT_EQ(out, refl);
    // The transmission routine delivers its result twice, in the output argument and in
    // CalibratedS[0], and both must hold the raw value when no term is active. The true flag says
    // that the reflection was measured too.
    CorrectTransmissionPoint(v, refl, 0, true, out);
    EXPECT_EQ(out, v);
    EXPECT_EQ(engine::measurement().CalibratedS[0][0], v);
}

TEST_F(ErrorCorrection, ReflectionPointUsesMasterWhenCurrentIsIncomplete) {
    CalibrationData& c = cal();
    // Slot 1 holds the forward master terms. Slot 0 is left unset, so a result computed from the
    // incomplete current calibration would not match.
    c.ReflTermA[1][0] = Cmplx(0.1, 0);
    c.ReflTermB[1][0] = Cmplx(0.9, 0.1);
    c.ReflTermC[1][0] = Cmplx(0.03, 0);
    c.CalActive[0] = kCalShortBit | kCalOpenBit; // load missing
    c.MasterCalActive[0] = kCalReflectionSet;
    const TComplex v = Cmplx(0.2, 0.3);
    TComplex g, expected;
    CorrectReflectionPoint(v, 0, g);
    // Complete master bits are not enough: until MasterCalLoaded is set the reading passes through
    // unchanged, even though terms are already in slot 1.
    EXPECT_EQ(g, v) << "master not loaded";
    c.MasterCalLoaded = true;
    CorrectReflectionPoint(v, 0, g);
    CorrectOnePort(c.ReflTermA[1][0], c.ReflTermB[1][0], c.ReflTermC[1][0], v, expected);
    EXPECT_EQ(g, expected);
    // Borrowing the master terms must not leave the shared direction on the master slot, since
    // later calls take their slot from it.
    EXPECT_EQ(c.CalDirection, 0);
}

// Schemes 1 to 3 use master terms alone: isolation, thru, both. A current isolation gives 4, or 5
// with a master thru; a current thru gives 6, or 7 with a master isolation; both current give 8.
// The master thus fills gaps and never replaces a current term.
TEST(CalSchemes, SchemeFromCurrentAndMasterBits) {
    struct Case {
        int current, master, scheme;
    } cases[] = {
        {0, 0, 0},
        {0, kCalIsolationBit, 1},
        {0, kCalThruBit, 2},
        {0, kCalIsolationBit | kCalThruBit, 3},
        {kCalIsolationBit, 0, 4},
        {kCalIsolationBit, kCalIsolationBit, 4}, // a current term wins over a master one
        {kCalIsolationBit, kCalThruBit, 5},
        {kCalThruBit, 0, 6},
        {kCalThruBit, kCalIsolationBit, 7},
        {kCalThruBit, kCalThruBit, 6},
        {kCalIsolationBit | kCalThruBit, 0, 8},
        {kCalIsolationBit | kCalThruBit, kCalIsolationBit | kCalThruBit, 8},
        {kCalOnePathSet | kCalIsolationBit, 7, 8}, // other bits do not matter
    };
    CalibrationData c;
    for (const Case& k : cases) {
        // The reverse path is slot 2 in the four-slot arrays but entry 1 in the master bits and in
        // CalScheme, so a slot is halved to reach those. The forward path has no bits here, which
        // is why its scheme stays 0.
        c.CalActive[2] = k.current;
        c.MasterCalActive[1] = k.master;
        EXPECT_EQ(CalSchemeOf(c, 2), k.scheme) << k.current << " " << k.master;
        UpdateCalSchemes(c);
        EXPECT_EQ(c.CalScheme[1], k.scheme);
        EXPECT_EQ(c.CalScheme[0], 0);
    }
}

TEST(CalSchemes, TermSourcesPreferCurrentThenMaster) {
    CalibrationData c;
    c.CalActive[0] = kCalOnePathSet;
    c.CalActive[2] = kCalReflectionSet;
    c.MasterCalActive[1] = kCalThruAndMatch;
    EXPECT_TRUE(SelectCalTermSources(c));
    // The six entries are reflection, thru and thru match of the forward path, then the same of
    // the reverse path, each holding the slot to read. The reverse path has its own reflection
    // terms in slot 2 and takes thru and match from the master in slot 3.
    EXPECT_EQ(c.CalTermSource, (std::array<int, 6>{0, 0, 0, 2, 3, 3}));

    c.MasterCalActive[1] = kCalThruBit; // reverse thru match has no source
    c.CalTermSource = {9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(SelectCalTermSources(c));
    // The last entry is overwritten with 3 although no source was found for it, so the array may
    // be relied on only when the function returned true.
    EXPECT_EQ(c.CalTermSource, (std::array<int, 6>{0, 0, 0, 2, 3, 3}));

    c = CalibrationData{};
    c.CalActive[0] = kCalShortBit | kCalOpenBit;
    c.CalTermSource = {9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(SelectCalTermSources(c));
    // The search stops at the first term without a source. Forward reflection lacks the load in
    // both calibrations, so its entry gets the master slot 1 and the other five keep their old 9.
    EXPECT_EQ(c.CalTermSource, (std::array<int, 6>{1, 9, 9, 9, 9, 9}));
}

TEST_F(ErrorCorrection, InvalidateCalibrationClearsCurrentPathsOnly) {
    CalibrationData& c = cal();
    // Slots 1 and 3 are given bits of their own, so that clearing more than the current slots 0
    // and 2 would show.
    c.CalActive = {kCalOnePathSet | kCalIsolationBit, 7, kCalThruBit, 7};
    c.CalMeasured = {63, 7, 63, 7};
    c.MasterCalActive = {kCalThruBit, 0};
    UpdateCalSchemes(c);
    ASSERT_EQ(c.CalScheme[0], 8);
    InvalidateCalibration();
    EXPECT_EQ(c.CalActive, (std::array<int, 4>{0, 7, 0, 7}));
    EXPECT_EQ(c.CalMeasured, (std::array<int, 4>{0, 7, 0, 7}));
    // Invalidation also recomputes the schemes. Forward drops from 8 to 2, thru from the master,
    // and reverse, which has no master bits, drops to 0.
    EXPECT_EQ(c.CalScheme[0], 2); // the master thru remains
    EXPECT_EQ(c.CalScheme[1], 0);
}

TEST_F(ErrorCorrection, ThruFactorOfIdealAndNonIdealThru) {
    // For an ideal thru the factor is 1 even with these non-zero matches, because there is then
    // nothing to correct in the standard itself.
    const TComplex es = Cmplx(0.2, -0.1), el = Cmplx(-0.05, 0.3);
    TComplex x;
    CorrectForThruStandard(es, el, 0, x);
    EXPECT_TRUE(Near(x, Cmplx(1, 0), 1e-15));

    kit().CalStandardModel = 0;
    kit().IdealStandards = false;
    kit().CalTThru = 0.8;
    kit().CalDelThru = 25e-12;
    engine::measurement().Freq[0] = 2e9;
    // The delay turns the phase by −2π·f·delay: 2 GHz times 25 ps is 0.05 of a turn, so T is 0.8
    // at −18 degrees. With both matches zero nothing is reflected back and forth, and the factor
    // is T alone.
    const TComplex T = Polar(0.8, -2 * std::numbers::pi * 2e9 * 25e-12);
    CorrectForThruStandard(Cmplx(0, 0), Cmplx(0, 0), 0, x);
    EXPECT_TRUE(Near(x, T, 1e-15));
    TComplex tt, rr;
    ThruStandardValue(0, tt, rr);
    EXPECT_TRUE(Near(tt, T, 1e-15));
    EXPECT_EQ(rr, Cmplx(0, 0));

    // Through the thru a load L shows G = R + T²L/(1 − R·L); de-embedding gives L back.
    const TComplex R = Cmplx(0.1, 0.05), L = Cmplx(0.2, -0.3);
    const TComplex G = R + T * T * L / (Cmplx(1, 0) - R * L);
    TComplex back;
    DeembedThru(T, R, G, back);
    EXPECT_TRUE(Near(back, L, 1e-14));
}

// Normalised admittance is (1 − S)/(1 + S) in matrix form, and solving that for S gives the same
// expression, so one routine serves both directions. Its arguments go in the order 21, 11, 12, 22.
// The last case is almost totally reflecting, with 1 + S22 near 0.01, which tests the conversion
// close to a singular matrix.
TEST_F(ErrorCorrection, ConvertSToYIsItsOwnInverse) {
    struct Case {
        TComplex s21, s11, s12, s22;
    } cases[] = {
        {Cmplx(0, 0), Cmplx(0, 0), Cmplx(0, 0), Cmplx(0, 0)},
        {Cmplx(0.9, -0.1), Cmplx(0.05, 0.02), Cmplx(0.9, -0.1), Cmplx(0.03, -0.04)},
        {Cmplx(0.1, 0.7), Cmplx(-0.5, 0.3), Cmplx(0.2, -0.6), Cmplx(0.4, 0.4)},
        {Cmplx(1e-3, 0), Cmplx(0.99, 0), Cmplx(1e-3, 0), Cmplx(-0.99, 0.01)},
    };
    for (const Case& k : cases) {
        TComplex y21, y11, y12, y22, s21, s11, s12, s22;
        ConvertSToY(k.s21, k.s11, k.s12, k.s22, y21, y11, y12, y22);
        ConvertSToY(y21, y11, y12, y22, s21, s11, s12, s22);
        EXPECT_TRUE(Near(s21, k.s21, 1e-12));
        EXPECT_TRUE(Near(s11, k.s11, 1e-12));
        EXPECT_TRUE(Near(s12, k.s12, 1e-12));
        EXPECT_TRUE(Near(s22, k.s22, 1e-12));
    }
    // A series 50-ohm resistor: S11 = S22 = 1/3, S21 = S12 = 2/3; normalised Y11 = Y22 = 1,
    // Y21 = Y12 = −1.
    TComplex y21, y11, y12, y22;
    ConvertSToY(Cmplx(2.0 / 3, 0), Cmplx(1.0 / 3, 0), Cmplx(2.0 / 3, 0), Cmplx(1.0 / 3, 0), y21,
                y11, y12, y22);
    EXPECT_TRUE(Near(y11, Cmplx(1, 0), 1e-15));
    EXPECT_TRUE(Near(y22, Cmplx(1, 0), 1e-15));
    EXPECT_TRUE(Near(y21, Cmplx(-1, 0), 1e-15));
    EXPECT_TRUE(Near(y12, Cmplx(-1, 0), 1e-15));
}

TEST_F(ErrorCorrection, NormalizeByOpenShortLoad) {
    CalibrationData& c = cal();
    // The large imaginary parts must have no effect: only real parts enter. The divisor is the
    // mean of open and short, (0.8 + 0.4)/2 = 0.6, so a value of 0.7 gives (0.7 − 0.1)/0.6 = 1.
    c.CalOpen[0][0] = Cmplx(0.8, 5);
    c.CalShort[0][0] = Cmplx(0.4, -2);
    c.CalLoad[0][0] = Cmplx(0.1, 7);
    EXPECT_DOUBLE_EQ(NormalizeByOpenShortLoad(0, 0.7), (0.7 - 0.1) / 0.6);
    // Open and short now average to zero, and the value comes back unchanged instead of being
    // divided by 0.
    c.CalShort[0][0] = Cmplx(-0.8, 1);
    EXPECT_EQ(NormalizeByOpenShortLoad(0, 0.7), 0.7);
}

TEST_F(ErrorCorrection, SchemeWhoseThruEqualsIsolationStaysFinite) {
    CalibrationData& c = cal();
    // Both bits in the current path select scheme 8, which divides by thru less isolation. Equal
    // readings make that difference exactly zero.
    c.CalActive[0] = kCalIsolationBit | kCalThruBit;
    UpdateCalSchemes(c);
    c.CalIsolation[0][0] = Cmplx(0.01, 0.02);
    c.CalThru[0][0] = Cmplx(0.01, 0.02);
    TComplex out;
    CorrectTransmissionPoint(Cmplx(0.5, 0.5), Cmplx(0, 0), 0, false, out);
    EXPECT_EQ(out, Cmplx(0, 0)); // a zero divisor gives 0 + 0j
}

// A device behind a known 12-term error box, measured with the standards of the kit, comes
// back out of the full correction.
class TwelveTermRoundTrip : public ::testing::TestWithParam<int> {
protected:
    // There is no SetUp because the test body sizes the shared arrays itself.
    void TearDown() override { ResetSharedState(0); }
};

TEST_P(TwelveTermRoundTrip, RecoversTheDevice) {
    const int model = GetParam(); // 0 simple model with a lossy delayed thru, 1 ideal
    const int n = 64;
    ResetSharedState(n);
    CalibrationData& c = cal();
    CalKit& k = kit();
    engine::MeasurementData& m = engine::measurement();
    k.CalStandardModel = model;
    // The ideal flag goes together with model 1. Model 0 needs it off, or the kit values set below
    // would not take effect.
    k.IdealStandards = model == 1;
    if (model == 0) {
        k.DelayOpen = 12e-12;
        k.DelayShort = -7e-12;
        k.R_Load = 51.5;
        k.C_Load = 40e-15;
        k.CalTThru = 0.93;
        k.CalDelThru = 35e-12;
    }
    std::vector<TComplex> dut[4];
    for (int i = 0; i < n; ++i) {
        const double f = 1e8 + i * 4e7;
        m.Freq[i] = f;
        const ErrorBox box = SampleErrorBox(i);
        TComplex go = Cmplx(1, 0), gs = Cmplx(-1, 0), gl = Cmplx(0, 0);
        TComplex T = Cmplx(1, 0), R = Cmplx(0, 0);
        // The second argument picks the standard: 1 is open, 2 short and 3 load. The error box is
        // fed what the kit says each standard is at this frequency, so the correction must use the
        // same kit model to recover the device.
        StandardValue(k, 1, i, f, go);
        StandardValue(k, 2, i, f, gs);
        StandardValue(k, 3, i, f, gl);
        ThruValue(k, i, f, T, R);
        c.CalOpen[0][i] = box.Port1(go);
        c.CalShort[0][i] = box.Port1(gs);
        c.CalLoad[0][i] = box.Port1(gl);
        c.CalOpen[2][i] = box.Port2(go);
        c.CalShort[2][i] = box.Port2(gs);
        c.CalLoad[2][i] = box.Port2(gl);
        TComplex thru[4];
        // The thru is symmetric and reciprocal, hence T and R twice. Outputs 0 and 1 are the
        // forward transmission and the reflection at the driven port 1, which become thru and thru
        // match of slot 0; outputs 2 and 3 do the same for slot 2.
        box.Measure(T, R, T, R, thru);
        c.CalThru[0][i] = thru[0];
        c.CalThruMatch[0][i] = thru[1];
        c.CalThru[2][i] = thru[2];
        c.CalThruMatch[2][i] = thru[3];
        // S21 and S12 differ, as do S11 and S22, so exchanged directions or ports in the
        // correction would not cancel out.
        const TComplex d[4] = {Polar(0.5 + 0.004 * i, 0.2 * i), Polar(0.3, -0.15 * i + 1),
                               Polar(0.45, 0.2 * i + 0.1), Polar(0.6 - 0.003 * i, 0.05 * i)};
        TComplex meas[4];
        box.Measure(d[0], d[1], d[2], d[3], meas);
        for (int s = 0; s < 4; ++s) {
            dut[s].push_back(d[s]);
            m.RawData[s][i] = meas[s];
        }
    }
    // The isolation bit stays off because the error box has no isolation term.
    c.CalActive[0] = c.CalActive[2] = kCalOnePathSet;
    c.CalMeasured = c.CalActive;
    // CalcReflectionTerms computes the terms of the path in CalDirection, so it runs once per
    // path. Both sets must exist before the two-port correction, since each corrected parameter
    // depends on both directions.
    for (int dir : {0, 2}) {
        c.CalDirection = dir;
        CalcReflectionTerms();
    }
    c.CalDirection = 0;
    // The sweep correction reads its slots from CalTermSource, which this call fills. ASSERT stops
    // the test if a term has no source, as the comparisons below would then mean nothing.
    ASSERT_TRUE(SelectCalTermSources(c));
    CorrectAllPointsTwoPort();
    for (int i = 0; i < n; ++i) {
        for (int s = 0; s < 4; ++s)
            EXPECT_TRUE(Near(m.CalibratedS[s][i], dut[s][i], 1e-12)) << "point " << i << " S" << s;
    }
}

// Each value becomes a test of its own: the simple model with non-ideal standards, then the ideal
// one.
INSTANTIATE_TEST_SUITE_P(Models, TwelveTermRoundTrip, ::testing::Values(0, 1));

// Enhanced response is exact for a one-way device (S12 = 0) with a matched output (S22 = 0):
// with the measured load match (thru match active), and with an ideal one when the load
// match is in fact 0.
TEST_F(ErrorCorrection, EnhancedResponseVariants) {
    // Where the thru match is not active the load match is given as 0.0, since the correction has
    // to assume an ideal one there. The cases with a measured match use a non-zero load match.
    struct Case {
        int option;
        bool withMatch;
        double loadMatch;
    } cases[] = {
        {1, false, 0.0}, {2, false, 0.0}, {2, true, 0.25}, {3, true, 0.25}, {4, true, 0.1}};
    for (const Case& k : cases) {
        const int n = 16;
        // A reset per case keeps the active bits and terms of one case from leaking into the next.
        ResetSharedState(n);
        CalibrationData& c = cal();
        engine::MeasurementData& m = engine::measurement();
        c.CalOptDisplay = k.option;
        for (int i = 0; i < n; ++i) {
            ErrorBox box = SampleErrorBox(i);
            box.Elf = Polar(k.loadMatch, 0.3 * i);
            c.CalOpen[0][i] = box.Port1(Cmplx(1, 0));
            c.CalShort[0][i] = box.Port1(Cmplx(-1, 0));
            c.CalLoad[0][i] = box.Port1(Cmplx(0, 0));
            TComplex thru[4];
            // An ideal thru reads Etf/(1 − Esf·Elf), so the load match is needed to get the
            // tracking Etf out of it. With Elf = 0 the reading is Etf itself.
            box.Measure(Cmplx(1, 0), Cmplx(0, 0), Cmplx(1, 0), Cmplx(0, 0), thru);
            c.CalThru[0][i] = thru[0];
            c.CalThruMatch[0][i] = thru[1];
            const TComplex s21 = Polar(0.7, 0.4 * i), s11 = Polar(0.35, -0.2 * i);
            TComplex meas[4];
            // With S12 and S22 zero the load match drops out of the device reading, which is
            // Etf·s21/(1 − Esf·s11). Source match and measured reflection are thus enough to
            // recover s21 exactly once Etf is known.
            box.Measure(s21, s11, Cmplx(0, 0), Cmplx(0, 0), meas);
            m.RawData[0][i] = meas[0];
            m.RawData[1][i] = meas[1];
            c.CalActive[0] = kCalReflectionSet | kCalThruBit | (k.withMatch ? kCalThruMatchBit : 0);
            // The scheme follows from the active bits and the terms from the standards of point i,
            // so both calls must come after those were written and before the point is corrected.
            UpdateCalSchemes(c);
            CalcIdealReflectionTerms();
            TComplex x;
            CorrectTransmissionPoint(meas[0], meas[1], i, true, x);
            EXPECT_TRUE(Near(x, s21, 1e-12)) << "option " << k.option << " point " << i;
            EXPECT_EQ(m.CalibratedS[0][i], x);
        }
        // Without the reflection measured in the sweep only the scheme applies: V / thru.
        TComplex x;
        // The false flag says that no reflection is available, so the second argument must not be
        // used even though a value is passed. Without the source match correction the result is
        // the plain quotient.
        CorrectTransmissionPoint(m.RawData[0][3], m.RawData[1][3], 3, false, x);
        EXPECT_TRUE(Near(x, m.RawData[0][3] / c.CalThru[0][3], 1e-15));
    }
}

TEST_F(ErrorCorrection, TwoPortWithIdealMatchesIsResponseAndIsolation) {
    // With zero source and load match and an ideal thru the full correction reduces to
    // S21 = (S21m − isolation) / thru and S11 = (S11m − directivity) / tracking.
    CalibrationData& c = cal();
    engine::MeasurementData& m = engine::measurement();
    for (int k : {0, 2}) {
        // With A = 0 the source match −A/B vanishes and the tracking (B − A·C)/B² shrinks to 1/B,
        // which is what the expected S11 below divides by.
        c.ReflTermA[k][0] = Cmplx(0, 0);
        c.ReflTermB[k][0] = Cmplx(0.8, 0.2);
        c.ReflTermC[k][0] = Cmplx(0.02, 0.01);
        // The thru match measures the directivity when the load match is zero.
        c.CalThruMatch[k][0] = c.ReflTermC[k][0] / c.ReflTermB[k][0];
    }
    c.CalThru[0][0] = Cmplx(0.7, -0.2);
    c.CalThru[2][0] = Cmplx(0.6, 0.3);
    // The two paths have different isolation values and different thrus, so S21 corrected with
    // reverse terms, or S12 with forward ones, would fail.
    c.CalIsolation[0][0] = Cmplx(1e-3, 2e-3);
    c.CalIsolation[2][0] = Cmplx(-1e-3, 5e-4);
    c.CalActive[0] = c.CalActive[2] = kCalOnePathSet | kCalIsolationBit;
    ASSERT_TRUE(SelectCalTermSources(c));
    m.RawData[0][0] = Cmplx(0.3, 0.1);
    m.RawData[1][0] = Cmplx(0.2, -0.4);
    m.RawData[2][0] = Cmplx(0.25, 0.05);
    m.RawData[3][0] = Cmplx(-0.1, 0.3);
    CorrectPointTwoPort(0);
    const TComplex tracking = Cmplx(1, 0) / c.ReflTermB[0][0];
    EXPECT_TRUE(Near(m.CalibratedS[0][0],
                     (m.RawData[0][0] - c.CalIsolation[0][0]) / c.CalThru[0][0], 1e-14));
    EXPECT_TRUE(Near(m.CalibratedS[2][0],
                     (m.RawData[2][0] - c.CalIsolation[2][0]) / c.CalThru[2][0], 1e-14));
    EXPECT_TRUE(Near(m.CalibratedS[1][0],
                     (m.RawData[1][0] - c.ReflTermC[0][0] / c.ReflTermB[0][0]) / tracking, 1e-14));

    // The master isolation applies when the current one is off.
    c.CalActive[0] = kCalOnePathSet;
    c.MasterCalActive[0] = kCalIsolationBit;
    c.CalIsolation[1][0] = Cmplx(0.01, 0);
    // Sources are not selected again: CalTermSource has no entry for isolation, so the slot is
    // chosen from the active bits during the correction. Forward master isolation is entry 0 of
    // the master bits but slot 1 of the term array.
    CorrectPointTwoPort(0);
    EXPECT_TRUE(Near(m.CalibratedS[0][0],
                     (m.RawData[0][0] - c.CalIsolation[1][0]) / c.CalThru[0][0], 1e-14));
}

TEST_F(ErrorCorrection, TwoPortLeavesUnsizedPointsAlone) {
    engine::MeasurementData& m = engine::measurement();
    cal().CalActive[0] = cal().CalActive[2] = kCalOnePathSet;
    ASSERT_TRUE(SelectCalTermSources());
    // One missing array among those the correction reads must be enough to skip the point. 7 + 7j
    // is a marker that no correction of these values would leave behind.
    cal().CalThru[2].clear();
    m.CalibratedS[0][0] = Cmplx(7, 7);
    CorrectPointTwoPort(0);
    EXPECT_EQ(m.CalibratedS[0][0], Cmplx(7, 7));
    // The arrays hold one point, so index 5 has to be turned away before anything is read or
    // written.
    CorrectPointTwoPort(5); // beyond the arrays
}

// The full correction runs in plain double arithmetic where the values allow it. It must
// agree with the extended complex routines: to rounding for ordinary values, and to the bit
// where a value is degenerate (a zero, tiny or huge divisor, an overflow, a subnormal, NaN or
// infinity), because such a point has to be computed by the extended routines.

TwoPortPoint OrdinaryPoint() {
    // The magnitudes are moderate and no divisor is near zero, so this point stays on the plain
    // double path. The cases below each change a few fields of a fresh copy.
    TwoPortPoint p;
    p.S21m = Polar(0.42, 0.7);
    p.S11m = Polar(0.31, -1.1);
    p.S12m = Polar(0.38, 2.0);
    p.S22m = Polar(0.27, 0.4);
    p.IsoF = Polar(2e-4, 0.3);
    p.IsoR = Polar(1e-4, -0.8);
    p.ThruF = Polar(0.75, -0.6);
    p.ThruR = Polar(0.7, 0.9);
    p.MatchF = Polar(0.12, 1.4);
    p.MatchR = Polar(0.09, -2.2);
    p.Af = Polar(0.15, 0.5);
    p.Bf = Polar(0.85, -0.2);
    p.Cf = Polar(0.04, 1.0);
    p.Ar = Polar(0.1, -0.7);
    p.Br = Polar(0.9, 0.3);
    p.Cr = Polar(0.05, 2.4);
    p.T = Cmplx(1, 0);
    p.R = Cmplx(0, 0);
    return p;
}

bool SameBits(const TComplex& a, const TComplex& b) {
    // Comparing bytes differs from == in two ways that matter here: a NaN equals the same NaN, and
    // +0 and −0 are different.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Within a few units of the last place of b (exactly b when b is 0).
::testing::AssertionResult CloseTo(const TComplex& a, const TComplex& b) {
    // The tolerance is purely relative, unlike Near, which uses at least 1 as its scale; otherwise
    // results around 1e-200 would pass whatever their value. A NaN on either side makes the
    // comparison false and fails.
    if (Abs(a - b) <= 1e-13 * Abs(b)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << a.Re << ", " << a.Im << "; expected " << b.Re << ", " << b.Im;
}

// Compares the full correction of p with the extended routines.
void ExpectAgreement(const TwoPortPoint& p, const TComplex got[4], bool degenerate) {
    TComplex want[4];
    // The extended routines are the reference in both modes. Ordinary points may differ from them
    // by double rounding, so demanding equal bits is right only for points that must have been
    // handed over to them.
    CorrectTwoPortExtended(p, want[0], want[1], want[2], want[3]);
    for (int s = 0; s < 4; ++s) {
        if (degenerate)
            EXPECT_TRUE(SameBits(got[s], want[s]))
                << "S" << s << ": " << got[s].Re << ", " << got[s].Im << " instead of "
                << want[s].Re << ", " << want[s].Im;
        else
            EXPECT_TRUE(CloseTo(got[s], want[s])) << "S" << s;
    }
}

struct PointCase {
    const char* name;
    void (*change)(TwoPortPoint&);
    bool degenerate;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The order is relied on: the first four cases are ordinary and the rest degenerate, and the sweep
// test below picks its bad points by index, from 4 upwards and number 7. New ordinary cases belong
// in front, with those indices adjusted.
const PointCase kPointCases[] = {
    {"ordinary, ideal thru", [](TwoPortPoint&) {}, false},
    {"ordinary, lossy mismatched thru",
     [](TwoPortPoint& p) {
         p.T = Polar(0.9, -0.3);
         p.R = Polar(0.05, 0.2);
     },
     false},
    {"no isolation and perfect source match",
     [](TwoPortPoint& p) { p.IsoF = p.IsoR = p.Af = p.Ar = Cmplx(0, 0); }, false},
    {"tiny and large normal values",
     [](TwoPortPoint& p) {
         // Very small and very large values are still ordinary as long as they are normal numbers
         // and their products stay in range: 1e50 times 1e-200 is 1e-150, far above the smallest
         // normal double.
         p.S12m = Cmplx(3e-200, -1e-200);
         p.S21m = Cmplx(1e50, 2e50);
     },
     false},
    {"zero thru", [](TwoPortPoint& p) { p.ThruF = Cmplx(0, 0); }, true},
    {"zero reflection term B", [](TwoPortPoint& p) { p.Bf = Cmplx(0, 0); }, true},
    {"thru part above 1e100", [](TwoPortPoint& p) { p.ThruR = Cmplx(-3e150, 1); }, true},
    {"thru under the divisor floor", [](TwoPortPoint& p) { p.ThruF = Cmplx(1e-101, 0); }, true},
    {"overflowing products", [](TwoPortPoint& p) { p.S21m = Cmplx(1e200, 0); }, true},
    {"subnormal transmission",
     [](TwoPortPoint& p) {
         // 1e-310 is below the smallest normal double, about 2.2e-308. Isolation has to be zero as
         // well, because subtracting 2e-4 from the reading would swamp it and leave an ordinary
         // number.
         p.S21m = Cmplx(1e-310, 0);
         p.IsoF = Cmplx(0, 0);
     },
     true},
    {"NaN thru match", [](TwoPortPoint& p) { p.MatchF.Im = kNaN; }, true},
    {"infinite reflection", [](TwoPortPoint& p) { p.S11m.Re = kInf; }, true},
    {"NaN thru standard",
     [](TwoPortPoint& p) {
         p.T = Cmplx(kNaN, 0);
         p.R = Polar(0.05, 0.2);
     },
     true},
    // Divisors of the steps that the double steps never form: they are checked all the same.
    {"reflection normalisation dividing by B − A·C near zero",
     [](TwoPortPoint& p) { p.Cf = core::cx::Div(p.Bf, p.Af); }, true},
    {"thru match correction dividing by A·match − 1 near zero",
     [](TwoPortPoint& p) { p.MatchR = core::cx::Div(Cmplx(1, 0), p.Ar); }, true},
    {"thru standard of vanishing transmission (the steps divide by its square)",
     [](TwoPortPoint& p) {
         // T is itself an ordinary number, but its square is 1e-26.
         p.T = Cmplx(1e-13, 0);
         p.R = Cmplx(0, 0);
     },
     true},
};

TEST(TwelveTermArithmetic, AgreesWithTheExtendedRoutines) {
    for (const PointCase& k : kPointCases) {
        SCOPED_TRACE(k.name);
        TwoPortPoint p = OrdinaryPoint();
        k.change(p);
        TComplex got[4];
        // The single-point entry decides for itself whether double arithmetic will do; the flag of
        // the case only tells the comparison which outcome to expect.
        CorrectTwoPort(p, got[0], got[1], got[2], got[3]);
        ExpectAgreement(p, got, k.degenerate);
    }
}

// A thru given per point, as the kit's arbitrary model would.
class ThruTable : public StandardExpressions {
public:
    std::vector<TComplex> T, R;
    // The one-port standards are never asked for here, because the tests write the reflection
    // terms directly.
    void StandardExprValue(int, int, TComplex&) override {}
    // Values are looked up by point index and not by frequency, so the table needs an entry for
    // each point of the sweep.
    void ThruExprValue(int i, TComplex& t, TComplex& r) override {
        t = T[i];
        r = R[i];
    }
};

// A sweep whose length fills no whole group of points, with ideal and non-ideal thru points
// side by side and degenerate points among ordinary ones: every point as the extended
// routines give it, and the same whether corrected with the sweep or on its own.
TEST_F(ErrorCorrection, SweepAgreesWithTheExtendedRoutinesPointByPoint) {
    const int n = 75;
    ResetSharedState(n);
    CalibrationData& c = cal();
    engine::MeasurementData& m = engine::measurement();
    // The kit keeps only a pointer to this table, so it has to stay alive for each correction in
    // the test.
    ThruTable thru;
    kit().CalStandardModel = 2;
    kit().IdealStandards = false;
    kit().Expressions = &thru;
    std::vector<bool> degenerate(n, false);
    for (int i = 0; i < n; ++i) {
        TwoPortPoint p = OrdinaryPoint();
        const double x = 0.1 * i;
        p.S21m = Polar(0.42, 0.7 + x);
        p.S11m = Polar(0.31 + 0.001 * i, -1.1 - x);
        p.Bf = Polar(0.85, -0.2 + 0.5 * x);
        // Runs of ideal thru points, runs of others, and alternation.
        const bool ideal = i < 40 ? (i / 8) % 2 == 0 : i % 3 == 0;
        if (!ideal) {
            p.T = Polar(0.9, -x);
            p.R = Polar(0.05, x);
        }
        // Points 41 and 74 would be non-ideal by the rule above and are made ideal here. This has
        // to come before the degenerate change, which may set T and R itself.
        if (i == 41 || i == n - 1) {
            p.T = Cmplx(1, 0);
            p.R = Cmplx(0, 0);
        }
        const PointCase* bad = nullptr;
        // Points 3, 10, 17 up to 73 become degenerate. Point 3 takes case 4, point 10 case 5 and
        // so on, with point 73 reaching case 14.
        if (i % 7 == 3) bad = &kPointCases[4 + (i / 7) % (std::size(kPointCases) - 4)];
        // The last point gets the thru of 1e-101, so the short group that ends the sweep also
        // contains a degenerate point.
        if (i == n - 1) bad = &kPointCases[7];
        if (bad) {
            bad->change(p);
            degenerate[i] = true;
        }
        // The table is filled after the changes, so it holds the altered thru of a degenerate
        // point too.
        thru.T.push_back(p.T);
        thru.R.push_back(p.R);
        m.RawData[0][i] = p.S21m;
        m.RawData[1][i] = p.S11m;
        m.RawData[2][i] = p.S12m;
        m.RawData[3][i] = p.S22m;
        c.CalIsolation[0][i] = p.IsoF;
        c.CalIsolation[2][i] = p.IsoR;
        c.CalThru[0][i] = p.ThruF;
        c.CalThru[2][i] = p.ThruR;
        c.CalThruMatch[0][i] = p.MatchF;
        c.CalThruMatch[2][i] = p.MatchR;
        c.ReflTermA[0][i] = p.Af;
        c.ReflTermB[0][i] = p.Bf;
        c.ReflTermC[0][i] = p.Cf;
        c.ReflTermA[2][i] = p.Ar;
        c.ReflTermB[2][i] = p.Br;
        c.ReflTermC[2][i] = p.Cr;
    }
    c.CalActive[0] = c.CalActive[2] = kCalOnePathSet | kCalIsolationBit;
    ASSERT_TRUE(SelectCalTermSources(c));

    CorrectAllPointsTwoPort();
    // The sweep's results are copied out because the second loop overwrites CalibratedS.
    std::vector<std::array<TComplex, 4>> sweep(n);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        TwoPortPoint p{m.RawData[0][i],
                       m.RawData[1][i],
                       m.RawData[2][i],
                       m.RawData[3][i],
                       c.CalIsolation[0][i],
                       c.CalIsolation[2][i],
                       c.CalThru[0][i],
                       c.CalThru[2][i],
                       c.CalThruMatch[0][i],
                       c.CalThruMatch[2][i],
                       c.ReflTermA[0][i],
                       c.ReflTermB[0][i],
                       c.ReflTermC[0][i],
                       c.ReflTermA[2][i],
                       c.ReflTermB[2][i],
                       c.ReflTermC[2][i],
                       thru.T[i],
                       thru.R[i]};
        for (int s = 0; s < 4; ++s)
            sweep[i][s] = m.CalibratedS[s][i];
        // One degenerate point must not pull its ordinary neighbours off course, nor may they keep
        // it on the double path: each point is judged by its own flag.
        ExpectAgreement(p, sweep[i].data(), degenerate[i]);
    }
    for (int i = 0; i < n; ++i) {
        // The marker replaces the sweep's result, so a point that CorrectPointTwoPort skipped
        // could not pass on the old value.
        for (auto& a : m.CalibratedS)
            a[i] = Cmplx(7, 7);
        CorrectPointTwoPort(i);
        for (int s = 0; s < 4; ++s)
            EXPECT_TRUE(SameBits(m.CalibratedS[s][i], sweep[i][s])) << "point " << i << " S" << s;
    }
}

// Point i of the shared sweep and calibration (forward and reverse terms of the current
// calibration) with the thru standard the kit gives at its frequency.
TwoPortPoint SweepPointWithKitThru(int i) {
    const engine::MeasurementData& m = engine::measurement();
    const CalibrationData& c = cal();
    TwoPortPoint p{m.RawData[0][i],      m.RawData[1][i],      m.RawData[2][i],   m.RawData[3][i],
                   c.CalIsolation[0][i], c.CalIsolation[2][i], c.CalThru[0][i],   c.CalThru[2][i],
                   c.CalThruMatch[0][i], c.CalThruMatch[2][i], c.ReflTermA[0][i], c.ReflTermB[0][i],
                   c.ReflTermC[0][i],    c.ReflTermA[2][i],    c.ReflTermB[2][i], c.ReflTermC[2][i],
                   Cmplx(1, 0),          Cmplx(0, 0)};
    // The thru is taken from the kit at the moment of the call, so a caller must apply its kit and
    // frequency changes first. The slots above are fixed at 0 and 2, which is right only while the
    // current calibration supplies every term.
    ThruValue(kit(), i, m.Freq[i], p.T, p.R);
    return p;
}

// The simple model's thru, kept from sweep to sweep, follows every change of its delay and
// transmission, of the frequencies and of the point count: each point of the sweep as the
// correction of that point alone with the thru the kit gives now.
TEST_F(ErrorCorrection, SweepFollowsEveryChangeOfTheSimpleThru) {
    // Changes the point count without ResetSharedState, which would also discard the kit settings
    // and active bits. All values are written again, so frequencies altered by an earlier change
    // return to 1e8 + 4.5e7·i.
    auto setPoints = [](int n) {
        engine::MeasurementData& m = engine::measurement();
        CalibrationData& c = cal();
        m.NPoints = n;
        m.Freq.resize(n);
        for (auto& a : m.RawData)
            a.resize(n);
        for (auto& a : m.CalibratedS)
            a.resize(n);
        ResizeCalibrationArrays(c, n);
        for (int i = 0; i < n; ++i) {
            const double x = 0.07 * i;
            m.Freq[i] = 1e8 + 4.5e7 * i;
            m.RawData[0][i] = Polar(0.42, 0.7 + x);
            m.RawData[1][i] = Polar(0.31, -1.1 - x);
            m.RawData[2][i] = Polar(0.38, 2.0 - x);
            m.RawData[3][i] = Polar(0.27, 0.4 + 2 * x);
            for (int k : {0, 2}) {
                c.CalIsolation[k][i] = Polar(2e-4, 0.3 + k);
                c.CalThru[k][i] = Polar(0.75, -0.6 - x);
                c.CalThruMatch[k][i] = Polar(0.12, 1.4 + k - x);
                c.ReflTermA[k][i] = Polar(0.15, 0.5 + k);
                c.ReflTermB[k][i] = Polar(0.85, -0.2 + x);
                c.ReflTermC[k][i] = Polar(0.04, 1.0 - k);
            }
        }
    };
    setPoints(21);
    CalibrationData& c = cal();
    c.CalActive[0] = c.CalActive[2] = kCalOnePathSet | kCalIsolationBit;
    // Once is enough, since none of the changes below touches the active bits.
    ASSERT_TRUE(SelectCalTermSources(c));
    kit().CalStandardModel = 0;
    kit().IdealStandards = false;
    kit().CalTThru = 0.9;
    kit().CalDelThru = 50e-12;

    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    // The changes add up, each one starting from the state the previous left, so their order is
    // part of the test. The lower transmission, for example, is still in force when the delay
    // becomes −0.0.
    const Change changes[] = {
        {"first sweep", [] {}},
        {"the same again", [] {}},
        {"longer delay", [] { kit().CalDelThru = 80e-12; }},
        {"lower transmission", [] { kit().CalTThru = 0.7; }},
        {"negative zero delay", [] { kit().CalDelThru = -0.0; }},
        {"every frequency",
         [] {
             // The delay was just set to −0.0, and with no delay the thru does not depend on
             // frequency. A real delay is needed for the scaled frequencies to make a difference.
             kit().CalDelThru = 35e-12;
             for (double& f : engine::measurement().Freq)
                 f *= 1.5;
         }},
        {"one frequency", [] { engine::measurement().Freq[13] = 2.5e9; }},
        {"a later run of points first, then a frequency before it",
         [] {
             // The new delay makes all kept thru values stale, and the partial run renews only
             // points 15 to 17. The full sweep must then not take the earlier points as up to
             // date, least of all point 2, whose frequency has moved as well.
             kit().CalDelThru = 60e-12;
             CorrectPointsTwoPort(15, 3);
             engine::measurement().Freq[2] *= 1.1;
         }},
        {"more points", [&setPoints] { setPoints(37); }},
        {"fewer points", [&setPoints] { setPoints(9); }},
        {"ideal thru of the simple model",
         [] {
             // Zero delay and unit transmission make T equal to 1, so the simple model must now
             // behave as an ideal thru.
             kit().CalDelThru = 0;
             kit().CalTThru = 1;
         }},
        {"ideal model", [] { kit().CalStandardModel = 1; }},
        {"simple model again",
         [] {
             // Coming back from the ideal model, the sweep must not reuse a thru kept before the
             // switch, so the delay differs from the earlier ones.
             kit().CalStandardModel = 0;
             kit().CalDelThru = 20e-12;
         }},
    };
    engine::MeasurementData& m = engine::measurement();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        CorrectAllPointsTwoPort();
        // The point count is read after the change: 21 at first, then 37, then 9.
        for (int i = 0; i < m.NPoints; ++i) {
            const TwoPortPoint p = SweepPointWithKitThru(i);
            TComplex want[4];
            // The reference gets its thru straight from the kit and keeps nothing between calls.
            // Equal bits therefore show that the kept values are the ones the kit would give now.
            CorrectTwoPort(p, want[0], want[1], want[2], want[3]);
            for (int s = 0; s < 4; ++s)
                EXPECT_TRUE(SameBits(m.CalibratedS[s][i], want[s])) << "point " << i << " S" << s;
        }
    }
}

// Random standards and raw data over a sweep of several blocks with a short last group, with
// ideal standards and with the simple model (whose thru is kept from the first run to the
// second): every point as the extended routines give it, and the same bits as the point
// corrected on its own.
TEST_F(ErrorCorrection, RandomSweepAgreesWithTheExtendedRoutines) {
    const int n = 1037;
    // The fixed seed makes a failure repeatable. The generator runs on from one model to the next,
    // so the two models see different data.
    std::mt19937_64 random(31);
    // Magnitudes start at 0.01, so no single drawn value is zero, and the phase range covers a
    // little more than a full turn.
    std::uniform_real_distribution<double> magnitude(0.01, 1.0), phase(-3.2, 3.2);
    auto any = [&](double scale) { return Polar(scale * magnitude(random), phase(random)); };
    for (int model : {1, 0}) {
        SCOPED_TRACE(model);
        ResetSharedState(n);
        CalibrationData& c = cal();
        engine::MeasurementData& m = engine::measurement();
        kit().CalStandardModel = model;
        kit().IdealStandards = model == 1;
        kit().CalTThru = 0.97;
        kit().CalDelThru = 35e-12;
        for (int i = 0; i < n; ++i) {
            m.Freq[i] = 1e6 + 2.5e6 * i;
            for (auto& raw : m.RawData)
                raw[i] = any(1);
            for (int k : {0, 2}) {
                c.CalIsolation[k][i] = any(1e-3);
                c.CalThru[k][i] = any(1);
                c.CalThruMatch[k][i] = any(0.3);
                c.ReflTermA[k][i] = any(0.3);
                // Adding 0.5 moves B away from zero, around which the plain draws would be
                // centred; B is a divisor in the correction.
                c.ReflTermB[k][i] = any(1) + Cmplx(0.5, 0);
                c.ReflTermC[k][i] = any(0.2);
            }
        }
        c.CalActive[0] = c.CalActive[2] = kCalOnePathSet | kCalIsolationBit;
        ASSERT_TRUE(SelectCalTermSources(c));
        for (int run = 0; run < 2; ++run) {
            // The marker is written before each run, so the second run cannot pass on results left
            // by the first.
            for (auto& a : m.CalibratedS)
                std::fill(a.begin(), a.end(), Cmplx(7, 7));
            CorrectAllPointsTwoPort();
            for (int i = 0; i < n; ++i) {
                SCOPED_TRACE(i);
                const TwoPortPoint p = SweepPointWithKitThru(i);
                const TComplex got[4] = {m.CalibratedS[0][i], m.CalibratedS[1][i],
                                         m.CalibratedS[2][i], m.CalibratedS[3][i]};
                // All points are expected to be ordinary, so they are compared with the reference
                // to rounding.
                ExpectAgreement(p, got, false);
                TComplex alone[4];
                CorrectTwoPort(p, alone[0], alone[1], alone[2], alone[3]);
                // ASSERT ends the test at the first differing value, so one fault does not print a
                // message for each of the 1037 points.
                for (int s = 0; s < 4; ++s)
                    ASSERT_TRUE(SameBits(got[s], alone[s])) << "S" << s;
            }
        }
    }
}

} // namespace
