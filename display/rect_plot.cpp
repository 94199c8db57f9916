/*
 * Collects trace values in blocks with their vertical maps, lays them out as pixel points for a
 * width and height, and draws coloured runs that index into the common point array.
 * ComputeRectangularTraces does the first two steps from program state, copying each trace's
 * values before the shared buffer is reused. Since a plot keeps its values, DrawRectPlot can lay
 * it out again for another canvas size without computing the traces. Suitable traces take a
 * quicker path with approximate values, whose rows are computed exactly wherever the rounding
 * could come out differently.
 */
#include "display/rect_plot.h"

#include "core/colours.h"
#include "core/common_settings.h"
#include "core/debug_log.h"
#include "core/main_window_state.h"
#include "core/rounding.h"
#include "display/custom_traces.h"
#include "display/polar_plot.h"
#include "display/rect_markers.h"
#include "display/trace_values.h"
#include "display/zoom_state.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace display {

// ---- Diagram presence ---------------------------------------------------------------------

bool IsRectangularTrace(const TraceSettings& t, int n) {
    // The range test comes first because it guards the array reads. Excluded types are listed by
    // name, so any other number counts as rectangular.
    if (n < 1 || n > kTraceCount || !t.TraceEnabled[n]) return false;
    switch (t.DisplayType[n]) {
    case kTypeSmith:
    case kTypeSmithRenormalized:
    case kTypePolar:
    case kTypeRadarMag:
    case kTypeRadarDB:
    case kTypeLCRMeter:
        return false;
    default:
        return true;
    }
}

// Flags add up over the enabled traces, while the fields that hold one trace or source
// (RenormTrace, LCRSource, TimeTrace) end with the highest-numbered trace that qualifies.
DiagramPresence ComputeDiagramPresence(const TraceSettings& t) {
    DiagramPresence p;
    for (int n = 1; n <= kTraceCount; ++n) {
        if (!t.TraceEnabled[n]) continue;
        const int type = t.DisplayType[n];
        const int source = t.TraceType[n];
        const bool ownTime = source == TimeDomainSourceOf(n);
        const bool radar = type == kTypeRadarMag || type == kTypeRadarDB;
        if (IsRectangularTrace(t, n)) p.DisplaySettings = true;
        if (type == kTypeSmith || type == kTypeSmithRenormalized) p.SmithShown = true;
        if (type == kTypeSmithRenormalized) {
            p.SmithRenormShown = p.RenormLabelsShown = true;
            p.RenormTrace = n;
        }
        if (type == kTypePolar || radar) p.PolarShown = true;
        if (type == kTypeLCRMeter) {
            p.LCRShown = true;
            p.LCRSource = source;
        }
        if (source == GatedSourceOf(n)) p.GatedShown = true;
        if (ownTime) {
            p.TimeDomainShown = true;
            p.TimeTrace = n;
        }
        // A trace that shows its own time-domain response has no frequency axis, so it counts for
        // none of these three. The LCR meter counts for the frequency axis but not as a trace that
        // can carry frequency markers.
        if (radar && !ownTime) p.RadarShown = true;
        if (!radar && !ownTime) p.FreqAxisShown = true;
        if (!radar && type != kTypeLCRMeter && !ownTime) p.FreqMarkerTraceShown = true;
    }
    return p;
}

// ---- The plot -----------------------------------------------------------------------------

void RectPlot::Clear() {
    Values.clear();
    Positions.clear();
    Points.clear();
    Blocks.clear();
    Runs.clear();
    // No canvas has this size, so the next DrawRectPlot lays the plot out.
    W = H = -1;
}

