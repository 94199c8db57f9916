/*
 * Draws the chart backgrounds on a canvas: rectangular grids for linear, logarithmic and listed
 * sweeps, Smith charts in impedance and admittance form, polar charts, and the caption of a
 * marker. The drawing functions take the appearance from GridSettings and the size, frequencies
 * and trace data from GridInputs; they change neither, but leave the canvas's pen, font and brush
 * altered. The rectangular grids share one routine for the frame and horizontal lines. Small
 * helpers compute steps, spoke ends, angle texts and arc geometry without touching the canvas, and
 * report input that cannot be drawn as zero, an empty text or an unusable flag.
 */
#include "display/grids.h"

#include "core/common_settings.h"
#include "core/number_format.h"
#include "core/rounding.h"
#include "core/settings_file.h"
#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace display {

namespace {

using platform::BrushStyle;
using platform::Canvas;

// Text height 12 pixels of the rectangular grid's labels, as a point size at 96 pixels per
// inch.
constexpr int kGridLabelFontSize = 9;

// Circles and arcs whose half size exceeds this many pixels are left out: such a figure is
// indistinguishable from the straight line it approaches, and its box would not fit the
// canvas's integer coordinates.
constexpr double kLargestFigure = 1e7;

// The iterations of a frequency loop of the grids; a step below the resolution of the
// frequencies would otherwise never reach the end.
constexpr int kMaxGridLines = 10000;

GridSettings g_gridSettings;

// Text drawing and the frame routine change pen or brush properties, so the grid functions call
// this before their lines instead of relying on what the previous caller left.
void SetGridPen(Canvas& c, TColor color, int width, TColor back) {
    c.Pen.Color = color;
    c.Pen.Width = width;
    c.Brush.Color = back;
}

// The clear brush keeps the background of a label unpainted, so grid lines behind the text stay
// visible.
void SetLabelFont(Canvas& c, TColor color) {
    c.Font.Color = color;
    c.Font.Size = kGridLabelFontSize;
    c.Brush.Style = BrushStyle::Clear;
}

// The outline of the ellipse in the box: the brush stays as it is for the texts.
void Outline(Canvas& c, int x1, int y1, int x2, int y2) {
    // A brush that fills would paint over the circles and lines already drawn inside the box, so
    // the style is cleared for the ellipse and then put back.
    const BrushStyle keep = c.Brush.Style;
    c.Brush.Style = BrushStyle::Clear;
    c.Ellipse(x1, y1, x2, y2);
    c.Brush.Style = keep;
}

void VLine(Canvas& c, int x, int H) {
    c.MoveTo(x, 0);
    c.LineTo(x, H - 1);
}

// The finite test comes first because the callers divide by chart values: a reactance of 0 gives
// an infinite half size, which must be refused before it is rounded to an integer.
bool FitsCanvas(double halfSize) {
    return std::isfinite(halfSize) && std::abs(halfSize) <= kLargestFigure;
}

// Label lists may be shorter than the number of lines; a null result lets the line be drawn
// without its text. The pointer refers into the list, so it holds only while the list is
// unchanged.
const std::string* Entry(const std::vector<std::string>& list, size_t i) {
    return i < list.size() ? &list[i] : nullptr;
}

// Trace numbers count from 1 and index GraphColor directly. Number 0, which the settings accept,
// gets the fallback colour.
TColor TraceColor(const GridInputs& in, int trace, TColor fallback) {
    return trace >= 1 && trace <= kTraceCount ? in.GraphColor[static_cast<size_t>(trace)]
                                              : fallback;
}

// The reference circle of the Smith and polar charts.
void DrawRefCircle(Canvas& c, const GridSettings& g, int W, int cx) {
    // RefCircR is relative to the outer circle: 1 coincides with it, and 0.5 in a chart 400 wide
    // gives a half size of 100, so the box runs from 100 to 300. The pen keeps RefCircColor
    // afterwards; a caller that goes on drawing lines has to set its own colour again.
    if (!g.RefCircleThere || !std::isfinite(g.RefCircR)) return;
    const double half = W * g.RefCircR / 2;
    if (!FitsCanvas(half)) return;
    const int rr = static_cast<int>(core::Round(half));
    c.Pen.Color = g.RefCircColor;
    Outline(c, cx - rr, cx - rr, cx + rr, cx + rr);
}

// A reactance (susceptance) arc of x in a chart of width W: the half size of its ellipse
// and the points where it meets the outer circle.
struct ArcGeometry {
    // Stays false when the arc has no finite geometry or is too large; the coordinates are then
    // still zero and must not be drawn.
    bool usable = false;
    // s is the half size of the ellipse, px the x shared by both meeting points on the outer
    // circle, p1 the y of the upper point and p2 the y of the lower one.
    int s = 0, px = 0, p1 = 0, p2 = 0;
};

// The end point is the reflection coefficient of a pure reactance x, written with q = 1/x so that
// it lies on the unit circle. For x = 2 and W = 400: half is 100, q 0.5, re 0.6 and im 0.8, hence
// px = 320, p1 = 40 and p2 = 360. The admittance form mirrors re, which moves px to 80 and leaves
// the heights alone.
ArcGeometry ReactanceArc(double x, int W, bool admittance) {
    ArcGeometry a;
    const double half = W / (2 * x);
    if (!FitsCanvas(half)) return a;
    const double q = 1 / x;
    const double re = (1 - q * q) / (1 + q * q);
    const double im = 2 * q / (1 + q * q);
    if (!std::isfinite(re) || !std::isfinite(im)) return a;
    a.s = core::SafeRound(half);
    a.px = core::SafeRound((admittance ? 1 - re : 1 + re) * W / 2);
    a.p1 = core::SafeRound((1 - im) * W / 2);
    a.p2 = core::SafeRound((1 + im) * W / 2);
    a.usable = true;
    return a;
}

// The label of Smith line i: normalized, or in ohms / millisiemens.
std::string SmithLabel(const GridSettings& g, const GridInputs& in,
                       const std::vector<std::string>& normalized,
                       const std::vector<std::string>& units, size_t i) {
    // Unit labels appear only for marking type 1 and while SmithRenormShown is off; otherwise the
    // normalized list is used. The caller chooses whether the units are ohms or millisiemens by
    // the list it passes. An index beyond the list yields an empty text.
    const bool norm = g.SmithMarkingType == 0 || in.SmithRenormShown;
    const std::string* s = Entry(norm ? normalized : units, i);
    return s ? *s : std::string();
}

} // namespace

