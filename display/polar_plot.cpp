#include "display/polar_plot.h"

#include "core/readout_texts.h"
#include "core/rounding.h"
#include "platform/canvas.h"

#include <algorithm>
#include <vector>

namespace display {

namespace {

using platform::TPoint;

// The shade of the segment-by-segment variant, whatever ZoomShading says.
constexpr int kWideLineShading = 10;

TColor Channel(TColor c, int shift) {
    return (c >> shift) & 0xFF;
}

// The zoom slice F .. F + D − 1 kept inside a sweep of n points.
void ClampSlice(int n, int& first, int& count) {
    first = std::clamp(first, 0, std::max(n - 1, 0));
    count = std::clamp(count, 1, std::max(n - first, 1));
}

void PolylineOf(platform::Canvas& c, std::span<const TPoint> v, int from, int to) {
    c.Polyline(v.data() + from, to - from + 1);
}

// Segments from point 0 to point i of a run, each in the colour colourOf(i) gives.
template <class PositionOf, class ColourOf>
void DrawSegments(platform::Canvas& c, int count, PositionOf positionOf, ColourOf colourOf) {
    if (count <= 0) return;
    const TPoint p0 = positionOf(0);
    c.MoveTo(p0.x, p0.y);
    for (int i = 1; i < count; ++i) {
        c.Pen.Color = colourOf(i);
        const TPoint p = positionOf(i);
        c.LineTo(p.x, p.y);
    }
}

} // namespace

TColor BlendColors(TColor c1, TColor c2, int percent) {
    TColor out = 0;
    for (int shift : {0, 8, 16}) {
        const TColor v = (Channel(c1, shift) * static_cast<TColor>(percent) +
                          Channel(c2, shift) * static_cast<TColor>(100 - percent)) /
                         100;
        out |= (v & 0xFF) << shift;
    }
    return out;
}

TPoint ChartPixel(core::TComplex p, double smithDiameter) {
    return {core::ClampCoord((1 + p.Re) * 0.5 * smithDiameter),
            core::ClampCoord((1 - p.Im) * 0.5 * smithDiameter)};
}

void DrawSmithTrace(std::span<const core::TComplex> points, TColor color, platform::Canvas& c,
                    const PolarTraceStyle& style) {
    const int n = static_cast<int>(points.size());
    if (n == 0) return;
    int first = style.ZoomFirstPoint, shown = style.NPointsDisplay;
    ClampSlice(n, first, shown);
    const int last = first + shown - 1; // last point of the slice

    if (style.TraceLineWidth == 1) {
        const TColor shade = BlendColors(color, style.ScreenBackColor, style.ZoomShading);
        std::vector<TPoint> v(static_cast<size_t>(n));
        for (int p = 0; p < n; ++p)
            v[static_cast<size_t>(p)] =
                ChartPixel(points[static_cast<size_t>(p)], style.SmithDiameter);
        c.Pen.Width = 1;
        if (first > 0) {
            c.Pen.Color = shade;
            PolylineOf(c, v, 0, first);
        }
        c.Pen.Color = color;
        PolylineOf(c, v, first, last);
        if (first + shown < n) {
            c.Pen.Color = shade;
            PolylineOf(c, v, last, n - 1);
        }
        return;
    }

    const TColor shade = BlendColors(color, style.ScreenBackColor, kWideLineShading);
    c.Pen.Width = style.TraceLineWidth;
    TColor pen = first == 0 ? color : shade;
    DrawSegments(
        c, n,
        [&](int p) { return ChartPixel(points[static_cast<size_t>(p)], style.SmithDiameter); },
        [&](int p) {
            if (p == first + 1) pen = color;
            if (p == first + shown) pen = shade;
            return pen;
        });
}

void DrawPlotSmithTrace(const engine::TMemArray& plot, TColor color, platform::Canvas& c,
                        const PolarTraceStyle& style) {
    const TColor shade = BlendColors(color, style.ScreenBackColor, style.ZoomShading);
    c.Pen.Width = style.TraceLineWidth;
    DrawSegments(
        c, static_cast<int>(plot.size()),
        [&](int i) { return ChartPixel(plot[static_cast<size_t>(i)].Value, style.SmithDiameter); },
        [&](int i) {
            const double f = plot[static_cast<size_t>(i)].Freq;
            return style.DispFStart < f && f <= style.DispFStop ? color : shade;
        });
}

void DrawPlotPolarTrace(const engine::TMemArray& plot, std::span<const core::TComplex> positions,
                        TColor color, bool noShade, platform::Canvas& c,
                        const PolarTraceStyle& style) {
    const TColor shade =
        noShade ? color : BlendColors(color, style.ScreenBackColor, style.ZoomShading);
    c.Pen.Width = style.TraceLineWidth;
    const int count = static_cast<int>(std::min(plot.size(), positions.size()));
    DrawSegments(
        c, count,
        [&](int i) { return ChartPixel(positions[static_cast<size_t>(i)], style.SmithDiameter); },
        [&](int i) {
            const double f = plot[static_cast<size_t>(i)].Freq;
            return style.DispFStart < f && f <= style.DispFStop ? color : shade;
        });
}

std::optional<std::string> PressedMarkerStatusText(const PressedMarkerInputs& in) {
    if (!in.MouseIsDown || !in.CaptionRightPressed) return std::nullopt;
    const std::string marker = "Trace " + std::to_string(in.PressedTrace) + " / Marker " +
                               in.HeaderText + " " + in.TraceText;
    switch (in.MarkerType) {
    case 0:
    case 3:
    case 200:
    case 203:
        if (in.DisplayType == kTypeSmith)
            return marker + core::ImpedanceReadout(in.MarkerValueX, in.MarkerValue, in.MarkerPos);
        return marker;
    case 100:
    case 103:
        return marker;
    case 21:
    case 22:
    case 24:
    case 25:
    case 221:
    case 222:
        return "BandWidth Level = " + in.MarkerBWLevelStr + " down maximum";
    default:
        return std::nullopt;
    }
}

} // namespace display
