// The calibration status: indicator colours over the forward and reverse bit sets, the use
// switches of the current direction, the line-standard selection and the error label.
#include "calibration/cal_status.h"
#include "display/trace_model.h"

#include <gtest/gtest.h>

using namespace calibration;

namespace {

// Colours tell which path holds a standard: blue is forward alone, yellow is reverse alone, lime
// is both and red is neither.
constexpr uint32_t kRed = display::clRed, kBlue = display::clBlue, kYellow = display::clYellow,
                   kGreen = display::clLime;

// Indicator index of kCalIndicatorBits.
enum { S, O, L, All, Iso, Thru, Match };

// Bits 1, 2, 4, 8, 16 and 32 are short, open, load, isolation, thru and thru match. A
// single-standard indicator tests its own bit in each path, while All needs the whole of 7 within
// one path: with forward 3 and reverse 7 forward lacks the load, so the colour is yellow; with 6
// and 5 neither path is complete, so it is red.
TEST(CalStatus, IndicatorsShowMeasuredStandardsOfBothPaths) {
    struct Case {
        int forward, reverse;
        bool rfIv;
        int indicator;
        uint32_t color;
    };
    const Case cases[] = {
        {0, 0, false, S, kRed},
        {1, 0, false, S, kBlue},
        {0, 1, false, S, kYellow},
        {1, 1, false, S, kGreen},
        // "all three" needs all of short, open and load in a path.
        {7, 0, false, All, kBlue},
        {7, 7, false, All, kGreen},
        {3, 7, false, All, kYellow},
        {6, 5, false, All, kRed},
        {8, 8, false, Iso, kGreen},
        {16, 0, false, Thru, kBlue},
        {0, 32, false, Match, kYellow},
        {32, 0, false, Thru, kRed},
        // RF-IV operation: one path is as good as both.
        {7, 0, true, All, kGreen},
        {0, 16, true, Thru, kGreen},
        {0, 0, true, Thru, kRed},
    };
    for (const Case& c : cases) {
        CalStatusInput in;
        // Forward goes into slot 0 and reverse into slot 2; slots 1 and 3 stay zero.
        in.CalMeasured = {c.forward, 0, c.reverse, 0};
        in.RfIv = c.rfIv;
        const CalStatusView v = ComputeCalStatus(in);
        EXPECT_EQ(v.IndicatorColor[static_cast<size_t>(c.indicator)], c.color)
            << "forward " << c.forward << " reverse " << c.reverse << " indicator " << c.indicator;
    }
}

TEST(CalStatus, MasterLabelsFollowTheMasterCalibrationOnly) {
    CalStatusInput in;
    // Everything is measured, so a master label that read these bits would be green. Isolation
    // must still be red there, because neither master path has bit 8.
    in.CalMeasured = {63, 63, 63, 63};
    // The master array has one entry per path, forward then reverse, unlike the four slots above.
    // 7 | 16 against 16 leaves the reflection set forward-only, hence blue, and the thru in both
    // paths, hence green.
    in.MasterCalActive = {7 | 16, 16};
    const CalStatusView v = ComputeCalStatus(in);
    EXPECT_EQ(v.MasterLabelColor[All], kBlue);
    EXPECT_EQ(v.MasterLabelColor[Thru], kGreen);
    EXPECT_EQ(v.MasterLabelColor[Iso], kRed);
    EXPECT_EQ(v.IndicatorColor[Iso], kGreen);
}

// The switches stand in the order reflection set, isolation, thru, thru match. Measured bits
// enable the first three, the reflection switch needing all of 7, and active bits check all four.
TEST(CalStatus, SwitchesFollowTheCurrentDirection) {
    struct Case {
        int direction;
        int measured, active; // of that direction; the other path holds everything
        std::array<bool, 4> enabled, checked;
    };
    // Measured 55 is everything but isolation. With active 7 | 32 the match stays checked but is
    // disabled because the thru is off; with active 16 | 3 it is disabled because the load term is
    // off. In the last row nothing but the match is measured, yet active 23 = 7 | 16 is enough to
    // enable it.
    const Case cases[] = {
        {0, 0, 0, {false, false, false, false}, {false, false, false, false}},
        {0, 7, 7, {true, false, false, false}, {true, false, false, false}},
        {0, 7, 0, {true, false, false, false}, {false, false, false, false}},
        {0, 3, 3, {false, false, false, false}, {false, false, false, false}},
        {2, 8 | 16, 16, {false, true, true, false}, {false, false, true, false}},
        // The thru match can be switched on only on top of thru and all reflection terms.
        {0, 63, 63, {true, true, true, true}, {true, true, true, true}},
        {0, 55, 7 | 32, {true, false, true, false}, {true, false, false, true}},
        {2, 55, 16 | 3, {true, false, true, false}, {false, false, true, false}},
        {2, 32, 23, {false, false, false, true}, {true, false, true, false}},
    };
    for (const Case& c : cases) {
        CalStatusInput in;
        in.CalDirection = c.direction;
        // The opposite path is filled with 63, so a switch that read the wrong path would come out
        // true in rows that expect false.
        const int other = c.direction == 0 ? 2 : 0;
        in.CalMeasured[static_cast<size_t>(c.direction)] = c.measured;
        in.CalActive[static_cast<size_t>(c.direction)] = c.active;
        in.CalMeasured[static_cast<size_t>(other)] = 63;
        in.CalActive[static_cast<size_t>(other)] = 63;
        const CalStatusView v = ComputeCalStatus(in);
        EXPECT_EQ(v.SwitchEnabled, c.enabled)
            << "direction " << c.direction << " measured " << c.measured << " active " << c.active;
        EXPECT_EQ(v.SwitchChecked, c.checked)
            << "direction " << c.direction << " measured " << c.measured << " active " << c.active;
        EXPECT_EQ(v.AllOffVisible, c.checked[0] || c.checked[1] || c.checked[2]);
    }
}

TEST(CalStatus, LineStandardIndexIsMadeValid) {
    const std::vector<CalLLCInput> stds = {{"A", false}, {"B", true}, {"C", true}};
    struct Case {
        int index, result;
    };
    // An index is kept if its standard has a true flag. If it is negative, past the end or on a
    // false flag, the first usable standard is taken: 0 lands on A and moves to 1, and 3 is one
    // past the end and also gives 1.
    const Case cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 1}, {7, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ValidLLCIndex(c.index, stds), c.result) << c.index;
    // With no usable standard, or an empty list, the result is -1, so it cannot be used as an
    // index unchecked.
    EXPECT_EQ(ValidLLCIndex(5, {{"A", false}}), -1);
    EXPECT_EQ(ValidLLCIndex(-1, {}), -1);
}

