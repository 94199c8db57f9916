// "Cal with box" against the simulated instrument: the calibration box's stand-in lies in the
// program folder as "Tobrin.so" and, each time the program switches it, rewrites the
// simulator's device file with that standard, so the box run measures real standards through
// the simulator's "typical" error box. The instrument has an automatic test set: the run
// measures short, open, load, thru and thru match forward, then the same five in reverse,
// with the main window's own sweep-done handling reporting each step to the dialog. The
// two-port measured afterwards must match the device. Runs under tests/support/with-sim
// (ctest's e2e.cal_box_with_sim) and is skipped elsewhere.

#include "app/form_main.h"
#include "app/forms.h"
#include "calibration/cal_box.h"
#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/error_correction.h"
#include "calibration/error_terms.h"
#include "calibration/full_cal_dialog.h"
#include "calibration/kit_expressions.h"
#include "calibration/standard_measurement.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/prompt.h"
#include "display/trace_model.h"
#include "engine/measurement_data.h"
#include "engine/multiport_acquisition.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/usb_requests.h"
#include "tests/support/fake_tobrin.h"
#include "tests/support/sim_window_sweep.h"
#include "tests/support/test_env.h"

#include <QToolButton>
#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Cx = std::complex<double>;
using SMatrix = std::array<Cx, 4>; // S11, S21, S12, S22

// The device: its parameters at 0.5 and 10 MHz, linear in between (as the simulator
// interpolates).
const SMatrix kDeviceLow{Cx{0.3, 0.1}, Cx{0.8, -0.1}, Cx{0.7, 0.05}, Cx{-0.2, 0.1}};
const SMatrix kDeviceHigh{Cx{-0.2, 0.4}, Cx{0.5, 0.5}, Cx{0.4, 0.3}, Cx{0.1, -0.3}};

Cx DeviceAt(double hz, size_t column) {
    const double t = (hz / 1e6 - 0.5) / (10 - 0.5);
    return kDeviceLow[column] + t * (kDeviceHigh[column] - kDeviceLow[column]);
}

std::string DeviceTable() {
    std::ostringstream text;
    text.precision(12);
    text << "# MHz S RI R 50\r\n";
    for (auto [mhz, s] : {std::pair{0.5, kDeviceLow}, std::pair{10.0, kDeviceHigh}}) {
        text << mhz;
        for (Cx v : s)
            text << ' ' << v.real() << ' ' << v.imag();
        text << "\r\n";
    }
    return text.str();
}

constexpr int kPoints = 30;

class CalBoxWithSim : public simtest::WindowSweepTest {
protected:
    void ResetMore() override {
        calibration::DestroyFormCalFull();
        calibration::UnloadTobrinDLL();
        core::forms().FormMain = nullptr;
        for (const char* v :
             {"ZELK_SIM_ERRORBOX", "ZELK_TOBRIN_SIM", "ZELK_TOBRIN_LOG", "ZELK_TOBRIN_STANDARDS"})
            unsetenv(v);
        calibration::kit() = calibration::CalKit{};
        core::mainWindow().FirstFormCreate = true;
        core::SetPrompt(previousPrompt);
    }

