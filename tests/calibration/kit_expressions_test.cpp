// The arbitrary kit model: kits defined the classic way against scikit-rf (reference values made
// once by make_kit_golden_vectors.py), the evaluation rules of the standards and the thru, and
// the realtime recalibration.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cal_test_support.h"
#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/error_correction.h"
#include "calibration/error_terms.h"
#include "calibration/kit_expressions.h"
#include "core/main_window_state.h"
#include "core/user_error.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"

namespace {

using namespace calibration;
using namespace caltest;

constexpr double kTolerance = 1e-10;

// One record: the kit fields, then the numbers; complex values are consecutive pairs.
struct KitRecord {
    std::vector<std::string> fields;
    std::vector<double> v;
    double Real(size_t k) const { return v.at(k); }
    TComplex Complex(size_t k) const { return Cmplx(v.at(k), v.at(k + 1)); }
};

// Reads the file again at each call and keeps the lines of one tag. A line is split at its bars:
// the parts after the tag are the kit fields, except the last, which holds the numbers separated
// by spaces. An expression may therefore contain spaces but no bar. A KIT_ONEPORT line has nine
// fields and 11 numbers.
std::vector<KitRecord> KitRecords(const std::string& tag, size_t kitFields, size_t numbers) {
    std::vector<KitRecord> out;
    std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/tests/calibration/kit_golden_vectors.txt");
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 tests the prefix alone, and the bar keeps a tag from matching a
        // longer one that starts with it.
        if (line.rfind(tag + "|", 0) != 0) continue;
        KitRecord r;
        std::istringstream parts(line);
        std::string part;
        std::getline(parts, part, '|'); // the tag
        while (std::getline(parts, part, '|'))
            r.fields.push_back(part);
        std::istringstream s(r.fields.back());
        s.imbue(std::locale::classic());
        r.fields.pop_back();
        double x;
        while (s >> x)
            r.v.push_back(x);
        EXPECT_EQ(r.fields.size(), kitFields) << line;
        EXPECT_EQ(r.v.size(), numbers) << line;
        out.push_back(std::move(r));
    }
    EXPECT_GE(out.size(), 100u) << tag;
    return out;
}

// Text that does not start with a number gives 0, and anything after the number is ignored.
double Number(const std::string& text) {
    std::istringstream s(text);
    s.imbue(std::locale::classic());
    double x = 0;
    s >> x;
    return x;
}

// Puts the record's open, short, load (and thru) into the kit and compiles them.
void LoadKit(const KitRecord& r, bool withThru) {
    CalKit& k = kit();
    k.CalStandardModel = 2;
    k.IdealStandards = false;
    // Each standard has three fields, type, expression and delay, so the load (n = 2) takes fields
    // 6 to 8 and the thru starts at 9. The arrays count from 0 but CompileStandard from 1. The
    // text must be in the kit before it is compiled. A failed ASSERT leaves this function, while
    // the calling test goes on.
    for (size_t n = 0; n < 3; ++n) {
        k.CalExtModelType[n] = static_cast<int>(Number(r.fields[3 * n]));
        k.CalExtModelExpr[n] = r.fields[3 * n + 1];
        k.CalExtModelDelay[n] = Number(r.fields[3 * n + 2]);
        ASSERT_TRUE(kitExpressions().CompileStandard(static_cast<int>(n) + 1).Ok)
            << r.fields[3 * n + 1];
    }
    if (!withThru) return;
    k.CalExtModelThruTrans = r.fields[9];
    k.CalExtModelThruRef = r.fields[10];
    k.CalExtModelDelay[kThruDelayIndex] = Number(r.fields[11]);
    ASSERT_TRUE(kitExpressions().CompileThru(0).Ok) << r.fields[9];
    ASSERT_TRUE(kitExpressions().CompileThru(1).Ok) << r.fields[10];
}

// Both paths' reflection sets in effect and solved, forward direction; true when a complete
// two-port term set results.
bool CalibrateBothPaths() {
    CalibrationData& c = cal();
    c.CalActive[0] = c.CalActive[2] = kCalOnePathSet;
    // Path 2 goes first so that CalDirection ends at 0, the forward direction the corrections
    // afterwards work in.
    for (int dir : {2, 0}) {
        c.CalDirection = dir;
        CalcReflectionTerms();
    }
    return SelectCalTermSources(c);
}

