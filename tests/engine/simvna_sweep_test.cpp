// The simulated plug-in analyzer (sim/simvna.cpp) driven through the plug-in management: both
// directions of its test set give the device's S-parameters at every point, with ratio data
// and with raw waves; its end-of-sweep message arrives; its fixed range is adopted.
#include "calibration/cal_data.h"
#include "core/instrument_settings.h"
#include "engine/analyzer_plugin.h"
#include "engine/capture_thread.h"
#include "engine/measurement_data.h"
#include "engine/plugin_management.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "platform/window_message.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// S11, S21, S12, S22 at 1, 2 and 3 MHz.
const std::complex<double> kDevice[3][4] = {
    {{0.5, -0.25}, {0.125, 0.75}, {0.0625, 0.5}, {-0.375, 0.25}},
    {{0.25, 0.5}, {-0.5, 0.125}, {0.75, -0.125}, {0.5, 0.5}},
    {{-0.125, 0.375}, {0.25, -0.625}, {-0.25, 0.25}, {0.875, 0.0}},
};

// Stands in for the main window: it records the number of each window message in order of arrival
// and leaves other Qt events to QObject.
class Sink : public QObject {
public:
    std::vector<unsigned> received;
    bool event(QEvent* e) override {
        if (e->type() != platform::WindowMessageEvent::eventType()) return QObject::event(e);
        received.push_back(static_cast<platform::WindowMessageEvent*>(e)->msg());
        return true;
    }
};

class SimVnaTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        home = testenv::UseFreshProgramFolder();
        // This is a Touchstone header: frequencies in MHz, S-parameters as real and imaginary
        // pairs, 50 ohm. Two-port rows in this format run S11, S21, S12, S22, which is the column
        // order of kDevice.
        std::string s2p = "# MHz S RI R 50\n";
        for (int f = 0; f < 3; ++f) {
            s2p += std::to_string(f + 1);
            // std::to_string writes six decimals. The table values are multiples of 1/16 and need
            // at most four, so they reach the plug-in exactly and the test can demand 1e-12.
            for (const auto& v : kDevice[f])
                s2p += " " + std::to_string(v.real()) + " " + std::to_string(v.imag());
            s2p += "\n";
        }
        testenv::WriteFile(home + "device.s2p", s2p);
        setenv("ZELK_SIM_DUT", (home + "device.s2p").c_str(), 1);
        fs::create_directories(home + "dll_devices");
        fs::copy_file(std::string(ZELK_BUILD_DIR) + "/sim/dll_devices/simvna.so",
                      home + "dll_devices/simvna.so");
        // A plug-in left loaded by an earlier test is released before the management state is
        // replaced, because the fresh state knows nothing about it.
        engine::UnloadAnalyzerDLL(false);
        engine::pluginManagement() = engine::PluginManagement{};
        core::instrumentSettings() = core::InstrumentSettings{};
        engine::measurement() = engine::MeasurementData{};
        calibration::cal() = calibration::CalibrationData{};
        engine::SetCaptureMainWindow(&sink);
    }
    void TearDown() override {
        // The plug-in goes first, since it posts its messages to the window that is detached next.
        engine::UnloadAnalyzerDLL(false);
        engine::SetCaptureMainWindow(nullptr);
        core::SetPluginKindLookup(nullptr);
        unsetenv("ZELK_SIM_DUT");
    }
    void Select(const std::string& ini) {
        // The ini text has to be on disk before the plug-in is selected, as the tests choose data
        // kind and range through it. An ASSERT in this helper leaves the helper, not the test that
        // called it.
        testenv::WriteFile(home + "simvna.ini", ini);
        ASSERT_EQ(engine::ScanDLLDevices(1), 1);
        core::instrumentSettings().InstrumentKind = -2;
        engine::SelectDLLDevice();
        ASSERT_TRUE(engine::analyzerPlugin().Loaded);
    }
    // Sweeps one direction and converts every point as the display timer does.
    void Sweep(bool forward) {
        // Direction 0 is forward and 2 is reverse. Calibration, sweep control and plug-in each
        // keep their own copy, and all three have to agree or the readings land in the wrong
        // arrays. The start byte differs too: 3 for forward, and the same bits shifted left by
        // two, 12, for reverse.
        const int dir = forward ? 0 : 2;
        calibration::cal().CalDirection = dir;
        engine::sweepControl().SweepDir = dir;
        engine::analyzerPlugin().SweepDir(dir);
        ASSERT_TRUE(engine::StartDLLDeviceSweep(forward ? 3 : 12));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool done = false;
        while (!done && std::chrono::steady_clock::now() < until) {
            // Each call converts the points that have arrived and returns true once the sweep is
            // complete. The 10 s limit turns a stalled plug-in into a failure instead of a hang.
            done = engine::AnalyzeDLLDevicePoints();
            if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(done);
    }
    std::string home;
    Sink sink;
};

