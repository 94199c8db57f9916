// The full calibration dialog, headless: starting standard sweeps (with a recording engine),
// the indicators and switches over the bit sets, forgetting standards, switching groups,
// direction keys, correction schemes and the master-calibration save checks.
#include "app/form_main.h"
#include "app/forms.h"
#include "app/remote_control.h"
#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/cal_settings_dialog.h"
#include "calibration/full_cal_dialog.h"
#include "calibration/kit_file_browser.h"
#include "calibration/port_extension.h"
#include "calibration/port_extension_dialog.h"
#include "calibration/services.h"
#include "calibration/standard_measurement.h"
#include "core/brix_settings.h"
#include "core/comment_dialog.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/program_state.h"
#include "core/prompt.h"
#include "core/window_positions.h"
#include "display/trace_model.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "platform/program_folder.h"
#include "platform/window_message.h"
#include "tests/calibration/cal_dialog_fixture.h"
#include "tests/support/test_env.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace calibration;
using caltest::RecordingEngine;

namespace {

// Drives the calibration dialog without a user: a test sets the global calibration state, clicks a
// control or calls MeasureCalStandard, then compares the bit sets, the widgets, the recorded
// prompts and the recorded sweep starts. Answers to prompts and file dialogs are queued before the
// action that asks for them, because the action runs to its end inside the call. CalDirection is 0
// or 2 and is also the index of the path's element in CalMeasured and CalActive. Starting a sweep
// takes bits out of effect, and StepDone() plays the end of the sweep, where a failed one gets its
// old bits back.
class FullCalDialog : public caltest::CalDialogTest {
protected:
    // The lookup needs both the object name and a matching widget class. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value, so callers that use the
    // result directly rely on the name being right.
    template <class W> W* child(const char* name) {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    uint32_t indicatorColor(const char* name) { return child<CalIndicator>(name)->color(); }
    // Sends a real mouse click to the widget instead of calling a handler. Looking it up as a
    // plain QWidget lets the same helper click indicators and labels, whatever their class.
    void press(const char* name) {
        QTest::mouseClick(form->findChild<QWidget*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    // The bits are 1 short, 2 open, 4 load, 8 isolation, 16 thru and 32 thru match, so 7 is a full
    // reflection set and 63 is everything. The fields are plain data, so UpdateCalStatus has to
    // run afterwards for the indicators and check boxes to follow.
    void setBits(std::array<int, 4> measured, std::array<int, 4> active) {
        cal().CalMeasured = measured;
        cal().CalActive = active;
        calibration::UpdateCalStatus(false);
    }
};

// The colours sum up both paths: lime when both have the standard measured, blue when one has, red
// when none has. The check boxes look at the path of CalDirection alone: measured bits enable
// them, active bits tick them.
TEST_F(FullCalDialog, IndicatorsAndSwitchesFollowTheBitSets) {
    struct Case {
        int direction;
        std::array<int, 4> measured, active;
        // ShapeAll, ShapeThru, ShapeMatch colours
        uint32_t all, thru, match;
        // CheckRCal, CheckT, CheckTM: enabled / checked
        bool rEnabled, rChecked, tEnabled, tChecked, tmEnabled, tmChecked;
    };
    using display::clBlue, display::clRed, display::clLime;
    // In the fourth case 55 is 7+16+32 and 23 is 7+16. Reflection and thru are measured in both
    // paths and show lime, while the thru match exists in path 0 only and shows blue. Direction 2
    // has 7 active, so CheckT can be used but is not ticked.
    const Case cases[] = {
        {0,
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         clRed,
         clRed,
         clRed, //
         false,
         false,
         false,
         false,
         false,
         false},
        {0,
         {7, 0, 0, 0},
         {7, 0, 0, 0},
         clBlue,
         clRed,
         clRed, //
         true,
         true,
         false,
         false,
         false,
         false},
        {2,
         {7, 0, 0, 0},
         {7, 0, 0, 0},
         clBlue,
         clRed,
         clRed, //
         false,
         false,
         false,
         false,
         false,
         false},
        {2,
         {55, 0, 23, 0},
         {55, 0, 7, 0},
         clLime,
         clLime,
         clBlue, //
         true,
         true,
         true,
         false,
         false,
         false},
        {0,
         {55, 0, 55, 0},
         {55, 0, 55, 0},
         clLime,
         clLime,
         clLime, //
         true,
         true,
         true,
         true,
         true,
         true},
        // Thru match measured but the thru switched off: its switch cannot be used.
        {0,
         {55, 0, 0, 0},
         {7, 0, 0, 0},
         clBlue,
         clBlue,
         clBlue, //
         true,
         true,
         true,
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "direction " << c.direction << " measured "
                                          << c.measured[0] << "/" << c.measured[2]);
        // The direction has to be set before setBits, since the refresh inside it reads the
        // direction to choose the path for the check boxes.
        cal().CalDirection = c.direction;
        setBits(c.measured, c.active);
        EXPECT_EQ(indicatorColor("ShapeAll"), c.all);
        EXPECT_EQ(indicatorColor("ShapeThru"), c.thru);
        EXPECT_EQ(indicatorColor("ShapeMatch"), c.match);
        EXPECT_EQ(child<QCheckBox>("CheckRCal")->isEnabled(), c.rEnabled);
        EXPECT_EQ(child<QCheckBox>("CheckRCal")->isChecked(), c.rChecked);
        EXPECT_EQ(child<QCheckBox>("CheckT")->isEnabled(), c.tEnabled);
        EXPECT_EQ(child<QCheckBox>("CheckT")->isChecked(), c.tChecked);
        EXPECT_EQ(child<QCheckBox>("CheckTM")->isEnabled(), c.tmEnabled);
        EXPECT_EQ(child<QCheckBox>("CheckTM")->isChecked(), c.tmChecked);
    }
}

// The labels take their colour from MasterCalActive, not from the dialog's own bit sets: 16 in
// both elements turns the thru label lime, while the short label, whose bit 1 is absent, stays
// red.
TEST_F(FullCalDialog, MasterLabelsShowTheMasterCalibration) {
    cal().MasterCalActive = {16, 16};
    calibration::UpdateCalStatus(false);
    EXPECT_EQ(child<QLabel>("LabThru")->property("calColor").toUInt(), display::clLime);
    EXPECT_EQ(child<QLabel>("LabS")->property("calColor").toUInt(), display::clRed);
}

// The label shows the file name without its folder, while the info message gives the full path and
// the comment.
TEST_F(FullCalDialog, KitLabelAndInfoShowTheKitFile) {
    kit().CalStdName = "/home/ham/kits/sma-f.ckf";
    kit().CalStdComment = "SMA female, offsets measured";
    calibration::ShowFormCalFull();
    EXPECT_EQ(child<QLabel>("LKit")->text().toStdString(), "Cal Kit = sma-f.ckf");
    form->Info1Click();
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_EQ(answers.records()[0].message.text,
              "Cal Kit:\r\r/home/ham/kits/sma-f.ckf\r\rSMA female, offsets measured");
    form->hide();
}

TEST_F(FullCalDialog, IndexSixStartsNothing) {
    setBits({7, 0, 0, 0}, {7, 0, 0, 0});
    // Valid indices are 0 to 5 here. The numbers beyond both ends must return false before
    // anything happens, with or without a prompt: no sweep, no message, no active bit lost and the
    // dialog still enabled.
    for (int index : {6, 7, -1, 100}) {
        EXPECT_FALSE(MeasureCalStandard(index, true)) << index;
        EXPECT_FALSE(MeasureCalStandard(index, false)) << index;
    }
    EXPECT_EQ(engine.initSweeps, 0);
    EXPECT_EQ(engine.mask, -1);
    EXPECT_TRUE(answers.records().empty());
    EXPECT_EQ(cal().CalActive[0], 7);
    EXPECT_TRUE(form->isEnabled());
}

// A cancel must leave no trace: both bit sets stay at 63, no measure kind is set and the dialog is
// not left disabled. One cancel is queued per call, which gives the six recorded prompts.
TEST_F(FullCalDialog, CancelAtThePromptStartsNothing) {
    setBits({63, 0, 0, 0}, {63, 0, 0, 0});
    for (int index = 0; index <= 5; ++index) {
        answers.queueAnswer(core::mrCancel);
        EXPECT_FALSE(MeasureCalStandard(index, true)) << index;
    }
    EXPECT_EQ(engine.initSweeps, 0);
    EXPECT_EQ(engine.mask, -1);
    EXPECT_EQ(cal().CalMeasured[0], 63);
    EXPECT_EQ(cal().CalActive[0], 63);
    EXPECT_EQ(cal().CalMeasureKind, 0);
    EXPECT_TRUE(form->isEnabled());
    ASSERT_EQ(answers.records().size(), 6u);
    EXPECT_EQ(answers.records()[0].message.text, "Connect SHORT to NWA output!");
    EXPECT_EQ(answers.records()[0].message.caption, "Calibration");
    EXPECT_EQ(answers.records()[3].message.text, "Disconnect all NWA ports!");
}

TEST_F(FullCalDialog, ScriptCalibrationSweepAsksForTheStandard) {
    // A script's "calsweep" asks the user to connect the standard; with OK the standard's
    // sweep starts and the answer waits for its end, with Cancel the script gets status 100.
    core::TFormRC rc;
    // Cleared first, so that the 0 expected after the start shows that no answer has been given
    // yet.
    core::program().RemoteStatus = 0;
    answers.queueAnswer(core::mrOk);
    rc.RemoteCalSweep(kStdOpen, true);
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_EQ(answers.records()[0].message.text, "Connect OPEN to NWA output!");
    EXPECT_EQ(engine.initSweeps, 1);
    EXPECT_EQ(cal().CalMeasureKind, kMeasureOpen);
    EXPECT_EQ(core::program().RemoteStatus, 0);
    // Ends the open sweep before the next command, so that the load request meets an idle dialog.
    StepDone();

    answers.queueAnswer(core::mrCancel);
    rc.RemoteCalSweep(kStdLoad, true);
    EXPECT_EQ(engine.initSweeps, 1);
    EXPECT_EQ(core::program().RemoteStatus, 100);
    // The remote command without its prompt bit asks nothing.
    core::program().RemoteStatus = 0;
    rc.RemoteCalSweep(kStdLoad, false);
    EXPECT_EQ(answers.records().size(), 2u);
    EXPECT_EQ(engine.initSweeps, 2);
    EXPECT_EQ(core::program().RemoteStatus, 0);
}

// The stored position is applied when the dialog is created, so the test destroys it, changes the
// entry "FCF" and creates it again. The 200 added to the width must have no effect, while the
// height of 2000 is taken as it is.
TEST_F(FullCalDialog, SavedPlaceAndHeightComeBackTheWidthStaysFixed) {
    const int width = form->width();
    DestroyFormCalFull();
    core::WindowPosition& pos = core::windowPositions()["FCF"];
    const core::WindowPosition saved = pos;
    pos = {40, 30, width + 200, 2000};
    CreateFormCalFull();
    // The fixture's pointer belonged to the destroyed dialog and has to be fetched again.
    form = FormCalFull();
    EXPECT_EQ(form->pos(), QPoint(40, 30));
    EXPECT_EQ(form->width(), width);
    EXPECT_EQ(form->height(), 2000);
    EXPECT_EQ(form->minimumWidth(), form->maximumWidth());
    // The positions are global, so the old entry goes back for the tests that follow.
    pos = saved;
}

// Standards are measured without port extensions: activation switches them off and hides
// the main window's "Dly", closing gives back the state of the switch "Port Ext. ON".
TEST_F(FullCalDialog, StandardsAreMeasuredWithoutPortExtensions) {
    // Stands in for the main window and records only whether "LabelDel" is visible, which is
    // enough to see the effect of the port extension switch.
    struct LabelWindow : engine::SweepWindow {
        bool dly = false;
        void SetControlVisible(std::string_view name, bool visible) override {
            if (name == "LabelDel") dly = visible;
        }
    } window;
    engine::SweepWindow* previousWindow = engine::sweepGrid().Window;
    engine::SetSweepWindow(&window);
    const calibration::PortExtension saved = calibration::portExtension();
    calibration::CreateFormPort();
    // Both start states are needed: closing must bring back the state found at activation, so an
    // extension that was off has to stay off and not simply be switched on.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        calibration::SwitchPortExtensions(on);
        EXPECT_EQ(window.dly, on);
        form->FormActivate();
        EXPECT_FALSE(calibration::portExtension().PortExtOn);
        EXPECT_FALSE(window.dly);
        form->FormClose();
        EXPECT_EQ(calibration::portExtension().PortExtOn, on);
        EXPECT_EQ(window.dly, on);
    }
    calibration::DestroyFormPort();
    calibration::portExtension() = saved;
    // The window object is local to this test, so the sweep grid must stop pointing at it before
    // the test returns.
    engine::SetSweepWindow(previousWindow);
}

// Runs each index from 0 to 5 once, in one direction or the other, and checks what reaches the
// engine and which bits the start takes away.
TEST_F(FullCalDialog, EachStandardStartsItsSweep) {
    struct Case {
        int index, direction;
        const char* prompt;
        int mask, kind;
        bool reflSwitch;
        int measuredAfter, activeAfter; // from 63 / 63 of that path
    };
    // The mask picks the sweeps. Reflection and thru match use bit number direction, so direction
    // 2 gives 4; isolation and thru use the next bit, so direction 2 gives 8 and direction 0 gives
    // 2. Starting a reflection standard or the thru match clears 7 from the active bits (63 to
    // 56), the thru clears 16 (63 to 47), and isolation clears 8 from both sets (63 to 55).
    const Case cases[] = {
        {0, 0, "Connect SHORT to NWA output!", 1, kMeasureShort, true, 63, 56},
        {1, 2, "Connect OPEN to NWA output!", 4, kMeasureOpen, true, 63, 56},
        {2, 0, "Connect LOAD to NWA output!", 1, kMeasureLoad, true, 63, 56},
        {3, 2, "Disconnect all NWA ports!", 8, kMeasureIsolation, false, 55, 55},
        {4, 0, "Connect NWA input with output!", 2, kMeasureThru, false, 63, 47},
        {5, 2, "Connect NWA input with output!", 4, kMeasureThruMatch, true, 63, 56},
    };
    const core::PathControlState& pc = core::pathControl();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        cal().CalDirection = c.direction;
        setBits({63, 0, 63, 0}, {63, 0, 63, 0});
        // Assigning a fresh object resets the counters but keeps the engine's address, so the
        // place where it is registered stays valid.
        engine = RecordingEngine{};
        answers.clear();
        answers.queueAnswer(core::mrOk);
        ASSERT_TRUE(MeasureCalStandard(c.index, true));
        EXPECT_EQ(engine.initSweeps, 1);
        EXPECT_EQ(engine.mask, c.mask);
        EXPECT_EQ(engine.portByte, (c.reflSwitch ? pc.SwitchRefl : pc.SwitchTrans) + 0x40);
        EXPECT_EQ(engine.usbSwitchWords, 1); // USB control
        EXPECT_EQ(cal().CalMeasureKind, c.kind);
        const size_t k = static_cast<size_t>(c.direction);
        EXPECT_EQ(cal().CalMeasured[k], c.measuredAfter);
        EXPECT_EQ(cal().CalActive[k], c.activeAfter);
        EXPECT_EQ(cal().CalActive[2 - k], 63); // the other path keeps its correction
        ASSERT_EQ(answers.records().size(), 1u);
        EXPECT_EQ(answers.records()[0].message.text, c.prompt);
        EXPECT_FALSE(form->isEnabled());
        calibration::UpdateCalStatus(false); // the end of the sweep enables the dialog again
        EXPECT_TRUE(form->isEnabled());
        // sendEvent delivers the message before it returns, so an event on the stack is fine and
        // the step is finished before the next case starts.
        platform::WindowMessageEvent done(WM_CAL_STEP_DONE, 0, 0);
        QCoreApplication::sendEvent(form, &done);
    }
}

// The second argument of MeasureCalStandard says whether the user is spoken to. It governs the
// connect prompt and also the error message when the engine is not ready.
TEST_F(FullCalDialog, RemoteStartAsksNothingAndAFailedCheckIsSilent) {
    ASSERT_TRUE(MeasureCalStandard(kStdThru, false));
    EXPECT_TRUE(answers.records().empty());
    EXPECT_EQ(engine.initSweeps, 1);

    engine = RecordingEngine{};
    engine.ready = false;
    EXPECT_FALSE(MeasureCalStandard(kStdShort, false));
    EXPECT_TRUE(answers.records().empty());
    // Started from the dialog, the user is told.
    EXPECT_FALSE(MeasureCalStandard(kStdShort, true));
    // One record, and it is the error: the engine is checked before the prompt, so the user is not
    // asked to connect a standard for a sweep that cannot start.
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_EQ(answers.records()[0].message.text, "Error: Driver or connection problem!");
    EXPECT_EQ(engine.initSweeps, 0);
}

// In this mode the open is measured through the transmission sweeps: mask 10 is 2+8, the
// transmission bits of directions 0 and 2. The port byte therefore uses SwitchTrans, where a
// reflection standard otherwise uses SwitchRefl.
TEST_F(FullCalDialog, ReflectionStandardsInRfIvModeSweepBothTransmissions) {
    core::instrumentSettings().ZELK_Mode = 2;
    ASSERT_TRUE(MeasureCalStandard(kStdOpen, false));
    EXPECT_EQ(engine.mask, 10);
    EXPECT_EQ(engine.portByte, core::pathControl().SwitchTrans + 0x40);
}

TEST_F(FullCalDialog, AFailedSweepLeavesTheCalibrationAsItWas) {
    // The thru sweep ends in no sync: the thru correction measured before stays in effect.
    setBits({63, 0, 0, 0}, {63, 0, 0, 0});
    engine.failed = true;
    ASSERT_TRUE(MeasureCalStandard(kStdThru, false));
    // The start has already taken the thru out of effect, 63-16 = 47, so the 63 expected after the
    // end of the sweep shows a real restore and not bits that were never touched.
    EXPECT_EQ(cal().CalActive[0], 63 - 16);
    StepDone();
    EXPECT_EQ(cal().CalActive[0], 63);
    EXPECT_EQ(cal().CalMeasured[0], 63);
    EXPECT_TRUE(child<QCheckBox>("CheckT")->isChecked());

    // The isolation sweep clears its measured bit too; a failure gives both back.
    engine.failed = true;
    ASSERT_TRUE(MeasureCalStandard(kStdIsolation, false));
    EXPECT_EQ(cal().CalMeasured[0], 63 - 8);
    StepDone();
    EXPECT_EQ(cal().CalMeasured[0], 63);
    EXPECT_EQ(cal().CalActive[0], 63);

    // A successful sweep keeps what its storing set.
    engine.failed = false;
    ASSERT_TRUE(MeasureCalStandard(kStdShort, false));
    cal().CalActive[0] |= 1; // stored: short measured, set not complete again in this example
    StepDone();
    // The start cleared 7 from 63, leaving 56, and the line above put back 1. The result of 57
    // shows that the end of a good sweep does not bring back the old 63.
    EXPECT_EQ(cal().CalActive[0], 63 - 6);
}

TEST_F(FullCalDialog, ForgettingStandards) {
    struct Case {
        const char* indicator;
        bool testSet;
        int measured0, active0, measured2, active2; // from 63 in both paths
    };
    // Forgetting a reflection standard or the thru also takes the thru match, bit 32, out of
    // effect, as it depends on them: for the short, measured is 63-1 = 62 and active is 63-1-32 =
    // 30. Isolation stands alone, so only its 8 goes. With a test set only the path of
    // CalDirection loses the standard, without one both paths do.
    const Case cases[] = {
        // The short goes; the thru match is taken out of effect but keeps its data.
        {"ShapeS", true, 62, 30, 63, 63},
        {"ShapeS", false, 62, 30, 62, 30},
        {"ShapeAll", true, 56, 24, 63, 63},
        {"ShapeIso", true, 55, 55, 63, 63},
        {"ShapeThru", false, 47, 15, 47, 15},
        {"ShapeMatch", true, 31, 31, 63, 63},
        // A click on the "M" label reaches its indicator.
        {"LabO", true, 61, 29, 63, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indicator);
        core::instrumentSettings().TestSetAvailable = c.testSet;
        cal().CalDirection = 0;
        setBits({63, 0, 63, 0}, {63, 0, 63, 0});
        press(c.indicator);
        EXPECT_EQ(cal().CalMeasured[0], c.measured0);
        EXPECT_EQ(cal().CalActive[0], c.active0);
        EXPECT_EQ(cal().CalMeasured[2], c.measured2);
        EXPECT_EQ(cal().CalActive[2], c.active2);
    }
}

// Check boxes change only the active bits, so a group can be switched on again without measuring.
TEST_F(FullCalDialog, SwitchingGroups) {
    struct Case {
        const char* box;
        bool testSet;
        int direction;
        int active0, active2; // measured 63 everywhere, active 63 before the click
    };
    // CheckRCal takes 7 and the dependent thru match: 63-7-32 = 24. CheckT takes 16 and 32,
    // leaving 15. CheckC takes 8, leaving 55, and CheckTM takes 32, leaving 31.
    const Case cases[] = {
        // Without a test set a group goes off in both paths.
        {"CheckRCal", false, 0, 24, 24}, {"CheckRCal", true, 0, 24, 63},
        {"CheckRCal", true, 2, 63, 24},  {"CheckC", true, 0, 55, 63},
        {"CheckT", false, 2, 15, 15},    {"CheckTM", true, 0, 31, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.box << " test set " << c.testSet);
        core::instrumentSettings().TestSetAvailable = c.testSet;
        cal().CalDirection = c.direction;
        setBits({63, 0, 63, 0}, {63, 0, 63, 0});
        child<QCheckBox>(c.box)->click();
        EXPECT_EQ(cal().CalActive[0], c.active0);
        EXPECT_EQ(cal().CalActive[2], c.active2);
        EXPECT_FALSE(child<QCheckBox>(c.box)->isChecked());
    }
    // Switching the thru match on brings the thru with it.
    core::instrumentSettings().TestSetAvailable = true;
    cal().CalDirection = 0;
    // Everything is measured but only reflection is active. The first click gives 7+16 = 23 and
    // makes the thru match box usable, the second adds 32 and gives 55.
    setBits({63, 0, 0, 0}, {7, 0, 0, 0});
    EXPECT_FALSE(child<QCheckBox>("CheckTM")->isEnabled());
    child<QCheckBox>("CheckT")->click();
    ASSERT_TRUE(child<QCheckBox>("CheckTM")->isEnabled());
    child<QCheckBox>("CheckTM")->click();
    EXPECT_EQ(cal().CalActive[0], 55);
    // Reflection off takes a thru match out of effect only when the thru match has data.
    setBits({7, 0, 0, 0}, {7 | 32, 0, 0, 0});
    child<QCheckBox>("CheckRCal")->click();
    // The start value is 39. Only the 7 goes, because bit 32 is not among the measured bits.
    EXPECT_EQ(cal().CalActive[0], 32);
}

// Clears isolation, thru, thru match and the high bit 0x10000 from both sets, so 7 is left. With a
// test set available the other path keeps its 63.
TEST_F(FullCalDialog, InvalidateThruKeepsReflection) {
    core::instrumentSettings().TestSetAvailable = true;
    setBits({63 | 0x10000, 0, 63, 0}, {63 | 0x10000, 0, 63, 0});
    child<QAbstractButton>("ButtonInvalidate")->click();
    EXPECT_EQ(cal().CalMeasured[0], 7);
    EXPECT_EQ(cal().CalActive[0], 7);
    EXPECT_EQ(cal().CalMeasured[2], 63);
}

// A click on a line standard's indicator does two things: it selects that standard and forgets its
// data in the current path. Bit 0x20000 belongs to the standard with index 1.
TEST_F(FullCalDialog, LineStandardIndicatorForgetsItsStandard) {
    kit().CalStandardModel = 2;
    kit().LLCStandards = {{"1p", "0", 1e-12}, {"2p", "0", 2e-12}};
    kit().LLCStandards[0].on = kit().LLCStandards[1].on = true;
    core::instrumentSettings().TestSetAvailable = true;
    // Gives path 0 real data for standard 1, so that the click can be seen to empty the array as
    // well as to clear the bit.
    cal().CalLLC[0][1] = {{1, 0}, {2, 0}};
    setBits({7 | 0x20000, 0, 0x20000, 0}, {7 | 0x20000, 0, 0x20000, 0});
    EXPECT_EQ(cal().CalLLCIndex, 0);
    EXPECT_FALSE(child<QLabel>("LLCC1")->isHidden());
    EXPECT_EQ(child<CalClickLabel>("LLCC1")->color(), display::clLime);
    press("LLCC1");
    EXPECT_EQ(cal().CalLLCIndex, 1);
    EXPECT_EQ(cal().CalMeasured[0], 7);
    EXPECT_EQ(cal().CalActive[0], 7);
    // The click works on the path of CalDirection only, so the same standard stays measured in
    // path 2.
    EXPECT_EQ(cal().CalMeasured[2], 0x20000);
    EXPECT_TRUE(cal().CalLLC[0][1].empty());
    // Yellow marks the selected standard that is not measured, and the underlined number shows the
    // selection as well.
    EXPECT_EQ(child<CalClickLabel>("LLCC1")->color(), display::clYellow);
    EXPECT_TRUE(child<QLabel>("LLCNumber1")->font().underline());
    EXPECT_FALSE(child<QLabel>("LLCNumber0")->font().underline());

    // The selected standard is measured from the dialog with its own prompt, always asked.
    answers.queueAnswer(core::mrOk);
    ASSERT_TRUE(form->MeasureStandard(kStdLLC, false));
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_EQ(answers.records()[0].message.text, "Connect LLC standard 2p to NWA output!");
    EXPECT_EQ(cal().CalMeasureKind, kMeasureLLC);
}

// The keys '<' and '>' choose direction 2 and 0 and move the radio buttons along. The two groups
// of scheme buttons store the number at the end of the button's name.
TEST_F(FullCalDialog, DirectionKeysAndCorrectionSchemes) {
    form->FormKeyPress('<');
    EXPECT_EQ(cal().CalDirection, 2);
    EXPECT_TRUE(child<QRadioButton>("RadioBWD")->isChecked());
    form->FormKeyPress('>');
    EXPECT_EQ(cal().CalDirection, 0);

    child<QAbstractButton>("RadioDisplay1")->click();
    child<QAbstractButton>("RadioSPar0")->click();
    EXPECT_EQ(cal().CalOptDisplay, 1);
    EXPECT_EQ(cal().CalOptSPar, 0);
    // While the calibration command shows the dialog the clicks are ignored.
    form->Showing = true;
    child<QAbstractButton>("RadioDisplay4")->click();
    child<QRadioButton>("RadioBWD")->click();
    form->Showing = false;
    EXPECT_EQ(cal().CalOptDisplay, 1);
    EXPECT_EQ(cal().CalDirection, 0);
}

TEST_F(FullCalDialog, KeysStartTheStandards) {
    answers.queueAnswer(core::mrOk);
    form->FormKeyPress('r');
    EXPECT_EQ(cal().CalMeasureKind, kMeasureThruMatch);
    EXPECT_EQ(engine.initSweeps, 1);
}

// A loaded master calibration does not count as something to save: despite the 63 in
// MasterCalMeasured the first call is refused, because CalMeasured is empty.
TEST_F(FullCalDialog, SaveAsMasterRefusesWithoutCalibrationAndReservedNames) {
    cal().MasterCalLoaded = true;
    cal().MasterCalMeasured = {63, 63};
    form->SaveasMCClick();
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_EQ(answers.records()[0].message.text,
              "No valid calibration to convert to a mastercal!\rAborting!");

    answers.clear();
    // A thru in one path is enough to pass the check and reach the file dialog.
    cal().CalMeasured[2] = 16;
    const std::string folder = platform::ProgramFolder();
    // This name lies in the right folder, so it can only be refused for being reserved. Each
    // refused name opens the dialog again, which is why three files are queued and the empty one
    // ends the loop.
    answers.queueFile(folder + "ZKIV.cal");
    answers.queueFile("/tmp/elsewhere/Mine.cal");
    answers.queueFile(""); // cancelled
    form->SaveasMCClick();
    std::vector<std::string> messages;
    int dialogs = 0;
    for (const auto& r : answers.records()) {
        if (r.kind == core::ScriptedPrompt::Kind::Message)
            messages.push_back(r.message.text);
        else
            ++dialogs;
    }
    EXPECT_EQ(dialogs, 3);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Reserved filename! Select a different name!");
    EXPECT_EQ(messages[1], "Illegal Directory!\rMust be " + folder);
    // After the cancel the setting still equals that of a fresh settings object, so no refused
    // name was stored on the way.
    EXPECT_EQ(core::instrumentSettings().ZELK_MasterCal, core::InstrumentSettings{}.ZELK_MasterCal);
}

// Saving and using a master calibration are separate steps: saving writes the file and the setting
// and fills the MasterCal arrays, and closing the dialog maps them onto the current sweep.
TEST_F(FullCalDialog, SavedAsMasterTheCalibrationIsMappedAtTheCloseUntilSwitchedOff) {
    // Two-bridge mode: the name chosen becomes that mode's master calibration.
    core::instrumentSettings().InstrumentKind = 2;
    core::instrumentSettings().ZELK_Mode = 4;
    engine::MeasurementData& m = engine::measurement();
    // The frequencies and the correction arrays must have the same length, three points here,
    // since the values are stored point by point.
    m.NPoints = 3;
    m.Freq = {1e6, 2e6, 3e6};
    calibration::ResizeCalibrationArrays(cal(), 3);
    cal().CalThru[0] = {{0.9, 0}, {0.8, 0}, {0.7, 0}};
    setBits({16, 0, 0, 0}, {16, 0, 0, 0});
    answers.queueFile(platform::ProgramFolder() + "Bridges.cal");
    form->SaveasMCClick();
    EXPECT_EQ(core::instrumentSettings().ZK2B_MasterCal, "Bridges.cal");
    EXPECT_TRUE(testenv::FileExists(platform::ProgramFolder() + "Bridges.cal"));
    EXPECT_EQ(cal().MasterCalFreq, m.Freq);
    EXPECT_FALSE(cal().MasterCalLoaded);

    form->FormClose();
    EXPECT_TRUE(cal().MasterCalLoaded);
    EXPECT_EQ(cal().CalActive[1], 16);
    // The master's data lands in element 1, beside the dialog's own data in element 0. The sweep
    // frequencies equal the master's, so the last point comes back as 0.7 unchanged.
    EXPECT_EQ(cal().CalThru[1][2], (core::TComplex{0.7, 0}));

    // Switching off empties the master's frequencies and clears its active bits at once. The
    // second close then has nothing to map, so the master calibration must not come back.
    form->MasterCalibrationOff1Click();
    EXPECT_TRUE(cal().MasterCalFreq.empty());
    EXPECT_EQ(cal().CalActive[1], 0);
    form->FormClose();
    EXPECT_FALSE(cal().MasterCalLoaded);
    EXPECT_EQ(cal().CalActive[1], 0);
    // The measurement is global, so the three-point sweep is removed for later tests.
    engine::measurement() = engine::MeasurementData{};
}

// Both outcomes run on the same state: Cancel leaves 63 in effect, OK clears both paths, after
// which the reflection box has nothing to switch and is disabled.
TEST_F(FullCalDialog, InvalidateAsksFirst) {
    setBits({63, 0, 63, 0}, {63, 0, 63, 0});
    answers.queueAnswer(core::mrCancel);
    form->InvalidateCalibration1Click();
    EXPECT_EQ(cal().CalActive[0], 63);
    answers.queueAnswer(core::mrOk);
    form->InvalidateCalibration1Click();
    EXPECT_EQ(cal().CalActive[0], 0);
    EXPECT_EQ(cal().CalMeasured[2], 0);
    EXPECT_FALSE(child<QCheckBox>("CheckRCal")->isEnabled());
}

} // namespace

namespace {

// Does without the fixture because it needs a real main window, so it resets the globals, installs
// its own engine and undoes both itself.
TEST(CalibrateCommand, OpensTheDialogInTheCurrentDirection) {
    testenv::UseFreshProgramFolder();
    cal() = CalibrationData{};
    core::instrumentSettings() = core::InstrumentSettings{};
    RecordingEngine engine;
    CalSweepEngine* previous = SetCalSweepEngine(&engine);
    core::TFormMain main;
    core::forms().FormMain = &main;
    CreateFormCalFull();
    main.InstallCalibrateCommand();
    QAction* calibrate = main.findChild<QAction*>(QStringLiteral("Calibrate1"));
    ASSERT_NE(calibrate, nullptr);
    EXPECT_EQ(calibrate->shortcut(), QKeySequence(Qt::Key_C));

    cal().CalDirection = 2;
    // These three start values are the opposite of what the open dialog sets, so both the change
    // on opening and the return on closing can be seen.
    engine::sweepGrid().NoGraphUpdate = true;
    core::instrumentSettings().StopOnNosync = false;
    core::instrumentSettings().RestartOnNosync = 1;
    calibrate->trigger();
    TFormCalFull* d = FormCalFull();
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->RadioBWD->isChecked());
    // The direction stays as it was: the show itself is no click.
    EXPECT_EQ(cal().CalDirection, 2);
    EXPECT_FALSE(engine::sweepGrid().NoGraphUpdate);
    // A missing sync stops a calibration sweep while the dialog is open.
    EXPECT_TRUE(core::instrumentSettings().StopOnNosync);
    EXPECT_EQ(core::instrumentSettings().RestartOnNosync, 0);
    // Closing gives the sweep options back.
    d->close();
    EXPECT_TRUE(engine::sweepGrid().NoGraphUpdate);
    EXPECT_FALSE(core::instrumentSettings().StopOnNosync);
    EXPECT_EQ(core::instrumentSettings().RestartOnNosync, 1);
    engine::sweepGrid().NoGraphUpdate = false;