// Hands out the one shared object by reference, so changes made through it are seen by later
// callers. The drawing functions take their settings as a parameter instead and do not read this
// object.
GridSettings& gridSettings() {
    return g_gridSettings;
}

void RegisterGridSettings(core::CommonSettings& c, GridSettings& g) {
    using core::InRange;
    // Division counts divide the diagram: a value outside a drawable range is not taken.
    c.Bind("GridLineWidth", core::IntSetting(g.GridLineWidth, InRange(1, 20)));
    c.Bind("SmithYGridColor=", core::ColorSetting(g.SmithYGridColor));
    c.Bind("SmithRGridColor=", core::ColorSetting(g.SmithRGridColor));
    c.Bind("RefCircleThere=", core::FlagSetting(g.RefCircleThere));
    c.Bind("RefCircR=", core::RealSetting(g.RefCircR));
    c.Bind("RefCircColor=", core::ColorSetting(g.RefCircColor));
    c.Bind("yDivs=", core::IntSetting(g.yDivs, InRange(1, 100)));
    c.Bind("phiDivs=", core::IntSetting(g.phiDivs, InRange(1, 360)));
    c.Bind("xDivs=", core::IntSetting(g.xDivs, InRange(1, 100)));
    c.Bind("FGridMarkings=", core::FlagSetting(g.FGridMarkings));
    c.Bind("FREQADAPTEDGRID=", core::FlagSetting(g.FREQADAPTEDGRID));
    c.Bind("LOGxDivs=", core::IntSetting(g.LOGxDivs, InRange(1, 10)));
    c.Bind("VGrid=", core::FlagSetting(g.VGrid));
    c.Bind("HGrid=", core::FlagSetting(g.HGrid));
    c.Bind("PolarGridColor=", core::ColorSetting(g.PolarGridColor));
    c.Bind("PolarPhiMarkings=", core::IntSetting(g.PolarPhiMarkings, InRange(0, 3)));
    c.Bind("PolarRGrid=", core::FlagSetting(g.PolarRGrid));
    c.Bind("PolarPhiGrid=", core::FlagSetting(g.PolarPhiGrid));
    c.Bind("Z-Grid=", core::FlagSetting(g.ZGrid));
    c.Bind("Y-Grid=", core::FlagSetting(g.YGrid));
    c.Bind("C-Grid=", core::FlagSetting(g.CGrid));
    c.Bind("SmithMarkings=", core::FlagSetting(g.SmithMarkings));
    c.Bind("SmithMarkingType=", core::IntSetting(g.SmithMarkingType, InRange(0, 1)));
    c.BindList("NumVCircs=", core::RealListSetting(g.SmithVSWRCircles));
    // 0 stands for no trace here, which TraceColor answers with its fallback colour.
    c.Bind("YGridMarkingL=", core::IntSetting(g.YGridMarkingL, InRange(0, kTraceCount)));
    c.Bind("YGridMarkingR=", core::IntSetting(g.YGridMarkingR, InRange(0, kTraceCount)));
    c.Bind("YTopMarking=", core::IntSetting(g.YTopMarking, InRange(0, 2)));
    c.Bind("YMarkingColor=", core::IntSetting(g.YMarkingColor, InRange(0, 1)));
}

