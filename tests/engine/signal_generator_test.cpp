// The signal generator's words, texts and the plan of its 50 ms modulation update.
#include "engine/signal_generator.h"

#include "core/fp_error.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "engine/frequency_plan.h"
#include "engine/usb_settings.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// The expected words fit a sample rate of 187500 / divisor and a word of f / rate x 65536,
// rounded. For 500 Hz at divisor 10 that is 500 / 18750 x 65536 = 1747.6, so 1748. The divisor
// itself fits 366.2 / f, held between a lower limit of 10 (12 for FM) and an upper limit of 254.
TEST(SignalGeneratorWords, ModulationFrequencyWords) {
    struct Case {
        int mode;
        double f;
        int divisor;
        int64_t word;
    };
    const Case cases[] = {
        {kModAM, 500, 10, 1748},    // 0.732 raised to 10: 18750 /s
        {kModFM, 500, 12, 2097},    // raised to 12 for FM: 15625 /s
        {kModPulse, 500, 10, 1748}, // every other mode as AM
        {kModAM, 0, 254, 0},        // no frequency: the slowest rate
        {kModAM, 1, 254, 89},       // 366 kept at 254
        {kModAM, 2, 183, 128},      // 183.1 within the limits
        {kModAM, 20000, 10, 69905}, // beyond 16 bits: not sendable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        EXPECT_EQ(ModDivisorOf(c.mode, c.f), c.divisor);
        EXPECT_EQ(ModFrequencyWord(c.divisor, c.f), c.word);
    }
    EXPECT_DOUBLE_EQ(ModSampleRate(10), 18750);
    // The word comes back unclamped: 20000 Hz exceeds the 18750 /s sample rate, so it passes
    // 65535. Whoever sends it has to compare it with the limit first.
    EXPECT_GT(ModFrequencyWord(10, 20000), kMaxModFrequencyWord);
}

// The first three values fit 200 d / (100 + d), so 50 becomes 10000 / 150 = 66.67 while 0 and 100
// stay put. The AM word is that depth as a share of 2^22, times level / 16383: two thirds of
// 4194304 is 2796203, and level 8192 gives 2097280.
TEST(SignalGeneratorWords, DepthAndDeviationWords) {
    EXPECT_DOUBLE_EQ(core::AMDepthOf(100), 100);
    EXPECT_NEAR(core::AMDepthOf(50), 66.6667, 1e-4);
    EXPECT_DOUBLE_EQ(core::AMDepthOf(0), 0);
    EXPECT_EQ(AMDegreeWord(true, core::AMDepthOf(50), 16383), 2796203u);
    EXPECT_EQ(AMDegreeWord(true, 100, 16383), 4194304u); // 148: wValue 0, wIndex 64
    EXPECT_EQ(AMDegreeWord(true, 100, 8192), 2097280u);  // scaled with the level
    EXPECT_EQ(AMDegreeWord(false, 100, 16383), 0u);      // only while AM is chosen
    EXPECT_EQ(FMDegreeWord(true, 3, 240e6), 423u);
    EXPECT_EQ(FMDegreeWord(false, 3, 240e6), 0u);
    // A zero clock has to surface as an FpError instead of yielding a meaningless word.
    EXPECT_THROW(FMDegreeWord(true, 3, 0), core::FpError);
}

// Position maps to period geometrically; the cases fit 2^(15 - 14 x pos / 30000). Position 0 would
// give 32768 and is held at 32767, the middle gives 2^8 = 256, and the far end gives 2. The rate
// shown is 9375 / period, so equal movements change it by equal ratios.
TEST(SignalGeneratorWords, PulseRateAndDutyCycle) {
    struct Case {
        int pos;
        int period;
        const char* text;
    };
    const Case cases[] = {
        {30000, 2, "Pulse Rate =  4687.50 Hz"},
        {0, 32767, "Pulse Rate =     0.29 Hz"},
        {15000, 256, "Pulse Rate =    36.62 Hz"}, // the middle: 4687.5 / 128
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(CWPeriod1Of(c.pos, 30000), c.period);
        EXPECT_EQ(PulseRateText(c.period), c.text);
    }
    // The first argument is the on time and the second the period, both in the same units, so 1 of
    // 3 prints 33.33. The number is right-aligned in seven columns here and in eight for the pulse
    // rate, which keeps the text from shifting.
    EXPECT_EQ(DutyCycleText(1, 2), "Duty Cycle =   50.00 %");
    EXPECT_EQ(DutyCycleText(2, 2), "Duty Cycle =  100.00 %");
    EXPECT_EQ(DutyCycleText(1, 3), "Duty Cycle =   33.33 %");
    EXPECT_EQ(DutyCycleText(0, 32767), "Duty Cycle =    0.00 %");
}

