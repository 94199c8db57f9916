// The shared fixture of the whole-program tests that sweep the simulated instrument through
// the main window (under tests/support/with-sim, skipped elsewhere): the simulator's
// environment, the instrument at 48000 S/s, the grid 1..5 MHz, the sound device, the main
// window's registration and the resets afterwards.
#pragma once

#include "app/form_main.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "display/trace_model.h"
#include "engine/capture_thread.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sample_rings.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "tests/engine/sim_fixture.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/demodulation_setup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace simtest {

class WindowSweepTest : public SimTest {
protected:
    void SetUp() override {
        if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
        savedTraces = display::traces();
        SimTest::SetUp();
    }
    void TearDown() override {
        if (!std::getenv("ZELK_SIM_SINK")) return;
        form.reset();
        engine::StopCapture(3);
        engine::SetSweepWindow(nullptr);
        engine::SetCaptureMainWindow(nullptr);
        SimTest::TearDown();
        for (const char* v :
             {"ZELK_SIM_DUT", "ZELK_SIM_DDS_CLOCK", "ZELK_SIM_AUDIO_QUIET", "ZELK_SIM_TAIL_MS"})
            unsetenv(v);
        display::traces() = savedTraces;
        engine::sweepControl() = engine::SweepControl{};
        engine::sweepAnalysis() = engine::SweepAnalysis{};
        engine::sampleRings() = engine::SampleRings{};
        engine::sweepOutputs() = engine::SweepOutputState{};
        ResetMore();
        sweeptest::ResetSweepState();
    }
    // What a test resets besides the shared state (before the sweep state).
    virtual void ResetMore() {}

    // The simulator with the given device file and settings word, its tone ending right after
    // the last point (so the next partial sweep's capture starts in silence before its sync),
    // and the instrument opened at 48000 S/s with the grid 1..5 MHz. The word "0" is an
    // instrument without a test set whose path control is "S11 = low"; a run's opening of the
    // interface sets the program's path bits from it.
    void OpenSimInstrument(const std::string& dutFile, const char* settingsWord = "0") {
        setenv("ZELK_SIM_DUT", dutFile.c_str(), 1);
        setenv("ZELK_SIM_DDS_CLOCK", "12000000", 1);
        setenv("ZELK_SIM_AUDIO_QUIET", "1", 1);
        setenv("ZELK_SIM_TAIL_MS", "2", 1);
        Configure({{"ZELK_SIM_SETTINGS", settingsWord}});

        sweeptest::WorkedExample();
        testenv::SetUpUsbDemodulation(1, false, 3);
        core::InstrumentSettings& s = core::instrumentSettings();
        s.CurSampleRate = 48000;
        s.SampleRate = s.AuxSampleRate = 48000;
        s.SamplesPerBuffer = 4096;
        s.AudioBuffers = 8;
        s.Resolution = s.AuxResolution = 16;
        s.Presamples = s.Postsamples = 3;
        s.StopOnNosync = false;
        s.StopOnOvld = 0;
        s.USB_EnergyMode = 1;
        ASSERT_TRUE(OpenInstrument());
        engine::measurement().FStart = 1e6;
        engine::measurement().FStop = 5e6;
        // The runs report their progress in the status bar (off in a new installation).
        engine::sweepGrid().ProgressTextOn = true;
    }

    // The sweep time (timerMult x timingCode) and the number of points.
    static void SetGrid(int points, int timingCode = 125, int timerMult = 2) {
        engine::SetUSBSweepTime(timingCode, timerMult);
        ASSERT_TRUE(engine::SetNumberOfPoints(points));
    }

    // Trace 1 alone shows source (its data-space block).
    static void ShowOnlyTrace(int source) {
        display::TraceSettings& t = display::traces();
        for (int i = 1; i <= 6; ++i)
            t.TraceEnabled[static_cast<size_t>(i)] = false;
        t.TraceEnabled[1] = true;
        t.TraceType[1] = source;
    }

    // The first sound device as the main window's capture device.
    static void FindSoundDevice() {
        std::string name = "no such device";
        core::mainWindow().SoundDeviceIndex = engine::FindCaptureDevice(name, 1);
        ASSERT_GE(core::mainWindow().SoundDeviceIndex, 0);
    }

    // The main window as the program starts: idle, forward selected, no enforced sweep, and
    // receiving the sweep's and the capture's messages.
    void CreateMainWindow() {
        core::mainWindow().EnfSweep = 0;
        engine::sweepControl() = engine::SweepControl{};
        form = std::make_unique<core::TFormMain>();
        engine::SetSweepWindow(form.get());
        engine::SetCaptureMainWindow(form.get());
        engine::sweepGrid().ReopenInterface = true; // the program starts idle
        core::mainWindow().FirstFormCreate = false; // grid changes rebuild the upload
        engine::sweepControl().ForwardSelected = true;
        form->ForwdClick();
    }

    // A single sweep through SpeedButtonSweep, run to its end (at 100 %).
    void SingleSweep() {
        form->SpeedButtonSweep->setChecked(true);
        form->SpeedButtonSweepClick();
        ASSERT_TRUE(RunUntil([&] {
            return !form->SpeedButtonSweep->isChecked() &&
                   engine::sweepControl().SweepState == engine::kSweepIdle &&
                   !engine::sweepControl().MainCaptureActive;
        })) << form->StatusText();
        EXPECT_EQ(form->StatusText(), "Sweep Progress = 100%");
    }

    // Lets messages flow until done() holds (the time limit is only a guard against a hang).
    static bool RunUntil(const std::function<bool()>& done, int limitMs = 30000) {
        QElapsedTimer guard;
        guard.start();
        while (!done() && guard.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    std::unique_ptr<core::TFormMain> form;
    display::TraceSettings savedTraces;
};

} // namespace simtest