    DestroyFormCalFull();
    // The main window and the engine are local objects, so the global pointers to them have to be
    // reset before the test ends.
    core::forms().FormMain = nullptr;
    SetCalSweepEngine(previous);
}

// Takes a kit through a file and back. The comment form and the file browser are created before
// the menu action that opens each of them.
TEST_F(FullCalDialog, CalKitMenuSavesAndLoadsKitFiles) {
    const std::string name = platform::ProgramFolder() + "n-male.ckf";
    core::CreateFmCom();
    kit().R_Load = 49.5;
    calibration::ShowFormCalFull();
    // Saving asks twice, for the comment and for the file name. Both answers are queued first
    // because trigger() runs the whole action before it returns.
    answers.queueFormClick("BOK", {{"Edit1", "N male"}});
    answers.queueFile(name);
    form->findChild<QAction*>(QStringLiteral("SaveKit"))->trigger();
    EXPECT_TRUE(std::filesystem::exists(name));
    // Changes the kit in memory after saving, so the 49.5 and the comment checked below can only
    // have come from the file.
    kit().R_Load = 75;
    kit().CalStdName.clear();
    kit().CalStdComment.clear();
    calibration::CreateF_OpenCalStd();
    answers.queueFormClick("BOpen", {{"EName", name}});
    form->findChild<QAction*>(QStringLiteral("LoadKit"))->trigger();
    EXPECT_EQ(kit().R_Load, 49.5);
    EXPECT_EQ(kit().CalStdComment, "N male");
    EXPECT_EQ(child<QLabel>("LKit")->text().toStdString(), "Cal Kit = n-male.ckf");
    form->hide();
    calibration::DestroyF_OpenCalStd();
    calibration::DestroyFormCalSettings();
    core::DestroyFmCom();
}

} // namespace