    // The instrument with its automatic test set and the path control "S11 = high" (settings
    // word 11, the polarity of the path bits the program starts with), the box's stand-in in
    // the program folder, the main window idle and the calibration dialog created.
    void Prepare() {
        const std::string home = testenv::UseFreshProgramFolder();
        testenv::InstallFakeTobrin(home);
        log = home + "box.log";
        device = home + "device.s2p";
        testenv::WriteFile(device, DeviceTable());
        setenv("ZELK_SIM_ERRORBOX", "typical", 1);
        setenv("ZELK_TOBRIN_SIM", "1", 1);
        setenv("ZELK_TOBRIN_LOG", log.c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(OpenSimInstrument(device, "11"));
        ASSERT_NO_FATAL_FAILURE(SetGrid(kPoints));
        ASSERT_NO_FATAL_FAILURE(FindSoundDevice());
        core::InstrumentSettings& s = core::instrumentSettings();
        s.TestSetAvailable = true;
        s.TestSetAuto = true;
        s.TestSetDelay = 10;

        display::TraceSettings& t = display::traces();
        for (int i = 1; i <= 6; ++i) {
            t.TraceEnabled[static_cast<size_t>(i)] = i <= 4;
            t.TraceType[static_cast<size_t>(i)] = i - 1; // S21, S11, S12, S22
        }
        calibration::kit() = calibration::CalKit{}; // ideal standards
        previousPrompt = core::SetPrompt(&answers);
        CreateMainWindow();
        core::forms().FormMain = form.get();
        calibration::CreateFormCalFull();
    }

    bool Idle() const {
        return !form->SpeedButtonSweep->isChecked() &&
               engine::sweepControl().SweepState == engine::kSweepIdle &&
               !engine::sweepControl().MainCaptureActive;
    }

    // A box run to its end, both directions calibrated.
    void CalibrateWithBox() {
        calibration::ShowFormCalFull();
        calibration::TFormCalFull* dialog = calibration::FormCalFull();
        ASSERT_TRUE(calibration::calBox().TobrinDLLLoaded);
        dialog->FormKeyPress('M');
        ASSERT_TRUE(RunUntil(
            [&] { return dialog->BoxStep == calibration::TFormCalFull::kNoBoxRun && Idle(); },
            120000))
            << form->StatusText();
        dialog->close();
        answers.clear();
    }

    std::vector<ZelkSimTransfer> Starts() {
        std::vector<ZelkSimTransfer> out;
        for (const ZelkSimTransfer& t : Transfers())
            if (t.request == engine::USBReqStartSweep) out.push_back(t);
        return out;
    }

    std::string log, device;
    core::ScriptedPrompt answers;
    core::Prompt* previousPrompt = nullptr;
};

TEST_F(CalBoxWithSim, CalWithBoxMeasuresBothDirectionsAndTheDeviceComesOutRight) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    calibration::ShowFormCalFull(); // its activation scans for the box
    calibration::TFormCalFull* dialog = calibration::FormCalFull();
    ASSERT_TRUE(calibration::calBox().TobrinDLLLoaded);
    EXPECT_EQ(dialog->windowTitle().toStdString(),
              "Full Calibration - The BOX Available. Press \"m\" key to run The BOX.");

    ClearLog();
    dialog->FormKeyPress('M');
    ASSERT_TRUE(RunUntil(
        [&] { return dialog->BoxStep == calibration::TFormCalFull::kNoBoxRun && Idle(); }, 120000))
        << "box step " << int(dialog->BoxStep) << ", " << form->StatusText();
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_EQ(answers.records()[0].message.text, "Zelk successfully calibrated with The BOX!");
    EXPECT_EQ(testenv::LoggedCalls(log, "_SetSOLT"),
              (std::vector<int>{0, 1, 2, 3, 3, 0, 1, 2, 3, 3}));
    // One sweep per standard, the first five forward, the other five reverse (the settings
    // word's test-set polarity is "forward = high").
    const auto starts = Starts();
    ASSERT_EQ(starts.size(), 10u);
    for (size_t k = 0; k < starts.size(); ++k)
        EXPECT_EQ((starts[k].value & 2) != 0, k < 5) << "sweep " << k;
    const calibration::CalibrationData& c = calibration::cal();
    constexpr int kBoxSet = 1 | 2 | 4 | 16 | 32;
    EXPECT_EQ(c.CalMeasured[0] & kBoxSet, kBoxSet);
    EXPECT_EQ(c.CalMeasured[2] & kBoxSet, kBoxSet);
    dialog->close();
    EXPECT_FALSE(calibration::calBox().TobrinDLLLoaded);