class KitModel : public ::testing::Test {
protected:
    void SetUp() override { ResetSharedState(1); }
    void TearDown() override {
        ResetSharedState(0);
        // A test may have set a window that is its own local variable; the pointer must not stay
        // for the next test.
        engine::sweepGrid().Window = nullptr;
        kitTools() = KitTools{};
    }
};

// Record: f Mo Ms Ml M G
TEST_F(KitModel, OnePortWithClassicKitsMatchesScikitRf) {
    for (const KitRecord& r : KitRecords("KIT_ONEPORT", 9, 1 + 2 * 5)) {
        ResetSharedState(1);
        LoadKit(r, false);
        CalibrationData& c = cal();
        // The frequency has to be set before the terms are solved, since the expressions and
        // delays are evaluated at it.
        engine::measurement().Freq[0] = r.Real(0);
        c.CalOpen[0][0] = r.Complex(1);
        c.CalShort[0][0] = r.Complex(3);
        c.CalLoad[0][0] = r.Complex(5);
        CalcReflectionTerms();
        TComplex g;
        CorrectReflectionValue(r.Complex(7), 0, g);
        EXPECT_TRUE(Near(g, r.Complex(9), kTolerance)) << "f " << r.Real(0);
    }
}

// Record: f Mo1 Ms1 Ml1 Mo2 Ms2 Ml2 thru11 thru21 thru12 thru22 dut11 dut21 dut12 dut22
//         ref11 ref21 ref12 ref22
TEST_F(KitModel, TwelveTermWithClassicKitsMatchesScikitRf) {
    // Twelve kit fields, because the thru adds transmission, reflection and delay; the numbers are
    // f and 18 complex values, 37 together.
    for (const KitRecord& r : KitRecords("KIT_TWELVE", 12, 1 + 2 * 18)) {
        ResetSharedState(1);
        LoadKit(r, true);
        CalibrationData& c = cal();
        engine::MeasurementData& m = engine::measurement();
        m.Freq[0] = r.Real(0);
        c.CalOpen[0][0] = r.Complex(1);
        c.CalShort[0][0] = r.Complex(3);
        c.CalLoad[0][0] = r.Complex(5);
        c.CalOpen[2][0] = r.Complex(7);
        c.CalShort[2][0] = r.Complex(9);
        c.CalLoad[2][0] = r.Complex(11);
        c.CalThruMatch[0][0] = r.Complex(13);
        c.CalThru[0][0] = r.Complex(15);
        c.CalThru[2][0] = r.Complex(17);
        c.CalThruMatch[2][0] = r.Complex(19);
        m.RawData[1][0] = r.Complex(21);
        m.RawData[0][0] = r.Complex(23);
        m.RawData[2][0] = r.Complex(25);
        m.RawData[3][0] = r.Complex(27);
        ASSERT_TRUE(CalibrateBothPaths());
        CorrectAllPointsTwoPort();
        EXPECT_TRUE(Near(m.CalibratedS[1][0], r.Complex(29), kTolerance)) << "S11";
        EXPECT_TRUE(Near(m.CalibratedS[0][0], r.Complex(31), kTolerance)) << "S21";
        EXPECT_TRUE(Near(m.CalibratedS[2][0], r.Complex(33), kTolerance)) << "S12";
        EXPECT_TRUE(Near(m.CalibratedS[3][0], r.Complex(35), kTolerance)) << "S22";
    }
}

