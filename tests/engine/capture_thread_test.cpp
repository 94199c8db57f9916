// The capture thread and its control routines, on the in-process wave input.
#include "core/instrument_settings.h"
#include "engine/capture_thread.h"
#include "platform/wave_input_fake.h"
#include "platform/wave_input_pulse.h"
#include "tests/engine/capture_test_support.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using capturetest::MessageWindow;
using engine::captureState;
using platform::FakeWaveDeviceSpec;
using platform::FakeWaveInput;
using platform::FakeWaveItem;

constexpr int kFrames = 64; // frames per buffer in these tests

// Buffer n of a script: every byte tells the buffer and its position.
std::vector<uint8_t> Pattern(int n, int bytes) {
    // The factors 37 and 5 are odd, so buffers with different small n differ at each position, and
    // positions within one buffer repeat only after 256 bytes. Buffer 2 at position 3 holds 2 * 37
    // + 3 * 5 + 1 = 90.
    std::vector<uint8_t> b(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<uint8_t>(n * 37 + i * 5 + 1);
    return b;
}

// The threads run for real against a fake device and post to the two windows; the test's own
// thread handles those messages while it waits. captureState(), the instrument settings and the
// wave input are global, so each test has to start from a stopped engine and leave one behind.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = core::instrumentSettings();
        auto& s = core::instrumentSettings();
        s.CurSampleRate = 48000;
        s.SamplesPerBuffer = kFrames;
        s.AudioBuffers = 3;
        // Mode 3 stops and frees both threads, so that no capture left from elsewhere is still
        // running under the new settings.
        engine::StopCapture(3);
        engine::SetCaptureMainWindow(&mainWindow);
    }
    void TearDown() override {
        // The threads must end first: they use the fake input and post to the windows, which the
        // next steps take away.
        engine::StopCapture(3);
        engine::SetCaptureMainWindow(nullptr);
        platform::SetWaveInput(before_);
        // Freed only now, when no thread runs on a fake and the global pointer no longer names
        // one.
        fakes_.clear();
        // With the threads gone nothing new can be posted, so this drops the last messages that
        // were never handled.
        QCoreApplication::removePostedEvents(&window);
        QCoreApplication::removePostedEvents(&mainWindow);
        core::instrumentSettings() = saved_;
    }
    // A fake wave input in place until the test ends (its captures are stopped first).
    FakeWaveInput& Use(std::vector<FakeWaveDeviceSpec> devices) {
        fakes_.push_back(std::make_unique<FakeWaveInput>(std::move(devices)));
        platform::WaveInput* previous = platform::SetWaveInput(fakes_.back().get());
        // Only the first call sees the input from before the test; on later calls the previous one
        // is an earlier fake, which must not be restored at the end.
        if (fakes_.size() == 1) before_ = previous;
        return *fakes_.back();
    }

    MessageWindow window;     // receives the buffers
    MessageWindow mainWindow; // receives the audio errors
    core::InstrumentSettings saved_;
    platform::WaveInput* before_ = nullptr;
    // Owns each fake until TearDown. Being held by pointer, a fake keeps its address when the list
    // grows, so the references that Use returned stay valid.
    std::vector<std::unique_ptr<FakeWaveInput>> fakes_;
};

