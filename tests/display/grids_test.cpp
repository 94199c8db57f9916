/*
 * Tests the grid and caption drawing by running the drawing functions on a RecordingCanvas and
 * comparing the recorded calls with coordinates worked out from small, round sizes. A drawing test
 * fills a GridSettings (what to show) and a GridInputs (box size, frequencies, colours), draws,
 * and then filters Calls through helpers such as VerticalLines, Texts and Boxes. Those helpers
 * keep the drawing order, so an expected list fixes the order of calls as well as their positions.
 * Label positions rest on the canvas's font, 6 pixels wide and 13 high per character.
 */
#include "core/readout_texts.h"
#include "core/rounding.h"
#include "display/grids.h"
#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace display;
using platform::RecordingCanvas;
using platform::TPoint;
using Op = RecordingCanvas::Op;
using Call = RecordingCanvas::Call;

// NaN compares false with everything, so a plain check such as f1 <= f0 lets it through; infinity
// as a stop frequency leaves no finite span to divide.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A rectangular diagram of W x H over a linear 1..61 MHz sweep, labels in MHz.
GridInputs RectInputs(int W, int H, double f0 = 1e6, double f1 = 61e6) {
    // f0 and f1 go both into the displayed range and into the sweep used for the label texts. A
    // zoom test changes only DispFStart and DispFStop afterwards, which makes the two ranges
    // differ.
    GridInputs in;
    in.W = W;
    in.H = H;
    in.GridColor = 0x123456;
    in.ScreenBackColor = 0xFFFFFF;
    in.DispFStart = f0;
    in.DispFStop = f1;
    in.FreqTexts = {1, f0, f1, 2};
    // Traces count from 1, and the colour carries the number (trace 2 is 0x020202), so a colour
    // found on the canvas tells which trace it came from.
    for (int n = 1; n <= kTraceCount; ++n)
        in.GraphColor[static_cast<size_t>(n)] = 0x010101u * static_cast<TColor>(n);
    return in;
}

// The columns of the full-height vertical lines drawn downwards, in order (the frame's
// right edge, column W - 1, left out).
std::vector<int> VerticalLines(const RecordingCanvas& c, int H) {
    // Direction tells grid lines from the frame. The frame's left edge is drawn upwards and fails
    // the test on the starting row, while its right edge runs downwards like a grid line and has
    // to be excluded by its column. A grid line on column W - 1 would be dropped too.
    std::vector<int> xs;
    for (const Call& k : c.Calls)
        if (k.Kind == Op::Line && k.Points[0].x == k.Points[1].x && k.Points[0].y == 0 &&
            k.Points[1].y == H - 1 && k.Points[0].x != c.Width() - 1)
            xs.push_back(k.Points[0].x);
    return xs;
}

// The rows of the full-width horizontal lines drawn rightwards, in order (the frame's top
// edge, row 0, left out).
std::vector<int> HorizontalLines(const RecordingCanvas& c, int W) {
    // The frame's bottom edge runs from right to left and fails the test on the starting column;
    // the top edge runs rightwards, so it needs the test on row 0.
    std::vector<int> ys;
    for (const Call& k : c.Calls)
        if (k.Kind == Op::Line && k.Points[0].y == k.Points[1].y && k.Points[0].x == 0 &&
            k.Points[1].x == W - 1 && k.Points[0].y != 0)
            ys.push_back(k.Points[0].y);
    return ys;
}

// The results point into c.Calls, so take them after the drawing is finished and use them only
// while the canvas lives.
std::vector<const Call*> Of(const RecordingCanvas& c, Op kind) {
    std::vector<const Call*> v;
    for (const Call& k : c.Calls)
        if (k.Kind == kind) v.push_back(&k);
    return v;
}

std::vector<std::string> Texts(const RecordingCanvas& c) {
    std::vector<std::string> t;
    for (const Call* k : Of(c, Op::Text))
        t.push_back(k->Text);
    return t;
}

// Returns the first call with exactly this text, so a later call with the same text stays hidden.
// A text that was not written gives nullptr, which has to be ruled out before Points is read.
const Call* TextCall(const RecordingCanvas& c, const std::string& text) {
    for (const Call* k : Of(c, Op::Text))
        if (k->Text == text) return k;
    return nullptr;
}

// Linear axis column of f as the frequency conversions place it.
int PixelOf(double f, const GridInputs& in) {
    // Column 0 is DispFStart and column W - 1 is DispFStop: with W = 601 over 1..61 MHz, 10 MHz
    // gives 9 / 60 · 600 = 90. The fixed, log and list grids divide the full W instead.
    return core::SafeRound((f - in.DispFStart) / (in.DispFStop - in.DispFStart) * (in.W - 1));
}

// ---- Rectangular grids --------------------------------------------------------------------------

