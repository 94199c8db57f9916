// A USB sweep of the simulated instrument from the sweep start to the raw data, through a
// private PulseAudio daemon: the main window receives the capture buffers, the instrument is
// started once, and the raw ratios of the device under test arrive in RawData and the data
// spaces. Runs under tests/support/with-sim (ctest's e2e.sweep_with_sim) and is skipped
// elsewhere.

#include "app/form_main.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "display/trace_model.h"
#include "engine/capture_thread.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sample_rings.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "platform/program_folder.h"
#include "tests/engine/sim_fixture.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/demodulation_setup.h"
#include "tests/support/test_env.h"
#include "tests/support/two_row_device.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Cx = std::complex<double>;

// The device under test: S-parameters at 0.5 and 10 MHz, linear in between.
const testenv::TwoRowDevice kDevice{
    {0.5, {0.3, 0.1}, {0.8, -0.1}, {0.7, 0.05}, {-0.2, 0.1}},
    {10, {-0.2, 0.4}, {0.5, 0.5}, {0.4, 0.3}, {0.1, -0.3}},
};

std::vector<int>& States() {
    static std::vector<int> s;
    return s;
}
void RecordState(int state) {
    States().push_back(state);
}

// The main window with the sweep completion left out: it records what reaches it.
class RecordingForm : public core::TFormMain {
public:
    std::vector<platform::WPARAM> dones;

protected:
    void SweepDone(platform::WPARAM wParam) override { dones.push_back(wParam); }
};

constexpr int kPoints = 50;

class SweepWithSim : public simtest::SimTest {
protected:
    void SetUp() override {
        if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
        savedTraces = display::traces();
        savedMain = core::mainWindow().SoundDeviceIndex;
        savedAux = core::mainWindow().AuxSoundDeviceIndex;
        simtest::SimTest::SetUp();
        States().clear();
    }
    void TearDown() override {
        if (!std::getenv("ZELK_SIM_SINK")) return;
        engine::StopCapture(3);
        engine::SetSweepWindow(nullptr);
        engine::SetCaptureMainWindow(nullptr);
        simtest::SimTest::TearDown();
        for (const char* v : {"ZELK_SIM_DUT", "ZELK_SIM_AUX", "ZELK_SIM_DDS_CLOCK",
                              "ZELK_SIM_AUDIO_FAULT", "ZELK_SIM_AUDIO_QUIET"})
            unsetenv(v);
        display::traces() = savedTraces;
        core::mainWindow().SoundDeviceIndex = savedMain;
        core::mainWindow().AuxSoundDeviceIndex = savedAux;
        engine::sweepControl() = engine::SweepControl{};
        engine::sweepAnalysis() = engine::SweepAnalysis{};
        engine::sampleRings() = engine::SampleRings{};
        engine::sweepGrid().KeepCaptureRunning = false;
        sweeptest::ResetSweepState();
    }

    // The instrument, the grid 1..5 MHz in kPoints points at 4/3 ms a point (timer multiplier
    // 2), the sound
    // devices, traces of S11 and S21, and the main window with its sweep button down.
    void Prepare(bool aux, const char* fault = nullptr, int timerMult = 2) {
        setenv("ZELK_SIM_DUT", kDevice.WriteFile().c_str(), 1);
        setenv("ZELK_SIM_DDS_CLOCK", "12000000", 1); // the grid's DDS clock x factor
        setenv("ZELK_SIM_AUDIO_QUIET", "1", 1);
        if (aux) setenv("ZELK_SIM_AUX", "1", 1);
        if (fault) setenv("ZELK_SIM_AUDIO_FAULT", fault, 1);
        // Bit 3: the path control is "S11 = high" (the start words below carry it).
        Configure({{"ZELK_SIM_SETTINGS", "8"}});

        sweeptest::WorkedExample(); // 12 MHz DDS clock, factor 1, multipliers 1
        testenv::SetUpUsbDemodulation(1, false, 3);
        core::InstrumentSettings& s = core::instrumentSettings();
        s.CurSampleRate = 48000;
        s.SampleRate = s.AuxSampleRate = 48000;
        s.SamplesPerBuffer = 4096;
        s.AudioBuffers = 8;
        s.Resolution = s.AuxResolution = 16;
        s.Presamples = s.Postsamples = 3;
        s.AuxAudioAvailable = aux;
        s.AuxLeftChannel = false;
        s.StopOnNosync = false;
        s.StopOnOvld = 0;
        ASSERT_TRUE(OpenInstrument());
        engine::measurement().FStart = 1e6;
        engine::measurement().FStop = 5e6;
        engine::SetUSBSweepTime(125, timerMult);
        ASSERT_TRUE(engine::SetNumberOfPoints(kPoints));

        std::string name = "no such device";
        core::mainWindow().SoundDeviceIndex = engine::FindCaptureDevice(name, 1);
        ASSERT_GE(core::mainWindow().SoundDeviceIndex, 0);
        if (aux) {
            std::string second = "no such device";
            core::mainWindow().AuxSoundDeviceIndex = engine::FindCaptureDevice(second, 2);
            ASSERT_GE(core::mainWindow().AuxSoundDeviceIndex, 0);
            ASSERT_NE(core::mainWindow().AuxSoundDeviceIndex, core::mainWindow().SoundDeviceIndex);
        }

        display::TraceSettings& t = display::traces();
        for (int i = 1; i <= 6; ++i)
            t.TraceEnabled[static_cast<size_t>(i)] = false;
        t.TraceEnabled[1] = t.TraceEnabled[2] = true;
        t.TraceType[1] = 1; // S11
        t.TraceType[2] = 0; // S21

        engine::sweepControl() = engine::SweepControl{};
        engine::sweepControl().SweepStateObserver = RecordState;
        engine::SetSweepWindow(&form);
        engine::SetCaptureMainWindow(&form);
        form.SpeedButtonSweep->setChecked(true);
    }