    // The device, all four parameters in one run.
    testenv::WriteFile(device, DeviceTable());
    form->SpeedButtonSweep->setChecked(true);
    form->SpeedButtonSweepClick();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }, 60000)) << form->StatusText();
    EXPECT_EQ(form->StatusText(), "Sweep Progress = 100%");

    // CalibratedS is ordered like RawData: S21, S11, S12, S22.
    constexpr std::array<size_t, 4> column = {1, 0, 2, 3};
    const engine::MeasurementData& m = engine::measurement();
    double rawOff = 0;
    for (size_t k = 0; k < 4; ++k) {
        for (size_t i = 0; i < kPoints; ++i) {
            SCOPED_TRACE(::testing::Message() << "parameter " << k << " point " << i);
            const Cx want = DeviceAt(m.Freq[i], column[k]);
            const Cx got{m.CalibratedS[k][i].Re, m.CalibratedS[k][i].Im};
            const Cx raw{m.RawData[k][i].Re, m.RawData[k][i].Im};
            EXPECT_NEAR(std::abs(got), std::abs(want), 1e-3);
            EXPECT_NEAR(std::arg(got / want) * 180 / std::numbers::pi, 0.0, 0.1);
            rawOff = std::max(rawOff, std::abs(raw - want));
        }
    }
    // Without the correction the error box is plain to see.
    EXPECT_GT(rawOff, 0.05);
}

// The guided two-port acquisition with the full two-port correction (CalOptSPar 3): the
// two-port buffers hold the device, not what the error box makes of it.
TEST_F(CalBoxWithSim, CorrectedTwoPortAcquisition) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    ASSERT_NO_FATAL_FAILURE(CalibrateWithBox());
    calibration::cal().CalOptSPar = 3;
    testenv::WriteFile(device, DeviceTable());
    answers.queueAnswer(core::mrOk);
    form->toMemory1Click();
    ASSERT_TRUE(RunUntil(
        [&] {
            return Idle() && form->isEnabled() &&
                   form->StatusText() == "S-parameters acquired successfully";
        },
        60000))
        << form->StatusText();
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_EQ(answers.records()[0].message.text, "Terminal 1 <=> Terminal 2");
    const engine::MeasurementData& m = engine::measurement();
    ASSERT_EQ(m.S2PBufferFwd.size(), 2u * kPoints);
    // Forward: S21 then S11; reverse: S12 then S22 (device columns S11, S21, S12, S22).
    for (size_t i = 0; i < kPoints; ++i) {
        SCOPED_TRACE(::testing::Message() << "point " << i);
        const auto cx = [](const core::TComplex& v) { return Cx{v.Re, v.Im}; };
        const std::array<std::pair<Cx, size_t>, 4> got = {{{cx(m.S2PBufferFwd[i]), 1},
                                                           {cx(m.S2PBufferFwd[kPoints + i]), 0},
                                                           {cx(m.S2PBufferRev[i]), 2},
                                                           {cx(m.S2PBufferRev[kPoints + i]), 3}}};
        for (const auto& [value, column] : got) {
            const Cx want = DeviceAt(m.Freq[i], column);
            EXPECT_NEAR(std::abs(value), std::abs(want), 1e-3) << "column " << column;
            EXPECT_NEAR(std::arg(value / want) * 180 / std::numbers::pi, 0.0, 0.1)
                << "column " << column;
        }
    }
}

// The box's own standards, as a kit of the arbitrary model describes them: an open of 20 pF
// behind a 1 ns offset, a short of 50 nH behind 0.5 ns, a load of 55 ohm (on both ports), and
// a thru of 1.5 ns (k: 0 short, 1 open, 2 load, 3 thru; S11, S21, S12, S22).
SMatrix BoxStandard(int k, double hz) {
    const double w = 2 * std::numbers::pi * hz;
    auto gamma = [](Cx z) { return (z - 50.0) / (z + 50.0); };
    Cx g;
    switch (k) {
    case 0:
        g = gamma(Cx(0, w * 50e-9)) * std::polar(1.0, -2 * w * 0.5e-9);
        break;
    case 1:
        g = gamma(1.0 / Cx(0, w * 20e-12)) * std::polar(1.0, -2 * w * 1e-9);
        break;
    case 2:
        g = gamma(55.0);
        break;
    default:
        return {0, std::polar(1.0, -w * 1.5e-9), std::polar(1.0, -w * 1.5e-9), 0};
    }
    return {g, 0, 0, g};
}