namespace {

// Appends a block of count values, left for the caller to fill; returns the block.
PlotBlock& AddEmptyBlock(RectPlot& plot, int count, const YMap& map, int spread, bool failToTop) {
    // Values, Positions and Points grow together: index k means the same point in all three. The
    // start index is taken before the resize.
    const int first = static_cast<int>(plot.Values.size());
    plot.Values.resize(plot.Values.size() + static_cast<size_t>(count));
    plot.Positions.resize(plot.Values.size());
    plot.Points.resize(plot.Values.size());
    // The returned reference holds only until the next block is added, which may move the vector's
    // elements.
    PlotBlock& b = plot.Blocks.emplace_back();
    b.First = first;
    b.Count = count;
    b.Map = map;
    b.SpreadCount = spread;
    b.FailToTop = failToTop;
    return b;
}

// Appends count values as one block; returns its index into Values.
int AddBlock(RectPlot& plot, const double* values, int count, const YMap& map, int spread,
             bool failToTop) {
    const int first = AddEmptyBlock(plot, count, map, spread, failToTop).First;
    // After this copy the caller may overwrite its buffer. values must not point into plot.Values,
    // which the resize may have moved.
    std::copy(values, values + count, plot.Values.begin() + first);
    return first;
}

// A run stores indexes, not points, so runs can share points and stay valid when the arrays grow.
// The test keeps out empty runs, whose first point DrawRectPlot would otherwise read.
void AddRun(RectPlot& plot, int first, int count, TColor color, int lineWidth) {
    if (count < 1) return;
    PlotRun r;
    r.First = first;
    r.Count = count;
    r.Color = color;
    r.PenWidth = lineWidth;
    r.Polyline = lineWidth == 1;
    plot.Runs.push_back(r);
}

} // namespace

void AddTrace(RectPlot& plot, const double* values, int count, TColor color, int lineWidth,
              const YMap& map) {
    if (count <= 0 || values == nullptr) return;
    // The block is spread over its own count, so it fills the full width. The last argument
    // decides about values without a row: with a one-pixel pen they go to row 0, with a thicker
    // one they repeat the row before.
    const int first = AddBlock(plot, values, count, map, count, lineWidth == 1);
    AddRun(plot, first, count, color, lineWidth);
}

void AddApproxDBTrace(RectPlot& plot, const core::TComplex* points, int count,
                      const TraceValueContext& ctx, TColor color, int lineWidth, const YMap& map) {
    if (count <= 0 || points == nullptr) return;
    PlotBlock& b = AddEmptyBlock(plot, count, map, count, lineWidth == 1);
    const int first = b.First;
    // Writes straight into the plot's own array. The offset must follow the same rule as in
    // LayoutApproximateRows, which derives its error bound from it.
    ComputeApproxDB(points, count, ctx.SpectrumAnalyzer ? ctx.SA_Offset_dB : 0.0,
                    plot.Values.data() + first);
    b.Approximate = true;
    // Layout can come after the source buffers have been reused, and again at another size, so the
    // block keeps its own points and context for the exact values.
    b.ExactPoints.assign(points, points + count);
    b.ExactContext = ctx;
    AddRun(plot, first, count, color, lineWidth);
}

void AddUnzoomedOverlay(RectPlot& plot, const double* values, int n, int s, int d, TColor color,
                        TColor background, int lineWidth, int zoomShading, const YMap& map) {
    if (n <= 0 || values == nullptr) return;
    // s becomes a valid index and s + d at most n, which the run lengths below depend on; d may be
    // 0.
    s = std::clamp(s, 0, n - 1);
    d = std::clamp(d, 0, n - s);
    const int first = AddBlock(plot, values, n, map, n, lineWidth == 1);
    if (lineWidth == 1) {
        // The division is in integers: a shading of 30 gives 7 percent outside the window.
        const TColor dim = core::BlendColors(color, background, zoomShading / 4);
        const TColor window = core::BlendColors(color, background, zoomShading);
        // Neighbouring runs share their end points. With n = 10, s = 3 and d = 4 they are points
        // 0..3, 3..7 and 7..9.
        if (s > 0) AddRun(plot, first, s + 1, dim, 1);
        // Points s..s + d, the last one only when it exists.
        AddRun(plot, first + s, std::min(s + d, n - 1) - s + 1, window, 1);
        if (s + d < n - 1) AddRun(plot, first + s + d, n - (s + d), dim, 1);
        return;
    }
    // Thick pens: the line to point k is in the window colour when s <= k < s + d.
    const TColor dim = core::BlendColors(color, background, 5);
    const TColor window = core::BlendColors(color, background, 30);
    // winFrom starts at 1 because no line leads to point 0. With n = 10, s = 3 and d = 4 the
    // window lines go to points 3..6, giving runs over points 0..2, 2..6 and 6..9. Each run starts
    // one point early, at the start of its first line.
    const int winFrom = std::max(s, 1), winTo = std::min(s + d - 1, n - 1); // lines to k
    // No line ends in the window, as with d = 0, or with s = 0 and d = 1.
    if (winFrom > winTo) {
        AddRun(plot, first, n, dim, lineWidth);
        return;
    }
    if (winFrom > 1) AddRun(plot, first, winFrom, dim, lineWidth); // lines to 1..winFrom - 1
    AddRun(plot, first + winFrom - 1, winTo - winFrom + 2, window, lineWidth);
    if (winTo < n - 1) AddRun(plot, first + winTo, n - winTo, dim, lineWidth);
}

