// Calibrated measurements of the whole program, driven from outside as a user's own test
// program would drive it: the reference client starts zelk in remote mode against the
// simulated instrument, whose "typical" error box stands between the instrument and its ports.
// For every standard of the ideal kit the controlling side points the simulator at that
// standard (it rewrites the simulator's device file) and asks for the calibration sweep
// without a prompt; then it measures a device and has zelk write a Touchstone file. Without
// the correction the error box is plain to see in the file; with it the file matches the
// device. Runs under tests/support/with-sim (ctest's e2e.calibrated_remote_with_sim) and is
// skipped elsewhere.
#include "tests/support/remote_session.h"
#include "tests/support/sim_home_process.h"
#include "tests/support/test_env.h"
#include "tests/support/touchstone_rows.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Cx = std::complex<double>;

// S11, S21, S12, S22.
using SMatrix = std::array<Cx, 4>;

// The device under test: its parameters at 0.5 and 10 MHz, linear in between (as the
// simulator interpolates a Touchstone table).
const SMatrix kDeviceLow{Cx{0.3, 0.1}, Cx{0.8, -0.1}, Cx{0.7, 0.05}, Cx{-0.2, 0.1}};
const SMatrix kDeviceHigh{Cx{-0.2, 0.4}, Cx{0.5, 0.5}, Cx{0.4, 0.3}, Cx{0.1, -0.3}};

SMatrix DeviceAt(double mhz) {
    const double t = (mhz - 0.5) / (10 - 0.5);
    SMatrix s;
    for (size_t k = 0; k < 4; ++k)
        s[k] = kDeviceLow[k] + t * (kDeviceHigh[k] - kDeviceLow[k]);
    return s;
}

// A two-port Touchstone table of two rows (0.5 and 10 MHz).
std::string TwoPortTable(const SMatrix& low, const SMatrix& high) {
    std::ostringstream text;
    text.precision(12);
    text << "# MHz S RI R 50\r\n";
    for (auto [mhz, s] : {std::pair{0.5, low}, std::pair{10.0, high}}) {
        text << mhz;
        for (Cx v : s)
            text << ' ' << v.real() << ' ' << v.imag();
        text << "\r\n";
    }
    return text.str();
}

// A reflection standard on both ports (the simulator's two-port table) or on the one port.
SMatrix Termination(Cx gamma) {
    return {gamma, Cx{0}, Cx{0}, gamma};
}
std::string OnePortTable(Cx low, Cx high) {
    std::ostringstream text;
    text.precision(12);
    text << "# MHz S RI R 50\r\n0.5 " << low.real() << ' ' << low.imag() << "\r\n10 " << high.real()
         << ' ' << high.imag() << "\r\n";
    return text.str();
}

using Row = testenv::TouchstoneRow;
using testenv::ReadTouchstone;

// Largest deviation of a file's parameters from the device (parameters: the indexes into
// SMatrix the file's columns hold); every value also checked within 1e-3 and 0.1 degrees
// when `check` is set.
double Deviation(const std::vector<Row>& rows, const std::vector<size_t>& parameters, bool check) {
    double worst = 0;
    for (const Row& r : rows) {
        const SMatrix want = DeviceAt(r.mhz);
        for (size_t k = 0; k < parameters.size(); ++k) {
            const Cx got = r.s[k], exp = want[parameters[k]];
            worst = std::max(worst, std::abs(got - exp));
            if (!check) continue;
            EXPECT_NEAR(std::abs(got), std::abs(exp), 1e-3)
                << r.mhz << " MHz, parameter " << parameters[k];
            EXPECT_NEAR(std::arg(got / exp) * 180 / std::numbers::pi, 0.0, 0.1)
                << r.mhz << " MHz, parameter " << parameters[k];
        }
    }
    return worst;
}

// Short, open and load of the direction chosen, each connected by the controlling side (bit 4
// clear: no question). connect(s) points the simulator at the standard s.
void CalibrateReflection(testenv::RemoteSession& zelk,
                         const std::function<void(const SMatrix&)>& connect) {
    connect(Termination({-1, 0}));
    zelk.Expect("21 0");
    connect(Termination({1, 0}));
    zelk.Expect("21 1");
    connect(Termination({0, 0}));
    zelk.Expect("21 2");
}

// Short, open, load, isolation, thru and thru match in each direction: isolation with loads on
// both ports, the thru and its match with the thru.
void CalibrateBothDirections(testenv::RemoteSession& zelk,
                             const std::function<void(const SMatrix&)>& connect) {
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction ? "reverse" : "forward");
        zelk.Expect("20 " + std::to_string(direction));
        CalibrateReflection(zelk, connect);
        zelk.Expect("21 3");
        connect({Cx{0}, Cx{1}, Cx{1}, Cx{0}});
        zelk.Expect("21 4");
        zelk.Expect("21 5");
    }
}

