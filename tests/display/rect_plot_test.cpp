// Plotting of the rectangular diagram: presence flags, the runs that are drawn, and pixel
// probes of an offscreen rendering of the program's traces.
#include "core/colours.h"
#include "core/main_window_state.h"
#include "display/grids.h"
#include "display/polar_plot.h"
#include "display/rect_plot.h"
#include "display/trace_values.h"
#include "display/zoom_state.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "platform/canvas.h"
#include "tests/support/random_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace {

using namespace display;
using platform::ImageCanvas;
using platform::RecordingCanvas;
using platform::TPoint;

constexpr QRgb kOpaqueBlack = 0xFF000000u;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DiagramPresence, FlagsFollowTheEnabledTraces) {
    struct Case {
        const char* what;
        int type, source;
        bool rect, smith, renorm, polar, lcr, gated, time, radar, freqAxis, freqMarker;
    } cases[] = {
        {"dB of S21", 0, 0, true, false, false, false, false, false, false, false, true, true},
        {"Smith", 1, 1, false, true, false, false, false, false, false, false, true, true},
        {"Smith renormalized", 22, 1, false, true, true, false, false, false, false, false, true,
         true},
        {"polar", 23, 0, false, false, false, true, false, false, false, false, true, true},
        {"RADAR dB", 25, 0, false, false, false, true, false, false, false, true, false, false},
        {"LCR meter", 26, 5, false, false, false, false, true, false, false, false, true, false},
        {"own time domain", 0, 33, true, false, false, false, false, false, true, false, false,
         false},
        {"own gated response", 0, 39, true, false, false, false, false, true, false, false, true,
         true},
        {"RADAR of the own time domain", 24, 33, false, false, false, true, false, false, true,
         false, false, false},
    };
    for (const Case& c : cases) {
        TraceSettings t = InitialTraceSettings();
        t.TraceEnabled.fill(false);
        t.TraceEnabled[1] = true;
        t.DisplayType[1] = c.type;
        t.TraceType[1] = c.source;
        const DiagramPresence p = ComputeDiagramPresence(t);
        EXPECT_EQ(p.DisplaySettings, c.rect) << c.what;
        EXPECT_EQ(p.SmithShown, c.smith) << c.what;
        EXPECT_EQ(p.SmithRenormShown, c.renorm) << c.what;
        EXPECT_EQ(p.RenormLabelsShown, c.renorm) << c.what;
        EXPECT_EQ(p.PolarShown, c.polar) << c.what;
        EXPECT_EQ(p.LCRShown, c.lcr) << c.what;
        EXPECT_EQ(p.GatedShown, c.gated) << c.what;
        EXPECT_EQ(p.TimeDomainShown, c.time) << c.what;
        EXPECT_EQ(p.RadarShown, c.radar) << c.what;
        EXPECT_EQ(p.FreqAxisShown, c.freqAxis) << c.what;
        EXPECT_EQ(p.FreqMarkerTraceShown, c.freqMarker) << c.what;
        if (c.lcr) {
            EXPECT_EQ(p.LCRSource, 5) << c.what;
        }
        EXPECT_EQ(p.TimeTrace, c.time ? 1 : 0) << c.what;
    }
    // The time domain of another trace is no time-domain display, and disabled traces count
    // for nothing.
    TraceSettings t = InitialTraceSettings();
    t.TraceEnabled.fill(false);
    t.TraceEnabled[2] = true;
    t.DisplayType[2] = 0;
    t.TraceType[2] = 33; // trace 1's block
    EXPECT_FALSE(ComputeDiagramPresence(t).TimeDomainShown);
    t.TraceEnabled[2] = false;
    const DiagramPresence none = ComputeDiagramPresence(t);
    EXPECT_FALSE(none.DisplaySettings || none.SmithShown || none.PolarShown || none.FreqAxisShown);
}

