// After a single sweep of the simulated instrument (through a private PulseAudio daemon), the
// main window's rectangular diagram shows the measured S21 of the simulated device: the
// display timer's redraw draws it at the pixels the diagram's mapping gives for the device's
// values. A screenshot of the window goes to build/artifacts. Runs under
// tests/support/with-sim (ctest's e2e.rect_diagram_with_sim) and is skipped elsewhere.

#include "app/form_main.h"
#include "app/sweep_controls.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "display/grids.h"
#include "display/rect_plot.h"
#include "display/trace_model.h"
#include "engine/capture_thread.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sample_rings.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "platform/paint_box.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/sim_window_sweep.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using Cx = std::complex<double>;

// The two-port under test at 0.5 and 10 MHz, linear in between (as the simulator
// interpolates); columns S11, S21, S12, S22.
struct Row {
    double mhz;
    Cx s[4];
};
const Row kRows[] = {
    {0.5, {{0.3, 0.1}, {0.8, -0.1}, {0.7, 0.05}, {-0.2, 0.1}}},
    {10, {{-0.2, 0.4}, {0.5, 0.5}, {0.4, 0.3}, {0.1, -0.3}}},
};

Cx DutS21(double f) {
    const double t = (f / 1e6 - kRows[0].mhz) / (kRows[1].mhz - kRows[0].mhz);
    return kRows[0].s[1] + t * (kRows[1].s[1] - kRows[0].s[1]);
}

std::string DutFile() {
    std::string text = "# MHz S RI R 50\r\n";
    for (const Row& r : kRows) {
        text += std::to_string(r.mhz);
        for (Cx v : r.s)
            text += " " + std::to_string(v.real()) + " " + std::to_string(v.imag());
        text += "\r\n";
    }
    const std::string path = testenv::MakeTempFolder() + "dut.s2p";
    testenv::WriteFile(path, text);
    return path;
}

constexpr int kPoints = 40;
constexpr int W = 480;
constexpr int H = 300;
constexpr display::TColor kS21Color = 0x00FFFF; // yellow
constexpr display::TColor kS11Color = 0xFF00FF; // fuchsia

class RectDiagramWithSim : public simtest::WindowSweepTest {
protected:
    void ResetMore() override { display::rectDiagram().Plot.Clear(); }

    // The instrument, the grid 1..5 MHz, one sound device, S21 in dB on trace 1 and S11 in
    // dB on trace 2, the main window shown with its rectangular diagram laid out.
    void Prepare() {
        ASSERT_NO_FATAL_FAILURE(OpenSimInstrument(DutFile()));
        ASSERT_NO_FATAL_FAILURE(SetGrid(kPoints));
        engine::sweepGrid().DispFStart = 1e6;
        engine::sweepGrid().DispFStop = 5e6;
        ASSERT_NO_FATAL_FAILURE(FindSoundDevice());

        display::TraceSettings& t = display::traces();
        t.TraceEnabled.fill(false);
        const int sources[2] = {display::kSourceS21, display::kSourceS11};
        const display::TColor colors[2] = {kS21Color, kS11Color};
        for (int n = 1; n <= 2; ++n) {
            t.TraceEnabled[n] = true;
            t.TraceType[n] = sources[n - 1];
            t.DisplayType[n] = display::kTypeDB;
            t.GraphColor[n] = colors[n - 1];
            t.YPerDiv[n] = 0.5; // -5.5 .. -0.5 dB
            t.YRefLevel[n] = -3;
            t.YRefPos[n] = 5;
        }
        t.YPerDiv[2] = 5;     // S11: -50 .. 0 dB
        t.YRefLevel[2] = -25; // above the S21 trace: the two never cross
        t.TraceLineWidth = 1;
        display::gridSettings().yDivs = 10;

        core::mainWindow().EnfSweep = 0;
        engine::sweepControl() = engine::SweepControl{};
        form = std::make_unique<core::TFormMain>();
        engine::SetSweepWindow(form.get());
        engine::SetCaptureMainWindow(form.get());
        engine::sweepGrid().ReopenInterface = true; // the program starts idle
        engine::sweepControl().ForwardSelected = true;
        form->ForwdClick();
        // The window's layout gives the diagram W x H.
        form->SetClientSize(form->ClientWidthForDiagram(W), form->ClientHeightForDiagram(H));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_EQ(form->PaintBox1->size(), QSize(W, H));
    }

    bool Idle() const {
        return !form->SpeedButtonSweep->isChecked() &&
               engine::sweepControl().SweepState == engine::kSweepIdle &&
               !engine::sweepControl().MainCaptureActive;
    }
};

TEST_F(RectDiagramWithSim, TheDiagramShowsTheMeasuredS21AfterASweep) {
    Prepare();
    form->SpeedButtonSweep->setChecked(true);
    form->SpeedButtonSweepClick();
    ASSERT_TRUE(RunUntil([&] { return Idle(); })) << form->StatusText();
    // The display timer redraws on the sweep's request.
    ASSERT_TRUE(core::mainWindow().RedrawRequest);
    form->Timer2Timer();
    EXPECT_FALSE(core::mainWindow().RedrawRequest);
    ASSERT_TRUE(form->PaintBox1->isVisible());

    const QImage& img = form->PaintBox1->LastImage();
    ASSERT_EQ(img.size(), QSize(W, H));
    const engine::MeasurementData& m = engine::measurement();
    const display::YMap map = display::VerticalMap(0.5, -3, 5, 10);
    int probes = 0;
    for (int k = 0; k < kPoints - 1; ++k) {
        SCOPED_TRACE(k);
        const core::TComplex s21 = m.DataSpaces[static_cast<size_t>(k)];
        const double measuredDB = 10 * std::log10(s21.Re * s21.Re + s21.Im * s21.Im + 1e-300);
        const double deviceDB = 20 * std::log10(std::abs(DutS21(m.Freq[static_cast<size_t>(k)])));
        // The trace is drawn where the measured value maps ...
        const int x = display::PointToColumn(k, kPoints, W);
        const int y = display::ValueToRow(measuredDB, map, H);
        EXPECT_EQ(img.pixel(x, y), platform::ToQRgb(kS21Color));
        // ... and that is where the simulated device's S21 lies (0.01 dB is 0.6 pixels).
        EXPECT_NEAR(y, display::ValueToRow(deviceDB, map, H), 1);
        ++probes;
    }
    EXPECT_EQ(probes, kPoints - 1);
    // S11 is drawn too, in its own colour.
    const core::TComplex s11 = m.DataSpaces[static_cast<size_t>(kPoints + 10)];
    const double s11DB = 10 * std::log10(s11.Re * s11.Re + s11.Im * s11.Im + 1e-300);
    EXPECT_EQ(img.pixel(display::PointToColumn(10, kPoints, W),
                        display::ValueToRow(s11DB, display::VerticalMap(5, -25, 5, 10), H)),
              platform::ToQRgb(kS11Color));

    QDir().mkpath(QStringLiteral(ZELK_BUILD_DIR "/artifacts"));
    EXPECT_TRUE(
        form->grab().save(QStringLiteral(ZELK_BUILD_DIR "/artifacts/rect_diagram_sweep.png")));
}

} // namespace