// ---- Pure geometry ------------------------------------------------------------------------------

double AdaptingGridStep(double a, double b) {
    // The negated comparison also catches NaN. A result of 0 means no grid, and DrawLinearXGrid
    // stops on it before dividing by the step.
    const double span = b - a;
    if (!(span > 0) || !std::isfinite(span)) return 0;
    // The span is rounded to a power of ten on the logarithmic scale and divided by ten; more than
    // ten steps doubles the step. A span of 5 MHz rounds to 10 MHz and gives 1 MHz, five steps. A
    // span of 2 MHz rounds to 1 MHz, giving 100 kHz and twenty steps, so 200 kHz is taken. The
    // result is between about 3 and 16 steps per span.
    double step = core::Pow10(static_cast<int>(core::Round(std::log10(span)))) / 10;
    if (span / step > 10) step = 2 * step;
    return step;
}

// Spokes run counterclockwise from the right, with y growing downwards: W = 200, k = 1 of 12 ends
// at (186, 50). phiDivs must not be 0.
platform::TPoint PolarSpokeEnd(int k, int phiDivs, int W) {
    const double R = W / 2.0;
    const int c = static_cast<int>(std::trunc(R));
    const double theta = k * 2 * std::numbers::pi / phiDivs;
    platform::TPoint p{static_cast<int>(core::SafeTrunc64(R + R * std::cos(theta))),
                       static_cast<int>(core::SafeTrunc64(R - R * std::sin(theta)))};
    // Truncation can put a horizontal or vertical spoke one pixel off the centre. With W = 200 and
    // k = 2 of 4, the sine of pi comes out slightly above zero, y becomes 99, and this sets it
    // back to 100 so that the line is straight.
    if (std::abs(p.x - c) == 1) p.x = c;
    if (std::abs(p.y - c) == 1) p.y = c;
    return p;
}

std::string PolarAngleText(int k, int phiDivs) {
    return core::FloatToStr(core::RoundToDigits(3, k * 360.0 / phiDivs)) + "\u00B0";
}

// Radar angles start at the top and grow clockwise, while the spokes are numbered counterclockwise
// from the right. Of 12 spokes, k = 1 reads 60, k = 3 reads 0, and k = 6 gives -90, which is
// wrapped to 270.
std::string RadarAngleText(int k, int phiDivs) {
    double alpha = 90 - k * 360.0 / phiDivs;
    if (alpha < 0) alpha += 360;
    return core::FloatToStr(core::RoundToDigits(3, alpha)) + "\u00B0";
}

