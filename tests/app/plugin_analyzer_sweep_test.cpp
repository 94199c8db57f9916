// The simulated plug-in analyzer (build/sim/dll_devices/simvna.so) as the program's instrument,
// the whole way through the main window: chosen in the instrument menu, swept in both
// directions by its test set with ratio data and with raw waves, its points polled by the
// display timer while its own thread measures, each leg ended by the sweep-done message it
// posts, and the result written as a Touchstone file. No audio is involved. Its fixed-range
// mode takes over the grid.
#include "app/form_main.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "display/grids.h"
#include "display/trace_model.h"
#include "engine/analyzer_plugin.h"
#include "engine/measurement_data.h"
#include "engine/plugin_management.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "files/touchstone_export.h"
#include "platform/program_folder.h"
#include "tests/support/test_env.h"
#include "tests/support/touchstone_rows.h"
#include "tests/support/two_row_device.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The remote writer's files hold seven significant digits.
constexpr double kFileDigits = 1e-7;

namespace fs = std::filesystem;
using Cx = std::complex<double>;

// The device: S11, S21, S12, S22 at 1 and 30 MHz, linear in between (as simvna interpolates a
// Touchstone table).
const testenv::TwoRowDevice kDevice{
    {1, {0.5, -0.25}, {0.125, 0.75}, {0.0625, 0.5}, {-0.375, 0.25}},
    {30, {-0.125, 0.375}, {0.25, -0.625}, {-0.25, 0.25}, {0.875, 0.0}},
};
constexpr int kPoints = 30; // 1, 2, ... 30 MHz

// The main window, counting the sweep-done messages it handles.
class CountingForm : public core::TFormMain {
public:
    int dones = 0;

protected:
    void SweepDone(platform::WPARAM wParam) override {
        ++dones;
        core::TFormMain::SweepDone(wParam);
    }
};

class PluginAnalyzerTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = testenv::UseFreshProgramFolder();
        core::mainWindow() = core::MainWindowState{};
        core::instrumentSettings() = core::InstrumentSettings{};
        display::traces() = display::InitialTraceSettings();
        display::gridSettings() = display::GridSettings{};
        engine::sweepGrid() = engine::SweepGridState{};
        engine::sweepControl() = engine::SweepControl{};
        engine::pluginManagement() = engine::PluginManagement{};
        setenv("ZELK_SIM_DUT", kDevice.WriteFile().c_str(), 1);
        fs::create_directories(home + "dll_devices");
        fs::copy_file(std::string(ZELK_BUILD_DIR) + "/sim/dll_devices/simvna.so",
                      home + "dll_devices/simvna.so");
        previousPrompt = core::SetPrompt(&answers);
    }
    void TearDown() override {
        form.reset();
        engine::UnloadAnalyzerDLL(false);
        engine::pluginManagement() = engine::PluginManagement{};
        core::SetPluginKindLookup(nullptr);
        core::SetPrompt(previousPrompt);
        engine::measurement() = engine::MeasurementData{};
        engine::sweepControl() = engine::SweepControl{};
        unsetenv("ZELK_SIM_DUT");
    }

    // The program starts with simvna in its plug-in folder (simvna.ini: ini) and the user
    // chooses it in the instrument menu.
    void StartAndChooseSimVna(const std::string& ini) {
        testenv::WriteFile(home + "simvna.ini", ini);
        form = std::make_unique<CountingForm>();
        form->FormCreate();
        QAction* item = form->findChild<QAction*>("DLLDevice0");
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->text(), "simvna");
        item->trigger();
        ASSERT_EQ(core::instrumentSettings().InstrumentKind, -2);
        ASSERT_TRUE(engine::analyzerPlugin().Loaded);
    }

    // Lets messages and timers run until done() holds (the limit only guards against a hang).
    static bool RunUntil(const std::function<bool()>& done, int limitMs = 30000) {
        QElapsedTimer guard;
        guard.start();
        while (!done() && guard.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    std::string home;
    core::ScriptedPrompt answers;
    core::Prompt* previousPrompt = nullptr;
    std::unique_ptr<CountingForm> form;
};

class PluginAnalyzerSweep : public PluginAnalyzerTest,
                            public ::testing::WithParamInterface<bool> {};

TEST_P(PluginAnalyzerSweep, BothDirectionsGiveTheDeviceAndItsTouchstoneFile) {
    // 10 ms per point: the display timer (20 ms) sees each leg in progress.
    ASSERT_NO_FATAL_FAILURE(StartAndChooseSimVna(std::string(GetParam() ? "RawWaves=1\r\n" : "") +
                                                 "PointDelayUs=10000\r\n"));
    EXPECT_EQ(engine::PluginRecordByte(engine::plugin_record::DirectionMode), GetParam() ? 2 : 1);
    engine::MeasurementData& m = engine::measurement();
    m.FStart = 1e6;
    m.FStop = 30e6;
    m.SweepType = 1;
    ASSERT_TRUE(engine::SetNumberOfPoints(kPoints));
    engine::UpdateSweepFrequencies();
    core::mainWindow().EnfSweep = 15; // all four parameters
    form->ForwdClick();

    form->SpeedButtonSweep->setChecked(true);
    form->SpeedButtonSweepClick();
    // Points converted before a leg's sweep-done message arrived: only the display timer
    // converts then.
    std::vector<int> seenBeforeDone(2, 0);
    ASSERT_TRUE(RunUntil([&] {
        if (form->dones < 2) {
            const int analyzed = engine::pluginManagement().DLLPointsAnalyzed;
            if (analyzed != INT_MAX)
                seenBeforeDone[static_cast<size_t>(form->dones)] =
                    std::max(seenBeforeDone[static_cast<size_t>(form->dones)], analyzed);
        }
        return form->dones >= 2 && !form->SpeedButtonSweep->isChecked();
    })) << form->StatusText();
    // Nothing more arrives: one sweep-done per leg.
    RunUntil([] { return false; }, 200);
    EXPECT_EQ(form->dones, 2);
    for (int leg = 0; leg < 2; ++leg) {
        EXPECT_GT(seenBeforeDone[static_cast<size_t>(leg)], 0) << "leg " << leg;
        EXPECT_LT(seenBeforeDone[static_cast<size_t>(leg)], kPoints) << "leg " << leg;
    }

    // Data-space blocks 0 S21, 1 S11, 2 S12, 3 S22.
    const int deviceIndex[4] = {1, 0, 2, 3};
    ASSERT_EQ(m.Freq.size(), static_cast<size_t>(kPoints));
    ASSERT_GE(m.DataSpaces.size(), static_cast<size_t>(4 * kPoints));
    for (int p = 0; p < kPoints; ++p) {
        EXPECT_DOUBLE_EQ(m.Freq[static_cast<size_t>(p)], (p + 1) * 1e6);
        for (size_t b = 0; b < 4; ++b) {
            const core::TComplex v = m.DataSpaces[b * kPoints + static_cast<size_t>(p)];
            const Cx want = kDevice.Parameter(m.Freq[static_cast<size_t>(p)], deviceIndex[b]);
            EXPECT_NEAR(v.Re, want.real(), 1e-12) << "point " << p << ", block " << b;
            EXPECT_NEAR(v.Im, want.imag(), 1e-12) << "point " << p << ", block " << b;
        }
    }

    // The file: frequency, then S11, S21, S12, S22.
    const std::string out = home + "measured.s2p";
    ASSERT_EQ(files::RemoteWriteS2PFile(out), 0);
    const std::vector<testenv::TouchstoneRow> rows = testenv::ReadTouchstone(out, 4);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kPoints));
    for (size_t p = 0; p < rows.size(); ++p)
        for (int k = 0; k < 4; ++k) {
            const Cx want = kDevice.Parameter(m.Freq[p], k);
            EXPECT_NEAR(rows[p].s[static_cast<size_t>(k)].real(), want.real(), kFileDigits) << p;
            EXPECT_NEAR(rows[p].s[static_cast<size_t>(k)].imag(), want.imag(), kFileDigits) << p;
        }
}

INSTANTIATE_TEST_SUITE_P(Data, PluginAnalyzerSweep, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RawWaves" : "Ratios"; });

TEST_F(PluginAnalyzerTest, FixedRangeTakesOverTheGridAndHidesTheSweepTypes) {
    engine::measurement().SweepType = 2;
    ASSERT_NO_FATAL_FAILURE(
        StartAndChooseSimVna("RangeMode=2\r\nPoints=11\r\nFMin=2000000\r\nFMax=12000000\r\n"));
    const engine::MeasurementData& m = engine::measurement();
    EXPECT_EQ(m.NPoints, 11);
    EXPECT_EQ(m.FStart, 2e6);
    EXPECT_EQ(m.FStop, 12e6);
    EXPECT_EQ(m.SweepType, 1);
    EXPECT_TRUE(engine::DLLDeviceFixedSweep());
    for (const char* name : {"Frequency1", "linearsweep", "logarithmicsweep", "listedsweep",
                             "openfrequencylisteditor1"}) {
        QAction* item = form->findChild<QAction*>(name);
        if (auto* menu = form->findChild<QMenu*>(name)) item = menu->menuAction();
        ASSERT_NE(item, nullptr) << name;
        EXPECT_FALSE(item->isVisible()) << name;
    }
}

} // namespace