void AddPlotTrace(RectPlot& plot, const double* values, const double* freqs, int count,
                  double dispFStart, double dispFStop, int sweepType, TColor color, int lineWidth,
                  const YMap& map) {
    if (count <= 0 || values == nullptr || freqs == nullptr) return;
    const int first = AddBlock(plot, values, count, map, count, lineWidth == 1);
    plot.Blocks.back().ByPosition = true;
    // Positions are in point units rather than pixels, so a change of width needs no frequencies
    // again. Unlike the evenly spread blocks, the points fall where their frequencies put them.
    for (int k = 0; k < count; ++k)
        plot.Positions[static_cast<size_t>(first + k)] =
            PlotPointPosition(freqs[k], dispFStart, dispFStop, sweepType, count);
    AddRun(plot, first, count, color, lineWidth);
}

namespace {

// The columns of points 0, 1, 2, ... spread evenly over the width, PointToColumn(i, spread, w)
// stepped in integers: i·w / d (d = spread − 1) rounded half to even. Both give the same
// column: the quotient of the integers i·w and d lies at least 1/(2d) from a half, far more
// than the rounding of its double (below 2^-22 for the sizes taken here), unless it is
// exactly a half, which the double holds exactly.
class SpreadColumns {
public:
    SpreadColumns(int spread, int w) : d_(std::max(spread - 1, 1)), w_(w) {}
    // Whether the steps apply (else PointToColumn).
    bool Usable(int count) const {
        // Because count - 1 does not exceed d, no column goes beyond w, and the results fit an
        // int.
        return w_ >= 0 && w_ <= kLimit && d_ <= kLimit && count - 1 <= d_;
    }
    // Must be called exactly once per point and in order, as each call moves on by one. For spread
    // 5 and w = 10 the quotients 0, 2.5, 5, 7.5 and 10 give 0, 2, 5, 8 and 10: a half goes up only
    // when the whole part is odd.
    int Next() {
        const int64_t twice = 2 * rest_;
        const int64_t column = whole_ + (twice > d_ || (twice == d_ && (whole_ & 1) != 0) ? 1 : 0);
        rest_ += w_;
        // Keeps rest below d. w can be several times d, hence a division and not a single
        // subtraction.
        if (rest_ >= d_) {
            whole_ += rest_ / d_;
            rest_ %= d_;
        }
        return static_cast<int>(column);
    }

private:
    static constexpr int kLimit = 1 << 20;
    int64_t d_, w_;
    int64_t whole_ = 0, rest_ = 0; // i·w = whole·d + rest
};

// The rows of an approximate block: where the value's error bound (with the roundings of
// both the approximate and the exact row) leaves the row clear of a rounding boundary and
// well inside the coordinate range, its rounding is the exact value's; elsewhere the exact
// value is computed.
void LayoutApproximateRows(RectPlot& plot, const PlotBlock& b, int h, int w) {
    // The largest relative error of one rounding in double.
    constexpr double u = 0x1p-53;
    // Rows are split into whole and fraction after a shift that makes them positive; the
    // shift's own rounding (below 2^-38 at these sizes) joins the error bound.
    constexpr double kShift = 16384;
    constexpr double kShiftError = 0x1p-37;
    const double offset = b.ExactContext.SpectrumAnalyzer ? b.ExactContext.SA_Offset_dB : 0.0;
    const double scale = b.Map.Scale, shift = b.Map.Offset, height = h;
    const double absScaleH = std::fabs(scale * height), absH = std::fabs(height);
    const double dummyFreq = 0;
    SpreadColumns columns(b.SpreadCount, w);
    const bool stepColumns = columns.Usable(b.Count);
    const double rowLimit = core::CoordMax() - 1;
    int y = 0;
    for (int i = 0; i < b.Count; ++i) {
        const auto k = static_cast<size_t>(b.First + i);
        const double v = plot.Values[k];
        const double row = (v * scale + shift) * h;
        // The sum is in rows: the value's error times the rows per unit, the roundings in v ·
        // scale + shift, and those of the row itself. The doubling leaves room for the roundings
        // of the exact row too.
        const double err = 2 * (absScaleH * ApproxDBError(v, offset) +
                                8 * u * (std::fabs(v * scale) + std::fabs(shift)) * absH +
                                4 * u * std::fabs(row)) +
                           kShiftError;
        // NaN (no approximation) fails the range test.
        if (row > core::CoordMin + 1 && row < rowLimit) {
            // For row -3.2 the shifted value is 16380.8, whole 16380 and fraction 0.8, which gives
            // 16380 - 16384 + 1 = -3. Without the shift the cast would cut towards zero and the
            // fraction would be negative.
            const double shifted = row + kShift;
            const auto whole = static_cast<int64_t>(shifted); // positive: truncation is floor
            const double fraction = shifted - static_cast<double>(whole);
            // Ties never get past this test, so comparing the fraction with 0.5 is enough and half
            // to even needs no case here. A fraction of 0.5003 with an error of 0.001 goes to the
            // exact calculation.
            if (std::fabs(fraction - 0.5) > err) {
                y = static_cast<int>(whole - static_cast<int64_t>(kShift)) + (fraction > 0.5);
                plot.Points[k] = {stepColumns ? columns.Next() : PointToColumn(i, b.SpreadCount, w),
                                  y};
                continue;
            }
        }
        double exact = 0, exactRow = 0;
        ComputeTraceValues(0, &b.ExactPoints[static_cast<size_t>(i)], &dummyFreq, 1, b.ExactContext,
                           &exact);
        // y is left alone when the row fails and FailToTop is off, so the point takes the row of
        // the point before it.
        if (RowFraction(exact, b.Map, h, exactRow))
            y = core::ClampCoord(exactRow);
        else if (b.FailToTop)
            y = 0;
        plot.Points[k] = {stepColumns ? columns.Next() : PointToColumn(i, b.SpreadCount, w), y};
    }
}

} // namespace

