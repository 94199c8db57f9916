// One full redraw of the circular chart: six traces of 65,000 points (Smith, renormalized
// Smith, polar, RADAR), drawn into a 1200 x 800 image (the chart as large as its height
// allows) as the display timer does every tick during a sweep; and the Smith grids with
// labels behind them.

#include "display/polar_plot.h"
#include "display/grids.h"
#include "display/trace_model.h"
#include "display/trace_values.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "platform/canvas.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kPoints = 65000;
constexpr int kWidth = 1200;
constexpr int kSide = 800; // the chart's square

// Needs n of at least 2, because the frequency step divides by n - 1.
void FillMeasurement(int n) {
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = n;
    m.NPointsDisplay = n;
    m.SweepType = 1;
    m.FStart = 1e6;
    m.FStop = 1e9;
    m.Freq.resize(static_cast<size_t>(n));
    // Every block is cleared here, so those the loop below does not write hold zeros rather than
    // data of an earlier run.
    m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks) * n, core::TComplex{});
    for (int i = 0; i < n; ++i) {
        // Linear from FStart at i = 0 to FStop at i = n - 1; with 65000 points the step is about
        // 15.4 kHz.
        const double f = m.FStart + (m.FStop - m.FStart) * i / (n - 1);
        m.Freq[static_cast<size_t>(i)] = f;
        for (int b = 0; b < 6; ++b) {
            const double mag = 0.3 + 0.1 * b;
            // A pure delay of 1 + b nanoseconds: up to 1 GHz block 0 turns about once around the
            // chart and block 5 about six times. The magnitudes 0.3 to 0.8 keep all six curves
            // inside the unit circle.
            const double phi = -2 * 3.141592653589793 * f * (1 + b) * 1e-9;
            m.DataSpaces[static_cast<size_t>(b) * n + i] =
                core::Cmplx(mag * std::cos(phi), mag * std::sin(phi));
        }
    }
    engine::sweepGrid().DispFStart = m.FStart;
    engine::sweepGrid().DispFStop = m.FStop;
    display::SetTraceBufferLengths();
}

void SetUpTraces(int lineWidth) {
    display::TraceSettings& s = display::traces();
    // The settings are shared between runs, so they are reset before the fields below are set.
    s = display::InitialTraceSettings();
    const int types[6] = {
        display::kTypeSmith, display::kTypeSmith,    display::kTypeSmithRenormalized,
        display::kTypePolar, display::kTypeRadarMag, display::kTypeRadarDB};
    // Traces count from 1 but the types array from 0, hence t - 1. The array has six entries, so
    // kTraceCount must not grow beyond six without extending it.
    for (int t = 1; t <= display::kTraceCount; ++t) {
        s.TraceEnabled[t] = true;
        s.TraceType[t] = t - 1;
        s.DisplayType[t] = types[t - 1];
        // Multiples of 255 give each trace its own color: 0x0000FF for the first, 0x0001FE for the
        // second, 0x0005FA for the sixth.
        s.GraphColor[t] = 0x0000FFu * static_cast<display::TColor>(t);
    }
    s.TraceLineWidth = lineWidth;
}

void BM_ChartRedraw(benchmark::State& state) {
    FillMeasurement(kPoints);
    SetUpTraces(static_cast<int>(state.range(0)));
    platform::ImageCanvas canvas(kWidth, kSide, 0xFF000000u);
    display::PolarTraceStyle style;
    // One less than the side, so that a circle from pixel 0 to pixel 799 still fits the 800 rows.
    style.SmithDiameter = kSide - 1;
    // The same width as in the trace settings above; the two are separate fields and have to be
    // kept equal.
    style.TraceLineWidth = static_cast<int>(state.range(0));
    style.ScreenBackColor = 0xFFFFFF;
    style.NPointsDisplay = kPoints;
    style.DispFStart = 1e6;
    style.DispFStop = 1e9;
    for (auto _ : state) {
        display::PlotPolarTraces(canvas, style);
        benchmark::DoNotOptimize(canvas.Image().constBits());
    }
    state.SetLabel("6 traces x 65000 points, 1200 x 800");
}
BENCHMARK(BM_ChartRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SmithGrids(benchmark::State& state) {
    display::GridSettings g;
    g.SmithMarkings = true;
    g.YGrid = true;
    g.CGrid = true;
    g.SmithVSWRCircles = {1.5, 2, 3};
    // One list serves as resistance lines, reactance lines and label source, so the labels belong
    // to the lines that are drawn. They are built before the loop and are not part of the time.
    const std::vector<double> lines = {0.2, 0.5, 1, 2, 5};
    g.SmithLabels = core::BuildSmithGridLabels(lines, lines);
    display::GridInputs in;
    in.W = in.H = kSide;
    in.SmithReLines = lines;
    in.SmithImLines = lines;
    platform::ImageCanvas canvas(kSide, kSide, 0xFF000000u);
    for (auto _ : state) {
        display::DrawSmithOutline(canvas, g, in);
        display::DrawSmithZGrid(canvas, g, in);
        display::DrawSmithYGrid(canvas, g, in);
        benchmark::DoNotOptimize(canvas.Image().constBits());
    }
}
BENCHMARK(BM_SmithGrids)->Unit(benchmark::kMillisecond);

} // namespace

// The grid labels need the font database of a GUI application (offscreen).
int main(int argc, char** argv) {
    // Qt picks its platform plug-in while the application object is constructed, so the variable
    // must be set before that. A value already given by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Initialize takes its own flags out of argv; anything left over is reported and ends the
    // program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