struct AdaptingCase {
    double f0, f1;
    std::vector<double> lines; // hertz
};

// The exponent of the step is the rounded logarithm of the span less one: 4 kHz gives 3.6, rounded
// to 4, so the step is 10^3 Hz. Lines stand on multiples of the step, not at f0 plus multiples of
// it.
TEST(AdaptingGrid, LinesAtRoundedFrequencies) {
    const AdaptingCase cases[] = {
        // log10(60 MHz) rounds to 8: step 10 MHz; 0 MHz lies left of the box.
        {1e6, 61e6, {10e6, 20e6, 30e6, 40e6, 50e6, 60e6}},
        // log10(30 MHz) rounds to 7: step 1 MHz gives 30 steps, so 2 MHz.
        {1e6,
         31e6,
         {2e6, 4e6, 6e6, 8e6, 10e6, 12e6, 14e6, 16e6, 18e6, 20e6, 22e6, 24e6, 26e6, 28e6, 30e6}},
        // 1..5 kHz, step 1 kHz: 1 kHz falls on column 0 and 5 kHz is the end: both left out.
        {1e3, 5e3, {2e3, 3e3, 4e3}},
    };
    for (const AdaptingCase& k : cases) {
        GridSettings g;
        g.FREQADAPTEDGRID = true;
        g.FGridMarkings = true;
        const GridInputs in = RectInputs(601, 301, k.f0, k.f1);
        RecordingCanvas c(in.W, in.H);
        DrawLinearXGrid(10, c, g, in);
        std::vector<int> expected;
        for (double f : k.lines)
            expected.push_back(PixelOf(f, in));
        EXPECT_EQ(VerticalLines(c, in.H), expected) << k.f0 << ".." << k.f1;
        // One label per line; the assertion also stops the test before Texts(c)[0] is read from an
        // empty list.
        ASSERT_EQ(Texts(c).size(), k.lines.size());
        EXPECT_EQ(Texts(c)[0], core::FreqTextShort(k.lines[0], in.FreqTexts));
    }
    EXPECT_EQ(AdaptingGridStep(1e6, 61e6), 10e6);
    EXPECT_EQ(AdaptingGridStep(1e6, 31e6), 2e6);
    // A step of 0 stands for "no usable span". It has to be read as "no lines", since advancing by
    // 0 would never reach the end.
    EXPECT_EQ(AdaptingGridStep(5e6, 5e6), 0);
    EXPECT_EQ(AdaptingGridStep(kNaN, 5e6), 0);
}

TEST(AdaptingGrid, ZeroSpanAndUnresolvableStepDrawNoLines) {
    GridSettings g;
    g.FREQADAPTEDGRID = true;
    // At 1e15 neighbouring doubles are 0.125 apart, so the second span is the smallest there is.
    // Its step would be 10^-2, and adding that to 1e15 changes nothing, so a loop advancing by it
    // would not end.
    for (auto [f0, f1] : {std::pair{7e6, 7e6}, {1e15, 1e15 + 0.125}, {kNaN, 1e6}, {0.0, kInf}}) {
        const GridInputs in = RectInputs(400, 200, f0, f1);
        RecordingCanvas c(in.W, in.H);
        DrawLinearXGrid(10, c, g, in);
        EXPECT_TRUE(VerticalLines(c, in.H).empty()) << f0 << ".." << f1;
    }
}

TEST(FixedGrid, ZoomedLabelsReadTheDisplayedFrequencies) {
    GridSettings g;
    g.FGridMarkings = true;
    GridInputs in = RectInputs(500, 300);
    // Only the displayed range is narrowed; FreqTexts keeps the full sweep. The labels must
    // therefore come from DispFStart and DispFStop: 10 MHz over 10 divisions is 1 MHz per line,
    // starting at 12 MHz.
    in.DispFStart = 11e6; // zoomed into the 1..61 MHz sweep
    in.DispFStop = 21e6;
    RecordingCanvas c(in.W, in.H);
    DrawLinearXGrid(10, c, g, in);
    std::vector<int> columns;
    std::vector<std::string> labels;
    // Divisions 0 and 10 are the edges of the box and get no line of their own.
    for (int i = 1; i <= 9; ++i) {
        columns.push_back(i * 50);
        labels.push_back(core::FreqText((11 + i) * 1e6, in.FreqTexts));
    }
    EXPECT_EQ(VerticalLines(c, in.H), columns);
    EXPECT_EQ(Texts(c), labels);
    EXPECT_EQ(labels[0], "  12.0MHz");
    const Call* first = TextCall(c, labels[0]);
    EXPECT_EQ(first->Points[0], (TPoint{50, 300 - 13 - 2}));
    EXPECT_EQ(first->Font.Color, in.GridColor);
    // A clear brush keeps the text background transparent, so the label does not blot out the grid
    // line it starts on.
    EXPECT_EQ(first->Brush.Style, platform::BrushStyle::Clear);
}

