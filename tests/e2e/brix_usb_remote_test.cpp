// The whole program with the Brix hardware over its USB interface: the program folder holds a
// "BRIX.ini" that chooses the USB interface and the stand-ins tervna.so and vnadll.so, whose
// readings come from the Brix model in front of the device under test. The reference client
// starts zelk in remote mode; it comes up in Brix USB mode, sweeps a thru and then a device,
// and writes both as Touchstone files: their transmission ratio is the device's. Runs under
// tests/support/with-sim (ctest's e2e.brix_usb_remote_with_sim) and is skipped elsewhere.
#include "calibration/cal_file.h"
#include "core/instrument_settings.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/remote_session.h"
#include "tests/support/sim_home_process.h"
#include "tests/support/tervna_stand_in.h"
#include "tests/support/test_env.h"
#include "tests/support/touchstone_rows.h"
#include "tests/support/two_row_device.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Cx = std::complex<double>;

const testenv::TwoRowDevice kDevice{
    {0.5, {0.3, 0.1}, {0.8, -0.1}, {0.7, 0.05}, {-0.2, 0.1}},
    {10, {-0.2, 0.4}, {0.5, 0.5}, {0.4, 0.3}, {0.1, -0.3}},
};

// Every key of the settings file, so that the program takes it as complete: the USB interface,
// detector 2 on the thru path forward, one reading a phase at converter rate 1, two phases.
const char* const kBrixIni = "Interface=1\r\n"
                             "LPTAdress=378\r\n"
                             "Clock=156.25\r\n"
                             "ThruDetF=2\r\n"
                             "ThruDetB=1\r\n"
                             "S-Par-Testbox=0\r\n"
                             "S-Box-Polarity=0\r\n"
                             "S-Box-Delay=100\r\n"
                             "brix_TestBoxAuto=0\r\n"
                             "brix_RFIV=0\r\n"
                             "brix_SwitchNum=1\r\n"
                             "OpMode=0\r\n"
                             "Average=1\r\n"
                             "ADC_Rate=1\r\n"
                             "DUT_Settling=5\r\n"
                             "brix_FFT=0\r\n"
                             "harmonic=1\r\n"
                             "fScale=1\r\n"
                             "fOffset=0\r\n"
                             "ExpADCs=3\r\n"
                             "VNA_MinTime=0\r\n"
                             "MasterCalFile=BRIX_Mastercal.cal\r\n"
                             "AltSwitch=0\r\n";

// The Brix hardware's own calibration file, "BRIX.cal", as the program saves it for a grid of
// 11 points from 1 to 5 MHz: the program takes its point count and grid from it at the start
// (there is no calibration in it).
void WriteBrixCalFile(const std::string& home) {
    sweeptest::ResetSweepState();
    core::instrumentSettings().InstrumentKind = -1;
    engine::MeasurementData& m = engine::measurement();
    m.FStart = 1e6;
    m.FStop = 5e6;
    ASSERT_TRUE(engine::SetNumberOfPoints(11));
    std::string error;
    ASSERT_TRUE(calibration::SaveCalFile(home + "BRIX.cal", "", error)) << error;
    sweeptest::ResetSweepState();
}

class BrixUsbRemote : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
        home = testenv::MakeTempFolder();
        device = home + "device.s2p";
    }
    // The program folder for the Brix hardware over USB with its stand-ins, and a thru as the
    // device under test (the stand-in reads the file anew at the first request of every sweep).
    void PrepareBrixHome() {
        ASSERT_NO_FATAL_FAILURE(testenv::PrepareSimHome(home));
        ASSERT_NO_FATAL_FAILURE(testenv::SetSettingsKey(home + "ZELK.ini", "ZELK", "-1"));
        testenv::WriteFile(home + "BRIX.ini", kBrixIni);
        testenv::InstallTervna(home);
        testenv::WriteFile(device, "# MHz S RI R 50\r\n1 0 0 1 0 1 0 0 0\r\n");
    }
    // Both paths swept once (command 1 with 3) and written as a two-port file (command 4).
    static void SweepAndWrite(testenv::RemoteSession& zelk, const std::string& file) {
        zelk.Expect("1 3");
        ASSERT_NO_FATAL_FAILURE(zelk.WriteFileName(file));
        zelk.Expect("4 0");
    }
    std::string home;
    std::string device;
};

