// A one-port calibration of the simulated instrument through the full calibration dialog, and
// the calibrated measurement that follows: the simulator's "typical" error box stands between
// the instrument and its port, the ideal kit's short, open and load are measured one after the
// other (the simulator's device file is rewritten for each), then a device is measured and its
// corrected S11 must match the device while the raw ratio is visibly off. The sweep-done steps
// that a calibration run takes (storing the standard, the status refresh, the step message to
// the dialog) are taken here in the order the main window takes them. Runs under
// tests/support/with-sim (ctest's e2e.full_cal_with_sim) and is skipped elsewhere.

#include "app/form_main.h"
#include "app/forms.h"
#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/cal_status.h"
#include "calibration/error_correction.h"
#include "calibration/error_terms.h"
#include "calibration/full_cal_dialog.h"
#include "calibration/kit_expressions.h"
#include "calibration/services.h"
#include "calibration/standard_measurement.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "display/trace_model.h"
#include "engine/capture_thread.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sample_rings.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/sim_window_sweep.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QToolButton>
#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Cx = std::complex<double>;

// The device: S11 at 0.5 and 10 MHz, linear in between (as the simulator interpolates).
const Cx kDutLow{0.3, 0.1}, kDutHigh{-0.2, 0.4};
Cx Dut(double hz) {
    const double t = (hz / 1e6 - 0.5) / (10 - 0.5);
    return kDutLow + t * (kDutHigh - kDutLow);
}

std::string OnePortFile(Cx low, Cx high) {
    return "# MHz S RI R 50\r\n0.5 " + std::to_string(low.real()) + " " +
           std::to_string(low.imag()) + "\r\n10 " + std::to_string(high.real()) + " " +
           std::to_string(high.imag()) + "\r\n";
}

// The main window with the sweep completion left out: the test takes its steps.
class CalForm : public core::TFormMain {
public:
    std::vector<platform::WPARAM> dones;

protected:
    void SweepDone(platform::WPARAM wParam) override { dones.push_back(wParam); }
};

// The program's engine but for the device check, which the sweep controls own.
class SimCalEngine : public calibration::CalSweepEngine {
public:
    bool CheckDeviceReady() override { return engine::usb().USBDeviceOpen; }
};

constexpr int kPoints = 30;

class FullCalWithSim : public simtest::WindowSweepTest {
protected:
    void SetUp() override {
        savedMain = core::mainWindow().SoundDeviceIndex;
        simtest::WindowSweepTest::SetUp();
        if (!std::getenv("ZELK_SIM_SINK")) return;
        previousEngine = calibration::SetCalSweepEngine(&calEngine);
    }
    // Its own resets: the main window here is calForm, and the error box takes the place of
    // the tone's tail.
    void TearDown() override {
        if (!std::getenv("ZELK_SIM_SINK")) return;
        calibration::DestroyFormCalFull();
        core::forms().FormMain = nullptr;
        calibration::SetCalSweepEngine(previousEngine);
        engine::StopCapture(3);
        engine::SetSweepWindow(nullptr);
        engine::SetCaptureMainWindow(nullptr);
        simtest::SimTest::TearDown();
        for (const char* v :
             {"ZELK_SIM_DUT", "ZELK_SIM_DDS_CLOCK", "ZELK_SIM_ERRORBOX", "ZELK_SIM_AUDIO_QUIET"})
            unsetenv(v);
        display::traces() = savedTraces;
        core::mainWindow().SoundDeviceIndex = savedMain;
        engine::sweepControl() = engine::SweepControl{};
        engine::sweepAnalysis() = engine::SweepAnalysis{};
        engine::sampleRings() = engine::SampleRings{};
        calibration::kit() = calibration::CalKit{};
        sweeptest::ResetSweepState();
    }