TEST(RectPlot, BlendedColoursPerChannel) {
    // ZoomShading 30 with a width-1 pen: 30 div 4 = 7 % and 30 %.
    EXPECT_EQ(core::BlendColors(0x0000FF, 0x000000, 7), 0x000011u);  // 255 * 7 div 100 = 17
    EXPECT_EQ(core::BlendColors(0x0000FF, 0x000000, 30), 0x00004Cu); // 76
    EXPECT_EQ(core::BlendColors(0x00FF00, 0xFFFFFF, 5), 0xF2FFF2u);  // 95 % of 255 = 242
    EXPECT_EQ(core::BlendColors(0x123456, 0xABCDEF, 100), 0x123456u);
    EXPECT_EQ(core::BlendColors(0x123456, 0xABCDEF, 0), 0xABCDEFu);
}

// The recorded polyline and line calls of a plot drawn onto a recording canvas.
RecordingCanvas Record(RectPlot& plot, int w, int h) {
    RecordingCanvas c(w, h);
    DrawRectPlot(plot, c);
    return c;
}

TEST(RectPlot, TraceVariantsByLineWidth) {
    const YMap map = VerticalMap(1, 0, 0, 10); // 0..10 over the height
    const std::vector<double> v = {5, 2, kNaN, 8, 1e308 * 10, 5};
    RectPlot thin;
    AddTrace(thin, v.data(), static_cast<int>(v.size()), 0x0000FF, 1, map);
    RecordingCanvas one = Record(thin, 500, 100);
    ASSERT_EQ(one.Calls.size(), 1u);
    EXPECT_EQ(one.Calls[0].Kind, RecordingCanvas::Op::Polyline);
    EXPECT_EQ(one.Calls[0].Pen.Color, 0x0000FFu);
    EXPECT_EQ(one.Calls[0].Pen.Width, 1);
    // Failing values are drawn on row 0.
    EXPECT_EQ(one.Calls[0].Points,
              (std::vector<TPoint>{{0, 50}, {100, 80}, {200, 0}, {300, 20}, {400, 0}, {500, 50}}));

    RectPlot thick;
    AddTrace(thick, v.data(), static_cast<int>(v.size()), 0x00FF00, 3, map);
    RecordingCanvas segs = Record(thick, 500, 100);
    ASSERT_EQ(segs.Calls.size(), 5u);
    // A failing value repeats the previous row.
    const std::vector<TPoint> ends = {{100, 80}, {200, 80}, {300, 20}, {400, 20}, {500, 50}};
    TPoint from{0, 50};
    for (size_t i = 0; i < segs.Calls.size(); ++i) {
        EXPECT_EQ(segs.Calls[i].Kind, RecordingCanvas::Op::Line);
        EXPECT_EQ(segs.Calls[i].Pen.Width, 3);
        EXPECT_EQ(segs.Calls[i].Points, (std::vector<TPoint>{from, ends[i]})) << i;
        from = ends[i];
    }

    // One point on column 0; nothing for none.
    RectPlot single;
    AddTrace(single, v.data(), 1, 0, 1, map);
    AddTrace(single, v.data(), 0, 0, 1, map);
    RecordingCanvas s = Record(single, 500, 100);
    ASSERT_EQ(s.Calls.size(), 1u);
    EXPECT_EQ(s.Calls[0].Points, (std::vector<TPoint>{{0, 50}}));
}

TEST(RectPlot, AResizeOnlyMovesThePixels) {
    const YMap map = VerticalMap(1, 0, 0, 10);
    const std::vector<double> v = {0, 10, 5};
    RectPlot plot;
    AddTrace(plot, v.data(), 3, 0x0000FF, 1, map);
    LayoutRectPlot(plot, 200, 100);
    EXPECT_EQ(Record(plot, 200, 100).Calls[0].Points,
              (std::vector<TPoint>{{0, 100}, {100, 0}, {200, 50}}));
    EXPECT_EQ(Record(plot, 400, 50).Calls[0].Points,
              (std::vector<TPoint>{{0, 50}, {200, 0}, {400, 25}}));
    EXPECT_EQ(plot.W, 400);
}

