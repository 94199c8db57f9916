#pragma once
// Plotting the traces of the rectangular diagram, in three steps kept apart:
//  1. compute: which runs of values are drawn, in which colours and pen widths, with which
//     vertical map (the trace values of every drawable trace, the faded overlay of the
//     unzoomed sweep, plot data spaces at their own frequencies);
//  2. lay out: the pixel of every value for a diagram of W x H pixels;
//  3. draw: the laid-out runs onto a canvas.
// The main window computes on every redraw and draws in the paint box's paint; a resize only
// lays out again. The storage screen draws the same plot onto its own image.
//
// Which diagrams are present at all follows from the enabled traces (DiagramPresence).

#include "display/rect_geometry.h"
#include "display/trace_model.h"
#include "display/trace_values.h"
#include "platform/canvas.h"

#include <vector>

namespace core {
class CommonSettings;
} // namespace core

namespace display {

// ---- Diagram presence ---------------------------------------------------------------------

struct DiagramPresence {
    bool DisplaySettings = false; // a rectangular-diagram trace
    bool SmithShown = false;      // display type 1 or 22
    bool SmithRenormShown = false;
    bool RenormLabelsShown = false;
    bool PolarShown = false; // display type 23, 24 or 25
    bool LCRShown = false;
    bool GatedShown = false;      // a trace shows its own gated response
    bool TimeDomainShown = false; // a trace shows its own time-domain response
    bool RadarShown = false;
    bool FreqAxisShown = false;
    bool FreqMarkerTraceShown = false;
    int LCRSource = 0;   // source of the last enabled LCR-meter trace
    int TimeTrace = 0;   // the last trace showing its own time-domain response; 0 none
    int RenormTrace = 0; // the last trace with display type 22; 0 none
};

// The flags of the enabled traces.
DiagramPresence ComputeDiagramPresence(const TraceSettings& t);

// A trace drawn on the rectangular diagram: enabled, and none of the circular and LCR types.
bool IsRectangularTrace(const TraceSettings& t, int n);

// ---- The plot -----------------------------------------------------------------------------

// Values laid out together: one vertical map, columns spread evenly over SpreadCount points
// (value i on the column of point i) or, for plot data spaces, by their positions.
struct PlotBlock {
    int First = 0; // index into RectPlot::Values (and Positions, Points)
    int Count = 0;
    YMap Map;
    int SpreadCount = 0;
    bool ByPosition = false;
    // A value whose row cannot be computed: true, row 0; false, the previous row again.
    bool FailToTop = true;
    // Values of the dB type from ComputeApproxDB. A row that their error could move across a
    // rounding boundary, and a value without an approximation, is laid out from the exact
    // value of its point instead, computed from ExactPoints (a copy of the points, so that a
    // later layout sees the same data) with ExactContext.
    bool Approximate = false;
    std::vector<core::TComplex> ExactPoints;
    TraceValueContext ExactContext;
};

// Points drawn with one pen: a polyline (width 1), or a move to the first point and lines
// to the following ones.
struct PlotRun {
    int First = 0; // index into RectPlot::Points
    int Count = 0;
    TColor Color = 0;
    int PenWidth = 1;
    bool Polyline = true;
};

struct RectPlot {
    std::vector<double> Values;
    std::vector<double> Positions; // plot data spaces; same indexes as Values
    std::vector<platform::TPoint> Points;
    std::vector<PlotBlock> Blocks;
    std::vector<PlotRun> Runs;
    int W = -1; // the size the points are laid out for
    int H = -1;
    void Clear(); // keeps the capacity
};

// A run of count values spread over the whole width (DrawTrace). lineWidth 1: one polyline,
// failing rows on 0; else segments with the pen width, a failing value reuses the previous.
void AddTrace(RectPlot& plot, const double* values, int count, TColor color, int lineWidth,
              const YMap& map);

// The same for the dB values (display type 0) of count points: drawn from approximate values,
// with the pixels of the exact ones.
void AddApproxDBTrace(RectPlot& plot, const core::TComplex* points, int count,
                      const TraceValueContext& ctx, TColor color, int lineWidth, const YMap& map);

// The whole sweep (n values) of a zoomed trace spread over the width, the zoom window
// s..s + d in the window colour, the rest in the dim colour (DrawUnzoomedOverlay).
// lineWidth 1: dim zoomShading div 4 percent, window zoomShading percent of the trace colour
// over the background; else 5 and 30 percent.
void AddUnzoomedOverlay(RectPlot& plot, const double* values, int n, int s, int d, TColor color,
                        TColor background, int lineWidth, int zoomShading, const YMap& map);

// The values of a plot data space at the positions of its own frequencies (DrawPlotTrace).
void AddPlotTrace(RectPlot& plot, const double* values, const double* freqs, int count,
                  double dispFStart, double dispFStop, int sweepType, TColor color, int lineWidth,
                  const YMap& map);

// The pixel of every value for a diagram of w x h.
void LayoutRectPlot(RectPlot& plot, int w, int h);

// The runs onto the canvas (laid out again first when the canvas has another size).
void DrawRectPlot(RectPlot& plot, platform::Canvas& canvas);

// ---- The program's rectangular diagram ----------------------------------------------------

struct RectDiagram {
    RectPlot Plot;              // what the last redraw computed
    bool SkipPaint1 = false;    // one-shot: the next paint shows the last image again
    int ZoomShading = 30;       // percent ("ZoomShading=")
    bool OverloadShown = false; // "Overload" label
    bool NoSyncShown = false;   // "No Sync Found" label
};

RectDiagram& rectDiagram();

// Binds "ZoomShading=" (percent, 0 to 100) of the common settings file to d.
void RegisterRectDiagramSettings(core::CommonSettings& c, RectDiagram& d = rectDiagram());

// The presence flags of the last RedrawDiagrams.
DiagramPresence& diagramPresence();

// Computes the traces of the rectangular diagram from the program's data into plot, laid out
// for w x h: the trace values of every drawable trace (custom sources evaluated once first),
// the overlay and the plot data spaces; the markers of each trace are placed. TraceValues
// keeps the values of the last trace computed.
void ComputeRectangularTraces(RectPlot& plot, int w, int h);

// Computes and draws onto canvas (the storage screen's image, a picture of the screen).
void PlotRectangularTraces(platform::Canvas& canvas);

// One run drawn at once onto canvas with the program's line width: count values spread over
// the canvas's width; the overlay of the unzoomed sweep (count = NPoints values) with the
// program's zoom slice, shading and background; plot data space k (0..3) with the values the
// trace computation left in TraceValues.
void DrawTrace(const double* values, int count, platform::Canvas& canvas, TColor color,
               const YMap& map);
void DrawUnzoomedOverlay(const double* values, int count, platform::Canvas& canvas, TColor color,
                         const YMap& map);
void DrawPlotTrace(int k, TColor color, platform::Canvas& canvas, const YMap& map);

} // namespace display