// The same with the simulator's device file: each standard written to it in turn, the device
// again at the end.
void CalibrateBothDirections(testenv::RemoteSession& zelk, const std::string& device) {
    CalibrateBothDirections(
        zelk, [&](const SMatrix& s) { testenv::WriteFile(device, TwoPortTable(s, s)); });
    testenv::WriteFile(device, TwoPortTable(kDeviceLow, kDeviceHigh));
}

class CalibratedRemote : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
        home = testenv::MakeTempFolder();
    }
    std::string home;
};

TEST_F(CalibratedRemote, TwoPortCalibrationInBothDirections) {
    const std::string device = home + "device.s2p";
    testenv::WriteFile(device, TwoPortTable(kDeviceLow, kDeviceHigh));
    testenv::RemoteSession zelk(home, {{"ZELK_SIM_DUT", device}, {"ZELK_SIM_ERRORBOX", "typical"}});
    ASSERT_TRUE(zelk.started());
    // 1..5 MHz in 11 points.
    zelk.Expect("8 1000000");
    zelk.Expect("9 5000000");
    zelk.Expect("10 11");

    // Before any calibration: the raw ratios of all four parameters.
    zelk.Expect("1 15");
    ASSERT_NO_FATAL_FAILURE(zelk.WriteFileName(home + "raw.s2p"));
    zelk.Expect("4 0");

    CalibrateBothDirections(zelk, device);
    zelk.Expect("20 0");
    zelk.Expect("1 15");
    ASSERT_NO_FATAL_FAILURE(zelk.WriteFileName(home + "corrected.s2p"));
    zelk.Expect("4 0");
    zelk.Exit();

    const std::vector<size_t> columns{0, 1, 2, 3}; // S11 S21 S12 S22
    const std::vector<Row> raw = ReadTouchstone(home + "raw.s2p", 4);
    const std::vector<Row> corrected = ReadTouchstone(home + "corrected.s2p", 4);
    ASSERT_EQ(raw.size(), 11u);
    ASSERT_EQ(corrected.size(), 11u);
    EXPECT_NEAR(corrected.front().mhz, 1.0, 1e-9);
    EXPECT_NEAR(corrected.back().mhz, 5.0, 1e-9);
    Deviation(corrected, columns, true);
    EXPECT_GT(Deviation(raw, columns, false), 0.05);
}

TEST_F(CalibratedRemote, OnePortCalibrationAndAScriptThatWritesS11) {
    // Short, open and load on the one port, each connected by the controlling side before
    // its calibration sweep; the device's S11 is then swept and written by a script that the
    // client loads with command 13 ("writes1p", the file name quoted: unquoted it would be
    // taken in lower case).
    const std::string device = home + "device.s1p";
    testenv::WriteFile(device, OnePortTable(kDeviceLow[0], kDeviceHigh[0]));
    testenv::RemoteSession zelk(home, {{"ZELK_SIM_DUT", device}, {"ZELK_SIM_ERRORBOX", "typical"}});
    ASSERT_TRUE(zelk.started());
    zelk.Expect("8 1000000");
    zelk.Expect("9 5000000");
    zelk.Expect("10 11");

    // A script's replies: the load (command 13), then one per line.
    auto measure = [&](const std::string& name) {
        const std::string script = home + name + ".scr";
        testenv::WriteFile(script, "; S11 of the device\r\nsweep s11\r\nwrites1p \"" + home + name +
                                       ".s1p\" s11\r\n");
        ASSERT_NO_FATAL_FAILURE(zelk.ReadFileName(script));
        zelk.Expect("13 0");
        for (const std::string& r : zelk.Send("wait 3", 3))
            EXPECT_EQ(r, "0x00010000 0") << name;
    };
    measure("raw");

    zelk.Expect("20 0");
    const std::pair<int, Cx> standards[] = {{0, {-1, 0}}, {1, {1, 0}}, {2, {0, 0}}};
    for (const auto& [index, gamma] : standards) {
        testenv::WriteFile(device, OnePortTable(gamma, gamma));
        zelk.Expect("21 " + std::to_string(index));
    }

    testenv::WriteFile(device, OnePortTable(kDeviceLow[0], kDeviceHigh[0]));
    measure("corrected");
    zelk.Exit();

    const std::vector<Row> raw = ReadTouchstone(home + "raw.s1p", 1);
    const std::vector<Row> corrected = ReadTouchstone(home + "corrected.s1p", 1);
    ASSERT_EQ(raw.size(), 11u);
    ASSERT_EQ(corrected.size(), 11u);
    Deviation(corrected, {0}, true);
    EXPECT_GT(Deviation(raw, {0}, false), 0.02);
}

