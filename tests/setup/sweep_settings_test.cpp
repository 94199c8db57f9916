// The sweep settings: time positions and their timing, the sample check, the texts, and the
// window "ZELK Sweep Settings" driven through its controls (points, time bar, numeric entry,
// presets, progress display, the main window's Sweep command).

#include "app/form_main.h"
#include "app/forms.h"
#include "calibration/cal_data.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "engine/measurement_data.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "files/services.h"
#include "setup/dialogs.h"
#include "setup/sweep_settings_dialog.h"
#include "setup/sweep_timing.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace setup;

namespace {

// The check passes from position 9 on with 192 kHz, 40 samples per IF period and 3 + 3 pre-
// and postsamples; at 48 kHz from position 42 on.
TimingInputs Usb192k() {
    TimingInputs in;
    in.Usb = true;
    in.UsbMinTimermult = 30;
    in.SampleRate = 192000;
    in.Presamples = 3;
    in.Postsamples = 3;
    in.SamplesPerPeriod = 40;
    return in;
}

TEST(SweepTiming, PositionsMapPiecewiseLinearly) {
    // The corners lie at 100, 200 and 300, with steps of 0.04, 0.06, 0.3 and 0.6 ms between them:
    // position 250 is 10 + 50 * 0.3 = 25 ms.
    const std::pair<int, double> cases[] = {{0, 0},    {20, 0.8}, {100, 4},  {101, 4.06},
                                            {200, 10}, {250, 25}, {300, 40}, {400, 100}};
    for (const auto& [p, ms] : cases)
        EXPECT_NEAR(TrackPositionMs(p), ms, 1e-12) << p;
}

TEST(SweepTiming, TimerValuesAndTheSampleCheck) {
    // USB rows expect a code and a multiplier, with ms per point = code * mult / 187.5 (63 * 1
    // gives 0.336). Parallel-port rows expect a whole timer period in ms instead and leave those
    // fields 0. The check compares the samples left after pre- and postsamples with one IF period:
    // 0.16 ms at 192 kHz is about 31 samples, less 6 leaves 24 usable, under the 40 needed.
    struct Case {
        bool usb;
        double rate;
        int position;
        int timerValue, code, mult, periodMs;
        double msPerPoint;
        int check;
    } cases[] = {
        {true, 192000, 0, -1, 30, 1, 0, 0.16, kTimingBelowOnePeriod}, // the minimum code
        {true, 48000, 0, -1, 30, 1, 0, 0.16, kTimingNoSamples},       // 8 - 6 samples, none left
        {true, 192000, 8, -1, 30, 1, 0, 0.16, kTimingBelowOnePeriod},
        {true, 192000, 9, 0, 63, 1, 0, 0.336, kTimingFine},
        {true, 192000, 20, 0, 63, 1, 0, 0.336, kTimingFine},
        {true, 48000, 20, 0, 63, 1, 0, 0.336, kTimingBelowOnePeriod},
        {true, 192000, 100, 5, 125, 5, 0, 125.0 * 5 / 187.5, kTimingFine},
        {true, 48000, 400, 150, 125, 150, 0, 100, kTimingFine},
        {false, 48000, 0, 1, 0, 0, 1, 0, kTimingFine}, // 0.98 ms: 47 - 6 samples, 40 usable
        {false, 44100, 0, 1, 0, 0, 1, 0, kTimingBelowOnePeriod}, // 43 - 6 samples, 36 usable
        {false, 48000, 100, 5, 0, 0, 5, 0, kTimingFine},
        {false, 48000, 400, 100, 0, 0, 100, 0, kTimingFine},
    };
    for (const Case& c : cases) {
        TimingInputs in = Usb192k();
        in.Usb = c.usb;
        in.SampleRate = c.rate;
        const TrackTiming t = ComputeTrackTiming(c.position, in);
        const std::string what = (c.usb ? "USB " : "LPT ") + std::to_string(c.position) + " at " +
                                 std::to_string(static_cast<int>(c.rate));
        EXPECT_EQ(t.TimerValue, c.timerValue) << what;
        EXPECT_EQ(t.TimingCode, c.code) << what;
        EXPECT_EQ(t.TimerMult, c.mult) << what;
        EXPECT_EQ(t.TimerPeriodMs, c.periodMs) << what;
        EXPECT_NEAR(t.MsPerPoint, c.msPerPoint, 1e-12) << what;
        EXPECT_EQ(t.Check, c.check) << what;
        // The usable count is cut down to a multiple of four, so 43 - 6 = 37 samples count as 36.
        EXPECT_EQ(t.Usable % 4, 0) << what;
    }
    EXPECT_EQ(FirstFinePosition(Usb192k()), 9);
    TimingInputs slow = Usb192k();
    slow.SampleRate = 48000;
    // Multiplier 1 with code 125 lasts 0.667 ms, or 32 samples at 48 kHz, too few after taking off
    // 6. Multiplier 2 lasts 1.333 ms, or 64 samples, which leaves 56 usable.
    EXPECT_EQ(FirstFinePosition(slow), 42);
    slow.SamplesPerPeriod = 100000; // no position leaves one IF period
    // One past the last slider position is the answer for "none", so a caller has to test for it
    // before moving the bar there.
    EXPECT_EQ(FirstFinePosition(slow), kTrackTimeMax + 1);
}

TEST(SweepTiming, TimeTexts) {
    const TimingInputs usb = Usb192k();
    // The total is the exact time per point times the count, not the rounded text: 200 * 3.3333 ms
    // = 0.67 s.
    SweepTimeTexts t = ComputeSweepTimeTexts(ComputeTrackTiming(100, usb), true, 200);
    EXPECT_EQ(t.PerPoint, "Time per data point =     3.33 ms");
    EXPECT_EQ(t.PerSweep, "Time per sweep      =     0.67 secs");
    TimingInputs lpt = usb;
    lpt.Usb = false;
    t = ComputeSweepTimeTexts(ComputeTrackTiming(400, lpt), false, 200);
    EXPECT_EQ(t.PerPoint, "Time per data point ~ 100 ms");
    EXPECT_EQ(t.PerSweep, "Time per sweep ~ 20 secs");
    EXPECT_DOUBLE_EQ(t.Seconds, 20);
    // Position 100 maps to 4 ms, but the timer period in effect is 5 ms, and the text uses that:
    // 333 * 5 ms = 1.665 s.
    t = ComputeSweepTimeTexts(ComputeTrackTiming(100, lpt), false, 333);
    EXPECT_EQ(t.PerSweep, "Time per sweep ~ 1.665 secs");
}

// The window on a USB instrument at 192 kHz (see Usb192k), 200 points, a calibration in
// effect; the instrument is not open, so nothing is uploaded.
class SettingsDialog : public ::testing::Test {
protected:
    // The state lives in globals, so each test resets them before the window is built from them.
    // The point count is set before the arrays are allocated, which gives them 200 entries. The
    // calibration is marked last, so it is in effect at the start whatever building the window did
    // to it.
    void SetUp() override {
        engine::measurement() = engine::MeasurementData{};
        core::instrumentSettings() = core::InstrumentSettings{};
        core::InstrumentSettings& s = core::instrumentSettings();
        s.ControlMode = 2;
        s.SampleRate = 192000;
        s.SamplesPerPeriod = 40;
        s.Presamples = s.Postsamples = 3;
        s.USB_MinTimermult = 30;
        s.ZELK_NPoints = 200;
        s.ZELK_MillisecsPerPoint = 100;
        engine::sweepUpload() = engine::SweepUploadState{};
        engine::sweepGrid() = engine::SweepGridState{};
        calibration::cal() = calibration::CalibrationData{};
        core::mainWindow() = core::MainWindowState{};
        core::mainWindow().FirstFormCreate = false;
        sweepSettings() = SweepSettingsState{};
        engine::measurement().NPoints = 200;
        engine::AllocateSweepArrays();
        form = std::make_unique<TFormSettings>();
        setup::dialogs().FormSettings = form.get();
        form->FormCreate();
        SetCalibration();
    }
    // Runs before the fixture's members are destroyed, so the global pointer is cleared while the
    // window still exists.
    void TearDown() override { setup::dialogs().FormSettings = nullptr; }
    // Marks two entries as both measured and active. A changed point count has to clear them, and
    // calling this again restores them within a test.
    static void SetCalibration() {
        calibration::cal().CalActive[0] = calibration::cal().CalMeasured[0] = 7;
        calibration::cal().CalActive[2] = calibration::cal().CalMeasured[2] = 7;
    }
    static bool CalibrationInEffect() { return calibration::cal().CalActive[0] != 0; }
    std::string Status() const { return form->StatusText(); }

