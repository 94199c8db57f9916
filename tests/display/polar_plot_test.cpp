/*
 * Checks how Smith and polar traces become canvas calls, along with the colour blending and the
 * status text for a pressed marker. The drawing tests pass complex points to a draw function with
 * a RecordingCanvas, then compare the recorded points and pens with the expected ones. Circle,
 * Style and Pixels build the input, the settings and the expected pixels. Pixels calls ChartPixel
 * and the expected shades call BlendColors, so the literal tables for those two functions are what
 * pin the mapping and the rounding themselves.
 */
#include "core/colours.h"
#include "core/readout_texts.h"
#include "display/polar_plot.h"
#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using namespace display;
using core::TComplex;
using platform::RecordingCanvas;
using platform::TPoint;
using Op = RecordingCanvas::Op;
using Call = RecordingCanvas::Call;

// The low byte holds red, so 0xFF0000 would be blue here.
constexpr TColor kTrace = 0x0000FF; // red
constexpr TColor kBack = 0xFFFFFF;  // white
// The centre falls on pixel 100 and the unit circle has a radius of 100 pixels.
constexpr double kDiameter = 200;   // chart of 201 pixels

// n points round the unit circle, point p at angle p · 2π / n.
std::vector<TComplex> Circle(int n) {
    std::vector<TComplex> v;
    for (int p = 0; p < n; ++p) {
        // The last angle stops one step short of a full turn, so no point repeats the first. With
        // 50 points, neighbours lie about 12 pixels apart, so a split moved by one point changes
        // the recorded pixels.
        const double a = 2 * std::numbers::pi * p / n;
        v.push_back({std::cos(a), std::sin(a)});
    }
    return v;
}

// The diameter must be the one Pixels passes to ChartPixel, or the expected points would not match
// the drawn ones. DispFStart and DispFStop keep their defaults; the plot-space tests, which select
// by frequency, set them where they matter.
PolarTraceStyle Style(int lineWidth, int first, int shown) {
    PolarTraceStyle s;
    s.SmithDiameter = kDiameter;
    s.TraceLineWidth = lineWidth;
    // Percentage of trace colour in the shaded parts for a pen of width 1; the wide-line test
    // expects 10 in its place.
    s.ZoomShading = 30;
    s.ScreenBackColor = kBack;
    s.ZoomFirstPoint = first;
    s.NPointsDisplay = shown;
    return s;
}

// Both ends are included: 5 to 14 gives ten points and nine segments.
std::vector<TPoint> Pixels(const std::vector<TComplex>& v, int from, int to) {
    std::vector<TPoint> p;
    for (int i = from; i <= to; ++i)
        p.push_back(ChartPixel(v[static_cast<size_t>(i)], kDiameter));
    return p;
}

TEST(BlendColors, PerChannelTruncated) {
    // The low byte is 255 in both colours and stays 255; the other two become 0 · 0.3 + 255 · 0.7
    // = 178.5, cut to 178, which is 0xB2.
    EXPECT_EQ(core::BlendColors(0x0000FF, 0xFFFFFF, 30),
              0xB2B2FFu); // 255·0.3 + 255·0.7 per channel
    EXPECT_EQ(core::BlendColors(0x0000FF, 0xFFFFFF, 10), 0xE5E5FFu); // 229.5 truncated
    // The percentage weighs the first colour: 100 returns it unchanged, 0 returns the second.
    EXPECT_EQ(core::BlendColors(0x123456, 0xABCDEF, 100), 0x123456u);
    EXPECT_EQ(core::BlendColors(0x123456, 0xABCDEF, 0), 0xABCDEFu);
    EXPECT_EQ(core::BlendColors(0x000064, 0x000000, 33), 0x000021u); // 100 · 33 / 100 = 33
}

// The imaginary axis points up while rows count down: 0.5 - 0.5i lands at column 100 + 50 and row
// 100 + 50. Each coordinate is limited to -100..10000, and a value that is not a number goes to
// the upper limit.
TEST(ChartPixel, CentreEdgesAndClamping) {
    struct Case {
        TComplex p;
        TPoint at;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{0, 0}, {100, 100}},
        {{1, 0}, {200, 100}},
        {{-1, 0}, {0, 100}},
        {{0, 1}, {100, 0}},
        {{0, -1}, {100, 200}},
        {{0.5, -0.5}, {150, 150}},
        {{1e300, -1e300}, {10000, 10000}},
        {{-1e300, 1e300}, {-100, -100}},
        {{nan, nan}, {10000, 10000}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ChartPixel(k.p, kDiameter), k.at) << k.p.Re << " " << k.p.Im;
}