// When traces of polar and radar type are mixed, the one with the highest number decides. Without
// such a trace the text is empty and DrawPolarGrid skips the label.
std::string AutoAngleText(int k, int phiDivs, const PerTrace<int>& displayType) {
    int decider = 0;
    for (int n = 1; n <= kTraceCount; ++n) {
        const int t = displayType[static_cast<size_t>(n)];
        if (t == kTypePolar || t == kTypeRadarMag || t == kTypeRadarDB) decider = t;
    }
    if (decider == kTypePolar) return PolarAngleText(k, phiDivs);
    if (decider != 0) return RadarAngleText(k, phiDivs);
    return {};
}

// A VSWR v corresponds to a reflection magnitude of (v - 1) / (v + 1), so v = 3 gives 0.5, and a
// diameter of 200 in a chart 400 wide. Values up to 1, NaN and infinity return 0.
int VSWRCircleDiameter(double v, int W) {
    if (!(v > 1) || !std::isfinite(v)) return 0;
    const double g = (v - 1) / (v + 1);
    return static_cast<int>(core::Round(W * g));
}

// ---- Rectangular grids --------------------------------------------------------------------------

void DrawYGridAndFrame(int /*xDivs*/, int yDivs, Canvas& c, const GridSettings& g,
                       const GridInputs& in) {
    const int W = in.W, H = in.H;
    c.Pen.Color = in.GridColor;
    c.Font.Color = in.GridColor;
    c.Font.Size = kGridLabelFontSize;
    c.Pen.Width = g.GridLineWidth;
    c.Brush.Color = in.ScreenBackColor;
    c.Brush.Style = BrushStyle::Clear;

    c.MoveTo(0, 0);
    c.LineTo(W - 1, 0);
    c.LineTo(W - 1, H - 1);
    c.LineTo(0, H - 1);
    c.LineTo(0, 0);
    // The frame is already drawn at this point; switching off the horizontal grid drops the lines,
    // their labels and the top marking with it.
    if (!g.HGrid) return;

    const int th = c.TextHeight("T");
    const bool left = g.YMarkingLShown && !g.GridMarkTexts1.empty();
    const bool right = g.YMarkingRShown && !g.GridMarkTexts2.empty();
    // Entry i of a label list belongs to division line i counted from the top, so a full list has
    // yDivs + 1 entries: entry 0 is the top edge and entry yDivs the bottom edge.
    auto leftLabel = [&](size_t i, int y) {
        if (!left) return;
        if (g.YMarkingColor == 1) c.Font.Color = TraceColor(in, g.YGridMarkingL, c.Font.Color);
        if (const std::string* s = Entry(g.GridMarkTexts1, i)) c.TextOut(2, y, *s);
    };
    auto rightLabel = [&](size_t i, int y) {
        if (!right) return;
        if (g.YMarkingColor == 1) c.Font.Color = TraceColor(in, g.YGridMarkingR, c.Font.Color);
        if (const std::string* s = Entry(g.GridMarkTexts2, i))
            c.TextOut(W - c.TextWidth(*s) - 3, y, *s);
    };

    for (int i = 1; i <= yDivs - 1; ++i) {
        const int y = static_cast<int>(static_cast<int64_t>(i) * H / yDivs);
        c.MoveTo(0, y);
        c.LineTo(W - 1, y);
        leftLabel(static_cast<size_t>(i), y - th);
        rightLabel(static_cast<size_t>(i), y - th);
    }
    // The bottom edge is part of the frame and gets no line of its own, only its label, lifted one
    // pixel further to clear the frame.
    if (yDivs >= 0) {
        leftLabel(static_cast<size_t>(yDivs), H - th - 1);
        rightLabel(static_cast<size_t>(yDivs), H - th - 1);
    }

    // 1 names the traces the two scales belong to, 2 prints the scale value of the top edge, and 0
    // leaves the top free.
    if (g.YTopMarking == 1) {
        if (g.YMarkingLShown) {
            if (g.YMarkingColor == 1) c.Font.Color = TraceColor(in, g.YGridMarkingL, c.Font.Color);
            c.TextOut(2, 1, "Trace" + std::to_string(g.YGridMarkingL));
        }
        if (g.YMarkingRShown) {
            if (g.YMarkingColor == 1) c.Font.Color = TraceColor(in, g.YGridMarkingR, c.Font.Color);
            const std::string s = "Trace" + std::to_string(g.YGridMarkingR);
            c.TextOut(W - c.TextWidth(s) - 3, 1, s);
        }
    } else if (g.YTopMarking == 2) {
        leftLabel(0, 1);
        rightLabel(0, 1);
    }
}

