// A USB sweep from its start to the raw data, fed with the simulated instrument's IF stream
// buffer by buffer as the capture threads post it: the instrument's start once every device
// delivers audio, the sync search, the sample rings, the end of each device's audio and the
// one sweep-done message, and the aborts (overload, grid change, lost sync, lost buffer).

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/program_state.h"
#include "engine/buffer_reception.h"
#include "engine/capture_thread.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sample_rings.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "platform/program_folder.h"
#include "sim/sim_audio_stream.h"
#include "tests/engine/capture_test_support.h"
#include "tests/support/demodulation_setup.h"
#include "tests/support/test_env.h"

namespace {

using sim::Cx;

// The list lives outside the fixture so that the free function RecordState can reach it. It
// outlasts each test, so SetUp empties it; otherwise a test would also see the states of the tests
// before it.
std::vector<int>& States() {
    static std::vector<int> states;
    return states;
}

// Installed as the sweep's state observer. It keeps the order of the states and any repeats, so a
// comparison with {1, 3, 4} also fails when a state is entered twice or one too many is passed.
void RecordState(int state) {
    States().push_back(state);
}

// The main window as the sweep sees it: the sweep button is down.
class FakeWindow : public engine::SweepWindow {
public:
    // Grows for the life of the window. A test that runs several cases with one window has to
    // clear it, or a text from an earlier case would satisfy the check of a later one.
    std::vector<std::string> statuses;
    bool buttonDown = true;
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    bool SpeedButtonSweepDown() const override { return buttonDown; }
    // Matches the whole text, not a part of it, and looks through all that was shown so far, so a
    // status that was replaced by a later one still counts.
    bool Shown(const std::string& text) const {
        for (const std::string& s : statuses)
            if (s == text) return true;
        return false;
    }
};

// The plan tells at which frame the sync and the end lie, which the tests compare with what the
// engine finds. The bytes hold 4 per frame and always fill whole buffers.
struct Stream {
    sim::StreamPlan plan;
    std::vector<uint8_t> bytes; // whole buffers
};

// The magnitude grows by 0.02 times the scale and the phase by 0.4 rad with each point, so a
// result that lands one point off does not match. With 40 points and a scale of 1 the magnitudes
// run from 0.2 to 0.98.
std::vector<Cx> Values(int points, double scale, double turn) {
    std::vector<Cx> v;
    for (int p = 0; p < points; ++p)
        v.push_back(std::polar(scale * (0.2 + 0.02 * p), turn + 0.4 * p));
    return v;
}

// Runs the reception in the test's own thread on the engine's global state, which is why that
// state is reset before and after each test. A test calls Configure first, then MakeStream, which
// reads the times and the buffer size set there, then Start, and only then Feed.
class Reception : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings = core::instrumentSettings();
        savedPerf = core::program().PerfFrequency;
        // Must come before the observer is set below, because it replaces the whole SweepControl
        // object and would drop the observer with it.
        ResetState();
        engine::SetSweepWindow(&window);
        engine::SetCaptureMainWindow(&messages);
        engine::sweepControl().SweepStateObserver = RecordState;
        States().clear();
    }
    void TearDown() override {
        // The capture is stopped while the window and the message receiver are still registered.
        // Both are members of the fixture and die with it, so the engine's pointers to them are
        // cleared before that happens.
        engine::StopCapture(3);
        engine::SetSweepWindow(nullptr);
        engine::SetCaptureMainWindow(nullptr);
        core::instrumentSettings() = savedSettings;
        core::program().PerfFrequency = savedPerf;
        ResetState();
    }
    // The first four objects are replaced as a whole by fresh ones. Of the grid, the capture state
    // and the main window only the flags named here are cleared, so a test that changes anything
    // else in those has to put it back itself.
    static void ResetState() {
        engine::sweepControl() = engine::SweepControl{};
        engine::sweepAnalysis() = engine::SweepAnalysis{};
        engine::sampleRings() = engine::SampleRings{};
        engine::sweepUpload() = engine::SweepUploadState{};
        engine::sweepGrid().KeepCaptureRunning = false;
        engine::sweepGrid().ReopenInterface = false;
        engine::captureState().CaptureStopRequest = false;
        engine::captureState().AuxCaptureStopRequest = false;
        core::mainWindow().DeferredStop = false;
    }

    // The program's side: points of ms each after 8 lead-in points, buffers of spb frames.
    void Configure(int points, double ms, bool aux, int spb, int audioBuffers) {
        nPoints = points;
        msPerPoint = ms;
        testenv::SetUpUsbDemodulation(1, false, points);
        core::InstrumentSettings& s = core::instrumentSettings();
        s.SampleRate = s.AuxSampleRate = 48000;
        s.SamplesPerBuffer = spb;
        s.AudioBuffers = audioBuffers;
        s.Resolution = s.AuxResolution = 16;
        s.Presamples = s.Postsamples = 3;
        s.AuxAudioAvailable = aux;
        s.AuxLeftChannel = false;
        s.StopOnNosync = false;
        s.StopOnOvld = 0;
        s.Debug = false;
        engine::measurement().MsPerPoint = ms;
        engine::sweepUpload().SweepSetupChanged = false; // the upload is not part of this
        leaveMs.clear();
        auto& times = engine::sweepUpload().PointTimeTable;
        times.clear();
        // One entry more than there are points, because the last point needs an end as well. With
        // 40 points of 4/3 ms the times run from 8 * 4/3 = 10.67 ms to 48 * 4/3 = 64 ms. The
        // simulator gets them in milliseconds and the program's table gets the same times in
        // nanoseconds, so both sides agree on every window.
        for (int p = 0; p <= points; ++p) {
            leaveMs.push_back((8 + p) * ms);
            times.push_back(std::llround(leaveMs.back() * 1e6));
        }
        // Reflection on the main device.
        engine::sweepAnalysis().PortByte = core::pathControl().SwitchRefl;
    }

    // The configuration is taken by value because its tail is overwritten here; whatever the
    // caller put there has no effect.
    Stream MakeStream(const std::vector<Cx>& values, sim::AudioConfig cfg = {}) {
        Stream st;
        cfg.TailMs = 4 * msPerPoint + 100;
        st.plan = sim::BuildStreamPlan(cfg, leaveMs, values);
        const int spb = core::instrumentSettings().SamplesPerBuffer;
        // Rounds so that more than four buffers' worth of frames follow the end frame. With an end
        // at frame 5000 and buffers of 4096 this is (5000 + 16384) / 4096 + 1 = 6 buffers, or
        // 24576 frames.
        const int64_t buffers = (st.plan.EndFrame + 4 * spb) / spb + 1;
        st.bytes.assign(static_cast<size_t>(buffers * spb * 4), 0);
        sim::GenerateFrames(st.plan, 0, static_cast<int>(buffers * spb), st.bytes.data());
        return st;
    }
    int Buffers(const Stream& st) const { return static_cast<int>(st.bytes.size() / Bytes()); }
    // Four bytes a frame: two channels of 16 bits, which matches the resolution set in Configure.
    size_t Bytes() const {
        return static_cast<size_t>(core::instrumentSettings().SamplesPerBuffer) * 4;
    }
    // Buffer i of the stream; silence after its end.
    std::vector<uint8_t> Buffer(const Stream& st, int i) const {
        // Lets a test feed past the end of its stream, as the many calls up to Buffers(st) + 2 do,
        // without reading outside the bytes.
        if (i >= Buffers(st)) return std::vector<uint8_t>(Bytes(), 0);
        return {st.bytes.begin() + static_cast<long>(i * Bytes()),
                st.bytes.begin() + static_cast<long>((i + 1) * Bytes())};
    }

    // The start as the sweep command makes it, reusing a running capture (no threads here).
    void Start() {
        // Has to be set before InitSweep, which looks at it to decide how the capture is started.
        // The assertion below leaves only this helper when it fails; the test itself goes on.
        engine::captureState().CaptureStopRequest = true;
        engine::InitSweep();
        ASSERT_EQ(engine::sweepControl().SweepState, engine::kSweepCaptureStarted);
    }

    // Hands over the buffers from "from" up to but not including "to", each with its index as the
    // message parameter. A later call has to continue at the index where the last one ended,
    // unless a gap is wanted.
    void Feed(const Stream& st, int from, int to, bool aux = false) {
        for (int i = from; i < to; ++i) {
            if (aux)
                engine::AuxBufferReceived(static_cast<platform::WPARAM>(i), Buffer(st, i));
            else
                engine::MainBufferReceived(static_cast<platform::WPARAM>(i), Buffer(st, i));
        }
        // Events run once after the whole batch, not between its buffers. Without this call
        // anything the engine queued would still be waiting when the test makes its checks.
        QCoreApplication::processEvents();
    }

    // Returns the reasons in the order they were posted, so one comparison checks both that there
    // was a single message and why the sweep ended. The list covers all sweeps of the test.
    std::vector<platform::WPARAM> SweepDones() const {
        std::vector<platform::WPARAM> out;
        for (const auto& m : messages.messages)
            if (m.msg == engine::WM_SWEEP_DONE) out.push_back(m.wParam);
        return out;
    }

    // Checks the raw data and its copy in DataSpaces, where the sets lie one after the other with
    // nPoints values each. With 40 points, point 3 of set 1 is at 1 * 40 + 3 = 43.
    void ExpectValues(int rawIndex, const std::vector<Cx>& values, double tolerance) {
        const engine::MeasurementData& m = engine::measurement();
        for (int p = 0; p < nPoints; ++p) {
            SCOPED_TRACE(p);
            const core::TComplex v =
                m.RawData[static_cast<size_t>(rawIndex)][static_cast<size_t>(p)];
            EXPECT_NEAR(v.Re, values[static_cast<size_t>(p)].real(), tolerance);
            EXPECT_NEAR(v.Im, values[static_cast<size_t>(p)].imag(), tolerance);
            const core::TComplex d =
                m.DataSpaces[static_cast<size_t>(rawIndex) * nPoints + static_cast<size_t>(p)];
            EXPECT_NEAR(d.Re, values[static_cast<size_t>(p)].real(), tolerance);
            EXPECT_NEAR(d.Im, values[static_cast<size_t>(p)].imag(), tolerance);
        }
    }

    core::InstrumentSettings savedSettings;
    int64_t savedPerf = 1;
    FakeWindow window;
    capturetest::MessageWindow messages;
    int nPoints = 0;
    double msPerPoint = 1;
    // Filled by Configure and read by MakeStream, so every stream made after one Configure has the
    // same point times.
    std::vector<double> leaveMs;
};

