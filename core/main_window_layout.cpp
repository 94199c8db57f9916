/*
 * Turns measured control boxes and display settings into target positions, sizes, captions and
 * visibility, without touching a real control. Run first fixes the label columns and the sweep
 * buttons, then derives the rectangular diagram p1_ and from it the square p2_; nearly everything
 * after that is placed relative to p1_. Measurements are read through Box and results written
 * through T, while Width, Height and Top prefer a value already set in this pass, so the order of
 * the steps matters. The client size functions at the end invert the same margin sums and must
 * change together with Run.
 */
#include "core/main_window_layout.h"

#include "core/rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace core {

namespace {

using C = LayoutControl;

// Built from the same macro list as the enum, so the index of a name is the value of its
// enumerator.
constexpr std::array<std::string_view, kLayoutControlCount> kNames = {
#define ZELK_LAYOUT_NAME(name) #name,
    ZELK_LAYOUT_CONTROLS(ZELK_LAYOUT_NAME)
#undef ZELK_LAYOUT_NAME
};

// Counts from 1 and relies on the six enumerators of a family standing next to each other in the
// control list: RefLabel1 with t = 3 gives RefLabel3. t is not checked here.
LayoutControl Nth(LayoutControl first, int t) {
    return static_cast<LayoutControl>(static_cast<int>(first) + t - 1);
}

// An integer of 64-bit arithmetic limited to the range of a coordinate.
int ToInt(int64_t v) {
    // The lower limit is one above the smallest int because that value is kLayoutKeep; a
    // coordinate clamped to it would mean "leave as it is".
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min() + 1,
                                                std::numeric_limits<int>::max()));
}

// The pixel of a level in divisions above the bottom of a diagram of the given top and
// height: top + height - round(height / divs * level). The rounding is clamped, so an absurd
// level puts the control far off instead of failing.
int LevelTop(int top, int height, int divs, double level) {
    // Zero divisions give a step of 0, which puts every finite level on the bottom edge. With top
    // 16, height 400, 10 divisions and level 8 the result is 16 + 400 - 320 = 96.
    const double step = divs != 0 ? static_cast<double>(height) / divs : 0.0;
    return ToInt(static_cast<int64_t>(top) + height - SafeRound(step * level));
}

// The column of time t on a diagram of the given width, limited to 0..width.
int GateColumn(double t, double tStart, double tStop, int width) {
    // Gates calls this only when start and stop differ. A time a quarter of the way through the
    // span gives column 100 on a width of 400; times outside the span stick to an edge.
    double x = (t - tStart) / (tStop - tStart) * width;
    if (!(x > 0)) x = 0; // also NaN
    if (x > width) x = width;
    return SafeRound(x);
}

// Right and Bottom are exclusive: Left 62 and Width 600 give Right 662, the first column outside.
struct Rect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
};

class Layouter {
public:
    Layouter(const MainLayoutInputs& in, MainLayout& out) : in_(in), out_(out) {}

    void Run();

private:
    const LayoutBox& Box(C c) const { return in_.Box(c); }
    bool Has(C c) const { return Box(c).Exists; }
    LayoutTarget& T(C c) { return out_.Target(c); }
    // What a control has after this layout: the value it is given, else the one it has.
    static int Given(int target, int now) { return target != kLayoutKeep ? target : now; }
    // Width, Height and Top depend on when they are called: before a target is set they return the
    // measured value, afterwards the new one. Panels and BottomRow set heights first for this
    // reason.
    int Width(C c) const { return Given(out_.Target(c).Width, Box(c).Width); }
    int Height(C c) const { return Given(out_.Target(c).Height, Box(c).Height); }
    int Top(C c) const { return Given(out_.Target(c).Top, Box(c).Top); }
    void Place(C c, int left, int top) {
        LayoutTarget& t = T(c);
        t.Left = left;
        t.Top = top;
    }
    void Bounds(C c, const Rect& r) {
        LayoutTarget& t = T(c);
        t.Left = r.Left;
        t.Top = r.Top;
        t.Width = r.Width;
        t.Height = r.Height;
    }
    void Show(C c, bool visible) { T(c).Visible = visible ? 1 : 0; }
    void Caption(C c, std::string text) {
        T(c).SetCaption = true;
        T(c).Caption = std::move(text);
    }

