// The main window's message table, display timer rule, command-line and dropped files,
// close query, instrument-state save and the floating-point error guard of the event loop.
#include "app/form_main.h"
#include "app/main_close.h"
#include "app/main_messages.h"
#include "core/application.h"
#include "core/fp_error.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/os_info.h"
#include "core/program_state.h"
#include "core/prompt.h"
#include "core/window_positions.h"
#include "engine/measurement_data.h"
#include "engine/sweep_completion.h"
#include "platform/program_folder.h"
#include "platform/window_message.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace core;

namespace {

// The interval grows with the point count and steps up at 500, 2000 and 10000, so the cases sit on
// both sides of each limit. Kind -1 goes to 200 ms as soon as the line is wider than 1, even at
// 100 points; kind -5 keeps 20 ms at width 3.
TEST(DisplayTimer, IntervalByPointCountAndInstrument) {
    struct Case {
        int points, kind, lineWidth, interval;
    };
    const Case cases[] = {
        {2, 2, 1, 20},     {499, 2, 1, 20},   {500, 2, 1, 40},    {1999, 2, 1, 40},
        {2000, 2, 1, 100}, {9999, 2, 1, 100}, {10000, 2, 1, 200}, {65000, 2, 1, 200},
        {100, -1, 1, 20},  {100, -1, 2, 200}, {5000, -1, 3, 200}, {100, -5, 3, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayTimerInterval(c.points, c.kind, c.lineWidth), c.interval)
            << c.points << " points, kind " << c.kind;
}

TEST(CommandLineFile, ImportedByItsExtensionOnly) {
    struct Case {
        const char* name;
        int kind;
    };
    const Case cases[] = {
        {"amp.s1p", 1},   {"/data/s2p/amp.s1p", 1}, {"AMP.S2P", 2},       {"x.pli", 2},
        {"three.s3p", 3}, {"my_s2p_data.s3p", 3},   {"notes.s1p.txt", 0}, {"s2p", 0},
        {"state.zst", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLineImportKind(c.name), c.kind) << c.name;
}

// One file must give one kind even when its name or path contains several known extensions:
// pli_s1p.s1p is 1, my_s2p_data.s3p is 3. Besides the S-parameter files this table takes csv and
// v1b as 1, v2b and pli as 2.
TEST(DroppedFiles, ImportedOnceByExtension) {
    struct Case {
        const char* name;
        int kind;
    };
    const Case cases[] = {
        {"a.s1p", 1},       {"A.CSV", 1},
        {"a.V1B", 1},       {"data.s1p.bak", 0},
        {"x.v2b", 2},       {"amp.s2p", 2},
        {"a.pli", 2},       {"my_s2p_data.s3p", 3},
        {"pli_s1p.s1p", 1}, {"/data/s2p/amp.s1p", 1},
        {"t.s3p", 3},       {"s3p", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DroppedFileKind(c.name), c.kind) << c.name;
    EXPECT_EQ(FileLoadedText("a.s2p"), "   File \"a.s2p\" loaded.");
}

// A main window that records the capture buffers it receives.
class RecordingForm : public TFormMain {
public:
    // Filled in step with counts: the same index in both belongs to the same message.
    std::vector<uint32_t> received;
    std::vector<platform::WPARAM> counts;
    std::vector<int> powerEvents;
    void PowerBroadcast(int event) override { powerEvents.push_back(event); }

protected:
    void MainBufferReceived(platform::WPARAM count, std::vector<uint8_t> buffer) override {
        // The first four bytes carry the sender's number. A shorter buffer is recorded as 0
        // instead of being read past its end, and memcpy avoids any demand on the buffer's
        // alignment.
        uint32_t v = 0;
        if (buffer.size() >= sizeof v) std::memcpy(&v, buffer.data(), sizeof v);
        received.push_back(v);
        counts.push_back(count);
    }
};

// Runs the event loop until the condition holds or the time is up. The condition is asked once
// more at the end, so a timeout returns false and the caller can assert on it.
bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

TEST(MessageTable, TenThousandBuffersFromAnotherThreadArriveInOrder) {
    RecordingForm form;
    constexpr uint32_t kCount = 10000;
    std::thread sender([&form] {
        for (uint32_t i = 0; i < kCount; ++i) {
            // The running number goes into both the buffer and the message's parameter, so the
            // checks below would notice a lost or swapped message as well as a buffer delivered
            // with the wrong one.
            std::vector<uint8_t> buffer(256, 0);
            std::memcpy(buffer.data(), &i, sizeof i);
            platform::postMessage(&form, WM_MAIN_BUFFER, i, 0, std::move(buffer));
        }
    });
    // Joined before any event is processed, so all 10000 messages are waiting in the queue when
    // delivery starts and the thread no longer uses the form.
    sender.join();
    ASSERT_TRUE(PumpUntil([&] { return form.received.size() == kCount; }));
    for (uint32_t i = 0; i < kCount; ++i) {
        // ASSERT stops at the first mismatch; one lost message would otherwise report every later
        // index as well.
        ASSERT_EQ(form.received[i], i);
        ASSERT_EQ(form.counts[i], i);
    }
}

// Going to sleep arrives as event 4 and waking as event 7. The events are looked at after the
// queue has run, in the order they were notified.
TEST(MessageTable, SleepAndWakeArriveAsThePowerMessage) {
    RecordingForm form;
    platform::PowerNotifier notifier(&form);
    notifier.PrepareForSleep(true);
    notifier.PrepareForSleep(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.powerEvents, (std::vector<int>{4, 7}));
}

TEST(MessageTable, BuffersNobodyTakesAreFreedWithTheirMessage) {
    // The base window drops auxiliary buffers and unknown messages; a window deleted before
    // delivery drops what was posted to it. AddressSanitizer reports a leak or double free.
    {
        TFormMain form;
        for (int i = 0; i < 100; ++i) {
            platform::postMessage(&form, WM_AUX_BUFFER, 1, 0, std::vector<uint8_t>(512, 7));
            // 0x403 stands for a message the table does not handle.
            platform::postMessage(&form, 0x403, 0, 0, std::vector<uint8_t>(64, 1));
        }
        QCoreApplication::processEvents();
    }
    // Allocated by hand so that it can be deleted while its messages still wait. Qt removes the
    // events posted to an object when that object is destroyed.
    auto* gone = new TFormMain;
    for (int i = 0; i < 100; ++i)
        platform::postMessage(gone, WM_MAIN_BUFFER, 1, 0, std::vector<uint8_t>(512, 7));
    delete gone;
    QCoreApplication::processEvents();
    // Nothing is compared here: the test passes by getting this far, and the sanitizer does the
    // judging.
    SUCCEED();
}

TEST(DisplayTimer, TickSetsTheIntervalAndLeavesTheTimerRunning) {
    TFormMain form;
    instrumentSettings().InstrumentKind = 2;
    // Stopped first, so an active timer afterwards must come from the tick itself.
    form.Timer2->stop();
    form.Timer2Timer(); // a direct call also leaves the timer enabled
    EXPECT_TRUE(form.Timer2->isActive());
    EXPECT_EQ(form.Timer2->interval(), 20); // no points yet
    EXPECT_TRUE(form.windowTitle().startsWith(kMainCaption));
    form.Timer2->stop();
}

TEST(StartUpTimer, ContinuousSweepOptionActsOnce) {
    TFormMain form;
    program().CSweepOption = true;
    // Started so that the handler has a running timer to stop. Stopping it and clearing
    // CSweepOption are what keep the option from acting again.
    form.Timer3->start();
    form.Timer3Timer();
    EXPECT_FALSE(form.Timer3->isActive());
    // The continuous sweep was asked for; without an instrument it is refused with the device
    // check's text and both buttons up.
    EXPECT_EQ(form.StatusText(), "Error: Driver or connection problem!");
    EXPECT_FALSE(form.SpeedButtonCont->isChecked());
    EXPECT_FALSE(program().CSweepOption);
    EXPECT_TRUE(mainWindow().RedrawRequest);
}

// Tests the decision apart from any window. A text does not always mean a refusal: an idle Brix
// closes with its text shown, and a busy plug-in refuses without one. The deferred stop is asked
// for in just one case, the uninterruptible sweep.
TEST(CloseQuery, RefusalsAndTheirTexts) {
    struct Case {
        const char* what;
        CloseConditions c;
        bool canClose;
        const char* text;
        bool deferred;
    };
    CloseConditions base;
    base.InstrumentKind = 2;
    // Changes a copy of the base, so each case differs from the idle one in the named conditions
    // alone and none leaks into the next.
    auto with = [&](auto f) {
        CloseConditions c = base;
        f(c);
        return c;
    };
    // An uninterruptible sweep blocks closing under control mode 2 or the default but not under
    // mode 1, the parallel port: the same two flags then give a plain yes.
    const Case cases[] = {
        {"idle", base, true, "", false},
        {"software download", with([](auto& c) { c.SoftwareDownload = true; }), false,
         "Downloading software update info. Try again in a few seconds!", false},
        {"help download", with([](auto& c) { c.HelpDownload = true; }), false,
         "Downloading PDF. Try again in a few minutes!", false},
        {"uninterruptible sweep",
         with([](auto& c) { c.UninterruptibleSweep = true, c.SweepButtonDown = true; }), false,
         "Wait until sweep has terminated and try again!", true},
        {"interruptible sweep", with([](auto& c) { c.SweepButtonDown = true; }), true, "", false},
        {"uninterruptible, parallel port", with([](auto& c) {
             c.UninterruptibleSweep = true, c.SweepButtonDown = true, c.ControlMode = 1;
         }),
         true, "", false},
        {"capture running", with([](auto& c) { c.CaptureActive = true; }), false,
         "Sound Device Stopped! Try to close the Window again!", false},
        {"Brix sweeping", with([](auto& c) { c.InstrumentKind = -1, c.SweepButtonDown = true; }),
         false, "Sweep Stopped! Try to close the Window again!", false},
        {"Brix idle", with([](auto& c) { c.InstrumentKind = -1; }), true,
         "Sweep Stopped! Try to close the Window again!", false},
        {"plug-in busy", with([](auto& c) { c.InstrumentKind = -3, c.PluginSweepStopped = false; }),
         false, "", false},
    };
    for (const Case& c : cases) {
        const CloseDecision d = DecideCloseQuery(c.c);
        EXPECT_EQ(d.CanClose, c.canClose) << c.what;
        EXPECT_EQ(d.StatusText, c.text) << c.what;
        EXPECT_EQ(d.DeferredStop, c.deferred) << c.what;
    }
}

// Records the messages that reach the remote-control window.
class MessageSink : public QObject {
public:
    // Message number and first parameter, in order of arrival.
    std::vector<std::pair<unsigned, platform::WPARAM>> got;
    bool event(QEvent* e) override {
        // Everything but the window messages goes on to QObject, which needs its own events to
        // work.
        if (e->type() != platform::WindowMessageEvent::eventType()) return QObject::event(e);
        auto* m = static_cast<platform::WindowMessageEvent*>(e);
        got.emplace_back(m->msg(), m->wParam());
        return true;
    }
};

// A refused close under remote control has to be told to the controller as well: the status is set
// at once, and message 0x401 with parameter 0 goes through the queue, so it is there only after
// the events are processed.
TEST(CloseQuery, RemoteModeRefusalReportsFailureToTheController) {
    TFormMain form;
    MessageSink remote;
    form.RemoteControlWindow = &remote;
    InstrumentSettings& s = instrumentSettings();
    s.InstrumentKind = 2;
    s.ControlMode = 2;
    osInfo().NoUSBAbort = true; // the sweep cannot be cut short
    form.SpeedButtonSweep->setChecked(true);
    program().RemoteMode = true;
    // Cleared so that a true value below is the work of the close query.
    mainWindow().DeferredStop = false;

    EXPECT_FALSE(form.FormCloseQuery());
    EXPECT_TRUE(mainWindow().DeferredStop);
    EXPECT_EQ(form.StatusText(), "Wait until sweep has terminated and try again!");
    EXPECT_EQ(program().RemoteStatus, 1);
    QCoreApplication::processEvents();
    ASSERT_EQ(remote.got.size(), 1u);
    EXPECT_EQ(remote.got[0].first, 0x401u);
    EXPECT_EQ(remote.got[0].second, 0u);

    // When the sweep has ended the window closes.
    form.SpeedButtonSweep->setChecked(false);
    // Emptied so that the check below sees messages of the second query alone; a permitted close
    // must send no failure.
    remote.got.clear();
    EXPECT_TRUE(form.FormCloseQuery());
    QCoreApplication::processEvents();
    EXPECT_TRUE(remote.got.empty());

    // Put back because these objects outlive the form and other tests read them.
    osInfo().NoUSBAbort = false;
    program().RemoteMode = false;
    program().RemoteStatus = 0;
}

// Stands in for the file writers and notes each call in order, so the sequence can be compared
// without writing files.
class RecordingWriters : public InstrumentStateWriters {
public:
    std::vector<std::string> steps;
    void WriteCalFile(const std::string& fileName, const std::string& comment) override {
        // The folder is cut off, as it differs between runs. For a name without a slash, npos + 1
        // wraps to 0 and the whole name is kept.
        steps.push_back("cal " + fileName.substr(fileName.find_last_of('/') + 1) + " " + comment);
    }
    void WriteFrequencyList(const std::string& fileName) override {
        steps.push_back("list " + fileName.substr(fileName.find_last_of('/') + 1));
    }
    void SaveAllSettings() override {
        // Records the flag as it is at this moment, which shows that the window's state was taken
        // over before the settings are written.
        steps.push_back("settings WasMaximized=" + std::to_string(windowPositions().WasMaximized));
    }
    void SaveMemorySpaces() override { steps.push_back("memory"); }
};

// Mode 2 selects ZKIV.cal. The flag decides about the memory spaces, which come last: with true
// there are four steps, with false the first three remain.
TEST(InstrumentState, SavedInOrderWithTheModesCalibrationFile) {
    TFormMain form;
    InstrumentSettings& s = instrumentSettings();
    s.InstrumentKind = 2;
    s.ZELK_Mode = 2;
    RecordingWriters w;
    SaveInstrumentState(form, true, &w);
    const std::vector<std::string> expected = {"cal ZKIV.cal Autosave Instrument State",
                                               "list FList.csv", "settings WasMaximized=0",
                                               "memory"};
    EXPECT_EQ(w.steps, expected);
    RecordingWriters without;
    SaveInstrumentState(form, false, &without);
    EXPECT_EQ(without.steps.size(), 3u);
    s.ZELK_Mode = 0;
}

// The arguments are the instrument kind, the mode and the plug-in's library. Kind alone does not
// settle the name: kind 2 gives ZELK.cal here at mode 0 and ZKIV.cal above at mode 2. Kind -2
// takes the library's name without folder and extension, so dll_devices/analyzer.dll becomes
// analyzer.cal.
TEST(InstrumentState, CalibrationFileByInstrument) {
    EXPECT_EQ(InstrumentStateCalFileName(2, 0, ""), "ZELK.cal");
    EXPECT_EQ(InstrumentStateCalFileName(3, 1, ""), "ZKEB.cal");
    EXPECT_EQ(InstrumentStateCalFileName(0, 3, ""), "SA.cal");
    EXPECT_EQ(InstrumentStateCalFileName(1, 4, ""), "ZK2B.cal");
    EXPECT_EQ(InstrumentStateCalFileName(-1, 0, ""), "BRIX.cal");
    EXPECT_EQ(InstrumentStateCalFileName(-2, 0, "dll_devices/analyzer.dll"), "analyzer.cal");
}

TEST(InstrumentState, MaximizedWindowIsSavedWithItsNormalBounds) {
    TFormMain form;
    form.setGeometry(40, 50, 700, 500);
    form.show();
    // Taken before maximizing; these are the bounds that must be saved, so that the window can
    // later return to its normal size.
    const QRect normal = form.geometry();
    form.showMaximized();
    QCoreApplication::processEvents();
    if (!form.isMaximized()) GTEST_SKIP() << "the platform does not maximize";
    RecordingWriters w;
    SaveInstrumentState(form, false, &w);
    EXPECT_EQ(windowPositions().WasMaximized, 1);
    const WindowPosition& p = windowPositions()["MainF"];
    EXPECT_EQ(p.Width, normal.width());
    EXPECT_EQ(p.Height, normal.height());
    // The settings are the third step, after the calibration file and the list.
    EXPECT_EQ(w.steps.at(2), "settings WasMaximized=1");
    // Shared with the other tests; the saving-order test expects 0.
    windowPositions().WasMaximized = 0;
}

TEST(FloatingPointErrors, EventLoopShowsTheErrorTextAndGoesOn) {
    ScriptedPrompt answers;
    ScopedPrompt scope(answers);
    // The lambda raises instead of returning a value, so its result type is spelled out. The guard
    // turns the error into one message box and a false result.
    EXPECT_FALSE(RunGuarded([]() -> bool { RaiseFpError(FpFault::DivisionByZero); }));
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_EQ(answers.records()[0].message.text, "Floating point division by zero");
    EXPECT_TRUE(RunGuarded([] { return true; }));
    // Still one box: a step that succeeds returns its own result and shows nothing.
    EXPECT_EQ(answers.records().size(), 1u);
}

} // namespace

namespace {

TEST(Close, ClosingSavesSettingsAndFoldersAndReleasesWhatTheWindowHolds) {
    // A fresh folder, so the files found below were written during this test.
    const std::string home = testenv::UseFreshProgramFolder();
    instrumentSettings() = InstrumentSettings{};
    TFormMain form;
    form.FormCreate();
    // Started here so that its stop on closing can be seen; the parser is checked for the same
    // reason.
    form.Timer2->start();
    ASSERT_TRUE(mainWindow().MainParser);
    form.show();
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.Timer2->isActive());
    EXPECT_FALSE(mainWindow().MainParser);
    EXPECT_TRUE(testenv::FileExists(home + "ZELK.ini"));
    EXPECT_TRUE(testenv::FileExists(home + "Paths.ini"));
    // The memory spaces are saved at exit by default ("MemAuto=" bit 0).
    EXPECT_TRUE(testenv::FileExists(home + "MemorySpaces.dat"));
}

// The display timer recomputes the Hilbert trace on a redraw while the option is on.
TEST(DisplayTimer, RedrawRecomputesTheHilbertTrace) {
    TFormMain form;
    instrumentSettings().InstrumentKind = -1;
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = 4;
    m.Freq = {1e6, 2e6, 3e6, 4e6};
    // One value per point and block, 4 points in each of the kDataSpaceBlocks blocks, all set to 1
    // + 0i.
    m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks * 4), core::Cmplx(1, 0));
    engine::SweepOutputState& out = engine::sweepOutputs();
    out.Hilbert = true;
    out.HSrc = 0;
    out.HDest = 3;
    // Emptied so that a filled destination proves a computation. HDest 3 is this plot space.
    m.PlotSpaces[3].clear();
    mainWindow().RedrawRequest = false;
    // The first tick comes without a redraw request and must leave the trace alone; the second has
    // the request and fills it, with 3 entries for the 4 points.
    form.Timer2Timer();
    EXPECT_TRUE(m.PlotSpaces[3].empty());
    mainWindow().RedrawRequest = true;
    form.Timer2Timer();
    EXPECT_EQ(m.PlotSpaces[3].size(), 3u);
    // The direct calls leave the timer running, and the shared state below must not be drawn from
    // or carried into other tests.
    form.Timer2->stop();
    out = engine::SweepOutputState{};
    m = engine::MeasurementData{};
    instrumentSettings() = InstrumentSettings{};
}

} // namespace