TEST_F(KitModel, StandardValuesFollowTypeDelayAndVariables) {
    const double f = 1e9;
    struct Case {
        const char* what;
        int type;
        const char* expr;
        double delay;
        TComplex expected;
    };
    // Type 0 gives the reflection itself, type 1 an admittance in siemens and type 2 an impedance
    // in ohm, the last two converted against 50 ohm. 1/25 siemens is 25 ohm: (25 - 50) / (25 + 50)
    // = -1/3. At 1 GHz both f/1E9 and w/(2*pi*1E9) are 1, which gives 1 + i.
    const Case cases[] = {
        {"Y = 0 is an open", 1, "0", 0, Cmplx(1, 0)},
        {"Z = 0 is a short", 2, "0", 0, Cmplx(-1, 0)},
        {"Z = 50 is matched", 2, "50", 0, Cmplx(0, 0)},
        {"Y = 1/25 siemens", 1, "1/25", 0, Cmplx(-1.0 / 3, 0)},
        {"S in the variables", 0, "f/1E9 + i*w/(2*pi*1E9)", 0, Cmplx(1, 1)},
        // a positive delay turns counter-clockwise: +90° at 1 GHz for 250 ps
        {"positive delay", 0, "1", 250e-12, Cmplx(0, 1)},
        {"negative delay", 0, "1", -250e-12, Cmplx(0, -1)},
    };
    for (const Case& c : cases) {
        kit().CalExtModelType[0] = c.type;
        kit().CalExtModelExpr[0] = c.expr;
        kit().CalExtModelDelay[0] = c.delay;
        ASSERT_TRUE(kitExpressions().CompileStandard(1).Ok) << c.what;
        // A value that no case expects, so an output left unwritten fails the comparison.
        TComplex g = Cmplx(7, 7);
        ASSERT_TRUE(kitExpressions().StandardAt(1, f, {}, g)) << c.what;
        EXPECT_TRUE(Near(g, c.expected, 1e-12)) << c.what;
    }

    // the thru delay turns clockwise; R gets no delay
    kit().CalExtModelThruTrans = "1";
    kit().CalExtModelThruRef = "0.1";
    // 250 ps is a quarter turn at 1 GHz, as for the standards above, but here 1 becomes -i and not
    // i.
    kit().CalExtModelDelay[kThruDelayIndex] = 250e-12;
    ASSERT_TRUE(kitExpressions().CompileThru(0).Ok);
    ASSERT_TRUE(kitExpressions().CompileThru(1).Ok);
    TComplex T, R;
    ASSERT_TRUE(kitExpressions().ThruAt(f, {}, T, R));
    EXPECT_TRUE(Near(T, Cmplx(0, -1), 1e-12));
    EXPECT_TRUE(Near(R, Cmplx(0.1, 0), 1e-15));

    // Mem1..Mem4 are the data-space blocks 4..7 at the point
    kit().CalExtModelType[1] = 0;
    kit().CalExtModelExpr[1] = "Mem1 + 2*Mem4";
    ASSERT_TRUE(kitExpressions().CompileStandard(2).Ok);
    engine::MeasurementData& m = engine::measurement();
    // Blocks are NPoints long, so with one point Mem1 is element 4 and Mem4 is element 7: 0.5 + 2
    // * 0.25i = 0.5 + 0.5i. StandardAt takes the Mem values as an argument, left empty above;
    // StandardExprValue finds them from the point index.
    m.DataSpaces[4 * m.NPoints] = Cmplx(0.5, 0);
    m.DataSpaces[7 * m.NPoints] = Cmplx(0, 0.25);
    TComplex g;
    StandardExprValue(2, 0, g);
    EXPECT_TRUE(Near(g, Cmplx(0.5, 0.5), 1e-15));
}