    void Diagrams();
    void Storage();
    void Backgrounds();
    void AxisLabels();
    void Gates();
    void TraceLabels();
    void StatusLabels();
    void Indicators();
    void Panels();
    void GeneratorContents();
    void BottomRow();

    const MainLayoutInputs& in_;
    MainLayout& out_;
    // The rectangular diagram and the square centred in it. Run fills p1_ and Diagrams derives
    // p2_, so both must have happened before the other steps read them.
    Rect p1_, p2_;
};

void Layouter::Run() {
    // 1.
    out_.RefColumnWidth = RefColumnWidthOf(in_);
    out_.ScaleColumnWidth = ScaleColumnWidthOf(in_);
    // 2.
    const LayoutBox& zoom = Box(C::LabelZoom);
    // Without LabelZoom, INT_MIN drops out of the maximum and the scale column alone decides. A
    // scale column of 40 and a zoom label ending at 60 give 62.
    out_.DiagramLeft =
        std::max(out_.ScaleColumnWidth + 2, zoom.Exists ? zoom.Right() + 2 : INT_MIN);
    out_.MarCapLeft = in_.MarCapLeft;
    // Keeps MarCapLeft at least one pixel right of the diagram's edge: with DiagramLeft 62, a
    // margin of 54 becomes 63, while one of 70 stays.
    if (out_.DiagramLeft > out_.MarCapLeft - 1) out_.MarCapLeft = out_.DiagramLeft + 1;
    // 3.
    out_.CoordMax = std::max(in_.WindowWidth, in_.WindowHeight) + 100;
    // 4.
    const int statusH = Box(C::StatusBar1).Height;
    const LayoutBox& sweep = Box(C::SpeedButtonSweep);
    const LayoutBox& cont = Box(C::SpeedButtonCont);
    const int sweepTop = in_.ClientHeight - sweep.Height - statusH;
    const int sweepLeft = in_.ClientWidth - sweep.Width - 2;
    Place(C::SpeedButtonSweep, sweepLeft, sweepTop);
    Place(C::LabelOff, sweepLeft + sweep.Width - Box(C::LabelOff).Width, sweepTop);
    // The continuous button sits above the sweep button, with a gap of 2 when both have the same
    // height. Its top also limits the diagram's height below.
    const int contTop = in_.ClientHeight - 2 * cont.Height - statusH - 2;
    Place(C::SpeedButtonCont, sweepLeft, contTop);
    // 5. - 9.
    p1_.Left = out_.DiagramLeft;
    p1_.Top = in_.MarCapTopDefault;
    // Leaves room for the two label rows under the diagram. With client height 600, button height
    // 25, status bar 20, top margin 16 and label height 15, contTop is 528 and the diagram gets
    // 528 - 16 - 30 - 2 = 480. The minimum of 1 keeps a tiny window from giving a zero or negative
    // height.
    p1_.Height = std::max(1, contTop - p1_.Top - 2 * Box(C::Labelfr).Height - 2);
    // A control cannot be narrower than nothing.
    p1_.Width = std::max(0, in_.ClientWidth - out_.RefColumnWidth - out_.DiagramLeft - 2);
    Diagrams();
    Storage();
    Backgrounds();
    // 10., 11.
    AxisLabels();
    // 12.
    Gates();
    // 13.
    TraceLabels();
    // 14.
    StatusLabels();
    // 15.
    const Rect& p = p1_;
    for (C line : {C::RefLine, C::RefLine_}) {
        LayoutTarget& t = T(line);
        t.Left = p.Left;
        t.Width = p.Width;
        t.Top =
            LevelTop(p.Top, p.Height, in_.yDivs, line == C::RefLine ? in_.YRefLine : in_.YRefLine_);
    }
    // 16. - 20.
    Indicators();
    // 21., 22.
    Panels();
    // 23.
    out_.RebuildBackground = in_.BackgroundPictureShown;
    // 18., 24., 25.
    BottomRow();
}