// Seven buffers through a ring of three use slot 0 for buffers 0, 3 and 6. The contents can only
// be right for all of them if each message carries its own copy, not a view of the slot.
TEST_F(CaptureTest, BuffersArriveInOrderAsOwnedCopiesOfEachSlot) {
    for (int bits : {16, 24}) {
        SCOPED_TRACE(bits);
        FakeWaveInput& fake = Use({{"USB Audio CODEC "}});
        // 64 stereo frames take 64 * 2 * 16 / 8 = 256 bytes at 16 bits and 384 at 24 bits.
        const int bytes = kFrames * 2 * bits / 8;
        std::vector<FakeWaveItem> script;
        for (int n = 0; n < 7; ++n)
            script.push_back({Pattern(n, bytes), 0});
        fake.Script(0, script);

        auto& st = captureState();
        engine::CreateCaptureThread(st.MainCapture, 0, bits, &window, engine::WM_MAIN_BUFFER,
                                    nullptr, 0, "Main");
        // The flag is set when the thread is created, before the device is known to have started;
        // WaitCaptureStart clears it again if the start fails.
        EXPECT_TRUE(st.MainCaptureRunning);
        // The 99 shows that the wait itself writes 0 for an absent auxiliary thread. A start time
        // of 0 or more means started, -1 means failed.
        int64_t mainStart = 0, auxStart = 99;
        ASSERT_TRUE(engine::WaitCaptureStart(st.MainCapture, nullptr, mainStart, auxStart));
        EXPECT_GE(mainStart, 0);
        EXPECT_EQ(auxStart, 0);
        EXPECT_TRUE(st.MainCaptureRunning);
        EXPECT_FALSE(st.AuxCaptureRunning);
        EXPECT_EQ(st.MainCapture->BufferBytes(), bytes);

        // WaitFor handles events while it polls; without that the posted buffers would never reach
        // window.messages.
        ASSERT_TRUE(window.WaitFor([&] { return window.Count(engine::WM_MAIN_BUFFER) == 7; }));
        for (size_t n = 0; n < window.messages.size(); ++n) {
            const auto& m = window.messages[n];
            EXPECT_EQ(m.msg, engine::WM_MAIN_BUFFER);
            // wParam is the buffer's number, counted from 0 for each thread.
            EXPECT_EQ(m.wParam, n);
            EXPECT_EQ(m.buffer, Pattern(static_cast<int>(n), bytes)) << n;
        }
        // The device got the ring's slots queued as 0, 1, 2, then each again once delivered.
        const auto queued = fake.QueuedData(0);
        ASSERT_GE(queued.size(), 7u);
        // The slots lie one after another in a single block, so an address difference divided by
        // the buffer size is a slot number: entry 4 must lie one buffer past entry 0, in slot 1.
        for (size_t i = 0; i < queued.size(); ++i)
            EXPECT_EQ((queued[i] - queued[0]) / bytes, static_cast<long>(i % 3)) << i;
        // The format asked for: stereo at the current mode's rate and the given width.
        EXPECT_EQ(fake.LastFormat(0).Channels, 2);
        EXPECT_EQ(fake.LastFormat(0).SamplesPerSec, 48000);
        EXPECT_EQ(fake.LastFormat(0).BitsPerSample, bits);

        engine::StopCapture(3);
        EXPECT_FALSE(fake.IsOpen(0));
        // The next width counts its messages from an empty list and its buffers from 0 again.
        window.messages.clear();
    }
}

TEST_F(CaptureTest, RefusedFormatFailsAtOnce) {
    // The second field makes the device refuse the format. The thread then fails without ever
    // opening it, and the failure shows only in the wait's result: no audio error goes to the main
    // window.
    FakeWaveInput& fake = Use({{"USB Audio CODEC ", true}});
    auto& st = captureState();
    engine::CreateCaptureThread(st.MainCapture, 0, 16, &window, engine::WM_MAIN_BUFFER, nullptr, 0,
                                "Main");
    int64_t mainStart = 0, auxStart = 0;
    EXPECT_FALSE(engine::WaitCaptureStart(st.MainCapture, nullptr, mainStart, auxStart));
    // A failed thread is not freed by the wait, so its state can still be asked for.
    EXPECT_TRUE(st.MainCapture->HasFailed());
    EXPECT_EQ(st.MainCapture->GetStartTime(), -1);
    EXPECT_EQ(mainStart, -1);
    EXPECT_FALSE(st.MainCaptureRunning);
    EXPECT_EQ(fake.Opens(0), 0);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_TRUE(mainWindow.messages.empty());
}

