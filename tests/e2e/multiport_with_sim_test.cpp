// The guided S-parameter acquisition of the whole main window against the simulated
// instrument (ideal error box): a non-reciprocal, mismatched two-port measured with the
// automatic test set in one run, and with the manual test set in two runs whose second prompt
// turns the device round; a three-port measured pair by pair, each prompt reconnecting the
// simulator. The results must equal the device, and the files written read back equal in
// scikit-rf. Runs under tests/support/with-sim (ctest's e2e.multiport_with_sim) and is skipped
// elsewhere.

#include "app/form_main.h"
#include "core/instrument_settings.h"
#include "core/paths_file.h"
#include "core/prompt.h"
#include "display/trace_model.h"
#include "engine/measurement_data.h"
#include "engine/multiport_acquisition.h"
#include "engine/sweep_control.h"
#include "engine/usb_requests.h"
#include "files/touchstone_export.h"
#include "tests/support/sim_window_sweep.h"
#include "tests/support/test_env.h"

#include <QToolButton>
#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <cstdlib>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Cx = std::complex<double>;

constexpr int kPoints = 12;
constexpr double kLowHz = 0.5e6, kHighHz = 10e6;

// s_ij (i, j from 1) of the device at the two file frequencies; the simulator interpolates
// linearly in between. Every parameter differs, and s_ij != s_ji.
Cx Param(int i, int j, bool high) {
    const double mag = 0.12 + 0.07 * i + 0.045 * j + (high ? 0.05 : 0.0);
    const double deg = 37.0 * i - 61.0 * j + (high ? -50.0 : 10.0);
    return std::polar(mag, deg * std::numbers::pi / 180);
}

Cx DeviceAt(double hz, int i, int j) {
    const double t = (hz - kLowHz) / (kHighHz - kLowHz);
    return Param(i, j, false) + t * (Param(i, j, true) - Param(i, j, false));
}

// A Touchstone file of the device's first `ports` ports in MHz, real and imaginary parts.
std::string DeviceFile(int ports) {
    std::string text = "# MHz S RI R 50\r\n";
    for (bool high : {false, true}) {
        text += high ? "10" : "0.5";
        // Two-port files list S11 S21 S12 S22, larger ones row by row.
        for (int k = 0; k < ports * ports; ++k) {
            int i = k / ports + 1, j = k % ports + 1;
            if (ports == 2) std::swap(i, j);
            const Cx v = Param(i, j, high);
            text += " " + std::to_string(v.real()) + " " + std::to_string(v.imag());
            if (ports == 3 && j == 3) text += "\r\n";
        }
        if (ports != 3) text += "\r\n";
    }
    return text;
}

// Answers the acquisition's prompts with OK, connecting the simulated device as the prompt
// asks ("Terminal a => Terminal b": device port a on the instrument's port 1), and gives the
// save dialog a file name.
class ConnectingPrompt : public core::ScriptedPrompt {
public:
    std::vector<std::string> texts;
    std::string saveName;

    int message(const core::MessageRequest& r) override {
        texts.push_back(r.text);
        const size_t at = r.text.find("Terminal ");
        const size_t second = r.text.find("Terminal ", at + 1);
        if (at == 0 && second != std::string::npos) {
            const std::string ports = r.text.substr(9, 1) + "," + r.text.substr(second + 9, 1);
            setenv("ZELK_SIM_PORTS", ports.c_str(), 1);
            return core::mrOk;
        }
        return core::ScriptedPrompt::message(r);
    }
    bool saveFile(const core::FileRequest&, std::string& fileName) override {
        fileName = saveName;
        return !saveName.empty();
    }
};

class MultiportWithSim : public simtest::WindowSweepTest {
protected:
    void ResetMore() override {
        core::SetPrompt(previousPrompt);
        unsetenv("ZELK_SIM_PORTS");
        engine::multiport() = engine::MultiportState{};
    }