TEST(RectPlot, UnzoomedOverlayRunsAndShades) {
    const YMap map = VerticalMap(1, 0, 0, 10);
    std::vector<double> v(11, 5.0);
    const TColor red = 0x0000FF, back = 0x000000;
    const TColor dim7 = core::BlendColors(red, back, 7), win30 = core::BlendColors(red, back, 30);
    const TColor dim5 = core::BlendColors(red, back, 5);
    auto runs = [&](int s, int d, int width) {
        RectPlot plot;
        AddUnzoomedOverlay(plot, v.data(), 11, s, d, red, back, width, 30, map);
        LayoutRectPlot(plot, 100, 100);
        std::vector<std::tuple<int, int, TColor>> r; // first point index, last, colour
        for (const PlotRun& run : plot.Runs)
            r.emplace_back(run.First, run.First + run.Count - 1, run.Color);
        return r;
    };
    using R = std::vector<std::tuple<int, int, TColor>>;
    // Width 1: dim 0..S, window S..S+D, dim S+D..N-1.
    EXPECT_EQ(runs(3, 4, 1), (R{{0, 3, dim7}, {3, 7, win30}, {7, 10, dim7}}));
    EXPECT_EQ(runs(0, 4, 1), (R{{0, 4, win30}, {4, 10, dim7}}));
    // The window reaching the last point ends on it.
    EXPECT_EQ(runs(6, 5, 1), (R{{0, 6, dim7}, {6, 10, win30}}));
    EXPECT_EQ(runs(7, 3, 1), (R{{0, 7, dim7}, {7, 10, win30}}));
    // Thick pens: the line to point k in the window colour when S <= k < S + D.
    EXPECT_EQ(runs(3, 4, 2), (R{{0, 2, dim5}, {2, 6, win30}, {6, 10, dim5}}));
    EXPECT_EQ(runs(0, 11, 2), (R{{0, 10, win30}}));
}

TEST(RectPlot, PlotSpaceTracesSitAtTheirOwnFrequencies) {
    const YMap map = VerticalMap(1, 0, 0, 10);
    const std::vector<double> values = {1, 2, 3};
    const std::vector<double> freqs = {0, 100, 1000}; // on a log axis 10 Hz..1 kHz
    RectPlot plot;
    AddPlotTrace(plot, values.data(), freqs.data(), 3, 10, 1000, 2, 0xFF0000, 1, map);
    RecordingCanvas c = Record(plot, 300, 100);
    ASSERT_EQ(c.Calls.size(), 1u);
    // 0 Hz has no place and enters from the left; 100 Hz in the middle; 1 kHz on the right.
    EXPECT_EQ(c.Calls[0].Points, (std::vector<TPoint>{{-100, 90}, {150, 80}, {300, 70}}));
}

// ---- The program's traces, rendered offscreen -------------------------------------------------

// Points of a dB trace, many of them placed so that their exact row lies at a rounding
// boundary (or within a few units of the last place of one) for the given map and height; with
// zeros, tiny, huge and not-a-number points and ordinary ones between.
std::vector<core::TComplex> BoundaryPoints(const YMap& map, int h, int count, uint64_t seed) {
    testenv::XorShift next{seed};
    auto uniform = [&next] { return next.Uniform(); };
    const core::TComplex specials[] = {{0, 0},       {1e-200, 0}, {kNaN, 1},     {1e300, 1e300},
                                       {0, -1e-160}, {1, 0},      {HUGE_VAL, 0}, {0x1p-520, 0}};
    std::vector<core::TComplex> s;
    for (int i = 0; i < count; ++i) {
        if (i % 97 == 0) {
            s.push_back(specials[(i / 97) % std::size(specials)]);
            continue;
        }
        double dB;
        if (i % 3 == 0) {
            dB = -150 + 170 * uniform(); // anywhere
        } else {
            // The value of a row boundary k + 1/2, nudged by a few units in the last place.
            const double row = std::floor(uniform() * h) + 0.5;
            dB = (row / h - map.Offset) / map.Scale;
            dB = std::nextafter(dB, (next() & 1) ? 1e9 : -1e9);
            for (int k = static_cast<int>(next() % 4); k > 0; --k)
                dB = std::nextafter(dB, (next() & 1) ? 1e9 : -1e9);
        }
        const double mag = std::pow(10.0, dB / 20), phi = 6.3 * uniform();
        s.push_back({mag * std::cos(phi), mag * std::sin(phi)});
    }
    return s;
}

class ProgramTraces : public ::testing::Test {
protected:
    static constexpr int N = 201;
    static constexpr int W = 400;
    static constexpr int H = 300;

