// The frequency meter: readings from synthetic data spaces, the panel's texts, the autolog
// line and the calibrated clock.
#include "engine/frequency_meter.h"

#include "core/instrument_settings.h"
#include "engine/measurement_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace engine;

namespace {

// Checks the frequency meter from sweep data to printed text. The tests that depend on the shared
// settings and measurement objects run in this fixture, which copies both before a test and puts
// them back afterwards. They write a steadily rotating phase into one data block and then ask for
// the frequency of a block. The text and clock tests pass every input as an argument, so they need
// no fixture and no order of calls.
class FrequencyMeterReading : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings = core::instrumentSettings();
        savedData = measurement();
    }
    void TearDown() override {
        core::instrumentSettings() = savedSettings;
        measurement() = savedData;
    }
    // Held by value, because the tests write straight through the references that
    // core::instrumentSettings() and measurement() return.
    core::InstrumentSettings savedSettings;
    MeasurementData savedData;
};

// Block `block` of the data spaces holds n points whose phase advances by step per point
// (point zeroAt, when not negative, is 0); the other blocks hold noise-free ones.
void FillBlock(int block, int n, double step, int zeroAt = -1) {
    MeasurementData& m = measurement();
    m.NPoints = n;
    // Blocks lie one after another, so point p of a block is at block * n + p. The fill value has
    // a constant phase: reading the wrong block would give the offset alone and fail the cases
    // that expect a slope.
    m.DataSpaces.assign(static_cast<size_t>(kDataSpaceBlocks * n), core::TComplex{1, 0});
    for (int p = 0; p < n; ++p) {
        core::TComplex& v = m.DataSpaces[static_cast<size_t>(block * n + p)];
        v = p == zeroAt ? core::TComplex{0, 0}
                        : core::TComplex{0.5 * std::cos(step * p), 0.5 * std::sin(step * p)};
    }
}

