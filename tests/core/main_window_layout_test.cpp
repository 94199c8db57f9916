// The main window's layout as a function of plain data: where the diagrams, labels,
// indicators and panels go for a client size and the sizes of the controls, and the client
// size that a wanted diagram size needs.
#include "core/main_window_layout.h"

#include <gtest/gtest.h>

#include <string>

using namespace core;

namespace {

using C = LayoutControl;

// Replaces the control's whole box and marks the control as present, so a test can call it again
// after DiagramAt to swap one size while the client size stays as computed.
void Give(MainLayoutInputs& in, C c, int left, int top, int width, int height) {
    in.Box(c) = {true, left, top, width, height};
}

// A window with every control the layout reads, at typical sizes, for which the rectangular
// diagram comes out at (left, top, width, height): the scale labels (38 wide, trace 1
// enabled) make its left 40 with the zoom label; the client size comes from the reverse
// functions.
MainLayoutInputs DiagramAt(int top, int width, int height) {
    MainLayoutInputs in;
    in.MarCapTopDefault = top;
    in.MarCapLeft = 54;
    in.NPoints = 201;
    in.yDivs = 10;
    // Trace 1 is the one trace switched on here; a label given to another trace has no effect on
    // the diagram until the test enables that trace too.
    in.TraceEnabled[1] = true;
    in.YRefPos[1] = 5;
    in.RefLabelFontHeight[1] = -13;
    Give(in, C::StatusBar1, 0, 0, 0, 20);
    Give(in, C::SpeedButtonSweep, 0, 0, 80, 25);
    Give(in, C::SpeedButtonCont, 0, 0, 80, 25);
    Give(in, C::LabelOff, 0, 0, 30, 14);
    for (C c : {C::Labelfl, C::Labelfr, C::Labelfc, C::Labelfs, C::LabelT0, C::LabelT1, C::LabelS11,
                C::LabelReZ0, C::LabelImZ0})
        Give(in, c, 0, 0, 90, 14);
    for (C c : {C::LabelTr, C::LabelAv, C::LabelCal, C::LabelDel, C::LabelDir})
        Give(in, c, 2, 0, 20, 14);
    Give(in, C::LabelZoom, 2, 0, 30, 14);
    Give(in, RefLabelOf(1), 0, 0, 50, 28);
    Give(in, ScaleLabelOf(1), 0, 0, 38, 14);
    for (C c : {C::PaintBox1, C::PaintBox2, C::PaintBoxBack, C::PaintBoxSmithBack, C::GateL,
                C::GateR, C::RefLine, C::RefLine_, C::ShapeProgress})
        Give(in, c, 0, 0, 2, 2);
    for (C c : {C::LGL, C::LGR, C::LOverload, C::LNoSync, C::L_LCR, C::LPost, C::LLogging,
                C::LDebug, C::L12term, C::LPExts})
        Give(in, c, 0, 0, 60, 16);
    Give(in, C::ComboFrom, 4, 400, 60, 22);
    Give(in, C::ComboTo, 100, 400, 60, 22);
    Give(in, C::ButtonMem, 67, 400, 30, 22);
    Give(in, C::GroupSigGen, 0, 0, 200, 150);
    Give(in, C::GroupFMeter, 0, 0, 180, 120);
    // The reverse functions read the boxes and margins, so they must run after these are filled
    // in. The width comes to 40 on the left, the diagram, 50 for the reference labels and 2 spare:
    // 892 for a diagram of 800. A box changed afterwards no longer matches this client size.
    in.ClientWidth = ClientWidthForDiagram(in, width);
    // Around the diagram go the top margin, a gap of 2, two 14-pixel label rows, two 25-pixel
    // buttons with 2 between them and the 20-pixel status bar: 30 + 400 + 102 = 532 for a height
    // of 400.
    in.ClientHeight = ClientHeightForDiagram(in, height);
    in.WindowWidth = in.ClientWidth + 16;
    in.WindowHeight = in.ClientHeight + 60;
    return in;
}

const LayoutTarget& T(const MainLayout& l, C c) {
    return l.Target(c);
}

TEST(MainWindowLayout, ControlsOfAWindowComputedByHand) {
    MainLayoutInputs in = DiagramAt(30, 0, 0);
    // Overwrites the sizes that DiagramAt derived, so the numbers expected below don't depend on
    // the reverse functions.
    in.ClientWidth = 1000;
    in.ClientHeight = 600;
    in.WindowWidth = 1016;
    in.WindowHeight = 660;
    const MainLayout l = ComputeMainLayout(in);
    // Sweep buttons above the 20-pixel status bar, 2 pixels from the right edge.
    EXPECT_EQ(T(l, C::SpeedButtonSweep).Left, 918);
    // 600 less the 20-pixel bar and the 25-pixel button gives 555; the button above it is another
    // 25 + 2 higher, at 528.
    EXPECT_EQ(T(l, C::SpeedButtonSweep).Top, 555);
    EXPECT_EQ(T(l, C::SpeedButtonCont).Top, 528);
    EXPECT_EQ(T(l, C::LabelOff).Left, 968);
    // The diagram: left of the zoom label and the 38-pixel scale labels, right of it the
    // 50-pixel reference labels; above two label rows and the continuous-sweep button.
    EXPECT_EQ(l.DiagramLeft, 40);
    EXPECT_EQ(l.RefColumnWidth, 50);
    // Width: 1000 - 40 - 50 - 2 = 908. Height: two 14-pixel label rows end at the button's top,
    // 528, so they begin at 500; a gap of 2 puts the diagram's bottom at 498, and 498 - 30 = 468.
    const LayoutTarget& p1 = T(l, C::PaintBox1);
    EXPECT_EQ(p1.Left, 40);
    EXPECT_EQ(p1.Top, 30);
    EXPECT_EQ(p1.Width, 908);
    EXPECT_EQ(p1.Height, 468);
    // The second diagram is a square with the shorter side of the first, centred across it: 40 +
    // (908 - 468) / 2 = 260.
    const LayoutTarget& p2 = T(l, C::PaintBox2);
    EXPECT_EQ(p2.Left, 260);
    EXPECT_EQ(p2.Width, 468);
    EXPECT_EQ(p2.Height, 468);
    EXPECT_EQ(T(l, C::PaintBoxSmithBack).Left, 260);
    EXPECT_EQ(T(l, C::PaintBoxBack).Width, 908);
    EXPECT_EQ(l.SmithWidthPx, 467);
    // 201 points have 200 gaps between them, so the first and last points fall on the two edges.
    EXPECT_DOUBLE_EQ(l.PointSpacingX, 908 / 200.0);
    EXPECT_EQ(l.DiagramHeightPx, 468);
    EXPECT_EQ(l.CoordMax, 1116);
    // Frequency labels under the diagram, the span label a row lower.
    EXPECT_EQ(T(l, C::Labelfl).Left, 40);
    EXPECT_EQ(T(l, C::Labelfl).Top, 500);
    // The right label ends at the diagram's right edge, 948 - 90 = 858; the centre label straddles
    // its middle, 40 + 454 - 45 = 449.
    EXPECT_EQ(T(l, C::Labelfr).Left, 858);
    EXPECT_EQ(T(l, C::Labelfc).Left, 449);
    EXPECT_EQ(T(l, C::Labelfs).Top, 514);
    EXPECT_EQ(T(l, C::LabelS11).Left, 40 + 908 * 36 / 60);
    EXPECT_EQ(T(l, C::LabelImZ0).Left, 40 + 908 * 36 / 60 + 90);
    // Status labels stacked above the sweep button's row.
    EXPECT_EQ(T(l, C::LabelTr).Top, 555 - 7 * 14);
    // Rows of 14 pixels are counted upwards from the sweep button's top at 555, so this label sits
    // at 527 and the power label below it at 541.
    EXPECT_EQ(T(l, C::LabelDir).Top, 555 - 2 * 14);
    EXPECT_EQ(T(l, C::LPower).Top, 555 - 14);
    // Bottom row on the status bar; the memory button as high as the list beside it.
    EXPECT_EQ(T(l, C::ComboFrom).Top, 558);
    EXPECT_EQ(T(l, C::ButtonMem).Top, 558);
    EXPECT_EQ(T(l, C::ButtonMem).Height, 22);
    // Indicators inside the diagram and above its right edge.
    EXPECT_EQ(T(l, C::L12term).Left, 40 + 908 - 60 - 2);
    EXPECT_EQ(T(l, C::L12term).Top, 30 + 468 - 16 - 2);
    EXPECT_EQ(T(l, C::LPExts).Top, 30 + 468 - 16 - 1);
    EXPECT_EQ(T(l, C::LNoSync).Top, 30 + 468 - 16 - 20);
    // Integer division: 908 / 16 gives 56, not 56.75.
    EXPECT_EQ(T(l, C::LOverload).FontSize, 908 / 16);
    EXPECT_EQ(T(l, C::LLogging).Top, 14);
}

TEST(MainWindowLayout, ReferenceLabelsAndLinesSitOnTheirLevels) {
    struct Case {
        double yRefPos;
        int fontHeight;
        int top;
    };
    // P1: top 30, height 400, 10 divisions: level y lies at 430 - 40 y.
    for (const Case& c : {Case{5, -13, 222}, Case{0, -13, 422}, Case{10, -11, 23},
                          Case{2.5, -16, 320}, Case{1e300, -13, -2147417689}}) {
        MainLayoutInputs in = DiagramAt(30, 800, 400);
        in.YRefPos[1] = c.yRefPos;
        in.RefLabelFontHeight[1] = c.fontHeight;
        const MainLayout l = ComputeMainLayout(in);
        // The label's top lies above its level by an amount that grows with the font: 8 pixels for
        // -13, 7 for -11, 10 for -16. So level 5 is at 230 and the label at 222. At 1e300 the
        // level doesn't fit an int, and the top must still come out as a fixed value near the low
        // end of the 32-bit range.
        EXPECT_EQ(T(l, RefLabelOf(1)).Top, c.top) << c.yRefPos;
        // Right of the diagram.
        EXPECT_EQ(T(l, RefLabelOf(1)).Left, 40 + 800);
    }
    MainLayoutInputs in = DiagramAt(30, 800, 400);
    in.YRefLine = 8;
    in.YRefLine_ = 2.5625; // 102.5 rounds half to even
    const MainLayout l = ComputeMainLayout(in);
    EXPECT_EQ(T(l, C::RefLine).Top, 430 - 320);
    // 2.5625 * 40 is 102.5, which goes to the even 102; rounding halves upwards would give 103 and
    // a line one pixel higher.
    EXPECT_EQ(T(l, C::RefLine_).Top, 430 - 102);
    EXPECT_EQ(T(l, C::RefLine).Width, 800);
    // Scale labels 30 pixels apart from the diagram's top.
    EXPECT_EQ(T(l, ScaleLabelOf(1)).Top, 30);
}

TEST(MainWindowLayout, ProgressBarAlongTheDiagramsBottom) {
    struct Case {
        bool running;
        int current, last;
        int width; // of P1
        int bar;
    };
    // The bar spans the width less one pixel: 50 / 200 of 800 is 200. A last point of 0 gives the
    // full 800 instead of a division by zero, and without a running sweep the bar has no width. In
    // the last case 1048000 * 3000 exceeds 32 bits, so the product needs a wider type to reach
    // 2998.
    for (const Case& c :
         {Case{true, 50, 200, 801, 200}, Case{true, 50, 0, 801, 800}, Case{false, 50, 200, 801, 0},
          // a plug-in analyzer's 1,048,576 points on a wide diagram
          Case{true, 1048000, 1048575, 3001, 2998}}) {
        MainLayoutInputs in = DiagramAt(30, c.width, 400);
        in.SingleSweepRunning = c.running;
        in.CurrentPoint = c.current;
        in.LastPoint = c.last;
        // The grid line width becomes the bar's height, checked below.
        in.GridLineWidth = 2;
        const MainLayout l = ComputeMainLayout(in);
        const LayoutTarget& bar = T(l, C::ShapeProgress);
        EXPECT_EQ(bar.Width, c.bar) << c.current << "/" << c.last;
        EXPECT_EQ(bar.Top, 430);
        EXPECT_EQ(bar.Left, 40);
        EXPECT_EQ(bar.Height, 2);
    }
}

TEST(MainWindowLayout, GateMarksFollowTheGateTimes) {
    struct Case {
        double gateStart, gateStop;
        int left, right;
    };
    // P1 left 40, width 800; the time axis 0 .. 1 ns.
    for (const Case& c :
         {Case{2.5e-10, 7.5e-10, 240, 640}, Case{2e-9, 2e-9, 840, 840}, Case{-1e-9, 0, 40, 40}}) {
        MainLayoutInputs in = DiagramAt(30, 800, 400);
        in.TStart = 0;
        in.TStop = 1e-9;
        in.GateStart = c.gateStart;
        in.GateStop = c.gateStop;
        const MainLayout l = ComputeMainLayout(in);
        // A time maps linearly onto the width, 40 + 0.25 * 800 = 240 for 0.25 ns, and times
        // outside the axis stop at its ends: 2 ns lands on 840, -1 ns on 40.
        EXPECT_EQ(T(l, C::GateL).Left, c.left) << c.gateStart;
        EXPECT_EQ(T(l, C::GateR).Left, c.right) << c.gateStop;
        EXPECT_EQ(T(l, C::GateL).Top, 30);
        EXPECT_EQ(T(l, C::GateL).Height, 400);
        // The labels above the diagram, the right one kept inside it.
        EXPECT_EQ(T(l, C::LGL).Left, c.left);
        EXPECT_EQ(T(l, C::LGL).Top, 30 - 16);
        // The label is 60 wide, so its left edge goes no further than 780; with the mark at 640 it
        // simply follows the mark.
        EXPECT_EQ(T(l, C::LGR).Left, std::min(840 - 60, c.right));
    }
    // Without a time axis the marks stay where they were; only their height follows.
    MainLayoutInputs in = DiagramAt(30, 800, 400);
    // An axis of zero length leaves nothing to divide by, so no position can be computed from the
    // gate times.
    in.TStart = in.TStop = 1e-9;
    in.GateStart = 2.5e-10;
    const MainLayout l = ComputeMainLayout(in);
    EXPECT_EQ(T(l, C::GateL).Left, kLayoutKeep);
    EXPECT_EQ(T(l, C::GateR).Left, kLayoutKeep);
    EXPECT_EQ(T(l, C::GateL).Height, 400);
    EXPECT_FALSE(T(l, C::LGL).SetsBounds());
}

TEST(MainWindowLayout, LcrReadoutScalesWithTheDiagramAndTheScreen) {
    struct Case {
        int width, height, ppi, size;
    };
    // The size depends on both sides of the diagram as well as on the screen's resolution, and a
    // tiny diagram yields 0, not a minimum of 1.
    for (const Case& c : {Case{800, 400, 96, 33}, Case{400, 800, 120, 28}, Case{400, 400, 72, 40},
                          Case{10, 10, 96, 0}}) {
        MainLayoutInputs in = DiagramAt(30, c.width, c.height);
        in.ScreenPPI = c.ppi;
        const MainLayout l = ComputeMainLayout(in);
        EXPECT_EQ(T(l, C::L_LCR).FontSize, c.size) << c.width << "x" << c.height << " " << c.ppi;
        // Centred both ways (60 x 16).
        EXPECT_EQ(T(l, C::L_LCR).Left, 40 + c.width / 2 - 30);
        // Half the label's size is taken off the diagram's middle: for 800 x 400 the label starts
        // at 410, 222.
        EXPECT_EQ(T(l, C::L_LCR).Top, 30 + c.height / 2 - 8);
    }
}

TEST(MainWindowLayout, PanelsGoToTheChosenCornerOfTheDiagram) {
    struct Case {
        int pos;
        int left, top; // of the 200 x 150 generator panel; P1 at 40, 30, 800 x 400
    };
    // Positions 0 to 3 run top left, top right, bottom left, bottom right. At the right and bottom
    // the panel stays one pixel inside: 840 - 200 - 1 = 639 and 430 - 150 - 1 = 279. Any other
    // position leaves the panel where it is.
    for (const Case& c : {Case{0, 40, 30}, Case{1, 639, 30}, Case{2, 40, 279}, Case{3, 639, 279},
                          Case{5, kLayoutKeep, kLayoutKeep}, Case{-1, kLayoutKeep, kLayoutKeep}}) {
        MainLayoutInputs in = DiagramAt(30, 800, 400);
        in.SigGenPos = c.pos;
        in.FMeterPos = c.pos;
        const MainLayout l = ComputeMainLayout(in);
        EXPECT_EQ(T(l, C::GroupSigGen).Left, c.left) << c.pos;
        EXPECT_EQ(T(l, C::GroupSigGen).Top, c.top) << c.pos;
        if (c.pos == 3) { // the 180 x 120 frequency-meter panel
            EXPECT_EQ(T(l, C::GroupFMeter).Left, 840 - 180 - 1);
            EXPECT_EQ(T(l, C::GroupFMeter).Top, 430 - 120 - 1);
        }
    }
}

TEST(MainWindowLayout, GeneratorPanelShowsWhatTheInstrumentOffers) {
    struct Case {
        bool levels, modulation, pulse;
        int panelHeight;        // kLayoutKeep: left as it is
        int modHeight;          // of GroupMod
        const char* modCaption; // nullptr: not set
        const char* amCaption;
    };
    // The panel ends 10 pixels below the lowest group on show: the frequency group at 60, the
    // level group at 110, or the modulation group. That last one is first resized to 10 below its
    // own lowest control, 70 or 90 with pulse, so the panel must use the new height of 80 or 100
    // and not the 40 given below.
    for (const Case& c :
         {Case{false, false, false, 60 + 10, kLayoutKeep, nullptr, nullptr},
          Case{true, false, false, 110 + 10, kLayoutKeep, nullptr, nullptr},
          Case{true, true, false, 120 + 80 + 10, 70 + 10, "Sine Wave Modulation", "AM"},
          Case{true, true, true, 120 + 100 + 10, 90 + 10, "Modulation", "AM Sine"}}) {
        MainLayoutInputs in = DiagramAt(30, 800, 400);
        in.PowerLevelsAvailable = c.levels;
        in.ModulationAvailable = c.modulation;
        in.ModMode3Available = c.pulse;
        Give(in, C::GroupRFFreq, 5, 15, 190, 45); // bottom 60
        Give(in, C::GroupTX, 5, 65, 190, 45);     // bottom 110
        Give(in, C::GroupMod, 5, 120, 190, 40);   // top 120
        Give(in, C::EFM, 5, 50, 100, 20);         // bottom 70
        Give(in, C::TrackDC, 5, 70, 100, 20);     // bottom 90
        Give(in, C::RadioAM, 5, 20, 50, 16);
        const MainLayout l = ComputeMainLayout(in);
        EXPECT_EQ(T(l, C::GroupSigGen).Height, c.panelHeight) << c.levels << c.modulation;
        EXPECT_EQ(T(l, C::GroupMod).Height, c.modHeight);
        // Visible is compared with 1 and 0 as a number, while SetCaption separately tells whether
        // the caption is to be applied at all.
        EXPECT_EQ(T(l, C::GroupMod).Visible, c.modulation ? 1 : 0);
        EXPECT_EQ(T(l, C::GroupTX).Visible, c.levels ? 1 : 0);
        EXPECT_EQ(l.PowerLevelsItemVisible, c.levels);
        EXPECT_EQ(T(l, C::RadioAM).SetCaption, c.amCaption != nullptr);
        // Without modulation no captions are set, so their texts and the pulse controls are
        // checked just for the cases that have it.
        if (c.amCaption) {
            EXPECT_EQ(T(l, C::GroupMod).Caption, c.modCaption);
            EXPECT_EQ(T(l, C::RadioAM).Caption, c.amCaption);
            EXPECT_EQ(T(l, C::RadioPulse).Visible, c.pulse ? 1 : 0);
            EXPECT_EQ(T(l, C::CMon).Visible, c.pulse ? 1 : 0);
        }
    }
}

TEST(MainWindowLayout, TooSmallAWindowStillGivesTheDiagramsAPixel) {
    // DiagramAt supplies sensible boxes; the client size is then cut below what they need. The
    // width would be 60 - 92 = -32 and the height 90 - 132 = -42, and the two are limited
    // differently: width to 0, height to 1.
    MainLayoutInputs in = DiagramAt(30, 800, 400);
    in.ClientWidth = 60;
    in.ClientHeight = 90;
    const MainLayout l = ComputeMainLayout(in);
    EXPECT_EQ(T(l, C::PaintBox1).Height, 1);
    EXPECT_EQ(T(l, C::PaintBox1).Width, 0); // nothing left beside the label columns
    EXPECT_EQ(T(l, C::PaintBox2).Width, 1);
    EXPECT_EQ(T(l, C::PaintBox2).Height, 1);
    // One less than the square's side of 1.
    EXPECT_EQ(l.SmithWidthPx, 0);
    EXPECT_EQ(T(l, C::LOverload).FontSize, 0); // the window gives it 1 point
}

TEST(MainWindowLayout, PointSpacingSpreadsThePointsOverTheWidth) {
    struct Case {
        int points;
        double spacing; // P1 width 800
    };
    // The width is divided by the number of gaps, points - 1, but by no less than 1: 0 and 1
    // points both give 800 rather than a negative or infinite spacing.
    for (const Case& c : {Case{1, 800}, Case{2, 800}, Case{201, 4}, Case{801, 1}, Case{0, 800}}) {
        MainLayoutInputs in = DiagramAt(30, 800, 400);
        in.NPoints = c.points;
        EXPECT_DOUBLE_EQ(ComputeMainLayout(in).PointSpacingX, c.spacing) << c.points;
    }
}

TEST(MainWindowLayout, ReferenceLabelsOfEnabledTracesNarrowTheDiagram) {
    // The client size stays the one made for an 800-pixel diagram with the standard labels, so
    // whatever a wider label column gains is taken from the diagram.
    const MainLayoutInputs base = DiagramAt(30, 800, 400);
    MainLayoutInputs in = base;
    Give(in, RefLabelOf(4), 0, 0, 120, 28);
    EXPECT_EQ(T(ComputeMainLayout(in), C::PaintBox1).Width, 800); // trace 4 is off
    in.TraceEnabled[4] = true;
    const MainLayout l = ComputeMainLayout(in);
    // The column is as wide as the widest label among the enabled traces, 120 against 50, not the
    // sum of the two.
    EXPECT_EQ(l.RefColumnWidth, 120);
    EXPECT_EQ(T(l, C::PaintBox1).Width, 800 - (120 - 50));
    // A wide scale label of an enabled trace moves the diagram's left edge instead.
    in = base;
    Give(in, ScaleLabelOf(2), 0, 0, 70, 14);
    in.TraceEnabled[2] = true;
    const MainLayout s = ComputeMainLayout(in);
    // The widest enabled scale label plus 2 pixels gives 72, which is 32 more than before; the
    // right edge stays, so the width loses those 32.
    EXPECT_EQ(s.DiagramLeft, 72);
    EXPECT_EQ(T(s, C::PaintBox1).Left, 72);
    EXPECT_EQ(T(s, C::PaintBox1).Width, 800 - 32);
    EXPECT_EQ(T(s, ScaleLabelOf(2)).Top, 60);
}

TEST(MainWindowLayout, MarkerReadoutsStayRightOfTheDiagramsLeftEdge) {
    struct Case {
        int marCapLeft, result;
    };
    // DiagramLeft 40.
    for (const Case& c : {Case{54, 54}, Case{41, 41}, Case{40, 41}, Case{10, 41}}) {
        MainLayoutInputs in = DiagramAt(30, 800, 400);
        in.MarCapLeft = c.marCapLeft;
        // The readouts keep their wanted position as long as it is at least one pixel right of the
        // diagram's left edge; 40 and 10 are both raised to 41.
        EXPECT_EQ(ComputeMainLayout(in).MarCapLeft, c.result) << c.marCapLeft;
    }
    // Without the zoom label the scale labels alone decide.
    MainLayoutInputs in = DiagramAt(30, 800, 400);
    // The zoom label reaches to 32 and would hold the edge further right; with it gone, the
    // 20-pixel scale label plus 2 decides.
    in.Box(C::LabelZoom).Exists = false;
    Give(in, ScaleLabelOf(1), 0, 0, 20, 14);
    EXPECT_EQ(ComputeMainLayout(in).DiagramLeft, 22);
}

TEST(MainWindowLayout, IndicatorsLineUpFromTheDiagramsRightEdge) {
    struct Case {
        bool logging, post;
        int postLeft, debugLeft; // P1 right edge 840; LLogging, LPost, LDebug 60 wide
    };
    // An indicator takes up a place in the row just when its function is on. Each place costs its
    // 60 pixels and a gap of 1, so the debug label goes from 780 to 719 with one function on and
    // to 658 with both.
    for (const Case& c : {Case{false, false, 780, 780}, Case{true, false, 719, 719},
                          Case{false, true, 780, 719}, Case{true, true, 719, 658}}) {
        MainLayoutInputs in = DiagramAt(30, 800, 400);
        in.DataLoggingOn = c.logging;
        in.PostProcessingOn = c.post;
        in.PostThreadsActive = 2;
        const MainLayout l = ComputeMainLayout(in);
        EXPECT_EQ(T(l, C::LLogging).Left, 780);
        EXPECT_EQ(T(l, C::LPost).Left, c.postLeft) << c.logging << c.post;
        EXPECT_EQ(T(l, C::LDebug).Left, c.debugLeft) << c.logging << c.post;
        // The caption is set with post-processing off as well, as the first two cases show.
        EXPECT_EQ(T(l, C::LPost).Caption, "PostProcessing activated! #Threads= 2");
    }
}

TEST(MainWindowLayout, TraceCheckBoxesInTwoRowsBesideTheLists) {
    MainLayoutInputs in = DiagramAt(30, 800, 400);
    for (int t = 1; t <= 6; ++t) {
        // Two traces share a column, the integer division giving 200 for traces 1 and 2, 350 for 3
        // and 4, 500 for 5 and 6.
        const int left = 200 + (t - 1) / 2 * 150;
        Give(in, TraceCheckBoxOf(t), left, 0, 17, 18);
        Give(in, TraceSourceLabelOf(t), left + 18, 0, 30, 14);
        Give(in, TraceDisplayLabelOf(t), left + 60, 0, 24, 14);
    }
    const MainLayout l = ComputeMainLayout(in);
    const int fromTop = T(l, C::ComboFrom).Top;
    for (int j = 1; j <= 3; ++j) {
        // Even traces form the lower row, centred on the 22-pixel list; odd ones sit one box
        // height and 4 pixels above. The boxes' own tops are given as 0 and play no part.
        const int lower = fromTop + (22 - 18) / 2;
        EXPECT_EQ(T(l, TraceCheckBoxOf(2 * j)).Top, lower) << j;
        EXPECT_EQ(T(l, TraceCheckBoxOf(2 * j - 1)).Top, lower - 18 - 4) << j;
        // The labels level with their boxes; the lower source label right of its box.
        EXPECT_EQ(T(l, TraceSourceLabelOf(2 * j)).Top, lower + 2);
        EXPECT_EQ(T(l, TraceDisplayLabelOf(2 * j - 1)).Top, lower - 22 + 2);
        // The label moves from the given 218 to 219, two pixels past its 17-pixel box, while the
        // upper row's label keeps its place.
        EXPECT_EQ(T(l, TraceSourceLabelOf(2 * j)).Left, 200 + (j - 1) * 150 + 17 + 2);
        EXPECT_EQ(T(l, TraceSourceLabelOf(2 * j - 1)).Left, kLayoutKeep);
        EXPECT_EQ(T(l, TraceCheckBoxOf(2 * j)).Left, kLayoutKeep); // the columns stay
    }
}

TEST(MainWindowLayout, StorageScreenKeepsItsPicturesOnlyWhenOnAndOfTheDiagramsSize) {
    struct Case {
        bool on;
        int storeWidth;
        bool cleared;
    };
    // The pictures survive only if the storage screen is on and their size still equals the
    // diagram's; 700 against 800, or a switched-off screen, clears them.
    for (const Case& c : {Case{true, 800, false}, Case{true, 700, true}, Case{false, 800, true}}) {
        MainLayoutInputs in = DiagramAt(30, 800, 400);
        in.StorageScreen = c.on;
        Give(in, C::Store, 0, 0, c.storeWidth, 400);
        Give(in, C::SStore, 0, 0, 400, 400);
        const MainLayout l = ComputeMainLayout(in);
        EXPECT_EQ(l.ClearStorage, c.cleared) << c.on << " " << c.storeWidth;
        EXPECT_EQ(T(l, C::Store).Left, 40);
        EXPECT_EQ(T(l, C::SStore).Left, 240);
        // A new size is set just together with clearing; otherwise the images keep theirs, though
        // they are still moved to the diagrams.
        EXPECT_EQ(T(l, C::Store).Width, c.cleared ? 800 : kLayoutKeep);
        EXPECT_EQ(T(l, C::SStore).Height, c.cleared ? 400 : kLayoutKeep);
    }
    // Without the storage images nothing is cleared.
    EXPECT_FALSE(ComputeMainLayout(DiagramAt(30, 800, 400)).ClearStorage);
}

TEST(MainWindowLayout, BackgroundsStackByThePicturesPosition) {
    MainLayoutInputs in = DiagramAt(30, 800, 400);
    // Position 0 puts the custom picture third in the order, position 1 moves it to the front of
    // the array.
    in.svg_pos = 0;
    EXPECT_EQ(ComputeMainLayout(in).BackOrder[2], C::ImageCust);
    in.svg_pos = 1;
    const MainLayout l = ComputeMainLayout(in);
    EXPECT_EQ(l.BackOrder[0], C::ImageCust);
    EXPECT_EQ(l.BackOrder[3], C::ImageBack);
    EXPECT_EQ(T(l, C::ImageBack).Visible, 0);
    in.ScreenBackIsButtonFace = false;
    EXPECT_EQ(T(ComputeMainLayout(in), C::ImageBack).Visible, 1);
}

TEST(MainWindowLayout, ReverseSizesGiveTheDiagramExactly) {
    struct Case {
        int width, height, scale, ref, zoomRight, fr, status;
    };
    // The cases make different parts decide the size: the scale label, then a zoom label reaching
    // further than it, then missing labels and rows of zero height. If the forward and reverse
    // calculations treat one of them differently, the diagram is off by that amount.
    for (const Case& c : {Case{501, 301, 38, 50, 32, 14, 20}, Case{640, 480, 10, 0, 60, 16, 22},
                          Case{1, 1, 0, 90, 0, 0, 0}, Case{3000, 1500, 70, 70, 32, 13, 24}}) {
        MainLayoutInputs in = DiagramAt(23, 10, 10);
        Give(in, ScaleLabelOf(1), 0, 0, c.scale, 14);
        in.Box(RefLabelOf(1)).Exists = c.ref > 0;
        in.Box(RefLabelOf(1)).Width = c.ref;
        in.Box(C::LabelZoom).Exists = c.zoomRight > 0;
        // The zoom label starts at 2, so this width makes it end at zoomRight. In the 1 x 1 case
        // that is -2, which must not count because the label is marked absent.
        in.Box(C::LabelZoom).Width = c.zoomRight - 2;
        in.Box(C::Labelfr).Height = c.fr;
        in.Box(C::StatusBar1).Height = c.status;
        // Computed again because the sizes from DiagramAt belong to the boxes before these
        // changes.
        in.ClientWidth = ClientWidthForDiagram(in, c.width);
        in.ClientHeight = ClientHeightForDiagram(in, c.height);
        const MainLayout l = ComputeMainLayout(in);
        EXPECT_EQ(T(l, C::PaintBox1).Width, c.width) << c.width << "x" << c.height;
        EXPECT_EQ(T(l, C::PaintBox1).Height, c.height) << c.width << "x" << c.height;
    }
}

TEST(MainWindowLayout, ControlsAreKeyedByTheirObjectNames) {
    // Walks the enumeration as consecutive values from 0, so a control added without a name, or
    // with the name of another, fails here.
    for (int i = 0; i < kLayoutControlCount; ++i) {
        const auto c = static_cast<LayoutControl>(i);
        // This starts as value 0, itself a valid control, so the returned flag has to be checked
        // before the value means anything.
        LayoutControl found{};
        ASSERT_TRUE(FindLayoutControl(LayoutControlName(c), found)) << i;
        EXPECT_EQ(found, c);
    }
    EXPECT_EQ(LayoutControlName(RefLabelOf(3)), "RefLabel3");
    EXPECT_EQ(LayoutControlName(TraceDisplayLabelOf(6)), "TraceDisplayLabel6");
    EXPECT_EQ(LayoutControlName(C::RefLine_), "RefLine_");
    LayoutControl none{};
    EXPECT_FALSE(FindLayoutControl("PaintBox3", none));
}

} // namespace