    // What the sweep command does for the own instrument, then the sweep.
    void Sweep(const std::function<void()>& during = {}) {
        engine::SweepControl& c = engine::sweepControl();
        c.RemainingMask = c.InitialMask = engine::NeededMeasurements();
        ASSERT_EQ(c.RemainingMask, 3);
        engine::PrepareSwitches();
        ClearLog();
        engine::InitSweep();
        QElapsedTimer guard; // against a hang only
        guard.start();
        bool changed = false;
        while (form.dones.empty() && guard.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (during && !changed && c.SweepState == engine::kSweepInstrumentStarted &&
                engine::sampleRings().SamplesReceived >= 2 * 4096) {
                during();
                changed = true;
            }
        }
        // Whatever was posted after the end arrives too.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    std::vector<ZelkSimTransfer> Requests(int code) {
        std::vector<ZelkSimTransfer> out;
        for (const ZelkSimTransfer& t : Transfers())
            if (t.request == code) out.push_back(t);
        return out;
    }

    void ExpectDevice(int which) {
        const engine::MeasurementData& m = engine::measurement();
        for (int p = 0; p < kPoints; ++p) {
            SCOPED_TRACE(p);
            const Cx want = kDevice.At(m.Freq[static_cast<size_t>(p)], which);
            const core::TComplex raw =
                m.RawData[static_cast<size_t>(which)][static_cast<size_t>(p)];
            EXPECT_NEAR(raw.Re, want.real(), 1e-3);
            EXPECT_NEAR(raw.Im, want.imag(), 1e-3);
            const core::TComplex d =
                m.DataSpaces[static_cast<size_t>(which) * kPoints + static_cast<size_t>(p)];
            EXPECT_NEAR(d.Re, want.real(), 1e-3);
            EXPECT_NEAR(d.Im, want.imag(), 1e-3);
        }
    }

    RecordingForm form;
    display::TraceSettings savedTraces;
    int savedMain = 0, savedAux = 0;
};

class SweepDevices : public SweepWithSim, public ::testing::WithParamInterface<bool> {};

TEST_P(SweepDevices, SingleSweepReadsTheDeviceUnderTest) {
    const bool aux = GetParam();
    Prepare(aux);
    Sweep();
    EXPECT_EQ(form.dones, (std::vector<platform::WPARAM>{engine::kSweepDoneAll}));
    EXPECT_EQ(States(), (std::vector<int>{1, 2, 3, 4}));
    const auto starts = Requests(engine::USBReqStartSweep);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].value, aux ? 0x0303 : 0x0203);
    EXPECT_FALSE(engine::sweepControl().NoSyncFound);
    EXPECT_FALSE(engine::sweepAnalysis().OverloadFlag);
    EXPECT_EQ(engine::measurement().CurrentPoint, kPoints);
    ExpectDevice(1);          // S11: the reflection of the forward sweep
    if (aux) ExpectDevice(0); // S21 from the auxiliary device
}

INSTANTIATE_TEST_SUITE_P(OneAndTwo, SweepDevices, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "TwoSoundDevices" : "OneSoundDevice";
                         });

TEST_F(SweepWithSim, LostSyncIsReportedAfterTheTimeout) {
    Prepare(false, "nosync");
    core::instrumentSettings().StopOnNosync = true;
    Sweep();
    EXPECT_EQ(form.dones, (std::vector<platform::WPARAM>{engine::kSweepDoneAll}));
    EXPECT_TRUE(engine::sweepControl().NoSyncFound);
    EXPECT_GE(engine::sampleRings().SamplesReceived, engine::sweepControl().SyncTimeout);
    EXPECT_EQ(Requests(engine::USBReqStopSweep).size(), 1u);
    const std::string stats = testenv::ReadFile(platform::ProgramFolder() + "statistics");
    EXPECT_NE(stats.find("No Sync Found: Main"), std::string::npos);
}

TEST_F(SweepWithSim, OverloadAbortsTheSweep) {
    Prepare(false, "clip");
    core::instrumentSettings().StopOnOvld = 3;
    Sweep();
    EXPECT_EQ(form.dones, (std::vector<platform::WPARAM>{engine::kSweepDoneOverload}));
    EXPECT_TRUE(engine::sweepAnalysis().OverloadFlag);
    EXPECT_EQ(Requests(engine::USBReqStopSweep).size(), 1u);
    EXPECT_FALSE(engine::captureState().MainCaptureRunning.load());
}

TEST_F(SweepWithSim, ChangingThePointCountStopsTheSweep) {
    Prepare(false, nullptr, 30); // 20 ms a point: the sweep lasts about a second
    Sweep([] {
        engine::SetNumberOfPoints(kPoints + 10);
        engine::sweepControl().SweepChanged = true; // the grid changed while sweeping
    });
    EXPECT_EQ(form.dones, (std::vector<platform::WPARAM>{engine::kSweepDoneGridChanged}));
    EXPECT_FALSE(engine::sweepControl().MainCaptureActive);
    EXPECT_EQ(Requests(engine::USBReqStartSweep).size(), 1u);
}

} // namespace
