/*
 * Tests the conversions between sweep points, frequencies, axis fractions, pixels, angles and
 * seconds, and the saving and loading of marker settings. The frequency conversions read a
 * SweepAxis, mostly built by AxisOf and then narrowed or switched field by field. Sweep type 1 is
 * linear, 2 logarithmic and 3 a list with free spacing, and the type decides what happens to a
 * value between two points. The settings tests go through files in a temporary folder, where the
 * writer has to commit before the file is read back.
 */
#include "core/settings_file.h"
#include "display/markers.h"
#include "display/rect_geometry.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace display;

constexpr double kPi = std::numbers::pi;

// An unzoomed axis over the given frequencies.
// The axis views f, which must outlive it.
SweepAxis AxisOf(const std::vector<double>& f, int sweepType) {
    // f must hold at least one frequency, since front() and back() are read. The width of 1001
    // makes the pixel column equal to the axis fraction times 1000.
    SweepAxis a;
    a.NPoints = static_cast<int>(f.size());
    a.Freq = f;
    a.SweepType = sweepType;
    a.FStart = f.front();
    a.FStop = f.back();
    a.DispFStart = f.front();
    a.DispFStop = f.back();
    a.NPointsDisplay = a.NPoints;
    a.Width = 1001;
    return a;
}

// At namespace scope these lists outlive the axes that view them. kListed is unevenly spaced, so
// an answer by index differs from an interpolated one.
const std::vector<double> kLinear = {1e6, 2e6, 3e6, 4e6, 5e6, 6e6, 7e6, 8e6, 9e6, 10e6, 11e6};
const std::vector<double> kListed = {1e6, 1.5e6, 4e6, 4.5e6, 9e6, 20e6};
const std::vector<double> kDecades = {1, 10, 100, 1000};
const std::vector<double> kFromTen = {10, 100, 1000};

TEST(MarkerConversions, PointToFrequencyBySweepType) {
    // Zero has no logarithm, so the axis runs from 1 Hz to 10 kHz over four intervals and point 2
    // is 10^2 = 100 Hz.
    const std::vector<double> logFromZero = {0, 10, 100, 1000, 10000};
    struct Case {
        const char* what;
        SweepAxis axis;
        double x;
        double expected;
    } cases[] = {
        {"linear between points", AxisOf(kLinear, 1), 2.5, 3.5e6},
        {"beyond the last point", AxisOf(kLinear, 1), 12, 11e6},
        {"before the first point", AxisOf(kLinear, 1), -3, 1e6},
        {"log from 0 Hz interpolates from 1 Hz", AxisOf(logFromZero, 2), 2, 100},
        {"log from 0 Hz: x = 0 is the start itself", AxisOf(logFromZero, 2), 0, 0},
        {"listed rounds half to even (1.5 -> 2)", AxisOf(kListed, 3), 1.5, 4e6},
        {"listed rounds half to even (2.5 -> 2)", AxisOf(kListed, 3), 2.5, 4e6},
        {"listed 3.6 -> 4", AxisOf(kListed, 3), 3.6, 9e6},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PointToFrequency(c.axis, c.x), c.expected, 1e-6) << c.what;

    // The Brix hardware interpolates between its own start and stop frequencies.
    SweepAxis brix = AxisOf(kLinear, 1);
    brix.Brix = true;
    brix.FStart = 0;
    brix.FStop = 100;
    // Point 5 of 0..10 is halfway from FStart 0 to FStop 100; the megahertz values in Freq play no
    // part.
    EXPECT_DOUBLE_EQ(PointToFrequency(brix, 5), 50);
    // Equal ends on a non-listed sweep: the start frequency everywhere.
    const std::vector<double> flat(5, 7e6);
    EXPECT_EQ(PointToFrequency(AxisOf(flat, 1), 2.2), 7e6);
}

