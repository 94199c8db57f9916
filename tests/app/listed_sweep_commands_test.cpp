// The main window's sweep-type commands. The listed-sweep commands open the frequency-list
// editor: under remote control the list is applied at once (nobody would answer the window),
// and the sweep takes it. The type of an imported file reaches the sweep through the same
// commands and the axis dialog: a type named by the file's list-type line clears the data
// spaces (as the same switch made by hand), a type detected after reading keeps them.

#include "app/form_main.h"
#include "calibration/cal_data.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/program_state.h"
#include "display/frequency_axis.h"
#include "display/frequency_axis_dialog.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "files/frequency_list_editor.h"
#include "files/imported_grid.h"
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
        display::CreateFormAx();
        files::CreateFFList();
    }
    void TearDown() override {
        files::DestroyFFList();
        display::DestroyFormAx();
        engine::SetSweepWindow(nullptr);
        form.reset();
        core::program().RemoteMode = false;
        core::mainWindow().FirstFormCreate = true;
    }
    // A logarithmic sweep with Memory 1 holding data.
    void PrepareLogarithmicWithMemory() {
        display::ApplySweepTypeItem(1);
        ASSERT_EQ(engine::measurement().SweepType, 2);
        Memory1(0) = {0.5, 0.25};
    }
    core::TComplex& Memory1(int p) {
        engine::MeasurementData& m = engine::measurement();
        return m.DataSpaces[static_cast<size_t>(4 * m.NPoints + p)];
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

TEST_F(ListedSweepCommands, AListTypeLineClearsTheDataAndADetectedTypeKeepsThem) {
    PrepareLogarithmicWithMemory();
    files::ApplySweepTypeDecision({files::SweepTypeChoice::Linear, false, {}}, *form);
    EXPECT_EQ(engine::measurement().SweepType, 1);
    EXPECT_EQ(Memory1(0), (core::TComplex{0.5, 0.25}));
    EXPECT_TRUE(display::frequencyAxis().ClearOnSweepTypeChange);

    PrepareLogarithmicWithMemory();
    files::ApplyListTypeLine(true, 1, *form);
    EXPECT_EQ(engine::measurement().SweepType, 1);
    EXPECT_EQ(Memory1(0), (core::TComplex{0, 0}));

    // The same type again is no change, so nothing is cleared.
    Memory1(0) = {0.5, 0.25};
    files::ApplyListTypeLine(true, 1, *form);
    EXPECT_EQ(Memory1(0), (core::TComplex{0.5, 0.25}));
}

TEST_F(ListedSweepCommands, AnImportedListBecomesTheListedSweep) {
    PrepareLogarithmicWithMemory();
    files::ApplySweepTypeDecision(
        {files::SweepTypeChoice::List, false, {{1e6, 3e6, 3, 1e6}, {10e6, 10e6, 1, 1e6}}}, *form);
    const engine::MeasurementData& m = engine::measurement();
    EXPECT_EQ(m.SweepType, 3);
    EXPECT_EQ(m.Freq, (std::vector<double>{1e6, 2e6, 3e6, 10e6}));
}

} // namespace