void DrawLinearXGrid(int xDivs, Canvas& c, const GridSettings& g, const GridInputs& in) {
    const int W = in.W, H = in.H;
    SetLabelFont(c, in.GridColor);
    if (!g.FREQADAPTEDGRID) {
        for (int i = 1; i <= xDivs - 1; ++i) {
            const int x = static_cast<int>(core::Round(W * static_cast<double>(i) / xDivs));
            VLine(c, x, H);
            if (g.FGridMarkings) {
                const std::string s = core::FreqText(
                    in.DispFStart + i * (in.DispFStop - in.DispFStart) / xDivs, in.FreqTexts);
                c.TextOut(x, H - c.TextHeight(s) - 2, s);
            }
        }
        return;
    }

    // The displayed axis is linear: pixel 0 shows DispFStart, pixel W - 1 DispFStop.
    double a = in.DispFStart, b = in.DispFStop;
    if (a > b) std::swap(a, b);
    const double step = AdaptingGridStep(a, b);
    // Beyond 2^53 steps from zero the frequencies no longer tell the lines apart.
    if (step == 0 || W < 2 || std::abs(a / step) > 9e15) return;
    // The unsorted ends are kept for the pixel mapping: on an axis that runs downwards both
    // differences change sign, so the lines still land on the correct side.
    const double d0 = in.DispFStart, d1 = in.DispFStop;
    // Starting at a multiple of the step gives round frequencies. From 1 MHz to 3 MHz the step is
    // 200 kHz; with W = 501 the line at 1 MHz falls on x = 0 and is skipped, and 1.2 MHz falls on
    // x = 50. Rounding may also start below the axis, which the test of x removes.
    double f = static_cast<double>(core::Round(a / step)) * step;
    for (int n = 0; f < b && n < kMaxGridLines; ++n) {
        const int x = core::SafeRound((f - d0) / (d1 - d0) * (W - 1));
        if (x > 0) {
            VLine(c, x, H);
            if (g.FGridMarkings) {
                const std::string s = core::FreqTextShort(f, in.FreqTexts);
                c.TextOut(x, H - c.TextHeight(s) - 2, s);
            }
        }
        const double next = f + step;
        if (next == f) break;
        f = next;
    }
}

// The vertical lines come first, so the frame, horizontal lines and scale labels lie on top. VGrid
// governs the vertical part only.
void DrawLinearGrid(int xDivs, int yDivs, Canvas& c, const GridSettings& g, const GridInputs& in) {
    SetGridPen(c, in.GridColor, g.GridLineWidth, in.ScreenBackColor);
    if (g.VGrid) DrawLinearXGrid(xDivs, c, g, in);
    DrawYGridAndFrame(xDivs, yDivs, c, g, in);
}