TEST_F(CaptureTest, FailedAuxiliaryDeviceFailsTheWait) {
    // One failing device is enough to fail the whole wait, even though nothing is set to go wrong
    // on the main one.
    FakeWaveInput& fake = Use({{"USB Audio CODEC "}, {"USB Audio CODEC  (2)", false, true}});
    auto& st = captureState();
    engine::CreateCaptureThread(st.MainCapture, 0, 16, &window, engine::WM_MAIN_BUFFER, nullptr, 0,
                                "Main");
    engine::CreateCaptureThread(st.AuxCapture, 1, 24, &window, engine::WM_AUX_BUFFER, nullptr, 0,
                                "Aux");
    EXPECT_TRUE(st.AuxCaptureRunning);
    int64_t mainStart = 0, auxStart = 0;
    EXPECT_FALSE(engine::WaitCaptureStart(st.MainCapture, st.AuxCapture, mainStart, auxStart));
    EXPECT_EQ(auxStart, -1);
    EXPECT_FALSE(st.AuxCaptureRunning);
    EXPECT_TRUE(st.AuxCapture->HasFailed());
    // The auxiliary device's format was asked for at its own width.
    EXPECT_EQ(fake.LastFormat(1).BitsPerSample, 24);
}

TEST_F(CaptureTest, TwoDevicesStartTogether) {
    FakeWaveInput& fake = Use({{"USB Audio CODEC "}, {"USB Audio CODEC  (2)"}});
    auto& st = captureState();
    engine::CreateCaptureThread(st.MainCapture, 0, 16, &window, engine::WM_MAIN_BUFFER, nullptr, 0,
                                "Main");
    engine::CreateCaptureThread(st.AuxCapture, 1, 16, &window, engine::WM_AUX_BUFFER, nullptr, 0,
                                "Aux");
    // The value -5 is neither a start time nor the failure mark -1, so a result that was never
    // written would be noticed.
    int64_t mainStart = -5, auxStart = -5;
    EXPECT_TRUE(engine::WaitCaptureStart(st.MainCapture, st.AuxCapture, mainStart, auxStart));
    EXPECT_GE(mainStart, 0);
    EXPECT_GE(auxStart, 0);
    EXPECT_TRUE(st.MainCaptureRunning);
    EXPECT_TRUE(st.AuxCaptureRunning);
    // Each thread numbers its own buffers from 0.
    const int bytes = kFrames * 4;
    // Each feed is exactly one buffer of 256 bytes, so each one completes a buffer and gives one
    // message.
    fake.Feed(0, Pattern(0, bytes));
    fake.Feed(1, Pattern(1, bytes));
    fake.Feed(1, Pattern(2, bytes));
    ASSERT_TRUE(window.WaitFor([&] { return window.messages.size() == 3; }));
    std::vector<std::pair<unsigned, platform::WPARAM>> seen;
    for (const auto& m : window.messages)
        seen.push_back({m.msg, m.wParam});
    // The two threads post independently, so their messages may interleave in any order. Sorting
    // by message and then number makes the comparison stable; the expected list relies on
    // WM_MAIN_BUFFER being the smaller of the two messages.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen,
              (std::vector<std::pair<unsigned, platform::WPARAM>>{{engine::WM_MAIN_BUFFER, 0},
                                                                  {engine::WM_AUX_BUFFER, 0},
                                                                  {engine::WM_AUX_BUFFER, 1}}));
}

TEST_F(CaptureTest, NothingArrivesAfterStop) {
    FakeWaveInput& fake = Use({{"USB Audio CODEC "}});
    auto& st = captureState();
    const int bytes = kFrames * 4;
    fake.Script(0, {{Pattern(0, bytes), 0}, {Pattern(1, bytes), 0}});
    engine::CreateCaptureThread(st.MainCapture, 0, 16, &window, engine::WM_MAIN_BUFFER, nullptr, 0,
                                "Main");
    int64_t a = 0, b = 0;
    ASSERT_TRUE(engine::WaitCaptureStart(st.MainCapture, nullptr, a, b));
    // Both scripted buffers must be in before the stop, or the count of 2 at the end would not
    // tell a late message from a slow one.
    ASSERT_TRUE(window.WaitFor([&] { return window.messages.size() == 2; }));

    // This stops one thread and keeps the object, unlike StopCapture below, which also frees it.
    engine::StopCaptureThread(st.MainCapture);
    EXPECT_FALSE(st.MainCaptureRunning);
    ASSERT_TRUE(st.MainCapture); // stopped, not freed
    EXPECT_TRUE(st.MainCapture->Finished());
    EXPECT_FALSE(fake.IsOpen(0)); // reset and closed
    // A closed device takes no data, which the fake tells by returning false.
    EXPECT_FALSE(fake.Feed(0, Pattern(2, bytes)));
    // Handles events for a while, so that a message posted after the stop would be collected and
    // counted.
    core::WaitMs(20);
    EXPECT_EQ(window.messages.size(), 2u);
    // Stopping again, and freeing, are harmless.
    st.MainCapture->StopCapture();
    engine::StopCapture(3);
    EXPECT_FALSE(st.MainCapture);
}