TEST(DrawSmithTrace, ZoomSliceSplitsThePolylines) {
    // 50 points, slice F = 5 of 10 points: 0..5 shaded, 5..14 trace colour, 14..49 shaded.
    const std::vector<TComplex> v = Circle(50);
    RecordingCanvas c(201, 201);
    DrawSmithTrace(v, kTrace, c, Style(1, 5, 10));
    // Stops the test on a wrong count, since the loop below indexes the calls directly.
    ASSERT_EQ(c.Calls.size(), 3u);
    const TColor shade = core::BlendColors(kTrace, kBack, 30);
    // Neighbouring parts share points 5 and 14, which keeps the trace unbroken where the colour
    // changes.
    const std::vector<TPoint> parts[] = {Pixels(v, 0, 5), Pixels(v, 5, 14), Pixels(v, 14, 49)};
    const TColor colours[] = {shade, kTrace, shade};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(c.Calls[i].Kind, Op::Polyline);
        EXPECT_EQ(c.Calls[i].Points, parts[i]) << i;
        EXPECT_EQ(c.Calls[i].Pen.Color, colours[i]) << i;
        EXPECT_EQ(c.Calls[i].Pen.Width, 1);
    }
}

TEST(DrawSmithTrace, SliceAtTheEndsLeavesOutTheEmptyParts) {
    const std::vector<TComplex> v = Circle(20);
    struct Case {
        int first, shown;
        std::vector<std::pair<int, int>> parts; // point ranges of the polylines
    };
    const Case cases[] = {
        {0, 20, {{0, 19}}},           // not zoomed: all in the trace colour
        {0, 8, {{0, 7}, {7, 19}}},    // slice at the start
        {12, 8, {{0, 12}, {12, 19}}}, // slice at the end
        // A zoom state out of range is brought into the sweep.
        {-3, 50, {{0, 19}}},
        {30, 5, {{0, 19}}},
    };
    for (const Case& k : cases) {
        // A new canvas for each case, so the calls counted belong to that case alone.
        RecordingCanvas c(201, 201);
        DrawSmithTrace(v, kTrace, c, Style(1, k.first, k.shown));
        ASSERT_EQ(c.Calls.size(), k.parts.size()) << k.first << "/" << k.shown;
        for (size_t i = 0; i < k.parts.size(); ++i)
            EXPECT_EQ(c.Calls[i].Points, Pixels(v, k.parts[i].first, k.parts[i].second))
                << k.first << "/" << k.shown << " part " << i;
    }
}

// A polyline over points 5..14 holds the segments ending at 6..14, so both pen widths must change
// colour at the same places: 5 shaded segments, 9 in the trace colour, 35 shaded.
TEST(DrawSmithTrace, WideLinesSplitAtTheSameSegmentsWithTheTenPercentShade) {
    const std::vector<TComplex> v = Circle(50);
    RecordingCanvas c(201, 201);
    DrawSmithTrace(v, kTrace, c, Style(2, 5, 10));
    ASSERT_EQ(c.Calls.size(), 49u); // one line per segment
    const TColor shade = core::BlendColors(kTrace, kBack, 10);
    for (int p = 1; p < 50; ++p) {
        // Segments are recorded in sweep order, so call p - 1 joins points p - 1 and p.
        const Call& k = c.Calls[static_cast<size_t>(p - 1)];
        EXPECT_EQ(k.Kind, Op::Line);
        EXPECT_EQ(k.Points, Pixels(v, p - 1, p)) << p;
        EXPECT_EQ(k.Pen.Width, 2);
        // The segment ending at point p is in the trace colour for p = 6..14.
        EXPECT_EQ(k.Pen.Color, p >= 6 && p <= 14 ? kTrace : shade) << p;
    }
}

TEST(DrawSmithTrace, NoPointsDrawNothing) {
    RecordingCanvas c(201, 201);
    // Width 1 and width 3 take the polyline and the single-line way of drawing; neither may touch
    // an empty vector.
    DrawSmithTrace({}, kTrace, c, Style(1, 0, 0));
    DrawSmithTrace({}, kTrace, c, Style(3, 0, 0));
    EXPECT_TRUE(c.Calls.empty());
}

// Each pair is a frequency in Hz followed by the value measured there.
engine::TMemArray PlotSpace(std::initializer_list<std::pair<double, TComplex>> points) {
    engine::TMemArray a;
    for (const auto& [f, s] : points)
        a.push_back({f, s});
    return a;
}