void DrawLogGrid(int LOGxDivs, int yDivs, Canvas& c, const GridSettings& g, const GridInputs& in) {
    SetGridPen(c, in.GridColor, g.GridLineWidth, in.ScreenBackColor);
    if (LOGxDivs == 1) return;
    const int W = in.W, H = in.H;
    SetLabelFont(c, in.GridColor);

    // Frequencies below 1 are raised to 1, which keeps the logarithm defined and not negative;
    // truncating it therefore finds the decade at or below the start.
    const double a = std::log10(std::max(1.0, in.DispFStart));
    const double b = std::log10(std::max(1.0, in.DispFStop));
    const double span = std::max(b - a, 1e-10);
    // Lines outside the box are clipped anyway; leaving them out keeps the coordinates small.
    const int margin = std::max(g.GridLineWidth, 1);
    auto inBox = [&](int x) { return x >= -margin && x <= W + margin; };
    if (g.VGrid && std::isfinite(a) && std::isfinite(b)) {
        // The loop begins with the decade below the left edge because its subdivisions may be
        // visible. From 300 kHz to 30 MHz with W = 1000, the 100 kHz line falls at -239 and is
        // left out, but its lines for 400 to 900 kHz are inside; 1 MHz falls at 261.
        const int64_t first = core::SafeTrunc64(a), last = core::SafeTrunc64(b);
        for (int64_t d = first; d <= last && d - first < kMaxGridLines; ++d) {
            const double dd = static_cast<double>(d);
            const int x = core::SafeRound(W * (dd - a) / span);
            if (inBox(x)) {
                VLine(c, x, H);
                if (g.FGridMarkings) {
                    const std::string s = core::FreqText(std::pow(10.0, dd), in.FreqTexts);
                    c.TextOut(x + 1, H - c.TextHeight(s) - 2, s);
                }
            }
            if (LOGxDivs >= 10) {
                for (int k = 2; k <= 9; ++k) {
                    const int xs = core::SafeRound(W * (dd + std::log10(k) - a) / span);
                    if (inBox(xs)) VLine(c, xs, H);
                }
            }
        }
    }

    SetGridPen(c, in.GridColor, g.GridLineWidth, in.ScreenBackColor);
    SetLabelFont(c, in.GridColor);
    DrawYGridAndFrame(0, yDivs, c, g, in);
}

void DrawListGrid(int xDivs, int yDivs, Canvas& c, const GridSettings& g, const GridInputs& in) {
    SetGridPen(c, in.GridColor, g.GridLineWidth, in.ScreenBackColor);
    DrawYGridAndFrame(xDivs, yDivs, c, g, in);
    // The frame routine may leave the font in a trace's colour, so the grid colour is set again
    // for the frequency labels.
    SetLabelFont(c, in.GridColor);
    if (!g.VGrid) return;
    const int W = in.W, H = in.H;
    const double perPoint = static_cast<double>(W) / std::max(in.NPoints - 1, 1);
    for (int e : in.BorderList) {
        // A border lies between point e and point e + 1, hence the half. With 101 points and W =
        // 1000, e = 49 gives x = 495.
        const int x = core::SafeRound((e + 0.5) * perPoint);
        VLine(c, x, H);
        if (!g.FGridMarkings || e < 0 || static_cast<size_t>(e) + 1 >= in.Freq.size()) continue;
        const std::string l1 = core::FreqText(in.Freq[static_cast<size_t>(e)], in.FreqTexts);
        // The last frequency of the left segment ends at the border, one text row higher than the
        // first frequency of the right segment, so the two do not share a row.
        c.TextOut(x - 1 - c.TextWidth(l1), H - 2 * c.TextHeight(l1) - 2, l1);
        const std::string l2 = core::FreqText(in.Freq[static_cast<size_t>(e) + 1], in.FreqTexts);
        c.TextOut(x + 1, H - c.TextHeight(l2) - 2, l2);
    }
}

// ---- Smith and polar grids --------------------------------------------------------------------

void DrawSmithOutline(Canvas& c, const GridSettings& g, const GridInputs& in) {
    const int W = in.W, cx = W / 2;
    SetGridPen(c, in.SmithGridColor, g.GridLineWidth, in.ScreenBackColor);
    c.MoveTo(0, cx);
    c.LineTo(W, cx);
    Outline(c, 0, 0, W, W);
    c.Pen.Color = g.SmithRGridColor;
    if (!g.CGrid) return;
    for (double v : g.SmithVSWRCircles) {
        if (!(v > 1) || !std::isfinite(v)) continue;
        const int r = VSWRCircleDiameter(v, W);
        Outline(c, (W - r) / 2, (W - r) / 2, (W + r) / 2, (W + r) / 2);
    }
}

