#pragma once
// The full calibration dialog under test: a fresh program folder and calibration state, a
// sweep engine that records what a standard's sweep asks of it and starts nothing (the test
// reports the sweep's end itself), and scripted prompts.

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/full_cal_dialog.h"
#include "calibration/services.h"
#include "calibration/standard_measurement.h"
#include "core/brix_settings.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "platform/window_message.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace caltest {

// Records what a standard sweep asks of the engine.
class RecordingEngine : public calibration::CalSweepEngine {
public:
    bool ready = true;
    bool failed = false;
    int initSweeps = 0;
    int portByte = -1;
    int mask = -1;
    int usbSwitchWords = 0;
    int sweepStops = 0;
    std::vector<std::pair<bool, bool>> brix;
    // CalMeasureKind and CalDirection of every sweep started.
    std::vector<std::pair<int, int>> sweeps;

    bool CheckDeviceReady() override { return ready; }
    int ExtraPortBits() override { return 0x40; }
    void SetPortByte(int b) override { portByte = b; }
    void ApplyFirstMultiplierRow() override {}
    void SetS11S21Switch() override {}
    void SetBrixDetectors(bool t, bool r) override { brix.emplace_back(t, r); }
    void SetSweepMasks(int m) override { mask = m; }
    void SetSweepDirection(int) override {}
    void SetUSBSwitchWord() override { ++usbSwitchWords; }
    void ShowSweeping() override {}
    void InitSweep() override {
        ++initSweeps;
        sweeps.emplace_back(calibration::cal().CalMeasureKind, calibration::cal().CalDirection);
    }
    void ForwdClick() override { calibration::cal().CalDirection = 0; }
    void BackwdClick() override { calibration::cal().CalDirection = 2; }
    void UpdateSweepDirection() override {}
    void RequestSweepStop() override { ++sweepStops; }
    bool LastSweepFailed() override { return failed; }
};

class CalDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testenv::UseFreshProgramFolder();
        calibration::cal() = calibration::CalibrationData{};
        calibration::kit() = calibration::CalKit{};
        core::instrumentSettings() = core::InstrumentSettings{};
        core::brixSettings() = core::BrixSettings{};
        core::pathControl() = core::PathControlState{};
        previousEngine = calibration::SetCalSweepEngine(&engine);
        previousPrompt = core::SetPrompt(&answers);
        calibration::CreateFormCalFull();
        form = calibration::FormCalFull();
        ASSERT_NE(form, nullptr);
        calibration::cal().CalLLCIndex = -1;
    }
    void TearDown() override {
        calibration::DestroyFormCalFull();
        core::SetPrompt(previousPrompt);
        calibration::SetCalSweepEngine(previousEngine);
    }

    // The main window's report that the standard's sweep has ended.
    void StepDone() {
        platform::WindowMessageEvent done(calibration::WM_CAL_STEP_DONE, 0, 0);
        QCoreApplication::sendEvent(form, &done);
    }

    std::string folder; // the program folder
    RecordingEngine engine;
    core::ScriptedPrompt answers;
    calibration::CalSweepEngine* previousEngine = nullptr;
    core::Prompt* previousPrompt = nullptr;
    calibration::TFormCalFull* form = nullptr;
};

} // namespace caltest