TEST(MarkerConversions, FrequencyToPointBySweepType) {
    // On a listed sweep the answer is the first point not below f, so 2 MHz gives index 2 (4 MHz).
    // PointToFrequency instead rounds to the nearest index, so the two are not inverse between
    // points. The cases beyond either end are held at the first or last point.
    struct Case {
        const char* what;
        SweepAxis axis;
        double f;
        double expected;
    } cases[] = {
        {"listed between two points: the higher", AxisOf(kListed, 3), 2e6, 2},
        {"listed just above a point: the higher", AxisOf(kListed, 3), 4.0000001e6, 3},
        {"listed equal to a point: that point", AxisOf(kListed, 3), 4.5e6, 3},
        {"listed equal to the first", AxisOf(kListed, 3), 1e6, 0},
        {"listed above the last", AxisOf(kListed, 3), 50e6, 5},
        {"linear", AxisOf(kLinear, 1), 3.5e6, 2.5},
        {"linear below the start", AxisOf(kLinear, 1), 0, 0},
        {"log", AxisOf(kDecades, 2), 100, 2},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FrequencyToPoint(c.axis, c.f), c.expected, 1e-9) << c.what;

    // The Brix hardware maps f to its hardware frequency first.
    SweepAxis brix = AxisOf(kLinear, 1);
    brix.Brix = true;
    brix.fScale = 2;
    brix.fOffset = 1e6;
    // The hardware frequency is f · fScale + fOffset: 2 · 2 + 1 = 5 MHz, which is point 4. In the
    // next check 2.2 MHz becomes 5.4 MHz, point 4.4, and the index is 4.
    EXPECT_NEAR(FrequencyToPoint(brix, 2e6), 4, 1e-9); // 5 MHz
    EXPECT_EQ(FrequencyToPointIndex(brix, 2.2e6), 4);
    // Nothing to map onto: 0.
    EXPECT_EQ(FrequencyToPoint(SweepAxis{}, 5e6), 0);
    // -1 lets the caller tell "no point" from index 0, which FrequencyToPoint does not.
    EXPECT_EQ(FrequencyToPlotPoint(SweepAxis{}, {}, 5e6), -1);
}

TEST(MarkerConversions, DisplayPointsCountFromTheFirstShownPoint) {
    SweepAxis listed = AxisOf(kListed, 3);
    listed.ZoomFirstPoint = 2;
    listed.NPointsDisplay = 3; // 4, 4.5, 9 MHz
    listed.DispFStart = 4e6;
    listed.DispFStop = 9e6;
    listed.InZoom = true;
    // 4.2 MHz goes up to 4.5 MHz at index 3, and 3 - 2 = 1. For 1 MHz the difference would be 0 -
    // 2, which is held at 0.
    EXPECT_EQ(FrequencyToDisplayPoint(listed, 4.2e6), 1);
    EXPECT_EQ(FrequencyToDisplayPoint(listed, 9e6), 2);
    EXPECT_EQ(FrequencyToDisplayPoint(listed, 1e6), 0);

    SweepAxis linear = AxisOf(kLinear, 1);
    linear.ZoomFirstPoint = 4;
    linear.NPointsDisplay = 5;
    linear.DispFStart = 5e6;
    linear.DispFStop = 9e6;
    // A linear sweep keeps the fraction: point 5.5 of the whole sweep less the first shown point,
    // 4.
    EXPECT_DOUBLE_EQ(FrequencyToDisplayPoint(linear, 6.5e6), 1.5);
}

TEST(MarkerConversions, ListedFractionsAndFrequenciesAreInverseOnTheShownPoints) {
    SweepAxis a = AxisOf(kListed, 3);
    a.ZoomFirstPoint = 1;
    a.NPointsDisplay = 4; // 1.5, 4, 4.5, 9 MHz
    a.DispFStart = 1.5e6;
    a.DispFStop = 9e6;
    // Listed points are spread evenly by index, whatever their distance in hertz, so the four
    // shown ones sit at 0, 1/3, 2/3 and 1.
    for (int i = 1; i <= 4; ++i) {
        const double fraction = (i - 1) / 3.0;
        const double f = FractionToFrequency(a, fraction);
        EXPECT_EQ(f, kListed[static_cast<size_t>(i)]) << i;
        EXPECT_DOUBLE_EQ(FrequencyToFraction(a, f), fraction) << i;
    }
    // Index 5 holds 20 MHz outside the shown range; rounding a fraction too far would return it.
    for (double x = 0; x < 1; x += 0.01)
        EXPECT_LE(FractionToFrequency(a, x), 9e6) << x;
    // The first of equally near points.
    EXPECT_DOUBLE_EQ(FrequencyToFraction(a, 4.25e6), 1.0 / 3);
}

