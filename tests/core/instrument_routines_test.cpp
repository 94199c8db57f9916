// Sweep-time slider, table look-ups, path switch values and calibration scheme selection.

#include "core/instrument_routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace core;

namespace {

TEST(InstrumentRoutines, SliderToTimePerPoint) {
    // Each time comes from a rounded code n, and the last argument is 12 throughout. The cases fit
    // a slider that gives t ms (position 100 is 4 ms, 200 is 10 ms, 300 is 40 ms). In modes 0 and
    // 1, n = round(0.99 t + 1) is the time in ms. In mode 2, n = round(1.51 t - 1) and the time is
    // 125 n / 187.5, with separate values for n = 0 and n = -1. Position 300 in mode 2 thus gives
    // n = 59.
    struct Case {
        int pos;
        int controlMode;
        double ms;
    };
    const Case cases[] = {
        {100, 1, 5.0},             // 4 ms: round(4.96)
        {100, 2, 125 * 5 / 187.5}, // round(5.04) = 5
        {0, 2, 12 / 187.5},        // n = -1: the fastest code
        {0, 0, 1.0},
        {-20, 0, 1.0},                // limited to 0
        {400, 0, 100.0},              // round(99 + 1)
        {999, 0, 100.0},              // limited to 400
        {1, 2, 12 / 187.5},           // t = 0.04: round(-0.9396) = -1
        {10, 2, 63 / 187.5},          // t = 0.4: round(-0.396) = 0
        {200, 0, 11.0},               // 10 ms: round(10.9)
        {300, 2, 125.0 * 59 / 187.5}, // 40 ms: round(59.4) = 59
        {150, 3, 0.0},                // no slider timing for other modes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pos) + " mode " + std::to_string(c.controlMode));
        EXPECT_NEAR(SliderToTimePerPoint(c.pos, c.controlMode, 12), c.ms, 1e-12);
    }
}

TEST(InstrumentRoutines, TimePerPointToSliderIsTheFirstPositionThatReachesTheTime) {
    EXPECT_EQ(TimePerPointToSlider(0, 0, 12), 0);
    // Mode 0 yields whole milliseconds, so no position gives 4.6. The first one that reaches it
    // already gives 5, the same position as for 5.0.
    EXPECT_EQ(TimePerPointToSlider(5.0, 0, 12), TimePerPointToSlider(4.6, 0, 12));
    const int p = TimePerPointToSlider(5.0, 0, 12);
    EXPECT_GE(SliderToTimePerPoint(p, 0, 12), 5.0);
    EXPECT_LT(SliderToTimePerPoint(p - 1, 0, 12), 5.0);
    // A time beyond the slowest setting does not fail: the search ends at the last position, 400.
    EXPECT_EQ(TimePerPointToSlider(1000.0, 2, 12), 400);
}

TEST(InstrumentRoutines, TableLookups) {
    EXPECT_EQ(SampleRateIndex(44100), 9);
    // Rates must match exactly. 44000 is not taken to the nearby 44100 but gives -1, the result
    // for "not found".
    EXPECT_EQ(SampleRateIndex(44000), -1);
    EXPECT_EQ(SampleRateIndex(300), 0);
    EXPECT_EQ(SampleRateIndex(192000), 12);
    EXPECT_EQ(PreMultIndex(3.125), 2);
    EXPECT_EQ(PreMultIndex(8), 8);
    EXPECT_EQ(PreMultIndex(1), -1); // entries 9 and 10 are never found
    EXPECT_EQ(PreMultIndex(7), -1);
    EXPECT_TRUE(IsSupportedVendorID(0x16C0));
    EXPECT_TRUE(IsSupportedVendorID(0x20A0));
    EXPECT_FALSE(IsSupportedVendorID(0x16C1));
    // Only the low four bits count, so 0xF0 gives 0 just as an empty mask does. For 12 (binary
    // 1100) the lowest set bit is 4.
    const std::array<std::pair<int, int>, 6> bits = {
        {{0, 0}, {1, 1}, {6, 2}, {12, 4}, {8, 8}, {0xF0, 0}}};
    for (auto [mask, lowest] : bits)
        EXPECT_EQ(LowestBit(mask), lowest) << mask;
    EXPECT_DOUBLE_EQ(Scale48kTo40k(48000), 40000);
    EXPECT_TRUE(IsCustomTraceType(27));
    EXPECT_TRUE(IsCustomTraceType(32));
    EXPECT_FALSE(IsCustomTraceType(26));
    EXPECT_FALSE(IsCustomTraceType(33));
}

TEST(InstrumentRoutines, PathControlBits) {
    struct Case {
        int mode;
        bool controlS11S21;
        int refl, trans;
    };
    // Exactly one of the two switch values is 16 and the other 0. Mode 1 reverses the meaning of
    // controlS11S21 compared with mode 0, and mode 4 with false behaves like mode 0.
    const Case cases[] = {{1, true, 0, 16},
                          {0, false, 0, 16},
                          {0, true, 16, 0},
                          {1, false, 16, 0},
                          {4, false, 0, 16}};
    for (const Case& c : cases) {
        SetPathControlBits(c.mode, c.controlS11S21);
        EXPECT_EQ(pathControl().SwitchRefl, c.refl);
        EXPECT_EQ(pathControl().SwitchTrans, c.trans);
        EXPECT_EQ(pathControl().TransSwitchBit, c.trans == 16);
        EXPECT_EQ(pathControl().ReflSwitchBit, c.refl == 16);
    }
}

TEST(InstrumentRoutines, ClearComplexRangeStaysInsideTheArray) {
    struct Case {
        int first, count;
        std::vector<int> cleared;
    };
    // A range may start before the array or run past its end, and only the overlap is cleared.
    // First -2 with count 3 covers -2, -1 and 0, so just element 0 changes; 3 with count 5 clears
    // only the last element.
    const Case cases[] = {{1, 2, {1, 2}}, {3, 5, {3}}, {-2, 3, {0}}, {0, 0, {}}, {5, 1, {}}};
    for (const Case& c : cases) {
        TComplexArray arr(4, TComplex{1, 1});
        ClearComplexRange(arr, c.first, c.count);
        for (int i = 0; i < 4; ++i) {
            const bool cleared =
                std::find(c.cleared.begin(), c.cleared.end(), i) != c.cleared.end();
            EXPECT_EQ(arr[static_cast<size_t>(i)].Re, cleared ? 0.0 : 1.0) << c.first << " " << i;
        }
    }
}

TEST(InstrumentRoutines, SmithGridLabels) {
    // Labels are cut to two significant digits, not rounded, with 50 ohms and 20 mS as the unit
    // values. For 2.567 the reactance is 128.35, shown as i120, and the susceptance 51.34, shown
    // as i51.
    const SmithGridLabels l = BuildSmithGridLabels({0.33333, 1, 3}, {0.5, 2.567});
    EXPECT_EQ(l.ReNorm, (std::vector<std::string>{"0.33", "1", "3"}));
    EXPECT_EQ(l.ReOhm, (std::vector<std::string>{"16\u03A9", "50\u03A9", "150\u03A9"}));
    EXPECT_EQ(l.ReMS, (std::vector<std::string>{"6.6mS", "20mS", "60mS"}));
    EXPECT_EQ(l.ImNorm, (std::vector<std::string>{"0.5", "2.5"}));
    EXPECT_EQ(l.ImOhm, (std::vector<std::string>{"i25\u03A9", "i120\u03A9"}));
    EXPECT_EQ(l.ImMS, (std::vector<std::string>{"i10mS", "i51mS"}));
}

} // namespace
