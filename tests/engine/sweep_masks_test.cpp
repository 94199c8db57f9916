// What a run measures, the switch word of each partial sweep, what a partial sweep marks as
// done and which direction comes next; the sweep start's timing rules.

#include "engine/sweep_control.h"
#include "engine/sweep_masks.h"
#include "engine/sweep_start.h"
#include "engine/sweep_upload.h"
#include "engine/timing_conversions.h"

#include "core/instrument_settings.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using engine::MaskInputs;

TEST(SwitchWord, PathAndDirectionOfBothBytes) {
    struct Case {
        int mask;
        bool aux;
        uint16_t from, expected;
    };
    const engine::SwitchBits bits{true, false, 2, 0};
    const Case cases[] = {
        {15, false, 0, 0x0203}, // R F now, T F next
        {15, true, 0, 0x0303},  // both readings at once: R F, R F
        {12, false, 0, 0x0001}, // R V, T V
        {1, false, 0, 0x0303},      {8, false, 0, 0x0000},      {6, false, 0, 0x0102},
        {6, true, 0, 0x0103},       {4, true, 0xFFFF, 0xFDFD}, // only bits 0 and 1 change
        {3, false, 0x0102, 0x0203}, {0, false, 0x1234, 0x1234}, {16, true, 0x1234, 0x1234},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::SwitchWordFor(c.mask, c.aux, c.from, bits), c.expected)
            << "mask " << c.mask << (c.aux ? " aux" : "");

    // The transmission flag set instead: the path bit follows the transmission path.
    const engine::SwitchBits trans{false, true, 0, 2};
    EXPECT_EQ(engine::SwitchWordFor(15, false, 0, trans), 0x0100); // R F: 0; T F: 1
    EXPECT_EQ(engine::SwitchWordFor(12, false, 0, trans), 0x0302); // R V: 2; T V: 3
}

MaskInputs OwnInstrument() {
    MaskInputs in;
    in.InstrumentKind = 2;
    return in;
}

MaskInputs WithTraces(MaskInputs in, std::initializer_list<int> types) {
    int t = 1;
    for (int type : types) {
        in.TraceEnabled[static_cast<size_t>(t)] = true;
        in.TraceType[static_cast<size_t>(t)] = type;
        ++t;
    }
    return in;
}

TEST(NeededMeasurements, ByModeTracesCalibrationAndAnalyzer) {
    struct Case {
        const char* what;
        MaskInputs in;
        int mask, kinds;
    };
    MaskInputs reverse = WithTraces(OwnInstrument(), {0, 3}); // S21 and S22
    reverse.CalDirection = 2;
    MaskInputs rfiv = WithTraces(OwnInstrument(), {1});
    rfiv.ZELK_Mode = 2;
    MaskInputs bridges = WithTraces(OwnInstrument(), {2});
    bridges.ZELK_Mode = 4;
    MaskInputs memories = WithTraces(OwnInstrument(), {4, 5, 6, 7});
    MaskInputs calibrated = memories;
    calibrated.CalOptDisplay = 4;
    calibrated.TwoPortCalReady = true;
    MaskInputs calibratedAuto = calibrated;
    calibratedAuto.OwnTestSetAuto = true;
    MaskInputs enforced = memories;
    enforced.EnfSweep = 8 | 2;
    enforced.OwnTestSetAuto = true;
    MaskInputs timeDomain = WithTraces(OwnInstrument(), {0, 34}); // trace 2 shows 32 + 2
    timeDomain.TimeDomainSource[2] = 1;
    MaskInputs otherTimeDomain = WithTraces(OwnInstrument(), {34, 33}); // neither trace's own
    otherTimeDomain.TimeDomainSource[1] = 0;
    otherTimeDomain.TimeDomainSource[2] = 1;
    MaskInputs unitarity = WithTraces(OwnInstrument(), {8});
    MaskInputs brixRfiv = WithTraces(OwnInstrument(), {1});
    brixRfiv.InstrumentKind = -1;
    brixRfiv.BrixRFIV = true;
    MaskInputs pluginReflOnly = WithTraces(OwnInstrument(), {0, 1, 2, 3});
    pluginReflOnly.InstrumentKind = -2;
    pluginReflOnly.PluginTestSetAuto = true;
    pluginReflOnly.PluginReflection = true;
    MaskInputs disabled = WithTraces(OwnInstrument(), {0, 1});
    disabled.TraceEnabled[1] = false;

    const Case cases[] = {
        {"reverse, S21 and S22 traces", reverse, 4, 2},
        {"RF-IV", rfiv, 10, 1},
        {"two bridges", bridges, 3, 3},
        {"only memories", memories, 0, 0},
        {"full correction, no automatic test set", calibrated, 3, 3},
        {"full correction, automatic test set", calibratedAuto, 15, 3},
        {"enforced S12 and S21", enforced, 10, 1},
        {"time-domain trace of S11", timeDomain, 3, 3},
        {"time-domain block of another trace", otherTimeDomain, 0, 0},
        {"unitarity", unitarity, 3, 3},
        {"Brix RF-IV", brixRfiv, 10, 1},
        {"plug-in measuring reflection only", pluginReflOnly, 5, 2},
        {"disabled trace", disabled, 1, 2},
    };
    for (const Case& c : cases) {
        int kinds = -1;
        EXPECT_EQ(engine::NeededMeasurementsFor(c.in, kinds), c.mask) << c.what;
        EXPECT_EQ(kinds, c.kinds) << c.what;
    }
}

