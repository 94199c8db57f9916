// Frequency plan by mode, multiplier choice and the level texts.

#include "engine/frequency_plan.h"
#include "tests/engine/sweep_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

// Checks how a sweep frequency turns into LO and RF frequencies, multiplier settings and level
// texts. The tests write their inputs into shared settings, plan and measurement objects, call an
// engine function and read the result from its return value or from those same objects. Results
// stay behind between calls, so order within a test matters: some expectations rely on a mode,
// plan or multiplier left by an earlier step. The fixture sets 12 MHz clocks and an 18 kHz audio
// IF before each test.
class PlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        sweeptest::ResetSweepState();
        core::InstrumentSettings& s = core::instrumentSettings();
        s.DDS1Clock = 12e6;
        s.DDS2Clock = 12e6;
        s.DeltaF = 0;
        s.LOInjection = 1;
        frequencyPlan().AudioIF = 18000;
    }
};

TEST_F(PlanTest, PlansByMode) {
    core::InstrumentSettings& s = core::instrumentSettings();
    s.SA_F_Offset = 1000;
    // In mode 3 the sub-mode decides which side carries the shift: sub-mode 0 keeps the LO at F
    // and puts the RF at 983000, sub-mode 1 keeps the RF at F and puts the LO at 1017000.
    struct Case {
        int mode, sub;
        double lo, rf; // at F = 1e6, Y = 18000
    } cases[] = {
        {0, 0, 1e6 + 18000, 1e6},
        {4, 0, 1e6 + 18000, 1e6},
        {3, 0, 1e6, 1e6 + 1000 - 18000},
        {3, 1, 1e6 - 1000 + 18000, 1e6},
    };
    for (const Case& c : cases) {
        s.ZELK_Mode = c.mode;
        s.SubMode = c.sub;
        InitFrequencyPlan();
        EXPECT_DOUBLE_EQ(PlanLOFrequency(1e6, 18000), c.lo) << c.mode << "/" << c.sub;
        EXPECT_DOUBLE_EQ(PlanRFFrequency(1e6, 18000), c.rf) << c.mode << "/" << c.sub;
        EXPECT_DOUBLE_EQ(frequencyPlan().FreqPlan.Ratio, 1);
    }
    // Receive plan: u = 0 - (-1) = 1, t = -1000: the offset word from 17000 Hz.
    s.SubMode = 0;
    // The mode is still 3 from the last case. The 17000 Hz are 18000 - 1000, and the word is that
    // share of the 12 MHz clock in units of 2^-32, about 6084537.
    InitFrequencyPlan();
    EXPECT_NEAR(frequencyPlan().FreqPlan.OffsetWord, 17000 / 12e6 * 4294967296.0, 1e-6);
    // User plan, then a sub-mode above 2 keeps it.
    s.SubMode = 2;
    s.DDS_LO_A = 2;
    s.DDS_RF_A = 4;
    InitFrequencyPlan();
    // The ratio is LO_A / RF_A, here 2 / 4.
    EXPECT_DOUBLE_EQ(frequencyPlan().FreqPlan.Ratio, 0.5);
    s.SubMode = 3;
    s.DDS_LO_A = 7;
    InitFrequencyPlan();
    EXPECT_DOUBLE_EQ(frequencyPlan().FreqPlan.LO_A, 2);
    // LO shift with offset and injection side.
    s.DeltaF = 2;
    s.LOInjection = -1;
    // The injection side multiplies the whole sum, -1 * (18000 + 2); flipping the IF alone would
    // give -17998.
    EXPECT_DOUBLE_EQ(LOShift(), -18002);
}

TEST_F(PlanTest, MultiplierSelection) {
    core::InstrumentSettings& s = core::instrumentSettings();
    s.DDSAutoMult = true;
    // A row applies from its first value up to that of the next row: 0.125 lies between 0.1 and
    // 0.2 and takes row 1. The 1e99 row repeats the settings of the row before it, so a huge ratio
    // gives the same result from either.
    frequencyPlan().Multipliers = {
        {0, 1, 1, 2, 0}, {0.1, 4, 5, 3, 1}, {0.2, 6, 7, 6.25, 7}, {1e99, 6, 7, 6.25, 7}};
    SelectDDSMultipliers(1.5e6); // x = 0.125
    EXPECT_EQ(s.DDS1Mult, 4);
    EXPECT_EQ(s.DDS2Mult, 5);
    EXPECT_EQ(s.HWClockFactor, 3);
    EXPECT_EQ(s.DDSPreMultN, 1);
    SelectDDSMultipliers(-5e6); // a non-positive RF frequency counts as 1 Hz: row 0
    EXPECT_EQ(s.DDS1Mult, 1);
    SelectDDSMultipliers(1e20); // beyond every row: the last row
    EXPECT_EQ(s.DDSPreMultN, 7);
    s.DDSAutoMult = false;
    SelectDDSMultipliers(1.5e6);
    EXPECT_EQ(s.DDSPreMultN, 7); // unchanged
}