TEST_F(BrixUsbRemote, DeviceOverThruReadsItsTransmission) {
    ASSERT_NO_FATAL_FAILURE(PrepareBrixHome());
    ASSERT_NO_FATAL_FAILURE(WriteBrixCalFile(home));
    const std::string log = home + "tervna.log";

    testenv::RemoteSession zelk(home, {{"ZELK_SIM_DUT", device}, {"ZELK_SIM_TERVNA_LOG", log}});
    ASSERT_TRUE(zelk.started());
    zelk.Expect("8 1000000");
    zelk.Expect("9 5000000");
    ASSERT_NO_FATAL_FAILURE(SweepAndWrite(zelk, home + "thru.s2p"));
    testenv::WriteFile(device, testenv::ReadFile(kDevice.WriteFile()));
    ASSERT_NO_FATAL_FAILURE(SweepAndWrite(zelk, home + "device.s2p.out"));
    zelk.Exit();

    // The start-up found both detectors through the stand-in and tuned to the start frequency.
    const std::string packets = testenv::ReadFile(log);
    EXPECT_NE(packets.find("55 00 00 01 80"), std::string::npos) << packets.substr(0, 400);
    EXPECT_NE(packets.find("55 C0 "), std::string::npos);

    const std::vector<testenv::TouchstoneRow> t = testenv::ReadTouchstone(home + "thru.s2p", 4);
    const std::vector<testenv::TouchstoneRow> d =
        testenv::ReadTouchstone(home + "device.s2p.out", 4);
    ASSERT_EQ(t.size(), 11u);
    ASSERT_EQ(d.size(), 11u);
    EXPECT_NEAR(t.front().mhz, 1, 1e-9);
    EXPECT_NEAR(t.back().mhz, 5, 1e-9);
    for (size_t p = 0; p < t.size(); ++p) {
        const double f = t[p].mhz * 1e6;
        EXPECT_NEAR(d[p].mhz, t[p].mhz, 1e-9);
        const Cx want = kDevice.Parameter(f, 1);
        ASSERT_GT(std::abs(t[p].s[1]), 0) << p;
        const Cx ratio = d[p].s[1] / t[p].s[1];
        EXPECT_NEAR(std::abs(ratio), std::abs(want), 1e-3) << t[p].mhz << " MHz";
        EXPECT_NEAR(std::arg(ratio / want) * 180 / std::numbers::pi, 0, 0.1) << t[p].mhz << " MHz";
    }
}

TEST_F(BrixUsbRemote, WithoutItsCalibrationFileTheDefaultGridIsSwept) {
    // No "BRIX.cal" to take a point count from: the hardware sweeps the grid's 200 points.
    ASSERT_NO_FATAL_FAILURE(PrepareBrixHome());
    testenv::RemoteSession zelk(home, {{"ZELK_SIM_DUT", device}});
    ASSERT_TRUE(zelk.started());
    zelk.Expect("8 1000000");
    zelk.Expect("9 5000000");
    ASSERT_NO_FATAL_FAILURE(SweepAndWrite(zelk, home + "thru.s2p"));
    zelk.Exit();

    const std::vector<testenv::TouchstoneRow> t = testenv::ReadTouchstone(home + "thru.s2p", 4);
    ASSERT_EQ(t.size(), 200u);
    EXPECT_NEAR(t.front().mhz, 1, 1e-9);
    EXPECT_NEAR(t.back().mhz, 5, 1e-9);
    EXPECT_GT(std::abs(t[100].s[1]), 0);
}

} // namespace