// Fills Points from Values, Positions and the maps, and changes none of these, so it can be
// repeated for any size.
void LayoutRectPlot(RectPlot& plot, int w, int h) {
    plot.W = w;
    plot.H = h;
    for (const PlotBlock& b : plot.Blocks) {
        if (b.Approximate) {
            LayoutApproximateRows(plot, b, h, w);
            continue;
        }
        SpreadColumns columns(b.SpreadCount, w);
        // Stepping fits only evenly spread points; blocks placed by frequency take their columns
        // from Positions.
        const bool stepColumns = !b.ByPosition && columns.Usable(b.Count);
        // Carries the last row that could be computed from point to point. It starts at 0 for each
        // block, so failing values at the start of a thick trace lie on the top edge.
        int y = 0;
        for (int i = 0; i < b.Count; ++i) {
            const auto k = static_cast<size_t>(b.First + i);
            double row = 0;
            if (RowFraction(plot.Values[k], b.Map, h, row))
                y = core::ClampCoord(row);
            else if (b.FailToTop)
                y = 0;
            const int x = b.ByPosition  ? PositionToColumn(plot.Positions[k], b.SpreadCount, w)
                          : stepColumns ? columns.Next()
                                        : PointToColumn(i, b.SpreadCount, w);
            plot.Points[k] = {x, y};
        }
    }
}

// Points are computed anew only when the canvas size is not the one they were laid out for. Runs
// are drawn in the order they were added, so later ones cover earlier ones.
void DrawRectPlot(RectPlot& plot, platform::Canvas& canvas) {
    if (plot.W != canvas.Width() || plot.H != canvas.Height())
        LayoutRectPlot(plot, canvas.Width(), canvas.Height());
    canvas.Pen.Style = platform::PenStyle::Solid;
    canvas.Pen.Mode = platform::PenMode::Copy;
    for (const PlotRun& r : plot.Runs) {
        canvas.Pen.Color = r.Color;
        canvas.Pen.Width = r.PenWidth;
        const platform::TPoint* p = plot.Points.data() + r.First;
        if (r.Polyline) {
            canvas.Polyline(p, r.Count);
        } else {
            canvas.MoveTo(p[0].x, p[0].y);
            for (int i = 1; i < r.Count; ++i)
                canvas.LineTo(p[i].x, p[i].y);
        }
    }
}

// ---- The program's rectangular diagram ----------------------------------------------------

RectDiagram& rectDiagram() {
    static RectDiagram d;
    return d;
}

void RegisterRectDiagramSettings(core::CommonSettings& c, RectDiagram& d) {
    c.Bind("ZoomShading=", core::IntSetting(d.ZoomShading, core::InRange(0, 100)));
}

DiagramPresence& diagramPresence() {
    static DiagramPresence p;
    return p;
}