// A width of 25 puts every second line on a half pixel. Rounding halves upwards would give 3, 13
// and 23 where 2, 12 and 22 are expected.
TEST(FixedGrid, ColumnsRoundHalfToEven) {
    GridSettings g;
    const GridInputs in = RectInputs(25, 100);
    RecordingCanvas c(in.W, in.H);
    DrawLinearXGrid(10, c, g, in);
    // 2.5, 5, 7.5, 10, 12.5, ... rounded half to even.
    EXPECT_EQ(VerticalLines(c, in.H), (std::vector<int>{2, 5, 8, 10, 12, 15, 18, 20, 22}));
}

// List index i belongs to division i counted from the top, so index 0 is the top value and index 4
// the bottom one. With YMarkingColor 1 each side takes the colour of its trace, here 2 on the left
// and 5 on the right.
TEST(YGridAndFrame, FrameLinesAndLabelsByTraceColour) {
    GridSettings g;
    g.YMarkingLShown = true;
    g.YMarkingRShown = true;
    g.YGridMarkingL = 2;
    g.YGridMarkingR = 5;
    g.YMarkingColor = 1;
    g.YTopMarking = 1;
    g.GridLineWidth = 2;
    for (int i = 0; i <= 4; ++i) {
        g.GridMarkTexts1.push_back("L" + std::to_string(i));
        g.GridMarkTexts2.push_back("R" + std::to_string(i));
    }
    const GridInputs in = RectInputs(300, 203);
    RecordingCanvas c(in.W, in.H);
    DrawYGridAndFrame(10, 4, c, g, in);

    // The frame, from (0, 0) round to (0, 0).
    std::vector<TPoint> frame;
    // Takes the first four calls, so the frame has to be drawn before any grid line or label.
    for (int i = 0; i < 4; ++i)
        frame.push_back(c.Calls[static_cast<size_t>(i)].Points[1]);
    EXPECT_EQ(frame, (std::vector<TPoint>{{299, 0}, {299, 202}, {0, 202}, {0, 0}}));
    EXPECT_EQ(c.Calls[0].Pen.Width, 2);
    // (i · H) div yDivs.
    EXPECT_EQ(HorizontalLines(c, in.W), (std::vector<int>{50, 101, 152}));

    const int th = 13; // the recording canvas's text height
    struct Expected {
        std::string text;
        TPoint at;
        TColor color;
    };
    // An inner label stands on its line, so L1 starts at row 50 - 13 = 37; the bottom one is kept
    // one row inside the box. Right-hand texts end 3 pixels before the edge: R1 is 12 wide and
    // starts at column 285, Trace5 is 36 wide and starts at 261.
    const Expected expected[] = {
        {"L1", {2, 50 - th}, in.GraphColor[2]},
        {"R1", {300 - 12 - 3, 50 - th}, in.GraphColor[5]},
        {"L4", {2, 203 - th - 1}, in.GraphColor[2]},
        {"R4", {300 - 12 - 3, 203 - th - 1}, in.GraphColor[5]},
        {"Trace2", {2, 1}, in.GraphColor[2]},
        {"Trace5", {300 - 36 - 3, 1}, in.GraphColor[5]},
    };
    for (const Expected& e : expected) {
        const Call* t = TextCall(c, e.text);
        ASSERT_NE(t, nullptr) << e.text;
        EXPECT_EQ(t->Points[0], e.at) << e.text;
        EXPECT_EQ(t->Font.Color, e.color) << e.text;
    }
    EXPECT_EQ(TextCall(c, "L0"), nullptr); // the top value only with YTopMarking 2
}

TEST(YGridAndFrame, WithoutHGridOnlyTheFrame) {
    GridSettings g;
    // Switching HGrid off removes the labels along with the horizontal lines, although
    // YMarkingLShown is set and the list has texts. The four remaining calls are the frame's
    // edges.
    g.HGrid = false;
    g.YMarkingLShown = true;
    g.GridMarkTexts1 = {"a", "b", "c"};
    const GridInputs in = RectInputs(100, 100);
    RecordingCanvas c(in.W, in.H);
    DrawYGridAndFrame(10, 2, c, g, in);
    EXPECT_EQ(c.Calls.size(), 4u);
    EXPECT_TRUE(Texts(c).empty());
}