// The flags are set by hand with no thread behind them. Each mode, 0 included, must clear all
// four, not just those of one device.
TEST_F(CaptureTest, StopCaptureWithoutThreadsOnlyClearsTheFlags) {
    auto& st = captureState();
    st.MainCaptureRunning = st.AuxCaptureRunning = true;
    st.CaptureStopRequest = st.AuxCaptureStopRequest = true;
    for (int mode : {0, 1, 2, 3}) {
        engine::StopCapture(mode);
        EXPECT_FALSE(st.MainCaptureRunning);
        EXPECT_FALSE(st.AuxCaptureRunning);
        EXPECT_FALSE(st.CaptureStopRequest);
        EXPECT_FALSE(st.AuxCaptureStopRequest);
        EXPECT_FALSE(st.MainCapture);
        EXPECT_FALSE(st.AuxCapture);
        // Sets the flags again so that the next mode has something to clear.
        st.MainCaptureRunning = st.AuxCaptureRunning = true;
        st.CaptureStopRequest = st.AuxCaptureStopRequest = true;
    }
    // The last pass left the flags set, and the state is shared with the other tests.
    engine::StopCapture(3);
}

TEST_F(CaptureTest, CreatingAgainReplacesTheThread) {
    FakeWaveInput& fake = Use({{"USB Audio CODEC "}});
    auto& st = captureState();
    engine::CreateCaptureThread(st.MainCapture, 0, 16, &window, engine::WM_MAIN_BUFFER, nullptr, 0,
                                "Main");
    int64_t a = 0, b = 0;
    ASSERT_TRUE(engine::WaitCaptureStart(st.MainCapture, nullptr, a, b));
    // A weak pointer does not keep the thread alive, so it expires only if the engine really let
    // go of the old one.
    std::weak_ptr<engine::TCaptureP> first = st.MainCapture;
    engine::CreateCaptureThread(st.MainCapture, 0, 16, &window, engine::WM_MAIN_BUFFER, nullptr, 0,
                                "Main");
    EXPECT_TRUE(first.expired()); // the old thread was stopped and freed
    ASSERT_TRUE(engine::WaitCaptureStart(st.MainCapture, nullptr, a, b));
    // One open by each thread: the second thread opened the device anew and did not take over the
    // first one's handle.
    EXPECT_EQ(fake.Opens(0), 2);
    // The new thread counts from 0 again.
    fake.Feed(0, Pattern(0, kFrames * 4));
    ASSERT_TRUE(window.WaitFor([&] { return window.messages.size() == 1; }));
    EXPECT_EQ(window.messages[0].wParam, 0u);
}