TEST(MarkerConversions, FractionsAndPixelsOfLinearAndLogAxes) {
    SweepAxis lin = AxisOf(kLinear, 1);
    EXPECT_DOUBLE_EQ(FractionToFrequency(lin, 0.25), 3.5e6);
    EXPECT_DOUBLE_EQ(FrequencyToFraction(lin, 3.5e6), 0.25);
    EXPECT_EQ(FrequencyToFraction(lin, 50e6), 1);
    EXPECT_EQ(FrequencyToPixelX(lin, 6e6), 500);
    SweepAxis log = AxisOf(kFromTen, 2);
    // Halfway between 10 and 1000 Hz on a logarithmic axis is 10^2. A frequency of 0 has no
    // logarithm and is held at the left end below.
    EXPECT_NEAR(FractionToFrequency(log, 0.5), 100, 1e-9);
    EXPECT_NEAR(FrequencyToFraction(log, 100), 0.5, 1e-12);
    EXPECT_EQ(FrequencyToFraction(log, 0), 0);
    EXPECT_EQ(FrequencyToPixelX(log, 100), 500);
    EXPECT_EQ(FrequencyToPixelX(log, 0), 0);
    EXPECT_EQ(FrequencyToPixelX(AxisOf(kListed, 3), 4e6), -1);
    // Zero span: no division by zero reaches the caller.
    SweepAxis zero = AxisOf(kLinear, 1);
    zero.DispFStop = zero.DispFStart;
    EXPECT_EQ(FrequencyToFraction(zero, 3e6), 0);
    EXPECT_EQ(FractionToFrequency(zero, 0.5), zero.DispFStart);
    EXPECT_TRUE(zero.ZeroSpan());
}

TEST(MarkerConversions, AnglesAndSeconds) {
    struct Case {
        int dx, dy;
        double deg;
    } bearings[] = {{0, 1, 0}, {1, 0, 90}, {0, -1, 180}, {-1, 0, 270}, {1, 1, 45}, {-1, 1, 315}};
    // The bearing is 0 along positive dy and grows towards positive dx; a negative angle is raised
    // by 360, so (-1, 1) gives 315 and not -45.
    for (const Case& c : bearings)
        EXPECT_NEAR(PixelAngle(c.dx, c.dy), c.deg, 1e-12) << c.dx << "," << c.dy;

    // The sweep ends are in radians, the angle in degrees. Equal ends give the middle of the 101
    // points. From 0 to π, 45 degrees is a quarter of the 100 intervals, 25, and with the ends
    // swapped 100 - 25 = 75.
    EXPECT_DOUBLE_EQ(AngleToPoint(1.0, 1.0, 101, 123), 50);
    EXPECT_DOUBLE_EQ(AngleToPoint(0, kPi, 101, 45), 25);
    EXPECT_DOUBLE_EQ(AngleToPoint(kPi, 0, 101, 45), 75); // runs backwards

    SweepAxis usb;
    usb.MsPerPoint = 2.5;
    EXPECT_DOUBLE_EQ(PointToSeconds(usb, 4), 0.01);
    // With USBControl off the time per point comes from TimerPeriodMs, and the copied 2.5 ms is
    // ignored: 4 · 3 ms = 0.012 s.
    SweepAxis lpt = usb;
    lpt.USBControl = false;
    lpt.TimerPeriodMs = 3;
    EXPECT_DOUBLE_EQ(PointToSeconds(lpt, 4), 0.012);
}

