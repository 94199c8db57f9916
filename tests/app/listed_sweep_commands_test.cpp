// The main window's listed-sweep commands open the frequency-list editor: under remote control
// the list is applied at once (nobody would answer the window), and the sweep takes it.

#include "app/form_main.h"
#include "calibration/cal_data.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/program_state.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "files/frequency_list_editor.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class ListedSweepCommands : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::UseFreshProgramFolder();
        sweeptest::ResetSweepState();
        core::mainWindow().FirstFormCreate = false;
        core::program().RemoteMode = true;
        engine::measurement().NPoints = 5;
        engine::AllocateSweepArrays();
        form = std::make_unique<core::TFormMain>();
        engine::SetSweepWindow(form.get());
        files::CreateFFList();
    }
    void TearDown() override {
        files::DestroyFFList();
        engine::SetSweepWindow(nullptr);
        form.reset();
        core::program().RemoteMode = false;
        core::mainWindow().FirstFormCreate = true;
    }
    std::unique_ptr<core::TFormMain> form;
};

TEST_F(ListedSweepCommands, ListedSweepAppliesTheEditorsList) {
    engine::MeasurementData& m = engine::measurement();
    m.FListRanges = {{1e6, 3e6, 3, 1e6}, {5e6, 5e6, 1, 1e6}};
    form->listedsweepClick();
    EXPECT_EQ(m.SweepType, 3);
    EXPECT_EQ(m.NPoints, 4);
    EXPECT_EQ(m.Freq, (std::vector<double>{1e6, 2e6, 3e6, 5e6}));
    EXPECT_EQ(m.BorderList, std::vector<int>{2});

    m.FListRanges = {{10e3, 20e3, 2, 1e3}};
    form->openfrequencylisteditor1Click();
    EXPECT_EQ(m.Freq, (std::vector<double>{10e3, 20e3}));
    EXPECT_TRUE(m.BorderList.empty());
}

} // namespace
