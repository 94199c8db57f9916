// The simulated plug-in analyzer as the stored instrument of a program driven by the reference
// client: zelk starts with simvna chosen (its settings name "simvna.dll") and the plug-in's
// fixed grid, sweeps all four parameters through the plug-in's test set, with ratio data and
// with raw waves, and writes a Touchstone file equal to the device. No audio is involved. Runs
// under tests/support/with-sim (ctest's e2e.plugin_analyzer_remote_with_sim) and is skipped
// elsewhere.
#include "tests/support/remote_session.h"
#include "tests/support/sim_home_process.h"
#include "tests/support/test_env.h"
#include "tests/support/touchstone_rows.h"
#include "tests/support/two_row_device.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The remote writer's files hold seven significant digits.
constexpr double kFileDigits = 1e-7;

const testenv::TwoRowDevice kDevice{
    {1, {0.5, -0.25}, {0.125, 0.75}, {0.0625, 0.5}, {-0.375, 0.25}},
    {21, {-0.125, 0.375}, {0.25, -0.625}, {-0.25, 0.25}, {0.875, 0.0}},
};

class PluginAnalyzerRemote : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
        home = testenv::MakeTempFolder();
    }
    std::string home;
};

TEST_P(PluginAnalyzerRemote, SweepsTheDeviceAndWritesItsTouchstoneFile) {
    ASSERT_NO_FATAL_FAILURE(testenv::PrepareSimHome(home));
    std::filesystem::create_directories(home + "dll_devices");
    std::filesystem::copy_file(std::string(ZELK_BUILD_DIR) + "/sim/dll_devices/simvna.so",
                               home + "dll_devices/simvna.so");
    ASSERT_NO_FATAL_FAILURE(testenv::SetSettingsKey(home + "ZELK.ini", "ZELK", "simvna.dll"));
    // The plug-in fixes its grid (1..21 MHz in 21 points): a program that starts with a
    // plug-in has no point count of its own.
    testenv::WriteFile(home + "simvna.ini",
                       std::string(GetParam() ? "RawWaves=1\r\n" : "RawWaves=0\r\n") +
                           "RangeMode=2\r\nPoints=21\r\nFMin=1000000\r\nFMax=21000000\r\n");

    testenv::RemoteSession zelk(home, {{"ZELK_SIM_DUT", kDevice.WriteFile()}});
    ASSERT_TRUE(zelk.started());
    // All four parameters.
    zelk.Expect("1 15");
    ASSERT_NO_FATAL_FAILURE(zelk.WriteFileName(home + "measured.s2p"));
    zelk.Expect("4 0");
    zelk.Exit();

    const std::vector<testenv::TouchstoneRow> rows =
        testenv::ReadTouchstone(home + "measured.s2p", 4);
    ASSERT_EQ(rows.size(), 21u);
    for (size_t p = 0; p < rows.size(); ++p)
        for (int k = 0; k < 4; ++k) {
            const std::complex<double> want = kDevice.Parameter((p + 1) * 1e6, k);
            EXPECT_NEAR(rows[p].s[static_cast<size_t>(k)].real(), want.real(), kFileDigits) << p;
            EXPECT_NEAR(rows[p].s[static_cast<size_t>(k)].imag(), want.imag(), kFileDigits) << p;
        }
}

INSTANTIATE_TEST_SUITE_P(Data, PluginAnalyzerRemote, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RawWaves" : "Ratios"; });

} // namespace