    void SetUp() override {
        savedTraces = traces();
        savedMeasurement = engine::measurement();
        savedZoom = zoom();
        savedInZoom = core::mainWindow().InZoom;
        savedBack = core::mainWindow().ScreenBackColor;
        savedYDivs = gridSettings().yDivs;
        savedDisp = {engine::sweepGrid().DispFStart, engine::sweepGrid().DispFStop};

        engine::MeasurementData& m = engine::measurement();
        m.NPoints = N;
        m.NPointsDisplay = N;
        m.SweepType = 1;
        m.Freq.resize(N);
        for (int k = 0; k < N; ++k)
            m.Freq[static_cast<size_t>(k)] = 1e6 * (k + 1);
        m.FStart = m.Freq.front();
        m.FStop = m.Freq.back();
        m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks) * N, core::TComplex{});
        traceBuffers().TraceValues.assign(N, 0.0);
        engine::sweepGrid().DispFStart = m.FStart;
        engine::sweepGrid().DispFStop = m.FStop;
        zoom() = ZoomState{};
        core::mainWindow().InZoom = false;
        core::mainWindow().ScreenBackColor = 0x000000;
        gridSettings().yDivs = 10;

        // Trace n shows the real part of block n - 1 on a scale of 0..10.
        TraceSettings& t = traces();
        t = InitialTraceSettings();
        for (int n = 1; n <= kTraceCount; ++n) {
            t.TraceEnabled[n] = true;
            t.TraceType[n] = n - 1;
            t.DisplayType[n] = 3; // real part
            t.GraphColor[n] = kColors[n - 1];
            t.YPerDiv[n] = 1;
            t.YRefLevel[n] = 0;
            t.YRefPos[n] = 0;
        }
        t.TraceLineWidth = 1;
        // Values: trace n runs from n + 0.2 up to n + 1.2 over the sweep, so no two traces
        // meet.
        for (int n = 1; n <= kTraceCount; ++n)
            SetBlock(n - 1, [n](int k) { return n + 0.2 + static_cast<double>(k) / (N - 1); });
    }
    void TearDown() override {
        traces() = savedTraces;
        engine::measurement() = savedMeasurement;
        zoom() = savedZoom;
        core::mainWindow().InZoom = savedInZoom;
        core::mainWindow().ScreenBackColor = savedBack;
        gridSettings().yDivs = savedYDivs;
        engine::sweepGrid().DispFStart = savedDisp.first;
        engine::sweepGrid().DispFStop = savedDisp.second;
        traceBuffers().TraceValues.clear();
    }

    static void SetBlock(int block, const std::function<double(int)>& re) {
        for (int k = 0; k < N; ++k)
            engine::measurement().DataSpaces[static_cast<size_t>(block * N + k)] = {re(k), 0};
    }
    static double BlockValue(int block, int k) {
        return engine::measurement().DataSpaces[static_cast<size_t>(block * N + k)].Re;
    }

    ImageCanvas Render() {
        ImageCanvas canvas(W, H, kOpaqueBlack);
        PlotRectangularTraces(canvas);
        return canvas;
    }

    static constexpr TColor kColors[6] = {0x0000FF, 0x00FF00, 0xFF0000,
                                          0x00FFFF, 0xFF00FF, 0xFFFF00};

    TraceSettings savedTraces;
    engine::MeasurementData savedMeasurement;
    ZoomState savedZoom;
    bool savedInZoom = false;
    TColor savedBack = 0;
    int savedYDivs = 10;
    std::pair<double, double> savedDisp;
};

TEST_F(ProgramTraces, EachTraceIsAtTheRowsAndColumnsTheMappingPredicts) {
    const ImageCanvas c = Render();
    const YMap map = VerticalMap(1, 0, 0, 10);
    for (int n = 1; n <= kTraceCount; ++n) {
        for (int k : {0, 20, 77, 100, 150, 199}) {
            const int x = PointToColumn(k, N, W);
            const int y = ValueToRow(BlockValue(n - 1, k), map, H);
            EXPECT_EQ(c.Pixel(x, y), kColors[n - 1]) << "trace " << n << " point " << k;
        }
    }
    // TraceValues is left holding the last trace's values.
    ASSERT_EQ(traceBuffers().TraceValues.size(), static_cast<size_t>(N));
    EXPECT_DOUBLE_EQ(traceBuffers().TraceValues[100], BlockValue(5, 100));
}