TEST_F(KitModel, VariableCHoldsTheCapacitanceOfTheLastLLCStandard) {
    CalKit& k = kit();
    k.LLCStandards.resize(2);
    // Standard numbers go on after the load: LLCStandards[0] is evaluated as number 4 and [1] as
    // number 5, while CompileLLC counts from 0. The expression gives the resistance in series with
    // the capacitor.
    k.LLCStandards[0] = T_LLC_Pars{"LLC 1", "0.1", 10e-12, 11e-12, 20e-12, 0, 0, true};
    k.LLCStandards[1] = T_LLC_Pars{"LLC 2", "c*1E12", 22e-12, 0, 0, 0, 0, true};
    k.CalExtModelType[0] = 0;
    k.CalExtModelExpr[0] = "c*1E12";
    ASSERT_TRUE(kitExpressions().CompileStandard(1).Ok);
    ASSERT_TRUE(kitExpressions().CompileLLC(0).Ok);
    ASSERT_TRUE(kitExpressions().CompileLLC(1).Ok);
    const double f = 100e6, w = 2 * std::numbers::pi * f;
    TComplex g;

    // the measured capacitance CM and no delay; with bit 256 the nominal C and the delay
    ASSERT_TRUE(kitExpressions().StandardAt(4, f, {}, g));
    // At 100 MHz, 11 pF is about -145i ohm and the nominal 10 pF about -159i ohm, so a mix-up of
    // the two shows clearly. The 20 ps delay, tested with bit 256, adds w * 20e-12 = 0.0126 rad
    // counter-clockwise.
    TComplex z = Cmplx(0.1, -1 / (w * 11e-12)), expected;
    core::ZToGamma(z, expected, 50);
    EXPECT_TRUE(Near(g, expected, 1e-12));
    ASSERT_TRUE(kitExpressions().StandardAt(4 + 256, f, {}, g));
    z = Cmplx(0.1, -1 / (w * 10e-12));
    core::ZToGamma(z, expected, 50);
    EXPECT_TRUE(Near(g, expected * Polar(1, w * 20e-12), 1e-12));
    EXPECT_DOUBLE_EQ(kitExpressions().Capacitance(), 10e-12);

    // the open sees the c of the standard evaluated last
    ASSERT_TRUE(kitExpressions().StandardAt(1, f, {}, g));
    // The open's text c*1E12 is taken directly as the reflection, so 10 pF shows as 10, and as 22
    // once LLC 2 has been evaluated. c is state kept between evaluations, so a standard that uses
    // it depends on the order of the calls.
    EXPECT_TRUE(Near(g, Cmplx(10, 0), 1e-12));
    ASSERT_TRUE(kitExpressions().StandardAt(5 + 256, f, {}, g));
    ASSERT_TRUE(kitExpressions().StandardAt(1, f, {}, g));
    EXPECT_TRUE(Near(g, Cmplx(22, 0), 1e-12));
}

TEST(KitModelFresh, VariableCIsZeroBeforeAnyLLCStandard) {
    CalKit k;
    k.CalExtModelExpr[0] = "1 + c";
    // A separate kit and evaluator, because the shared one may still hold a c from an earlier
    // standard.
    KitExpressions e(k);
    ASSERT_TRUE(e.CompileStandard(1).Ok);
    TComplex g;
    ASSERT_TRUE(e.StandardAt(1, 1e9, {}, g));
    EXPECT_EQ(g, Cmplx(1, 0));
}

TEST_F(KitModel, CompileErrorsGiveTheTextUpToTheErrorAndLeaveValuesAlone) {
    struct Case {
        int type;
        const char* expr;
        const char* upToError;
    };
    // Types 1 and 2 are compiled inside y2s( and z2s(, so the reported text starts with that
    // wrapper and not with what was typed. The comparison covers just the start of the reported
    // text.
    const Case cases[] = {
        {0, "1 + (2 *", "1 + (2"},
        {1, "3 $ 4", "y2s(3 "},
        {2, "foo(1)", "z2s(foo"},
    };
    for (const Case& c : cases) {
        kit().CalExtModelType[2] = c.type;
        kit().CalExtModelExpr[2] = c.expr;
        const KitCompileResult r = kitExpressions().CompileStandard(3);
        EXPECT_FALSE(r.Ok) << c.expr;
        EXPECT_EQ(r.TextToError.substr(0, std::string(c.upToError).size()), c.upToError) << c.expr;
        EXPECT_FALSE(r.Message.empty()) << c.expr;
        // A standard that did not compile makes StandardAt return false without writing g, so a
        // caller can preset a fallback.
        TComplex g = Cmplx(0.3, 0.4);
        EXPECT_FALSE(kitExpressions().StandardAt(3, 1e9, {}, g));
        EXPECT_EQ(g, Cmplx(0.3, 0.4)) << "the caller's value stays";
    }
    // the program's routine keeps the result for the dialog
    kit().CalExtModelType[0] = 0;
    kit().CalExtModelExpr[0] = "1 +";
    EXPECT_FALSE(CompileStandardExpr(1, false));
    // Standard 1 is stored at index 0, and the good compile below replaces the failed result.
    EXPECT_FALSE(kitCompileResults()[0].Ok);
    kit().CalExtModelExpr[0] = "1";
    EXPECT_TRUE(CompileStandardExpr(1, false));
    EXPECT_TRUE(kitCompileResults()[0].Ok);
}