    void Prepare() {
        dutFile = testenv::MakeTempFolder() + "device.s1p";
        testenv::WriteFile(dutFile, OnePortFile(kDutLow, kDutHigh));
        setenv("ZELK_SIM_DUT", dutFile.c_str(), 1);
        setenv("ZELK_SIM_ERRORBOX", "typical", 1);
        setenv("ZELK_SIM_DDS_CLOCK", "12000000", 1);
        setenv("ZELK_SIM_AUDIO_QUIET", "1", 1);
        // Bit 3: the path control is "S11 = high", as the path bits the program starts with.
        Configure({{"ZELK_SIM_SETTINGS", "8"}});

        sweeptest::WorkedExample();
        testenv::SetUpUsbDemodulation(1, false, 3);
        core::InstrumentSettings& s = core::instrumentSettings();
        s.CurSampleRate = 48000;
        s.SampleRate = s.AuxSampleRate = 48000;
        s.SamplesPerBuffer = 4096;
        s.AudioBuffers = 8;
        s.Resolution = s.AuxResolution = 16;
        s.Presamples = s.Postsamples = 3;
        s.AuxAudioAvailable = false;
        s.StopOnOvld = 0;
        s.ControlMode = 2;
        ASSERT_TRUE(OpenInstrument());
        engine::measurement().FStart = 1e6;
        engine::measurement().FStop = 5e6;
        ASSERT_NO_FATAL_FAILURE(SetGrid(kPoints));
        ASSERT_NO_FATAL_FAILURE(FindSoundDevice());

        display::TraceSettings& t = display::traces();
        for (int i = 1; i <= 6; ++i)
            t.TraceEnabled[static_cast<size_t>(i)] = false;
        t.TraceEnabled[1] = true;
        t.TraceType[1] = 1; // S11

        calibration::kit() = calibration::CalKit{}; // ideal standards
        engine::sweepControl() = engine::SweepControl{};
        core::forms().FormMain = &calForm;
        calibration::CreateFormCalFull();
        engine::SetSweepWindow(&calForm);
        engine::SetCaptureMainWindow(&calForm);
    }

    // Waits for the end of the sweep that runs.
    void AwaitSweepDone() {
        RunUntil([&] { return !calForm.dones.empty(); }, 20000);
        // The instrument's tone runs on past the last point; the next sweep must not take
        // that tail for its own sync mark.
        RunUntil([] { return false; }, 400);
        ASSERT_EQ(calForm.dones.size(), 1u);
        calForm.dones.clear();
    }

    // Measures one standard as the remote control does, then the completion of a
    // calibration run: the standard is stored, the status refreshed, the dialog told.
    void MeasureStandard(int index, Cx gamma) {
        MeasureStandardWith(index, OnePortFile(gamma, gamma));
    }
    void MeasureStandardWith(int index, const std::string& deviceFile) {
        testenv::WriteFile(dutFile, deviceFile);
        ASSERT_TRUE(calibration::MeasureCalStandard(index, false)) << index;
        AwaitSweepDone();
        ASSERT_FALSE(engine::sweepControl().NoSyncFound) << "standard " << index;
        engine::CalStoreInputs in;
        in.NoSyncFound = engine::sweepControl().NoSyncFound;
        in.OverloadFlag = engine::sweepAnalysis().OverloadFlag;
        in.SinglePathDevice = engine::IsSinglePathDevice();
        const engine::MeasurementData& m = engine::measurement();
        ASSERT_EQ(engine::StoreCalibrationSweep(calibration::cal(), m.RawData, m.NPoints, in),
                  engine::CalStoreResult::Stored);
        calibration::UpdateCalSchemes();
        calibration::UpdateCalStatus(true);
        engine::ShowSweepIdle();
        platform::WindowMessageEvent done(calibration::WM_CAL_STEP_DONE, 0, 0);
        QCoreApplication::sendEvent(calibration::FormCalFull(), &done);
        EXPECT_TRUE(calibration::FormCalFull()->isEnabled());
    }

    CalForm calForm;
    SimCalEngine calEngine;
    calibration::CalSweepEngine* previousEngine = nullptr;
    std::string dutFile;
    int savedMain = 0;
};

TEST_F(FullCalWithSim, OnePortCalibrationCorrectsTheDevice) {
    Prepare();
    calibration::CalibrationData& c = calibration::cal();
    c.CalDirection = 0;
    MeasureStandard(calibration::kStdShort, {-1, 0});
    MeasureStandard(calibration::kStdOpen, {1, 0});
    EXPECT_EQ(c.CalActive[0] & 7, 0); // not complete yet
    MeasureStandard(calibration::kStdLoad, {0, 0});
    EXPECT_EQ(c.CalMeasured[0] & 7, 7);
    EXPECT_EQ(c.CalActive[0] & 7, 7);
    auto* all = calibration::FormCalFull()->findChild<calibration::CalIndicator*>("ShapeAll");
    ASSERT_NE(all, nullptr);
    // A one-path instrument stores the standards for both paths.
    EXPECT_EQ(all->color(), engine::IsSinglePathDevice() ? display::clLime : display::clBlue);

    // The device, swept as the single-sweep command sweeps S11.
    testenv::WriteFile(dutFile, OnePortFile(kDutLow, kDutHigh));
    c.CalMeasureKind = 0; // a normal sweep
    engine::SweepControl& sc = engine::sweepControl();
    sc.RemainingMask = sc.InitialMask = engine::NeededMeasurements();
    engine::PrepareSwitches();
    calForm.SpeedButtonSweep->setChecked(true);
    engine::InitSweep();
    AwaitSweepDone();

    const engine::MeasurementData& m = engine::measurement();
    double rawOff = 0;
    for (int p = 0; p < kPoints; ++p) {
        SCOPED_TRACE(p);
        const size_t i = static_cast<size_t>(p);
        const Cx want = Dut(m.Freq[i]);
        const Cx got{m.CalibratedS[1][i].Re, m.CalibratedS[1][i].Im};
        const Cx shown{m.DataSpaces[kPoints + i].Re, m.DataSpaces[kPoints + i].Im};
        const Cx raw{m.RawData[1][i].Re, m.RawData[1][i].Im};
        EXPECT_NEAR(std::abs(got), std::abs(want), 1e-3);
        EXPECT_NEAR(std::arg(got / want) * 180 / std::numbers::pi, 0.0, 0.1);
        EXPECT_NEAR(std::abs(shown - got), 0.0, 1e-9);
        rawOff = std::max(rawOff, std::abs(raw - want));
    }
    // Without the correction the error box is plain to see.
    EXPECT_GT(rawOff, 0.02);
}

