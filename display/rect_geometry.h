#pragma once
// Geometry of the rectangular diagram: how a trace value, a point index, a frequency, a time
// and a marker map to pixel coordinates (origin top-left, y downwards), how a pixel maps back,
// and how a trace's scale is fitted to a value range. W and H are the diagram's width and
// height; nothing here draws.

#include "display/markers.h"

namespace display {

// The vertical map of one trace: row = (value · Scale + Offset) · H.
struct YMap {
    double Scale = 0;
    double Offset = 0;
};

// Scale = -1 / (yDivs · yPerDiv), Offset = (yRefLevel / yPerDiv - yRefPos) / yDivs + 1;
// yPerDiv = 0 gives Scale 1e10, Offset 0.
YMap VerticalMap(double yPerDiv, double yRefLevel, double yRefPos, int yDivs);

// (v · Scale + Offset) · H, and whether that arithmetic holds (a finite result); a failing
// value is one whose row cannot be computed.
bool RowFraction(double v, const YMap& m, int H, double& row);

// The row of a trace point, rounded half to even into CoordMin..CoordMax().
int ValueToRow(double v, const YMap& m, int H);

// The row of a marker caption: the value in divisions limited to 0..yDivs, so that the
// caption stays inside the diagram.
int MarkerValueToRow(double v, double yPerDiv, double yRefLevel, double yRefPos, int yDivs, int H);

// The column of point k of a run of count points spread evenly over the width (the last
// point on column W).
int PointToColumn(int k, int count, int W);

// Plot data spaces: the position (fraction of the shown axis times L - 1) of a point at
// frequency f of a space of L points; kNoPosition when it has none (zero span, or f, DispFStart
// or DispFStop not above 0 on a logarithmic axis). PositionToColumn lands kNoPosition on -100.
inline constexpr double kNoPosition = -2147483647.0;
double PlotPointPosition(double f, double dispFStart, double dispFStop, int sweepType, int L);
int PositionToColumn(double position, int L, int W);

// Pixel back to value (divisor H - 1), frequency (fraction x / (W - 1) of the shown axis) and
// time.
double PixelToValue(int y, double yPerDiv, double yRefLevel, double yRefPos, int yDivs, int H);
double PixelToFrequency(const SweepAxis& a, int x);
double PixelToTime(int x, double tStart, double tStop, int W);

// Nearest point index of the full sweep.
int FrequencyToPointIndex(const SweepAxis& a, double f);

// Fractional point index within the shown slice of a marker at position pos (MarkerPos) added
// at relX (MarkerRelX).
double MarkerDisplayIndex(const SweepAxis& a, double pos, double relX);
// Its column.
int MarkerColumn(double displayIndex, int nPointsDisplay, int W);

// A fitted scale: the value per division and the reference value.
struct FittedScale {
    double YPerDiv = 0;
    double YRefLevel = 0;
};
// Bottom on the bottom edge and Top on the top edge over divs divisions, the reference
// position kept: the value per division rounded to two significant digits (RoundAtDecade
// -1), the reference rounded to the decade of a tenth of it.
FittedScale FitScale(double bottom, double top, int divs, double yRefPos);
// The same without rounding the value per division, the reference to 3 digits.
FittedScale FitScaleExact(double bottom, double top, int divs, double yRefPos);

// ---- On trace n (1..6) and the program's diagram --------------------------------------------

// The diagram's size as laid out (the main window sets it when the paint box changes size).
struct RectDiagramSize {
    int W = 0;
    int H = 0;
};
RectDiagramSize& rectDiagramSize();

// The number of vertical divisions of the rectangular diagram.
int YDivisions();
// The number of radial divisions of the polar diagram.
int RDivisions();

YMap VerticalMapOf(int n);
double PixelToValue(int n, int y);
double PixelToFrequency(int n, int x);
double PixelToTime(int n, int x);
int FrequencyToPointIndex(double f);
double MarkerDisplayIndex(int m);
void FitScaleToRange(int n, double bottom, double top);
void FitRadialScaleToRange(int n, double bottom, double top);
void FitRadialScaleToRangeExact(int n, double bottom, double top);

} // namespace display
