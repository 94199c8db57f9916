// The frequency meter panel of the main window, driven headless through its controls' object
// names; the clock calibration against the in-process instrument simulator, whose transfer
// log shows what reached the instrument.
#include "app/form_main.h"
#include "core/file_utils.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "display/frequency_axis_dialog.h"
#include "engine/frequency_meter.h"
#include "engine/measurement_data.h"
#include "engine/usb_identification.h"
#include "engine/usb_requests.h"
#include "tests/engine/sim_fixture.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/test_env.h"
#include "tools/counter_library.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace core;

namespace {

// Exercises the main window's frequency meter panel by triggering its named actions and combo
// boxes, then checks the labels, the instrument settings, the messages and the files that result.
// The fixture puts the global settings and engine state in a known condition, builds the form and
// takes it all down again after each test. File dialogs are answered from a queue, so a test
// queues a path before it triggers the action that asks for one. Readings come either from a
// synthetic sweep with a known phase slope or from values set directly in the meter state. Calls
// into the fake counter library are checked through a log file, clock writes through the
// simulator's transfer list.
std::string Fake(const char* kind) {
    return std::string(ZELK_BUILD_DIR) + "/fakes/" + kind + "/counter.dll";
}

class FrequencyMeterPanel : public simtest::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        testenv::UseFreshProgramFolder();
        // SetPrompt returns the prompt it replaces; TearDown needs it to reinstall that one before
        // the answers member is destroyed.
        previousPrompt = SetPrompt(&answers);
        sweeptest::WorkedExample();
        mainWindow() = MainWindowState{};
        mainWindow().FirstFormCreate = false;
        engine::frequencyMeter() = engine::FrequencyMeterState{};
        InstrumentSettings& s = instrumentSettings();
        s.ControlMode = 2;
        s.InstrumentKind = 2;
        s.ZELK_Mode = 0;
        // Both DDS clocks and both reference clocks start at the same 12 MHz, so the calibration
        // test can tell which of them moved.
        s.DDS1Clock = s.DDS2Clock = 12e6;
        s.ZELK_IntClock = s.ZELK_ExtClock = 12e6;
        s.HWClockFactor = 1;
        s.PreMultOn = false;
        log = testenv::MakeTempFolder() + "/counter.log";
        // Set before a test loads the counter library, so that its calls land in the file that
        // Calls() reads. The temporary folder is made per test, so counts start from nothing.
        setenv("ZELK_FAKE_COUNTER_LOG", log.c_str(), 1);
        form = std::make_unique<TFormMain>();
        engine::SetSweepWindow(form.get());
        display::CreateFormAx();
        form->resize(900, 700);
        form->show();
    }
    void TearDown() override {
        // Unloading makes the library log its _Close, so this comes before the log variable is
        // removed.
        tools::UnloadCounterDLL();
        unsetenv("ZELK_FAKE_COUNTER_LOG");
        unsetenv("ZELK_FAKE_COUNTER_TEXT");
        display::DestroyFormAx();
        form.reset();
        engine::SetSweepWindow(nullptr);
        SetPrompt(previousPrompt);
        engine::frequencyMeter() = engine::FrequencyMeterState{};
        mainWindow() = MainWindowState{};
        sweeptest::ResetSweepState();
        SimTest::TearDown();
    }

    // Looks a control up by object name and type together; an absent name or a control of another
    // class fails the expectation, which prints the name.
    template <class W> W* Named(const char* name) {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::string Text(const char* label) { return Named<QLabel>(label)->text().toStdString(); }
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the signal is emitted by hand to imitate one.
    void Choose(const char* box, int item) {
        QComboBox* c = Named<QComboBox>(box);
        c->setCurrentIndex(item);
        emit c->activated(item);
    }
    // The S21 block of a zero-span sweep of 101 points at 10 MHz whose phase advances by
    // 2 pi x hz x 10 ms per point.
    static void SweptOffset(double hz) {
        engine::MeasurementData& m = engine::measurement();
        m.FStart = m.FStop = 10e6;
        m.NPoints = 101;
        m.MsPerPoint = 10;
        // Each block starts as the constant 1 + 0i; only the first 101 values are then
        // overwritten. The other blocks, S11 among them, therefore keep a flat phase and read as
        // zero offset.
        m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks * 101), TComplex{1, 0});
        for (int p = 0; p < 101; ++p) {
            // At hz = 1 the phase grows by 3.6 degrees per point, one full turn over the 100
            // steps. At 50 Hz a step would be half a turn, beyond which the sign of the offset
            // could no longer be told.
            const double phi = 2 * std::numbers::pi * hz * 0.01 * p;
            m.DataSpaces[static_cast<size_t>(p)] = TComplex{std::cos(phi), std::sin(phi)};
        }
    }
    // File dialogs are recorded by the same prompt, so the records are filtered to leave only the
    // message texts, in the order shown.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const ScriptedPrompt::Record& r : answers.records())
            if (r.kind == ScriptedPrompt::Kind::Message) texts.push_back(r.message.text);
        return texts;
    }
    // The log does not exist until the library has been called, which counts as no calls.
    std::string Calls() const { return testenv::FileExists(log) ? testenv::ReadFile(log) : ""; }
    // The comparison adds 0 or 1, so the sum is the number of logged transfers with request 69. A
    // test clears the log first to count only its own.
    int ClockWrites() {
        int n = 0;
        for (const ZelkSimTransfer& t : Transfers())
            n += t.request == 69;
        return n;
    }

    ScriptedPrompt answers;
    Prompt* previousPrompt = nullptr;
    // Held by pointer so that SetUp can create the form after the settings are in place and
    // TearDown can destroy it before the state is reset.
    std::unique_ptr<TFormMain> form;
    std::string log;
};