void DrawSmithZGrid(Canvas& c, const GridSettings& g, const GridInputs& in) {
    const int W = in.W, cx = W / 2;
    c.Font.Name = kSmithLabelFont;
    c.Font.Size = kSmithLabelFontSize;
    c.Font.Color = in.SmithGridColor;
    SetGridPen(c, in.SmithGridColor, g.GridLineWidth, in.ScreenBackColor);

    for (size_t i = 0; i < in.SmithReLines.size(); ++i) {
        // A circle of constant resistance r has the half size W / (2(r + 1)) and touches the right
        // edge. For r = 1 and W = 400 it spans x from 200 to 400 and passes through the centre.
        const double half = W / (2 * (in.SmithReLines[i] + 1));
        if (!FitsCanvas(half)) continue;
        const int s = core::SafeRound(half);
        Outline(c, W - 2 * s, cx - s, W, cx + s);
        if (g.SmithMarkings)
            c.TextOut(W - 2 * s - 4, cx - 11,
                      SmithLabel(g, in, g.SmithLabels.ReNorm, g.SmithLabels.ReOhm, i));
    }
    for (size_t i = 0; i < in.SmithImLines.size(); ++i) {
        const ArcGeometry a = ReactanceArc(in.SmithImLines[i], W, false);
        if (!a.usable) continue;
        const int s = a.s;
        // The first arc lies above the centre line and the second is its mirror image below.
        // Mirroring reverses the direction of travel, so the two end points change places between
        // the calls.
        c.Arc(W - s, cx + 1, W + s, cx - 2 * s + 1, a.px, a.p1, W, cx);
        c.Arc(W - s, cx + 2 * s, W + s, cx, W, cx, a.px, a.p2);
        if (g.SmithMarkings) {
            const std::string label =
                SmithLabel(g, in, g.SmithLabels.ImNorm, g.SmithLabels.ImOhm, i);
            // Negative reactance belongs to the lower half; W - a.p2 reflects the height into the
            // upper half for the positive label.
            c.TextOut(a.px - 6, a.p2 - 18, "-" + label);
            c.TextOut(a.px - 6, W - a.p2 - 3, label);
        }
    }
    DrawRefCircle(c, g, W, cx);
    if (g.SmithMarkings) c.TextOut(0, cx - 11, "0 ");
}

void DrawSmithYGrid(Canvas& c, const GridSettings& g, const GridInputs& in) {
    const int W = in.W, cx = W / 2;
    c.Font.Name = kSmithLabelFont;
    c.Font.Size = kSmithLabelFontSize;
    c.Font.Color = g.SmithYGridColor;
    SetGridPen(c, g.SmithYGridColor, g.GridLineWidth, in.ScreenBackColor);
    Outline(c, 0, 0, W, W);

    for (size_t i = 0; i < in.SmithReLines.size(); ++i) {
        const double half = W / (2 * (in.SmithReLines[i] + 1));
        if (!FitsCanvas(half)) continue;
        const int s = core::SafeRound(half);
        // The admittance chart is the impedance chart mirrored left to right, so the conductance
        // circles touch the left edge instead.
        Outline(c, 0, cx - s, 2 * s, cx + s);
        if (g.SmithMarkings)
            c.TextOut(2 * s - 4, cx - 11,
                      SmithLabel(g, in, g.SmithLabels.ReNorm, g.SmithLabels.ReMS, i));
    }
    for (size_t i = 0; i < in.SmithImLines.size(); ++i) {
        const ArcGeometry a = ReactanceArc(in.SmithImLines[i], W, true);
        if (!a.usable) continue;
        const int s = a.s;
        c.Arc(-s, cx + 1, s, cx - 2 * s + 1, 0, cx, a.px, a.p1);
        c.Arc(-s, cx + 2 * s, s, cx, a.px, a.p2, 0, cx);
        if (g.SmithMarkings) {
            const std::string label =
                SmithLabel(g, in, g.SmithLabels.ImNorm, g.SmithLabels.ImMS, i);
            // The signs are opposite to those of the impedance chart: positive susceptance is in
            // the lower half.
            c.TextOut(a.px - 6, a.p2 - 18, label);
            c.TextOut(a.px - 6, W - a.p2 - 3, "-" + label);
        }
    }
    DrawRefCircle(c, g, W, cx);
    if (g.SmithMarkings) c.TextOut(W - 10, cx - 11, "0 ");
}

