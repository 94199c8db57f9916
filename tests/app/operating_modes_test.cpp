// Operating modes and the choice of the analyzer: the decisions of a mode switch as tables, the
// mode handlers and the instrument menu with a recording stand-in for the calibration, state
// and set-up services, Options > Setup by analyzer and its calibration warning.

#include "app/form_main.h"
#include "app/operating_modes.h"
#include "calibration/cal_data.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "core/screen_control.h"
#include "core/settings_session.h"
#include "display/trace_model.h"
#include "engine/libusb_binding.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/usb_discovery.h"
#include "engine/usb_identification.h"
#include "engine/usb_requests.h"
#include "platform/program_folder.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/test_env.h"
#include "tools/switch_library.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace core;

namespace {

// ---- the decisions --------------------------------------------------------------------------

TEST(ModeTable, SuffixesAndTheSParametersItem) {
    // The index is the mode number. Entry 5 and the separate check of -1 cover the numbers just
    // outside 0 to 4, which must give an empty suffix just like mode 0.
    const std::vector<std::string> suffixes = {"",
                                               " - External Bridge Mode",
                                               " - RF-IV Mode",
                                               " - Spectrum Analyzer Mode",
                                               " - Two Bridges Mode",
                                               ""};
    for (int mode = 0; mode <= 5; ++mode) {
        EXPECT_EQ(ModeTitleSuffixOf(mode), suffixes[mode]) << mode;
        // Mode 5 must hide the item although its title suffix is the same as that of mode 0, so
        // visibility cannot be derived from an empty suffix.
        EXPECT_EQ(SParametersItemVisible(mode), mode == 0 || mode == 3) << mode;
    }
    EXPECT_EQ(ModeTitleSuffixOf(-1), "");
}

// The working values and the two sets of kept timing, in one settings record.
InstrumentSettings TimingSettings(int mode) {
    // Within each quantity the three sources hold different numbers, for example 40, 16 and 24
    // samples per period. A value copied from the wrong set therefore shows up in the comparison.
    InstrumentSettings s;
    s.ZELK_Mode = mode;
    s.ZELK_SamplesPerPeriod = 40;
    s.ZELK_SampleRate = 48000;
    s.ZELK_NPoints = 200;
    s.ZELK_MillisecsPerPoint = 5;
    s.SA_SamplesPerPeriod = 16;
    s.SA_SampleRate = 11025;
    s.SA_NPoints = 801;
    s.SA_MillisecsPerPoint = 120;
    // The working values of the current mode, as the user changed them.
    s.SamplesPerPeriod = 24;
    s.CurSampleRate = 96000;
    s.TimePerPointPosition = 33;
    return s;
}

// The number of points has no working field in the settings record, so the caller passes it in.
// For 3 -> 1 with 1001 points, 24, 96000, 1001 and 33 go to SA_*, and 40, 48000 and 5 become the
// working values. A switch that does not touch mode 3 drops the changed working values and the
// passed 301 points.
TEST(ModeTiming, LeavingAndEnteringTheSpectrumAnalyzerKeepsEachTiming) {
    struct Case {
        int from, to, nPoints;
        // kept afterwards: ZELK_* and SA_* as (samples, rate, points, time)
        int zelk[4], sa[4];
        // working values afterwards: samples, rate, time
        int work[3];
    };
    const Case cases[] = {
        // 3 -> 1: the analyzer's working values are kept in SA_*, the others come back.
        {3, 1, 1001, {40, 48000, 200, 5}, {24, 96000, 1001, 33}, {40, 48000, 5}},
        // 0 -> 3: the network analyzer's are kept in ZELK_*, the analyzer's come back.
        {0, 3, 301, {24, 96000, 301, 33}, {16, 11025, 801, 120}, {16, 11025, 120}},
        // 0 -> 2, 1 -> 4: nothing is kept; the shared values are restored.
        {0, 2, 301, {40, 48000, 200, 5}, {16, 11025, 801, 120}, {40, 48000, 5}},
        {1, 4, 301, {40, 48000, 200, 5}, {16, 11025, 801, 120}, {40, 48000, 5}},
    };
    for (const Case& c : cases) {
        InstrumentSettings s = TimingSettings(c.from);
        // The old mode is read from s.ZELK_Mode, so a caller must not set the new mode beforehand.
        // The function stores it itself, as the check of c.to shows.
        SwitchModeTiming(s, c.nPoints, c.to);
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        EXPECT_EQ(s.ZELK_Mode, c.to);
        // Comparing whole vectors prints all four values on a failure. The extra parentheses keep
        // the preprocessor from splitting the braced list into several macro arguments.
        EXPECT_EQ((std::vector<int>{s.ZELK_SamplesPerPeriod, s.ZELK_SampleRate, s.ZELK_NPoints,
                                    s.ZELK_MillisecsPerPoint}),
                  (std::vector<int>(c.zelk, c.zelk + 4)));
        EXPECT_EQ((std::vector<int>{s.SA_SamplesPerPeriod, s.SA_SampleRate, s.SA_NPoints,
                                    s.SA_MillisecsPerPoint}),
                  (std::vector<int>(c.sa, c.sa + 4)));
        EXPECT_EQ((std::vector<int>{s.SamplesPerPeriod, s.CurSampleRate, s.TimePerPointPosition}),
                  (std::vector<int>(c.work, c.work + 3)));
    }
}

// The frames are rate times seconds, rounded, and the samples are the frames cut down to a
// multiple of 8. For 44100 and 0.0625 this gives 2756.25, then 2756, then 344 * 8 = 2752. For
// 0.0001 seconds it gives about 4 frames, which would leave no sample at all, so both old values
// stay.
TEST(ModeBuffer, ModesZeroAndThreeSizeTheCaptureBufferForTheirRate) {
    struct Case {
        int mode, rate;
        double seconds;
        int frames, samples;
    };
    const Case cases[] = {
        {0, 44100, 0.0625, 2756, 2752}, // 2756.25 frames
        {3, 44100, 0.0625, 2756, 2752}, //
        {0, 48000, 0.0625, 3000, 3000}, //
        {3, 11025, 0.1, 1102, 1096},    // 1102.5 rounds half to even
        {0, 11025, 0.3, 3308, 3304},    // 3307.5 rounds half to even, up
        {1, 44100, 0.0625, 777, 776},   // the other modes keep theirs
        {2, 44100, 0.0625, 777, 776},   //
        {4, 44100, 0.0625, 777, 776},   //
        {0, 44100, 0.0001, 777, 776},   // fewer than 8 frames: kept
    };
    for (const Case& c : cases) {
        InstrumentSettings s;
        s.ZELK_Mode = c.mode;
        s.CurSampleRate = c.rate;
        s.BufferSize = c.seconds;
        // 777 and 776 match no computed result in the table, so finding them afterwards means that
        // the function left both fields alone.
        s.BufferFrames = 777;
        s.SamplesPerBuffer = 776;
        SetModeBufferSize(s);
        EXPECT_EQ(s.BufferFrames, c.frames) << c.mode << " " << c.rate << " " << c.seconds;
        EXPECT_EQ(s.SamplesPerBuffer, c.samples) << c.mode << " " << c.rate << " " << c.seconds;
    }
}

// Outside mode 2 the second receiver is in use exactly when the codec is there. Mode 2 turns it
// off even with a codec. Modes 2 and 4 need the test set, and of these only mode 2 switches it
// automatically.
TEST(ModeReceivers, TheSecondReceiverAndTheTestSetFollowTheMode) {
    struct Case {
        int mode;
        bool codec;
        bool aux, testSet, testSetAuto;
    };
    const Case cases[] = {
        {0, true, true, false, false},  {1, true, true, false, false},
        {3, true, true, false, false},  {0, false, false, false, false},
        {2, true, false, true, true},   {4, true, true, true, false},
        {4, false, false, true, false},
    };
    for (const Case& c : cases) {
        InstrumentSettings s;
        s.ZELK_Mode = c.mode;
        s.AuxCodecAvailable = c.codec;
        // Starting from the opposite of the codec flag means that the rows for modes 0, 1, 3 and 4
        // can pass only if the function really writes the field.
        s.AuxAudioAvailable = !c.codec;
        s.TestSetAvailable = false;
        s.TestSetAuto = false;
        SetModeReceivers(s);
        EXPECT_EQ(s.AuxAudioAvailable, c.aux) << c.mode << " " << c.codec;
        EXPECT_EQ(s.TestSetAvailable, c.testSet) << c.mode;
        EXPECT_EQ(s.TestSetAuto, c.testSetAuto) << c.mode;
    }
}

TEST(SetupWarning, TheQuestionNamesTheAutomaticStateUnlessItIsOff) {
    // The argument has the sense of NoAutoState: false means the state is being saved, so the text
    // has to mention "PreSetup". Lines are separated by a single carriage return, which an exact
    // comparison depends on.
    EXPECT_EQ(SetupWarningText(false),
              "Changing setup may invalidate your calibration.\r"
              "Current instrument state including calibrations is automatically being saved to "
              "\"PreSetup\".\r"
              "\r"
              "Continue?\r"
              "\r"
              "This warning may be suppressed/restarted by pressing ctrl-w in the main window.");
    EXPECT_EQ(SetupWarningText(true),
              "Changing setup may invalidate your calibration.\r"
              "\r"
              "Continue?\r"
              "\r"
              "This warning may be suppressed/restarted by pressing ctrl-w in the main window.");
}

TEST(WaitForDeviceReply, AClosedInstrumentNeverAnswers) {
    // The USB state is global, so it is put back to its defaults here. Otherwise a device opened
    // by an earlier test could still count as open.
    engine::usb() = engine::UsbState{};
    EXPECT_EQ(WaitForDeviceReply(0), -1);
}

// ---- the handlers with a recording stand-in ------------------------------------------------

// Records what the handlers ask of the other parts of the program, in order. Settings are
// really saved (the instrument switch reads them back); set-up windows count as shown.
class RecordingServices : public ModeServices {
public:
    // One text for each request, with its arguments. Comparing the whole list therefore checks the
    // order, the file names and the absence of further requests in one step.
    std::vector<std::string> calls;
    // Off by default, so that the mode tests write no settings file. InstrumentSwitch turns it on
    // because the re-created window has to read back what was saved.
    bool saveSettings = false;