TEST_F(FrequencyMeterPanel, MenuOpensTheMeterOverAZeroSpanAndClosesIt) {
    QAction* item = Named<QAction>("FrequencyMeter");
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    EXPECT_EQ(item->text(), QStringLiteral("&Frequency Meter"));
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(instrumentSettings().FrequencyMeter);
    EXPECT_TRUE(Named<QGroupBox>("GroupFMeter")->isVisible());
    EXPECT_EQ(Named<QGroupBox>("GroupFMeter")->title(),
              QStringLiteral("Precision Frequency Meter"));
    EXPECT_EQ(display::FormAx()->EditS->text(), QStringLiteral("0"));
    // Equal start and stop frequencies are the zero span the meter needs, since it measures phase
    // against time at one frequency.
    EXPECT_EQ(engine::measurement().FStart, engine::measurement().FStop);
    EXPECT_EQ(Text("LTXOffset"), "TX Offset = 0 mHz");

    // "Off" of the group's pop-up closes it again.
    Named<QAction>("FCOff")->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(Named<QGroupBox>("GroupFMeter")->isVisible());
    // The action toggles: from the closed state the first trigger opens the panel and the second
    // closes it.
    item->trigger();
    item->trigger();
    EXPECT_FALSE(Named<QGroupBox>("GroupFMeter")->isVisible());
}

TEST_F(FrequencyMeterPanel, ReadingFollowsTheDisplayUnitAndSourceBoxes) {
    SweptOffset(1);
    Named<QAction>("FrequencyMeter")->trigger();
    SweptOffset(1); // opening made the grid zero-span; the sweep is the same
    form->UpdateFreqMeterPanel();
    EXPECT_EQ(Text("LabelCount"), "1000"); // "dF   =" in "mHz"
    // 101 points at 10 ms each give the 1.01 s.
    EXPECT_EQ(Text("LTime"), "Measurement Time = 1.01 s    Range = +/- 40 Hz");
    Choose("CF", engine::kMeterRelative);
    // 1 Hz on a 10 MHz start frequency is 1e-7, or 0.1 parts per million.
    EXPECT_EQ(Text("LabelCount"), "0.1");
    EXPECT_TRUE(Named<QComboBox>("CPPM")->isVisible());
    EXPECT_FALSE(Named<QComboBox>("CFUnit")->isVisible());
    Choose("CPPM", 1);
    // The same 1e-7 shown as 100 parts per billion.
    EXPECT_EQ(Text("LabelCount"), "100");
    Choose("CF", engine::kMeterAbsolute);
    Choose("CFUnit", 4);
    // The absolute display adds the offset to the start frequency: 10 MHz + 1 Hz is 10.000001 MHz.
    EXPECT_EQ(Text("LabelCount"), "10.000001");
    Choose("CSource", 1); // S11 holds no phase slope
    EXPECT_EQ(Text("LabelCount"), "10");
    // The choices made in the boxes must also arrive in the settings, not just in the labels.
    const InstrumentSettings& s = instrumentSettings();
    EXPECT_EQ(s.FreqDisp, engine::kMeterAbsolute);
    EXPECT_EQ(s.FreqUnit, 4);
    EXPECT_EQ(s.FreqSource, 1);
}