// The calibration a run ends with comes back with the next runs. A first run calibrates both
// directions and exits: the program folder's "ZELK.cal" holds it. A second run in that folder
// measures the device straight away, the grid of its settings changed: the file brings grid
// and correction. A third run in a fresh folder loads a copy by command 2 and, after a grid
// change has dropped it, by a script's "loadcal"; a damaged copy is then refused with status
// 1 and the next measurement is still corrected. (Nobody answers the refusal's message box in
// these runs; the third does not end at the failure.)
class CalFileRuns : public CalibratedRemote {
protected:
    // Sweeps all four parameters and writes them to name in the program folder.
    static void Measure(testenv::RemoteSession& zelk, const std::string& name) {
        zelk.Expect("20 0");
        zelk.Expect("1 15");
        ASSERT_NO_FATAL_FAILURE(zelk.WriteFileName(name));
        zelk.Expect("4 0");
    }
    // The file is the device from 1 to 5 MHz in 11 points.
    static void ExpectCorrected(const std::string& name) {
        SCOPED_TRACE(name);
        const std::vector<Row> rows = ReadTouchstone(name, 4);
        ASSERT_EQ(rows.size(), 11u);
        EXPECT_NEAR(rows.front().mhz, 1.0, 1e-9);
        EXPECT_NEAR(rows.back().mhz, 5.0, 1e-9);
        Deviation(rows, {0, 1, 2, 3}, true);
    }
};

TEST_F(CalFileRuns, TheLastCalibrationComesBackWithTheNextRuns) {
    const std::vector<std::pair<const char*, std::string>> sim = {
        {"ZELK_SIM_DUT", home + "device.s2p"},
        {"ZELK_SIM_ERRORBOX", "typical"},
        {"ZELK_UNATTENDED", "1"}};
    const std::string device = home + "device.s2p";
    testenv::WriteFile(device, TwoPortTable(kDeviceLow, kDeviceHigh));
    {
        SCOPED_TRACE("first run");
        testenv::RemoteSession zelk(home, sim);
        ASSERT_TRUE(zelk.started());
        zelk.Expect("8 1000000");
        zelk.Expect("9 5000000");
        zelk.Expect("10 11");
        CalibrateBothDirections(zelk, device);
        zelk.Exit();
    }
    const std::string saved = testenv::ReadFile(home + "ZELK.cal");
    EXPECT_NE(saved.find("\r\nAutosave Instrument State\r\n"), std::string::npos);
    const size_t bits = saved.find("\r\n63 63\r\n");
    ASSERT_NE(bits, std::string::npos);
    EXPECT_NE(saved.find("\r\n63 63\r\n", bits + 1), std::string::npos);

    {
        SCOPED_TRACE("second run");
        const std::string common = home + "ZKCommon.ini";
        ASSERT_NO_FATAL_FAILURE(testenv::SetSettingsKey(common, "FStart", "2000000"));
        ASSERT_NO_FATAL_FAILURE(testenv::SetSettingsKey(common, "FStop", "9000000"));
        ASSERT_NO_FATAL_FAILURE(testenv::SetSettingsKey(home + "ZELK.ini", "ZELK_NPoints", "21"));
        testenv::RemoteSession zelk(home, sim);
        ASSERT_TRUE(zelk.started());
        ASSERT_NO_FATAL_FAILURE(Measure(zelk, home + "second.s2p"));
        zelk.Exit();
    }
    ExpectCorrected(home + "second.s2p");

    const std::string fresh = testenv::MakeTempFolder();
    testenv::WriteFile(fresh + "copy.cal", saved);
    testenv::WriteFile(fresh + "damaged.cal", saved.substr(0, saved.size() / 2));
    testenv::WriteFile(fresh + "load.scr",
                       "loadcal \"" + fresh + "copy.cal\"\r\nsweep s11 s21 s12 s22\r\nwrites2p \"" +
                           fresh + "script.s2p\"\r\n");
    {
        SCOPED_TRACE("third run");
        testenv::RemoteSession zelk(fresh, sim, {"-debug"}); // goes on after the refusal
        ASSERT_TRUE(zelk.started());
        ASSERT_NO_FATAL_FAILURE(zelk.ReadFileName(fresh + "copy.cal"));
        zelk.Expect("2");
        ASSERT_NO_FATAL_FAILURE(Measure(zelk, fresh + "command.s2p"));

        zelk.Expect("10 21"); // a new grid drops the calibration
        ASSERT_NO_FATAL_FAILURE(zelk.ReadFileName(fresh + "load.scr"));
        zelk.Expect("13 0");
        for (const std::string& r : zelk.Send("wait 3", 3))
            EXPECT_EQ(r, "0x00010000 0");

        ASSERT_NO_FATAL_FAILURE(zelk.ReadFileName(fresh + "damaged.cal"));
        EXPECT_EQ(zelk.Send("2")[0], "0x00020000 0"); // status 1
        ASSERT_NO_FATAL_FAILURE(Measure(zelk, fresh + "after-damaged.s2p"));
        zelk.Exit();
    }
    ExpectCorrected(fresh + "command.s2p");
    ExpectCorrected(fresh + "script.s2p");
    ExpectCorrected(fresh + "after-damaged.s2p");
}

