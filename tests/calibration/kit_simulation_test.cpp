// The kit dialog's evaluation tools: the measurement simulation (a device in f and w measured
// through the present error terms and corrected again) and the evaluation set-up (stored
// measurements of open, short, load and a device, re-corrected at every kit change).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cal_test_support.h"
#include "calibration/cal_data.h"
#include "calibration/error_terms.h"
#include "calibration/measurement_simulation.h"
#include "core/alert_beep.h"
#include "core/common_settings.h"
#include "core/number_format.h"
#include "engine/measurement_data.h"
#include "kit_dialog_fixture.h"
#include "tests/files/import_fixture.h"

namespace {

using namespace calibration;
using namespace caltest;

// Runs the kit dialog's two evaluation tools on measurements computed from known error boxes and
// devices, so that the results have a known answer. In the MeasurementSimulation tests Grid sets
// the frequencies, Calibrate or a vector file fills in the standards' measurements, SetDevice
// enters the four expressions, and a click on Button4 fills RawData and CalibratedS. The
// KitEvaluation tests write one-port files, queue the answers to the dialog's questions and click
// Panel5. Kit, calibration and measurement are shared objects outside the fixtures, so the order
// of the set-up matters.
TComplex ZToS(TComplex z) {
    return (z - Cmplx(50, 0)) / (z + Cmplx(50, 0));
}

// The device of the round trips, as the expressions below give it.
struct Device {
    const char* texts[4]; // S11, S21, S12, S22
    // Has to give the same values as texts[s], with f in Hz: the tests enter the texts and compare
    // the outcome with this function.
    TComplex (*at)(int s, double f);
};

TComplex SampleDevice(int s, double f) {
    const double w = 2 * std::numbers::pi * f;
    switch (s) {
    case 0:
        return ZToS(Cmplx(10, w * 2e-9));
    case 1:
        return Polar(0.7, -w * 3e-10);
    case 2:
        return Polar(0.6, -w * 3e-10);
    default:
        return Cmplx(0.1, 0.2 * f / 1e9);
    }
}

const Device kDevice{
    {"z2s(10+i*w*2E-9)", "0.7*exp(-i*w*3E-10)", "0.6*exp(-i*w*3E-10)", "0.1+0.2*i*f/1E9"},
    SampleDevice};

class MeasurementSimulation : public CalSettingsDialog {
protected:
    void SetUp() override {
        CalSettingsDialog::SetUp();
        ShowAt(1);
        form->PageControl1->setCurrentWidget(form->CalSim);
    }
    // A grid of the given frequencies; the ideal kit.
    void Grid(const std::vector<double>& f) {
        // Grid has to run before Calibrate, whose loop goes over Points(). The list must not be
        // empty, as its front and back are read.
        ResetSharedState(static_cast<int>(f.size()));
        engine::measurement().Freq = f;
        engine::measurement().FStart = f.front();
        engine::measurement().FStop = f.back();
    }
    int Points() const { return engine::measurement().NPoints; }
    // Both paths measured through SampleErrorBox(i) with the ideal kit and a flush thru; the
    // thru and thru match in the master slots when thruFromMaster.
    void Calibrate(bool thruFromMaster) {
        CalibrationData& c = cal();
        // Index 0 is the forward path and 2 the reverse one; 1 and 3 are their master slots. Just
        // the thru data move there, open, short and load don't.
        const size_t tf = thruFromMaster ? 1 : 0, tr = thruFromMaster ? 3 : 2;
        for (int i = 0; i < Points(); ++i) {
            const ErrorBox box = SampleErrorBox(i);
            const auto at = static_cast<size_t>(i);
            c.CalOpen[0][at] = box.Port1(Cmplx(1, 0));
            c.CalShort[0][at] = box.Port1(Cmplx(-1, 0));
            c.CalLoad[0][at] = box.Port1(Cmplx(0, 0));
            c.CalOpen[2][at] = box.Port2(Cmplx(1, 0));
            c.CalShort[2][at] = box.Port2(Cmplx(-1, 0));
            c.CalLoad[2][at] = box.Port2(Cmplx(0, 0));
            TComplex thru[4];
            // Arguments and results both go S21, S11, S12, S22, so thru[0] and thru[2] are
            // transmissions, thru[1] and thru[3] matches.
            box.Measure(Cmplx(1, 0), Cmplx(0, 0), Cmplx(1, 0), Cmplx(0, 0), thru);
            c.CalThru[tf][at] = thru[0];
            c.CalThruMatch[tf][at] = thru[1];
            c.CalThru[tr][at] = thru[2];
            c.CalThruMatch[tr][at] = thru[3];
        }
        // With a master thru the paths' own flags hold the reflection standards alone, and the
        // thru has to be found through the master flags set below.
        const int current = thruFromMaster ? kCalReflectionSet : kCalOnePathSet;
        c.CalMeasured = c.CalActive = {current, 0, current, 0};
        if (thruFromMaster) {
            c.MasterCalMeasured = c.MasterCalActive = {kCalThruAndMatch, kCalThruAndMatch};
            c.MasterCalLoaded = true;
        }
        // The terms are computed for the path in CalDirection. Path 0 comes last, so the
        // calibration is left in the forward direction.
        for (int k : {2, 0}) {
            c.CalDirection = k;
            CalcIdealReflectionTerms();
        }
    }
    void SetDevice(const char* const texts[4]) {
        for (size_t k = 0; k < 4; ++k)
            form->ES[k]->setText(QString::fromUtf8(texts[k]));
    }
    std::string Status() { return form->StatusBar1->currentMessage().toStdString(); }
};

TEST_F(MeasurementSimulation, AThruCorrectsToAPerfectThruOnAllFourTraces) {
    Grid({1e6, 5e8, 1e9, 2e9});
    Calibrate(false);
    // Entered as S11, S21, S12, S22, while perfect below follows the traces' order S21, S11, S12,
    // S22.
    const char* thru[4] = {"0", "1", "1", "0"};
    SetDevice(thru);
    Find<QPushButton>("Button4")->click();
    EXPECT_EQ(Status(), "12 term available.");
    const engine::MeasurementData& m = engine::measurement();
    const TComplex perfect[4] = {Cmplx(1, 0), Cmplx(0, 0), Cmplx(1, 0), Cmplx(0, 0)};
    for (int i = 0; i < Points(); ++i)
        for (size_t s = 0; s < 4; ++s) {
            EXPECT_TRUE(Near(m.CalibratedS[s][static_cast<size_t>(i)], perfect[s], 1e-12))
                << "S" << s << " point " << i;
            // The traces lie one after another in DataSpaces: with 4 points, trace 1 at point 2 is
            // element 6.
            EXPECT_TRUE(
                Near(m.DataSpaces[s * static_cast<size_t>(Points()) + i], perfect[s], 1e-12));
        }
}

// The simulated raw data are what the error boxes measure on the device, and the correction
// gives the device back: on a linear and a logarithmic grid (the device at each point's own
// frequency), and with the thru from the master calibration.
TEST_F(MeasurementSimulation, DeviceExpressionsComeBackThroughTheCorrection) {
    struct Case {
        const char* name;
        bool logarithmic;
        bool thruFromMaster;
    };
    const Case cases[] = {
        {"linear", false, false}, {"logarithmic", true, false}, {"master thru", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = 21;
        std::vector<double> f(n);
        // Both grids run from 1 MHz to 2 GHz but differ in between: at i = 10 the linear one is at
        // 1000.5 MHz, the logarithmic one at 44.7 MHz. A simulation that took the points as evenly
        // spaced would fail the second case.
        for (int i = 0; i < n; ++i)
            f[static_cast<size_t>(i)] =
                c.logarithmic ? 1e6 * std::pow(2000.0, i / 20.0) : 1e6 + (2e9 - 1e6) * i / 20.0;
        Grid(f);
        Calibrate(c.thruFromMaster);
        SetDevice(kDevice.texts);
        Find<QPushButton>("Button4")->click();
        ASSERT_EQ(Status(), "12 term available.");
        const engine::MeasurementData& m = engine::measurement();
        for (int i = 0; i < n; ++i) {
            const double fi = f[static_cast<size_t>(i)];
            TComplex raw[4];
            SampleErrorBox(i).Measure(kDevice.at(1, fi), kDevice.at(0, fi), kDevice.at(2, fi),
                                      kDevice.at(3, fi), raw);
            const int order[4] = {1, 0, 2, 3}; // CalibratedS order S21, S11, S12, S22
            for (size_t s = 0; s < 4; ++s) {
                const auto at = static_cast<size_t>(i);
                // The raw data need their own check, since an error made alike in simulating and
                // in correcting would cancel in CalibratedS.
                EXPECT_TRUE(Near(m.RawData[s][at], raw[s], 1e-10)) << "raw " << s << " at " << i;
                EXPECT_TRUE(Near(m.CalibratedS[s][at], kDevice.at(order[s], fi), 1e-9))
                    << "S" << s << " at " << i;
            }
        }
    }
}

// The expected raw data come from a file here and not from SampleErrorBox, so this test doesn't
// depend on that helper.
TEST_F(MeasurementSimulation, RawDataEqualScikitRfTwelveTermEmbed) {
    std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/tests/calibration/simulation_vectors.txt");
    ASSERT_TRUE(in) << "simulation_vectors.txt";
    std::vector<std::string> texts;
    std::vector<std::vector<double>> points;
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "EXPR") {
            std::string name, text;
            // The name is read and dropped, so the file has to give its expressions in the order
            // S11, S21, S12, S22. As they are read as single words, they can't contain blanks.
            s >> name >> text;
            texts.push_back(text);
        } else if (tag == "POINT") {
            std::vector<double> v;
            for (double x; s >> x;)
                v.push_back(x);
            // One frequency and fourteen complex numbers make 29. Text that is not a number ends
            // the loop above early and is caught here.
            ASSERT_EQ(v.size(), 29u);
            points.push_back(v);
        }
    }
    ASSERT_EQ(texts.size(), 4u);
    ASSERT_FALSE(points.empty());
    std::vector<double> f;
    for (const auto& p : points)
        f.push_back(p[0]);
    Grid(f);
    CalibrationData& c = cal();
    // Complex number k has its real part at 1 + 2k and its imaginary part right after: k = 13 is
    // p[27] and p[28]. Numbers 0 to 9 are the standards' measurements, 10 to 13 the expected raw
    // data.
    auto cx = [](const std::vector<double>& p, int k) { return Cmplx(p[1 + 2 * k], p[2 + 2 * k]); };
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& p = points[i];
        c.CalOpen[0][i] = cx(p, 0);
        c.CalShort[0][i] = cx(p, 1);
        c.CalLoad[0][i] = cx(p, 2);
        c.CalOpen[2][i] = cx(p, 3);
        c.CalShort[2][i] = cx(p, 4);
        c.CalLoad[2][i] = cx(p, 5);
        c.CalThruMatch[0][i] = cx(p, 6);
        c.CalThru[0][i] = cx(p, 7);
        c.CalThru[2][i] = cx(p, 8);
        c.CalThruMatch[2][i] = cx(p, 9);
    }
    c.CalMeasured = c.CalActive = {kCalOnePathSet, 0, kCalOnePathSet, 0};
    for (int k : {2, 0}) {
        c.CalDirection = k;
        CalcIdealReflectionTerms();
    }
    const char* device[4] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str(),
                             texts[3].c_str()};
    SetDevice(device);
    Find<QPushButton>("Button4")->click();
    const engine::MeasurementData& m = engine::measurement();
    const int column[4] = {11, 10, 12, 13}; // RawData order S21, S11, S12, S22
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t s = 0; s < 4; ++s)
            EXPECT_TRUE(Near(m.RawData[s][i], cx(points[i], column[s]), 1e-10))
                << "raw " << s << " at " << i;
}

