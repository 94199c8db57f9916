/*
 * Converts between values, points, frequencies, times and pixels by plain arithmetic, followed by
 * overloads that feed it the program's trace settings, sweep axis and diagram size. VerticalMap
 * reduces a trace's scale to two numbers, which RowFraction and ValueToRow then apply to each
 * value. Values become rows with H but rows become values with H - 1, so the two directions are
 * not exact inverses. Fitted scales reach the trace settings through ApplyScale alone.
 */
#include "display/rect_geometry.h"

#include "core/rounding.h"
#include "display/grids.h"
#include "display/trace_model.h"

#include <algorithm>
#include <cmath>

namespace display {

// With 10 divisions of 10, reference level 0 and reference position 9, Scale is -0.01 and Offset
// 0.1: value 0 lands on row 0.1·H and value -90 on row H, the bottom edge.
YMap VerticalMap(double yPerDiv, double yRefLevel, double yRefPos, int yDivs) {
    if (yPerDiv == 0) return {1e10, 0};
    YMap m;
    m.Scale = -1.0 / (yDivs * yPerDiv);
    m.Offset = (yRefLevel / yPerDiv - yRefPos) / yDivs + 1;
    return m;
}

bool RowFraction(double v, const YMap& m, int H, double& row) {
    row = (v * m.Scale + m.Offset) * H;
    return std::isfinite(row);
}

int ValueToRow(double v, const YMap& m, int H) {
    return core::ClampCoord((v * m.Scale + m.Offset) * H);
}

int MarkerValueToRow(double v, double yPerDiv, double yRefLevel, double yRefPos, int yDivs, int H) {
    double d = (v - yRefLevel) / yPerDiv + yRefPos;
    // Min, then Max: a value that is no number ends up on the bottom edge.
    d = std::min(d, static_cast<double>(yDivs));
    d = std::max(d, 0.0);
    // std::min and std::max both hand back a first argument that is NaN, so it gets this far and
    // needs its own test.
    if (std::isnan(d)) d = 0;
    const double row = yDivs != 0 ? (1 - d / yDivs) * H : 0;
    return core::SafeRound(row);
}

// The product is formed in double so that k · W cannot overflow an int. A run of one point divides
// by 1 and lands on column 0.
int PointToColumn(int k, int count, int W) {
    return core::SafeRound(static_cast<double>(k) * W / std::max(count - 1, 1));
}

// Sweep types other than 1 are taken as logarithmic: for 1e6..1e8 and L = 101, f = 1e7 gives 50.
// Frequencies outside the range are not cut off; 1e5 gives -50.
double PlotPointPosition(double f, double dispFStart, double dispFStop, int sweepType, int L) {
    if (dispFStart == dispFStop) return kNoPosition;
    double fraction;
    if (sweepType == 1) {
        fraction = (f - dispFStart) / (dispFStop - dispFStart);
    } else {
        // Written as a negated test so that NaN is turned away as well.
        if (!(dispFStart > 0 && dispFStop > 0 && f > 0)) return kNoPosition;
        fraction = (std::log10(f) - std::log10(dispFStart)) /
                   (std::log10(dispFStop) - std::log10(dispFStart));
    }
    return fraction * (L - 1);
}

int PositionToColumn(double position, int L, int W) {
    return core::ClampCoord(position * W / std::max(L - 1, 1));
}

double PixelToValue(int y, double yPerDiv, double yRefLevel, double yRefPos, int yDivs, int H) {
    return ((1 - static_cast<double>(y) / (H - 1)) * yDivs - yRefPos) * yPerDiv + yRefLevel;
}

double PixelToFrequency(const SweepAxis& a, int x) {
    const double fraction = a.Width > 1 ? static_cast<double>(x) / (a.Width - 1) : 0.0;
    return FractionToFrequency(a, fraction);
}

double PixelToTime(int x, double tStart, double tStop, int W) {
    return tStart + (tStop - tStart) * x / (W - 1);
}

int FrequencyToPointIndex(const SweepAxis& a, double f) {
    return core::SafeRound(FrequencyToPoint(a, f));
}

double MarkerDisplayIndex(const SweepAxis& a, double pos, double relX) {
    if (a.SweepType == 3) {
        const double p = (a.NPoints - 1) * relX;
        // relX counts over the full sweep, so in a zoom the slice's start is subtracted: 201
        // points, relX 0.5 and ZoomFirstPoint 80 give 100 - 80 = 20, then limited to the slice.
        if (!a.InZoom) return p;
        return std::max(0.0,
                        std::min(p - a.ZoomFirstPoint, static_cast<double>(a.NPointsDisplay - 1)));
    }
    // With a zero span no frequency can be mapped, and pos itself serves as the point index.
    if (a.DispFStop == a.DispFStart)
        return std::max(0.0, std::min(pos, static_cast<double>(a.NPoints - 1)));
    return FrequencyToDisplayPoint(a, pos);
}

int MarkerColumn(double displayIndex, int nPointsDisplay, int W) {
    return core::SafeRound(W * displayIndex / std::max(nPointsDisplay - 1, 1));
}

FittedScale FitScale(double bottom, double top, int divs, double yRefPos) {
    FittedScale s;
    s.YPerDiv = core::RoundAtDecade(-1, (top - bottom) / divs);
    // Uses the rounded step, so the bottom edge keeps its value and the step's rounding shows at
    // the top: -83.7..0 over 10 divisions gives 8.4 instead of 8.37 and moves the top edge to 0.3.
    s.YRefLevel = core::RoundToDecadeOf(bottom + yRefPos * s.YPerDiv, s.YPerDiv / 10);
    return s;
}

FittedScale FitScaleExact(double bottom, double top, int divs, double yRefPos) {
    FittedScale s;
    s.YPerDiv = (top - bottom) / divs;
    s.YRefLevel = core::RoundToDigits(3, bottom + yRefPos * s.YPerDiv);
    return s;
}

// ---- Program state ----------------------------------------------------------------------------

RectDiagramSize& rectDiagramSize() {
    static RectDiagramSize s;
    return s;
}

namespace {

bool ValidTrace(int n) {
    return n >= 1 && n <= kTraceCount;
}

} // namespace

YMap VerticalMapOf(int n) {
    if (!ValidTrace(n)) return {};
    const TraceSettings& t = traces();
    return VerticalMap(t.YPerDiv[n], t.YRefLevel[n], t.YRefPos[n], YDivisions());
}

double PixelToValue(int n, int y) {
    if (!ValidTrace(n)) return 0;
    const TraceSettings& t = traces();
    return PixelToValue(y, t.YPerDiv[n], t.YRefLevel[n], t.YRefPos[n], YDivisions(),
                        rectDiagramSize().H);
}

double PixelToFrequency(int, int x) {
    return PixelToFrequency(CurrentSweepAxis(), x);
}

double PixelToTime(int, int x) {
    const TraceSettings& t = traces();
    return PixelToTime(x, t.TStart, t.TStop, rectDiagramSize().W);
}

int FrequencyToPointIndex(double f) {
    return FrequencyToPointIndex(CurrentSweepAxis(), f);
}

double MarkerDisplayIndex(int m) {
    if (m < 1 || m > kMarkerCount) return 0;
    const MarkerState& s = markers();
    return MarkerDisplayIndex(CurrentSweepAxis(), s.MarkerPos[m], s.MarkerRelX[m]);
}

namespace {

// A scale whose arithmetic failed (no divisions, a range that is no number) is not taken.
void ApplyScale(int n, const FittedScale& s) {
    // Both numbers are checked before either is stored, so a trace cannot end up with a new step
    // and an old reference.
    if (!ValidTrace(n) || !std::isfinite(s.YPerDiv) || !std::isfinite(s.YRefLevel)) return;
    traces().YPerDiv[n] = s.YPerDiv;
    traces().YRefLevel[n] = s.YRefLevel;
}

} // namespace

void FitScaleToRange(int n, double bottom, double top) {
    if (ValidTrace(n)) ApplyScale(n, FitScale(bottom, top, YDivisions(), traces().YRefPos[n]));
}

// Writes the same two trace fields as FitScaleToRange; only the number of divisions differs.
void FitRadialScaleToRange(int n, double bottom, double top) {
    if (ValidTrace(n)) ApplyScale(n, FitScale(bottom, top, RDivisions(), traces().YRefPos[n]));
}

void FitRadialScaleToRangeExact(int n, double bottom, double top) {
    if (ValidTrace(n)) ApplyScale(n, FitScaleExact(bottom, top, RDivisions(), traces().YRefPos[n]));
}

int YDivisions() {
    return gridSettings().yDivs;
}

int RDivisions() {
    return traces().rDivs;
}

} // namespace display
