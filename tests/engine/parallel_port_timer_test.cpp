// The parallel-port sweep timer's step over the simulated port, driven with an injected
// counter: each call gets the counter value the test chooses, the strobes are the model's.

#include "core/instrument_settings.h"
#include "core/program_state.h"
#include "engine/capture_thread.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/parallel_port_dds.h"
#include "engine/parallel_port_timer.h"
#include "engine/point_processing.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/timing_conversions.h"
#include "platform/perf_counter.h"
#include "platform/program_folder.h"
#include "platform/wave_input_fake.h"
#include "platform/window_message.h"
#include "tests/engine/capture_test_support.h"
#include "tests/engine/port_sim_fixture.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using engine::sweepControl;
using engine::sweepTimer;

// The step does nothing while the id is kNoSweepTimer, so tests that call it by hand need some
// other id. KillSweepTimer may meet this one without stopping a real timer.
constexpr int kFakeTimerId = 1'000'000; // a timer id that no periodic timer has

// Counts the kill requests posted to the main window.
class KillReceiver : public QObject {
public:
    // The type is checked first because the cast is valid only for a window message. Other window
    // messages are taken as handled without being counted.
    bool event(QEvent* e) override {
        if (e->type() != platform::WindowMessageEvent::eventType()) return QObject::event(e);
        if (static_cast<platform::WindowMessageEvent*>(e)->msg() == engine::WM_KILL_SWEEP_TIMER)
            ++kills;
        return true;
    }
    int kills = 0;
};

