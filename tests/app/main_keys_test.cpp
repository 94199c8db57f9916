// The main window's keyboard map: which key asks for what (tables), and the keys on a
// headless window.

#include "app/form_main.h"
#include "app/main_keys.h"
#include "calibration/full_cal_dialog.h"
#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/os_info.h"
#include "engine/sweep_control.h"
#include "engine/sweep_upload.h"
#include "engine/usb_requests.h"
#include "platform/program_folder.h"
#include "tests/app/created_main_window.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

using namespace core;

namespace {

// Checks the character half of the keyboard map without a window. Control characters arrive as the
// letter's place in the alphabet, so Ctrl+D is 4 and Ctrl+W is 23; Ctrl+C (3) must stay without an
// action.
TEST(KeyPressFor, Characters) {
    struct Case {
        char key;
        KeyPressAction action;
        int trace;
    };
    // Carriage return starts the continuous sweep while line feed does nothing. The digits 1 to 6
    // pick a cursor trace, 0 switches the cursor off, and 7 lies just past the range.
    const Case cases[] = {
        {' ', KeyPressAction::SingleSweep, 0},
        {'\r', KeyPressAction::Continuous, 0},
        {'c', KeyPressAction::Calibrate, 0},
        {'C', KeyPressAction::Calibrate, 0},
        {'L', KeyPressAction::PowerLevels, 0},
        {'p', KeyPressAction::PortExtensions, 0},
        {'g', KeyPressAction::GridOptions, 0},
        {'d', KeyPressAction::TraceDisplay, 0},
        {'a', KeyPressAction::Averaging, 0},
        {'k', KeyPressAction::CalKit, 0},
        {'m', KeyPressAction::Matching, 0},
        {'x', KeyPressAction::Crystal, 0},
        {'t', KeyPressAction::ThreePortTool, 0},
        {'n', KeyPressAction::Calculator, 0},
        {'h', KeyPressAction::Help, 0},
        {'F', KeyPressAction::FrequencyAxis, 0},
        {'z', KeyPressAction::TimingTest, 0},
        {'+', KeyPressAction::AddTrace, 0},
        {'-', KeyPressAction::RemoveTrace, 0},
        {'1', KeyPressAction::CursorTrace, 1},
        {'6', KeyPressAction::CursorTrace, 6},
        {'7', KeyPressAction::None, 0},
        {'0', KeyPressAction::CursorOff, 0},
        {4, KeyPressAction::DebugFile, 0},
        {19, KeyPressAction::StorageScreen, 0},
        {23, KeyPressAction::CalWarning, 0},
        {24, KeyPressAction::ClearStorage, 0},
        {'q', KeyPressAction::None, 0},
        {3, KeyPressAction::None, 0},
        {'\n', KeyPressAction::None, 0},
    };
    for (const Case& c : cases) {
        const KeyPress k = KeyPressFor(c.key);
        EXPECT_EQ(k.Action, c.action) << int(c.key);
        // Trace has a meaning for CursorTrace alone, so its value is not pinned for the other
        // actions.
        if (c.action == KeyPressAction::CursorTrace) {
            EXPECT_EQ(k.Trace, c.trace) << c.key;
        }
    }
}

// Checks the key-down half of the map, where a further modifier makes a different key: Ctrl+Alt+X
// toggles the mixer, but the same with Shift added asks for nothing.
TEST(KeyDownFor, ModifiersMatchExactly) {
    struct Case {
        int key, shift;
        KeyDownAction action;
    };
    // Function keys are written as an offset from F1, so VK_F1 + 4 is F5 and VK_F1 + 11 is F12. F4
    // (offset 3) has no action.
    const Case cases[] = {
        {'X', kCtrl | kAlt, KeyDownAction::MixerToggle},
        {'X', kCtrl | kAlt | kShift, KeyDownAction::None},
        {'C', kCtrl | kShift, KeyDownAction::FirmwareInfo},
        {'C', kCtrl, KeyDownAction::None},
        {'X', kCtrl | kShift, KeyDownAction::SelectIsMute},
        {VK_RIGHT, 0, KeyDownAction::Forward},
        {VK_RIGHT, kShift, KeyDownAction::None},
        {VK_LEFT, 0, KeyDownAction::Reverse},
        {VK_F1, 0, KeyDownAction::Help},
        {VK_F1 + 1, 0, KeyDownAction::TwoPortToMemory},
        {VK_F1 + 2, 0, KeyDownAction::ThreePort},
        {VK_F1 + 3, 0, KeyDownAction::None},
        {VK_F1 + 4, 0, KeyDownAction::SaveScreen},
        {VK_F1 + 5, 0, KeyDownAction::Print},
        {VK_F1 + 11, 0, KeyDownAction::Multipliers},
        {VK_F1 + 11, kCtrl, KeyDownAction::None},
        {'X', 0, KeyDownAction::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyDownFor(c.key, c.shift), c.action) << c.key << " " << c.shift;
}

// The value is rounded to two decimals and printed without trailing zeros: 12.3456 gives 12.35,
// 0.004 falls to a plain 0, and 2.5 stays 2.5 and not 2.50.
TEST(TimingTestText, RoundsToHundredths) {
    EXPECT_EQ(TimingTestText(12.3456), "Command duration = 12.35 ms");
    EXPECT_EQ(TimingTestText(0.004), "Command duration = 0 ms");
    EXPECT_EQ(TimingTestText(2.5), "Command duration = 2.5 ms");
}

// Adds to the created window what the keys act on: the full calibration dialog, a known sweep
// direction, and an empty message record and status line, so that a text found later comes from
// the key under test.
class MainKeys : public CreatedMainWindow {
protected:
    void SetUp() override {
        CreatedMainWindow::SetUp();
        calibration::CreateFormCalFull();
        osInfo().WindowsProduct = osUnknown;
        // Both the engine's selection and the button start at forward; the arrow tests compare
        // against this.
        engine::sweepControl().ForwardSelected = true;
        form->ForwdClick();
        answers.clear(); // the creation's own boxes
        form->StatusBar1->clearMessage();
    }
    void TearDown() override {
        calibration::DestroyFormCalFull();
        // A test may leave the debug log open. It is closed before the base fixture takes the
        // window down.
        DebugLogShutdown();
        CreatedMainWindow::TearDown();
    }
    // Returns the texts of the message boxes in the order shown, leaving out other kinds of prompt
    // record.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const ScriptedPrompt::Record& r : answers.records())
            if (r.kind == ScriptedPrompt::Kind::Message) texts.push_back(r.message.text);
        return texts;
    }
    bool Forward() const { return form->Forwd->isChecked(); }
};

TEST_F(MainKeys, CalibrationKeyInBothCases) {
    for (char key : {'c', 'C'}) {
        // Hidden before each key, otherwise the second pass would succeed on the dialog left open
        // by the first.
        calibration::FormCalFull()->hide();
        QTest::keyClick(form.get(), key);
        EXPECT_TRUE(calibration::FormCalFull()->isVisible()) << key;
    }
}

TEST_F(MainKeys, FrequencyKeyActsAsTheLabelDoubleClick) {
    // Zoom mode makes the double-click handler refuse, which leaves a text to recognise it by. The
    // setup flag is cleared first so that an accepted change would show.
    mainWindow().InZoom = true;
    engine::sweepUpload().SweepSetupChanged = false;
    QTest::keyClick(form.get(), Qt::Key_F);
    EXPECT_EQ(form->StatusText(), "Not allowed in Zoom-Mode");
    EXPECT_FALSE(engine::sweepUpload().SweepSetupChanged);
}

TEST_F(MainKeys, EnterTogglesContinuousSweep) {
    // Without an instrument the continuous sweep's handler refuses and releases the button.
    QTest::keyClick(form.get(), Qt::Key_Return);
    EXPECT_EQ(form->StatusText(), "Error: Driver or connection problem!");
    EXPECT_FALSE(form->SpeedButtonCont->isChecked());
}

TEST_F(MainKeys, TimingKeyLogsAboveLevelTen) {
    const std::string folder = platform::ProgramFolder();
    // 10 and 11 sit on either side of the limit: the duration is logged at 11 and not yet at 10.
    for (int level : {10, 11}) {
        // The log is closed before its file is replaced, and started again so that it takes the
        // new level from the file.
        DebugLogShutdown();
        testenv::WriteFile(folder + "Debug.txt", "DebugLevel=" + std::to_string(level) + "\r\n");
        DebugLogStartup(folder);
        QTest::keyClick(form.get(), Qt::Key_Z);
        // Closed before reading, so the file is read back in its finished state.
        DebugLogShutdown();
        const std::string log = testenv::ReadFile(folder + "Debug.txt");
        const size_t at = log.find("Command duration = ");
        if (level == 10) {
            EXPECT_EQ(at, std::string::npos) << log;
        } else {
            ASSERT_NE(at, std::string::npos) << log;
            // 19 is the length of "Command duration = ", so the unit is searched for behind the
            // number's start.
            EXPECT_NE(log.find(" ms", at + 19), std::string::npos);
        }
    }
}

TEST_F(MainKeys, ArrowsSelectTheDirectionOnlyWithTheDirectionItem) {
    struct Case {
        bool enabled, visible;
        bool acts;
    };
    // The arrows act when the Direction item is both enabled and visible; either one missing
    // blocks them.
    for (const Case c :
         {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        form->ForwdClick();
        form->Direction1->setEnabled(c.enabled);
        form->Direction1->menuAction()->setVisible(c.visible);
        QTest::keyClick(form.get(), Qt::Key_Left);
        // Each arrow starts from the opposite direction, so a working key must change the button.
        // With the item disabled, Left leaves forward selected and Right leaves reverse selected.
        EXPECT_EQ(Forward(), !c.acts) << c.enabled << c.visible;
        form->BackwdClick();
        QTest::keyClick(form.get(), Qt::Key_Right);
        EXPECT_EQ(Forward(), c.acts) << c.enabled << c.visible;
    }
}

TEST_F(MainKeys, NothingActsWhileTheGeneratorPanelIsShown) {
    // A child widget counts as visible only when its window is shown too, so the form is shown
    // before the panel.
    form->show();
    form->GroupSigGen->show();
    ASSERT_TRUE(form->GroupSigGen->isVisible());
    calibration::FormCalFull()->hide();
    // Kept for comparison, because Ctrl+W would flip whichever value is set.
    const bool warning = instrumentSettings().ShowCalWarning;
    // Picks keys from both maps, each with an effect that can be seen: a dialog, a button, a
    // setting, a file and the direction. All must be unchanged afterwards.
    QTest::keyClick(form.get(), Qt::Key_C);
    QTest::keyClick(form.get(), Qt::Key_Return);
    QTest::keyClick(form.get(), Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(form.get(), Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(form.get(), Qt::Key_Left);
    EXPECT_FALSE(calibration::FormCalFull()->isVisible());
    EXPECT_FALSE(form->SpeedButtonCont->isChecked());
    EXPECT_EQ(instrumentSettings().ShowCalWarning, warning);
    EXPECT_FALSE(testenv::FileExists(platform::ProgramFolder() + "Debug.txt"));
    EXPECT_TRUE(Forward());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(form->StatusText(), "");
}

// Runs the key twice. Without an open log it creates the file at level 5 and tells the user; with
// a log open at level 2 it must leave the file's first line alone and show no second box.
TEST_F(MainKeys, CtrlDWritesTheDebugFileOnlyWithoutALog) {
    const std::string file = platform::ProgramFolder() + "Debug.txt";
    QTest::keyClick(form.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(testenv::ReadFile(file), "DebugLevel=5\r\n");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "A debug file with name Debug.txt will be created.\r\nClose ZELK, "
                             "restart and close again in order to generate extended debug "
                             "information.");
    testenv::WriteFile(file, "DebugLevel=2\r\n");
    DebugLogStartup(platform::ProgramFolder());
    ASSERT_TRUE(debugLog().DebugFileOpen);
    QTest::keyClick(form.get(), Qt::Key_D, Qt::ControlModifier);
    DebugLogShutdown();
    // rfind with position 0 tests for a prefix, since the running log may have added lines below
    // the level.
    EXPECT_EQ(testenv::ReadFile(file).rfind("DebugLevel=2", 0), 0u);
    EXPECT_EQ(Messages().size(), 1u);
}

// Two presses return to the starting value, and each box names the state just reached.
TEST_F(MainKeys, CtrlWTogglesTheCalibrationWarning) {
    instrumentSettings().ShowCalWarning = true;
    QTest::keyClick(form.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(instrumentSettings().ShowCalWarning);
    QTest::keyClick(form.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(instrumentSettings().ShowCalWarning);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Calibration warning upon entering setup will be SUPPRESSED.",
                              "Calibration warning upon entering setup will be SHOWN."}));
}

TEST_F(MainKeys, MixerKeysDoNothingOnThisSystem) {
    form->show();
    // A copy, not a reference, so the later comparison is against the values before the keys.
    // KeyDownFor does map both combinations, so the refusal has to come after the map.
    const InstrumentSettings before = instrumentSettings();
    QTest::keyClick(form.get(), Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(form.get(), Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(instrumentSettings().MixerOn, before.MixerOn);
    EXPECT_EQ(instrumentSettings().SelectIsMute, before.SelectIsMute);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MainKeys, BlankHoldsTheStopOfAnUninterruptibleSweep) {
    InstrumentSettings& s = instrumentSettings();
    s.InstrumentKind = 2;
    s.ControlMode = 2;
    // Together with kind 2 and control mode 2 this timing code makes the sweep one that cannot be
    // cut short, so the blank may only ask for a stop at its end.
    engine::sweepUpload().USBTimingCode = 63;
    engine::sweepControl().SweepState = engine::kSweepInstrumentStarted; // a sweep runs
    form->SpeedButtonSweep->setChecked(true);
    QTest::keyClick(form.get(), Qt::Key_Space);
    EXPECT_FALSE(form->SpeedButtonSweep->isChecked());
    EXPECT_TRUE(mainWindow().DeferredStop);
    EXPECT_EQ(form->StatusText(), "Please wait until the sweep has terminated!");
    // A second blank waits for the sweep's end.
    form->StatusBar1->clearMessage();
    // The stop is already pending, so this press must neither start a sweep nor repeat the text.
    // The status line was cleared to make a repeat visible.
    QTest::keyClick(form.get(), Qt::Key_Space);
    EXPECT_FALSE(form->SpeedButtonSweep->isChecked());
    EXPECT_TRUE(mainWindow().DeferredStop);
    EXPECT_EQ(form->StatusText(), "");
    // These are shared by the whole program; a sweep left marked as running or a pending stop
    // would carry over into other tests.
    engine::sweepUpload().USBTimingCode = 125;
    engine::sweepControl().SweepState = engine::kSweepIdle;
    mainWindow().DeferredStop = false;
}

TEST_F(MainKeys, MinusRemovesTheHighestShownTrace) {
    display::TraceSettings& tr = display::traces();
    // Trace numbers start at 1. With 2 and 4 shown, the first minus removes 4, the second removes
    // 2, and the third finds none left and must do no harm.
    for (int t = 1; t <= display::kTraceCount; ++t)
        tr.TraceEnabled[t] = t == 2 || t == 4;
    QTest::keyClick(form.get(), Qt::Key_Minus);
    EXPECT_TRUE(tr.TraceEnabled[2]);
    EXPECT_FALSE(tr.TraceEnabled[4]);
    QTest::keyClick(form.get(), Qt::Key_Minus);
    QTest::keyClick(form.get(), Qt::Key_Minus);
    for (int t = 1; t <= display::kTraceCount; ++t)
        EXPECT_FALSE(tr.TraceEnabled[t]) << t;
}

} // namespace

TEST_F(MainKeys, FirmwareKeyWithTheInstrumentClosedShowsNothing) {
    // The key maps to FirmwareInfo, but with the device closed it must end without a status text.
    engine::usb().USBDeviceOpen = false;
    QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->StatusText(), "");
}