TEST_F(PlanTest, MultiplierSegmentsAdvanceOneRowPerPoint) {
    frequencyPlan().Multipliers = {
        {0, 1, 1, 2, 0}, {0.1, 4, 5, 3, 1}, {0.2, 6, 7, 4, 3}, {1e99, 6, 7, 4, 3}};
    MeasurementData& m = measurement();
    m.NPoints = 3;
    // Divided by the 12 MHz clock these are 0.05, 0.5 and 0.55.
    m.Freq = {0.6e6, 6e6, 6.6e6}; // rows 0, then 2 (two rows in one step), then 2
    BuildMultiplierSegments();
    const auto& seg = frequencyPlan().MultiplierSegments;
    // Three records and the end mark. An assertion that stops the test is needed here, since the
    // lines below index up to seg[3].
    ASSERT_EQ(seg.size(), 4u);
    EXPECT_EQ(seg[0].FirstPoint, 0);
    EXPECT_EQ(seg[1].FirstPoint, 1);
    EXPECT_EQ(seg[1].NLO, 4); // one row further only
    EXPECT_EQ(seg[2].FirstPoint, 2);
    EXPECT_EQ(seg[2].NLO, 6);
    EXPECT_EQ(seg[2].MaxClock, 3);
    EXPECT_EQ(seg[3].FirstPoint, kMultiplierSegmentEnd);
    // One point: one record, no end mark.
    m.NPoints = 1;
    m.Freq = {6e6};
    BuildMultiplierSegments();
    ASSERT_EQ(frequencyPlan().MultiplierSegments.size(), 1u);
    // With no earlier point to advance from, the row is chosen directly, so 0.5 reaches row 2 at
    // once.
    EXPECT_EQ(frequencyPlan().MultiplierSegments[0].NLO, 6);
}

TEST_F(PlanTest, LevelTexts) {
    core::InstrumentSettings& s = core::instrumentSettings();
    identification().PowerLevelsAvailable = true;
    s.ShowLevel = true;
    s.Atten = false;
    s.MaxTX_Power = 0;
    struct Case {
        int amp;
        const char* text;
    } cases[] = {
        {8192, "TX Level = -6 dBm"}, {16383, "TX Level = 0 dBm"}, {0, "TX Level = infinitem"}};
    for (const Case& c : cases) {
        s.DDS2Amp = c.amp;
        EXPECT_EQ(ComputeLevelPanel(false).LPower, c.text) << c.amp;
    }
    // The same word 8192 now reads as a positive attenuation: 20 * log10(8192 / 16383) is -6.02
    // dB, shown as 6 dB.
    s.Atten = true;
    s.DDS2Amp = 8192;
    s.DDS1Amp = 16383;
    s.SigGenAmp = 0x1FFF;
    const LevelPanelTexts t = ComputeLevelPanel(false);
    EXPECT_EQ(t.LPower, "TX Att.  = 6 dB");
    EXPECT_EQ(t.LPowerHint, "LO Atten. = 0 dB");
    EXPECT_EQ(t.LDTXL, "Level = 1FFF");
    EXPECT_TRUE(t.Visible);
    EXPECT_FALSE(ComputeLevelPanel(true).Visible);

    EXPECT_EQ(LevelText(0, true, 0), "Attenuation = infinite");
    // Full scale adds 0 dB, so only the -17 remains. A positive word prints it as attenuation, a
    // negative one as level with its sign kept.
    EXPECT_EQ(LevelText(16383, false, -17), "17 dB");
    EXPECT_EQ(LevelText(-16383, false, -17), "-17 dB");
}

TEST_F(PlanTest, TrackPositions) {
    EXPECT_EQ(LevelToTrackPos(16383), 850);
    // 0 counts 0; the next word 1 is -84.29 dB, i.e. 7.13: (0 + 7.13) / 2 rounds to 4.
    EXPECT_EQ(LevelToTrackPos(0), 4);
    // Half amplitude: about -6 dB, i.e. 790.
    EXPECT_EQ(LevelToTrackPos(8192), 790);
}

} // namespace