    std::unique_ptr<TFormSettings> form;
};

TEST_F(SettingsDialog, UsbTimeBarSetsTheTimingBytes) {
    // A reference to the global state, so the checks after each move of the bar read the new
    // values.
    const engine::SweepUploadState& u = engine::sweepUpload();
    form->TrackTime->setValue(20);
    EXPECT_EQ(u.USBTimingCode, 63);
    EXPECT_EQ(u.TimerMult, 1);
    EXPECT_NEAR(engine::measurement().MsPerPoint, 0.336, 1e-12);
    EXPECT_EQ(u.Header.SegmentGap, 30);
    EXPECT_NEAR(sweepSettings().CurrentPointMs, 0.336, 1e-12);
    // The stored setting is the slider position, 20, and not the 0.336 ms that results from it.
    EXPECT_EQ(core::instrumentSettings().ZELK_MillisecsPerPoint, 20);
    EXPECT_EQ(sweepSettings().VNATrackPos, 20);

    form->TrackTime->setValue(100);
    EXPECT_EQ(form->LTperPoint->text().toStdString(), "Time per data point =     3.33 ms");
    EXPECT_EQ(form->LTperSweep->text().toStdString(), "Time per sweep      =     0.67 secs");
    EXPECT_EQ(u.USBTimingCode, 125);
    EXPECT_EQ(u.TimerMult, 5);
    EXPECT_EQ(Status(), "");
}

TEST_F(SettingsDialog, TooFastAPositionJumpsToTheFirstGoodOne) {
    // The message depends on what is left at position 0: at 192 kHz 24 samples remain, less than
    // one period, while at 48 kHz about 8 samples less 6 leave no usable group of four.
    struct Case {
        double rate;
        const char* message;
        int goodPosition;
        int code, mult;
    } cases[] = {
        {192000, "Critical timing! Increase time per datapoint or IF frequency.", 9, 63, 1},
        {48000, "Critical timing! Increase time per datapoint or decrease pre/postsamples.", 42,
         125, 2},
    };
    for (const Case& c : cases) {
        core::instrumentSettings().SampleRate = c.rate;
        // A good position first, so that there is a last good choice to keep, and so that the move
        // to 0 is a real change of the slider.
        form->TrackTime->setValue(100);
        const std::string perPoint = form->LTperPoint->text().toStdString();
        form->TrackTime->setValue(0);
        EXPECT_EQ(Status(), c.message);
        EXPECT_EQ(form->TrackTime->value(), c.goodPosition);
        EXPECT_EQ(engine::sweepUpload().USBTimingCode, c.code);
        EXPECT_EQ(engine::sweepUpload().TimerMult, c.mult);
        // The timing in effect is the good position's, all of it.
        EXPECT_EQ(engine::sweepUpload().Header.SegmentGap,
                  engine::SegmentGapFor(engine::measurement().MsPerPoint));
        EXPECT_DOUBLE_EQ(sweepSettings().CurrentPointMs, engine::measurement().MsPerPoint);
        // Labels and the stored position stay those of the last good choice.
        EXPECT_EQ(form->LTperPoint->text().toStdString(), perPoint);
        EXPECT_EQ(core::instrumentSettings().ZELK_MillisecsPerPoint, 100);
    }
}

TEST_F(SettingsDialog, ParallelPortSweepTimeWarning) {
    // Control mode 1 selects the parallel-port timing, where the timer period takes the place of
    // code and multiplier.
    core::instrumentSettings().ControlMode = 1;
    core::instrumentSettings().SampleRate = 48000;
    form->TrackTime->setValue(400);
    EXPECT_EQ(engine::measurement().TimerPeriodMs, 100);
    EXPECT_EQ(form->LTperSweep->text().toStdString(), "Time per sweep ~ 20 secs");
    EXPECT_EQ(Status(), "");
    // Doubling the count at 100 ms per point takes the sweep from 20 to 40 s. The warning has to
    // appear through the count alone, with the time bar untouched; the test leaves open where
    // between the two the limit lies.
    form->EditNPts->setText("400");
    EXPECT_EQ(form->LTperSweep->text().toStdString(), "Time per sweep ~ 40 secs");
    EXPECT_EQ(Status(), "WARNING: Sweep time exceeds valid timing calibration!");
}

TEST_F(SettingsDialog, PointCountOutsideItsRangeIsRefused) {
    engine::MeasurementData& m = engine::measurement();
    // One above the limit, one below it, no text, and a number too large for a 64-bit integer. A
    // refusal has to leave count, arrays and calibration as they were.
    for (const char* text : {"65001", "0", "", "99999999999999999999"}) {
        form->EditNPts->setText(text);
        EXPECT_EQ(Status(), "Not an allowed number of datapoints! 1<=n<=65000") << text;
        EXPECT_EQ(m.NPoints, 200) << text;
        EXPECT_EQ(m.RawData[0].size(), 200u) << text;
        EXPECT_TRUE(CalibrationInEffect()) << text;
    }
    // The Brix hardware's limit.
    core::instrumentSettings().InstrumentKind = -1;
    // 8193 lies within 1 to 65000, so the count stays at 200 because of the instrument kind and
    // not because of the range check.
    form->EditNPts->setText("8193");
    EXPECT_EQ(m.NPoints, 200); // the own instrument's dialog does not act for the Brix hardware
}

TEST_F(SettingsDialog, NewPointCountResizesEveryArrayAndDropsTheCalibration) {
    engine::MeasurementData& m = engine::measurement();
    // Fixes the time per point at 3.3333 ms, from which the sweep time below follows: 65000 *
    // 3.3333 ms = 216.67 s.
    form->TrackTime->setValue(100);
    form->EditNPts->setText("65000");
    EXPECT_EQ(m.NPoints, 65000);
    EXPECT_EQ(m.NPointsDisplay, 65000);
    EXPECT_EQ(core::instrumentSettings().ZELK_NPoints, 65000);
    EXPECT_EQ(m.Freq.size(), 65000u);
    // Sizes are not all one per point: this array needs 47 values for each, and the S2P buffer
    // below needs two.
    EXPECT_EQ(m.DataSpaces.size(), 47u * 65000u);
    for (const auto& a : m.RawData)
        EXPECT_EQ(a.size(), 65000u);
    EXPECT_EQ(m.S2PBufferFwd.size(), 130000u);
    EXPECT_EQ(calibration::cal().CalShort[0].size(), 65000u);
    EXPECT_FALSE(CalibrationInEffect());
    EXPECT_EQ(calibration::cal().CalMeasured[2], 0);
    // The sweep time follows the count.
    EXPECT_EQ(form->LTperSweep->text().toStdString(), "Time per sweep      =   216.67 secs");

    // The same count again keeps the calibration.
    SetCalibration();
    // The trailing blank makes the text differ, since a line edit reports no change when it is
    // given the same text. The handler therefore runs but reads the same count.
    form->EditNPts->setText("65000 ");
    EXPECT_TRUE(CalibrationInEffect());
}

TEST_F(SettingsDialog, ProgramSetsThePointCountThroughTheEdit) {
    engine::MeasurementData& m = engine::measurement();
    files::SetNPointsEdit(401);
    EXPECT_EQ(form->EditNPts->text(), "401");
    EXPECT_EQ(m.NPoints, 401);
    // A count set by the program passes the same range check as a typed one: 401 stays and the
    // status line carries the message.
    files::SetNPointsEdit(70000);
    EXPECT_EQ(m.NPoints, 401);
    EXPECT_EQ(Status(), "Not an allowed number of datapoints! 1<=n<=65000");

    // In the spectrum-analyser mode the network-analyser count stays.
    core::instrumentSettings().ZELK_Mode = 3;
    files::SetNPointsEdit(50);
    EXPECT_EQ(m.NPoints, 401);

    core::instrumentSettings().ZELK_Mode = 0;
    files::SetSweepTimeTrack(20);
    EXPECT_EQ(form->TrackTime->value(), 20);
    EXPECT_EQ(engine::sweepUpload().USBTimingCode, 63);
}

TEST_F(SettingsDialog, NumericEntryAndPresets) {
    form->NION->trigger();
    EXPECT_TRUE(core::instrumentSettings().NumericTimeInput);
    // The window is never shown in this test, so isVisible() would be false either way; isHidden()
    // tells whether the edit itself was switched off.
    EXPECT_FALSE(form->EWanted->isHidden());
    EXPECT_EQ(Status(), "Press CR to complete numeric input.");

    form->EWanted->setText("50");
    QTest::keyClick(form->EWanted, Qt::Key_Return);
    // 50 ms lies on the last stretch, 300 + 10 / 0.6 = 316.7, hence 317. That position maps to
    // 50.2 ms, and the timer steps bring it to 125 * 75 / 187.5 = 50 ms.
    EXPECT_EQ(form->TrackTime->value(), 317);
    EXPECT_NEAR(engine::measurement().MsPerPoint, 50, 1e-9);

    form->SetFast->trigger(); // the fast preset := 50 ms
    EXPECT_NEAR(core::instrumentSettings().FastSweepTime, 50, 1e-9);
    form->EWanted->setText("4");
    // Calling the handler directly has the effect of the Return key above.
    form->EWantedKeyPress();
    // 4 ms belongs to position 100; the bound only asks that the bar has left 317 for that region.
    EXPECT_LT(form->TrackTime->value(), 120);
    form->SetSlow->trigger();
    EXPECT_NEAR(core::instrumentSettings().SlowSweepTime, engine::measurement().MsPerPoint, 1e-12);

    // A preset writes its time into the numeric edit and moves the bar as if it had been typed, so
    // 50 ms leads back to 317.
    form->Fast1->trigger();
    EXPECT_EQ(form->EWanted->text(), "50");
    EXPECT_EQ(form->TrackTime->value(), 317);

    // A text that is no number leaves the position.
    form->EWanted->setText("1e");
    form->EWantedKeyPress();
    EXPECT_EQ(form->TrackTime->value(), 317);

    // The action is a toggle, so the second trigger ends numeric entry and hides the edit again.
    form->NION->trigger();
    EXPECT_FALSE(core::instrumentSettings().NumericTimeInput);
    EXPECT_TRUE(form->EWanted->isHidden());
}

TEST_F(SettingsDialog, ProgressDisplayOptions) {
    engine::SweepGridState& g = engine::sweepGrid();
    form->CheckPText->click(); // the progress text starts switched off
    EXPECT_TRUE(g.ProgressTextOn);
    form->CheckPBar->click();
    EXPECT_FALSE(g.ProgressBarOn);

    // The colour dialog is replaced by a function that returns whether a colour was chosen and
    // passes it back through its argument. Cancelling must not switch the bar on.
    form->ChooseColor = [](uint32_t&) { return false; }; // cancelled
    QTest::mouseClick(form->ShapeC, Qt::LeftButton);
    EXPECT_FALSE(g.ProgressBarOn);

    form->ChooseColor = [](uint32_t& c) {
        c = 0x0000FF;
        return true;
    };
    QTest::mouseClick(form->ShapeC, Qt::LeftButton);
    EXPECT_EQ(sweepSettings().ProgressBarColor, 0x0000FFu);
    // Accepting a colour also switches the progress bar on, and the check box has to follow, as it
    // was unchecked above.
    EXPECT_TRUE(g.ProgressBarOn);
    EXPECT_TRUE(form->CheckPBar->isChecked());
}

TEST_F(SettingsDialog, SweepCommandShowsItAndTheCloseEnablesTheMainWindow) {
    core::TFormMain main;
    core::forms().FormMain = &main;
    engine::SetSweepWindow(&main);
    engine::measurement().SweepType = 3; // a frequency list sets the count
    // Cleared first, so that the flag found set below comes from the Sweep command.
    engine::sweepUpload().SweepSetupChanged = false;
    main.Sweep->trigger();
    EXPECT_TRUE(form->isVisible());
    // The main window is disabled while the settings are open, and hiding them, by whatever way,
    // has to enable it again.
    EXPECT_FALSE(main.isEnabled());
    EXPECT_TRUE(engine::sweepUpload().SweepSetupChanged);
    EXPECT_FALSE(form->EditNPts->isEnabled());

    form->hide();
    EXPECT_TRUE(main.isEnabled());
    // The lock on the count lasts only while the window is open for a frequency list.
    EXPECT_TRUE(form->EditNPts->isEnabled());
    EXPECT_TRUE(core::mainWindow().RedrawRequest);

    // A new count during a sweep stops the running sweep rather than letting it go on.
    main.SpeedButtonSweep->setChecked(true);
    engine::sweepControl().SweepChanged = false;
    files::SetNPointsEdit(300);
    EXPECT_EQ(engine::measurement().NPoints, 300);
    EXPECT_TRUE(engine::sweepControl().SweepChanged);
    main.SpeedButtonSweep->setChecked(false);
    // The main window is a local object, so the global pointer to it is cleared before it goes out
    // of scope.
    core::forms().FormMain = nullptr;
}

} // namespace