TEST_F(FrequencyMeterReading, ReadingsAndTimeLinesOfSyntheticSweeps) {
    // One full turn in 100 steps: at 10 ms per point a turn takes 1 s, which is 1 Hz; at 2 ms it
    // takes 0.2 s, which is 5 Hz.
    constexpr double kStep = 2 * std::numbers::pi / 100;
    struct Case {
        const char* name;
        int controlMode;
        double msPerPoint;
        int timerPeriodMs;
        int n;
        double step;
        int zeroAt;
        double base;
        int block;
        double hz;
        const char* timeLine;
    };
    // The time counts points, not steps: 101 points of 10 ms are 1.01 s. The range is 0.4 of the
    // point rate: 1000 / 10 = 100 points per second gives 40 Hz, and 1000 / 2 = 500 gives 200 Hz.
    const Case cases[] = {
        {"1 Hz plus the TX offset", 2, 10, 1, 101, kStep, -1, 0.25, 0, 1.25,
         "Measurement Time = 1.01 s    Range = +/- 40 Hz"},
        {"falling phase: below the TX", 2, 10, 1, 101, -kStep, -1, 0, 0, -1,
         "Measurement Time = 1.01 s    Range = +/- 40 Hz"},
        {"2 ms per point: 5 times the offset", 2, 2, 1, 51, kStep, -1, 0, 0, 5,
         "Measurement Time = 0.102 s    Range = +/- 200 Hz"},
        {"one point: the TX offset alone", 2, 10, 1, 1, kStep, -1, 0.5, 0, 0.5,
         "Measurement Time = 0.01 s    Range = +/- 40 Hz"},
        // Point 50's steps from 49 and to 51 add nothing; the mean is still over 100 steps.
        {"a point of value 0", 2, 10, 1, 101, kStep, 50, 0, 0, 0.98,
         "Measurement Time = 1.01 s    Range = +/- 40 Hz"},
        {"the source box's Mem1", 2, 10, 1, 101, kStep, -1, 0, 4, 1,
         "Measurement Time = 1.01 s    Range = +/- 40 Hz"},
        // Parallel-port control: its own time per point, not the USB sweep's stale one.
        {"parallel port, stale USB time", 0, 2, 10, 101, kStep, -1, 0, 0, 1,
         "Measurement Time = 1.01 s    Range = +/- 40 Hz"},
        {"no timed sweep", 2, 0, 1, 101, kStep, -1, 0.125, 0, 0.125, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::instrumentSettings().ControlMode = c.controlMode;
        MeasurementData& m = measurement();
        // The two times differ in every case, so the result shows which one the control mode
        // selects. In the parallel-port case the 2 ms value would read 5 Hz instead of 1 Hz.
        m.MsPerPoint = c.msPerPoint;
        m.TimerPeriodMs = c.timerPeriodMs;
        m.FMeterBaseFreq = c.base;
        FillBlock(c.block, c.n, c.step, c.zeroAt);
        EXPECT_NEAR(PhaseSlopeFrequency(c.block), c.hz, 1e-9);
        EXPECT_EQ(MeasurementTimeText(m.NPoints, MeterMsPerPoint()), c.timeLine);
    }
}

TEST_F(FrequencyMeterReading, BlockOutsideTheDataSpacesReadsTheOffsetAlone) {
    FillBlock(0, 11, 0.1);
    measurement().FMeterBaseFreq = 0.75;
    // Both indices lie just outside the valid range 0 to kDataSpaceBlocks - 1. The exact
    // comparison shows that nothing is added to the offset.
    EXPECT_EQ(PhaseSlopeFrequency(-1), 0.75);
    EXPECT_EQ(PhaseSlopeFrequency(kDataSpaceBlocks), 0.75);
    measurement().DataSpaces.resize(5); // fewer values than the grid has points
    EXPECT_EQ(PhaseSlopeFrequency(0), 0.75);
}

TEST(FrequencyMeterTexts, ReadingInEveryDisplayAndUnit) {
    struct Case {
        double reading, fStart;
        int display, unit, ppm;
        const char* text;
    };
    // Readings are in Hz. The offset display rounds to whole nanohertz, so 12345.6789012 uHz
    // prints as 12345.679, while the relative display cuts its digits. The relative scale grows by
    // 1000 per ppm step: -1.234 / 10e6 is -1.234E-7, which times 10^15 gives -123400000.
    const Case cases[] = {
        {1, 10e6, kMeterOffset, 1, 0, "1000"},                 // dF in mHz
        {1, 10e6, kMeterRelative, 0, 0, "0.1"},                // dF/F in ppm
        {1, 10e6, kMeterRelative, 0, 1, "100"},                // in 10^-9
        {-1.234, 10e6, kMeterRelative, 0, 3, "-123400000"},    // in 10^-15
        {1.2345678, 10e6, kMeterRelative, 0, 0, "0.123456"},   // cut, not rounded
        {1.234, 10e6, kMeterAbsolute, 4, 0, "10.000001234"},   // F in MHz
        {1.234, 10e6, kMeterAbsolute, 2, 0, "10000001.234"},   // F in Hz
        {0.0123456789012, 0, kMeterOffset, 0, 0, "12345.679"}, // nanohertz in uHz
        {-0.0123456789012, 0, kMeterOffset, 2, 0, "-0.012345679"},
        {2.5e9, 0, kMeterOffset, 5, 0, "2.5"},   // GHz
        {1, 0, kMeterRelative, 0, 0, "1000000"}, // fStart 0 divides by 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MeterReadingText(c.reading, c.fStart, c.display, c.unit, c.ppm), c.text);
    }
}

// The offset is cut toward zero after two decimals of a millihertz: -2.8766 becomes -2.87, where
// rounding would give -2.88.
TEST(FrequencyMeterTexts, OffsetLineAndAutologLine) {
    EXPECT_EQ(TXOffsetText(0), "TX Offset = 0 mHz");
    EXPECT_EQ(TXOffsetText(0.0012349), "TX Offset = 1.23 mHz");
    EXPECT_EQ(TXOffsetText(-0.0028766), "TX Offset = -2.87 mHz");

    // The log line takes no unit: offset and absolute values are in Hz, and the relative one is
    // the bare quotient, 1 / 10e6 = 1E-7. The last argument is appended as it stands, so it must
    // bring its own separating space.
    EXPECT_EQ(AutologLine(12.5, 1.234, 10e6, kMeterOffset, ""), "12.5 1.234");
    EXPECT_EQ(AutologLine(12.5, 1.234, 10e6, kMeterAbsolute, ""), "12.5 10000001.234");
    EXPECT_EQ(AutologLine(3, 1, 10e6, kMeterRelative, " 7 counts"), "3 1E-7 7 counts");
    EXPECT_EQ(AutologLine(3, 1, 0, kMeterRelative, " "), "3 1 ");
}

TEST(FrequencyMeterClock, CalibrationAndItsRefusals) {
    // 10 Hz high at 10 MHz: the clock runs 1 ppm fast.
    const ClockCalibration ext = CalibrateClock(10.0, 10e6, 12e6, 1, false);
    ASSERT_TRUE(ext.Ok);
    // The correction is 12e6 * (1 - 10 / 10e6), which takes off 12 Hz. Dividing by 1 + 1e-6
    // instead would land about 1.2e-5 higher, outside this tolerance.
    EXPECT_NEAR(ext.Clock, 11999988, 1e-6);
    EXPECT_FALSE(ext.Internal);
    EXPECT_TRUE(CalibrateClock(10.0, 10e6, 12e6, 4, false).Internal);
    EXPECT_TRUE(CalibrateClock(10.0, 10e6, 12e6, 1, true).Internal);
    EXPECT_TRUE(CalibrateClock(-10e3, 10e6, 12e6, 1, false).Ok); // exactly 1000 ppm

    // Inputs that must give no clock: a zero start frequency, no reading, 2000 ppm either way, and
    // NaN. NaN needs its own care because every ordered comparison with it is false, so a plain
    // "above the limit" check would let it pass.
    struct Refused {
        std::optional<double> reading;
        double fStart;
    };
    const Refused refused[] = {
        {10.0, 0}, {std::nullopt, 10e6}, {20e3, 10e6}, {-20e3, 10e6}, {std::nan(""), 10e6}};
    for (const Refused& r : refused) {
        const ClockCalibration c = CalibrateClock(r.reading, r.fStart, 12e6, 1, false);
        EXPECT_FALSE(c.Ok);
        EXPECT_FALSE(c.Error.empty());
    }

    // With both leading flags set, a last argument of 3 is accepted only together with 4 or the
    // true flag; 2 passes without either. If one leading flag is false, the other arguments cannot
    // make up for it.
    EXPECT_TRUE(StoresClockInInstrument(true, true, 1, false, 2));
    EXPECT_TRUE(StoresClockInInstrument(true, true, 4, false, 3));
    EXPECT_TRUE(StoresClockInInstrument(true, true, 1, true, 3));
    EXPECT_FALSE(StoresClockInInstrument(true, true, 1, false, 3));
    EXPECT_FALSE(StoresClockInInstrument(true, false, 4, true, 2));
    EXPECT_FALSE(StoresClockInInstrument(false, true, 4, true, 2));
}

} // namespace