TEST_F(ProgramTraces, CircularTracesAndAWrongBufferLengthDrawNothingHere) {
    TraceSettings& t = traces();
    for (int n = 2; n <= kTraceCount; ++n)
        t.DisplayType[n] = n == 2 ? kTypeSmith : n == 3 ? kTypePolar : kTypeLCRMeter;
    const ImageCanvas c = Render();
    for (int n = 2; n <= kTraceCount; ++n)
        EXPECT_EQ(c.Pixel(PointToColumn(100, N, W),
                          ValueToRow(BlockValue(n - 1, 100), VerticalMap(1, 0, 0, 10), H)),
                  0u)
            << n;
    EXPECT_EQ(c.Pixel(PointToColumn(100, N, W),
                      ValueToRow(BlockValue(0, 100), VerticalMap(1, 0, 0, 10), H)),
              kColors[0]);

    traceBuffers().TraceValues.assign(N - 1, 0.0); // the point count is being changed
    RectPlot plot;
    ComputeRectangularTraces(plot, W, H);
    EXPECT_TRUE(plot.Runs.empty());
}

TEST_F(ProgramTraces, ZoomedTraceShowsItsSliceOverTheFadedWholeSweep) {
    TraceSettings& t = traces();
    for (int n = 2; n <= kTraceCount; ++n)
        t.TraceEnabled[n] = false;
    // Zoomed onto points 50..149 and values 0..5 of trace 1; before the zoom it showed 0..10.
    core::mainWindow().InZoom = true;
    zoom().ZoomFirstPoint = 50;
    zoom().OverlayUnzoomed = true;
    zoom().ZoomHistory.push_back(TZoomRecord{1, 1e6, 201e6, 0, N, 0, 1e-9, 0, 10});
    engine::measurement().NPointsDisplay = 100;
    t.YPerDiv[1] = 0.5;
    SetBlock(0, [](int k) { return k < 100 ? 1.5 : 2.5; });

    for (int width : {1, 2}) {
        t.TraceLineWidth = width;
        const ImageCanvas c = Render();
        const TColor dim = core::BlendColors(kColors[0], 0, width == 1 ? 30 / 4 : 5);
        const TColor window = core::BlendColors(kColors[0], 0, 30);
        const YMap overlay = VerticalMap(1, 0, 0, 10);
        // Overlay: the whole sweep compressed; dim outside the zoom window, stronger inside.
        EXPECT_EQ(c.Pixel(PointToColumn(20, N, W), ValueToRow(1.5, overlay, H)), dim) << width;
        EXPECT_EQ(c.Pixel(PointToColumn(80, N, W), ValueToRow(1.5, overlay, H)), window) << width;
        EXPECT_EQ(c.Pixel(PointToColumn(120, N, W), ValueToRow(2.5, overlay, H)), window) << width;
        EXPECT_EQ(c.Pixel(PointToColumn(180, N, W), ValueToRow(2.5, overlay, H)), dim) << width;
        // The zoomed trace: point 50 + i at column i of 100, on the zoomed scale.
        const YMap zoomed = VerticalMap(0.5, 0, 0, 10);
        EXPECT_EQ(c.Pixel(PointToColumn(10, 100, W), ValueToRow(1.5, zoomed, H)), kColors[0]);
        EXPECT_EQ(c.Pixel(PointToColumn(80, 100, W), ValueToRow(2.5, zoomed, H)), kColors[0]);
    }

    // Another trace's zoom record: no overlay.
    t.TraceLineWidth = 1;
    zoom().ZoomHistory.front().Trace = 2;
    const ImageCanvas c = Render();
    EXPECT_EQ(c.Pixel(PointToColumn(20, N, W), ValueToRow(1.5, VerticalMap(1, 0, 0, 10), H)), 0u);
}