// Device failures: the place and code posted to the main window, and what the wait says.
TEST_F(CaptureTest, DeviceErrorsAreReportedWithTheirPlace) {
    // One fault set on the device and what must follow from it. The place goes out in lParam and
    // the code in wParam.
    struct Case {
        const char* what;
        FakeWaveDeviceSpec spec;
        bool starts;       // WaitCaptureStart succeeds
        bool stopToReport; // the error comes at the stop
        platform::LPARAM place;
        intptr_t code;
    };
    // Starts from a faultless device whose failures give code 7, then lets the case switch on a
    // single fault.
    auto spec = [](auto set) {
        FakeWaveDeviceSpec s{"USB Audio CODEC "};
        s.FailCode = 7;
        set(s);
        return s;
    };
    // The fault positions count calls from 0. With three slots, calls 0 to 2 belong to the start,
    // so position 3 is the first re-queue, after the start has succeeded. Place 7 occurs twice,
    // and only the code tells the two apart: -1 for the start command, 7 for the unprepare.
    const Case cases[] = {
        {"start prepare", spec([](auto& s) { s.FailPrepareAt = 0; }), false, false, 5, 7},
        {"start add", spec([](auto& s) { s.FailAddAt = 1; }), false, false, 6, 7},
        {"start command", spec([](auto& s) { s.FailStart = true; }), false, false, 7, -1},
        {"re-queue prepare", spec([](auto& s) { s.FailPrepareAt = 3; }), true, false, 1, 7},
        {"re-queue add", spec([](auto& s) { s.FailAddAt = 3; }), true, false, 2, 7},
        {"unprepare", spec([](auto& s) { s.FailUnprepareAt = 0; }), true, true, 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWaveInput& fake = Use({c.spec});
        // The re-queue cases need a filled buffer, since a slot goes back to the device only after
        // it has been recorded into.
        fake.Script(0, {{Pattern(0, kFrames * 4), 0}, {Pattern(1, kFrames * 4), 0}});
        auto& st = captureState();
        engine::CreateCaptureThread(st.MainCapture, 0, 16, &window, engine::WM_MAIN_BUFFER, nullptr,
                                    0, "Main");
        int64_t a = 0, b = 0;
        EXPECT_EQ(engine::WaitCaptureStart(st.MainCapture, nullptr, a, b), c.starts);
        EXPECT_EQ(st.MainCaptureRunning.load(), c.starts);
        // Buffers are unprepared when the capture ends, so this error cannot appear until the
        // thread is stopped.
        if (c.stopToReport) engine::StopCapture(1);
        ASSERT_TRUE(mainWindow.WaitFor([&] { return !mainWindow.messages.empty(); }));
        const auto& m = mainWindow.messages.front();
        EXPECT_EQ(m.msg, engine::WM_AUDIO_ERROR);
        EXPECT_EQ(static_cast<intptr_t>(m.wParam), c.code);
        EXPECT_EQ(m.lParam, c.place);
        if (c.place == 1 || c.place == 2) {
            // The buffer whose re-queue failed is not delivered, nor anything after it.
            ASSERT_TRUE(st.MainCapture);
            // The slot is queued again before its buffer is delivered, so a failure on buffer 0
            // leaves the window empty although two buffers were scripted.
            EXPECT_TRUE(window.messages.empty());
        }
        // The thread has to end before the lists are cleared, or it could still add messages that
        // the next case would count.
        engine::StopCapture(3);
        EXPECT_FALSE(fake.IsOpen(0));
        mainWindow.messages.clear();
        window.messages.clear();
    }
}

TEST_F(CaptureTest, LostDataIsReportedBetweenTheBuffers) {
    FakeWaveInput& fake = Use({{"USB Audio CODEC "}});
    const int bytes = kFrames * 4;
    // The middle item carries no data, only a loss of 1000, and so falls between buffers 0 and 1.
    fake.Script(0, {{Pattern(0, bytes), 0}, {{}, 1000}, {Pattern(1, bytes), 0}});
    auto& st = captureState();
    // The main slot is given the auxiliary message on purpose: the loss report must name the
    // message the thread was created with, not the slot it is kept in.
    engine::CreateCaptureThread(st.MainCapture, 0, 16, &window, engine::WM_AUX_BUFFER, nullptr, 0,
                                "Aux");
    int64_t a = 0, b = 0;
    ASSERT_TRUE(engine::WaitCaptureStart(st.MainCapture, nullptr, a, b));
    ASSERT_TRUE(window.WaitFor([&] { return window.messages.size() == 3; }));
    EXPECT_EQ(window.messages[0].msg, engine::WM_AUX_BUFFER);
    EXPECT_EQ(window.messages[1].msg, engine::WM_CAPTURE_LOST);
    EXPECT_EQ(window.messages[1].wParam, 1u); // what comes before buffer 1 is incomplete
    // Both captures report losses with the same message, so lParam is what tells the receiver
    // which stream has the gap.
    EXPECT_EQ(window.messages[1].lParam, static_cast<platform::LPARAM>(engine::WM_AUX_BUFFER));
    EXPECT_EQ(window.messages[2].wParam, 1u);

    // Data recorded while no buffer is queued is lost too: fill all three, then one more.
    engine::StopCapture(3);
    window.messages.clear();
    FakeWaveInput& idle = Use({{"USB Audio CODEC "}});
    engine::CreateCaptureThread(st.MainCapture, 0, 16, &window, engine::WM_MAIN_BUFFER, nullptr, 0,
                                "Main");
    ASSERT_TRUE(engine::WaitCaptureStart(st.MainCapture, nullptr, a, b));
    std::vector<uint8_t> four(static_cast<size_t>(bytes) * 4, 9);
    // The device has 3 buffers queued (the thread re-queues only after a notification).
    ASSERT_TRUE(window.WaitFor([&] { return idle.QueuedData(0).size() == 3; }));
    // One call brings 1024 bytes while the three queued slots hold 768. The last 256 find no slot,
    // which gives three buffers and one loss report.
    idle.Feed(0, four);
    ASSERT_TRUE(window.WaitFor([&] { return window.Count(engine::WM_CAPTURE_LOST) == 1; }));
    ASSERT_TRUE(window.WaitFor([&] { return window.Count(engine::WM_MAIN_BUFFER) == 3; }));
    engine::StopCapture(3);
}

// An audio error handled inside the wait stops and frees the engine's threads; the wait
// still holds its own and ends with False.
TEST_F(CaptureTest, StopAndFreeDuringTheWaitIsSafe) {
    FakeWaveInput& fake = Use({{"USB Audio CODEC "}});
    fake.HoldOpens(true); // the thread stays in its open: not started, not failed
    auto& st = captureState();
    engine::CreateCaptureThread(st.MainCapture, 0, 16, &window, engine::WM_MAIN_BUFFER, nullptr, 0,
                                "Main");
    // Runs inside WaitCaptureStart, which handles events while it waits, and drops the engine's
    // own references to the thread being waited for.
    mainWindow.onMessage = [&](const capturetest::Received& m) {
        if (m.msg != engine::WM_AUDIO_ERROR) return;
        // The hold must go first: stopping waits for the thread to finish, and the thread cannot
        // finish while it is held in its open.
        fake.HoldOpens(false);
        engine::StopCapture(3);
    };
    // Posted before the wait begins, so that it is handled during the wait.
    platform::postMessage(&mainWindow, engine::WM_AUDIO_ERROR, 5, 6);
    int64_t a = 0, b = 0;
    EXPECT_FALSE(engine::WaitCaptureStart(st.MainCapture, nullptr, a, b));
    EXPECT_FALSE(st.MainCapture);
    EXPECT_FALSE(st.MainCaptureRunning);
    // The handler refers to locals of this test, while the window lives on into TearDown.
    mainWindow.onMessage = nullptr;
}

TEST_F(CaptureTest, WaitWithoutMainThreadOrReenteredFails) {
    int64_t a = 7, b = 7;
    EXPECT_FALSE(engine::WaitCaptureStart(nullptr, nullptr, a, b));
    // Without a main thread both times are set to 0, not to the failure mark -1.
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);

    FakeWaveInput& fake = Use({{"USB Audio CODEC "}});
    fake.HoldOpens(true);
    auto& st = captureState();
    engine::CreateCaptureThread(st.MainCapture, 0, 16, &window, engine::WM_MAIN_BUFFER, nullptr, 0,
                                "Main");
    // Starts as true, so the final false proves that the nested call took place and was refused.
    bool inner = true;
    mainWindow.onMessage = [&](const capturetest::Received&) {
        int64_t x = 0, y = 0;
        inner = engine::WaitCaptureStart(st.MainCapture, nullptr, x, y);
        // Lets the device open, so that the outer wait, undisturbed by the refused one, can still
        // succeed.
        fake.HoldOpens(false);
    };
    platform::postMessage(&mainWindow, platform::WM_USER + 99, 0, 0);
    EXPECT_TRUE(engine::WaitCaptureStart(st.MainCapture, nullptr, a, b));
    EXPECT_FALSE(inner);
    mainWindow.onMessage = nullptr;
}