TEST(YGridAndFrame, ShortOrHiddenListsWriteOnlyWhatTheyHold) {
    GridSettings g;
    g.YMarkingLShown = true;
    g.YMarkingRShown = false; // hidden side: its list is not written
    g.YTopMarking = 2;
    g.GridMarkTexts1 = {"top", "one"}; // shorter than yDivs + 1
    g.GridMarkTexts2 = {"x", "y", "z", "w", "v", "u"};
    const GridInputs in = RectInputs(100, 100);
    RecordingCanvas c(in.W, in.H);
    DrawYGridAndFrame(10, 5, c, g, in);
    // Five divisions ask for indexes 1 to 5, but the left list ends at 1, so the others are passed
    // over. "top" comes last because the top value is written after the division labels.
    EXPECT_EQ(Texts(c), (std::vector<std::string>{"one", "top"}));
}

// Three decades over 300 pixels give 100 pixels each, which puts 1 kHz, 10 kHz, 100 kHz and 1 MHz
// on columns 0, 100, 200 and 300. The lines at 2 to 9 times a decade follow its own line before
// the next decade starts.
TEST(LogGrid, DecadesAndSubDecadesOverThreeDecades) {
    GridSettings g;
    g.FGridMarkings = true;
    GridInputs in = RectInputs(300, 100, 1e3, 1e6);
    in.FreqTexts.SweepType = 2;
    RecordingCanvas c(in.W, in.H);
    DrawLogGrid(10, 10, c, g, in);
    std::vector<int> expected;
    for (int d = 3; d <= 6; ++d) {
        expected.push_back(100 * (d - 3));
        for (int k = 2; k <= 9; ++k) {
            // 2 kHz lands on 100 · log10(2) = 30. For d = 6 the first value is already 330, so the
            // last decade adds only its own line at 300.
            const int x = core::SafeRound(300 * (d - 3 + std::log10(k)) / 3);
            if (x <= 301) expected.push_back(x); // those after 1 MHz lie outside the box
        }
    }
    EXPECT_EQ(VerticalLines(c, in.H), expected);
    const std::vector<std::string> texts = Texts(c);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], core::FreqText(1e3, in.FreqTexts));
    EXPECT_EQ(texts[3], core::FreqText(1e6, in.FreqTexts));
    // The second label is that of 10 kHz and starts one pixel to the right of its line at column
    // 100.
    EXPECT_EQ(TextCall(c, texts[1])->Points[0], (TPoint{101, 100 - 13 - 2}));

    // Decade lines only.
    RecordingCanvas decades(in.W, in.H);
    // The first argument selects the detail: 10 gives decades with their subdivisions, 2 the
    // decades alone.
    DrawLogGrid(2, 10, decades, g, in);
    EXPECT_EQ(VerticalLines(decades, in.H), (std::vector<int>{0, 100, 200, 300}));
}

TEST(LogGrid, OneDivisionDrawsNothingAtAll) {
    GridSettings g;
    g.YMarkingLShown = true;
    g.GridMarkTexts1 = {"a", "b"};
    const GridInputs in = RectInputs(300, 100, 1e3, 1e6);
    RecordingCanvas c(in.W, in.H);
    // A first argument of 1 suppresses the frame and the horizontal grid as well, not just the
    // logarithmic lines.
    DrawLogGrid(1, 10, c, g, in);
    EXPECT_TRUE(c.Calls.empty());
}

TEST(LogGrid, DegenerateRangesStayInTheBox) {
    GridSettings g;
    // A zero start, an empty span, a reversed range, NaN, an infinite end and a range of 297
    // decades. The check limits where lines may fall without asking for any, and the drawing must
    // also come to an end.
    const std::pair<double, double> ranges[] = {{0, 0},      {1e6, 1e6},  {1e6, 1e3},
                                                {kNaN, 1e6}, {1e3, kInf}, {1e3, 1e300}};
    for (auto [f0, f1] : ranges) {
        const GridInputs in = RectInputs(300, 100, f0, f1);
        RecordingCanvas c(in.W, in.H);
        DrawLogGrid(10, 10, c, g, in);
        for (int x : VerticalLines(c, in.H))
            EXPECT_TRUE(x >= -1 && x <= 301) << f0 << ".." << f1 << " x " << x;
    }
}