void Layouter::Diagrams() {
    const Rect& p = p1_;
    Bounds(C::PaintBox1, p);
    Bounds(C::PaintBoxBack, p);
    // N points span N - 1 intervals, so 101 points on 400 pixels are 4 apart. A single point
    // divides by 1 instead of 0.
    out_.PointSpacingX = static_cast<double>(p.Width) / std::max(in_.NPoints - 1, 1);
    out_.DiagramHeightPx = p.Height;
    // The Smith diagram is the largest square that fits, centred horizontally and aligned to the
    // top: 600 x 400 gives a side of 400 starting 100 pixels in.
    const int side = std::max(1, std::min(p.Width, p.Height));
    p2_ = {p.Left + (p.Width - side) / 2, p.Top, side, side};
    Bounds(C::PaintBox2, p2_);
    Bounds(C::PaintBoxSmithBack, p2_);
}

// A storage screen that is on and has the diagram's size keeps its pictures; otherwise they
// take the diagrams' sizes and are cleared. The pictures have the sizes of their controls.
void Layouter::Storage() {
    if (!Has(C::Store)) return;
    Place(C::Store, p1_.Left, p1_.Top);
    Place(C::SStore, p2_.Left, p2_.Top);
    const LayoutBox& store = Box(C::Store);
    // Compares the measured size of Store, which has no new size at this point. Store decides for
    // SStore too, since both diagrams change together.
    if (store.Width != p1_.Width || store.Height != p1_.Height || !in_.StorageScreen) {
        T(C::Store).Width = p1_.Width;
        T(C::Store).Height = p1_.Height;
        T(C::SStore).Width = p2_.Width;
        T(C::SStore).Height = p2_.Height;
        out_.ClearStorage = true;
    }
}

// The first entry of BackOrder ends uppermost of the four. With svg_pos 0, ImageCust lies behind
// both grid backgrounds; any other value puts it in front of them. ImageBack is lowest either way.
void Layouter::Backgrounds() {
    // 8.
    Bounds(C::ImageBack, p1_);
    Show(C::ImageBack, !in_.ScreenBackIsButtonFace);
    // 9.
    if (in_.svg_pos == 0)
        out_.BackOrder = {C::PaintBoxSmithBack, C::PaintBoxBack, C::ImageCust, C::ImageBack};
    else
        out_.BackOrder = {C::ImageCust, C::PaintBoxSmithBack, C::PaintBoxBack, C::ImageBack};
    out_.SmithWidthPx = p2_.Width - 1;
}

void Layouter::AxisLabels() {
    const Rect& p = p1_;
    // 10.
    const int row1 = p.Bottom() + 2;
    const int centre = p.Left + p.Width / 2;
    Place(C::Labelfl, p.Left, row1);
    Place(C::Labelfr, p.Right() - Box(C::Labelfr).Width, row1);
    Place(C::Labelfc, centre - Box(C::Labelfc).Width / 2, row1);
    const int row2 = row1 + Box(C::Labelfl).Height;
    Place(C::LabelT0, p.Left, row2);
    Place(C::LabelT1, p.Right() - Box(C::LabelT1).Width, row2);
    Place(C::Labelfs, centre - Box(C::Labelfs).Width / 2, row2);
    // Starts these labels at 60 % of the width, for example 300 pixels into a diagram of 500.
    // Multiplying first keeps the precision, and 64 bits keep the product from overflowing.
    const int s11Left = ToInt(p.Left + static_cast<int64_t>(p.Width) * 36 / 60);
    Place(C::LabelS11, s11Left, row1);
    Place(C::LabelReZ0, s11Left, row2);
    Place(C::LabelImZ0, s11Left + Box(C::LabelReZ0).Width, row2);
    // 11.
    Place(C::L12term, p.Right() - Box(C::L12term).Width - 2,
          p.Bottom() - Box(C::L12term).Height - 2);
    Place(C::LPExts, p.Left, p.Bottom() - Box(C::LPExts).Height - 1);
}

// The height and top of both marks follow the diagram even when the time span is empty; only the
// columns and the labels need a span to divide by.
void Layouter::Gates() {
    const Rect& p = p1_;
    for (C gate : {C::GateL, C::GateR}) {
        T(gate).Top = p.Top;
        T(gate).Height = p.Height;
    }
    if (in_.TStop == in_.TStart) return; // the marks stay where they were
    const int left = p.Left + GateColumn(in_.GateStart, in_.TStart, in_.TStop, p.Width);
    T(C::GateL).Left = left;
    Place(C::LGL, left, p.Top - Box(C::LGL).Height);
    const int right = p.Left + GateColumn(in_.GateStop, in_.TStart, in_.TStop, p.Width);
    T(C::GateR).Left = right;
    // The label starts at its gate but is pulled left if it would pass the diagram's edge: with
    // the edge at 500 and a label 30 wide, a gate at 490 puts it at 470.
    Place(C::LGR, std::min(p.Right() - Box(C::LGR).Width, right), p.Top - Box(C::LGR).Height);
}

