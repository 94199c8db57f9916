// The Brix driver's derivations, and its port sequences as the Brix model decodes them.

#include "core/brix_settings.h"
#include "engine/brix_port_driver.h"
#include "engine/brix_sweep_mode.h"
#include "tests/engine/brix_model_port.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using namespace engine;

// Checks the Brix driver's pure derivations against fixed values, then runs its port routines and
// compares what the model decoded from them. The fixture copies the global settings and driver
// state, gives each test defaults with both detectors, and puts the copies back. A port test
// creates its ModelPort first, because the constructor routes port access to the model. The
// measuring tests then call BrixResetDDS, BrixWriteDDS, BrixStartADCs and BrixMeasureAndTune,
// which reads one conversion while it shifts in the next frequency word.
class BrixDriver : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = core::brixSettings();
        savedDriver_ = brixDriver();
        core::brixSettings() = core::BrixSettings{};
        // With no minimum time the release of a conversion depends on the bit position alone;
        // SettlingTimeHoldsTheRelease raises it again.
        core::brixSettings().VNAMinTime = 0;
        brixDriver() = BrixDriverState{};
        // Set after the state is replaced, which would wipe it; with mask 0 BrixMeasureAndTune
        // does nothing.
        brixDriver().BrixDetectorMask = 3;
    }
    void TearDown() override {
        core::brixSettings() = saved_;
        brixDriver() = savedDriver_;
    }
    core::BrixSettings saved_;
    BrixDriverState savedDriver_;
};