// The four standards' files at every frequency of the sweep and at the simulator's ends.
void WriteBoxStandards(const std::string& folder) {
    std::vector<double> rows = {0.5e6};
    const std::vector<double>& freq = engine::measurement().Freq;
    rows.insert(rows.end(), freq.begin(), freq.end());
    rows.push_back(10e6);
    for (int k = 0; k < 4; ++k) {
        std::string text = "# Hz S RI R 50\r\n";
        for (double hz : rows) {
            text += core::PlainReal(hz);
            for (Cx v : BoxStandard(k, hz))
                text += " " + core::PlainReal(v.real()) + " " + core::PlainReal(v.imag());
            text += "\r\n";
        }
        testenv::WriteFile(folder + "standard" + std::to_string(k) + ".s2p", text);
    }
}

TEST_F(CalBoxWithSim, ArbitraryKitCorrectsWithOffsetAndReactiveStandards) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const std::string standards = testenv::MakeTempFolder();
    WriteBoxStandards(standards);
    setenv("ZELK_TOBRIN_STANDARDS", standards.c_str(), 1);
    calibration::CalKit& k = calibration::kit();
    k.CalStandardModel = 2;
    k.IdealStandards = false;
    k.CalExtModelType = {1, 2, 0};
    k.CalExtModelExpr = {"i*w*20E-12", "i*w*50E-9", "(55-50)/(55+50)"};
    k.CalExtModelDelay = {-2e-9, -1e-9, 0, 1.5e-9};
    ASSERT_TRUE(calibration::CompileAllStandardExprs());
    ASSERT_TRUE(calibration::CompileThruExpr(0, false));
    ASSERT_TRUE(calibration::CompileThruExpr(1, false));
    ASSERT_NO_FATAL_FAILURE(CalibrateWithBox());

    testenv::WriteFile(device, DeviceTable());
    form->SpeedButtonSweep->setChecked(true);
    form->SpeedButtonSweepClick();
    ASSERT_TRUE(RunUntil([&] { return Idle(); }, 60000)) << form->StatusText();

    constexpr std::array<size_t, 4> column = {1, 0, 2, 3}; // CalibratedS: S21, S11, S12, S22
    engine::MeasurementData& m = engine::measurement();
    for (size_t s = 0; s < 4; ++s) {
        for (size_t i = 0; i < kPoints; ++i) {
            SCOPED_TRACE(::testing::Message() << "parameter " << s << " point " << i);
            const Cx want = DeviceAt(m.Freq[i], column[s]);
            const Cx got{m.CalibratedS[s][i].Re, m.CalibratedS[s][i].Im};
            EXPECT_NEAR(std::abs(got), std::abs(want), 1e-3);
            EXPECT_NEAR(std::arg(got / want) * 180 / std::numbers::pi, 0.0, 0.1);
        }
    }

    // The same standards taken for ideal ones leave the device visibly off.
    k.CalStandardModel = 1;
    k.IdealStandards = true;
    calibration::CalibrationData& c = calibration::cal();
    const int direction = c.CalDirection;
    for (int path : {0, 2}) {
        c.CalDirection = path;
        calibration::CalcReflectionTerms();
    }
    c.CalDirection = direction;
    calibration::CorrectAllPointsTwoPort();
    double idealOff = 0;
    for (size_t s = 0; s < 4; ++s)
        for (size_t i = 0; i < kPoints; ++i)
            idealOff =
                std::max(idealOff, std::abs(Cx(m.CalibratedS[s][i].Re, m.CalibratedS[s][i].Im) -
                                            DeviceAt(m.Freq[i], column[s])));
    EXPECT_GT(idealOff, 0.01);
}

} // namespace