TEST_P(SimVnaTest, BothDirectionsGiveTheDeviceAtEveryPoint) {
    Select(GetParam() ? "RawWaves=1\r\n" : "");
    // The plug-in reports its data kind in this byte: 2 with raw waves and 1 with ratios. Checking
    // it first shows that the ini text took effect.
    EXPECT_EQ(engine::PluginRecordByte(engine::plugin_record::DirectionMode), GetParam() ? 2 : 1);
    engine::MeasurementData& m = engine::measurement();
    // Three linear points from 1 to 3 MHz fall exactly on the rows of the device file, so no
    // interpolation enters the comparison. The arrays are allocated from NPoints, which therefore
    // has to be set first.
    m.NPoints = 3;
    m.FStart = 1e6;
    m.FStop = 3e6;
    m.SweepType = 1;
    engine::AllocateSweepArrays();
    // One sweep drives one port and yields two of the four parameters, so both directions are
    // needed before the comparison.
    Sweep(true);
    Sweep(false);
    // Raw arrays: 0 S21, 1 S11, 2 S12, 3 S22.
    const int slot[4] = {1, 0, 2, 3};
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < 4; ++k) {
            const core::TComplex v =
                m.RawData[static_cast<size_t>(slot[k])][static_cast<size_t>(p)];
            EXPECT_NEAR(v.Re, kDevice[p][k].real(), 1e-12) << p << " " << k;
            EXPECT_NEAR(v.Im, kDevice[p][k].imag(), 1e-12) << p << " " << k;
        }
    // The simulator posts "sweep done" after it has published its last point, so the second
    // message can still be on its way when the points are in.
    int sweepDone = 0;
    testenv::WaitFor(
        [&] {
            // The test runs no event loop, so posted messages stay queued until they are delivered
            // here. The count is taken afresh over all messages received, which makes repeated
            // polling harmless.
            QCoreApplication::sendPostedEvents(&sink);
            sweepDone =
                static_cast<int>(std::count(sink.received.begin(), sink.received.end(), 1024u));
            return sweepDone >= 2;
        },
        10000);
    EXPECT_EQ(sweepDone, 2);
}

INSTANTIATE_TEST_SUITE_P(Data, SimVnaTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RawWaves" : "Ratios"; });

// TEST_F gives this test no parameter although the fixture has one, so GetParam must not be called
// here.
TEST_F(SimVnaTest, FixedRangeModeGivesItsPointsAndRange) {
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = 3;
    m.SweepType = 2;
    engine::AllocateSweepArrays();
    // The grid was allocated for 3 points of sweep type 2. Selecting a plug-in with a fixed range
    // has to replace all of it: 5 points, 1 to 2 MHz, type 1.
    Select("RangeMode=2\r\nPoints=5\r\nFMin=1000000\r\nFMax=2000000\r\n");
    EXPECT_EQ(m.NPoints, 5);
    EXPECT_EQ(m.FStart, 1e6);
    EXPECT_EQ(m.FStop, 2e6);
    EXPECT_EQ(m.SweepType, 1);
}

} // namespace