TEST_F(CaptureTest, SettingsThatCannotBeRecordedFail) {
    Use({{"USB Audio CODEC "}});
    auto& st = captureState();
    // No frames, a negative count, and a count whose size overflows: 2^30 frames of 4 bytes are
    // 2^32 bytes, more than 32 bits can hold.
    for (int frames : {0, -5, 1 << 30}) {
        core::instrumentSettings().SamplesPerBuffer = frames;
        engine::CreateCaptureThread(st.MainCapture, 0, 16, &window, engine::WM_MAIN_BUFFER, nullptr,
                                    0, "Main");
        int64_t a = 0, b = 0;
        EXPECT_FALSE(engine::WaitCaptureStart(st.MainCapture, nullptr, a, b)) << frames;
        EXPECT_TRUE(st.MainCapture->HasFailed());
    }
    // A valid size again, so that the missing device is the only reason left to fail: the fake has
    // just device 0.
    core::instrumentSettings().SamplesPerBuffer = kFrames;
    engine::CreateCaptureThread(st.MainCapture, 5, 16, &window, engine::WM_MAIN_BUFFER, nullptr, 0,
                                "Main"); // no such device
    int64_t a = 0, b = 0;
    EXPECT_FALSE(engine::WaitCaptureStart(st.MainCapture, nullptr, a, b));
}