// Runs the timer step without a timer. Prepare puts the shared sweep state where a started sweep
// would have it, and the test then calls the step with counter values of its choice. The step
// reads and writes global state, so the fixture saves what it replaces and puts it back.
class LPTTimerStep : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings_ = core::instrumentSettings();
        savedAudioDelay_ = engine::sweepAnalysis().AudioDelay;
        savedMeasurement_ = engine::measurement();
        savedUpload_ = engine::sweepUpload();
        savedPlan_ = engine::frequencyPlan();
        savedFrequency_ = core::program().PerfFrequency;
        savedWindow_ = engine::captureState().MainWindow.load();
        // One tick now counts as a nanosecond, so 30'000 in the checks is 30 microseconds and
        // 1'000'000 is a millisecond.
        core::program().PerfFrequency = 1'000'000'000;
        engine::captureState().MainWindow = &receiver_;
    }
    void TearDown() override {
        // Delivers what is still queued while the receiver exists; the window pointer is then
        // restored because the receiver goes away with the fixture.
        QCoreApplication::sendPostedEvents(&receiver_);
        engine::captureState().MainWindow = savedWindow_;
        engine::measurement() = savedMeasurement_;
        core::instrumentSettings() = savedSettings_;
        engine::sweepAnalysis().AudioDelay = savedAudioDelay_;
        engine::sweepUpload() = savedUpload_;
        engine::frequencyPlan() = savedPlan_;
        core::program().PerfFrequency = savedFrequency_;
        // The timer and sweep state is not saved but returned to idle, so that a later test does
        // not find a sweep that seems to run.
        sweepTimer().MMTimerID = engine::kNoSweepTimer;
        sweepTimer().PointsStepped = 0;
        sweepTimer().LastStepDone = false;
        sweepControl().EndSample = engine::kNoEndSample;
    }

    // A linear sweep of n points from 1 MHz in 10 kHz steps, prepared as the sweep start
    // leaves it for the timer (standard plan, IF 1 kHz, period 1 ms).
    void Prepare(int n, int controlMode) {
        core::InstrumentSettings& s = core::instrumentSettings();
        s.ControlMode = controlMode;
        // Keeps both multipliers at 1 for the whole sweep; the multiplier test turns this on again
        // after Prepare.
        s.DDSAutoMult = false;
        s.DDS1Mult = s.DDS2Mult = 1;
        // With this value the first chip runs above the second by the IF: 1.001 MHz for a point at
        // 1 MHz.
        s.LOInjection = 1;
        s.SampleRate = 48000;
        s.ZELK_Mode = 0;
        s.DeltaF = 0;
        engine::SetStandardFrequencyPlan();
        // Set after the standard plan, so that the 1 kHz stands whatever the plan call put there.
        engine::frequencyPlan().AudioIF = 1000;
        engine::MeasurementData& m = engine::measurement();
        m.NPoints = n;
        m.LastPoint = n - 1;
        m.SweepType = 1;
        m.TimerPeriodMs = 1;
        m.BorderList.clear();
        m.Freq.assign(static_cast<size_t>(n), 0);
        for (int p = 0; p < n; ++p)
            m.Freq[static_cast<size_t>(p)] = 1e6 + 1e4 * p;
        // The last step also writes entry n, one past the last point, so n entries would not be
        // enough. Six points get eight entries.
        engine::sweepUpload().PointTimeTable.assign(static_cast<size_t>(n + 2), 0);
        const engine::LPTTimerConstants k = engine::LPTTimerConstantsFor(1, 1'000'000'000);
        engine::SweepControl& c = sweepControl();
        c.StepTicks = k.StepTicks;
        c.MultStepTicks = k.MultStepTicks;
        c.HalfMsTicks = k.HalfMsTicks;
        c.FirstStepTicks = k.FirstStepTicks;
        c.BorderIndex = 0;
        c.BorderCount = 0;
        // Segment 0 is already in force at the start, so the next one to look for is number 1.
        c.MultSegmentIndex = 1;
        // Mode 1 has two loads before the sweep proper, the sync tone at -2 and the first point at
        // -1. Mode 0 begins at 0 with the step to point 1.
        c.StepPhase = controlMode == 1 ? -2 : 0;
        c.EndSample = engine::kNoEndSample;
        engine::SweepTimerState& t = sweepTimer();
        t.PointsStepped = 0;
        t.LastStepDone = false;
        t.IdleTimerCalls = 0;
        // The start lies in the past, so the strobe times measured against it come out positive.
        t.CaptureStartTicks = platform::QueryPerformanceCounter() - 5'000'000;
        t.MMTimerID = kFakeTimerId;
        // Later deadlines are counted from the strobe of the load before; only this first one is
        // chosen here.
        c.NextDeadline = t.CaptureStartTicks + 20'000'000;
    }

    // One call just before the deadline (idle) and one at it (a step).
    void StepAtDeadline() {
        // Both sides of the deadline are tried: one tick early must raise the idle count and step
        // nothing, the exact tick must act. The deadline is read again for the second call, since
        // the step moves it.
        const int64_t idle = sweepTimer().IdleTimerCalls;
        const int before = sweepTimer().PointsStepped;
        engine::LPTTimerStep(sweepControl().NextDeadline - 1);
        EXPECT_EQ(sweepTimer().IdleTimerCalls, idle + 1);
        EXPECT_EQ(sweepTimer().PointsStepped, before);
        engine::LPTTimerStep(sweepControl().NextDeadline);
    }

    // The counter value taken at the latest load. The expected stamps and deadlines are formed
    // from it, because the step uses the real strobe time and not the injected value.
    int64_t Strobe() const { return engine::parallelPortDDS().DDSUpdateTicks; }
    int64_t Start() const { return sweepTimer().CaptureStartTicks; }
    // The entries are ticks since the capture start, not absolute counter values.
    int64_t Stamp(int p) const {
        return engine::sweepUpload().PointTimeTable[static_cast<size_t>(p)];
    }
    // The requests are posted and not sent, so they must be delivered before the count means
    // anything. The count runs on from the start of the test.
    int Kills() {
        QCoreApplication::sendPostedEvents(&receiver_);
        return receiver_.kills;
    }

    KillReceiver receiver_;

private:
    core::InstrumentSettings savedSettings_;
    int64_t savedAudioDelay_ = 0;
    engine::MeasurementData savedMeasurement_;
    engine::SweepUploadState savedUpload_;
    engine::FrequencyPlanState savedPlan_;
    int64_t savedFrequency_ = 0;
    QObject* savedWindow_ = nullptr;
};

