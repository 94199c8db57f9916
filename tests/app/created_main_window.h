#pragma once
// A test fixture with a created main window: a fresh program folder, fresh main-window,
// instrument, trace and grid state, scripted prompts; afterwards the window is gone, the
// libraries its creation bound are released and the measurement and drawing state are fresh.

#include "app/form_main.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "core/rounding.h"
#include "display/grids.h"
#include "display/trace_model.h"
#include "engine/libusb_binding.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "engine/usb_discovery.h"
#include "files/services.h"
#include "tests/support/test_env.h"
#include "tools/switch_library.h"

#include <gtest/gtest.h>

#include <memory>

class CreatedMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::UseFreshProgramFolder();
        core::mainWindow() = core::MainWindowState{};
        core::instrumentSettings() = core::InstrumentSettings{};
        display::traces() = display::InitialTraceSettings();
        display::gridSettings() = display::GridSettings{};
        engine::sweepGrid() = engine::SweepGridState{}; // the shown range and units as at start
        previousPrompt = core::SetPrompt(&answers);
        form = std::make_unique<core::TFormMain>();
        form->FormCreate();
    }
    void TearDown() override {
        form.reset();
        core::SetPrompt(previousPrompt);
        tools::UnloadSwitchDLL();
        files::UnloadPostProcessDLL();
        engine::CloseUSBDevice();
        engine::UnloadLibUSB();
        engine::measurement() = engine::MeasurementData{};
        core::SetCoordMax(core::kCoordMaxDefault);
    }

    core::ScriptedPrompt answers;
    core::Prompt* previousPrompt = nullptr; // the unattended prompt of the test run
    std::unique_ptr<core::TFormMain> form;
};