TEST_F(ProgramTraces, ItsOwnTimeDomainResponseShowsAllPoints) {
    TraceSettings& t = traces();
    for (int n = 2; n <= kTraceCount; ++n)
        t.TraceEnabled[n] = false;
    t.TraceType[1] = TimeDomainSourceOf(1);
    SetBlock(TimeDomainSourceOf(1), [](int k) { return 0.5 + 0.04 * k; });
    zoom().ZoomFirstPoint = 50; // the frequency zoom does not apply
    engine::measurement().NPointsDisplay = 100;
    const ImageCanvas c = Render();
    for (int k : {0, 60, 180})
        EXPECT_EQ(c.Pixel(PointToColumn(k, N, W),
                          ValueToRow(0.5 + 0.04 * k, VerticalMap(1, 0, 0, 10), H)),
                  kColors[0])
            << k;
}

// Six dB traces, their points at and next to row boundaries, two of them zoomed to a slice
// and one its own time-domain response: the image is the one their exact values draw, with
// thin and thick pens, and TraceValues holds the last trace's exact values.
TEST_F(ProgramTraces, DecibelTracesDrawTheirExactValuesPixels) {
    TraceSettings& t = traces();
    for (int lineWidth : {1, 2}) {
        t.TraceLineWidth = lineWidth;
        for (int n = 1; n <= kTraceCount; ++n) {
            t.DisplayType[n] = 0;
            t.YPerDiv[n] = n;
            t.YRefLevel[n] = -5.0 * n;
            t.YRefPos[n] = 10 - n;
        }
        t.TraceType[4] = TimeDomainSourceOf(4);
        zoom().ZoomFirstPoint = 30;
        engine::measurement().NPointsDisplay = 120;
        engine::MeasurementData& m = engine::measurement();
        for (int n = 1; n <= kTraceCount; ++n) {
            const std::vector<core::TComplex> s =
                BoundaryPoints(VerticalMapOf(n), H, N, 77 + static_cast<uint64_t>(n));
            const int block = t.TraceType[n];
            std::copy(s.begin(), s.end(), m.DataSpaces.begin() + block * N);
        }
        const ImageCanvas c = Render();

        // The reference: each trace's exact values as plain runs.
        RectPlot reference;
        std::vector<double> exact(N);
        for (int n = 1; n <= kTraceCount; ++n) {
            const int block = t.TraceType[n];
            ComputeTraceValues(0, m.DataSpaces.data() + block * N, m.Freq.data(), N,
                               CurrentTraceValueContext(), exact.data());
            if (n == 4)
                AddTrace(reference, exact.data(), N, kColors[n - 1], lineWidth, VerticalMapOf(n));
            else
                AddTrace(reference, exact.data() + 30, 120, kColors[n - 1], lineWidth,
                         VerticalMapOf(n));
        }
        ImageCanvas r(W, H, kOpaqueBlack);
        DrawRectPlot(reference, r);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(c.Pixel(x, y), r.Pixel(x, y)) << x << ", " << y << " pen " << lineWidth;
        EXPECT_EQ(traceBuffers().TraceValues, exact);
    }
}

TEST_F(ProgramTraces, PlotSpaceOnALogSweepAndItsMarkersOnTheSweepGrid) {
    TraceSettings& t = traces();
    for (int n = 2; n <= kTraceCount; ++n)
        t.TraceEnabled[n] = false;
    engine::measurement().SweepType = 2;
    t.TraceType[1] = kSourceFirstPlot + 1; // Plot2
    engine::TMemArray& plot2 = engine::measurement().PlotSpaces[1];
    plot2 = {{0, {3, 0}}, {14.177e6, {4, 0}}, {201e6, {5, 0}}};
    RectPlot plot;
    ComputeRectangularTraces(plot, W, H);
    ASSERT_EQ(plot.Runs.size(), 1u);
    const platform::TPoint* p = plot.Points.data() + plot.Runs[0].First;
    EXPECT_EQ(p[0].x, -100);
    EXPECT_EQ(p[2].x, W);
    EXPECT_EQ(p[2].y, ValueToRow(5, VerticalMap(1, 0, 0, 10), H));
    // Afterwards TraceValues holds the trace on the sweep grid (block 24).
    EXPECT_EQ(traceBuffers().TraceValues.size(), static_cast<size_t>(N));
    engine::measurement().PlotSpaces[1].clear();
}

} // namespace

