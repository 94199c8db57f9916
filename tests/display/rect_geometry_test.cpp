#include "core/rounding.h"
#include "display/grids.h"
#include "display/rect_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace display;

TEST(RectGeometry, ValuesMapToRowsWithTheFullHeightAndBack) {
    struct Case {
        double perDiv, ref, refPos;
        int divs, H;
        double v;
        int row;
    } cases[] = {
        {10, -20, 5, 10, 201, -20, 100}, // 100.5 rounds half to even
        {10, -20, 5, 10, 200, -20, 100}, // the reference in the middle
        {10, -20, 5, 10, 200, 30, 0},    // five divisions up: the top row
        {10, -20, 5, 10, 200, -70, 200}, // five down: row H itself (factor H, not H - 1)
        {10, -20, 5, 10, 200, -25, 110}, // half a division down
        {0.5, 1, 0, 8, 400, 3, 200},     // reference at the bottom
        {0.5, 1, 0, 8, 400, 5, 0},         {2, 0, 10, 10, 100, -1, 5}, // reference at the top
        {10, 0, 5, 10, 200, 1e6, -100},                                // far above: clamped
        {10, 0, 5, 10, 200, -1e300, 10000}                             // far below: clamped
    };
    for (const Case& c : cases) {
        const YMap m = VerticalMap(c.perDiv, c.ref, c.refPos, c.divs);
        EXPECT_EQ(ValueToRow(c.v, m, c.H), c.row) << c.v << " at H " << c.H;
    }
    // With H = 201 and the reference 5 of 10 divisions up, row 100 reads the reference back
    // exactly.
    EXPECT_EQ(PixelToValue(100, 10, -20, 5, 10, 201), -20);
    EXPECT_EQ(PixelToValue(0, 10, -20, 5, 10, 201), 30);
    EXPECT_EQ(PixelToValue(200, 10, -20, 5, 10, 201), -70);
}

TEST(RectGeometry, ZeroPerDivisionPutsZeroOnTheTopRowAndAllElseOutside) {
    const YMap m = VerticalMap(0, 5, 5, 10);
    EXPECT_EQ(ValueToRow(0, m, 300), 0);
    EXPECT_EQ(ValueToRow(1e-3, m, 300), 10000);
    EXPECT_EQ(ValueToRow(-1e-3, m, 300), -100);
}

TEST(RectGeometry, FailingValuesAreToldApart) {
    const YMap m = VerticalMap(1e-300, 0, 5, 10);
    double row = 0;
    EXPECT_TRUE(RowFraction(1, VerticalMap(10, 0, 5, 10), 200, row));
    EXPECT_FALSE(RowFraction(1e300, m, 200, row)); // overflows
    EXPECT_FALSE(RowFraction(std::numeric_limits<double>::quiet_NaN(), m, 200, row));
    EXPECT_FALSE(RowFraction(std::numeric_limits<double>::infinity(), m, 200, row));
}

TEST(RectGeometry, MarkerCaptionsStayInsideVertically) {
    // value, row: the marker follows the value inside, stops at the edges outside.
    EXPECT_EQ(MarkerValueToRow(-20, 10, -20, 5, 10, 201), 100);
    EXPECT_EQ(MarkerValueToRow(1e9, 10, -20, 5, 10, 201), 0);
    EXPECT_EQ(MarkerValueToRow(-1e9, 10, -20, 5, 10, 201), 201);
    EXPECT_EQ(MarkerValueToRow(std::nan(""), 10, -20, 5, 10, 201), 201);
    EXPECT_EQ(MarkerValueToRow(1, 0, 0, 5, 10, 201), 0); // no scale: at the top
}

TEST(RectGeometry, PointsSpreadOverTheWholeWidth) {
    EXPECT_EQ(PointToColumn(0, 1, 640), 0);
    EXPECT_EQ(PointToColumn(0, 2, 640), 0);
    EXPECT_EQ(PointToColumn(1, 2, 640), 640);
    EXPECT_EQ(PointToColumn(100, 201, 640), 320);
    EXPECT_EQ(PointToColumn(1, 201, 640), 3); // 3.2
    EXPECT_EQ(PointToColumn(5, 9, 3), 2);     // 1.875
    EXPECT_EQ(PointToColumn(3, 9, 3), 1);     // 1.125
}

TEST(RectGeometry, PlotSpacePointsSitAtTheirOwnFrequencies) {
    // Linear axis 1..11 MHz, a plot space of 5 points over 640 pixels.
    EXPECT_DOUBLE_EQ(PlotPointPosition(6e6, 1e6, 11e6, 1, 5), 2);
    EXPECT_EQ(PositionToColumn(PlotPointPosition(6e6, 1e6, 11e6, 1, 5), 5, 640), 320);
    EXPECT_EQ(PositionToColumn(PlotPointPosition(21e6, 1e6, 11e6, 1, 5), 5, 640), 1280);
    // Logarithmic axis 10 Hz..1 kHz: 100 Hz in the middle; 0 Hz has no place and lands on -100.
    EXPECT_NEAR(PlotPointPosition(100, 10, 1000, 2, 3), 1, 1e-12);
    EXPECT_EQ(PlotPointPosition(0, 10, 1000, 2, 3), kNoPosition);
    EXPECT_EQ(PositionToColumn(PlotPointPosition(0, 10, 1000, 2, 3), 3, 640), -100);
    // Zero span: no place either.
    EXPECT_EQ(PlotPointPosition(5e6, 5e6, 5e6, 1, 3), kNoPosition);
}