// The main window's status bar.
class StatusWindow : public engine::SweepWindow {
public:
    // Keeps the messages in order, so a test can count how often the user was told.
    std::vector<std::string> shown;
    void ShowStatus(const std::string& text) override { shown.push_back(text); }
};

TEST_F(KitModel, AThruThatCannotBeEvaluatedCorrectsEveryPointWithTheIdealThru) {
    const int n = 6;
    ResetSharedState(n);
    StatusWindow window;
    engine::sweepGrid().Window = &window;
    CalibrationData& c = cal();
    engine::MeasurementData& m = engine::measurement();
    // The error box makes the raw data from known S-parameters, so the expected result is known
    // without a reference file. Measure takes and returns its values in the order S21, S11, S12,
    // S22.
    const ErrorBox box = SampleErrorBox(3);
    for (int i = 0; i < n; ++i) {
        m.Freq[i] = 1e8 * (i + 1);
        for (int k : {0, 2}) {
            const bool fwd = k == 0;
            c.CalOpen[k][i] = fwd ? box.Port1(Cmplx(1, 0)) : box.Port2(Cmplx(1, 0));
            c.CalShort[k][i] = fwd ? box.Port1(Cmplx(-1, 0)) : box.Port2(Cmplx(-1, 0));
            c.CalLoad[k][i] = fwd ? box.Port1(Cmplx(0, 0)) : box.Port2(Cmplx(0, 0));
        }
        TComplex thru[4], dut[4];
        box.Measure(Cmplx(1, 0), Cmplx(0, 0), Cmplx(1, 0), Cmplx(0, 0), thru);
        c.CalThru[0][i] = thru[0];
        c.CalThruMatch[0][i] = thru[1];
        c.CalThru[2][i] = thru[2];
        c.CalThruMatch[2][i] = thru[3];
        box.Measure(Cmplx(0.5, 0.1), Cmplx(0.2, 0), Cmplx(0.5, 0.1), Cmplx(0, 0.3), dut);
        for (int s = 0; s < 4; ++s)
            m.RawData[s][i] = dut[s];
    }
    kit().CalStandardModel = 2;
    kit().IdealStandards = false;
    // a thru text as a calibration file may bring it: it does not compile
    kit().CalExtModelThruTrans = "1 +* 2";
    EXPECT_FALSE(kitExpressions().CompileThru(0).Ok);
    EXPECT_TRUE(kitExpressions().CompileThru(1).Ok);
    // The thru that failed to compile does not count against this result.
    EXPECT_TRUE(CompileAllStandardExprs());
    ASSERT_TRUE(CalibrateBothPaths());
    // An uncompiled thru must neither throw nor stop the correction; the points fall back to T = 1
    // and R = 0. The second pass over the six points shows that the message is not repeated for
    // each point or each run.
    EXPECT_NO_THROW(CorrectAllPointsTwoPort());
    EXPECT_NO_THROW(CorrectAllPointsTwoPort());
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(Near(m.CalibratedS[0][i], Cmplx(0.5, 0.1), 1e-12)) << i;
        EXPECT_TRUE(Near(m.CalibratedS[1][i], Cmplx(0.2, 0), 1e-12)) << i;
        EXPECT_TRUE(Near(m.CalibratedS[3][i], Cmplx(0, 0.3), 1e-12)) << i;
    }
    ASSERT_EQ(window.shown, std::vector<std::string>{kThruNotCompiledText}) << "said once";

    // a thru that compiles again is used, and a later fault is reported again
    kit().CalExtModelThruTrans = "1";
    EXPECT_TRUE(kitExpressions().CompileThru(0).Ok);
    // Neither value is a possible fallback, so T = 1 afterwards proves that the newly compiled
    // text was evaluated.
    TComplex T = Cmplx(9, 9), R = Cmplx(9, 9);
    ThruStandardValue(0, T, R);
    EXPECT_EQ(T, Cmplx(1, 0));
    kit().CalExtModelThruRef = "deg(i)"; // compiles, fails at every point
    EXPECT_TRUE(kitExpressions().CompileThru(1).Ok);
    // ThruStandardValue leaves T and R alone when the evaluation fails, so the caller presets the
    // ideal thru as the fallback. The good compiles in between have rearmed the message, which
    // makes this the second one.
    T = Cmplx(1, 0);
    R = Cmplx(0, 0);
    ThruStandardValue(0, T, R);
    EXPECT_EQ(T, Cmplx(1, 0));
    EXPECT_EQ(R, Cmplx(0, 0));
    EXPECT_EQ(window.shown.size(), 2u);
}

