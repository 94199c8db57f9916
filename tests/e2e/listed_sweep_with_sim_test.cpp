// A listed sweep set in the frequency-list editor, against the simulated instrument and a
// private PulseAudio daemon: the editor's close uploads the list's segments, the instrument
// steps through exactly the listed frequencies (within the upload's resolution), and a sweep
// through the main window measures the device under test at those frequencies. Runs under
// tests/support/with-sim (ctest's e2e.listed_sweep_with_sim) and is skipped elsewhere.

#include "display/frequency_axis_dialog.h"
#include "display/trace_model.h"
#include "engine/measurement_data.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "files/frequency_list.h"
#include "files/frequency_list_editor.h"
#include "setup/sweep_settings_dialog.h"
#include "tests/support/sim_window_sweep.h"
#include "tests/support/test_env.h"

#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Cx = std::complex<double>;

// A one-port device under test, its reflection linear between 0.5 and 40 MHz.
const Cx kLow{0.3, 0.1}, kHigh{-0.2, 0.4};
constexpr double kLowMHz = 0.5, kHighMHz = 40;

Cx Dut(double f) {
    return kLow + (f / 1e6 - kLowMHz) / (kHighMHz - kLowMHz) * (kHigh - kLow);
}

std::string DutFile() {
    std::string text = "# MHz S RI R 50\r\n";
    for (auto [mhz, s] : {std::pair{kLowMHz, kLow}, std::pair{kHighMHz, kHigh}})
        text += std::to_string(mhz) + " " + std::to_string(s.real()) + " " +
                std::to_string(s.imag()) + "\r\n";
    const std::string path = testenv::MakeTempFolder() + "dut.s1p";
    testenv::WriteFile(path, text);
    return path;
}

constexpr double kClock = 120e6; // the synthesizers' clock: 30 MHz lies well below half of it

class ListedSweepWithSim : public simtest::WindowSweepTest {
protected:
    void ResetMore() override {
        files::DestroyFFList();
        setup::DestroyFormSettings();
        display::DestroyFormAx();
        unsetenv("ZELK_SIM_DDS_CLOCK");
        core::mainWindow().FirstFormCreate = true;
    }

    std::vector<ZelkSimPoint> UploadedPoints() {
        auto all = SimEntry<zelk_sim_sweep_points_fn>("zelk_sim_sweep_points");
        std::vector<ZelkSimPoint> p(static_cast<size_t>(all(nullptr, 0)));
        all(p.data(), static_cast<int>(p.size()));
        return p;
    }

    bool Idle() const {
        return !form->SpeedButtonSweep->isChecked() &&
               engine::sweepControl().SweepState == engine::kSweepIdle &&
               !engine::sweepControl().MainCaptureActive;
    }
};

TEST_F(ListedSweepWithSim, TheEditorsListIsUploadedAndMeasured) {
    testenv::UseFreshProgramFolder();
    ASSERT_NO_FATAL_FAILURE(OpenSimInstrument(DutFile()));
    setenv("ZELK_SIM_DDS_CLOCK", "120000000", 1);
    core::InstrumentSettings& s = core::instrumentSettings();
    s.DDS1Clock = s.DDS2Clock = kClock;
    engine::SetUSBSweepTime(125, 2);
    ASSERT_NO_FATAL_FAILURE(FindSoundDevice());
    ShowOnlyTrace(1); // S11
    CreateMainWindow();
    s.ZELK_NPoints = engine::measurement().NPoints;
    display::CreateFormAx();
    setup::CreateFormSettings();
    files::CreateFFList();
    ASSERT_TRUE(display::ApplySweepTypeItem(2)); // the listed sweep

    // Two segments typed into the editor: 1 .. 4 MHz in 4 points, 10 .. 30 MHz in 3 points.
    files::TFFList& f = *files::FFList();
    f.show();
    f.Clearlist1Click();
    const files::FListRows rows = {{"1", "4", "MHz", "4"}, {"10", "30", "MHz", "3"}};
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 4; ++c) {
            const files::FListRow& row = rows[static_cast<size_t>(r - 1)];
            const std::string* cells[4] = {&row.Start, &row.Stop, &row.Unit, &row.Points};
            f.SetCell(c, r, *cells[c - 1]);
        }
    ClearLog();
    f.close();
    ASSERT_FALSE(f.isVisible()) << f.StatusText();

    const std::vector<double> list = {1e6, 2e6, 3e6, 4e6, 10e6, 20e6, 30e6};
    const engine::MeasurementData& m = engine::measurement();
    ASSERT_EQ(m.NPoints, 7);
    EXPECT_EQ(m.Freq, list);
    EXPECT_EQ(m.BorderList, std::vector<int>{3});

    // The instrument steps through the listed frequencies: a start word's last bit is
    // 2^-40 of the clock, and a step adds its own 2^-48 per point.
    const std::vector<ZelkSimPoint> p = UploadedPoints();
    ASSERT_GE(p.size(), list.size());
    const double lsb = kClock / std::ldexp(1.0, 40);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_NEAR(p[i].normalised * kClock, list[i], 2 * lsb) << "point " << i;
    EXPECT_EQ(engine::sweepUpload().USBSegments.size(), 2u);

    // A sweep measures the device at those frequencies.
    form->SpeedButtonSweep->setChecked(true);
    form->SpeedButtonSweepClick();
    ASSERT_TRUE(RunUntil([&] { return Idle(); })) << form->StatusText();
    for (int i = 0; i < 7; ++i) {
        const Cx want = Dut(list[static_cast<size_t>(i)]);
        const core::TComplex got = m.RawData[1][static_cast<size_t>(i)];
        EXPECT_NEAR(got.Re, want.real(), 1e-3) << "point " << i;
        EXPECT_NEAR(got.Im, want.imag(), 1e-3) << "point " << i;
    }
}

} // namespace