TEST_F(CaptureTest, AThreadThatNeverStartsFailsTheWaitAtTheLimit) {
    FakeWaveInput& fake = Use({{"USB Audio CODEC "}});
    fake.HoldOpens(true);
    auto& st = captureState();
    engine::CreateCaptureThread(st.MainCapture, 0, 16, &window, engine::WM_MAIN_BUFFER, nullptr, 0,
                                "Main");
    int64_t a = 0, b = 0;
    // The last argument replaces the default limit with a short one. The thread has neither
    // started nor failed, yet the wait reports -1 and clears the running flag.
    EXPECT_FALSE(engine::WaitCaptureStart(st.MainCapture, nullptr, a, b, 20));
    EXPECT_EQ(a, -1);
    EXPECT_FALSE(st.MainCaptureRunning);
    // Released before TearDown, whose stop would otherwise wait for a thread still held in its
    // open.
    fake.HoldOpens(false);
}

// Recorded data arrives in pieces of any size, a frame cut in two included; the buffers are
// still filled contiguously.
TEST_F(CaptureTest, DataInOddPiecesFillsTheBuffersContiguously) {
    FakeWaveInput& fake = Use({{"USB Audio CODEC "}});
    auto& st = captureState();
    engine::CreateCaptureThread(st.MainCapture, 0, 24, &window, engine::WM_MAIN_BUFFER, nullptr, 0,
                                "Main");
    int64_t a = 0, b = 0;
    ASSERT_TRUE(engine::WaitCaptureStart(st.MainCapture, nullptr, a, b));
    const int bytes = kFrames * 6;
    const auto stream = Pattern(3, 2 * bytes);
    // The pieces run 1, 4, 13, 40, 24, 73 and so on, never 0, so the loop always advances. Most
    // are no multiple of the 6-byte frame, and the piece of 37 bytes at offset 352 crosses from
    // buffer 0 into buffer 1 at 384.
    for (size_t at = 0, piece = 1; at < stream.size(); at += piece, piece = piece * 3 % 97 + 1) {
        // The last piece is cut to what is left of the stream.
        const size_t n = std::min(piece, stream.size() - at);
        ASSERT_TRUE(
            fake.Feed(0, std::vector<uint8_t>(stream.begin() + at, stream.begin() + at + n)));
    }
    ASSERT_TRUE(window.WaitFor([&] { return window.messages.size() == 2; }));
    // The halves cannot be mistaken for each other: 384 positions further on, each byte differs by
    // 384 * 5 mod 256 = 128.
    EXPECT_EQ(window.messages[0].buffer,
              std::vector<uint8_t>(stream.begin(), stream.begin() + bytes));
    EXPECT_EQ(window.messages[1].buffer,
              std::vector<uint8_t>(stream.begin() + bytes, stream.end()));
    EXPECT_EQ(window.Count(engine::WM_CAPTURE_LOST), 0u);
}