TEST(DrawPlotTraces, SegmentsEndingInTheShownRangeInTheTraceColour) {
    const engine::TMemArray plot =
        PlotSpace({{10e6, {0.5, 0}}, {20e6, {0, 0.5}}, {30e6, {-0.5, 0}}, {40e6, {0, -0.5}}});
    // The zoom slice is left at zero because plot-space points are selected by their frequency,
    // not by their index.
    PolarTraceStyle s = Style(1, 0, 0);
    s.DispFStart = 20e6;
    s.DispFStop = 30e6;
    const TColor shade = core::BlendColors(kTrace, kBack, 30);

    RecordingCanvas smith(201, 201);
    DrawPlotSmithTrace(plot, kTrace, smith, s);
    ASSERT_EQ(smith.Calls.size(), 3u);
    // Ending at 20 MHz: shaded (the range is open at its start); 30 MHz in colour; 40 shaded.
    EXPECT_EQ(smith.Calls[0].Pen.Color, shade);
    // The range includes its stop: a segment is coloured when its end lies above 20 MHz and no
    // higher than 30 MHz.
    EXPECT_EQ(smith.Calls[1].Pen.Color, kTrace);
    EXPECT_EQ(smith.Calls[2].Pen.Color, shade);
    // Even with a pen of width 1 there is one call per segment, as each may need its own colour.
    EXPECT_EQ(smith.Calls[0].Points, (std::vector<TPoint>{{150, 100}, {100, 50}}));

    // The polar variant takes the positions given, as many as the plot space has points.
    const std::vector<TComplex> positions = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    RecordingCanvas polar(201, 201);
    DrawPlotPolarTrace(plot, positions, kTrace, false, polar, s);
    ASSERT_EQ(polar.Calls.size(), 3u);
    // The four plot points use only the first four positions, giving three segments. The colours
    // still follow the plot's frequencies.
    EXPECT_EQ(polar.Calls[0].Points, (std::vector<TPoint>{{100, 100}, {200, 100}}));
    EXPECT_EQ(polar.Calls[2].Points, (std::vector<TPoint>{{100, 0}, {0, 100}}));
    EXPECT_EQ(polar.Calls[0].Pen.Color, shade);
    EXPECT_EQ(polar.Calls[1].Pen.Color, kTrace);

    // RADAR: the whole trace in the trace colour whatever the shown range.
    RecordingCanvas radar(201, 201);
    DrawPlotPolarTrace(plot, positions, kTrace, true, radar, s);
    ASSERT_EQ(radar.Calls.size(), 3u);
    for (const Call& k : radar.Calls)
        EXPECT_EQ(k.Pen.Color, kTrace);
}

TEST(DrawPlotTraces, EmptyOrShortInputsDrawWhatTheyHold) {
    PolarTraceStyle s = Style(2, 0, 0);
    RecordingCanvas c(201, 201);
    DrawPlotSmithTrace({}, kTrace, c, s);
    DrawPlotPolarTrace({}, {}, kTrace, false, c, s);
    EXPECT_TRUE(c.Calls.empty());
    // Fewer positions than plot points: only the positions there are.
    const engine::TMemArray plot = PlotSpace({{1, {}}, {2, {}}, {3, {}}});
    // Two positions for three plot points leave a single segment.
    const std::vector<TComplex> positions = {{0, 0}, {1, 0}};
    DrawPlotPolarTrace(plot, positions, kTrace, false, c, s);
    EXPECT_EQ(c.Calls.size(), 1u);
    EXPECT_EQ(c.Calls[0].Pen.Width, 2);
}

TEST(PressedMarkerStatus, TextByMarkerKind) {
    PressedMarkerInputs in;
    in.MouseIsDown = true;
    in.CaptionRightPressed = true;
    in.PressedTrace = 3;
    in.PressedSlot = 2;
    // The header already starts with the marker number, so the expected text shows it once.
    in.HeaderText = "2: 10.000MHz";
    in.TraceText = "-3.01dB";
    in.MarkerValueX = 0;
    in.MarkerValue = 0.5;
    in.MarkerPos = 1e6;
    in.MarkerBWLevelStr = "3dB";
    const std::string marker = "Trace 3 / Marker 2: 10.000MHz -3.01dB";
    struct Case {
        int kind, displayType;
        // No value means there is no text to show, which differs from an empty text.
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {0, kTypeDB, marker},
        {0, kTypeSmith, marker + core::ImpedanceReadout(0, 0.5, 1e6)},
        {203, kTypeSmith, marker + core::ImpedanceReadout(0, 0.5, 1e6)},
        {100, kTypeSmith, marker},
        {103, kTypeDB, marker},
        {22, kTypeDB, "BandWidth Level = 3dB down maximum"},
        {221, kTypeRadarDB, "BandWidth Level = 3dB down maximum"},
        {2, kTypeSmith, std::nullopt}, // maximum: the status bar keeps its text
        {23, kTypeDB, std::nullopt},
    };
    for (const Case& k : cases) {
        // The other inputs stay the same for all cases, so the differences come from these two
        // fields.
        in.MarkerType = k.kind;
        in.DisplayType = k.displayType;
        EXPECT_EQ(PressedMarkerStatusText(in), k.text) << k.kind;
    }
    // The last case left kind 23, which yields no text by itself; kind 0 makes the checks below
    // depend on the two flags.
    in.MarkerType = 0;
    // Only while both the press and the right press on a caption are in progress.
    in.CaptionRightPressed = false;
    EXPECT_EQ(PressedMarkerStatusText(in), std::nullopt);
    // Set again so that the released mouse is the only condition not met.
    in.CaptionRightPressed = true;
    in.MouseIsDown = false;
    EXPECT_EQ(PressedMarkerStatusText(in), std::nullopt);
}

} // namespace
