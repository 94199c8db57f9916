/*
 * Puts the program's global state into a known condition before each test and takes its own hooks
 * out again afterwards. SetUp first replaces old state, then sets the sweep, and allocates the
 * arrays and creates the dialogs after that. A test writes its input with Write, may load the
 * stores with known values through Fill, and reads results back with Block. The window and the
 * prompt live in the fixture, so the program must let go of them before the fixture ends.
 */
#pragma once
// The importer's tests through the program's state: a fresh program folder, a sweep of 5
// points from 1 to 5 MHz, the axis and sweep settings dialogs, a status window and a scripted
// prompt.

#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/paths_file.h"
#include "core/prompt.h"
#include "display/frequency_axis_dialog.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "setup/sweep_settings_dialog.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <string>

namespace importtest {

using core::TComplex;

// Keeps just the latest text; each new status replaces the one before.
class StatusWindow : public engine::SweepWindow {
public:
    void ShowStatus(const std::string& text) override { Status = text; }
    std::string StatusText() const override { return Status; }
    std::string Status;
};

class Import : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testenv::UseFreshProgramFolder();
        sweeptest::ResetSweepState();
        core::mainWindow() = core::MainWindowState{};
        // Must follow the line above, which would overwrite it with the default.
        core::mainWindow().FirstFormCreate = false;
        setup::sweepSettings() = setup::SweepSettingsState{};
        core::paths().S1PDir = dir_ + "*.s1p";
        core::paths().S2PDir = dir_ + "*.s2p";
        core::paths().S3PDir = dir_ + "*.s3p";
        engine::MeasurementData& m = engine::measurement();
        m.SweepType = 1;
        m.NPoints = 5;
        m.FStart = 1e6;
        m.FStop = 5e6;
        core::instrumentSettings().ZELK_NPoints = 5;
        engine::sweepGrid().fUnit = 2;
        engine::AllocateSweepArrays();
        display::CreateFormAx();
        setup::CreateFormSettings();
        engine::SetSweepWindow(&window_);
        // The prompt that was in place is kept, so TearDown can put it back.
        previous_ = core::SetPrompt(&prompt_);
    }
    void TearDown() override {
        core::SetPrompt(previous_);
        engine::SetSweepWindow(nullptr);
        setup::DestroyFormSettings();
        display::DestroyFormAx();
    }
    std::string Write(const std::string& name, const std::string& text) {
        testenv::WriteFile(dir_ + name, text);
        return dir_ + name;
    }
    // Distinct values in every data space and plot space.
    static void Fill() {
        engine::MeasurementData& m = engine::measurement();
        // The real part carries the index: entry 7 is 0.007 - 0.5i, so a moved or overwritten
        // value shows.
        for (size_t i = 0; i < m.DataSpaces.size(); ++i)
            m.DataSpaces[i] = {0.001 * static_cast<double>(i), -0.5};
        for (auto& c : m.CalibratedS)
            for (size_t i = 0; i < c.size(); ++i)
                c[i] = {0.25, 0.001 * static_cast<double>(i)};
        m.PlotSpaces[1] = {{1e6, {0.5, 0.5}}, {2e6, {0.25, 0.5}}};
        // One buffer is purely real and the other purely imaginary, so a swap of the two can be
        // seen.
        m.S2PBufferFwd.assign(10, {0.125, 0});
        m.S2PBufferRev.assign(10, {0, 0.125});
        m.S2PBufferValid = true;
    }
    // The blocks lie one after another, NPoints values each: with 5 points, Block(2, 3) reads
    // entry 13.
    static TComplex Block(int b, int i) {
        const engine::MeasurementData& m = engine::measurement();
        return m.DataSpaces[static_cast<size_t>(b * m.NPoints + i)];
    }

    std::string dir_;
    StatusWindow window_;
    core::ScriptedPrompt prompt_;
    core::Prompt* previous_ = nullptr;
};

} // namespace importtest