TEST_F(FrequencyMeterPanel, CounterLibraryIsLoadedReportedAndReinitialised) {
    struct Case {
        const char* kind;
        const char* message;
    };
    // The two ways loading can fail, each with its own message: the file cannot be found, or it is
    // found but lacks an entry.
    const Case failures[] = {{"none", "Error: no such dll"},
                             {"partial", "Error: missing function in dll"}};
    for (const Case& c : failures) {
        answers.queueFile(Fake(c.kind));
        Named<QAction>("loadpostcounter")->trigger();
        // Guards the back() below, which needs at least one message.
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().back(), c.message);
        EXPECT_TRUE(Named<QLabel>("LDLL")->isHidden());
        EXPECT_FALSE(instrumentSettings().FreqDLLLoaded);
    }
    answers.queueFile(Fake("full"));
    Named<QAction>("loadpostcounter")->trigger();
    EXPECT_FALSE(Named<QLabel>("LDLL")->isHidden());
    EXPECT_EQ(Text("LDLL"), Fake("full") + " loaded");
    EXPECT_FALSE(Named<QAction>("loadpostcounter")->isVisible());
    EXPECT_TRUE(instrumentSettings().FreqDLLLoaded);
    EXPECT_EQ(instrumentSettings().FreqDLL, Fake("full"));

    Named<QAction>("reinitializeprstprocessingDLL1")->trigger();
    // Reinitialising closes and initialises the library that is already loaded; it stays bound
    // throughout.
    EXPECT_EQ(Calls(), "_Init\n_Close\n_Init\n");
    EXPECT_TRUE(tools::counterLibrary().FreqDLLLoaded);

    Named<QAction>("unloadpostprocessingDLL1")->trigger();
    EXPECT_TRUE(Named<QLabel>("LDLL")->isHidden());
    EXPECT_TRUE(Named<QAction>("loadpostcounter")->isVisible());
    EXPECT_FALSE(instrumentSettings().FreqDLLLoaded);
    EXPECT_EQ(Calls(), "_Init\n_Close\n_Init\n_Close\n");
    EXPECT_EQ(Messages().size(), 2u); // only the two failures spoke
}

TEST_F(FrequencyMeterPanel, SweepEndShowsTheCounterTextAndLogsOneLinePerSweep) {
    Named<QAction>("FrequencyMeter")->trigger();
    const std::string file = testenv::MakeTempFolder() + "/meter.dat";
    answers.queueFile(file);
    Named<QAction>("autolog")->trigger();
    EXPECT_TRUE(Named<QAction>("autolog")->isChecked());
    EXPECT_EQ(Text("LAL"), "autologging to " + file);
    answers.queueFile(Fake("full"));
    Named<QAction>("loadpostcounter")->trigger();

    engine::StartFrequencyMeterRun();
    SweptOffset(1.5);
    // Each call stands for one finished sweep, so two calls must give two log lines and advance
    // the fake's counter to 2.
    form->FrequencyMeterSweepDone();
    form->FrequencyMeterSweepDone();
    EXPECT_EQ(form->StatusBar1->currentMessage(), QStringLiteral("count 2"));
    const std::vector<std::string> lines = testenv::ReadLines(file);
    ASSERT_EQ(lines.size(), 2u);
    for (size_t i = 0; i < lines.size(); ++i) {
        double seconds = -1, hz = 0;
        char rest[32] = {};
        // All three fields must convert: the time, the offset and the counter text. The last is
        // limited to 31 characters to leave room for the terminator and stops at a carriage
        // return, so a CR LF line end stays out of the comparison.
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf %lf %31[^\r]", &seconds, &hz, rest), 3)
            << lines[i];
        EXPECT_GE(seconds, 0);
        EXPECT_LT(seconds, 60);
        EXPECT_NEAR(hz, 1.5, 1e-9);
        EXPECT_EQ(std::string(rest), "count " + std::to_string(i + 1));
    }

    // "autologging OFF" stops the lines; a cancelled file dialog leaves autolog off.
    Named<QAction>("autologgingOFF1")->trigger();
    EXPECT_FALSE(Named<QAction>("autolog")->isChecked());
    form->FrequencyMeterSweepDone();
    EXPECT_EQ(testenv::ReadLines(file).size(), 2u);
    answers.queueFile("");
    Named<QAction>("autolog")->trigger();
    EXPECT_FALSE(Named<QAction>("autolog")->isChecked());
    EXPECT_TRUE(Named<QLabel>("LAL")->isHidden());
}