TEST(ListGrid, LineBetweenSegmentsWithBothFrequencies) {
    GridSettings g;
    g.FGridMarkings = true;
    GridInputs in = RectInputs(400, 200);
    in.FreqTexts.SweepType = 3;
    const std::vector<double> freq = {1e6, 2e6, 3e6, 4e6, 10e6, 11e6, 12e6, 13e6, 14e6};
    // A border is the zero-based index of a segment's last point: index 3 is 4 MHz, and the next
    // segment starts at index 4 with 10 MHz.
    const std::vector<int> borders = {3};
    in.NPoints = 9;
    in.Freq = freq;
    in.BorderList = borders;
    RecordingCanvas c(in.W, in.H);
    DrawListGrid(10, 10, c, g, in);
    // Nine points leave eight gaps of 50 pixels, and the line stands halfway between points 3 and
    // 4. No evenly spaced vertical lines accompany it, although 10 is passed as the first
    // argument.
    const int x = core::SafeRound(3.5 * 400 / 8); // 175
    EXPECT_EQ(VerticalLines(c, in.H), (std::vector<int>{x}));
    const std::string l1 = core::FreqText(4e6, in.FreqTexts);
    const std::string l2 = core::FreqText(10e6, in.FreqTexts);
    ASSERT_NE(TextCall(c, l1), nullptr);
    ASSERT_NE(TextCall(c, l2), nullptr);
    // The segment's last frequency ends one pixel left of the line on the upper text row, 172; the
    // next segment's first one starts one pixel right of it on the lower row, 185.
    EXPECT_EQ(TextCall(c, l1)->Points[0],
              (TPoint{x - 1 - 6 * platform::CharacterCount(l1), 200 - 2 * 13 - 2}));
    EXPECT_EQ(TextCall(c, l2)->Points[0], (TPoint{x + 1, 200 - 13 - 2}));
    // The grid and frame come first.
    EXPECT_EQ(c.Calls[0].Points[1], (TPoint{399, 0}));
}

TEST(ListGrid, BordersOutsideTheFrequenciesGetNoLabels) {
    GridSettings g;
    g.FGridMarkings = true;
    GridInputs in = RectInputs(400, 200);
    const std::vector<double> freq = {1e6, 2e6, 3e6};
    // Index 2 is the last of three points and has no successor to supply the second frequency,
    // while -5 and 99 name no point at all. Their lines are still drawn, at (b + 0.5) · 400 / 2,
    // that is -900, 500 and 19900, all outside the box.
    const std::vector<int> borders = {-5, 2, 99};
    in.NPoints = 3;
    in.Freq = freq;
    in.BorderList = borders;
    RecordingCanvas c(in.W, in.H);
    DrawListGrid(0, 0, c, g, in);
    EXPECT_EQ(VerticalLines(c, in.H).size(), 3u);
    EXPECT_TRUE(Texts(c).empty());
}

// ---- Smith chart --------------------------------------------------------------------------------

GridInputs SmithInputs(int W, const std::vector<double>& re, const std::vector<double>& im) {
    // The chart is square, so H takes W; with W = 400 the centre is at (200, 200).
    GridInputs in;
    in.W = W;
    in.H = W;
    in.SmithGridColor = 0x00AA00;
    in.ScreenBackColor = 0xFFFFFF;
    in.SmithReLines = re;
    in.SmithImLines = im;
    return in;
}

std::vector<platform::TRect> Boxes(const RecordingCanvas& c, Op kind) {
    // An ellipse is recorded by the corners of its bounding box, so comparing boxes checks
    // position and size together.
    std::vector<platform::TRect> r;
    for (const Call* k : Of(c, kind))
        r.push_back({k->Points[0].x, k->Points[0].y, k->Points[1].x, k->Points[1].y});
    return r;
}

TEST(SmithOutline, AxisOuterCircleAndVSWRCircles) {
    GridSettings g;
    g.CGrid = true;
    // A VSWR s gives a circle (s - 1) / (s + 1) times the size of the chart. Values of 1 or less,
    // NaN and infinity give none, so only 3 and 2 are drawn, in list order. For 2 the box starts
    // at (400 - 133) div 2 = 133.
    g.SmithVSWRCircles = {3, 1, 0.5, kNaN, kInf, -2, 2};
    const std::vector<double> none;
    const GridInputs in = SmithInputs(400, none, none);
    RecordingCanvas c(400, 400);
    DrawSmithOutline(c, g, in);
    ASSERT_EQ(Of(c, Op::Line).size(), 1u);
    EXPECT_EQ(Of(c, Op::Line)[0]->Points, (std::vector<TPoint>{{0, 200}, {400, 200}}));
    // VSWR 3: g = 0.5, radius W/2 · 0.5; VSWR 2: g = 1/3, 133 pixels across.
    EXPECT_EQ(Boxes(c, Op::Ellipse),
              (std::vector<platform::TRect>{
                  {0, 0, 400, 400}, {100, 100, 300, 300}, {133, 133, 266, 266}}));
    const auto ellipses = Of(c, Op::Ellipse);
    EXPECT_EQ(ellipses[0]->Pen.Color, in.SmithGridColor);
    EXPECT_EQ(ellipses[1]->Pen.Color, g.SmithRGridColor);
    for (const Call* e : ellipses)
        EXPECT_EQ(e->Brush.Style, platform::BrushStyle::Clear); // outlines only
    EXPECT_EQ(VSWRCircleDiameter(3, 400), 200);
    EXPECT_EQ(VSWRCircleDiameter(1, 400), 0);
}