void Layouter::TraceLabels() {
    const Rect& p = p1_;
    for (int t = 1; t <= 6; ++t) {
        const C ref = RefLabelOf(t);
        if (Has(ref)) {
            // Normally starts at the diagram's right edge, but moves left if the label would come
            // within 8 pixels of the window's width.
            const int left = std::min(in_.WindowWidth - Box(ref).Width - 8, p.Right());
            // A negative font height raises the label, roughly centring the text on its level: -12
            // gives -2 - 6, so the top is 8 pixels above the level.
            const int top = LevelTop(p.Top, p.Height, in_.yDivs, in_.YRefPos[t]) - 2 +
                            in_.RefLabelFontHeight[t] / 2;
            Place(ref, left, top);
        }
        const C scale = ScaleLabelOf(t);
        // The row depends on the trace number, not on which traces are enabled, so a disabled
        // trace leaves its 30 pixel slot empty.
        if (Has(scale)) T(scale).Top = p.Top + (t - 1) * 30;
    }
}

void Layouter::StatusLabels() {
    // The rows are stacked upwards from the top of the sweep button, all with the height of
    // LabelAv.
    const int b = in_.ClientHeight - Box(C::SpeedButtonSweep).Height - Box(C::StatusBar1).Height;
    const int h = Box(C::LabelAv).Height;
    int k = 7;
    // k runs from 7 down to 2, so the order of this list is the order on screen. With b = 500 and
    // h = 15, LabelTr is at 395 and LabelDir at 470, which leaves 485 for LPower.
    for (C label : {C::LabelTr, C::LabelAv, C::LabelCal, C::LabelDel, C::LabelZoom, C::LabelDir})
        T(label).Top = b - k-- * h;
    // The transmit level sits below them (its texts come with the level panel).
    T(C::LPower).Top = b - h;
}

void Layouter::Indicators() {
    const Rect& p = p1_;
    // 16. The warnings scale with the diagram.
    const int warningSize = p.Width / 16;
    for (C label : {C::LOverload, C::LNoSync}) {
        T(label).FontSize = warningSize;
        T(label).Left = p.Left + p.Width / 2 - Box(label).Width / 2;
    }
    T(C::LOverload).Top = p.Top;
    T(C::LNoSync).Top = p.Bottom() - Box(C::LNoSync).Height - 20;
    // 17. The progress bar along the bottom of the diagram.
    LayoutTarget& bar = T(C::ShapeProgress);
    bar.Top = p.Bottom();
    bar.Left = p.Left;
    bar.Height = in_.GridLineWidth;
    // Without a single sweep the bar is kept at zero width rather than hidden. During one it grows
    // in proportion: a diagram 601 wide at point 50 of 200 gives 600 * 50 / 200 = 150. A last
    // point of 0 would divide by zero, so it shows the full bar.
    if (!in_.SingleSweepRunning)
        bar.Width = 0;
    else if (in_.LastPoint != 0) // 64 bits: a million points on a wide diagram
        bar.Width = ToInt(static_cast<int64_t>(p.Width - 1) * in_.CurrentPoint / in_.LastPoint);
    else
        bar.Width = p.Width - 1;
    // 19. The LCR readout fills the diagram.
    const int divisor = std::max(1, (in_.ScreenPPI - 96) / 10 + 12);
    // Font sizes are in points, so a denser screen gets a larger divisor: 12 at 96 PPI, 16 at 144.
    // A shorter side of 480 gives 40 and 30 points.
    T(C::L_LCR).FontSize = std::min(p.Width, p.Height) / divisor;
    Place(C::L_LCR, p.Left + p.Width / 2 - Box(C::L_LCR).Width / 2,
          p.Top + p.Height / 2 - Box(C::L_LCR).Height / 2);
    // 20. The indicators above the diagram's right edge.
    Caption(C::LPost, PostProcessingLabelText(in_.PostThreadsActive));
    for (C label : {C::LLogging, C::LPost, C::LDebug})
        T(label).Top = p.Top - Box(label).Height;
    const int logW = Box(C::LLogging).Width, postW = Box(C::LPost).Width;
    T(C::LLogging).Left = p.Right() - logW;
    // From the right edge leftwards come logging, post-processing and debug, one pixel apart, and
    // an indicator that is off takes no room. With the edge at 800, widths of 60, 100 and 50 and
    // everything on, LPost starts at 639 and LDebug at 588.
    T(C::LPost).Left = in_.DataLoggingOn ? p.Right() - logW - 1 - postW : p.Right() - postW;
    T(C::LDebug).Left = p.Right() - Box(C::LDebug).Width - (in_.PostProcessingOn ? postW + 1 : 0) -
                        (in_.DataLoggingOn ? logW + 1 : 0);
}