void DrawPolarGrid(Canvas& c, const GridSettings& g, const GridInputs& in) {
    const int W = in.W;
    const double R = W / 2.0;
    const int cx = static_cast<int>(std::trunc(R));
    c.Pen.Color = g.PolarGridColor;
    c.Font.Color = g.PolarGridColor;
    c.Pen.Width = g.GridLineWidth;
    c.Brush.Color = in.ScreenBackColor;

    if (g.PolarRGrid && in.rDivs >= 1) {
        for (int k = 0; k <= in.rDivs - 1; ++k) {
            // r is the inset from the edge, so k = 0 is the outer circle and the rings shrink
            // inwards. With W = 400 and 5 divisions, k = 1 runs from 40 to 360.
            const int r = static_cast<int>(core::Round(k * R / in.rDivs));
            Outline(c, r, r, W - r, W - r);
        }
    }
    if (g.RefCircleThere) {
        DrawRefCircle(c, g, W, cx);
        // DrawRefCircle leaves its own pen colour behind, which the spokes would otherwise take
        // over.
        c.Pen.Color = g.PolarGridColor;
    }
    if (g.PolarPhiGrid) {
        for (int k = 0; k <= g.phiDivs - 1; ++k) {
            const platform::TPoint p = PolarSpokeEnd(k, g.phiDivs, W);
            c.MoveTo(cx, cx);
            c.LineTo(p.x, p.y);
        }
    }
    if (g.PolarPhiMarkings > 0) {
        const int boxHeight = in.H > 0 ? in.H : W;
        for (int k = 0; k <= g.phiDivs - 1; ++k) {
            std::string text;
            switch (g.PolarPhiMarkings) {
            case 1:
                text = PolarAngleText(k, g.phiDivs);
                break;
            case 2:
                text = RadarAngleText(k, g.phiDivs);
                break;
            case 3:
                text = AutoAngleText(k, g.phiDivs, in.DisplayType);
                break;
            default:
                break;
            }
            if (text.empty()) continue;
            const platform::TPoint p = PolarSpokeEnd(k, g.phiDivs, W);
            const int tw = c.TextWidth(text);
            const int th = c.TextHeight(text) - 5;
            // The label is centred on the spoke end and then pushed back into the box. With W =
            // 400 and a text 30 wide, spoke 0 ends at 400, so lx goes from 385 to 370.
            int lx = std::max(p.x - tw / 2, 0);
            int ly = std::max(p.y - th / 2, 0);
            if (lx + tw >= W) lx = W - tw;
            if (ly + th >= boxHeight) ly = boxHeight - th;
            c.TextOut(lx, ly - 4, text);
        }
    }
}

// ---- Marker captions ------------------------------------------------------------------------

void DrawMarkerCaption(const std::string& text, Canvas& c, const CaptionMetrics& m,
                       TColor screenBackColor) {
    const int CW = m.CaptionWidth, CH = m.CaptionHeight;
    c.Brush.Color = screenBackColor;
    c.Brush.Style = BrushStyle::Solid;
    c.FillRect({0, 0, CW, CH});
    c.Pen.Width = m.CaptionPenWidth;
    c.TextOut((m.MarkerSize - c.TextWidth(text)) / 2, m.CaptionTextTop, text);
    // The pointer is a triangle whose tip is at the bottom centre; the first point is repeated to
    // close it. A caption 11 wide and 30 high has its tip at (5, 29) and its upper edge at y = 19.
    // The height must be at least the width, or that edge leaves the box.
    c.Polyline({{CW / 2, CH - 1}, {0, CH - CW}, {CW - 1, CH - CW}, {CW / 2, CH - 1}});
}

} // namespace display