TEST(SmithZGrid, ResistanceCirclesTouchTheRightEdge) {
    GridSettings g;
    // The circle of r is W / (1 + r) across and centred on the axis: r = 3 gives 100 pixels, hence
    // columns 300 to 400 and rows 150 to 250.
    const std::vector<double> re = {0, 1, 3};
    const std::vector<double> none;
    const GridInputs in = SmithInputs(400, re, none);
    RecordingCanvas c(400, 400);
    DrawSmithZGrid(c, g, in);
    // r = 0 is the outer circle, r = 1 passes through the centre.
    EXPECT_EQ(Boxes(c, Op::Ellipse),
              (std::vector<platform::TRect>{
                  {0, 0, 400, 400}, {200, 100, 400, 300}, {300, 150, 400, 250}}));
}

TEST(SmithZGrid, UnitReactanceArcsMeetTheTopAndBottom) {
    GridSettings g;
    g.SmithMarkings = true;
    g.SmithLabels = core::BuildSmithGridLabels({}, {1});
    const std::vector<double> im = {1};
    const std::vector<double> none;
    const GridInputs in = SmithInputs(400, none, im);
    RecordingCanvas c(400, 400);
    DrawSmithZGrid(c, g, in);
    // For reactance 1 the radius s is 200 / 1. The end points change places between the two arcs
    // so that both run anticlockwise on the screen; with the wrong order an arc would cover the
    // rest of its circle instead of the quarter inside the chart.
    const auto arcs = Of(c, Op::Arc);
    ASSERT_EQ(arcs.size(), 2u);
    // Upper arc: box (W − s, c + 1)–(W + s, c − 2s + 1), from (px, p1) to (W, c).
    EXPECT_EQ(arcs[0]->Points,
              (std::vector<TPoint>{{200, 201}, {600, -199}, {200, 0}, {400, 200}}));
    // Lower arc: box (W − s, c + 2s)–(W + s, c), from (W, c) to (px, p2).
    EXPECT_EQ(arcs[1]->Points,
              (std::vector<TPoint>{{200, 600}, {600, 200}, {400, 200}, {200, 400}}));
    // "-" and the label at (px − 6, W − 18), the label alone at (px − 6, −3); "0 " on the left.
    ASSERT_NE(TextCall(c, "-1"), nullptr);
    EXPECT_EQ(TextCall(c, "-1")->Points[0], (TPoint{194, 382}));
    ASSERT_NE(TextCall(c, "1"), nullptr);
    EXPECT_EQ(TextCall(c, "1")->Points[0], (TPoint{194, -3}));
    ASSERT_NE(TextCall(c, "0 "), nullptr);
    EXPECT_EQ(TextCall(c, "0 ")->Points[0], (TPoint{0, 189}));
    EXPECT_EQ(TextCall(c, "1")->Font.Name, kSmithLabelFont);
}

TEST(SmithYGrid, MirroredWithTheMinusSignOnTheUpperHalf) {
    GridSettings g;
    g.SmithMarkings = true;
    g.SmithLabels = core::BuildSmithGridLabels({1}, {1});
    const std::vector<double> re = {1};
    const std::vector<double> im = {1};
    const GridInputs in = SmithInputs(400, re, im);
    RecordingCanvas c(400, 400);
    DrawSmithYGrid(c, g, in);
    // Conductance circles touch the left edge: 1 is again 200 across but spans columns 0 to 200.
    // The outer circle comes first although 0 is not among the listed values.
    EXPECT_EQ(Boxes(c, Op::Ellipse),
              (std::vector<platform::TRect>{{0, 0, 400, 400}, {0, 100, 200, 300}}));
    const auto arcs = Of(c, Op::Arc);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0]->Points, (std::vector<TPoint>{{-200, 201}, {200, -199}, {0, 200}, {200, 0}}));
    EXPECT_EQ(arcs[1]->Points,
              (std::vector<TPoint>{{-200, 600}, {200, 200}, {200, 400}, {0, 200}}));
    // TextCall returns the first "1", so this relies on the circles being labelled before the
    // arcs, where a label without a minus sign would read the same.
    EXPECT_EQ(TextCall(c, "1")->Points[0], (TPoint{196, 189})); // the conductance circle
    EXPECT_EQ(TextCall(c, "-1")->Points[0], (TPoint{194, -3}));
    EXPECT_EQ(TextCall(c, "0 ")->Points[0], (TPoint{390, 189}));
    EXPECT_EQ(Of(c, Op::Arc)[0]->Pen.Color, g.SmithYGridColor);
}