void Layouter::Panels() {
    // 22. first: the generator panel's height decides where a bottom corner puts it.
    GeneratorContents();
    // 21.
    const Rect& p = p1_;
    // Positions 0 to 3 are top left, top right, bottom left and bottom right. Width and Height
    // return the targets where set, so a bottom corner uses the height GeneratorContents has just
    // given the generator panel.
    auto corner = [&](C panel, int pos) {
        if (!Has(panel) || pos < 0 || pos > 3) return; // another value leaves it in place
        const bool right = pos == 1 || pos == 3;
        const bool bottom = pos >= 2;
        Place(panel, right ? p.Right() - Width(panel) - 1 : p.Left,
              bottom ? p.Bottom() - Height(panel) - 1 : p.Top);
    };
    corner(C::GroupSigGen, in_.SigGenPos);
    corner(C::GroupFMeter, in_.FMeterPos);
}

// The generator panel shows the level group with power levels and the modulation group with
// modulation; the panel ends 10 pixels below the last group shown. A group box's children lie
// in its own coordinates.
void Layouter::GeneratorContents() {
    const bool levels = in_.PowerLevelsAvailable;
    out_.PowerLevelsItemVisible = levels;
    Show(C::GroupTX, levels);
    LayoutTarget& panel = T(C::GroupSigGen);
    if (!in_.ModulationAvailable) {
        Show(C::GroupMod, false);
        // With the modulation group hidden, the panel ends below the level group, or below the
        // frequency group when there are no power levels either.
        const C last = levels ? C::GroupTX : C::GroupRFFreq;
        if (Has(last)) panel.Height = Box(last).Bottom() + 10;
        return;
    }
    Show(C::GroupMod, true);
    const bool pulse = in_.ModMode3Available;
    const C end = pulse ? C::TrackDC : C::EFM;
    // Must come before the panel's height is computed, which reads this new value. A last control
    // ending at 120 makes the group 130 high; with the group's top at 200 the panel becomes 200 +
    // 130 + 10 = 340.
    if (Has(end)) T(C::GroupMod).Height = Box(end).Bottom() + 10;
    for (C c : {C::RadioPulse, C::LPF, C::LPD, C::CMon})
        Show(c, pulse);
    Caption(C::GroupMod, pulse ? "Modulation" : "Sine Wave Modulation");
    Caption(C::RadioAM, pulse ? "AM Sine" : "AM");
    Caption(C::RadioFM, pulse ? "FM Sine" : "FM");
    if (Has(C::GroupMod)) panel.Height = Top(C::GroupMod) + Height(C::GroupMod) + 10;
}