TEST_F(FrequencyMeterPanel, ClockCalibrationStoresTheClockOrIsRefused) {
    ASSERT_TRUE(OpenInstrument());
    // Calibration support is switched on by hand, so the refusals below come from the reading and
    // not from a lack of support.
    engine::identification().ClockCalSupported = true;
    Named<QAction>("FrequencyMeter")->trigger();
    InstrumentSettings& s = instrumentSettings();

    struct Refused {
        const char* name;
        double fStart;
        double hz;
        bool swept;
    };
    // Each case breaks one condition and keeps the others valid. In the last, 20 kHz on 10 MHz is
    // 2000 ppm, too large a correction to be accepted.
    const Refused refused[] = {{"no start frequency", 0, 10, true},
                               {"no reading", 10e6, 10, false},
                               {"2000 ppm", 10e6, 20e3 / 1.0, true}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        ClearLog();
        engine::frequencyMeter() = engine::FrequencyMeterState{};
        engine::frequencyMeter().FMeterReading = r.hz;
        engine::frequencyMeter().HasReading = r.swept;
        engine::measurement().FStart = r.fStart;
        // Emptied first, so that any text afterwards was put there by this refusal.
        form->StatusBar1->clearMessage();
        Named<QAction>("CalibrateSystemClockonthisFrequency1")->trigger();
        EXPECT_FALSE(form->StatusBar1->currentMessage().isEmpty());
        EXPECT_EQ(s.DDS1Clock, 12e6);
        EXPECT_EQ(s.DDS2Clock, 12e6);
        EXPECT_EQ(ClockWrites(), 0);
    }

    // 10 Hz high at 10 MHz: the 12 MHz clock runs 1 ppm fast.
    ClearLog();
    engine::frequencyMeter().FMeterReading = 10;
    engine::frequencyMeter().HasReading = true;
    engine::measurement().FStart = 10e6;
    Named<QAction>("CalibrateSystemClockonthisFrequency1")->trigger();
    // 12 MHz x (1 - 10 / 10e6) = 12000000 - 12 = 11999988 Hz. Both DDS clocks take the new value,
    // and with the pre-multiplier off so does the external clock, while the internal one stays.
    EXPECT_DOUBLE_EQ(s.DDS1Clock, 11999988);
    EXPECT_DOUBLE_EQ(s.DDS2Clock, 11999988);
    EXPECT_DOUBLE_EQ(s.ZELK_ExtClock, 11999988);
    EXPECT_EQ(s.ZELK_IntClock, 12e6);
    ASSERT_EQ(ClockWrites(), 1);
    // The clock is read back from the instrument; the first eight bytes of the buffer hold it as a
    // double.
    ASSERT_TRUE(engine::ReqReadClock().Ok());
    double stored = 0;
    std::memcpy(&stored, engine::usb().USBBuffer.data(), 8);
    EXPECT_DOUBLE_EQ(stored, 11999988);

    // With the pre-multiplier the internal clock is the one calibrated.
    s.PreMultOn = true;
    engine::frequencyMeter().FMeterReading = -12;
    Named<QAction>("CalibrateSystemClockonthisFrequency1")->trigger();
    // The correction starts from the clock in use, 11999988, not from the internal clock's old 12
    // MHz. -12 Hz on 10 MHz raises it by 1.2 ppm, about 14.4 Hz, to roughly 12000002.4.
    EXPECT_NEAR(s.ZELK_IntClock, 11999988 * (1 + 1.2e-6), 1e-6);
    EXPECT_DOUBLE_EQ(s.ZELK_ExtClock, 11999988);
}

} // namespace