class RunMasks : public ::testing::Test {
protected:
    void SetUp() override {
        saved = core::instrumentSettings();
        engine::sweepControl() = engine::SweepControl{};
        core::instrumentSettings().InstrumentKind = 2;
    }
    void TearDown() override {
        core::instrumentSettings() = saved;
        engine::sweepControl() = engine::SweepControl{};
    }
    // The partial sweeps of a run: what each one marks done.
    std::vector<int> Run(int mask) {
        engine::SweepControl& c = engine::sweepControl();
        c.RemainingMask = c.InitialMask = mask;
        c.DoneMask = 0;
        std::vector<int> steps;
        while (c.RemainingMask != 0 && steps.size() < 8) {
            const int before = c.DoneMask;
            engine::MarkMeasurementsDone();
            steps.push_back(c.DoneMask & ~before);
        }
        return steps;
    }
    core::InstrumentSettings saved;
};

TEST_F(RunMasks, PartialSweepsOfARun) {
    EXPECT_EQ(Run(15), (std::vector<int>{1, 2, 4, 8}));
    EXPECT_EQ(Run(10), (std::vector<int>{2, 8}));
    core::instrumentSettings().AuxAudioAvailable = true; // both readings of a direction at once
    EXPECT_EQ(Run(3), (std::vector<int>{3}));
    EXPECT_EQ(Run(15), (std::vector<int>{3, 12}));
    EXPECT_EQ(Run(4), (std::vector<int>{12}));
    EXPECT_EQ(engine::sweepControl().DoneMask, 12);
}

TEST_F(RunMasks, MarkingAnEmptyRunIsAnError) {
    try {
        engine::MarkMeasurementsDone();
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error: zero sweeps done???");
    }
    EXPECT_EQ(engine::sweepControl().DoneMask, 0);
}

TEST(NextDirection, ChangesOnlyWhenTheCurrentDirectionHasNothingLeft) {
    struct Case {
        int remaining, initial;
        bool reverse;
        int next;
    };
    const Case cases[] = {
        {12, 15, false, -1}, // forward done, reverse remains
        {3, 15, false, 0},   {8, 15, true, 0},   {1, 15, true, 1},
        {0, 15, true, 1}, // end of the run: back to the first direction
        {0, 12, true, 0},    {0, 12, false, -1}, {0, 3, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::NextDirection(c.remaining, c.initial, c.reverse), c.next)
            << c.remaining << " of " << c.initial << (c.reverse ? " reverse" : " forward");
}

TEST(SweepStartTiming, SyncTimeoutPeriodsAndLeadIn) {
    EXPECT_EQ(engine::SyncTimeoutFor(48000, 4096, 100, 0), 48000); // one-second floor
    EXPECT_EQ(engine::SyncTimeoutFor(48000, 4096, 1000, 0), 81600 + 4096);
    EXPECT_EQ(engine::SyncTimeoutFor(48000, 4096, 100, 2), 480000);
    EXPECT_EQ(engine::SyncTimeoutFor(44100, 4096, 0, 3), 15 * 44100);

    const double ms = 125.0 * 2 / 187.5; // 4/3 ms
    const int64_t frames = engine::MsToSamples(ms, 48000);
    EXPECT_EQ(frames, 64);
    EXPECT_EQ(engine::PeriodsPerPointFor(frames, 3, 3, 16), 3);
    EXPECT_EQ(engine::LeadInPointsFor(ms, false), 8);
    EXPECT_EQ(engine::LeadInPointsFor(ms, true), 226);
    EXPECT_EQ(engine::LeadInPointsFor(0.01, true), 254);
    // Fewer frames than one period after Presamples and Postsamples: refused.
    EXPECT_EQ(engine::PeriodsPerPointFor(21, 3, 3, 16), 0);
    EXPECT_EQ(engine::PeriodsPerPointFor(4, 3, 3, 16), 0);
}

TEST(SweepStartTiming, RingHoldsTheLongestWindowAndTheSyncSearch) {
    // 170 ms points at 48 kHz in buffers of 3000 frames: three buffers cannot hold a window.
    const int64_t window = 3 + 40 * ((8160 - 6) / 40);
    const int buffers = engine::RingBuffersFor(window, 48000, 3000, 3);
    EXPECT_GE(static_cast<int64_t>(buffers - 1) * 3000, window + 48000);
    EXPECT_EQ(engine::RingBuffersFor(10, 0, 4096, 8), 8); // never fewer than AudioBuffers
    EXPECT_EQ(engine::RingBuffersFor(4096, 0, 4096, 1), 2);
}

TEST(SweepStartTiming, ParallelPortSteps) {
    // 11 ms steps at 48 kHz: W = 10.98 ms of frames less 6; 13 periods of 40, two thirds.
    const engine::LPTStepValues v = engine::LPTStepValuesFor(11, 48000, 3, 3, 40);
    EXPECT_DOUBLE_EQ(v.StepMs, 10.03);
    EXPECT_EQ(v.W, 527 - 6); // Round(10.98 x 48) = 527 frames
    EXPECT_EQ(v.PeriodsPerPoint, 13 * 2 / 3);
    EXPECT_EQ(v.PointOffset, 521 + 3 - 40 * 8);
    EXPECT_FALSE(v.Refused);
    EXPECT_TRUE(engine::LPTStepValuesFor(1, 48000, 3, 3, 48).Refused); // 41 frames, no period
}

} // namespace
