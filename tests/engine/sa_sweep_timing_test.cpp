// The spectrum-analyser mode's time bar, its instrument timing, the bandwidth list and the
// spacing warning.

#include "engine/sa_sweep_timing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::SATimingInputs;

// The expected numbers in the tests below rest on these values: at 48 samples per ms, a point
// loses 3 + 3 samples at its ends and needs 40 more for one period.
SATimingInputs Inputs(bool usb) {
    SATimingInputs in;
    in.Usb = usb;
    in.UsbMinTimermult = 30;
    in.SampleRate = 48000;
    in.Presamples = 3;
    in.Postsamples = 3;
    in.SamplesPerPeriod = 40;
    return in;
}

TEST(SATiming, UsbCodeMultiplierGapAndTexts) {
    struct Case {
        int position;
        int code, mult;
        double ms;
        int gap;
        int check;
    };
    // The times follow code * mult / 187.5: 63 / 187.5 = 0.336 ms and 125 * 150 / 187.5 = 100 ms.
    // The gaps fit 10 ms over that time, rounded up: 10 / 0.336 = 29.8 gives 30, and 100 ms still
    // gives 1. Position 50 passes the check because 1.333 ms holds 64 samples, 58 after the
    // losses; position 10 holds only 16.
    const Case cases[] = {
        {1, 30, 1, 0.16, 63, -2},     // n = -1: the instrument's minimum code
        {10, 63, 1, 0.336, 30, -1},   // n = 0: '?'
        {50, 125, 2, 4.0 / 3, 8, 0},  // n = 2: '}' times 2
        {400, 125, 150, 100.0, 1, 0}, // 100 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const auto t = engine::SAComputeTiming(c.position, Inputs(true));
        EXPECT_EQ(t.Timing.TimingCode, c.code);
        EXPECT_EQ(t.Timing.TimerMult, c.mult);
        EXPECT_NEAR(t.Timing.MsPerPoint, c.ms, 1e-9);
        EXPECT_EQ(t.HdrSegmentGap, c.gap);
        EXPECT_EQ(engine::SACheckTrack(c.position, Inputs(true)), c.check);
    }
    const auto t = engine::SAComputeTiming(50, Inputs(true));
    // 100 points of 1.333 ms take 0.133 s, shown with two decimals.
    const auto texts = setup::ComputeSweepTimeTexts(t.Timing, true, 100);
    EXPECT_EQ(texts.PerPoint, "Time per data point =     1.33 ms");
    EXPECT_EQ(texts.PerSweep, "Time per sweep      =     0.13 secs");
}

// Without USB the period is a whole number of milliseconds and no segment gap is used; 1000 points
// of 3 ms make the 3 seconds of the text.
TEST(SATiming, ParallelPortPeriodAndText) {
    const auto t = engine::SAComputeTiming(50, Inputs(false));
    EXPECT_EQ(t.Timing.TimerPeriodMs, 3);
    EXPECT_EQ(t.HdrSegmentGap, 0);
    const auto texts = setup::ComputeSweepTimeTexts(t.Timing, false, 1000);
    EXPECT_EQ(texts.PerPoint, "Time per data point ~ 3 ms");
    EXPECT_EQ(texts.PerSweep, "Time per sweep ~ 3 secs");
}

TEST(SATiming, FirstUsablePosition) {
    // Under USB the multiplier 2 (from position 42) is the first to leave one IF period.
    const int first = engine::SATrackFromTime(Inputs(true));
    EXPECT_EQ(first, 42);
    // Testing both neighbours of the boundary ties the search to SACheckTrack, so a change to one
    // without the other shows up here.
    EXPECT_NE(engine::SACheckTrack(first - 1, Inputs(true)), 0);
    EXPECT_EQ(engine::SACheckTrack(first, Inputs(true)), 0);
    // No position leaves enough samples: past the end of the bar.
    SATimingInputs none = Inputs(true);
    // Even the 100 ms of position 400 hold only 4800 samples, far fewer than this.
    none.Presamples = 100000;
    EXPECT_EQ(engine::SATrackFromTime(none), 401);
}

TEST(SABandwidth, ElevenTextsAndOutsideTheList) {
    const char* expected[] = {"250 Hz",   "750 Hz",   "2500 Hz",  "5000 Hz",  "7500 Hz", "9188 Hz",
                              "13333 Hz", "18375 Hz", "26667 Hz", "36750 Hz", "40000 Hz"};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(engine::SAResBandwidthText(i), expected[i]) << i;
    // An index outside 0 to 10 gives an empty text, not an exception.
    EXPECT_EQ(engine::SAResBandwidthText(-1), "");
    EXPECT_EQ(engine::SAResBandwidthText(11), "");
}

TEST(SABandwidth, SpacingAgainstBandwidth) {
    struct Case {
        double span;
        int points;
        double rate;
        bool warning;
        const char* text;
    };
    // Spacing is span / points: 5e6 / 100 = 50 kHz exceeds 40 kHz and warns. Zero points must give
    // a spacing of 0, not a division by zero. The bandwidth scales with the sample rate: 40 *
    // 11025 / 48000 = 9.1875, shown as 9.188.
    const Case cases[] = {
        {5e6, 100, 48000, true, "Warning: Point spacing = 50 kHz > Res. Bandwidth = 40 kHz"},
        {1e5, 100, 48000, false, "Point spacing = 1 kHz <= Res. Bandwidth = 40 kHz"},
        {1e5, 0, 48000, false, "Point spacing = 0 kHz <= Res. Bandwidth = 40 kHz"},
        {1e6, 100, 11025, true, "Warning: Point spacing = 10 kHz > Res. Bandwidth = 9.188 kHz"},
    };
    for (const Case& c : cases) {
        const auto r = engine::SACheckSpacing(10e6, 10e6 + c.span, c.points, c.rate);
        EXPECT_EQ(r.Warning, c.warning) << c.text;
        EXPECT_EQ(r.Text, c.text);
    }
}

// The offset is in decibels of amplitude, 10^(x / 20): 6 gives 10^0.3 = 1.995 and -20 gives 0.1.
TEST(SALevel, FactorOfTheOffset) {
    EXPECT_NEAR(engine::SALevelFactor(6), 1.9952623, 1e-7);
    EXPECT_DOUBLE_EQ(engine::SALevelFactor(0), 1);
    EXPECT_NEAR(engine::SALevelFactor(-20), 0.1, 1e-15);
}

} // namespace