    void WriteCalFile(const std::string& fileName, const std::string& comment) override {
        calls.push_back("write " + Relative(fileName) + " \"" + comment + "\"");
    }
    void SaveAllSettings() override {
        calls.push_back("save settings");
        // The class name in front is needed: an unqualified call would reach this override again
        // and recurse without end.
        if (saveSettings) InstrumentStateWriters::SaveAllSettings();
    }
    // Only the request is recorded and no data is loaded, so these tests prove when a calibration
    // is loaded, not what it contains.
    void LoadModeCalibration() override { calls.push_back("load calibration"); }
    void InvalidateCalibration() override { calls.push_back("invalidate"); }
    void StoreInstrumentState(const std::string& fileName) override {
        calls.push_back("store " + Relative(fileName));
    }
    bool ShowPluginSetup() override {
        calls.push_back("plug-in set-up");
        return true;
    }
    bool ShowBrixSetUpWindow() override {
        calls.push_back("Brix set-up");
        return true;
    }
    bool ShowSetUpWindow() override {
        calls.push_back("instrument set-up");
        return true;
    }

private:
    // Cuts off the program folder, which differs between runs, so that the expected texts can hold
    // bare file names. A path outside the folder gets a leading "?" and so fails the comparison
    // visibly. The folder has to end with its separator, or the result would begin with one.
    static std::string Relative(const std::string& path) {
        const std::string folder = platform::ProgramFolder();
        return path.rfind(folder, 0) == 0 ? path.substr(folder.size()) : "?" + path;
    }
};

// A main window that keeps every status text it showed.
class StatusForm : public TFormMain {
public:
    // A later status replaces an earlier one on the window, so the history is the only way to
    // check a message that was shown in passing.
    std::vector<std::string> statuses;
    void ShowStatus(const std::string& text) override {
        statuses.push_back(text);
        // The base class still gets the text, so the window behaves as it does in the program.
        TFormMain::ShowStatus(text);
    }
    bool Showed(const std::string& text) const {
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }
};

// The handlers work on global state: settings, measurement, calibration, path control, prompt and
// sweep window. SetUp gives each test defaults and a new window, and TearDown detaches and resets
// these, so that tests do not depend on their order.
class ModeHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        home = testenv::UseFreshProgramFolder();
        mainWindow() = MainWindowState{};
        instrumentSettings() = InstrumentSettings{};
        engine::measurement() = engine::MeasurementData{};
        engine::sweepUpload() = engine::SweepUploadState{};
        calibration::cal() = calibration::CalibrationData{};
        settingsSession() = SettingsSession{};
        // A copy taken before a handler can run. A mode switch may flip ReflSwitchBit, and
        // TearDown needs the old value to put it back.
        savedPath = pathControl();
        // From here on message boxes are answered from the script and recorded, so no test waits
        // for a user. The returned prompt is kept for TearDown.
        previousPrompt = SetPrompt(&answers);
        // Built only after the global records are reset, so the constructor cannot pick up values
        // left by an earlier test.
        form = std::make_unique<StatusForm>();
        form->SetModeServices(&services);
        engine::SetSweepWindow(form.get());
    }
    void TearDown() override {
        // The engine holds a plain pointer to the window, so it is cleared before the window is
        // destroyed. The prompt is put back only after that, so the scripted one is still in place
        // while the window closes.
        engine::SetSweepWindow(nullptr);
        form.reset();
        SetPrompt(previousPrompt);
        pathControl() = savedPath;
        tools::UnloadSwitchDLL();
        // The device is closed while the library is still loaded, since closing it needs the
        // library's functions. Unloading therefore comes last.
        engine::CloseUSBDevice();
        engine::UnloadLibUSB();
        instrumentSettings() = InstrumentSettings{};
        mainWindow() = MainWindowState{};
        engine::measurement() = engine::MeasurementData{};
        calibration::cal() = calibration::CalibrationData{};
    }

    // The own instrument in mode, its working values those of the mode.
    static void OwnInstrumentIn(int mode) {
        // The kind and the mode have to be set before DeriveInstrumentValues, which works from
        // them. The number of points lives in the measurement data, not in the working settings,
        // and is copied from the set that belongs to the mode. Menus and title are not touched.
        InstrumentSettings& s = instrumentSettings();
        s.InstrumentKind = 2;
        s.ZELK_Mode = mode;
        DeriveInstrumentValues(s);
        engine::measurement().NPoints = mode == 3 ? s.SA_NPoints : s.ZELK_NPoints;
    }

    // Walks the mode table, so the names come in table order. Comparing the result with a list of
    // one name proves both that this item is ticked and that the others are not. Each name in the
    // table must exist in the form, because the found action is used without a test for null.
    std::vector<std::string> TickedModeItems() const {
        std::vector<std::string> ticked;
        for (const OperatingModeRow& row : kOperatingModes)
            if (form->findChild<QAction*>(row.MenuItem)->isChecked())
                ticked.push_back(row.MenuItem);
        return ticked;
    }

    std::string home;
    RecordingServices services;
    ScriptedPrompt answers;
    Prompt* previousPrompt = nullptr;
    PathControlState savedPath;
    // Declared after services and answers, so it is destroyed before them even if TearDown did not
    // release it first. The window holds a pointer to services.
    std::unique_ptr<StatusForm> form;
};

