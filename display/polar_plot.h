#pragma once
// Trace plotting on the circular chart (PaintBox2): the Smith, renormalized Smith, polar and
// RADAR display types, from the data spaces or from a plot data space, with the part of the
// sweep outside the rectangular zoom drawn in a shade of the trace colour; and the status
// text of a pressed marker caption. The chart is the unit circle of the complex plane in a
// square of SmithDiameter pixels: the centre is the origin, the real axis runs to the right and
// the imaginary axis upwards.

#include "core/complex.h"
#include "display/trace_model.h"
#include "engine/measurement_data.h"

#include <optional>
#include <span>
#include <string>

namespace platform {
class Canvas;
struct TPoint;
} // namespace platform

namespace display {

// How the chart traces are drawn.
struct PolarTraceStyle {
    double SmithDiameter = 0;   // pixels of the unit circle's diameter
    int TraceLineWidth = 1;     // pixels
    int ZoomShading = 30;       // percent of the trace colour in the shade
    TColor ScreenBackColor = 0; // RGB of the diagram background
    int ZoomFirstPoint = 0;     // first point of the slice the rectangular zoom shows
    int NPointsDisplay = 0;     // its length
    double DispFStart = 0;      // displayed frequency range (plot data spaces)
    double DispFStop = 0;
};

// The pixel of chart point p: ClampCoord((1 + u)·D/2), ClampCoord((1 − v)·D/2).
platform::TPoint ChartPixel(core::TComplex p, double smithDiameter);

// Draws the points of one sweep (all of them): the zoom slice in color, the rest shaded.
void DrawSmithTrace(std::span<const core::TComplex> points, TColor color, platform::Canvas& canvas,
                    const PolarTraceStyle& style);

// Draws a plot data space as reflection coefficients; a segment is in color when the
// frequency of its end point lies in DispFStart < f <= DispFStop, else shaded.
void DrawPlotSmithTrace(const engine::TMemArray& plot, TColor color, platform::Canvas& canvas,
                        const PolarTraceStyle& style);

// The same with the chart positions of the plot's points in positions (the plot point
// routines leave them in TraceBufA); noShade draws every segment in color (RADAR).
void DrawPlotPolarTrace(const engine::TMemArray& plot, std::span<const core::TComplex> positions,
                        TColor color, bool noShade, platform::Canvas& canvas,
                        const PolarTraceStyle& style);

// The paint state of the circular chart.
struct PolarPaintState {
    double SmithDiameter = 0; // width of PaintBox2 - 1, set by the window's layout
    bool SkipPaint2 = false;  // one-shot: the next paint of PaintBox2 draws nothing
};
PolarPaintState& polarPaint();

// The press on a marker caption that the mouse handlers keep.
struct CaptionPressState {
    bool MouseIsDown = false;         // a left or middle press on a diagram control
    bool CaptionRightPressed = false; // a right press on a caption image
    int PressedTrace = 0;             // trace and slot of the caption last pressed
    int PressedSlot = 0;
};
CaptionPressState& captionPress();

// The program's drawing style of the chart traces: diameter, line width, shading, background,
// zoom slice and shown range.
PolarTraceStyle CurrentPolarTraceStyle();

// Draws all Smith, polar and RADAR traces of the six traces onto the canvas, with the
// program's data, and places their markers.
void PlotPolarTraces(platform::Canvas& canvas);
void PlotPolarTraces(platform::Canvas& canvas, const PolarTraceStyle& style);

// What the status text of a pressed marker caption reads.
struct PressedMarkerInputs {
    bool MouseIsDown = false;         // a left or middle press on a diagram control
    bool CaptionRightPressed = false; // a right press on a caption image
    int PressedTrace = 0;             // trace 1..6 of the pressed caption
    int PressedSlot = 0;              // its marker slot 1..12
    int MarkerType = 0;               // kind of that slot
    int DisplayType = 0;              // display type of that trace
    std::string HeaderText;           // MarkerText[0][slot]
    std::string TraceText;            // MarkerText[trace][slot]
    double MarkerValueX = 0;          // real part of the plotted point (Smith)
    double MarkerValue = 0;           // imaginary part
    double MarkerPos = 0;             // frequency, hertz
    std::string MarkerBWLevelStr;
};

// The status text, or nothing when the status bar keeps its text.
std::optional<std::string> PressedMarkerStatusText(const PressedMarkerInputs& in);

// The pressed-caption inputs from the program's marker and trace state.
PressedMarkerInputs CurrentPressedMarkerInputs();

} // namespace display