TEST(RectGeometry, PixelsBackToFrequencyAndTime) {
    std::vector<double> f(101);
    for (size_t k = 0; k < f.size(); ++k)
        f[k] = 1e6 + 1e5 * static_cast<double>(k);
    SweepAxis a;
    a.NPoints = 101;
    a.Freq = f;
    a.SweepType = 1;
    a.DispFStart = 2e6;
    a.DispFStop = 6e6;
    a.NPointsDisplay = 41;
    a.ZoomFirstPoint = 10;
    a.Width = 401;
    EXPECT_EQ(PixelToFrequency(a, 0), 2e6);
    EXPECT_EQ(PixelToFrequency(a, 400), 6e6);
    EXPECT_DOUBLE_EQ(PixelToFrequency(a, 100), 3e6);
    EXPECT_EQ(PixelToFrequency(a, -5), 2e6);
    EXPECT_DOUBLE_EQ(PixelToTime(50, 0, 1e-8, 101), 5e-9);
    EXPECT_EQ(FrequencyToPointIndex(a, 3.46e6), 25);
}

TEST(RectGeometry, MarkerPositionOnTheAxisBySweepAndZoom) {
    std::vector<double> f(11);
    for (size_t k = 0; k < f.size(); ++k)
        f[k] = 1e6 * static_cast<double>(k + 1);
    SweepAxis a;
    a.NPoints = 11;
    a.Freq = f;
    a.Width = 500;

    SweepAxis listed = a;
    listed.SweepType = 3;
    listed.DispFStart = 1e6;
    listed.DispFStop = 11e6;
    listed.NPointsDisplay = 11;
    EXPECT_DOUBLE_EQ(MarkerDisplayIndex(listed, 99e6, 0.35), 3.5); // relX, not the frequency
    listed.InZoom = true;
    listed.ZoomFirstPoint = 2;
    listed.NPointsDisplay = 4;
    EXPECT_DOUBLE_EQ(MarkerDisplayIndex(listed, 0, 0.35), 1.5);
    EXPECT_DOUBLE_EQ(MarkerDisplayIndex(listed, 0, 0.9), 3); // limited to the slice
    EXPECT_DOUBLE_EQ(MarkerDisplayIndex(listed, 0, 0.0), 0);

    SweepAxis zeroSpan = a;
    zeroSpan.SweepType = 1;
    zeroSpan.DispFStart = zeroSpan.DispFStop = 5e6;
    zeroSpan.NPointsDisplay = 11;
    EXPECT_DOUBLE_EQ(MarkerDisplayIndex(zeroSpan, 4.25, 0), 4.25); // a point index
    EXPECT_DOUBLE_EQ(MarkerDisplayIndex(zeroSpan, 40, 0), 10);

    SweepAxis linear = a;
    linear.SweepType = 1;
    linear.DispFStart = 3e6;
    linear.DispFStop = 7e6;
    linear.ZoomFirstPoint = 2;
    linear.NPointsDisplay = 5;
    const double p = MarkerDisplayIndex(linear, 4.5e6, 0.9);
    EXPECT_DOUBLE_EQ(p, 1.5);
    EXPECT_EQ(MarkerColumn(p, 5, 500), 188); // 187.5 to even
    EXPECT_EQ(MarkerColumn(0, 1, 500), 0);
}

TEST(RectGeometry, ScalesFittedToAValueRange) {
    struct Case {
        double bottom, top, refPos;
        int divs;
        double perDiv, ref;
    } cases[] = {
        {-83.2, -3.7, 10, 10, 8, -3}, // 7.95 -> 8 (79.5 tenths to even); -3.2 -> -3
        {-83.2, -3.7, 0, 10, 8, -83}, // reference at the bottom
        {0, 1, 5, 10, 0.1, 0.5},       {-1, 1, 5, 5, 0.4, 1}, // 5 divisions (radial)
        {0, 0.123456, 0, 10, 0.01, 0},                        // below 1: one digit kept
    };
    for (const Case& c : cases) {
        const FittedScale s = FitScale(c.bottom, c.top, c.divs, c.refPos);
        EXPECT_NEAR(s.YPerDiv, c.perDiv, 1e-12) << c.bottom << ".." << c.top;
        EXPECT_NEAR(s.YRefLevel, c.ref, 1e-12) << c.bottom << ".." << c.top;
    }
    const FittedScale exact = FitScaleExact(-1, 0.234567, 5, 2);
    EXPECT_DOUBLE_EQ(exact.YPerDiv, 1.234567 / 5);
    EXPECT_DOUBLE_EQ(exact.YRefLevel, -0.506); // -0.5061732 to 3 digits
}

} // namespace

namespace {

TEST(RectGeometryOfTraces, FittingWritesTheTraceScaleAndKeepsItsReferencePosition) {
    const TraceSettings saved = traces();
    const int savedDivs = gridSettings().yDivs;
    gridSettings().yDivs = 10;
    traces().YRefPos[3] = 10;
    traces().rDivs = 5;
    FitScaleToRange(3, -83.2, -3.7);
    EXPECT_EQ(traces().YPerDiv[3], 8);
    EXPECT_EQ(traces().YRefLevel[3], -3);
    EXPECT_EQ(traces().YRefPos[3], 10);
    FitRadialScaleToRange(3, 0, 2);
    EXPECT_DOUBLE_EQ(traces().YPerDiv[3], 0.4);
    // No divisions: the scale stays as it was.
    gridSettings().yDivs = 0;
    FitScaleToRange(3, 0, 1);
    EXPECT_DOUBLE_EQ(traces().YPerDiv[3], 0.4);
    // Trace numbers outside 1..6 touch nothing.
    FitScaleToRange(7, 0, 1);
    EXPECT_EQ(PixelToValue(0, 5), 0);
    traces() = saved;
    gridSettings().yDivs = savedDivs;
}

} // namespace
