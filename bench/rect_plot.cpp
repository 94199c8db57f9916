// One full redraw of the rectangular diagram: six dB traces of 65,000 points each, computed
// from their data-space blocks and drawn into a 1200 x 800 image, as the display timer does
// every tick during a sweep (the tick is 40 ms or longer). Thin and thick pens.

#include "display/rect_plot.h"
#include "display/grids.h"
#include "display/trace_model.h"
#include "display/trace_values.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "platform/canvas.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kPoints = 65000;

// Fills eight blocks with test curves and needs n of at least 2, since the frequency formula
// divides by n - 1.
void FillMeasurement(int n) {
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = n;
    m.NPointsDisplay = n;
    m.SweepType = 1;
    m.FStart = 1e6;
    m.FStop = 1e9;
    m.Freq.resize(static_cast<size_t>(n));
    m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks) * n, core::TComplex{});
    for (int i = 0; i < n; ++i) {
        const double f = m.FStart + (m.FStop - m.FStart) * i / (n - 1);
        m.Freq[static_cast<size_t>(i)] = f;
        for (int b = 0; b < 8; ++b) {
            // The ripple of 0.05 never brings the magnitude down to zero, so the dB values stay
            // finite: block 0 moves between 0.15 and 0.25, about -16.5 to -12 dB.
            const double mag = 0.2 + 0.1 * b + 0.05 * std::sin(1e-7 * f);
            const double phi = -2 * 3.141592653589793 * f * (1 + b) * 1e-9;
            // The cast comes before the multiplication, so the index into block b is computed in
            // size_t.
            m.DataSpaces[static_cast<size_t>(b) * n + i] =
                core::Cmplx(mag * std::cos(phi), mag * std::sin(phi));
        }
    }
    engine::sweepGrid().DispFStart = m.FStart;
    engine::sweepGrid().DispFStop = m.FStop;
    // Called last, when the point counts and the display limits are already in place.
    display::SetTraceBufferLengths();
}

void SetUpTraces(int lineWidth) {
    display::TraceSettings& s = display::traces();
    // Starts from the initial settings, so nothing set for the previous pen width carries over.
    s = display::InitialTraceSettings();
    const display::TColor colors[6] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00};
    for (int t = 1; t <= display::kTraceCount; ++t) {
        s.TraceEnabled[t] = true;
        s.TraceType[t] = t - 1;
        s.DisplayType[t] = display::kTypeDB;
        s.GraphColor[t] = colors[t - 1];
        // Ten divisions of 2 dB span 20 dB, wider than the spread of the six blocks used, about
        // -16.5 to -2.5 dB.
        s.YPerDiv[t] = 2;
        s.YRefLevel[t] = 0;
        s.YRefPos[t] = 10;
    }
    s.TraceLineWidth = lineWidth;
    // The number of divisions belongs to the grid settings, which the reset above does not touch,
    // so it is set apart; YRefPos uses the same 10.
    display::gridSettings().yDivs = 10;
}

void BM_FullRedraw(benchmark::State& state) {
    FillMeasurement(kPoints);
    SetUpTraces(static_cast<int>(state.range(0)));
    platform::ImageCanvas canvas(1200, 800, 0xFF000000u);
    // The plot object is shared: the compute step fills it and the draw step reads it, so their
    // order in the loop matters.
    display::RectPlot& plot = display::rectDiagram().Plot;
    for (auto _ : state) {
        display::ComputeRectangularTraces(plot, canvas.Width(), canvas.Height());
        display::DrawRectPlot(plot, canvas);
        benchmark::DoNotOptimize(canvas.Image().constBits());
    }
    state.SetLabel("6 traces x 65000 points, 1200 x 800");
}
// The arguments 1 and 2 are the pen widths passed to SetUpTraces.
BENCHMARK(BM_FullRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The paint alone: the computed plot drawn again (an exposure of the window).
void BM_PaintOnly(benchmark::State& state) {
    FillMeasurement(kPoints);
    SetUpTraces(1);
    platform::ImageCanvas canvas(1200, 800, 0xFF000000u);
    display::RectPlot& plot = display::rectDiagram().Plot;
    // Computed once, outside the timing, and only after the traces are set up; the loop then draws
    // the same stored result again and again.
    display::ComputeRectangularTraces(plot, canvas.Width(), canvas.Height());
    for (auto _ : state) {
        display::DrawRectPlot(plot, canvas);
        benchmark::DoNotOptimize(canvas.Image().constBits());
    }
}
BENCHMARK(BM_PaintOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