TEST(SignalGeneratorWords, LOLegStepsAndCaptions) {
    // The offset is added to the generator frequency, and an enabled leg runs at the full
    // amplitude 16383. When disabled, both members are zero, so neither needs a separate check of
    // the flag.
    const LOLeg on = LOLegOf(true, 10e6, 12000);
    EXPECT_DOUBLE_EQ(on.Freq, 10.012e6);
    EXPECT_EQ(on.Amp, 16383);
    const LOLeg off = LOLegOf(false, 10e6, 12000);
    EXPECT_EQ(off.Freq, 0);
    EXPECT_EQ(off.Amp, 0);

    // The step is added in Hz and the sum is then divided by the unit in the third argument. A
    // negative sum gives no value, here 0.5 - 1 = -0.5 MHz, whereas a sum of exactly zero is still
    // accepted.
    EXPECT_EQ(SteppedNumber(0.5e6, -1e6, 1e6), std::nullopt);
    EXPECT_DOUBLE_EQ(*SteppedNumber(1e6, -1e6, 1e6), 0);
    EXPECT_DOUBLE_EQ(*SteppedNumber(10e6, 1000, 1e3), 10001);

    EXPECT_EQ(SavedFreqCaption(3, 10e6), "3: 10 MHz");
    EXPECT_EQ(SavedFreqCaption(4, 1.5e3), "4: 0.0015 MHz");
    // A stored frequency of zero marks an empty slot, so the caption shrinks to the bare slot
    // number.
    EXPECT_EQ(SavedFreqCaption(7, 0), "7");
}

TEST(SignalGeneratorUpdate, RunsOnlyWithEverythingInPlace) {
    const ModulationTickInputs all{true, kModAM, true, true, true, true};
    EXPECT_TRUE(ModulationTickRuns(all));
    // Each pass spoils one condition of an otherwise complete set: passes 0 to 4 clear a flag and
    // pass 5 selects no modulation. A condition dropped from the check therefore fails under its
    // own k.
    for (int k = 0; k < 6; ++k) {
        ModulationTickInputs in = all;
        // The pointers refer to this pass's copy, so the array has to be rebuilt inside the loop.
        bool* flags[] = {&in.StartupFinished, &in.ModulationAvailable, &in.DeviceOpen,
                         &in.USBControl, &in.OutputOn};
        if (k < 5)
            *flags[k] = false;
        else
            in.ModMode = kModNone;
        EXPECT_FALSE(ModulationTickRuns(in)) << k;
    }
}

TEST(SignalGeneratorUpdate, SendsWhatChangedInItsOrder) {
    using M = ModStep;
    const ModulationValues now{kModAM, 500, 100, 3, 16383, 10e6, 2, 1, 0};
    // From nothing known: every value, in the update's order.
    const ModulationUpdate all = PlanModulationUpdate(ModulationValues{}, now);
    EXPECT_TRUE(all.Changed);
    // Steps are appended for each changed value and duplicates are kept. The amplitude brings
    // SetAMAmplitude, SetDDSLevels and SendAMDepth, and the changed depth then adds its own
    // SendAMDepth, hence the two in a row.
    const std::vector<M> expected = {M::SetCarrierOnly,  M::SendModFrequency, M::SetAMAmplitude,
                                     M::SetDDSLevels,    M::SendAMDepth,      M::SendAMDepth,
                                     M::SendFMDeviation, M::CWPeriod1,        M::CWPeriod2,
                                     M::SetCarrierOnly,  M::SendModFrequency, M::SendAMDepth,
                                     M::SendFMDeviation, M::SetDDSLevels};
    EXPECT_EQ(all.Steps, expected);

    EXPECT_FALSE(PlanModulationUpdate(now, now).Changed);

    struct Case {
        // A plain function pointer is enough because the lambdas capture nothing; a capturing
        // lambda would not convert to it.
        void (*change)(ModulationValues&);
        std::vector<M> steps;
    };
    const Case cases[] = {
        {[](ModulationValues& v) { v.ModFreq = 1000; }, {M::SendModFrequency}},
        {[](ModulationValues& v) { v.AMDepth = 50; }, {M::SendAMDepth}},
        {[](ModulationValues& v) { v.SigGenAmp = 8192; },
         {M::SetAMAmplitude, M::SetDDSLevels, M::SendAMDepth}},
        {[](ModulationValues& v) { v.SigGenFreq = 11e6; }, {M::SetCarrierOnly}},
        {[](ModulationValues& v) { v.CWPeriod2 = 2; }, {M::CWPeriod2}},
        // The monitor box sends nothing of its own, but the modulation is restarted.
        {[](ModulationValues& v) { v.HWMonitor = 1; }, {}},
    };
    for (const Case& c : cases) {
        // Starting again from the same values keeps the cases independent, so the steps belong to
        // the one member changed.
        ModulationValues changed = now;
        c.change(changed);
        const ModulationUpdate u = PlanModulationUpdate(now, changed);
        EXPECT_TRUE(u.Changed);
        EXPECT_EQ(u.Steps, c.steps);
    }
}