TEST(SmithGrids, LabelKindFollowsMarkingTypeAndRenormalizedChart) {
    struct Case {
        int type;
        bool renorm;
        std::string zRe, zIm, yRe;
    };
    // Type 1 writes units for a 50 ohm reference: 2 · 50 = 100 Ω, 0.5 · 50 = 25 Ω and, on the
    // admittance grid, 2 / 50 = 40 mS. With SmithRenormShown set, the normalized numbers are
    // written even for type 1.
    const Case cases[] = {
        {0, false, "2", "0.5", "2"},
        {1, false, "100\u03A9", "i25\u03A9", "40mS"},
        {1, true, "2", "0.5", "2"},
    };
    const std::vector<double> re = {2};
    const std::vector<double> im = {0.5};
    for (const Case& k : cases) {
        GridSettings g;
        g.SmithMarkings = true;
        g.SmithMarkingType = k.type;
        g.SmithLabels = core::BuildSmithGridLabels(re, im);
        GridInputs in = SmithInputs(300, re, im);
        in.SmithRenormShown = k.renorm;
        // Each grid needs its own canvas, because a "2" from one would otherwise satisfy the check
        // for the other.
        RecordingCanvas z(300, 300), y(300, 300);
        DrawSmithZGrid(z, g, in);
        DrawSmithYGrid(y, g, in);
        EXPECT_NE(TextCall(z, k.zRe), nullptr) << k.type << k.renorm;
        EXPECT_NE(TextCall(z, "-" + k.zIm), nullptr) << k.type << k.renorm;
        EXPECT_NE(TextCall(z, k.zIm), nullptr) << k.type << k.renorm;
        EXPECT_NE(TextCall(y, k.yRe), nullptr) << k.type << k.renorm;
    }
}

TEST(SmithGrids, ReferenceCircleAndUnusableValues) {
    GridSettings g;
    g.RefCircleThere = true;
    g.RefCircR = 0.5;
    g.SmithMarkings = true; // labels missing from the lists are written empty
    // At -1 the size W / (1 + r) would divide by zero, and at 1e-12 - 1 it is about 4e14, far
    // beyond an int. Likewise a reactance of 0 has no finite arc radius.
    const std::vector<double> re = {kNaN, -1, 1e-12 - 1, kInf};
    const std::vector<double> im = {0, kNaN, -1};
    const GridInputs in = SmithInputs(400, re, im);
    RecordingCanvas c(400, 400);
    DrawSmithZGrid(c, g, in);
    // Only the reference circle (rr = Round(400 · 0.5 / 2) = 100) and the ∞ resistance (a
    // point at the right edge) are left; the reactance −1 mirrors the arcs of +1.
    const auto boxes = Boxes(c, Op::Ellipse);
    // back() needs at least one box. The reference circle is drawn after the resistance circles,
    // so it is the last ellipse.
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), (platform::TRect{100, 100, 300, 300}));
    EXPECT_EQ(Of(c, Op::Ellipse).back()->Pen.Color, g.RefCircColor);
    EXPECT_EQ(Of(c, Op::Arc).size(), 2u);
}

// ---- Polar grid -------------------------------------------------------------------------------

TEST(PolarGrid, SpokesAndTheirAngleLabels) {
    struct Spoke {
        int k;
        TPoint end;
        std::string radar, polar;
    };
    // Spoke k of 8 points k · 45 degrees anticlockwise from the right, which is the polar text.
    // The radar text runs clockwise from the top: for k = 4, 90 - 180 = -90 is brought to 270.
    // Coordinates lose their fraction: for k = 1, 200 - 141.42 = 58.58 gives row 58.
    const int W = 400;
    const Spoke spokes[] = {
        {0, {400, 200}, "90\u00B0", "0\u00B0"},    {1, {341, 58}, "45\u00B0", "45\u00B0"},
        {2, {200, 0}, "0\u00B0", "90\u00B0"},      {4, {0, 200}, "270\u00B0", "180\u00B0"},
        {6, {200, 400}, "180\u00B0", "270\u00B0"}, {7, {341, 341}, "135\u00B0", "315\u00B0"},
    };
    for (const Spoke& s : spokes) {
        EXPECT_EQ(PolarSpokeEnd(s.k, 8, W), s.end) << s.k;
        EXPECT_EQ(RadarAngleText(s.k, 8), s.radar) << s.k;
        EXPECT_EQ(PolarAngleText(s.k, 8), s.polar) << s.k;
    }
    // Three significant digits: 360 / 7 = 51.43 reads 51.4.
    EXPECT_EQ(PolarAngleText(1, 7), "51.4\u00B0");
    // Odd width: the centre is W div 2 and the spokes end one pixel short of it are snapped.
    EXPECT_EQ(PolarSpokeEnd(2, 8, 401), (TPoint{200, 0}));
    EXPECT_EQ(PolarSpokeEnd(6, 8, 401), (TPoint{200, 401}));
}

