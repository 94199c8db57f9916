// The instrument settings over USB in whole runs against the simulated instrument (under
// tests/support/with-sim, skipped elsewhere): the RF power of the program's start and end as
// the simulator's transfer log shows them, and a reflection measured through an outside bridge
// in operating mode 1.

#include "app/form_main.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "display/trace_model.h"
#include "engine/measurement_data.h"
#include "tests/support/sim_home_process.h"
#include "tests/support/sim_window_sweep.h"
#include "tests/support/test_env.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One control transfer of the simulator's log file.
struct Logged {
    int request = -1, value = -1;
};

std::vector<Logged> ReadTransferLog(const std::string& path) {
    std::vector<Logged> out;
    std::istringstream in(testenv::ReadFile(path));
    static const std::regex line(" req=([0-9]+) value=([0-9]+) ");
    std::string l;
    std::smatch m;
    while (std::getline(in, l))
        if (std::regex_search(l, m, line)) out.push_back({std::stoi(m[1]), std::stoi(m[2])});
    return out;
}

// Edition 3 with "ON if software started" (USB_EnergyMode 2): the start powers the instrument
// up after its pre-multiplier, the end powers the pre-multiplier and then the instrument down.
TEST(UsbPowerWithSim, EditionThreeIsPoweredWhileTheProgramRuns) {
    if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
    const std::string home = testenv::MakeTempFolder();
    ASSERT_NO_FATAL_FAILURE(testenv::PrepareSimHome(home));
    ASSERT_NO_FATAL_FAILURE(testenv::SetSettingsKey(home + "ZELK.ini", "USB_EnergyMode", "2"));
    testenv::WriteFile(home + "run.scr", "exitzelk\r\n");

    const std::string log = home + "usb.log";
    QProcess run;
    ASSERT_TRUE(testenv::StartInSimHome(
        run, home, {ZELK_BINARY, "run.scr", "-silent"},
        {{"ZELK_SIM_LOG", log}, {"ZELK_SIM_PRODUCT", "TALVOR-ZELK 3+"}, {"ZELK_SIM_AUDIO", "0"}}));
    const bool ended = run.waitForFinished(60000);
    if (!ended) run.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    const std::vector<Logged> t = ReadTransferLog(log);
    std::vector<size_t> on, off;
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].request == 96) (t[i].value == 1 ? on : off).push_back(i);
    ASSERT_EQ(on.size(), 1u);
    ASSERT_EQ(off.size(), 1u);
    // Start: the pre-multiplier (113, then 115), then the power.
    const size_t p = on[0];
    ASSERT_GE(p, 2u);
    EXPECT_EQ(t[p - 2].request, 113);
    EXPECT_EQ(t[p - 1].request, 115);
    // End: the pre-multiplier powered down, then the instrument; nothing powers it again.
    const size_t q = off[0];
    ASSERT_GT(q, p);
    EXPECT_EQ(t[q - 1].request, 113);
    EXPECT_EQ(t[q - 1].value, 255);
}

// ---- operating mode 1: an outside bridge ----

using Cx = std::complex<double>;

// The one-port under test at 0.5 and 10 MHz, linear in between (as the simulator interpolates).
const Cx kS11Low{0.3, 0.4}, kS11High{-0.5, 0.2};

Cx S11At(double f) {
    const double t = (f / 1e6 - 0.5) / 9.5;
    return kS11Low + t * (kS11High - kS11Low);
}

class ExternalBridgeWithSim : public simtest::WindowSweepTest {
protected:
    void ResetMore() override { core::mainWindow().FirstFormCreate = true; }

    // One S11 sweep in operating mode 1 of 40 points 1..5 MHz; RawData[1] afterwards.
    void SweepReflection(bool externalBridge) {
        const std::string dut = testenv::MakeTempFolder() + "dut.s1p";
        testenv::WriteFile(dut, "# MHz S RI R 50\r\n0.5 0.3 0.4\r\n10 -0.5 0.2\r\n");
        if (externalBridge) setenv("ZELK_SIM_BRIDGE", "external", 1);
        ASSERT_NO_FATAL_FAILURE(OpenSimInstrument(dut));
        ASSERT_NO_FATAL_FAILURE(SetGrid(40));
        ASSERT_NO_FATAL_FAILURE(FindSoundDevice());
        core::InstrumentSettings& s = core::instrumentSettings();
        s.ZELK_Mode = 1;
        core::SetPathControlBits(s.ZELK_Mode, s.ControlS11S21);
        display::TraceSettings& tr = display::traces();
        for (int i = 1; i <= 6; ++i)
            tr.TraceEnabled[static_cast<size_t>(i)] = false;
        tr.TraceEnabled[1] = true;
        tr.TraceType[1] = 1; // S11
        CreateMainWindow();
        ASSERT_NO_FATAL_FAILURE(SingleSweep());
    }

    // Points whose raw S11 is off the device by more than 1e-3 or 0.1 degree.
    int WrongPoints() {
        const engine::MeasurementData& m = engine::measurement();
        int wrong = 0;
        for (int p = 0; p < m.NPoints; ++p) {
            const Cx want = S11At(m.Freq[static_cast<size_t>(p)]);
            const core::TComplex r = m.RawData[1][static_cast<size_t>(p)];
            const Cx got(r.Re, r.Im);
            const double dphi = std::abs(std::arg(got / want)) * 180 / std::numbers::pi;
            if (std::abs(std::abs(got) - std::abs(want)) > 1e-3 || !(dphi <= 0.1)) ++wrong;
        }
        return wrong;
    }
};

TEST_F(ExternalBridgeWithSim, ReflectionThroughTheOutsideBridgeReadsTheDevice) {
    ASSERT_NO_FATAL_FAILURE(SweepReflection(true));
    EXPECT_EQ(WrongPoints(), 0);
}

// Without the bridge the instrument's other path answers (a one-port has no transmission):
// the same sweep cannot read the device.
TEST_F(ExternalBridgeWithSim, WithoutTheBridgeTheOtherPathAnswers) {
    ASSERT_NO_FATAL_FAILURE(SweepReflection(false));
    EXPECT_EQ(WrongPoints(), engine::measurement().NPoints);
}

} // namespace