TEST_F(KitModel, KeptThruValuesFollowEverythingTheThruDependsOn) {
    ResetSharedState(2);
    engine::MeasurementData& m = engine::measurement();
    CalKit& k = kit();
    k.CalStandardModel = 2;
    k.IdealStandards = false;
    k.CalExtModelThruTrans = "Mem1 + f/1E9";
    k.CalExtModelThruRef = "Mem4";
    ASSERT_TRUE(kitExpressions().CompileThru(0).Ok);
    ASSERT_TRUE(kitExpressions().CompileThru(1).Ok);
    auto thru = [](int i) {
        TComplex T = Cmplx(1, 0), R = Cmplx(0, 0);
        ThruStandardValue(i, T, R);
        return std::pair{T, R};
    };
    const double quarterTurnAt2GHz = 0.125e-9;
    struct Step {
        const char* change;
        std::function<void()> apply;
        TComplex T, R;
    };
    // The changes add up, each step keeping the earlier ones. T is 0 + 1 = 1, then 0.5 + 1 = 1.5,
    // then 0.5 + 2 = 2.5 at 2 GHz, then a quarter turn takes it to -2.5i, and the new text 2 gives
    // -2i. R follows Mem4 and ignores the delay.
    const Step steps[] = {
        {"none", [] {}, Cmplx(1, 0), Cmplx(0, 0)},
        {"Mem1", [&] { m.DataSpaces[4 * m.NPoints] = Cmplx(0.5, 0); }, Cmplx(1.5, 0), Cmplx(0, 0)},
        {"Mem4", [&] { m.DataSpaces[7 * m.NPoints] = Cmplx(0, 0.1); }, Cmplx(1.5, 0),
         Cmplx(0, 0.1)},
        {"grid", [&] { m.Freq[0] = 2e9; }, Cmplx(2.5, 0), Cmplx(0, 0.1)},
        {"delay", [&] { k.CalExtModelDelay[kThruDelayIndex] = quarterTurnAt2GHz; }, Cmplx(0, -2.5),
         Cmplx(0, 0.1)},
        {"kit",
         [&] {
             k.CalExtModelThruTrans = "2";
             ASSERT_TRUE(kitExpressions().CompileThru(0).Ok);
         },
         Cmplx(0, -2), Cmplx(0, 0.1)},
    };
    for (const Step& s : steps) {
        s.apply();
        // The first read must notice the change; the second may be answered from the kept values
        // and must agree with it.
        for (int twice = 0; twice < 2; ++twice) {
            const auto [T, R] = thru(0);
            EXPECT_TRUE(Near(T, s.T, 1e-12)) << s.change;
            EXPECT_TRUE(Near(R, s.R, 1e-15)) << s.change;
        }
    }
    // Point 1 stayed at 1 GHz, where 0.125 ns is an eighth of a turn: magnitude 2, angle -45°.
    EXPECT_TRUE(Near(thru(1).first, Polar(2, -std::numbers::pi / 4), 1e-12)) << "point 1, 1 GHz";
}

// Recalibration over a stored two-port measurement through a known error box.
class Recalibration : public KitModel {
protected:
    static constexpr int kPoints = 4;
    const ErrorBox box = SampleErrorBox(5);
    // In block order S21, S11, S12, S22, so dut[s] compares directly with CalibratedS[s].
    const TComplex dut[4] = {Cmplx(0.6, 0.1), Cmplx(0.3, -0.2), Cmplx(0.6, 0.1), Cmplx(-0.1, 0.2)};