    // settingsWord: bit 0 a test set, bit 1 automatic, bit 3 the path control "S11 = high".
    void Prepare(int ports, const char* settingsWord) {
        home = testenv::UseFreshProgramFolder();
        device = home + (ports == 3 ? "device.s3p" : "device.s2p");
        testenv::WriteFile(device, DeviceFile(ports));
        ASSERT_NO_FATAL_FAILURE(OpenSimInstrument(device, settingsWord));
        ASSERT_NO_FATAL_FAILURE(SetGrid(kPoints));
        ASSERT_NO_FATAL_FAILURE(FindSoundDevice());
        const int word = std::atoi(settingsWord);
        core::InstrumentSettings& s = core::instrumentSettings();
        s.TestSetAvailable = (word & 1) != 0;
        s.TestSetAuto = (word & 2) != 0;
        s.TestSetDelay = 10;
        display::TraceSettings& t = display::traces();
        for (int i = 1; i <= 6; ++i) {
            t.TraceEnabled[static_cast<size_t>(i)] = i <= 4;
            t.TraceType[static_cast<size_t>(i)] = i - 1;
        }
        previousPrompt = core::SetPrompt(&prompt);
        CreateMainWindow();
    }

    bool Idle() const {
        return form->isEnabled() && !form->SpeedButtonSweep->isChecked() &&
               engine::sweepControl().SweepState == engine::kSweepIdle &&
               !engine::sweepControl().MainCaptureActive;
    }

    // Waits for the acquisition's end (the success texts on the status bar).
    void AwaitAcquired() {
        ASSERT_TRUE(RunUntil(
            [&] {
                return Idle() &&
                       form->StatusText().rfind("S-parameters acquired successfully", 0) == 0;
            },
            120000))
            << form->StatusText();
    }

    static void ExpectNear(Cx got, Cx want, const std::string& what) {
        EXPECT_NEAR(std::abs(got), std::abs(want), 1e-3) << what;
        EXPECT_NEAR(std::arg(got / want) * 180 / std::numbers::pi, 0.0, 0.1) << what;
    }

    // The two-port buffers hold the device: S21, S11 forward; S12, S22 reverse.
    static void ExpectTwoPortBuffers() {
        const engine::MeasurementData& m = engine::measurement();
        ASSERT_EQ(m.S2PBufferFwd.size(), 2u * kPoints);
        for (size_t p = 0; p < kPoints; ++p) {
            const double f = m.Freq[p];
            const std::string at = " at point " + std::to_string(p);
            const auto cx = [](const core::TComplex& v) { return Cx(v.Re, v.Im); };
            ExpectNear(cx(m.S2PBufferFwd[p]), DeviceAt(f, 2, 1), "S21" + at);
            ExpectNear(cx(m.S2PBufferFwd[kPoints + p]), DeviceAt(f, 1, 1), "S11" + at);
            ExpectNear(cx(m.S2PBufferRev[p]), DeviceAt(f, 1, 2), "S12" + at);
            ExpectNear(cx(m.S2PBufferRev[kPoints + p]), DeviceAt(f, 2, 2), "S22" + at);
        }
    }

    // scikit-rf reads the file back with the device's values at the grid's frequencies.
    void ExpectSkrfReadsTheDevice(const std::string& file, int ports) {
        if (!testenv::HaveScikitRf()) return;
        const engine::MeasurementData& m = engine::measurement();
        std::string expected;
        for (size_t p = 0; p < kPoints; ++p) {
            expected += std::to_string(m.Freq[p]);
            for (int i = 1; i <= ports; ++i)
                for (int j = 1; j <= ports; ++j) {
                    const Cx v = DeviceAt(m.Freq[p], i, j);
                    expected += " " + std::to_string(v.real()) + " " + std::to_string(v.imag());
                }
            expected += "\n";
        }
        testenv::WriteFile(home + "expected.txt", expected);
        testenv::WriteFile(home + "check.py", R"PY(
import sys
import numpy
numpy.complex = complex
import skrf
net = skrf.Network(sys.argv[1])
ports = int(sys.argv[3])
rows = [list(map(float, l.split())) for l in open(sys.argv[2])]
bad = 0
if net.s.shape != (len(rows), ports, ports):
    print("shape", net.s.shape); sys.exit(1)
for p, r in enumerate(rows):
    if abs(net.f[p] - r[0]) > 1:
        print("frequency", p, net.f[p], r[0]); bad += 1
    k = 1
    for i in range(ports):
        for j in range(ports):
            want = complex(r[k], r[k + 1]); k += 2
            got = net.s[p, i, j]
            if abs(abs(got) - abs(want)) > 1e-3 or abs(numpy.angle(got / want, deg=True)) > 0.1:
                print(p, i, j, got, want); bad += 1
sys.exit(1 if bad else 0)
)PY");
        const std::string cmd = std::string(testenv::kPython) + " " + home + "check.py " + file +
                                " " + home + "expected.txt " + std::to_string(ports) + " > " +
                                home + "check.log 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << testenv::ReadFile(home + "check.log");
    }

