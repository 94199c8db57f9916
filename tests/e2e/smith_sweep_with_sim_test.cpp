// A sweep of the simulated instrument with a one-port RC load appears on the Smith chart at the
// pixels its reflection predicts. Runs under tests/support/with-sim (ctest's
// e2e.smith_sweep_with_sim) and is skipped elsewhere. The chart goes to
// build/artifacts/smith_rc_load_sweep.png.

#include "app/form_main.h"
#include "app/sweep_controls.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "display/grids.h"
#include "display/polar_plot.h"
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
#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>

namespace {

using Cx = std::complex<double>;

constexpr int kPoints = 40; // 1..5 MHz
constexpr int kSide = 301;  // the chart's paint box

// A series RC load, 25 ohms and 1 nF, against 50 ohms.
Cx RCLoad(double f) {
    const Cx z(25.0, -1 / (2 * std::numbers::pi * f * 1e-9));
    return (z - 50.0) / (z + 50.0);
}

// The load as a one-port file, every 10 kHz from 0.5 to 6 MHz (the simulator interpolates
// linearly between the rows).
std::string LoadFile() {
    std::string text = "# MHz S RI R 50\r\n";
    for (int k = 50; k <= 600; ++k) {
        const double mhz = k / 100.0;
        const Cx g = RCLoad(mhz * 1e6);
        text += std::to_string(mhz) + " " + std::to_string(g.real()) + " " +
                std::to_string(g.imag()) + "\r\n";
    }
    const std::string path = testenv::MakeTempFolder() + "rc_load.s1p";
    testenv::WriteFile(path, text);
    return path;
}

class SmithSweep : public simtest::WindowSweepTest {};

TEST_F(SmithSweep, RCLoadLiesOnTheChartWhereItsReflectionPredicts) {
    ASSERT_NO_FATAL_FAILURE(OpenSimInstrument(LoadFile()));
    engine::sweepGrid().DispFStart = 1e6;
    engine::sweepGrid().DispFStop = 5e6;
    ASSERT_NO_FATAL_FAILURE(SetGrid(kPoints));
    ASSERT_NO_FATAL_FAILURE(FindSoundDevice());

    // Trace 1: S11 on the Smith chart; the others off.
    display::TraceSettings& t = display::traces();
    for (int i = 1; i <= 6; ++i)
        t.TraceEnabled[static_cast<size_t>(i)] = false;
    t.TraceEnabled[1] = true;
    t.TraceType[1] = display::kSourceS11;
    t.DisplayType[1] = display::kTypeSmith;
    t.GraphColor[1] = display::clRed;
    t.TraceLineWidth = 1;
    core::mainWindow().SmithGridColor = 0x000000;
    core::mainWindow().ReSmithLines = {0.33333, 1, 3};
    core::mainWindow().ImSmithLines = {0.33333, 1, 3};
    core::mainWindow().EnfSweep = 0;

    form = std::make_unique<core::TFormMain>();
    // The window's layout gives the rectangular diagram kSide x kSide, so the chart too.
    form->SetClientSize(form->ClientWidthForDiagram(kSide), form->ClientHeightForDiagram(kSide));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_EQ(form->PaintBox2->size(), QSize(kSide, kSide));
    engine::SetSweepWindow(form.get());
    engine::SetCaptureMainWindow(form.get());
    engine::sweepGrid().ReopenInterface = true;
    engine::sweepControl().ForwardSelected = true;
    form->ForwdClick();

    ASSERT_NO_FATAL_FAILURE(SingleSweep());

    form->RedrawDiagrams();
    const QImage img = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QStringLiteral(ZELK_BUILD_DIR "/artifacts"));
    img.save(QStringLiteral(ZELK_BUILD_DIR "/artifacts/smith_rc_load_sweep.png"));

    // Every point lies at (1 + u, 1 - v) · D / 2 of its reflection u + jv (a pixel of slack
    // for the measurement's noise).
    const engine::MeasurementData& m = engine::measurement();
    const double d = kSide - 1;
    int missing = 0, first = -1;
    for (int p = 1; p < kPoints - 1; ++p) {
        const Cx g = RCLoad(m.Freq[static_cast<size_t>(p)]);
        const int x = static_cast<int>(std::nearbyint((1 + g.real()) * 0.5 * d));
        const int y = static_cast<int>(std::nearbyint((1 - g.imag()) * 0.5 * d));
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
            for (int dx = -1; dx <= 1 && !found; ++dx) {
                const QPoint at = form->PaintBox2->mapTo(form.get(), QPoint(x + dx, y + dy));
                found = platform::FromQRgb(img.pixel(at)) == display::clRed;
            }
        if (!found) {
            ++missing;
            if (first < 0) first = p;
        }
    }
    EXPECT_EQ(missing, 0) << "first point off the trace: " << first;
    // The opposite half of the chart (inductive) holds no trace.
    const QPoint above = form->PaintBox2->mapTo(form.get(), QPoint(kSide / 2, kSide / 4));
    EXPECT_NE(platform::FromQRgb(img.pixel(above)), display::clRed);
}

} // namespace