struct Timing {
    const char* what;
    int points;
    double ms;
    int spb;
};

class OneDevice : public Reception, public ::testing::WithParamInterface<Timing> {};

// At 48000 frames a second a point of 4/3 ms is 64 frames, so many points share one buffer. A
// point of 170 ms is 8160 frames and spans more than two buffers of 3000, so its window has to be
// gathered from several of them.
TEST_P(OneDevice, ReadsTheDeviceBackAndPostsTheEndOnce) {
    const Timing t = GetParam();
    Configure(t.points, t.ms, false, t.spb, 3);
    const std::vector<Cx> s11 = Values(t.points, 1, -1);
    const Stream st = MakeStream(s11);
    Start();
    // The sync lies inside the first buffer, after its start.
    ASSERT_GT(st.plan.SyncFrame % t.spb, 0);
    // With a single device one buffer is enough to start the instrument; the state is checked
    // before the next buffer comes.
    Feed(st, 0, 1);
    EXPECT_EQ(engine::sweepControl().SweepState, engine::kSweepInstrumentStarted);
    Feed(st, 1, Buffers(st) + 2);
    EXPECT_EQ(engine::sweepControl().SyncPos, st.plan.SyncFrame);
    // State 2 is absent because Start reuses a running capture; it does show up where the sound
    // device has to be opened. The list ends at 4, so posting the end does not by itself bring the
    // sweep back to idle.
    EXPECT_EQ(States(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(SweepDones(), (std::vector<platform::WPARAM>{engine::kSweepDoneAll}));
    EXPECT_EQ(engine::measurement().CurrentPoint, t.points);
    EXPECT_FALSE(engine::sweepControl().MainCaptureActive);
    EXPECT_FALSE(engine::sweepControl().NoSyncFound);
    // Set 1 is the reflection, which the port byte chosen in Configure assigns to the main device.
    ExpectValues(1, s11, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Timings, OneDevice,
    ::testing::Values(Timing{"4/3 ms per point", 40, 125.0 * 2 / 187.5, 4096},
                      // Windows longer than two buffers of the default size: the ring grows.
                      Timing{"170 ms per point", 4, 170, 3000}),
    [](const ::testing::TestParamInfo<Timing>& i) {
        // The test name follows from the buffer size alone. Names have to be unique within a
        // suite, so a further timing with a size other than 4096 needs a change here.
        return i.param.spb == 4096 ? "Short" : "Long";
    });

struct Order {
    bool mainFirst;     // the main device's first buffer arrives before the auxiliary one's
    bool mainEndsFirst; // the main device passes its end first
};

class TwoDevices : public Reception, public ::testing::WithParamInterface<Order> {};

// With {true, false} the main device's first buffer leaves the state as it is and the auxiliary
// one's starts the instrument. The auxiliary device is then fed to its end, which posts nothing,
// and the main device's end posts the message.
TEST_P(TwoDevices, InstrumentStartsOnBothFirstBuffersAndTheLaterEndPosts) {
    const Order o = GetParam();
    Configure(30, 125.0 * 2 / 187.5, true, 4096, 3);
    // The two sets differ in scale and in phase, so results that end up under the wrong device do
    // not pass.
    const std::vector<Cx> s11 = Values(30, 1, 0.5), s21 = Values(30, 2, -2);
    const Stream main = MakeStream(s11), aux = MakeStream(s21);
    Start();
    Feed(o.mainFirst ? main : aux, 0, 1, !o.mainFirst);
    EXPECT_EQ(engine::sweepControl().SweepState, engine::kSweepCaptureStarted);
    Feed(o.mainFirst ? aux : main, 0, 1, o.mainFirst);
    EXPECT_EQ(engine::sweepControl().SweepState, engine::kSweepInstrumentStarted);

    const bool firstIsAux = !o.mainEndsFirst;
    // The length of the main stream serves for both devices, since both streams are made from the
    // same times and the same configuration.
    Feed(firstIsAux ? aux : main, 1, Buffers(main) + 2, firstIsAux);
    EXPECT_TRUE(SweepDones().empty());
    EXPECT_TRUE(firstIsAux ? engine::sweepControl().AuxAudioDone
                           : engine::sweepControl().MainAudioDone);
    Feed(firstIsAux ? main : aux, 1, Buffers(main) + 2, !firstIsAux);
    EXPECT_EQ(SweepDones(), (std::vector<platform::WPARAM>{engine::kSweepDoneAll}));
    EXPECT_EQ(States(), (std::vector<int>{1, 3, 4}));
    ExpectValues(1, s11, 1e-4); // reflection: main device
    ExpectValues(0, s21, 1e-4); // transmission: auxiliary device
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoDevices,
                         ::testing::Values(Order{true, true}, Order{true, false},
                                           Order{false, true}, Order{false, false}));

TEST_F(Reception, OverloadAbortsAtOnceWhenChosen) {
    Configure(40, 125.0 * 2 / 187.5, false, 4096, 3);
    // Set after Configure, which puts the value back to 0.
    core::instrumentSettings().StopOnOvld = 3; // stop at once
    sim::AudioConfig clipped;
    clipped.Clip = true;
    const Stream st = MakeStream(Values(40, 1, 0), clipped);
    Start();
    // The feed goes on to the end of the stream although the sweep stops early, which shows that
    // the buffers after the abort post no second message.
    Feed(st, 0, Buffers(st) + 2);
    EXPECT_EQ(SweepDones(), (std::vector<platform::WPARAM>{engine::kSweepDoneOverload}));
    EXPECT_TRUE(engine::sweepAnalysis().OverloadFlag);
    EXPECT_FALSE(engine::sweepControl().MainCaptureActive);
    // The evaluation broke off before the last point.
    EXPECT_LT(engine::measurement().CurrentPoint, 40);
}

TEST_F(Reception, OverloadWithoutTheImmediateStopCompletesTheSweep) {
    Configure(40, 125.0 * 2 / 187.5, false, 4096, 3);
    // With 1 the overload is still noted in the flag, but the sweep runs through all its points
    // and ends with the ordinary reason.
    core::instrumentSettings().StopOnOvld = 1;
    sim::AudioConfig clipped;
    clipped.Clip = true;
    const Stream st = MakeStream(Values(40, 1, 0), clipped);
    Start();
    Feed(st, 0, Buffers(st) + 2);
    EXPECT_EQ(SweepDones(), (std::vector<platform::WPARAM>{engine::kSweepDoneAll}));
    EXPECT_TRUE(engine::sweepAnalysis().OverloadFlag);
    EXPECT_EQ(engine::measurement().CurrentPoint, 40);
}

TEST_F(Reception, GridChangeDuringTheSweepStopsIt) {
    Configure(300, 125.0 * 2 / 187.5, false, 4096, 3); // 5 buffers of sweep
    const Stream st = MakeStream(Values(300, 1, 0));
    Start();
    // Two buffers are 8192 frames. The sweep needs 8 + 300 points of 64 frames, that is 19712, so
    // the change arrives in the middle of it.
    Feed(st, 0, 2);
    engine::sweepControl().SweepChanged = true; // what a grid change does while sweeping
    Feed(st, 2, Buffers(st) + 2);
    EXPECT_EQ(SweepDones(), (std::vector<platform::WPARAM>{engine::kSweepDoneGridChanged}));
    // The reception takes the request back itself; were it left set, it would still stand when the
    // next sweep begins.
    EXPECT_FALSE(engine::sweepControl().SweepChanged);
    EXPECT_FALSE(engine::sweepControl().MainCaptureActive);
    EXPECT_EQ(engine::sweepControl().EndSample, 0);
}

TEST_F(Reception, LostSyncWithStopEndsTheSweepAfterTheTimeout) {
    Configure(40, 125.0 * 2 / 187.5, false, 4096, 3);
    core::instrumentSettings().StopOnNosync = true;
    sim::AudioConfig silent;
    silent.NoSync = true;
    const Stream st = MakeStream(Values(40, 1, 0), silent);
    Start();
    const int64_t timeout = engine::sweepControl().SyncTimeout;
    EXPECT_EQ(timeout, 48000);
    // 48000 / 4096 gives 11 whole buffers, or 45056 frames. The twelfth brings the count to 49152
    // and so past the time-out of one second.
    const int beforeTimeout = static_cast<int>(timeout / 4096); // frames still below it
    Feed(st, 0, beforeTimeout);
    EXPECT_TRUE(SweepDones().empty());
    EXPECT_FALSE(engine::sweepControl().NoSyncFound);
    Feed(st, beforeTimeout, beforeTimeout + 3);
    // A lost sync has no reason of its own: the message is the same as for a complete sweep, and
    // only NoSyncFound tells the two apart.
    EXPECT_EQ(SweepDones(), (std::vector<platform::WPARAM>{engine::kSweepDoneAll}));
    EXPECT_TRUE(engine::sweepControl().NoSyncFound);
    const std::string stats = testenv::ReadFile(platform::ProgramFolder() + "statistics");
    EXPECT_NE(stats.find("No Sync Found: Main"), std::string::npos);
}

TEST_F(Reception, LostSyncFallsBackToThePreviousSweepsSync) {
    Configure(40, 125.0 * 2 / 187.5, false, 4096, 3);
    Start();
    // A complete sweep with a good sync, which leaves the position that the second sweep falls
    // back on.
    Feed(MakeStream(Values(40, 1, 0)), 0, 10);
    ASSERT_EQ(SweepDones().size(), 1u);

    // The next sweep's reference stays below the sync threshold: after the time-out its
    // windows are read at the previous sweep's sync position, from the same ring.
    sim::AudioConfig quiet;
    quiet.Amplitude = 0.05;
    // Scale and phase differ from those of the first sweep, so values left over from it cannot
    // pass for new ones.
    const std::vector<Cx> next = Values(40, 1.5, 2);
    const Stream st = MakeStream(next, quiet);
    Start();
    const int timeoutBuffers = static_cast<int>(engine::sweepControl().SyncTimeout / 4096);
    Feed(st, 0, timeoutBuffers);
    EXPECT_EQ(SweepDones().size(), 1u);
    Feed(st, timeoutBuffers, timeoutBuffers + 2);
    EXPECT_EQ(SweepDones().size(), 2u);
    EXPECT_TRUE(engine::sweepControl().NoSyncFound);
    // The tolerance is ten times wider than for the streams of normal amplitude, because the
    // 16-bit steps are coarse against such a weak signal.
    ExpectValues(1, next, 1e-3);
}

TEST_F(Reception, LostBufferEndsTheSweepWithoutEvaluatingIt) {
    Configure(300, 125.0 * 2 / 187.5, false, 4096, 3);
    const Stream st = MakeStream(Values(300, 1, 0));
    Start();
    Feed(st, 0, 2);
    // Buffer 2 never arrives; its loss is reported instead. The later buffers still come in, as
    // they would from a running capture, and must not bring the sweep back to life.
    engine::CaptureLost(3, engine::WM_MAIN_BUFFER);
    Feed(st, 3, Buffers(st) + 2);
    EXPECT_TRUE(window.Shown(engine::kAudioBufferLostText));
    EXPECT_TRUE(SweepDones().empty());
    // Here the engine returns to idle by itself, unlike after a normal end, and posts no
    // sweep-done message.
    EXPECT_EQ(engine::sweepControl().SweepState, engine::kSweepIdle);
    EXPECT_FALSE(engine::sweepControl().MainCaptureActive);
    EXPECT_LT(engine::measurement().CurrentPoint, 300);
}

TEST_F(Reception, BuffersArrivingDuringTheStartAreHandledAfterIt) {
    Configure(40, 125.0 * 2 / 187.5, false, 4096, 3);
    const Stream st = MakeStream(Values(40, 1, 0));
    Start();
    {
        // While the guard lives, buffers are put aside and neither counted nor used, so the state
        // stays as the start left it. The inner block ends the guard before the held buffers are
        // handled.
        engine::SweepStartGuard guard;
        Feed(st, 0, 2);
        EXPECT_EQ(engine::sampleRings().SamplesReceived, 0);
        EXPECT_EQ(engine::sweepControl().SweepState, engine::kSweepCaptureStarted);
    }
    engine::HandleHeldBuffers();
    // Both held buffers are counted, 8192 frames in all, and the first of them still starts the
    // instrument.
    EXPECT_EQ(engine::sampleRings().SamplesReceived, 2 * 4096);
    EXPECT_EQ(engine::sweepControl().SweepState, engine::kSweepInstrumentStarted);
}

TEST_F(Reception, TooShortPointsAreRefusedAndNothingStarts) {
    Configure(40, 0.1, false, 4096, 3); // 5 frames a point
    // Called directly, since Start would fail on its assertion that the capture has started.
    engine::InitSweep();
    EXPECT_TRUE(window.Shown("Critical Timing! Change Samples Per Datapoint"));
    EXPECT_TRUE(States().empty());
    EXPECT_EQ(engine::sweepControl().SweepState, engine::kSweepIdle);
    EXPECT_FALSE(engine::sweepControl().MainCaptureActive);
    EXPECT_EQ(engine::captureState().MainCapture, nullptr);

    window.buttonDown = false; // the sweep start only acts with the sweep button down
    // These timings are accepted elsewhere, so the only thing left to refuse the start is the
    // button.
    Configure(40, 4.0 / 3, false, 4096, 3);
    engine::InitSweep();
    EXPECT_TRUE(States().empty());
}

TEST_F(Reception, SoundDeviceThatCannotRecordLeavesNothingRunning) {
    struct Case {
        bool upload; // the set-up changed: the closed instrument fails its upload first
        const char* status;
    };
    const Case cases[] = {{false, "ERROR: Sound Device does not support chosen settings!"},
                          {true, "USB Device Data Transfer Error!"}};
    // The fixture does not restore this index, so the test saves it. The loop uses only checks
    // that let the test go on, so the line that puts it back is reached even after a failure.
    const int savedDevice = core::mainWindow().SoundDeviceIndex;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Configure(40, 4.0 / 3, false, 4096, 3);
        core::mainWindow().SoundDeviceIndex = 9999; // no such capture device
        // Must follow Configure, which clears this flag.
        engine::sweepUpload().SweepSetupChanged = c.upload;
        States().clear();
        window.statuses.clear();
        engine::InitSweep();
        EXPECT_TRUE(window.Shown(c.status));
        // Both failures pass through the same states and end in 0, the idle state, so a new start
        // is possible afterwards.
        EXPECT_EQ(States(), (std::vector<int>{1, 2, 3, 0}));
        EXPECT_FALSE(engine::sweepControl().MainCaptureActive);
        EXPECT_FALSE(engine::captureState().MainCaptureRunning.load());
        EXPECT_TRUE(SweepDones().empty());
    }
    core::mainWindow().SoundDeviceIndex = savedDevice;
}

TEST_F(Reception, RawSampleFileHoldsEveryFrameOfTheSweep) {
    Configure(10, 125.0 * 2 / 187.5, false, 4096, 3);
    core::instrumentSettings().Debug = true;
    const Stream st = MakeStream(Values(10, 1, 0));
    Start();
    int fed = 0;
    // Feeds one buffer at a time and stops at the end message, so "fed" is the number of buffers
    // the sweep took. The second condition ends the loop if the message never comes.
    while (SweepDones().empty() && fed < Buffers(st)) {
        Feed(st, fed, fed + 1);
        ++fed;
    }
    const std::string text = testenv::ReadFile(platform::ProgramFolder() + "out.dat");
    size_t lines = 0;
    for (size_t i = text.find("\r\n"); i != std::string::npos; i = text.find("\r\n", i + 2))
        ++lines;
    // The file holds whole buffers: the frames after the sweep's end in the last buffer are
    // written too.
    EXPECT_EQ(lines, static_cast<size_t>(fed) * 4096);
    EXPECT_EQ(text.substr(0, 6), "0 0 0\r");
    // Frame 48000 at 48000 frames a second is time 1, followed by the two channel values.
    EXPECT_EQ(engine::DebugSampleLine(48000, 48000, -5, 7), "1 -5 7\r\n");
}

} // namespace