// AM and FM start with the divisor passed in, while pulse starts with 20 even though its divisor
// is 10. Period 3 is 1 for pulse, and the monitor adds 4 to make 5. A Switchbox2 of -1 means no
// change, so it must not be taken for a setting.
TEST(SignalGeneratorUpdate, StartOfEachMode) {
    struct Case {
        int mode;
        bool monitor, fullDuty;
        int switchbox2, period3, start;
    };
    const Case cases[] = {
        {kModAM, false, false, 0, 0, 10},
        {kModFM, false, false, 0, 0, 12},
        {kModPulse, false, false, 0, 1, 20},
        {kModPulse, true, true, 4, 5, 20},   // the monitor output at full duty
        {kModPulse, true, false, -1, 5, 20}, // the monitor, switch box left alone
        {kModAM, true, true, -1, 0, 10},
    };
    for (const Case& c : cases) {
        const int divisor = c.mode == kModFM ? 12 : 10;
        const ModulationStart st = PlanModulationStart(c.mode, c.monitor, c.fullDuty, divisor);
        EXPECT_EQ(st.Switchbox2, c.switchbox2) << c.mode << c.monitor << c.fullDuty;
        EXPECT_EQ(st.CWPeriod3, c.period3);
        EXPECT_EQ(st.StartMode, c.start);
    }
}

// The clock of the fixed output and the frequency applied leave the sweep's pre-multiplier
// and the sweep's TX frequency as they were.
TEST(SignalGeneratorClock, KeepsTheSweepsPreMultiplier) {
    // This is a copy, while s below refers to the live settings. The checks are EXPECTs, so a
    // failed one still lets the test reach the restore at its end.
    core::InstrumentSettings saved = core::instrumentSettings();
    core::InstrumentSettings& s = core::instrumentSettings();
    s.DDS2Clock = 12e6;
    s.DDS2Mult = 20;
    s.HWClockFactor = 1;
    s.DDSPreMultN = 9;
    s.PreMultOn = false;
    s.DDSAutoMult = false;
    s.SigGenFreq = 10e6;
    s.DDS2Freq = 5e6;
    PrepareGeneratorClock();
    // 12 MHz x 20 = 240 MHz; the later call with factor 2 doubles it to 480 MHz without storing
    // that factor in HWClockFactor.
    EXPECT_DOUBLE_EQ(usbSettings().USBDDSClock, 240e6);
    // Preparing the clock must not copy SigGenFreq (10 MHz) into DDS2Freq. That happens further
    // down, when ApplyGeneratorFrequency sets both to 3 MHz and takes DDS1Freq from SigGenFreqLO.
    EXPECT_EQ(s.DDS2Freq, 5e6);
    s.PreMultOn = true;
    UpdateUSBDDSClock(2); // the instrument is closed: nothing is sent
    EXPECT_DOUBLE_EQ(usbSettings().USBDDSClock, 480e6);
    EXPECT_EQ(s.HWClockFactor, 1);
    EXPECT_EQ(s.DDSPreMultN, 9);
    s.SigGenFreqLO = 7e6;
    const std::string text = ApplyGeneratorFrequency(3e6, false, false);
    EXPECT_EQ(text, "M1=9  M2=20  P=1");
    EXPECT_EQ(s.SigGenFreq, 3e6);
    EXPECT_EQ(s.DDS2Freq, 3e6);
    EXPECT_EQ(s.DDS1Freq, 7e6);
    core::instrumentSettings() = saved;
}

} // namespace