// Offset, capacitive and inductive standards, as a kit of the arbitrary model describes them:
// an open of 20 pF behind a 1 ns offset, a short of 50 nH behind 0.5 ns, a load of 55 ohm.
Cx KitStandard(int index, double hz) {
    const double w = 2 * std::numbers::pi * hz;
    auto gamma = [](Cx z) { return (z - 50.0) / (z + 50.0); };
    switch (index) {
    case calibration::kStdOpen:
        return gamma(1.0 / Cx(0, w * 20e-12)) * std::polar(1.0, -2 * w * 1e-9);
    case calibration::kStdShort:
        return gamma(Cx(0, w * 50e-9)) * std::polar(1.0, -2 * w * 0.5e-9);
    default:
        return gamma(55.0);
    }
}

// A one-port file with the standard's value at every frequency of the sweep (the simulator
// interpolates linearly between the rows), and at the ends of the simulator's range.
std::string StandardFile(int index) {
    const std::vector<double>& freq = engine::measurement().Freq;
    std::vector<double> rows = {0.5e6};
    rows.insert(rows.end(), freq.begin(), freq.end());
    rows.push_back(10e6);
    std::string text = "# Hz S RI R 50\r\n";
    for (double hz : rows) {
        const Cx g = KitStandard(index, hz);
        text += core::PlainReal(hz) + " " + core::PlainReal(g.real()) + " " +
                core::PlainReal(g.imag()) + "\r\n";
    }
    return text;
}

TEST_F(FullCalWithSim, ArbitraryKitCorrectsOffsetAndReactiveStandards) {
    Prepare();
    calibration::CalKit& k = calibration::kit();
    k.CalStandardModel = 2;
    k.IdealStandards = false;
    k.CalExtModelType = {1, 2, 0};
    k.CalExtModelExpr = {"i*w*20E-12", "i*w*50E-9", "(55-50)/(55+50)"};
    k.CalExtModelDelay = {-2e-9, -1e-9, 0, 0};
    ASSERT_TRUE(calibration::CompileAllStandardExprs());

    calibration::CalibrationData& c = calibration::cal();
    c.CalDirection = 0;
    for (int index : {calibration::kStdShort, calibration::kStdOpen, calibration::kStdLoad})
        MeasureStandardWith(index, StandardFile(index));
    ASSERT_EQ(c.CalActive[0] & 7, 7);

    testenv::WriteFile(dutFile, OnePortFile(kDutLow, kDutHigh));
    c.CalMeasureKind = 0;
    engine::SweepControl& sc = engine::sweepControl();
    sc.RemainingMask = sc.InitialMask = engine::NeededMeasurements();
    engine::PrepareSwitches();
    calForm.SpeedButtonSweep->setChecked(true);
    engine::InitSweep();
    AwaitSweepDone();

    const engine::MeasurementData& m = engine::measurement();
    for (int p = 0; p < kPoints; ++p) {
        SCOPED_TRACE(p);
        const size_t i = static_cast<size_t>(p);
        const Cx want = Dut(m.Freq[i]);
        const Cx got{m.CalibratedS[1][i].Re, m.CalibratedS[1][i].Im};
        EXPECT_NEAR(std::abs(got), std::abs(want), 1e-3);
        EXPECT_NEAR(std::arg(got / want) * 180 / std::numbers::pi, 0.0, 0.1);
    }

    // The same standards taken for ideal ones leave the device visibly off.
    k.CalStandardModel = 1;
    k.IdealStandards = true;
    calibration::CalcReflectionTerms();
    double idealOff = 0;
    for (int p = 0; p < kPoints; ++p) {
        const size_t i = static_cast<size_t>(p);
        core::TComplex g;
        calibration::CorrectReflectionValue(m.RawData[1][i], p, g);
        idealOff = std::max(idealOff, std::abs(Cx(g.Re, g.Im) - Dut(m.Freq[i])));
    }
    EXPECT_GT(idealOff, 0.01);
}

} // namespace