TEST_F(MeasurementSimulation, WithoutACompleteSetOnlyTheStatusChanges) {
    Grid({1e6, 1e9});
    Calibrate(false);
    // CalMeasured keeps the full set from Calibrate, so the missing active bit alone has to stop
    // the simulation.
    cal().CalActive[2] = kCalReflectionSet | kCalThruBit; // no reverse thru match
    // A marker that a simulation would overwrite.
    engine::measurement().RawData[1].assign(2, Cmplx(0.25, 0));
    SetDevice(kDevice.texts);
    Find<QPushButton>("Button4")->click();
    EXPECT_EQ(Status(), "12 term NOT available.");
    EXPECT_EQ(engine::measurement().RawData[1][1].Re, 0.25);
}

TEST_F(MeasurementSimulation, CompileErrorsShowTheTextUpToTheErrorBeepAndFocus) {
    Grid({1e6, 1e9});
    Calibrate(false);
    engine::measurement().RawData[0].assign(2, Cmplx(0.5, 0));
    SetDevice(kDevice.texts);
    form->ES[1]->setText(QStringLiteral("0.9*exp(-i*w*"));
    int beeps = core::AlertBeepCount();
    Find<QPushButton>("Button4")->click();
    // With 0 as its start, rfind finds a match at the beginning or none, so the label has to begin
    // with this text; what follows it is left open.
    EXPECT_EQ(Find<QLabel>("LSErr1")->text().toStdString().rfind("0.9*exp(-i*w", 0), 0u);
    EXPECT_FALSE(Find<QLabel>("LSErr2")->text().isEmpty());
    EXPECT_GT(core::AlertBeepCount(), beeps);
    EXPECT_EQ(form->focusWidget(), form->ES[1]);
    EXPECT_EQ(engine::measurement().RawData[0][0].Re, 0.5) << "nothing simulated";

    // CR checks one edit with the simulation's own variables: f and w, nothing else
    struct Case {
        const char* text;
        bool ok;
    };
    // An LLC standard's ESR expression knows c, but this one does not. The first case also has to
    // clear the message left by the failed click above.
    const Case cases[] = {{"1/(f+w)", true}, {"c*1E12", false}, {"Mem1", false}, {"1/(f+", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QLineEdit* e = Find<QLineEdit>("ES12");
        e->setText(QString::fromUtf8(c.text));
        // Taken anew for each case, since the counter runs on through the test.
        beeps = core::AlertBeepCount();
        emit e->returnPressed();
        EXPECT_EQ(Find<QLabel>("LSErr2")->text().isEmpty(), c.ok);
        EXPECT_EQ(core::AlertBeepCount() > beeps, !c.ok);
    }
}

TEST_F(MeasurementSimulation, EditsAreKeptInTheSettingsAtEachKeyRelease) {
    QLineEdit* e = Find<QLineEdit>("ES21");
    e->setFocus();
    // Key events are needed here, as setText sends no key release. The typed text is added to the
    // 1 already in the edit.
    QTest::keyClicks(e, "*0.5");
    EXPECT_EQ(kitSimulation().Sim21, "1*0.5");
    EXPECT_EQ(kitSimulation().Sim11, "0");

    core::CommonSettings settings;
    RegisterKitSimulationSettings(settings);
    const std::string text = settings.Text();
    EXPECT_NE(text.find("Sim11=0\r\nSim21=1*0.5\r\nSim12=1\r\nSim22=0\r\n"), std::string::npos);
    RegisterKitSimulationSettings(core::commonSettings());
    // Reset before loading, so the value checked next has to come from the text.
    kitSimulation() = KitSimulationSettings{};
    core::LoadCommonSettingsText(text);
    EXPECT_EQ(kitSimulation().Sim21, "1*0.5");
    form->hide();
    form->show(); // activation shows the settings
    EXPECT_EQ(e->text().toStdString(), "1*0.5");
}

// ---- the evaluation set-up ------------------------------------------------------------------

class KitEvaluation : public importtest::Import {
protected:
    void SetUp() override {
        Import::SetUp();
        // These objects outlive a test, so they are put back to defaults before the form is
        // created. Import::SetUp runs first because the calibration arrays take their size from
        // the measurement's point count.
        cal() = CalibrationData{};
        kit() = CalKit{};
        kitTools() = KitTools{};
        ResizeCalibrationArrays(cal(), engine::measurement().NPoints);
        CreateFormCalSettings();
        form = FormCalSettings();
        // With model 0 and no ideal standards the kit's load resistance counts, which the first
        // test then changes.
        kit().CalStandardModel = 0;
        kit().IdealStandards = false;
        form->show();
    }
    void TearDown() override {
        // Recalibration is switched off while the form still exists, and the form goes before the
        // base fixture is taken down.
        form->CheckRecal->setChecked(false);
        kitTools().Realtime = false;
        form->hide();
        DestroyFormCalSettings();
        Import::TearDown();
        cal() = CalibrationData{};
        kit() = CalKit{};
    }
    // A one-port file of the values through SampleErrorBox(i), 1..points MHz.
    std::string File(const std::string& name, TComplex (*g)(int), int points = 5) {
        // The header announces MHz, real and imaginary parts and 50 ohm; the line for i = 0 starts
        // with 1, for 1 MHz.
        std::string text = "# MHz S RI R 50\r\n";
        for (int i = 0; i < points; ++i) {
            const TComplex m = SampleErrorBox(i).Port1(g(i));
            text += std::to_string(i + 1) + " " + core::FloatToStr(m.Re) + " " +
                    core::FloatToStr(m.Im) + "\r\n";
        }
        return Write(name, text);
    }
    void Queue(const std::string& file) {
        // Each file takes two prompts, the message and then the file choice, so the answers are
        // queued in that order.
        prompt_.queueAnswer(core::mrOk);
        prompt_.queueFile(file);
    }
    TFormCalSettings* form = nullptr;
};

TComplex Open(int) {
    return Cmplx(1, 0);
}
TComplex Short(int) {
    return Cmplx(-1, 0);
}
TComplex Load45(int) { // the actual load: 45 ohm
    return ZToS(Cmplx(45, 0));
}
// Over five points the magnitude goes from 0.3 to 0.7 and the phase from -1 to 0.6 rad, so
// mixed-up points would show.
TComplex Dut(int i) {
    return Polar(0.3 + 0.1 * i, 0.4 * i - 1);
}

TEST_F(KitEvaluation, FourFilesLeaveRecalibrationOnAndKitEditsRecorrectS11) {
    Queue(File("open.s1p", Open));
    Queue(File("short.s1p", Short));
    Queue(File("load.s1p", Load45));
    Queue(File("dut.s1p", Dut));
    QTest::mouseClick(form->Panel5, Qt::LeftButton);
    EXPECT_EQ(prompt_.pendingAnswers(), 0u);
    // Four files with a message and a file choice each give 8 records; number 6 is the fourth
    // message.
    ASSERT_EQ(prompt_.records().size(), 8u);
    EXPECT_EQ(prompt_.records()[0].message.text,
              "Select S-parameter file (s1p) of \"OPEN\" measurement!");
    EXPECT_EQ(prompt_.records()[0].message.caption, "Loading cal standard measurements");
    EXPECT_EQ(prompt_.records()[6].message.text,
              "Select S-parameter file (s1p) of \"DUT\" measurement!");
    EXPECT_TRUE(form->CheckRecal->isEnabled());
    EXPECT_TRUE(form->CheckRecal->isChecked());
    EXPECT_FALSE(form->CheckGen->isChecked());
    EXPECT_EQ(cal().CalActive[0], kCalReflectionSet);
    EXPECT_EQ(cal().CalMeasured[0], kCalReflectionSet);

    // the kit's 50 ohm load is wrong: the device is off; 45 ohm corrects it exactly
    auto deviceError = [] {
        double worst = 0;
        for (int i = 0; i < 5; ++i)
            worst = std::max(worst, Abs(Block(1, i) - Dut(i)));
        return worst;
    };
    // A 45 ohm load reflects -5/95 = -0.0526, but the kit takes it for 0 until the edit below.
    EXPECT_GT(deviceError(), 1e-3);
    QLineEdit* r = form->EditLoadR;
    // Setting the text is enough to correct the data again; no editingFinished is sent.
    r->setText(QStringLiteral("45"));
    EXPECT_LT(deviceError(), 1e-9);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(
            Near(engine::measurement().CalibratedS[1][static_cast<size_t>(i)], Dut(i), 1e-9));
}

TEST_F(KitEvaluation, AFileOfAnotherPointCountStopsAndKeepsWhatWasLoaded) {
    Queue(File("open.s1p", Open));
    // Four points against the five of the open's file.
    Queue(File("short4.s1p", Short, 4));
    QTest::mouseClick(form->Panel5, Qt::LeftButton);
    EXPECT_EQ(form->StatusBar1->currentMessage().toStdString(), "Error while loading file.");
    EXPECT_EQ(prompt_.records().size(), 4u) << "no question after the failure";
    EXPECT_FALSE(form->CheckRecal->isChecked());
    const TComplex open0 = SampleErrorBox(0).Port1(Cmplx(1, 0));
    EXPECT_TRUE(Near(cal().CalOpen[0][0], open0, 1e-12));
    // Still the zero from SetUp: the refused file's first value was not stored.
    EXPECT_EQ(cal().CalShort[0][0].Re, 0.0);

    // Cancel at the first question changes nothing
    prompt_.clear();
    // A value to be kept: a run that cleared the flags before its first question would lose it.
    cal().CalActive[0] = kCalReflectionSet;
    prompt_.queueAnswer(core::mrCancel);
    QTest::mouseClick(form->Panel5, Qt::LeftButton);
    EXPECT_EQ(cal().CalActive[0], kCalReflectionSet);
    EXPECT_EQ(prompt_.records().size(), 1u);
}

} // namespace
