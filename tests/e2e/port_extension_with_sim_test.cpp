// Port extensions against the simulated instrument (ideal error box): a two-port device sits
// behind matched lines of a few nanoseconds on each port, its Touchstone table written at the
// sweep's frequencies. The automatic test set measures all four parameters in one run; with
// port extensions of the lines' delays the data spaces show the bare device, without them the
// lines' phase is plain to see. Runs under tests/support/with-sim (ctest's
// e2e.port_extension_with_sim) and is skipped elsewhere.

#include "app/form_main.h"
#include "calibration/port_extension.h"
#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "display/trace_model.h"
#include "engine/measurement_data.h"
#include "engine/multiport_acquisition.h"
#include "engine/sweep_control.h"
#include "tests/support/sim_window_sweep.h"
#include "tests/support/test_env.h"

#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

using Cx = std::complex<double>;

constexpr int kPoints = 12;
constexpr double kDelay1 = 4e-9, kDelay2 = 6e-9; // the lines on ports 1 and 2, s

// The bare device's s_ij (i, j from 1): every parameter differs, s_ij != s_ji, and each
// changes slowly with frequency.
Cx Device(int i, int j, double hz) {
    const double mag = 0.15 + 0.08 * i + 0.05 * j;
    const double deg = 31.0 * i - 57.0 * j - 4.0 * hz / 1e6;
    return std::polar(mag, deg * std::numbers::pi / 180);
}

double Delay(int port) {
    return port == 1 ? kDelay1 : kDelay2;
}

// What the instrument's ports see: the device behind both lines.
Cx Measured(int i, int j, double hz) {
    const double w = 2 * std::numbers::pi * hz;
    return Device(i, j, hz) * std::polar(1.0, -w * (Delay(i) + Delay(j)));
}

std::string Number(double v) {
    char s[40];
    std::snprintf(s, sizeof s, "%.12g", v);
    return s;
}

// The table at the given frequencies in Hz, S11 S21 S12 S22 in each row.
std::string DeviceFile(const std::vector<double>& freq) {
    std::string text = "# Hz S RI R 50\r\n";
    for (double f : freq) {
        text += Number(f);
        for (auto [i, j] : {std::pair{1, 1}, {2, 1}, {1, 2}, {2, 2}}) {
            const Cx v = Measured(i, j, f);
            text += " " + Number(v.real()) + " " + Number(v.imag());
        }
        text += "\r\n";
    }
    return text;
}

class PortExtensionWithSim : public simtest::WindowSweepTest {
protected:
    void ResetMore() override {
        core::SetPrompt(previousPrompt);
        engine::multiport() = engine::MultiportState{};
        calibration::portExtension() = calibration::PortExtension{};
    }

    void Prepare() {
        home = testenv::UseFreshProgramFolder();
        const std::string device = home + "device.s2p";
        testenv::WriteFile(device, "# MHz S RI R 50\r\n1 0 0 0 0 0 0 0 0\r\n");
        // An automatic test set, the path control "S11 = high".
        ASSERT_NO_FATAL_FAILURE(OpenSimInstrument(device, "11"));
        ASSERT_NO_FATAL_FAILURE(SetGrid(kPoints));
        ASSERT_NO_FATAL_FAILURE(FindSoundDevice());
        // The simulator reads the device at every sweep start.
        testenv::WriteFile(device, DeviceFile(engine::measurement().Freq));
        core::InstrumentSettings& s = core::instrumentSettings();
        s.TestSetAvailable = true;
        s.TestSetAuto = true;
        s.TestSetDelay = 10;
        display::TraceSettings& t = display::traces();
        for (int i = 1; i <= 6; ++i) {
            t.TraceEnabled[static_cast<size_t>(i)] = i <= 4;
            t.TraceType[static_cast<size_t>(i)] = i - 1;
        }
        previousPrompt = core::SetPrompt(&answers);
        CreateMainWindow();
    }

    void Acquire() {
        answers.queueAnswer(core::mrOk); // "Terminal 1 <=> Terminal 2"
        form->toMemory1Click();
        ASSERT_TRUE(RunUntil(
            [&] {
                return form->isEnabled() && !form->SpeedButtonSweep->isChecked() &&
                       engine::sweepControl().SweepState == engine::kSweepIdle &&
                       form->StatusText().rfind("S-parameters acquired successfully", 0) == 0;
            },
            120000))
            << form->StatusText();
    }

    // The largest phase error of data-space blocks 0..3 against the bare device, in degrees;
    // every magnitude must match.
    static double WorstPhase() {
        const engine::MeasurementData& m = engine::measurement();
        // Blocks 0..3: S21, S11, S12, S22.
        const std::pair<int, int> params[4] = {{2, 1}, {1, 1}, {1, 2}, {2, 2}};
        double worst = 0;
        for (int b = 0; b < 4; ++b)
            for (size_t p = 0; p < kPoints; ++p) {
                const core::TComplex v = m.DataSpaces[static_cast<size_t>(b) * kPoints + p];
                const Cx got{v.Re, v.Im};
                const Cx want = Device(params[b].first, params[b].second, m.Freq[p]);
                EXPECT_NEAR(std::abs(got), std::abs(want), 1e-3) << "block " << b << " point " << p;
                worst = std::max(worst, std::abs(std::arg(got / want)) * 180 / std::numbers::pi);
            }
        return worst;
    }

    std::string home;
    core::ScriptedPrompt answers;
    core::Prompt* previousPrompt = nullptr;
};

TEST_F(PortExtensionWithSim, ExtensionsOfTheLinesShowTheBareDevice) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    calibration::PortExtension& p = calibration::portExtension();
    p.PortExtOn = true;
    p.PortExtDelay1 = kDelay1;
    p.PortExtDelay2 = kDelay2;
    calibration::UpdatePortExtFactors();
    ASSERT_NO_FATAL_FAILURE(Acquire());
    EXPECT_LE(WorstPhase(), 0.1);

    // Switched off, the same run shows the lines: 2w(6 ns) is 21.6 degrees at 5 MHz.
    p.PortExtOn = false;
    calibration::UpdatePortExtFactors();
    ASSERT_NO_FATAL_FAILURE(Acquire());
    EXPECT_GT(WorstPhase(), 15.0);
}

} // namespace
