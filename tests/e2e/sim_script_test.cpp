// The first unattended measurement, end to end: a command-line script under -silent sets the
// range and points, sweeps all four S-parameters of the simulated instrument's device under
// test, writes a two-port file and ends the program by itself. Runs under
// tests/support/with-sim (ctest's e2e.remote_script_with_sim) and is skipped elsewhere.
#include "tests/support/sim_home_process.h"
#include "tests/support/test_env.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>
#include <string>

namespace {

using Cx = std::complex<double>;

// The device under test: a mismatched, non-reciprocal two-port (S12 differs from S21, so a swap
// of the directions shows), smooth in frequency (MHz).
struct Device {
    Cx s11, s21, s12, s22;
};
Device DeviceAt(double mhz) {
    const double deg = std::numbers::pi / 180;
    return {std::polar(0.30, -17.0 * mhz * deg), std::polar(0.70 - 0.01 * mhz, -23.0 * mhz * deg),
            std::polar(0.50 - 0.01 * mhz, -10.0 * mhz * deg),
            std::polar(0.20, (40.0 + 11.0 * mhz) * deg)};
}

// Parses the data lines of a two-port file (RI, MHz): frequency and the four parameters.
struct Line {
    double mhz;
    Device d;
};
std::vector<Line> ReadTwoPort(const std::string& path) {
    std::vector<Line> out;
    for (const std::vector<double>& v : testenv::ReadTouchstoneRows(path)) {
        if (v.size() < 9) continue;
        out.push_back({v[0], {{v[1], v[2]}, {v[3], v[4]}, {v[5], v[6]}, {v[7], v[8]}}});
    }
    return out;
}

// Runs the script in a fresh program folder (sim-home: ControlTestSet=0 in ZELK.ini) against
// the instrument's settings word (empty: sim-home's own) and compares the written file with the
// device.
void MeasureTwoPortUnattended(const std::string& settingsWord) {
    const std::string home = testenv::MakeTempFolder();

    // The device file, every 0.5 MHz around the sweep.
    std::string dut = "# MHz S RI R 50\r\n";
    for (int k = 0; k <= 16; ++k) {
        const double mhz = 1 + 0.5 * k;
        const Device d = DeviceAt(mhz);
        std::ostringstream l;
        l.precision(12);
        l << mhz;
        for (Cx v : {d.s11, d.s21, d.s12, d.s22})
            l << ' ' << v.real() << ' ' << v.imag();
        dut += l.str() + "\r\n";
    }
    testenv::WriteFile(home + "dut.s2p", dut);
    testenv::WriteFile(home + "run.scr", "; unattended two-port measurement\r\n"
                                         "range 2e6 7e6\r\n"
                                         "frame 11 lin\r\n"
                                         "sweep s11 s21 s12 s22\r\n"
                                         "writes2p out.s2p\r\n"
                                         "exitzelk\r\n");

    QProcess run;
    std::vector<std::pair<const char*, std::string>> options{{"ZELK_SIM_DUT", home + "dut.s2p"},
                                                             {"ZELK_SIM_ERRORBOX", "ideal"}};
    if (!settingsWord.empty()) options.emplace_back("ZELK_SIM_SETTINGS", settingsWord);
    // No ZELK_UNATTENDED: a question would block, and the run would not end by itself.
    ASSERT_TRUE(testenv::StartInSimHome(run, home, {ZELK_BINARY, "run.scr", "-silent"}, options));
    const bool ended = run.waitForFinished(120000);
    if (!ended) run.kill();
    ASSERT_TRUE(ended) << "the program did not end by itself";
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    const std::vector<Line> lines = ReadTwoPort(home + "out.s2p");
    ASSERT_EQ(lines.size(), 11u);
    for (const Line& l : lines) {
        const Device want = DeviceAt(l.mhz);
        const Cx got[4] = {l.d.s11, l.d.s21, l.d.s12, l.d.s22};
        const Cx exp[4] = {want.s11, want.s21, want.s12, want.s22};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(std::abs(got[k]), std::abs(exp[k]), 1e-3) << l.mhz << " MHz, S" << k;
            const double dphi = std::arg(got[k] / exp[k]) * 180 / std::numbers::pi;
            EXPECT_NEAR(dphi, 0.0, 0.1) << l.mhz << " MHz, S" << k;
        }
    }
}

TEST(SimScript, UnattendedTwoPortMeasurementMatchesTheDevice) {
    if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
    MeasureTwoPortUnattended("");
}

// The instrument's test set is "forward = low" (settings-word bit 2) while ZELK.ini says
// "forward = high": the program follows the instrument, and no direction comes out swapped.
TEST(SimScript, TheInstrumentsForwardLowTestSetMeasuresEveryDirectionRight) {
    if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
    MeasureTwoPortUnattended(std::to_string((20 << 16) | 15));
}

// The instrument's reflection/transmission control is "S11 = low" (settings-word bit 3 clear)
// while ZELK.ini says "S11 = high": the program follows the instrument from its start-up on,
// and no reflection comes out as a transmission.
TEST(SimScript, TheInstrumentsS11LowPathControlMeasuresEveryParameterRight) {
    if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
    MeasureTwoPortUnattended(std::to_string((20 << 16) | 3));
}

TEST(SimScript, NothingToSweepThroughTheReferenceClient) {
    if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
    const std::string home = testenv::MakeTempFolder();
    QProcess client;
    ASSERT_TRUE(
        testenv::StartInSimHome(client, home, testenv::RemoteClientCommand("30", "-debug")));
    // No trace: nothing to sweep (status 1). Then 2..7 MHz in 11 points and a sweep of S21
    // (status 0), and the exit.
    client.write("1 0\n8 2000000\n9 7000000\n10 11\n1 1\n0\n");
    client.closeWriteChannel();
    ASSERT_TRUE(client.waitForFinished(120000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    const QStringList out =
        QString::fromUtf8(client.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 7);
    EXPECT_EQ(out[1].toStdString(), "0x00020000 0");
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(out[i].toStdString(), "0x00010000 0") << i;
    EXPECT_EQ(out[6].toStdString(), "0x00010000 1");
}

TEST(SimScript, SilentRemoteRunSweepsTheStartUpGrid) {
    if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
    // A fresh program folder, a silent remote run, and a sweep of the grid the program starts
    // with (nothing changed before): the instrument gets the sweep and it ends without a
    // fault (status 0), then the exit.
    const std::string home = testenv::MakeTempFolder();
    QProcess client;
    ASSERT_TRUE(
        testenv::StartInSimHome(client, home, testenv::RemoteClientCommand("30", "-silent")));
    client.write("1 1\n0\n");
    client.closeWriteChannel();
    ASSERT_TRUE(client.waitForFinished(120000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    const QStringList out =
        QString::fromUtf8(client.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 3) << out.join(" | ").toStdString();
    EXPECT_EQ(out[1].toStdString(), "0x00010000 0"); // the sweep: no sync fault, no overload
}

} // namespace
