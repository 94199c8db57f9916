// The sweep-done step's logging and post-processing in the main window: the log file by the
// choices and its status text, the post-processing indicator, the "Off" item and the program's
// close during a slow post-processing call, a write error in the status bar and the raw sample
// files of the debug option.

#include "app/form_main.h"
#include "app/sweep_controls.h"
#include "core/instrument_settings.h"
#include "core/main_locks.h"
#include "core/main_window_state.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_grid.h"
#include "files/binary_files.h"
#include "files/post_process_library.h"
#include "files/services.h"
#include "files/sweep_logging.h"
#include "platform/program_folder.h"
#include "tests/app/created_main_window.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/post_process_probe.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace core;

namespace {

// 14.12.2024 21:05:33.012 as a date-time value.
const double kStamp = 45640.0 + (21 * 3600 + 5 * 60 + 33.012) / 86400.0;
const char* kName = "LogData_14_12_2024_21_05_33_012";

// A linear sweep of 5 points from 1 to 5 MHz with distinct values in every block.
void FiveSweepPoints() {
    engine::MeasurementData& m = engine::measurement();
    m.SweepType = 1;
    m.NPoints = 5;
    m.FStart = 1e6;
    m.FStop = 5e6;
    instrumentSettings().ZELK_NPoints = 5;
    engine::AllocateSweepArrays();
    for (size_t i = 0; i < m.DataSpaces.size(); ++i)
        m.DataSpaces[i] = {0.001 * static_cast<double>(i), -0.5};
}

// A window with no instrument, a sweep of 5 points, a logging folder and a fixed clock.
class SweepLoggingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::UseFreshProgramFolder();
        log_ = testenv::MakeTempFolder();
        sweeptest::ResetSweepState();
        mainWindow() = MainWindowState{};
        engine::sweepOutputs() = engine::SweepOutputState{};
        FiveSweepPoints();
        files::SetSweepLogClock([] { return kStamp; });
        form = std::make_unique<TFormMain>();
        engine::SetSweepWindow(form.get());
    }
    void TearDown() override {
        files::UnloadPostProcessDLL();
        files::WaitForSweepWorkers();
        files::SetSweepLogClock(nullptr);
        engine::SetSweepWindow(nullptr);
        form.reset();
    }

    void Log(int logging, int mode, const std::string& folder) {
        engine::sweepOutputs().DataLogging = logging;
        engine::sweepOutputs().DataLoggingMode = mode;
        engine::sweepOutputs().DataLoggingPath = folder;
    }

    std::string log_;
    std::unique_ptr<TFormMain> form;
};