// The cases fit these relations: the step is the period less 1 ms plus 30 microseconds, a
// multiplier change adds 10 ms to that, and the first dwell is twice the step but at least 10 ms.
// For 10 ms, 2 * 9'030'000 gives 18'060'000; for 5 ms, 8'060'000 is raised to 10'000'000.
TEST(LPTTimerConstants, StepTicksFollowThePeriod) {
    struct Case {
        int periodMs;
        int64_t step, mult, half, first;
    };
    for (const Case& c : {Case{1, 30'000, 10'030'000, 500'000, 10'000'000},
                          Case{5, 4'030'000, 14'030'000, 500'000, 10'000'000},
                          Case{10, 9'030'000, 19'030'000, 500'000, 18'060'000}}) {
        const engine::LPTTimerConstants k = engine::LPTTimerConstantsFor(c.periodMs, 1'000'000'000);
        EXPECT_EQ(k.StepTicks, c.step) << c.periodMs;
        EXPECT_EQ(k.MultStepTicks, c.mult) << c.periodMs;
        EXPECT_EQ(k.HalfMsTicks, c.half) << c.periodMs;
        EXPECT_EQ(k.FirstStepTicks, c.first) << c.periodMs;
    }
}

// Before the sweep, mode 1 loads a tone that gives the capture a time reference, and half a
// millisecond later the first point. Neither load counts as a stepped point.
TEST_F(LPTTimerStep, ModeOneLoadsTheSyncToneThenTheFirstPoint) {
    struct Case {
        double alias;
        double tx; // what the sync load puts on the TX chip
    };
    // An alias of 3000 or -9999 puts the TX chip on 10 kHz; at 20000 it stays on the frequency
    // already set, here 1 MHz.
    for (const Case& k : {Case{3000, 10000}, Case{-9999, 10000}, Case{20000, 1e6}}) {
        simtest::PortSim port;
        ASSERT_TRUE(port.Start("AD9850", 125e6, "AD9850", 125e6));
        Prepare(5, 1);
        core::InstrumentSettings& s = core::instrumentSettings();
        s.DDS2Freq = 1e6;
        sweepControl().AliasFreq = k.alias;
        // Taken after the port was started, so the difference is the loads of the step alone.
        const long long strobes = port.strobeCount();
        StepAtDeadline();
        ASSERT_EQ(port.strobeCount(), strobes + 1);
        const ZelkPortStrobe sync = port.LastStrobe();
        EXPECT_NEAR(sync.freq2, k.tx, 0.05) << k.alias;
        // The first chip gets a quarter of the sample rate plus the alias: 15000, 2001 and 32000
        // Hz for the three cases. The tolerance of 0.05 Hz is a little more than one tuning step
        // at 125 MHz, about 0.029 Hz.
        EXPECT_NEAR(sync.freq1, 48000 / 4 + k.alias, 0.05) << k.alias;
        EXPECT_EQ(s.DDS2Freq, 1e6); // restored after the load
        // The reference time is that of the sync strobe, counted from the capture start like the
        // entries of the point table.
        EXPECT_EQ(sweepTimer().SyncRefTicks, Strobe() - Start());
        EXPECT_EQ(sweepControl().StepPhase, -1);
        EXPECT_EQ(sweepControl().NextDeadline, Strobe() + 500'000);
        // The first point: plan frequencies of point 0, then the long first dwell.
        StepAtDeadline();
        const ZelkPortStrobe first = port.LastStrobe();
        EXPECT_NEAR(first.freq2, 1e6, 0.05);
        // The first chip leads the point frequency by the 1 kHz IF.
        EXPECT_NEAR(first.freq1, 1e6 + 1000, 0.05);
        EXPECT_EQ(sweepControl().StepPhase, 0);
        EXPECT_EQ(sweepControl().NextDeadline, Strobe() + 10'000'000);
        // Point 0 is loaded here, but the counter begins to move only with the step to point 1.
        EXPECT_EQ(sweepTimer().PointsStepped, 0);
    }
}

// Point 0 counts as loaded, so six points take five steps. The step to the last point also
// finishes the sweep, which takes the counter from 4 straight to 6.
TEST_F(LPTTimerStep, StepsEveryPointAndEndsWithOneKillRequest) {
    simtest::PortSim port;
    ASSERT_TRUE(port.Start("AD9850", 125e6, "AD9850", 125e6));
    Prepare(6, 0);
    int64_t due = 0;
    for (int p = 1; p <= 5; ++p) {
        // Kept because the step moves the deadline; the end time checked after the loop is this
        // injected value and not the strobe.
        due = sweepControl().NextDeadline;
        StepAtDeadline();
        ASSERT_EQ(sweepTimer().PointsStepped, p < 5 ? p : 6);
        EXPECT_EQ(Stamp(p), Strobe() - Start()) << p;
        // The counter is read after the strobe was written, so the model's own time cannot be
        // later.
        EXPECT_LE(port.LastStrobe().ticks, Strobe());
        EXPECT_NEAR(port.LastStrobe().freq2, 1e6 + 1e4 * p, 0.05) << p;
        // Counted from the strobe and not from the old deadline, so a late step moves the
        // following ones back instead of shortening a point's dwell.
        EXPECT_EQ(sweepControl().NextDeadline, Strobe() + 30'000);
    }
    // The last point: one more entry a period later, the end time, one kill request.
    EXPECT_EQ(sweepTimer().PointsStepped, 6);
    // The extra entry closes the last point's interval, one period of 1 ms after its stamp.
    EXPECT_EQ(Stamp(6), Stamp(5) + 1'000'000);
    EXPECT_TRUE(sweepTimer().LastStepDone);
    EXPECT_EQ(sweepTimer().LastStepTicks, due);
    EXPECT_EQ(Kills(), 1);
    // Later calls return at once: no strobe, no idle count, no second request.
    const long long strobes = port.strobeCount();
    const int64_t idle = sweepTimer().IdleTimerCalls;
    // One call before the deadline and one long after it, so neither the idle path nor the step
    // path may be entered once the sweep is done.
    for (int64_t now : {sweepControl().NextDeadline - 1, sweepControl().NextDeadline + 5'000'000})
        engine::LPTTimerStep(now);
    EXPECT_EQ(port.strobeCount(), strobes);
    EXPECT_EQ(sweepTimer().IdleTimerCalls, idle);
    EXPECT_EQ(Kills(), 1);
}

// New multipliers need time to settle, so the point loaded with them is stamped later and the next
// step waits longer. Only that one point is affected; the stamp of point 101 is the plain strobe
// time again.
TEST_F(LPTTimerStep, AMultiplierChangeSettlesBeforeTheNextPoint) {
    simtest::PortSim port;
    ASSERT_TRUE(port.Start("AD9851", 30e6, "AD9851", 30e6));
    Prepare(200, 0);
    core::InstrumentSettings& s = core::instrumentSettings();
    // Set after Prepare, which turns it off.
    s.DDSAutoMult = true;
    // The record that changes the multipliers is applied at the step away from point 99,
    // so that point 100 is the first loaded with them.
    engine::frequencyPlan().MultiplierSegments = {
        {0, 1, 1, 0, 0}, {99, 6, 6, 0, 0}, {engine::kMultiplierSegmentEnd, 0, 0, 0, 0}};
    // Each call at the deadline steps one point, so the loop ends with point 99 loaded and the old
    // multipliers still in the chips.
    while (sweepTimer().PointsStepped < 99)
        engine::LPTTimerStep(sweepControl().NextDeadline);
    EXPECT_EQ(port.Chip(1).mult, 1);
    engine::LPTTimerStep(sweepControl().NextDeadline);
    ASSERT_EQ(sweepTimer().PointsStepped, 100);
    EXPECT_EQ(port.Chip(0).mult, 6);
    EXPECT_EQ(port.Chip(1).mult, 6);
    EXPECT_EQ(s.DDS2Mult, 6);
    // The index now stands on the end record, so no further change is found.
    EXPECT_EQ(sweepControl().MultSegmentIndex, 2);
    // The stamp tells when the point is ready for measuring: strobe time plus MultStepTicks.
    EXPECT_EQ(Stamp(100), Strobe() - Start() + 10'030'000);
    // Kept because the step to point 101 replaces the strobe time.
    const int64_t strobe100 = Strobe();
    // Point 101 waits for StepTicks + MultStepTicks after the strobe.
    engine::LPTTimerStep(strobe100 + 30'000 + 10'030'000 - 1);
    EXPECT_EQ(sweepTimer().PointsStepped, 100);
    engine::LPTTimerStep(strobe100 + 30'000 + 10'030'000);
    EXPECT_EQ(sweepTimer().PointsStepped, 101);
    EXPECT_EQ(Stamp(101), Strobe() - Start());
}

// With sweep type 3 the frequencies come in rows. The border at 4 makes the step away from point 4
// the long one, so point 5 gets the settling time in its stamp and in the deadline after it.
TEST_F(LPTTimerStep, AListedSweepsRowBorderSettlesLikeAMultiplierChange) {
    simtest::PortSim port;
    ASSERT_TRUE(port.Start("AD9850", 125e6, "AD9850", 125e6));
    Prepare(10, 0);
    engine::measurement().SweepType = 3;
    engine::measurement().BorderList = {4};
    sweepControl().BorderCount = 1;
    for (int p = 1; p <= 6; ++p) {
        engine::LPTTimerStep(sweepControl().NextDeadline);
        // At p = 5 the next deadline is 30'000 + 10'030'000 ticks after the strobe; at the other
        // points it is 30'000.
        const int64_t settle = p == 5 ? 10'030'000 : 0;
        EXPECT_EQ(Stamp(p), Strobe() - Start() + settle) << p;
        EXPECT_EQ(sweepControl().NextDeadline, Strobe() + 30'000 + settle) << p;
    }
    // The border is used up: the index equals BorderCount, and points after 5 step at the normal
    // rate.
    EXPECT_EQ(sweepControl().BorderIndex, 1);
}

// A call may still arrive after the timer was killed. The missing id alone must hold it back, even
// when the deadline has passed.
TEST_F(LPTTimerStep, AKilledTimerStepsNothing) {
    simtest::PortSim port;
    ASSERT_TRUE(port.Start("AD9850", 125e6, "AD9850", 125e6));
    Prepare(4, 0);
    sweepTimer().MMTimerID = engine::kNoSweepTimer;
    // Killing when no timer is set is allowed and leaves the id as it is.
    engine::KillSweepTimer();
    EXPECT_EQ(sweepTimer().MMTimerID, engine::kNoSweepTimer);
    const long long strobes = port.strobeCount();
    // Far behind the deadline, so the step would be due if the id were not checked.
    engine::LPTTimerStep(sweepControl().NextDeadline + 1'000'000);
    EXPECT_EQ(port.strobeCount(), strobes);
    EXPECT_EQ(sweepTimer().PointsStepped, 0);
    // An id that is not a running timer is forgotten as well.
    sweepTimer().MMTimerID = kFakeTimerId;
    engine::KillSweepTimer();
    EXPECT_EQ(sweepTimer().MMTimerID, engine::kNoSweepTimer);
}

// Mode 1's end frame waits for the sync, mode 0's does not; a stop's 0 stays.
TEST_F(LPTTimerStep, TheEndFrameIsComputedOnceTheAudioDelayIsKnown) {
    // The end is the last step's time in frames plus the audio delay plus one period. At 48 frames
    // per millisecond, 100 ms give 4800, so a delay of 2000 ends at 6848 and one of 300 at 5148.
    // It is set only when the last step is done and the delay is known.
    struct Case {
        int mode;
        bool lastStepDone;
        int64_t audioDelay;
        int64_t endBefore;
        int64_t expected;
    };
    // The last step 100 ms after the capture start: 4800 frames, and 48 for the period.
    const Case cases[] = {
        {1, true, engine::kAudioDelayWaiting, engine::kNoEndSample, engine::kNoEndSample},
        {1, true, 2000, engine::kNoEndSample, 4800 + 2000 + 48},
        {1, false, 2000, engine::kNoEndSample, engine::kNoEndSample},
        {0, true, 300, engine::kNoEndSample, 4800 + 300 + 48},
        {1, true, 2000, 0, 0},
    };
    for (const Case& k : cases) {
        // Resets the end sample and the done flag, so the values of the case have to be written
        // after it.
        Prepare(3, k.mode);
        sweepTimer().LastStepDone = k.lastStepDone;
        sweepTimer().LastStepTicks = Start() + 100'000'000;
        engine::sweepAnalysis().AudioDelay = k.audioDelay;
        sweepControl().EndSample = k.endBefore;
        engine::UpdateLPTEndSample();
        EXPECT_EQ(sweepControl().EndSample, k.expected) << k.mode << " " << k.audioDelay;
    }
}

// The main window as the sweep start sees it: the sweep button is down.
class FakeWindow : public engine::SweepWindow {
public:
    // Keeps all texts in order, because the start may show others before the one a test looks for.
    std::vector<std::string> statuses;
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    bool SpeedButtonSweepDown() const override { return true; }
};

// The start must notice that the two chips cannot be loaded together and give up early. The checks
// after it look for traces of a started sweep: a load, a capture, a timer, the active flag and the
// port's sweep bit.
TEST_F(LPTTimerStep, APairOfTwoFamiliesEndsTheStartBeforeTheCapture) {
    simtest::PortSim port;
    ASSERT_TRUE(port.Start("AD9851", 100e6, "AD9951", 100e6));
    Prepare(5, 0);
    // Takes away the id Prepare put in, so that the check at the end shows that the start created
    // no timer.
    sweepTimer().MMTimerID = engine::kNoSweepTimer;
    core::InstrumentSettings& s = core::instrumentSettings();
    s.Presamples = s.Postsamples = 3;
    s.SamplesPerPeriod = 16;
    FakeWindow window;
    engine::SweepWindow* savedWindow = engine::sweepGrid().Window;
    engine::sweepGrid().Window = &window;
    engine::InitLPTSweep();
    // Put back straight after the call and before the checks, since a failed ASSERT leaves the
    // test while the window is a local object.
    engine::sweepGrid().Window = savedWindow;
    // Must hold before the last text is read; back() on an empty vector is undefined.
    ASSERT_FALSE(window.statuses.empty());
    EXPECT_EQ(window.statuses.back(), "Error: DDS1 and DDS2 must be of the same type!");
    EXPECT_EQ(port.strobeCount(), 0);
    EXPECT_EQ(engine::captureState().MainCapture, nullptr);
    EXPECT_EQ(sweepTimer().MMTimerID, engine::kNoSweepTimer);
    EXPECT_FALSE(sweepControl().MainCaptureActive);
    EXPECT_EQ(engine::sweepAnalysis().PortByte & 0x80, 0); // no sweep runs
}

// The whole start of a mode-0 sweep on the real timer thread: the capture starts, the timer
// steps every point with at least a step's time between the strobes, asks once to be killed,
// and the kill leaves no timer.
TEST_F(LPTTimerStep, ASweepStartRunsTheTimerThroughEveryPoint) {
    // Unlike the other tests, this one lets the timer thread make the calls, so exact times are
    // not known and only lower limits are checked between strobes.
    simtest::PortSim port;
    ASSERT_TRUE(port.Start("AD9850", 125e6, "AD9850", 125e6));
    constexpr int kPoints = 40;
    Prepare(kPoints, 0);
    // Prepare's id would look like a running timer; the start has to create its own.
    sweepTimer().MMTimerID = engine::kNoSweepTimer;
    core::InstrumentSettings& s = core::instrumentSettings();
    s.Presamples = s.Postsamples = 3;
    s.SamplesPerPeriod = 16;
    s.CurSampleRate = 48000;
    s.SamplesPerBuffer = 480;
    s.AudioBuffers = 3;
    s.Resolution = 16;
    s.Debug = false;
    s.AudioDelay = 0;
    platform::FakeWaveInput fake({{"USB Audio CODEC "}});
    // The previous input is kept so it can be put back before the fake, a local object, is
    // destroyed.
    platform::WaveInput* before = platform::SetWaveInput(&fake);
    capturetest::MessageWindow messages;
    int kills = 0;
    // Plays the main window's part: the timer step only posts the request, and the timer is killed
    // when the message is handled. Other messages are ignored.
    messages.onMessage = [&](const capturetest::Received& r) {
        if (r.msg != engine::WM_KILL_SWEEP_TIMER) return;
        ++kills;
        engine::KillSweepTimer();
    };
    engine::SetCaptureMainWindow(&messages);
    FakeWindow window;
    engine::SweepWindow* savedWindow = engine::sweepGrid().Window;
    engine::sweepGrid().Window = &window;
    // From here on the port counts only the loads of this sweep.
    port.clearLog();
    engine::InitLPTSweep();
    EXPECT_NE(sweepTimer().MMTimerID, engine::kNoSweepTimer);
    // Handles messages until the kill request has arrived, which is also what stops the timer.
    EXPECT_TRUE(messages.WaitFor([&] { return kills > 0; }));
    EXPECT_EQ(sweepTimer().MMTimerID, engine::kNoSweepTimer);
    // The capture is stopped while the fake input and the message window still exist; the pointers
    // to them are replaced only after that.
    engine::StopCapture(3);
    engine::sweepGrid().Window = savedWindow;
    engine::SetCaptureMainWindow(&receiver_);
    platform::SetWaveInput(before);
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(sweepTimer().PointsStepped, kPoints);
    // The first point was loaded by the start, every other one by a step of its own.
    EXPECT_EQ(port.strobeCount(), kPoints);
    // Entries 1 and 2 are the first two written by steps. A timer call may come late but a step is
    // never taken early, so the distance is at least StepTicks.
    for (int p = 2; p < kPoints; ++p)
        EXPECT_GE(Stamp(p) - Stamp(p - 1), 30'000) << p;
    EXPECT_EQ(Stamp(kPoints), Stamp(kPoints - 1) + 1'000'000);
    EXPECT_NEAR(port.LastStrobe().freq2, 1e6 + 1e4 * (kPoints - 1), 0.05);
    EXPECT_TRUE(sweepTimer().LastStepDone);
}

// ---- timing logs ----

std::string Golden(const std::string& name) {
    // Read in binary mode, so the line ends are compared as they are in the file.
    std::ifstream f(std::string(ZELK_SOURCE_DIR) + "/tests/engine/golden/" + name,
                    std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    // A file that cannot be opened gives an empty string, which the caller checks for.
    return ss.str();
}

// Compares the main and the auxiliary log for mode 1 and for USB control with stored texts, byte
// for byte. The inputs are passed in as one structure, so no sweep has to run.
TEST(TimingLog, TextsMatchTheGoldenFiles) {
    const std::vector<int64_t> lpt{0, 1'000'000, 2'000'000, 3'500'000};
    const std::vector<int64_t> usb{0, 1'000'000, 2'000'000};
    const std::vector<double> mags{0.5, 0.25, 2};
    engine::TimingLogInputs mode1;
    mode1.ControlMode = 1;
    mode1.AudioDelay = 4800; // 100 ms at 48 kHz
    mode1.SyncRefTicks = 50'000'000;
    // The structure holds only a pointer and a count, so the vectors above must outlive the calls.
    mode1.PointTimeTable = lpt.data();
    mode1.PointTimeCount = lpt.size();
    mode1.NPoints = 2;
    mode1.Magnitudes = mags.data();
    mode1.MagnitudeCount = mags.size();
    // Starts as a copy, so the delay, sync time, point count and magnitudes are the same and the
    // two texts differ only through the fields set below.
    engine::TimingLogInputs usbIn = mode1;
    usbIn.ControlMode = 2;
    usbIn.PointTimeTable = usb.data();
    usbIn.PointTimeCount = usb.size();
    usbIn.MsPerPoint = 1;
    usbIn.ExtraPoints = 1;
    struct Case {
        const engine::TimingLogInputs* in;
        bool aux;
        const char* golden;
    };
    for (const Case& c :
         {Case{&mode1, false, "timef_mode1.dat"}, Case{&mode1, true, "timefa_mode1.dat"},
          Case{&usbIn, false, "timef_usb.dat"}, Case{&usbIn, true, "timefa_usb.dat"}}) {
        const std::string expected = Golden(c.golden);
        // Without this check a missing golden file would show up only as a confusing difference
        // from an empty text.
        ASSERT_FALSE(expected.empty()) << c.golden;
        EXPECT_EQ(engine::TimingLogText(*c.in, c.aux), expected) << c.golden;
    }
}

// The log writers take their inputs from the program state, so one point is put there by hand and
// the first line of each file is read back.
TEST(TimingLog, WrittenIntoTheProgramFolder) {
    const engine::MeasurementData saved = engine::measurement();
    const engine::SweepUploadState savedUpload = engine::sweepUpload();
    const int savedMode = core::instrumentSettings().ControlMode;
    const int64_t savedDelay = engine::sweepAnalysis().AudioDelay;
    const int64_t savedFrequency = core::program().PerfFrequency;
    core::program().PerfFrequency = 1'000'000'000;
    engine::measurement().NPoints = 1;
    engine::measurement().DataSpaces.assign(engine::kDataSpaceBlocks, {});
    // The pair 3 and 4 has the magnitude 5, which appears as the last number of the main log's
    // line.
    engine::measurement().DataSpaces[1] = {3, 4};
    engine::sweepUpload().PointTimeTable = {0, 1'000'000, 2'000'000};
    core::instrumentSettings().ControlMode = 0;
    engine::sweepAnalysis().AudioDelay = 0;
    engine::WriteTimingLog();
    engine::WriteAuxTimingLog();
    // Opened in binary mode, so getline removes the line feed but leaves the carriage return; the
    // expected texts therefore end in one.
    std::ifstream main(platform::ProgramFolder() + "timef.dat", std::ios::binary);
    std::ifstream aux(platform::ProgramFolder() + "timefa.dat", std::ios::binary);
    std::string line;
    ASSERT_TRUE(std::getline(main, line));
    EXPECT_EQ(line, "0 0 0 1 5\r");
    ASSERT_TRUE(std::getline(aux, line));
    // The auxiliary log has the same four leading numbers but no magnitude.
    EXPECT_EQ(line, "0 0 0 1\r");
    engine::measurement() = saved;
    engine::sweepUpload() = savedUpload;
    core::instrumentSettings().ControlMode = savedMode;
    engine::sweepAnalysis().AudioDelay = savedDelay;
    core::program().PerfFrequency = savedFrequency;
}

} // namespace