TEST(PolarGrid, AutomaticLabelsFollowTheLastPolarOrRadarTrace) {
    // Of the traces with a polar or radar type, the highest-numbered one decides. Trace 5
    // overrides trace 2, and trace 6 then overrides both; with no such trace the text is empty.
    PerTrace<int> types{};
    types.fill(0);
    EXPECT_EQ(AutoAngleText(2, 8, types), "");
    types[2] = kTypeRadarDB;
    EXPECT_EQ(AutoAngleText(2, 8, types), "0\u00B0");
    types[5] = kTypePolar;
    EXPECT_EQ(AutoAngleText(2, 8, types), "90\u00B0");
    types[6] = kTypeRadarMag;
    EXPECT_EQ(AutoAngleText(2, 8, types), "0\u00B0");
}

TEST(PolarGrid, RingsSpokesReferenceCircleAndLabelPlacement) {
    GridSettings g;
    g.RefCircleThere = true;
    // The value 2 selects the radar texts, hence "90°" on the spoke to the right.
    g.PolarPhiMarkings = 2;
    GridInputs in;
    in.W = 400;
    in.H = 400;
    in.rDivs = 4;
    RecordingCanvas c(400, 400);
    DrawPolarGrid(c, g, in);
    // Rings are drawn from the outside in, each 100 pixels smaller across. The reference circle
    // has the same box as the third ring, so only its place at the end tells them apart.
    EXPECT_EQ(Boxes(c, Op::Ellipse),
              (std::vector<platform::TRect>{{0, 0, 400, 400},
                                            {50, 50, 350, 350},
                                            {100, 100, 300, 300},
                                            {150, 150, 250, 250},
                                            {100, 100, 300, 300}})); // the reference circle
    const auto lines = Of(c, Op::Line);
    ASSERT_EQ(lines.size(), 8u);
    for (const Call* l : lines) {
        EXPECT_EQ(l->Points[0], (TPoint{200, 200}));
        EXPECT_EQ(l->Pen.Color, g.PolarGridColor); // back from the reference circle's colour
    }
    // Label of spoke 0 ("90°", 3 characters, 18 wide): centred on (400, 200), moved inside.
    const Call* right = TextCall(c, "90\u00B0");
    // The degree sign counts as one character. For placement a label is 13 - 5 = 8 high: it is
    // centred 4 above its point, kept inside the box, then written 4 higher. At the bottom 400 - 4
    // is pulled up to 400 - 8 and written at 388.
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->Points[0], (TPoint{400 - 18, 200 - 4 - 4}));
    // Spoke 2 ("0°") at the top: raised to row 0, written at −4.
    EXPECT_EQ(TextCall(c, "0\u00B0")->Points[0], (TPoint{200 - 6, -4}));
    // Spoke 6 ("180°") at the bottom: moved up to the box height less the text height − 5.
    EXPECT_EQ(TextCall(c, "180\u00B0")->Points[0], (TPoint{200 - 12, 400 - 8 - 4}));
}

TEST(PolarGrid, NoDivisionsDrawNoRingsOrSpokes) {
    GridSettings g;
    // A count of zero must skip the loops, since both the angle and the ring spacing are a
    // quotient by it. The default settings add no reference circle or labels, so nothing else is
    // drawn.
    g.phiDivs = 0;
    GridInputs in;
    in.W = 200;
    in.H = 200;
    in.rDivs = 0;
    RecordingCanvas c(200, 200);
    DrawPolarGrid(c, g, in);
    EXPECT_TRUE(c.Calls.empty());
}

// ---- Caption drawer ---------------------------------------------------------------------------

TEST(MarkerCaption, NumberOverADownwardTriangle) {
    CaptionMetrics m;
    m.MarkerSize = 10;
    m.CaptionWidth = 10;
    // One text row of 13 plus the marker size of 10.
    m.CaptionHeight = 23;
    m.CaptionPenWidth = 2;
    RecordingCanvas c(10, 23);
    DrawMarkerCaption("7", c, m, 0x00FFFF);
    ASSERT_EQ(c.Calls.size(), 3u);
    EXPECT_EQ(c.Calls[0].Kind, Op::FillRect);
    EXPECT_EQ(c.Calls[0].Box, (platform::TRect{0, 0, 10, 23}));
    EXPECT_EQ(c.Calls[0].Brush.Color, 0x00FFFFu);
    EXPECT_EQ(c.Calls[1].Points[0], (TPoint{2, -1})); // (10 − 6) div 2
    // The outline starts and ends at the tip, column 10 div 2 on the last row, which closes it.
    // The base lies on row 23 - 10 = 13.
    EXPECT_EQ(c.Calls[2].Points, (std::vector<TPoint>{{5, 22}, {0, 13}, {9, 13}, {5, 22}}));
    EXPECT_EQ(c.Calls[2].Pen.Width, 2);
}

} // namespace