namespace {

bool IsPlotSource(int source) {
    return source >= kSourceFirstPlot && source < kSourceFirstPlot + 4;
}

bool IsCustomSource(int source) {
    return source >= kSourceFirstCustom && source < kSourceFirstCustom + 6;
}

} // namespace

namespace {

// A fault while placing the markers of one trace does not stop the others.
void PlaceMarkers(int n, int source) {
    try {
        if (source == TimeDomainSourceOf(n))
            DrawTimeMarkers(n);
        else
            DrawTraceMarkers(n);
    } catch (...) {
    }
}

} // namespace

void ComputeRectangularTraces(RectPlot& plot, int w, int h) {
    // Read once, so the messages at the start and the end go by the same level.
    const int level = core::debugLog().DebugLevel;
    if (level == 21) core::DebugLog("-----------------PaintBox1Paint");
    if (level >= 22) core::DebugLog("plotting xy-traces");
    plot.Clear();

    RectDiagram& diagram = rectDiagram();
    diagram.OverloadShown = engine::sweepAnalysis().OverloadFlag;
    diagram.NoSyncShown = engine::sweepControl().NoSyncFound;

    ClearMarkerSearchFlags();

    const TraceSettings& t = traces();
    TraceBuffers& buf = traceBuffers();
    const engine::MeasurementData& m = engine::measurement();
    const int N = m.NPoints;

    PerTrace<bool> drawable{};
    // The loops below read N values per trace; if the buffer has another length, nothing is drawn
    // and no source is evaluated.
    const bool lengthOk = static_cast<int>(buf.TraceValues.size()) == N && N > 0;
    for (int n = 1; n <= kTraceCount; ++n)
        drawable[n] = lengthOk && IsRectangularTrace(t, n);

    // Each custom source shown is evaluated once, in ascending order.
    for (int code = kSourceFirstCustom; code < kSourceFirstCustom + 6; ++code) {
        for (int n = 1; n <= kTraceCount; ++n) {
            if (drawable[n] && t.TraceType[n] == code && IsCustomSource(code)) {
                CalcCustomTrace(code - kSourceFirstCustom + 1);
                break;
            }
        }
    }

    const ZoomState& z = zoom();
    const core::MainWindowState& mw = core::mainWindow();
    // After this, first + shown is at most N, so the slice taken from the buffers below stays
    // inside them. shown may be 0, and the Add functions then add nothing.
    const int first = std::clamp(z.ZoomFirstPoint, 0, std::max(N - 1, 0));
    const int shown = std::clamp(m.NPointsDisplay, 0, N - first);
    const engine::SweepGridState& grid = engine::sweepGrid();
    std::vector<double> plotFreqs;
    // The last trace computed leaves its exact values in TraceValues; the others may be drawn
    // from approximate ones.
    int lastDrawable = 0;
    for (int n = 1; n <= kTraceCount; ++n)
        if (drawable[n]) lastDrawable = n;
    const TraceValueContext ctx = CurrentTraceValueContext();

    for (int n = 1; n <= kTraceCount; ++n) {
        if (!drawable[n]) continue;
        const YMap map = VerticalMapOf(n);
        const int source = t.TraceType[n];
        const TColor color = t.GraphColor[n];
        const int width = t.TraceLineWidth;
        // With sweep type 3 a plot source takes the other branch and is drawn over evenly spaced
        // points like a sweep.
        if (IsPlotSource(source) && m.SweepType != 3) {
            const engine::TMemArray& space = m.PlotSpaces[static_cast<size_t>(source - 23)];
            if (!space.empty()) {
                const int L = CalcPlotTraceValues(n);
                // L must fit both arrays, since frequencies are read from the space and values
                // from the buffer.
                if (L > 0 && L <= static_cast<int>(space.size()) &&
                    L <= static_cast<int>(buf.TraceValues.size())) {
                    plotFreqs.resize(static_cast<size_t>(L));
                    for (int k = 0; k < L; ++k)
                        plotFreqs[static_cast<size_t>(k)] = space[static_cast<size_t>(k)].Freq;
                    AddPlotTrace(plot, buf.TraceValues.data(), plotFreqs.data(), L, grid.DispFStart,
                                 grid.DispFStop, m.SweepType, color, width, map);
                }
            }
            // The plot calculation may have left another length. The buffer goes back to N values
            // of this trace, the length that the test at the start of the next call requires.
            buf.TraceValues.resize(static_cast<size_t>(N));
            CalcTraceValues(n);
        } else {
            // The overlay needs the first zoom record, which holds the range before the first
            // zoom, and belongs only to the trace named there.
            const bool overlay = mw.InZoom && z.OverlayUnzoomed && !z.ZoomHistory.empty() &&
                                 z.ZoomHistory.front().Trace == n;
            // An overlay draws the exact values of the full sweep, so its trace cannot take the
            // approximate path. A null result also leads to the exact calculation.
            const core::TComplex* points =
                n != lastDrawable && !overlay ? ApproxTracePoints(n) : nullptr;
            if (points != nullptr) {
                // A trace's own time-domain response is drawn with all N points; the zoom slice
                // applies to the other sources.
                if (source == TimeDomainSourceOf(n))
                    AddApproxDBTrace(plot, points, N, ctx, color, width, map);
                else
                    AddApproxDBTrace(plot, points + first, shown, ctx, color, width, map);
                PlaceMarkers(n, source);
                // TraceValues is not filled on this path and keeps what an earlier calculation
                // left there.
                continue;
            }
            buf.TraceValues.resize(static_cast<size_t>(N));
            CalcTraceValues(n);
            if (overlay) {
                const TZoomRecord& r = z.ZoomHistory.front();
                // Equal limits would divide by zero in the scale.
                if (r.Bottom != r.Top) {
                    YMap overlay;
                    // Puts Bottom on row H and Top on row 0: for -100 and 0, Scale is -0.01 and
                    // Offset 0, so -100 gives 1 · H.
                    overlay.Scale = 1 / (r.Bottom - r.Top);
                    overlay.Offset = 1 - r.Bottom * overlay.Scale;
                    // Added before the trace itself, so the zoomed trace is drawn on top of it.
                    AddUnzoomedOverlay(plot, buf.TraceValues.data(), N, first, shown, color,
                                       mw.ScreenBackColor, width, diagram.ZoomShading, overlay);
                }
            }
            if (source == TimeDomainSourceOf(n))
                AddTrace(plot, buf.TraceValues.data(), N, color, width, map);
            else
                AddTrace(plot, buf.TraceValues.data() + first, shown, color, width, map);
        }
        PlaceMarkers(n, source);
    }
    LayoutRectPlot(plot, w, h);
    if (level >= 22) core::DebugLog("xy-traces plotted");
}