TEST(MarkerSettings, KeysAreWrittenInOrderAndReadBack) {
    MarkerState s;
    s.MarkerBWLevel = -3;
    s.MarkerBWLevelStr = "-3 dB";
    s.MarkerAbsLevel = -20.5;
    // One slot in the middle and the last one are filled; the others keep their defaults and must
    // come back unchanged.
    s.MarkerActive[2] = true;
    s.MarkerType[2] = kMarkerBandpassLeft;
    s.MarkerPos[2] = 1.5e6;
    s.MarkerRelX[2] = 0.25;
    s.MarkerActive[12] = true;
    s.MarkerType[12] = kMarkerRadarDelta;
    s.MarkerPos[12] = 271.5;
    s.RefMarker = 4;
    s.TRefMarker = 5;
    s.IsRefPhiMarker = true;
    s.MarkerDPI = 144;

    const std::string dir = testenv::MakeTempFolder();
    core::SettingsWriter w(dir + "m.ini");
    WriteMarkerKeys(w, s);
    w.commit();
    const std::vector<std::string> lines = testenv::ReadLines(dir + "m.ini");
    // Nine general keys, four per marker and six at the end. Marker m starts at index 9 + 4 · (m -
    // 1), so marker 2 takes 13 to 16 and the closing keys start at 57.
    ASSERT_EQ(lines.size(), 9u + 12u * 4u + 6u);
    EXPECT_EQ(lines[0], "MarkerBWLevel=" + core::SettingPlainReal(-3));
    EXPECT_EQ(lines[1], "MarkerBWLevelStr=-3 dB");
    EXPECT_EQ(lines[8].rfind("MarkerAbsLevel=", 0), 0u);
    EXPECT_EQ(lines[13], "IsMarker2=1");
    EXPECT_EQ(lines[14], "MarkerType2=21");
    EXPECT_EQ(lines[15], "fMarker2=1.50000000000000E+006");
    EXPECT_EQ(lines[16], "pMarker2=2.50000000000000E-001");
    EXPECT_EQ(lines[57], "RefMarker=4");
    EXPECT_EQ(lines.back(), "MarkerDPI=144");

    core::SettingsReader r;
    ASSERT_TRUE(core::OpenTextForRead(r, dir + "m.ini"));
    MarkerState back;
    ReadMarkerKeys(r, back);
    EXPECT_EQ(back.MarkerBWLevelStr, "-3 dB");
    EXPECT_EQ(back.MarkerAbsLevel, -20.5);
    for (int m = 1; m <= kMarkerCount; ++m) {
        EXPECT_EQ(back.MarkerActive[m], s.MarkerActive[m]) << m;
        EXPECT_EQ(back.MarkerType[m], s.MarkerType[m]) << m;
        // Exact comparison works because the 15 significant digits written hold values such as
        // 1.5e6 and 271.5 in full.
        EXPECT_EQ(back.MarkerPos[m], s.MarkerPos[m]) << m;
        EXPECT_EQ(back.MarkerRelX[m], s.MarkerRelX[m]) << m;
    }
    EXPECT_EQ(back.RefMarker, 4);
    EXPECT_EQ(back.TRefMarker, 5); // "RefMarker=" read before "TRefMarker=" in file order
    EXPECT_TRUE(back.IsRefPhiMarker);
    EXPECT_FALSE(back.IsRefMarker);
    EXPECT_EQ(back.MarkerDPI, 144);
}

TEST(MarkerSettings, BadValuesAreNotTaken) {
    const std::string dir = testenv::MakeTempFolder();
    testenv::WriteFile(dir + "bad.ini", "IsMarker1=2\r\nMarkerType1=0\r\n"
                                        "IsMarker3=1\r\nMarkerType3=77\r\nfMarker3=abc\r\n"
                                        "IsMarker4=1\r\nMarkerType4=4\r\nfMarker4=2e6\r\n"
                                        "RefMarker=13\r\nTRefMarker=-1\r\nPhiRefMarker=7\r\n"
                                        "MarkerDPI=-5\r\n");
    core::SettingsReader r;
    ASSERT_TRUE(core::OpenTextForRead(r, dir + "bad.ini"));
    MarkerState s;
    // Set before reading to show that a rejected value leaves its field alone instead of resetting
    // it: 9 survives "abc", and RefMarker 2 survives 13, which is above the last slot.
    s.MarkerPos[3] = 9;
    s.RefMarker = 2;
    ReadMarkerKeys(r, s);
    EXPECT_FALSE(s.MarkerActive[1]); // only 1 means active
    EXPECT_FALSE(s.MarkerActive[3]); // unknown kind: the slot stays free
    EXPECT_EQ(s.MarkerPos[3], 9);
    EXPECT_TRUE(s.MarkerActive[4]);
    EXPECT_EQ(s.MarkerType[4], kMarkerMin);
    EXPECT_EQ(s.MarkerPos[4], 2e6);
    EXPECT_EQ(s.RefMarker, 2);
    EXPECT_EQ(s.TRefMarker, 0);
    EXPECT_EQ(s.PhiRefMarker, 7);
    EXPECT_EQ(s.MarkerDPI, 0);
}

TEST(MarkerKinds, GroupsOfCodes) {
    EXPECT_TRUE(IsFrequencyMarkerKind(kMarkerAbsRight));
    EXPECT_TRUE(IsTimeMarkerKind(kMarkerTimeDelta));
    EXPECT_TRUE(IsRadarMarkerKind(kMarkerOpeningCentre));
    // Code 1 is positive but below kMarkerMin, which is 4.
    EXPECT_FALSE(IsMarkerKind(1));
    EXPECT_FALSE(IsMarkerKind(101));
    EXPECT_TRUE(IsUserPlacedMarkerKind(kMarkerRadarDelta));
    EXPECT_FALSE(IsUserPlacedMarkerKind(kMarkerBandstopCentre));
}

} // namespace