// A master calibration made on 1..10 MHz in 19 points corrects a grid of its own: the points
// of 2.25..5.75 MHz lie midway between the master's. It is loaded at start-up from the file
// that "ZELK_MasterCal=" names, or by remote command 3; a current calibration that has only
// the forward reflection standards takes those from itself and the rest from the master.
TEST_F(CalibratedRemote, MasterCalibrationCorrectsAGridOfItsOwn) {
    const std::string device = home + "device.s2p";
    auto point = [&](const SMatrix& s) { testenv::WriteFile(device, TwoPortTable(s, s)); };
    auto theDevice = [&] { testenv::WriteFile(device, TwoPortTable(kDeviceLow, kDeviceHigh)); };
    const std::vector<std::pair<const char*, std::string>> sim = {{"ZELK_SIM_DUT", device},
                                                                  {"ZELK_SIM_ERRORBOX", "typical"}};
    const std::vector<size_t> columns{0, 1, 2, 3};
    // Sets the midway grid and measures all four parameters into name.s2p.
    auto measureMidway = [&](testenv::RemoteSession& zelk, const std::string& name, bool setGrid) {
        if (setGrid) {
            zelk.Expect("8 2250000");
            zelk.Expect("9 5750000");
            zelk.Expect("10 8");
        }
        theDevice();
        zelk.Expect("20 0");
        zelk.Expect("1 15");
        ASSERT_NO_FATAL_FAILURE(zelk.WriteFileName(home + name + ".s2p"));
        zelk.Expect("4 0");
    };
    auto rows = [&](const std::string& name) {
        const std::vector<Row> r = ReadTouchstone(home + name + ".s2p", 4);
        EXPECT_EQ(r.size(), 8u) << name;
        if (!r.empty()) {
            EXPECT_NEAR(r.front().mhz, 2.25, 1e-9) << name;
            EXPECT_NEAR(r.back().mhz, 5.75, 1e-9) << name;
        }
        return r;
    };

    // The next start finds no calibration of the mode and the master calibration named.
    auto nextStart = [&](const std::string& master) {
        std::filesystem::remove(home + "ZELK.cal");
        testenv::SetSettingsKey(home + "ZELK.ini", "ZELK_MasterCal", master);
    };

    theDevice();
    {
        testenv::RemoteSession zelk(home, sim);
        ASSERT_TRUE(zelk.started());
        zelk.Expect("8 1000000");
        zelk.Expect("9 10000000");
        zelk.Expect("10 19");
        CalibrateBothDirections(zelk, point);
        zelk.Exit();
    }
    // The calibration the program kept for the mode becomes the mode's master calibration.
    ASSERT_TRUE(testenv::FileExists(home + "ZELK.cal"));
    testenv::WriteFile(home + "wide_master.cal", testenv::ReadFile(home + "ZELK.cal"));
    ASSERT_NO_FATAL_FAILURE(nextStart("wide_master.cal"));
    {
        testenv::RemoteSession zelk(home, sim);
        ASSERT_TRUE(zelk.started());
        ASSERT_NO_FATAL_FAILURE(measureMidway(zelk, "master", true));
        // Only the forward reflection standards of a calibration of the new grid.
        zelk.Expect("20 0");
        CalibrateReflection(zelk, point);
        ASSERT_NO_FATAL_FAILURE(measureMidway(zelk, "mixed", false));
        zelk.Exit();
    }
    Deviation(rows("master"), columns, true);
    Deviation(rows("mixed"), columns, true);

    // Without a master at start-up the grid is measured raw; remote command 3 with the same
    // file makes it the master, and the next grid change maps it.
    ASSERT_NO_FATAL_FAILURE(nextStart("none.cal"));
    {
        testenv::RemoteSession zelk(home, sim);
        ASSERT_TRUE(zelk.started());
        ASSERT_NO_FATAL_FAILURE(measureMidway(zelk, "raw", true));
        ASSERT_NO_FATAL_FAILURE(zelk.ReadFileName(home + "wide_master.cal"));
        zelk.Expect("3");
        ASSERT_NO_FATAL_FAILURE(measureMidway(zelk, "command3", true));
        zelk.Exit();
    }
    EXPECT_GT(Deviation(rows("raw"), columns, false), 0.05);
    Deviation(rows("command3"), columns, true);
}

} // namespace