TEST(BufferSequence, GapsAndRepeatsAreCaught) {
    engine::BufferSequence seq;
    EXPECT_TRUE(seq.Accept(0));
    EXPECT_TRUE(seq.Accept(1));
    // After 1 the next number due is 2, so 4 means that 2 and 3 are missing. The sequence then
    // goes on from 4 and takes 5 as normal.
    EXPECT_FALSE(seq.Accept(4));
    EXPECT_EQ(seq.Lost(), 2u);
    EXPECT_TRUE(seq.Accept(5));
    // A repeat is refused as well, but nothing is missing. Lost() tells about the latest call and
    // is not a running total, so it falls back to 0.
    EXPECT_FALSE(seq.Accept(5));
    EXPECT_EQ(seq.Lost(), 0u);
    // A new capture thread numbers from 0 again, which would look like a repeat without the
    // restart.
    seq.Restart();
    EXPECT_TRUE(seq.Accept(0));
}

// The PulseAudio sample specification that each recorded width opens with.
TEST(WaveSampleSpec, FormatsOfEachWidth) {
    // The refused rows cover a width with no matching format, zero channels or rate, a negative
    // rate, which would turn into a huge unsigned one, and 70000 channels, which do not fit
    // PulseAudio's 8-bit channel count.
    struct Case {
        int bits, channels, rate;
        bool ok;
        pa_sample_format_t format;
    } cases[] = {
        {8, 2, 48000, true, PA_SAMPLE_U8},        {16, 2, 48000, true, PA_SAMPLE_S16LE},
        {24, 2, 96000, true, PA_SAMPLE_S24LE},    {32, 2, 44100, true, PA_SAMPLE_S32LE},
        {12, 2, 48000, false, PA_SAMPLE_INVALID}, {16, 0, 48000, false, PA_SAMPLE_INVALID},
        {16, 2, 0, false, PA_SAMPLE_INVALID},     {16, 70000, 48000, false, PA_SAMPLE_INVALID},
        {16, 2, -1, false, PA_SAMPLE_INVALID},
    };
    for (const auto& c : cases) {
        platform::WaveFormat f;
        f.BitsPerSample = c.bits;
        f.Channels = c.channels;
        f.SamplesPerSec = c.rate;
        pa_sample_spec spec;
        pa_channel_map map;
        ASSERT_EQ(platform::WaveSampleSpec(f, spec, map), c.ok) << c.bits << " " << c.channels;
        // For a refused format the specification and the map are not looked at, as they may not
        // have been filled.
        if (!c.ok) continue;
        EXPECT_EQ(spec.format, c.format);
        EXPECT_EQ(spec.rate, static_cast<uint32_t>(c.rate));
        EXPECT_EQ(spec.channels, 2);
        // Both sides must agree on the frame size or the samples would slip: 24-bit stereo is
        // packed into 6 bytes, not padded to 8.
        EXPECT_EQ(pa_frame_size(&spec), static_cast<size_t>(f.BlockAlign()));
        ASSERT_EQ(map.channels, 2);
        // The order matters because the samples are interleaved: the first of each frame is the
        // left channel.
        EXPECT_EQ(map.map[0], PA_CHANNEL_POSITION_FRONT_LEFT);
        EXPECT_EQ(map.map[1], PA_CHANNEL_POSITION_FRONT_RIGHT);
    }
}

} // namespace