TEST_F(SweepLoggingWindow, OneFileBySettingsWithItsStatusText) {
    const std::string bare = log_.substr(0, log_.size() - 1);
    struct Case {
        int logging, mode;
        std::string folder;
        const char* ext;
    };
    const Case cases[] = {{2, 0, bare, ".s1p"},
                          {5, 1, bare, ".v2b"},
                          {1, 1, bare + "\\\\", ".v1b"}, // a folder with a doubled backslash
                          {5, 0, bare + "\\\\", ".s2p"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        Log(c.logging, c.mode, c.folder);
        SaveSweepOutputs(*form);
        EXPECT_EQ(form->StatusText(), std::string("Saving ") + kName);
        files::WaitForSweepWorkers();
        const std::string file = log_ + kName + c.ext;
        ASSERT_TRUE(testenv::FileExists(file));
        if (c.mode == 0) {
            const auto lines = testenv::ReadLines(file);
            ASSERT_EQ(lines.size(), 7u);
            EXPECT_EQ(lines[0], "! ListType=Lin");
            EXPECT_EQ(lines[1], "# MHZ S RI R 50");
        } else {
            const files::BinaryRead r = files::ReadBinaryBytes(testenv::ReadFile(file), 1000);
            ASSERT_TRUE(r.Ok) << r.Error;
            EXPECT_EQ(r.File.Kind, c.logging == 5 ? files::kBinaryTwoPortKind : c.logging);
            EXPECT_EQ(r.File.TimeStamp, kStamp);
        }
        std::filesystem::remove(file);
    }
    EXPECT_EQ(engine::sweepOutputs().RunSweepCount, 4);
}

TEST_F(SweepLoggingWindow, WriteErrorOfTheWriterReachesTheStatusBar) {
    // A folder stands where the file should go: the rename cannot replace it.
    std::filesystem::create_directory(log_ + kName + ".s1p");
    Log(1, 0, log_);
    SaveSweepOutputs(*form);
    files::WaitForSweepWorkers();
    EXPECT_EQ(DiskWritersActive(), 0);
    QCoreApplication::processEvents();
    const std::string status = form->StatusText();
    EXPECT_EQ(status.rfind("Write error: ", 0), 0u) << status;
    EXPECT_NE(status.find(std::string(kName) + ".s1p"), std::string::npos) << status;
}

TEST_F(SweepLoggingWindow, DebugOptionMovesTheRawSampleFilesAlong) {
    instrumentSettings().Debug = true;
    testenv::WriteFile(platform::ProgramFolder() + "out.dat", "samples");
    testenv::WriteFile(platform::ProgramFolder() + "timef.dat", "times");
    Log(2, 0, log_);
    SaveSweepOutputs(*form);
    EXPECT_EQ(testenv::ReadFile(log_ + "out_____14_12_2024_21_05_33_012.dat"), "samples");
    EXPECT_EQ(testenv::ReadFile(log_ + "timef____14_12_2024_21_05_33_012.dat"), "times");
    EXPECT_FALSE(testenv::FileExists(platform::ProgramFolder() + "out.dat"));
}

// The post-processing indicator and the library's end, in a created main window.
class PostProcessingWindow : public CreatedMainWindow {
protected:
    void SetUp() override {
        CreatedMainWindow::SetUp();
        FiveSweepPoints();
        ASSERT_EQ(files::LoadPostProcessDLL(ProbeRecord::Path("full")), 0);
        probe = std::make_unique<ProbeRecord>(ProbeRecord::Path("full"));
        ASSERT_TRUE(probe->Open());
        probe->Reset(500);
        core::mainWindow().PostProcessing = 1;
    }
    void TearDown() override {
        files::UnloadPostProcessDLL();
        files::WaitForSweepWorkers();
        probe.reset();
        CreatedMainWindow::TearDown();
    }
    std::unique_ptr<ProbeRecord> probe;
};

TEST_F(PostProcessingWindow, TwoSlowCallsShowTwoThreadsAndOffClosesAfterBoth) {
    engine::sweepOutputs().DataLogging = 1;
    SaveSweepOutputs(*form);
    SaveSweepOutputs(*form);
    EXPECT_EQ(form->LPost->text(), QStringLiteral("PostProcessing activated! #Threads= 2"));
    form->Timer2Timer();
    EXPECT_EQ(form->LPost->text(), QStringLiteral("PostProcessing activated! #Threads= 2"));
    EXPECT_TRUE(form->LPost->isVisibleTo(form.get()));
    EXPECT_TRUE(form->LLogging->isVisibleTo(form.get()));

    form->off4->trigger();
    EXPECT_EQ(core::mainWindow().PostProcessing, 0);
    EXPECT_FALSE(files::postProcessLibrary().PostDLLLoaded);
    EXPECT_FALSE(form->LPost->isVisibleTo(form.get()));
    files::WaitForSweepWorkers();
    EXPECT_EQ(probe->Events(), "PPppC"); // recorded since the reset after "_Init"
    EXPECT_EQ(probe->ActiveAtClose(), 0);
    EXPECT_EQ(files::PostLibrariesHeld(), 0);
    engine::sweepOutputs().DataLogging = 0;
    form->Timer2Timer();
    EXPECT_FALSE(form->LLogging->isVisibleTo(form.get()));
}

TEST_F(PostProcessingWindow, ProgramCloseWaitsForTheRunningCall) {
    SaveSweepOutputs(*form);
    ASSERT_EQ(core::PostThreadsActive(), 1);
    form->close();
    // The close returned only after the call: "_Close" followed it and nothing runs.
    EXPECT_EQ(probe->Events(), "PpC");
    EXPECT_EQ(core::PostThreadsActive(), 0);
    EXPECT_EQ(files::PostLibrariesHeld(), 0);
}

} // namespace