void Layouter::BottomRow() {
    // 24. first, so that the memory button's bottom lies on the status bar at once.
    const LayoutBox& from = Box(C::ComboFrom);
    T(C::ButtonMem).Height = from.Height;
    // 18.
    const int bottom = in_.ClientHeight - Box(C::StatusBar1).Height;
    // Aligns the bottoms, not the tops: each control is lifted by its own height, which for
    // ButtonMem is the one just taken from ComboFrom.
    for (C c : {C::ButtonMem, C::ComboFrom, C::ComboTo})
        T(c).Top = bottom - Height(c);
    // 25. The trace check boxes in two rows beside the lists; their labels level with them.
    const int fromTop = Top(C::ComboFrom);
    // Each pass handles one column: the even trace below, centred on the list, and the odd trace
    // above it with a gap of 4. With the list at 570 and 24 high and boxes 18 high, the rows are
    // at 573 and 551.
    for (int j = 1; j <= 3; ++j) {
        const C lower = TraceCheckBoxOf(2 * j), upper = TraceCheckBoxOf(2 * j - 1);
        const int lowerTop = fromTop + (from.Height - Box(lower).Height) / 2;
        const int upperTop = lowerTop - Box(upper).Height - 4;
        for (int t : {2 * j - 1, 2 * j}) {
            const C box = TraceCheckBoxOf(t);
            // A missing check box leaves its two labels where they are as well.
            if (!Has(box)) continue;
            const int top = t == 2 * j ? lowerTop : upperTop;
            T(box).Top = top;
            for (C label : {TraceSourceLabelOf(t), TraceDisplayLabelOf(t)})
                T(label).Top = top + (Box(box).Height - Box(label).Height) / 2;
        }
        // Only the even trace's source label is moved sideways here; the other labels of the
        // column keep their left edge.
        if (Has(lower)) T(TraceSourceLabelOf(2 * j)).Left = Box(lower).Right() + 2;
    }
}

} // namespace

std::string_view LayoutControlName(LayoutControl c) {
    return kNames[static_cast<size_t>(c)];
}

// An exact, case-sensitive search; c is left unchanged when the name is not found.
bool FindLayoutControl(std::string_view name, LayoutControl& c) {
    for (int i = 0; i < kLayoutControlCount; ++i) {
        if (kNames[static_cast<size_t>(i)] == name) {
            c = static_cast<LayoutControl>(i);
            return true;
        }
    }
    return false;
}

LayoutControl RefLabelOf(int t) {
    return Nth(C::RefLabel1, t);
}
LayoutControl ScaleLabelOf(int t) {
    return Nth(C::ScaleLabel1, t);
}
LayoutControl TraceCheckBoxOf(int t) {
    return Nth(C::TraceCheckBox1, t);
}
LayoutControl TraceSourceLabelOf(int t) {
    return Nth(C::TraceSourceLabel1, t);
}
LayoutControl TraceDisplayLabelOf(int t) {
    return Nth(C::TraceDisplayLabel1, t);
}

namespace {

// The family function maps a trace number to its label, so one loop serves both columns. Disabled
// traces and labels not yet created do not count, and with none left the width is 0.
int WidestOfEnabled(const MainLayoutInputs& in, LayoutControl (*family)(int)) {
    int widest = 0;
    for (int t = 1; t <= 6; ++t) {
        const LayoutBox& b = in.Box(family(t));
        if (b.Exists && in.TraceEnabled[t]) widest = std::max(widest, b.Width);
    }
    return widest;
}

} // namespace

int RefColumnWidthOf(const MainLayoutInputs& in) {
    return WidestOfEnabled(in, RefLabelOf);
}

int ScaleColumnWidthOf(const MainLayoutInputs& in) {
    return WidestOfEnabled(in, ScaleLabelOf);
}

// Targets start out as "keep", so whatever Run does not set is left alone by the window.
MainLayout ComputeMainLayout(const MainLayoutInputs& in) {
    MainLayout out;
    Layouter(in, out).Run();
    return out;
}

// Solves the width formula in Run for the client width: a reference column of 50, a left edge of
// 62 and a wanted 600 give 714, and 714 - 50 - 62 - 2 is 600 again.
int ClientWidthForDiagram(const MainLayoutInputs& in, int diagramWidth) {
    const LayoutBox& zoom = in.Box(C::LabelZoom);
    const int left = std::max(ScaleColumnWidthOf(in) + 2, zoom.Exists ? zoom.Right() + 2 : 0);
    return RefColumnWidthOf(in) + left + diagramWidth + 2;
}

// The 4 joins the two gaps of 2 that Run subtracts, one in contTop and one below the label rows.
// With the sizes of the example in Run, a wanted 480 gives 480 + 50 + 20 + 4 + 16 + 30 = 600.
int ClientHeightForDiagram(const MainLayoutInputs& in, int diagramHeight) {
    return diagramHeight + 2 * in.Box(C::SpeedButtonCont).Height + in.Box(C::StatusBar1).Height +
           4 + in.MarCapTopDefault + 2 * in.Box(C::Labelfr).Height;
}

std::string PostProcessingLabelText(int threads) {
    return "PostProcessing activated! #Threads=" + std::string(" ") + std::to_string(threads);
}

} // namespace core