void DrawTrace(const double* values, int count, platform::Canvas& canvas, TColor color,
               const YMap& map) {
    RectPlot plot;
    AddTrace(plot, values, count, color, traces().TraceLineWidth, map);
    DrawRectPlot(plot, canvas);
}

// values must hold the full sweep, not the zoom slice: AddUnzoomedOverlay finds the window inside
// it from the zoom state.
void DrawUnzoomedOverlay(const double* values, int count, platform::Canvas& canvas, TColor color,
                         const YMap& map) {
    RectPlot plot;
    AddUnzoomedOverlay(plot, values, count, zoom().ZoomFirstPoint,
                       engine::measurement().NPointsDisplay, color,
                       core::mainWindow().ScreenBackColor, traces().TraceLineWidth,
                       rectDiagram().ZoomShading, map);
    DrawRectPlot(plot, canvas);
}

// Computes no values: those of plot space k must already be in TraceValues. If the lengths differ,
// the shorter one counts.
void DrawPlotTrace(int k, TColor color, platform::Canvas& canvas, const YMap& map) {
    if (k < 0 || k > 3) return;
    const engine::TMemArray& space = engine::measurement().PlotSpaces[static_cast<size_t>(k)];
    const std::vector<double>& values = traceBuffers().TraceValues;
    const size_t L = std::min(space.size(), values.size());
    std::vector<double> freqs(L);
    for (size_t i = 0; i < L; ++i)
        freqs[i] = space[i].Freq;
    RectPlot plot;
    AddPlotTrace(plot, values.data(), freqs.data(), static_cast<int>(L),
                 engine::sweepGrid().DispFStart, engine::sweepGrid().DispFStop,
                 engine::measurement().SweepType, color, traces().TraceLineWidth, map);
    DrawRectPlot(plot, canvas);
}

void PlotRectangularTraces(platform::Canvas& canvas) {
    RectPlot plot;
    // Laid out for this canvas's size, so DrawRectPlot need not do it again.
    ComputeRectangularTraces(plot, canvas.Width(), canvas.Height());
    DrawRectPlot(plot, canvas);
}

} // namespace display