TEST(BrixDerivations, WordsPhaseBytesAndRanges) {
    // 10 / 156.25 x 2^32 is 274877906.9; the word is cut to 274877906, not rounded up.
    EXPECT_EQ(BrixFrequencyWord(10e6, 156.25), 0x10624DD2u);
    struct {
        double degrees;
        int byte;
    } phases[] = {{0, 0}, {90, 64}, {180, 128}, {270, 192}, {348.75, 248}, {5.625, 0}};
    for (const auto& c : phases)
        EXPECT_EQ(BrixPhaseByte(c.degrees), c.byte) << c.degrees;
    // Phases go in steps of 11.25 degrees, 8 per step: 348.75 is 31 steps, or 248. 354.375 is 31.5
    // steps and rounds to 32, and 256 no longer fits a byte; 5.625 above, half a step, rounds to
    // 0.
    EXPECT_THROW(BrixPhaseByte(354.375), std::out_of_range);
    for (int rate : {0, 11}) {
        EXPECT_THROW(BrixADCConfigBitFor(rate, 0), std::out_of_range) << rate;
        EXPECT_THROW(BrixConvTimeMs(rate), std::out_of_range) << rate;
    }
    // rate 3 lies between rate 2's 0 0 0 1 0 and rate 4's 0 0 1 0 0; bits 5 and up are 0
    const int rate3[] = {0, 0, 0, 1, 1, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(BrixADCConfigBitFor(3, i), rate3[i]) << i;
    EXPECT_EQ(BrixADCConfigBitFor(10, 4), 1);
}

TEST(BrixDerivations, SweepModeTimeAndPhaseBytes) {
    struct {
        int settling, rate, average, fft, mode;
        double ms;
    } cases[] = {
        {0, 1, 1, 0, 0, 1}, {0, 1, 1, 1, 1, 2}, {0, 1, 1, 2, 2, 8},    {1, 1, 1, 0, 3, 2},
        {1, 1, 1, 1, 2, 5}, {0, 1, 2, 0, 2, 4}, {5, 10, 1, 0, 2, 297}, {0, 2, 1, 0, 2, 2},
    };
    for (const auto& c : cases) {
        const int mode = BrixSweepModeFor(c.settling, c.rate, c.average, c.fft);
        EXPECT_EQ(mode, c.mode) << c.settling << " " << c.rate << " " << c.average << " " << c.fft;
        // The mode 2 rows fit the settling time once plus a conversion per phase and average: 1 +
        // 4 x 1 = 5 ms for settling 1 with four phases.
        EXPECT_EQ(BrixTimePerPointMs(mode, c.settling, c.rate, c.average, c.fft), c.ms);
    }
    const std::vector<uint8_t> basic = BrixSweepBytesFor(0);
    EXPECT_EQ(basic, (std::vector<uint8_t>{0, 64}));
    const std::vector<uint8_t> fft4 = BrixSweepBytesFor(4);
    ASSERT_EQ(fft4.size(), 32u);
    for (size_t k = 0; k < fft4.size(); ++k)
        EXPECT_EQ(fft4[k], 8 * k);
    EXPECT_EQ(BrixSweepBytesFor(1), (std::vector<uint8_t>{0, 64, 128, 192}));
    EXPECT_EQ(BrixModeText(3), "Alt. fast mode. ");
}

TEST_F(BrixDriver, LoadsBothSynthesizersAfterTheirReset) {
    testbrix::ModelPort port;
    BrixResetDDS();
    EXPECT_EQ(port.model().Resets(), 2);
    EXPECT_EQ(port.model().SerialEntries(), 2);
    BrixWriteDDS(BrixPhaseByte(90), BrixPhaseByte(270), 10e6, 20e6);
    EXPECT_EQ(port.model().DDS(0).Word, 0x10624DD2u);
    EXPECT_EQ(port.model().DDS(1).Word, BrixFrequencyWord(20e6, 156.25));
    EXPECT_EQ(port.model().DDS(0).Control, 64);
    EXPECT_EQ(port.model().DDS(1).Control, 192);
    ASSERT_FALSE(port.model().Updates().empty());
    // 32 word bits and the 8 bits of the phase byte; a smaller count would mean an update edge
    // before the load was complete.
    EXPECT_EQ(port.model().Updates().back().Bits, 40);
}

TEST_F(BrixDriver, MeasureAndTuneSharesTheWordBitsWithTheConverterBits) {
    for (int bits : {24, 31}) {
        testbrix::ModelPort port;
        brixDriver().BrixADCBits = static_cast<uint8_t>(bits);
        BrixResetDDS();
        BrixWriteDDS(0, 0, 1e6, 1e6);
        BrixStartADCs();
        int32_t a = 0, b = 0;
        ASSERT_TRUE(BrixMeasureAndTune(64, 0, true, 2e6, a, b));
        // the read-out took six configuration bits, then one per shared word bit
        ASSERT_GE(port.model().Readouts().size(), 2u);
        EXPECT_EQ(port.model().Readouts().back().Bits, bits) << bits;
        // VNA_MinTime 0: released with the first word bit after the shared ones
        const sim::BrixConversion& c = port.model().Conversions().back();
        // Six bits pass before the word starts, so a 24-bit read-out shares 18 word bits and a
        // 31-bit one shares 25.
        EXPECT_EQ(c.WordBitsAtStart, bits - 6) << bits;
        // The conversion still runs at 1 MHz: the 2 MHz word is being shifted in but not yet taken
        // over by an update edge.
        EXPECT_EQ(c.Word, BrixFrequencyWord(1e6, 156.25));
        // all 40 bits reached the synthesizers: the next update edge takes them
        brixDriver().BrixDetectorMask = 3;
        BrixDDSUpdatePulse();
        EXPECT_EQ(port.model().DDS(0).Word, BrixFrequencyWord(2e6, 156.25));
        EXPECT_EQ(port.model().DDS(0).Control, 64);
        EXPECT_EQ(port.model().ConfigBits(1).size(), static_cast<size_t>(bits));
    }
}

TEST_F(BrixDriver, SettlingTimeHoldsTheRelease) {
    testbrix::ModelPort port;
    core::brixSettings().VNAMinTime = 2; // ms, longer than the whole load
    brixDriver().BrixADCBits = 24;
    BrixResetDDS();
    BrixWriteDDS(0, 0, 1e6, 1e6);
    BrixStartADCs();
    int32_t a = 0, b = 0;
    ASSERT_TRUE(BrixMeasureAndTune(0, 0, true, 2e6, a, b));
    const sim::BrixConversion& c = port.model().Conversions().back();
    EXPECT_EQ(c.WordBitsAtStart, 40);
    // The 2 ms count from the last update edge, here in nanoseconds, and not from the end of the
    // load.
    EXPECT_GE(c.StartNs - port.model().Updates().back().Ns, 2'000'000);
}

// A call shifts its word in, the next call's update edge applies it and releases a conversion on
// it, and the call after that reads the result.
TEST_F(BrixDriver, ReadingBelongsToTheWordTwoCallsBefore) {
    testbrix::ModelPort port;
    brixDriver().BrixADCBits = 24;
    BrixResetDDS();
    BrixWriteDDS(0, 0, 5e6, 5e6);
    BrixStartADCs();
    const double f[] = {7e6, 11e6, 13e6, 17e6};
    std::vector<int32_t> reads;
    for (double F : f) {
        int32_t a = 0, b = 0;
        ASSERT_TRUE(BrixMeasureAndTune(64, 0, true, F, a, b));
        reads.push_back(a);
    }
    // call 3 reads what call 1 loaded, call 4 what call 2 loaded (phase 64 on both)
    for (int i = 2; i < 4; ++i) {
        // The model's code has 31 bits; a 24-bit read-out keeps the upper ones, hence the shift by
        // 7.
        const uint32_t code = sim::BrixConversionCode(
            port.model().ConversionValue(1, BrixFrequencyWord(f[i - 2], 156.25), 64, 0));
        EXPECT_EQ(reads[static_cast<size_t>(i)], static_cast<int32_t>(code >> 7)) << i;
    }
}

TEST_F(BrixDriver, NoDetectorsMeansNoStep) {
    testbrix::ModelPort port;
    brixDriver().BrixDetectorMask = 0;
    // Marker values: the call returns true without writing a or b, so its result alone does not
    // say that a reading was taken.
    int32_t a = 17, b = 19;
    EXPECT_TRUE(BrixMeasureAndTune(0, 0, true, 1e6, a, b));
    EXPECT_EQ(a, 17);
    EXPECT_EQ(b, 19);
    EXPECT_EQ(port.model().DataWrites(), 0);
}

TEST_F(BrixDriver, DetectionFindsTheModelsDetectors) {
    struct {
        int path1, path2, mask;
    } cases[] = {{0, 1, 3}, {-1, 1, 2}, {0, -1, 1}, {-1, -1, 0}};
    for (const auto& c : cases) {
        sim::BrixModelConfig config = testbrix::ModelPort::DefaultConfig();
        config.Path1 = c.path1;
        config.Path2 = c.path2;
        testbrix::ModelPort port(config);
        EXPECT_EQ(BrixDetectHardware(), c.mask) << c.path1 << " " << c.path2;
    }
}

TEST_F(BrixDriver, ConverterThatNeverAnswersTimesOut) {
    sim::BrixModelConfig config = testbrix::ModelPort::DefaultConfig();
    config.NeverReady = 2;
    testbrix::ModelPort port(config);
    BrixStartADCs();
    int32_t a = 5, b = 6;
    EXPECT_FALSE(BrixMeasureAndTune(0, 0, true, 1e6, a, b));
    // A time-out leaves both outputs as they were, so a caller gets no half-finished pair.
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
}

} // namespace