    // Sweep starts with their start parameter.
    std::vector<ZelkSimTransfer> Starts() {
        std::vector<ZelkSimTransfer> out;
        for (const ZelkSimTransfer& t : Transfers())
            if (t.request == engine::USBReqStartSweep) out.push_back(t);
        return out;
    }

    std::string home, device;
    ConnectingPrompt prompt;
    core::Prompt* previousPrompt = nullptr;
};

TEST_F(MultiportWithSim, AutomaticTestSetMeasuresAllFourInOneRun) {
    ASSERT_NO_FATAL_FAILURE(Prepare(2, "11"));
    prompt.saveName = home + "acquired.s2p";
    ClearLog();
    form->toFile1Click();
    ASSERT_NO_FATAL_FAILURE(AwaitAcquired());
    EXPECT_EQ(form->StatusText(), "S-parameters acquired successfully");
    EXPECT_EQ(prompt.texts, std::vector<std::string>{"Terminal 1 <=> Terminal 2"});
    EXPECT_EQ(Starts().size(), 4u); // one run of four partial sweeps
    EXPECT_TRUE(engine::measurement().S2PBufferValid);
    ExpectTwoPortBuffers();
    ExpectSkrfReadsTheDevice(prompt.saveName, 2);
}

// Without an automatic test set the instrument's port 1 always drives: the second prompt turns
// the device round (the prompt reconnects the simulator as "2,1").
TEST_F(MultiportWithSim, ManualTestSetTurnsTheDeviceBetweenTwoRuns) {
    ASSERT_NO_FATAL_FAILURE(Prepare(2, "9"));
    ClearLog();
    form->toMemory1Click();
    ASSERT_NO_FATAL_FAILURE(AwaitAcquired());
    EXPECT_EQ(prompt.texts,
              (std::vector<std::string>{"Terminal 1 => Terminal 2", "Terminal 2 => Terminal 1"}));
    EXPECT_EQ(Starts().size(), 4u); // two runs of two partial sweeps
    ExpectTwoPortBuffers();
}

TEST_F(MultiportWithSim, ThreePortPairByPair) {
    ASSERT_NO_FATAL_FAILURE(Prepare(3, "11"));
    form->N3Port2Click();
    ASSERT_TRUE(RunUntil(
        [&] {
            return Idle() && prompt.texts.size() == 3 &&
                   form->StatusText() == "S-parameters acquired successfully";
        },
        240000))
        << form->StatusText();
    // The last pair is stored by the step message the acquisition posts at its end.
    RunUntil([] { return false; }, 300);
    EXPECT_TRUE(engine::measurement().S3PBufferValid);
    EXPECT_TRUE(engine::multiport().MultiportSteps.empty());
    EXPECT_EQ(prompt.texts,
              (std::vector<std::string>{"Terminal 1 <=> Terminal 2", "Terminal 1 <=> Terminal 3",
                                        "Terminal 2 <=> Terminal 3"}));
    const engine::MeasurementData& m = engine::measurement();
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            for (size_t p = 0; p < kPoints; ++p) {
                const core::TComplex v =
                    m.DataSpaces[static_cast<size_t>(engine::ThreePortBlock(i, j)) * kPoints + p];
                ExpectNear({v.Re, v.Im}, DeviceAt(m.Freq[p], i, j),
                           "s_" + std::to_string(i) + std::to_string(j) + " at point " +
                               std::to_string(p));
            }
    const std::string file = home + "acquired.s3p";
    ASSERT_TRUE(files::WriteS3PFile(file, 0));
    ExpectSkrfReadsTheDevice(file, 3);
}

} // namespace