TEST(CalStatus, LineStandardSlotsShowOnlyUnderTheArbitraryModel) {
    CalStatusInput in;
    in.LLCStandards = {{"1p", true}, {"2p", false}, {"3p", true}};
    in.CalLLCIndex = 2;
    // The measured bit of line standard n is 0x10000 shifted left by n. Here n is 2 in the forward
    // path, which turns slot 2 blue and leaves slot 0 red.
    in.CalMeasured = {0x10000 << 2, 0, 0, 0};
    in.CalStandardModel = 2;
    CalStatusView v = ComputeCalStatus(in);
    // Slot 1 is hidden by its false flag, slot 3 because the list has just three standards.
    EXPECT_TRUE(v.LLC[0].Visible);
    EXPECT_FALSE(v.LLC[1].Visible);
    EXPECT_TRUE(v.LLC[2].Visible);
    EXPECT_FALSE(v.LLC[3].Visible);
    EXPECT_TRUE(v.LLC[2].Selected);
    EXPECT_FALSE(v.LLC[0].Selected);
    EXPECT_EQ(v.LLC[2].Hint, "3p");
    EXPECT_EQ(v.LLC[2].Color, kBlue);
    EXPECT_EQ(v.LLC[0].Color, kRed);

    in.CalStandardModel = 1;
    v = ComputeCalStatus(in);
    for (const CalLLCSlotView& s : v.LLC)
        EXPECT_FALSE(s.Visible);
}

TEST(CalStatus, ErrorLabel) {
    struct Case {
        int kind;
        bool a, b; // overload / sweep failed, no sync / out of range
        bool visible;
        const char* text;
    };
    const Case cases[] = {
        {2, false, false, false, ""},
        {2, true, false, true, "Error: Overload!"},
        {0, false, true, true, "Error: No Sync!"},
        {-1, true, true, true, "Overload and no sync!"},
        {-2, false, false, false, ""},
        {-2, true, false, true, "Error: Sweep failed!"},
        {-3, false, true, true, "Error: Out of range!"},
        {-2, true, true, true, "Error!"},
    };
    for (const Case& c : cases) {
        CalStatusInput in;
        in.InstrumentKind = c.kind;
        // Kinds from -1 upwards report the instrument's own flags, lower kinds the plug-in's. Two
        // flags at once give a combined text in place of either single one.
        if (c.kind >= -1) {
            in.OverloadFlag = c.a;
            in.NoSyncFound = c.b;
        } else {
            in.PluginSweepFailed = c.a;
            in.PluginOutOfRange = c.b;
            // The own instrument's flags do not count for a plug-in analyzer.
            in.OverloadFlag = true;
        }
        const CalStatusView v = ComputeCalStatus(in);
        EXPECT_EQ(v.ErrorVisible, c.visible) << c.kind << c.a << c.b;
        EXPECT_EQ(v.ErrorText, c.text) << c.kind << c.a << c.b;
    }
}

} // namespace
