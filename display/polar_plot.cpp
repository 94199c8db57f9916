/*
 * Draws complex points as lines on a square circular chart and picks each stretch's colour by
 * whether it lies in the zoom slice or the displayed frequency range. PlotPolarTraces drives this:
 * it evaluates the custom sources in use, then takes one trace after another, either reading its
 * points directly or having them computed into TraceBufA and drawing from there. That buffer is
 * shared by the traces, so computing and drawing must stay paired. The drawing functions get their
 * settings through PolarTraceStyle, which CurrentPolarTraceStyle fills from program state. The
 * pressed caption's state is likewise gathered first and turned into status text by a separate
 * function.
 */
#include "display/polar_plot.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/main_window_state.h"
#include "core/readout_texts.h"
#include "core/rounding.h"
#include "display/custom_traces.h"
#include "display/grids.h"
#include "display/markers.h"
#include "display/polar_markers.h"
#include "display/rect_plot.h"
#include "display/trace_values.h"
#include "display/zoom_state.h"
#include "engine/sweep_grid.h"
#include "platform/canvas.h"

#include <algorithm>
#include <vector>

namespace display {

namespace {

using platform::TPoint;

// The shade of the segment-by-segment variant, whatever ZoomShading says.
constexpr int kWideLineShading = 10;

// The zoom slice F .. F + D − 1 kept inside a sweep of n points.
void ClampSlice(int n, int& first, int& count) {
    // first is limited before count because count's upper bound depends on it. With n = 201, first
    // = 150 and count = 100 the slice becomes points 150..200, 51 of them. count ends at 1 or
    // more, so for n > 0 the slice's last point is a valid index.
    first = std::clamp(first, 0, std::max(n - 1, 0));
    count = std::clamp(count, 1, std::max(n - first, 1));
}

// Both ends are inclusive: from 3 to 7 passes 5 points. A range of a single point draws nothing,
// so callers need not test for it.
void PolylineOf(platform::Canvas& c, std::span<const TPoint> v, int from, int to) {
    if (to > from) c.Polyline(v.data() + from, to - from + 1);
}

// Segments from point 0 to point i of a run, each in the colour colourOf(i) gives.
template <class PositionOf, class ColourOf>
void DrawSegments(platform::Canvas& c, int count, PositionOf positionOf, ColourOf colourOf) {
    // positionOf(0) would index an empty container.
    if (count <= 0) return;
    const TPoint p0 = positionOf(0);
    c.MoveTo(p0.x, p0.y);
    for (int i = 1; i < count; ++i) {
        // The colour is asked for once per segment, in rising order of i and before the line is
        // drawn; DrawSmithTrace depends on this, as its colour function carries state from one
        // call to the next.
        c.Pen.Color = colourOf(i);
        const TPoint p = positionOf(i);
        c.LineTo(p.x, p.y);
    }
}

} // namespace

// With a diameter of 400 the origin goes to (200, 200), 1 + 0i to (400, 200) and 0 + 1i to (200,
// 0); the imaginary part is subtracted because pixel rows grow downwards. A point beyond the unit
// circle is not pulled back onto it, only limited by ClampCoord.
TPoint ChartPixel(core::TComplex p, double smithDiameter) {
    return {core::ClampCoord((1 + p.Re) * 0.5 * smithDiameter),
            core::ClampCoord((1 - p.Im) * 0.5 * smithDiameter)};
}

// A pen of one pixel draws up to three polylines, a wider one goes segment by segment and takes
// kWideLineShading instead of the style's ZoomShading. Both ways give a segment the colour that
// belongs to its end point.
void DrawSmithTrace(std::span<const core::TComplex> points, TColor color, platform::Canvas& c,
                    const PolarTraceStyle& style) {
    const int n = static_cast<int>(points.size());
    if (n == 0) return;
    int first = style.ZoomFirstPoint, shown = style.NPointsDisplay;
    ClampSlice(n, first, shown);
    const int last = first + shown - 1; // last point of the slice

    if (style.TraceLineWidth == 1) {
        const TColor shade = core::BlendColors(color, style.ScreenBackColor, style.ZoomShading);
        std::vector<TPoint> v(static_cast<size_t>(n));
        for (int p = 0; p < n; ++p)
            v[static_cast<size_t>(p)] =
                ChartPixel(points[static_cast<size_t>(p)], style.SmithDiameter);
        c.Pen.Width = 1;
        // Neighbouring pieces share a point, so the trace has no gaps: with n = 10, first = 3 and
        // shown = 4 they cover points 0..3, 3..6 and 6..9.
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

    const TColor shade = core::BlendColors(color, style.ScreenBackColor, kWideLineShading);
    c.Pen.Width = style.TraceLineWidth;
    TColor pen = first == 0 ? color : shade;
    DrawSegments(
        c, n,
        [&](int p) { return ChartPixel(points[static_cast<size_t>(p)], style.SmithDiameter); },
        [&](int p) {
            // The order of the two tests matters for a slice of one point: both match at p = first
            // + 1 and the shade wins, so no segment is in color. With first = 3 and shown = 4 the
            // segments to points 4, 5 and 6 are in color.
            if (p == first + 1) pen = color;
            if (p == first + shown) pen = shade;
            return pen;
        });
}

// Goes by frequency and not by point index, since a plot data space has its own length and its own
// frequency for each point.
void DrawPlotSmithTrace(const engine::TMemArray& plot, TColor color, platform::Canvas& c,
                        const PolarTraceStyle& style) {
    const TColor shade = core::BlendColors(color, style.ScreenBackColor, style.ZoomShading);
    c.Pen.Width = style.TraceLineWidth;
    DrawSegments(
        c, static_cast<int>(plot.size()),
        [&](int i) { return ChartPixel(plot[static_cast<size_t>(i)].Value, style.SmithDiameter); },
        [&](int i) {
            const double f = plot[static_cast<size_t>(i)].Freq;
            // The lower end is open because f belongs to the end of the segment: one that ends
            // exactly on DispFStart lies before the range. When both limits are equal no frequency
            // passes and the whole trace is shaded.
            return style.DispFStart < f && f <= style.DispFStop ? color : shade;
        });
}

void DrawPlotPolarTrace(const engine::TMemArray& plot, std::span<const core::TComplex> positions,
                        TColor color, bool noShade, platform::Canvas& c,
                        const PolarTraceStyle& style) {
    // With noShade both colours are the same, so the frequency test below no longer matters.
    const TColor shade =
        noShade ? color : core::BlendColors(color, style.ScreenBackColor, style.ZoomShading);
    c.Pen.Width = style.TraceLineWidth;
    // Points and positions are paired by index; the shorter array sets the count, and an empty one
    // draws nothing.
    const int count = static_cast<int>(std::min(plot.size(), positions.size()));
    DrawSegments(
        c, count,
        [&](int i) { return ChartPixel(positions[static_cast<size_t>(i)], style.SmithDiameter); },
        [&](int i) {
            const double f = plot[static_cast<size_t>(i)].Freq;
            return style.DispFStart < f && f <= style.DispFStop ? color : shade;
        });
}

// An empty result tells the caller to leave the status bar alone. Both press flags must be set,
// that is a right press on a caption while a left or middle press is held.
std::optional<std::string> PressedMarkerStatusText(const PressedMarkerInputs& in) {
    if (!in.MouseIsDown || !in.CaptionRightPressed) return std::nullopt;
    const std::string marker = "Trace " + std::to_string(in.PressedTrace) + " / Marker " +
                               in.HeaderText + " " + in.TraceText;
    switch (in.MarkerType) {
    case 0:
    case 3:
    case 200:
    case 203:
        // On the Smith chart the two marker values are the real and imaginary part of the point,
        // which ImpedanceReadout takes together with the frequency. Other display types show just
        // the caption texts.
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
    // Also catches the kind -1 that CurrentPressedMarkerInputs sets when no valid caption is
    // recorded.
    default:
        return std::nullopt;
    }
}

} // namespace display

// ---- The program's traces -----------------------------------------------------------------------

namespace display {

namespace {

PolarPaintState g_polarPaint;
CaptionPressState g_captionPress;

// The range test needs the type constants from kTypeSmithRenormalized to kTypeRadarDB to be
// consecutive. The default branches in PlotPolarTraces count on it too: what is left there is
// kTypeRadarDB.
bool IsChartType(int type) {
    return type == kTypeSmith || (type >= kTypeSmithRenormalized && type <= kTypeRadarDB);
}

// The n points of block s of the data spaces, or nothing when they are not there.
std::span<const core::TComplex> DataSpaceBlock(int s, int n) {
    // Blocks lie one after another with n points each: for n = 201 block 2 is points 402..602 and
    // needs at least 603 in the array. The result is a view, valid until DataSpaces is resized.
    const core::TComplexArray& d = engine::measurement().DataSpaces;
    if (s < 0 || s >= engine::kDataSpaceBlocks || n <= 0 ||
        d.size() < static_cast<size_t>(s + 1) * static_cast<size_t>(n))
        return {};
    return {d.data() + static_cast<size_t>(s) * static_cast<size_t>(n), static_cast<size_t>(n)};
}

std::span<const core::TComplex> FirstPoints(const core::TComplexArray& a, int n) {
    return {a.data(), std::min(a.size(), static_cast<size_t>(std::max(n, 0)))};
}

} // namespace

PolarPaintState& polarPaint() {
    return g_polarPaint;
}

CaptionPressState& captionPress() {
    return g_captionPress;
}

PolarTraceStyle CurrentPolarTraceStyle() {
    PolarTraceStyle s;
    s.SmithDiameter = polarPaint().SmithDiameter;
    s.TraceLineWidth = traces().TraceLineWidth;
    s.ZoomShading = rectDiagram().ZoomShading;
    // A system colour has to become plain RGB before it can be blended with a trace colour.
    s.ScreenBackColor = core::ResolveSystemColor(core::mainWindow().ScreenBackColor);
    s.ZoomFirstPoint = zoom().ZoomFirstPoint;
    s.NPointsDisplay = engine::measurement().NPointsDisplay;
    s.DispFStart = engine::sweepGrid().DispFStart;
    s.DispFStop = engine::sweepGrid().DispFStop;
    return s;
}

void PlotPolarTraces(platform::Canvas& canvas) {
    PlotPolarTraces(canvas, CurrentPolarTraceStyle());
}

// The style affects only the drawing; the points still come from the program's data.
void PlotPolarTraces(platform::Canvas& canvas, const PolarTraceStyle& style) {
    const TraceSettings& tr = traces();
    const engine::MeasurementData& m = engine::measurement();
    const int n0 = m.NPoints;
    ClearOpeningSearchFlags();

    PerTrace<bool> drawable{};
    // If the value buffer's length differs from NPoints, no trace is drawable and no custom source
    // is evaluated.
    const bool sized = traceBuffers().TraceValues.size() == static_cast<size_t>(std::max(n0, 0));
    for (int n = 1; n <= kTraceCount; ++n)
        drawable[static_cast<size_t>(n)] = sized && tr.TraceEnabled[static_cast<size_t>(n)] &&
                                           IsChartType(tr.DisplayType[static_cast<size_t>(n)]);

    // Each custom source shown is evaluated once, in the order of the custom traces.
    for (int k = 1; k <= kTraceCount; ++k) {
        // The drawing loop further down has no case for custom sources and reads them like any
        // other block, so they must be ready before it starts. The break keeps two traces with the
        // same source from evaluating it twice.
        const int code = kSourceFirstCustom + k - 1;
        for (int n = 1; n <= kTraceCount; ++n)
            if (drawable[static_cast<size_t>(n)] && tr.TraceType[static_cast<size_t>(n)] == code) {
                CalcCustomTrace(k);
                break;
            }
    }

    // A reference, so what the point routines write to TraceBufA later in the loop is seen here.
    const TraceBuffers& b = traceBuffers();
    auto drawSmith = [&](std::span<const core::TComplex> points, TColor c) {
        const bool log = core::debugLog().DebugLevel >= 20;
        if (log) core::DebugLog("drawing Smith data");
        DrawSmithTrace(points, c, canvas, style);
        if (log) core::DebugLog("Smith data drawn");
    };
    for (int n = 1; n <= kTraceCount; ++n) {
        if (!drawable[static_cast<size_t>(n)]) continue;
        const TColor c = tr.GraphColor[static_cast<size_t>(n)];
        const int s = tr.TraceType[static_cast<size_t>(n)];
        const int type = tr.DisplayType[static_cast<size_t>(n)];
        const bool fromPlot = s >= kSourceFirstPlot && s <= kSourceFirstPlot + 3;
        const int k = s - kSourceFirstPlot;
        // k is a valid index only when fromPlot holds, and it is used only in such branches.
        const engine::TMemArray* plot = fromPlot ? &m.PlotSpaces[static_cast<size_t>(k)] : nullptr;

        if (type == kTypeSmith) {
            if (fromPlot) {
                if (!plot->empty()) DrawPlotSmithTrace(*plot, c, canvas, style);
            } else {
                drawSmith(DataSpaceBlock(s, n0), c);
            }
            PlaceSmithMarkers(n);
            continue;
        }

        // The chart points of the other types, then the trace through them.
        if (fromPlot) {
            switch (type) {
            case kTypeSmithRenormalized:
                CalcPlotSmithRenPoints(n, k);
                break;
            case kTypePolar:
                CalcPlotPolarPoints(n, k);
                break;
            case kTypeRadarMag:
                CalcPlotRadarMagPoints(n, k);
                break;
            default:
                CalcPlotRadarDBPoints(n, k);
                break;
            }
            const bool radar = type == kTypeRadarMag || type == kTypeRadarDB;
            // Draw before the next trace is computed, which reuses TraceBufA. RADAR traces of a
            // plot data space are not shaded, whereas those from the data spaces go through
            // DrawSmithTrace and get the zoom shading.
            DrawPlotPolarTrace(*plot, b.TraceBufA, c, radar, canvas, style);
        } else {
            switch (type) {
            case kTypeSmithRenormalized:
                CalcSmithRenPoints(n);
                break;
            case kTypePolar:
                CalcPolarPoints(n);
                break;
            case kTypeRadarMag:
                CalcRadarMagPoints(n);
                break;
            default:
                CalcRadarDBPoints(n);
                break;
            }
            drawSmith(FirstPoints(b.TraceBufA, n0), c);
        }
        if (type == kTypeRadarMag || type == kTypeRadarDB)
            PlaceRadarMarkers(n, fromPlot, type);
        else
            PlacePolarMarkers(n, fromPlot, type);
    }
}

PressedMarkerInputs CurrentPressedMarkerInputs() {
    PressedMarkerInputs in;
    const CaptionPressState& p = captionPress();
    in.MouseIsDown = p.MouseIsDown;
    in.CaptionRightPressed = p.CaptionRightPressed;
    in.PressedTrace = p.PressedTrace;
    in.PressedSlot = p.PressedSlot;
    const int t = p.PressedTrace, m = p.PressedSlot;
    // Guards the array reads below; a trace and slot of 0, the initial state, end here.
    if (t < 1 || t > kTraceCount || m < 1 || m > kMarkerCount) {
        in.MarkerType = -1; // no such caption: nothing to show
        return in;
    }
    const MarkerState& ms = markers();
    const auto ut = static_cast<size_t>(t), um = static_cast<size_t>(m);
    // Kind, position and header text belong to the slot and are shared by the traces; the values
    // and the readout text are kept per trace and slot.
    in.MarkerType = ms.MarkerType[um];
    in.DisplayType = traces().DisplayType[ut];
    in.HeaderText = ms.MarkerText[0][um];
    in.TraceText = ms.MarkerText[ut][um];
    in.MarkerValueX = ms.MarkerValueX[ut][um];
    in.MarkerValue = ms.MarkerValue[ut][um];
    in.MarkerPos = ms.MarkerPos[um];
    in.MarkerBWLevelStr = ms.MarkerBWLevelStr;
    return in;
}

} // namespace display