    void SetUp() override {
        ResetSharedState(kPoints);
        core::mainWindow().FirstFormCreate = false;
        CalibrationData& c = cal();
        engine::MeasurementData& m = engine::measurement();
        for (int i = 0; i < kPoints; ++i) {
            m.Freq[i] = 1e8 * (i + 1);
            c.CalOpen[0][i] = c.CalOpen[2][i] = box.Port1(Cmplx(1, 0));
            c.CalShort[0][i] = c.CalShort[2][i] = box.Port1(Cmplx(-1, 0));
            c.CalLoad[0][i] = c.CalLoad[2][i] = box.Port1(Cmplx(0, 0));
            // Path 2 must end with the port 2 values; the chained assignments above wrote port 1
            // values there first.
            c.CalOpen[2][i] = box.Port2(Cmplx(1, 0));
            c.CalShort[2][i] = box.Port2(Cmplx(-1, 0));
            c.CalLoad[2][i] = box.Port2(Cmplx(0, 0));
            TComplex thru[4], raw[4];
            box.Measure(Cmplx(1, 0), Cmplx(0, 0), Cmplx(1, 0), Cmplx(0, 0), thru);
            c.CalThru[0][i] = thru[0];
            c.CalThruMatch[0][i] = thru[1];
            c.CalThru[2][i] = thru[2];
            c.CalThruMatch[2][i] = thru[3];
            box.Measure(dut[0], dut[1], dut[2], dut[3], raw);
            for (int s = 0; s < 4; ++s)
                m.RawData[s][i] = raw[s];
        }
        CalibrateBothPaths();
        // Copied after CalibrateBothPaths, because that call sets the active bits.
        c.CalMeasured = c.CalActive;
    }
    void TearDown() override {
        core::mainWindow().FirstFormCreate = true;
        KitModel::TearDown();
    }
};

TEST_F(Recalibration, DisplayOptionChoosesBetweenS11AndTheFullCorrection) {
    engine::MeasurementData& m = engine::measurement();
    // the one-port corrected S11 sees the device through the other port's load match
    TComplex oneport;
    // Options 0 and 2 must recalculate S11 alone with the one-port correction, option 3 the four
    // parameters. The fill with 9 + 9i marks values that were not written, which is how the S21
    // check tells that the full correction did not run.
    for (int option : {0, 2, 3}) {
        cal().CalOptDisplay = option;
        for (auto& s : m.CalibratedS)
            std::fill(s.begin(), s.end(), Cmplx(9, 9));
        Recalibrate(true);
        for (int i = 0; i < kPoints; ++i) {
            if (option < 3) {
                CorrectReflectionValue(m.RawData[1][i], i, oneport);
                EXPECT_TRUE(Near(m.CalibratedS[1][i], oneport, 1e-12)) << option;
                // The one-port value still contains the signal that crosses the device, reflects
                // at the other port and comes back, so it has to differ from the true S11.
                EXPECT_FALSE(Near(m.CalibratedS[1][i], dut[1], 1e-3)) << option;
                EXPECT_EQ(m.CalibratedS[0][i], Cmplx(9, 9)) << "only S11 at " << option;
                // Block 1 of the data spaces holds S11 and must receive the same value.
                EXPECT_EQ(m.DataSpaces[m.NPoints + i], m.CalibratedS[1][i]);
            } else {
                for (int s = 0; s < 4; ++s)
                    EXPECT_TRUE(Near(m.CalibratedS[s][i], dut[s], 1e-12)) << s;
            }
        }
    }
}

TEST_F(Recalibration, WithoutAMeasurementRaisesAndStillSolvesTheTerms) {
    engine::measurement().RawData[1].clear();
    // Zeroed so that a nonzero value afterwards shows that the terms were solved although the
    // missing raw S11 raised an error. The argument decides about the error: with false, the same
    // state raises nothing.
    cal().ReflTermA[0][0] = Cmplx(0, 0);
    try {
        Recalibrate(true);
        FAIL() << "no error raised";
    } catch (const core::UserError& e) {
        EXPECT_STREQ(e.what(), "No Measurement data availabe!");
    }
    EXPECT_NE(cal().ReflTermA[0][0], Cmplx(0, 0));
    EXPECT_NO_THROW(Recalibrate(false));
}

} // namespace