namespace {

TEST(RectPlotDrawing, ARunDrawnAtOnceHitsTheMappedPixels) {
    const TraceSettings saved = traces();
    traces().TraceLineWidth = 1;
    const std::vector<double> v = {2, 8, 5};
    ImageCanvas c(100, 100, kOpaqueBlack);
    DrawTrace(v.data(), 3, c, 0x00FF00, VerticalMap(1, 0, 0, 10));
    // (0, 80) to (50, 20) to (100, 50), the last point on column W just outside.
    EXPECT_EQ(c.Pixel(0, 80), 0x00FF00u);
    EXPECT_EQ(c.Pixel(25, 50), 0x00FF00u);
    EXPECT_EQ(c.Pixel(50, 20), 0x00FF00u);
    EXPECT_EQ(c.Pixel(99, 49), 0x00FF00u);
    EXPECT_EQ(c.Pixel(50, 21), 0u);
    traces() = saved;
}

} // namespace

namespace {

// A dB trace drawn from approximate values is laid out on exactly the pixels of its exact
// values: every map, height and width, both pens, values at and next to the rounding
// boundaries, and a layout again at another size.
TEST(RectPlot, ApproximateDecibelTraceLaysOutOnTheExactPixels) {
    struct Case {
        double perDiv, ref, refPos;
        int w, h, lineWidth;
        bool offset;
    } cases[] = {{2, 0, 10, 1200, 800, 1, false},
                 {10, -20, 5, 640, 480, 2, false},
                 {0.5, -3, 7, 1201, 799, 1, true},
                 {20, 10, 0, 333, 1000, 3, false},
                 {1e-3, -6, 5, 800, 600, 1, false}};
    uint64_t seed = 0x853C49E6748FEA9Bu;
    for (const Case& c : cases) {
        const YMap map = VerticalMap(c.perDiv, c.ref, c.refPos, 10);
        const std::vector<core::TComplex> s = BoundaryPoints(map, c.h, 20000, seed++);
        TraceValueContext ctx;
        ctx.SpectrumAnalyzer = c.offset;
        ctx.SA_Offset_dB = c.offset ? -7.125 : 0;
        std::vector<double> f(s.size(), 1e6), exact(s.size());
        ComputeTraceValues(0, s.data(), f.data(), static_cast<int>(s.size()), ctx, exact.data());
        RectPlot fast, reference;
        AddApproxDBTrace(fast, s.data(), static_cast<int>(s.size()), ctx, 0xFF, c.lineWidth, map);
        AddTrace(reference, exact.data(), static_cast<int>(exact.size()), 0xFF, c.lineWidth, map);
        for (auto [w, h] : {std::pair{c.w, c.h}, std::pair{c.w / 2 + 1, c.h + 17}}) {
            LayoutRectPlot(fast, w, h);
            LayoutRectPlot(reference, w, h);
            ASSERT_EQ(fast.Points.size(), reference.Points.size());
            for (size_t k = 0; k < s.size(); ++k) {
                ASSERT_EQ(fast.Points[k].x, reference.Points[k].x) << k << " at " << w << "x" << h;
                ASSERT_EQ(fast.Points[k].y, reference.Points[k].y)
                    << k << " at " << w << "x" << h << ": " << exact[k] << " dB";
            }
        }
    }
}

// The columns of evenly spread points, stepped in integers, are PointToColumn's: counts and
// widths that put points exactly halfway between columns, and others.
TEST(RectPlot, SteppedColumnsArePointToColumn) {
    for (int count : {1, 2, 3, 5, 201, 401, 1000, 2401, 65000, 65001}) {
        for (int w : {0, 1, 7, 100, 200, 333, 1200, 1201, 4800}) {
            std::vector<double> v(static_cast<size_t>(count), 1.0);
            RectPlot plot;
            AddTrace(plot, v.data(), count, 0xFF, 1, VerticalMap(1, 0, 0, 10));
            LayoutRectPlot(plot, w, 100);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(plot.Points[static_cast<size_t>(i)].x, PointToColumn(i, count, w))
                    << i << " of " << count << " over " << w;
        }
    }
}

} // namespace