// The five rows form a ring, 0, 1, 2, 3, 4 and back to 0, so each mode is left once and entered
// once. The file written belongs to the mode being left: the step from 3 to 4 writes SA.cal, not
// ZK2B.cal.
TEST_F(ModeHandlers, ASwitchSavesTheOldModesCalibrationAndLoadsTheNewOne) {
    struct Case {
        int from;
        void (TFormMain::*handler)();
        int to;
        const char* oldFile;
        const char* item;
    };
    const Case cases[] = {
        {0, &TFormMain::MenuZELK_EBClick, 1, "ZELK.cal", "MenuZELK_EB"},
        {1, &TFormMain::MenuZELKRFIVClick, 2, "ZKEB.cal", "MenuZELKRFIV"},
        {2, &TFormMain::MenuSAClick, 3, "ZKIV.cal", "MenuSA"},
        {3, &TFormMain::MenuZELK_2BRClick, 4, "SA.cal", "MenuZELK_2BR"},
        {4, &TFormMain::MenuZELKClick, 0, "ZK2B.cal", "MenuZELK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        OwnInstrumentIn(c.from);
        services.calls.clear();
        // Cleared in each round together with the recorded calls, so that a true flag at the end
        // comes from this switch and not from the one before.
        engine::sweepUpload().SweepSetupChanged = false;
        (form.get()->*c.handler)();
        const InstrumentSettings& s = instrumentSettings();
        EXPECT_EQ(s.ZELK_Mode, c.to);
        // The order matters. The old calibration must be written before it is invalidated, and the
        // new one loaded after that, or the load would be undone.
        EXPECT_EQ(services.calls, (std::vector<std::string>{std::string("write ") + c.oldFile +
                                                                " \"Autosave Mode Change\"",
                                                            "invalidate", "load calibration"}));
        EXPECT_EQ(TickedModeItems(), std::vector<std::string>{c.item});
        EXPECT_EQ(mainWindow().ModeTitleSuffix, ModeTitleSuffixOf(c.to));
        EXPECT_EQ(form->SParameters1->isVisible(), c.to == 0 || c.to == 3);
        EXPECT_TRUE(engine::sweepUpload().SweepSetupChanged);
    }
}

TEST_F(ModeHandlers, ZeroToOneAsTheExternalBridge) {
    OwnInstrumentIn(0);
    // This has to be a copy. The handler changes the global record in place, and a reference would
    // compare the new value with itself.
    const PathControlState before = pathControl();
    form->MenuZELK_EBClick();
    EXPECT_EQ(services.calls, (std::vector<std::string>{"write ZELK.cal \"Autosave Mode Change\"",
                                                        "invalidate", "load calibration"}));
    EXPECT_EQ(mainWindow().ModeTitleSuffix, " - External Bridge Mode");
    EXPECT_EQ(TickedModeItems(), std::vector<std::string>{"MenuZELK_EB"});
    // The external bridge drives the path control at the other level.
    EXPECT_EQ(pathControl().ReflSwitchBit, !before.ReflSwitchBit);
    EXPECT_EQ(settingsSession().MasterCalFileName, "ZKEB_Mastercal.cal");
}

// Choosing the current mode again must not write or reload a calibration, yet it still closes the
// frequency meter and unticks both tools.
TEST_F(ModeHandlers, TheCurrentModeAgainOnlyClosesThePanels) {
    OwnInstrumentIn(1);
    form->FrequencyMeter->setChecked(true);
    form->SignalGenerator->setChecked(true);
    form->GroupFMeter->show();
    const InstrumentSettings before = instrumentSettings();
    form->MenuZELK_EBClick();
    EXPECT_TRUE(services.calls.empty());
    // isVisibleTo asks whether the panel would show if the form did, so the answer does not depend
    // on the form being on the screen.
    EXPECT_FALSE(form->GroupFMeter->isVisibleTo(form.get()));
    EXPECT_FALSE(form->FrequencyMeter->isChecked());
    EXPECT_FALSE(form->SignalGenerator->isChecked());
    EXPECT_EQ(instrumentSettings().ZELK_Mode, 1);
    EXPECT_EQ(instrumentSettings().BufferFrames, before.BufferFrames);
    // OwnInstrumentIn sets the mode without a title. An empty suffix therefore proves that the
    // handler did not run the full switch, which would have set " - External Bridge Mode".
    EXPECT_EQ(mainWindow().ModeTitleSuffix, "");
}

// Leaving mode 3 keeps 16, 11025, 401 points and 140 in SA_*, and returning makes them the working
// values again. The changed values differ from those a fresh record may hold only because the test
// sets them here, as a user would.
TEST_F(ModeHandlers, ThreeToOneToThreeRestoresTheAnalyzersTiming) {
    OwnInstrumentIn(3);
    InstrumentSettings& s = instrumentSettings();
    // The user's spectrum-analyzer timing.
    s.SamplesPerPeriod = 16;
    s.CurSampleRate = 11025;
    s.TimePerPointPosition = 140;
    // The switch takes the number of points from the measurement data. That is how 401 reaches
    // SA_NPoints below.
    engine::measurement().NPoints = 401;
    form->MenuZELK_EBClick();
    EXPECT_EQ(s.ZELK_Mode, 1);
    EXPECT_EQ(s.SamplesPerPeriod, s.ZELK_SamplesPerPeriod);
    EXPECT_EQ(s.CurSampleRate, s.ZELK_SampleRate);
    form->MenuSAClick();
    EXPECT_EQ(s.ZELK_Mode, 3);
    EXPECT_EQ(s.SA_NPoints, 401);
    EXPECT_EQ(s.SamplesPerPeriod, 16);
    EXPECT_EQ(s.CurSampleRate, 11025);
    EXPECT_EQ(s.TimePerPointPosition, 140);
    EXPECT_EQ(s.SA_MillisecsPerPoint, 140);
}

TEST_F(ModeHandlers, RFIVNeedsTheAutomaticTestSetAndNoSecondReceiver) {
    OwnInstrumentIn(0);
    InstrumentSettings& s = instrumentSettings();
    // AuxCodecAvailable says that the hardware is there, AuxAudioAvailable that it is in use. Mode
    // 2 clears only the second, so going back to mode 0 can turn the receiver on again.
    s.AuxCodecAvailable = true;
    s.AuxAudioAvailable = true;
    form->MenuZELKRFIVClick();
    EXPECT_TRUE(s.TestSetAvailable);
    EXPECT_TRUE(s.TestSetAuto);
    EXPECT_FALSE(s.AuxAudioAvailable);
    form->MenuZELKClick();
    EXPECT_TRUE(s.AuxAudioAvailable);
}

TEST_F(ModeHandlers, ModesZeroAndThreeSizeTheBufferForTheirRate) {
    for (auto handler : {&TFormMain::MenuSAClick, &TFormMain::MenuZELKClick}) {
        InstrumentSettings& s = instrumentSettings();
        // Each handler starts from a mode on the other side of the spectrum analyzer, 1 -> 3 and 3
        // -> 0, so that it performs a real switch.
        OwnInstrumentIn(handler == &TFormMain::MenuSAClick ? 1 : 3);
        // Both kept rates are set to 44100 because the working rate comes from SA_* on entering
        // mode 3 and from ZELK_* on leaving it. Both rounds then expect the same buffer.
        s.ZELK_SampleRate = 44100;
        s.SA_SampleRate = 44100;
        s.BufferSize = 0.0625;
        (form.get()->*handler)();
        EXPECT_EQ(s.BufferFrames, 2756);
        EXPECT_EQ(s.SamplesPerBuffer, 2752);
    }
}

// For these kinds the handlers must return before doing anything. Even the meter panel stays open,
// although choosing the current mode on the own instrument would close it.
TEST_F(ModeHandlers, OtherAnalyzersIgnoreTheModeMenu) {
    for (int kind : {-1, -5}) {
        InstrumentSettings& s = instrumentSettings();
        OwnInstrumentIn(0);
        s.InstrumentKind = kind;
        form->GroupFMeter->show();
        form->MenuZELK_EBClick();
        form->MenuSAClick();
        EXPECT_EQ(s.ZELK_Mode, 0) << kind;
        EXPECT_TRUE(services.calls.empty()) << kind;
        EXPECT_TRUE(form->GroupFMeter->isVisibleTo(form.get())) << kind;
    }
}

TEST_F(ModeHandlers, TheModeMenuItemsRunTheirHandlers) {
    OwnInstrumentIn(0);
    // Triggering the action by its object name tests the connection between menu item and handler,
    // which the direct calls in the other tests pass by.
    form->findChild<QAction*>("MenuZELKRFIV")->trigger();
    EXPECT_EQ(instrumentSettings().ZELK_Mode, 2);
    form->findChild<QAction*>("MenuZELK")->trigger();
    EXPECT_EQ(instrumentSettings().ZELK_Mode, 0);
}

// ---- instrument selection --------------------------------------------------------------------

class InstrumentSwitch : public ModeHandlers {
protected:
    void SetUp() override {
        ModeHandlers::SetUp();
        // Needed before the first switch of instrument: the handlers re-create the window state
        // from the settings file, and without a real save there would be nothing to read back.
        services.saveSettings = true;
        // The Brix hardware is there once its settings file is.
        testenv::WriteFile(home + "BRIX.ini", "Interface=0\r\n");
        form->FormCreate(); // the first start: no settings yet
        // Mode 1 is entered through its handler after FormCreate, so that menu tick and title
        // match it. A mode other than 0 also tells a real return from a fall back to the default.
        OwnInstrumentIn(0);
        form->MenuZELK_EBClick();
        // Drops what the preparation recorded, so that calls[0] in the tests is the first request
        // of the switch under test.
        services.calls.clear();
        answers.clear();
    }
};

TEST_F(InstrumentSwitch, BrixAndBackReturnsToTheModeLeft) {
    InstrumentSettings& s = instrumentSettings();
    ASSERT_EQ(s.ZELK_Mode, 1);
    ASSERT_TRUE(form->BRIXVNA1->isVisible());

    form->BRIXVNA1Click();
    EXPECT_EQ(s.InstrumentKind, -1);
    EXPECT_EQ(s.ControlMode, 99);
    // The mode left is remembered here while the Brix is in use. ZELK1Click relies on it to come
    // back to mode 1.
    EXPECT_EQ(mainWindow().SavedOperatingMode, 1);
    EXPECT_TRUE(form->Showed("Switched to BRIX VNA Mode!"));
    EXPECT_TRUE(form->BRIXVNA1->isChecked());
    EXPECT_FALSE(form->ZELK1->isChecked());
    EXPECT_FALSE(form->OperationMode->menuAction()->isVisible());
    EXPECT_TRUE(form->SParameters1->isVisible());
    // The own instrument's calibration and settings are kept; the Brix one is loaded.
    EXPECT_EQ(services.calls[0], "save settings");
    // The name is still that of mode 1, so the file has to be chosen before the kind changes.
    // Afterwards the same step would write BRIX.cal, as the next test shows.
    EXPECT_EQ(services.calls[1], "write ZKEB.cal \"Autosave Mode Change\"");
    EXPECT_EQ(services.calls.back(), "load calibration");

    form->ZELK1Click();
    EXPECT_EQ(s.InstrumentKind, 2);
    EXPECT_EQ(s.ZELK_Mode, 1);
    EXPECT_NE(s.ControlMode, 99);
    // The re-created window then reports the hardware it finds.
    EXPECT_TRUE(form->Showed("Switched to TALVOR Mode!"));
    EXPECT_TRUE(form->ZELK1->isChecked());
    EXPECT_FALSE(form->BRIXVNA1->isChecked());
    EXPECT_TRUE(form->OperationMode->menuAction()->isVisible());
    EXPECT_EQ(TickedModeItems(), std::vector<std::string>{"MenuZELK_EB"});
    EXPECT_EQ(mainWindow().ModeTitleSuffix, " - External Bridge Mode");
    EXPECT_TRUE(testenv::FileExists(home + "ZELK.ini"));
}

TEST_F(InstrumentSwitch, BrixChosenTwiceStillReturnsToTheModeLeft) {
    form->BRIXVNA1Click();
    services.calls.clear();
    form->BRIXVNA1Click();
    EXPECT_EQ(services.calls[0], "save settings");
    EXPECT_EQ(services.calls[1], "write BRIX.cal \"Autosave Mode Change\"");
    // The second click runs the whole switch again, now with the Brix as the instrument being
    // left. It must not overwrite the remembered mode, or the way back to mode 1 would be lost.
    EXPECT_EQ(mainWindow().SavedOperatingMode, 1);
    EXPECT_EQ(instrumentSettings().ControlMode, 99);
    form->ZELK1Click();
    EXPECT_EQ(instrumentSettings().InstrumentKind, 2);
    EXPECT_EQ(instrumentSettings().ZELK_Mode, 1);
    EXPECT_EQ(TickedModeItems(), std::vector<std::string>{"MenuZELK_EB"});
}

// Unlike a repeated Brix choice, this one returns before saving anything, so no file is written
// and the mode stays 1.
TEST_F(InstrumentSwitch, TheOwnInstrumentChosenAgainDoesNothing) {
    form->ZELK1Click();
    EXPECT_TRUE(services.calls.empty());
    EXPECT_EQ(instrumentSettings().InstrumentKind, 2);
    EXPECT_EQ(instrumentSettings().ZELK_Mode, 1);
}

TEST_F(InstrumentSwitch, TheSettingsReaderShowsTheBrixChoiceOnTheMenus) {
    InstrumentSettings& s = instrumentSettings();
    s.InstrumentKind = -1;
    SaveInstrumentSettings();
    // The menus and the overload label are put into the state of the own instrument first. Only
    // the settings reader can then have turned them round.
    form->ZELK1->setChecked(true);
    form->BRIXVNA1->setChecked(false);
    form->OperationMode->menuAction()->setVisible(true);
    form->LOverload->show();
    s.BrixPresent = true;
    ASSERT_TRUE(LoadInstrumentSettings());
    EXPECT_FALSE(form->ZELK1->isChecked());
    EXPECT_TRUE(form->BRIXVNA1->isChecked());
    EXPECT_FALSE(form->OperationMode->menuAction()->isVisible());
    EXPECT_FALSE(form->LOverload->isVisibleTo(form.get()));
}

// ---- Options > Setup -----------------------------------------------------------------------

TEST_F(ModeHandlers, SetupOpensTheSetUpOfTheAnalyzerInUse) {
    struct Case {
        int kind;
        std::vector<std::string> calls;
        bool disabled;
    };
    // Only kinds 0 and 2 store the state first and mark the sweep set-up as changed. The Brix
    // window also disables the main window, but the plug-in set-up leaves it enabled. Kinds 1000
    // and -1000 open nothing. The dot in "PreSetup." is part of the name that the handler passes.
    const Case cases[] = {
        {-5, {"plug-in set-up"}, false},
        {-1, {"Brix set-up"}, true},
        {0, {"store PreSetup.", "instrument set-up"}, true},
        {2, {"store PreSetup.", "instrument set-up"}, true},
        {1000, {}, false},
        {-1000, {}, false},
    };
    for (const Case& c : cases) {
        instrumentSettings().InstrumentKind = c.kind;
        services.calls.clear();
        // An earlier row may have left the form disabled, since the recorded window counts as
        // shown and nothing closes it.
        form->setEnabled(true);
        engine::sweepUpload().SweepSetupChanged = false;
        form->SetupClick();
        EXPECT_EQ(services.calls, c.calls) << c.kind;
        EXPECT_EQ(!form->isEnabled(), c.disabled) << c.kind;
        EXPECT_EQ(engine::sweepUpload().SweepSetupChanged, c.kind == 0 || c.kind == 2) << c.kind;
    }
    EXPECT_TRUE(answers.records().empty()); // nothing measured: no question
}

// Cancel must stop everything, including the store of PreSetup. With OK, NoAutoState removes both
// the sentence about saving and the saving itself, so the text and the action agree.
TEST_F(ModeHandlers, ACalibrationMakesTheSetUpAskFirst) {
    struct Case {
        bool noAutoState;
        int answer;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {false, mrCancel, {}},
        {true, mrCancel, {}},
        {false, mrOk, {"store PreSetup.", "instrument set-up"}},
        {true, mrOk, {"instrument set-up"}},
    };
    OwnInstrumentIn(0);
    // One measured standard in one entry is enough to make the set-up ask. With no bit set the
    // question is left out, as in the test before.
    calibration::cal().CalMeasured[2] = calibration::kCalOpenBit;
    for (const Case& c : cases) {
        mainWindow().NoAutoState = c.noAutoState;
        services.calls.clear();
        answers.clear();
        answers.queueAnswer(c.answer);
        form->SetupClick();
        // An assertion that ends the test, because the next line reads record 0 and must not do so
        // on an empty list.
        ASSERT_EQ(answers.records().size(), 1u);
        const MessageRequest& box = answers.records()[0].message;
        EXPECT_EQ(box.caption, "WARNING");
        EXPECT_EQ(box.buttons, static_cast<unsigned>(mbOKCancel));
        EXPECT_EQ(box.text, SetupWarningText(c.noAutoState));
        EXPECT_EQ(services.calls, c.calls) << c.noAutoState << " " << c.answer;
    }
    // The warning switched off asks nothing.
    instrumentSettings().ShowCalWarning = false;
    answers.clear();
    form->SetupClick();
    EXPECT_TRUE(answers.records().empty());
}

TEST_F(ModeHandlers, HardResetOfAClosedInstrumentReportsTheMissingDevice) {
    engine::usb() = engine::UsbState{};
    // The message names the device by this setting, so a known value is needed for the exact
    // comparison.
    instrumentSettings().ZELK_ID = "TALVOR-ZELK";
    form->HardresetDDS1Click();
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_EQ(answers.records()[0].message.text,
              "Could not find USB device TALVOR-ZELK with vid=$16c0 and pid=$5dc !");
}

TEST_F(ModeHandlers, PowerMessagesAreIgnoredForOtherAnalyzers) {
    instrumentSettings().InstrumentKind = -1;
    // With a test set available, the kind of analyzer is the only thing left that can make the
    // window ignore the message.
    instrumentSettings().TestSetAvailable = true;
    form->Forwd->setChecked(false);
    form->PowerBroadcast(7); // would otherwise select the directions at once
    EXPECT_FALSE(form->Forwd->isChecked());
}

// ---- the screen saver while sweeping -------------------------------------------------------

#ifdef ZELK_HAVE_DBUS

TEST(SweepScreenSaver, OffWhileSweepingOnlyWithTheAutomaticSetting) {
    screenSaver() = ScreenSaverState{};
    // A bus of its own keeps the test away from the user's desktop and its real screen saver.
    testenv::PrivateSessionBus bus;
    ASSERT_TRUE(bus.StartScreenSaverService()) << "no private bus: " << bus.Address();
    testenv::ScopedSessionBusAddress address(bus.Address());
    // Declared after the bus and its address, so the window is destroyed while both still exist.
    TFormMain form;
    engine::SetSweepWindow(&form);
    engine::SweepGridState& g = engine::sweepGrid();
    const int saved = g.Screensaver;
    std::vector<std::vector<std::string>> seen;
    // The bus keeps adding to one list of calls, and a copy is taken while the sweep is shown.
    // Settings 0 and 1 add nothing, and setting 2 adds one Inhibit. Its release follows after the
    // copy, so UnInhibit appears only in the final list.
    for (int setting : {0, 1, 2}) {
        g.Screensaver = setting;
        engine::ShowSweeping();
        seen.push_back(bus.ScreenSaverCalls());
        engine::ShowSweepIdle();
    }
    // The setting is global and is put back for later tests. The window pointer is cleared too,
    // because form is a local object and ends with this test.
    g.Screensaver = saved;
    engine::SetSweepWindow(nullptr);
    const std::string inhibit = "Inhibit ZELK|Screen saver switched off by ZELK";
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{}, {}, {inhibit}}));
    EXPECT_EQ(bus.ScreenSaverCalls(), (std::vector<std::string>{inhibit, "UnInhibit 41"}));
    EXPECT_FALSE(screenSaver().Inhibited);
}

#endif

} // namespace
