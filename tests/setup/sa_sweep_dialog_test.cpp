// The window "Spectrum Analyzer Sweep Settings" driven through its controls: the time bar and
// its timing, the bandwidth list and the spacing warning, points, scheme and the two offsets.

#include "app/form_main.h"
#include "app/forms.h"
#include "app/remote_control.h"
#include "calibration/cal_data.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "engine/measurement_data.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "files/services.h"
#include "setup/dialogs.h"
#include "setup/sa_sweep_dialog.h"
#include "setup/sweep_settings_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace setup;

namespace {

// The spectrum-analyser mode of a USB instrument at 48 kHz, 100 points over 1..6 MHz, a
// calibration in effect; the instrument is not open, so nothing is uploaded.
class SADialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The global states are replaced before the form is built, since it takes its first values
        // from them.
        engine::measurement() = engine::MeasurementData{};
        core::instrumentSettings() = core::InstrumentSettings{};
        core::InstrumentSettings& s = core::instrumentSettings();
        s.ZELK_Mode = 3;
        s.InstrumentKind = 0;
        s.ControlMode = 2;
        s.SampleRate = 48000;
        s.CurSampleRate = 48000;
        s.SA_SampleRate = 48000;
        s.SamplesPerPeriod = 40;
        s.Presamples = s.Postsamples = 3;
        s.USB_MinTimermult = 30;
        // The point count is kept twice, here for this mode and in the measurement data for the
        // sweep in use; both start at 100.
        s.SA_NPoints = 100;
        s.TimePerPointPosition = 100;
        s.SA_MillisecsPerPoint = 100;
        engine::sweepUpload() = engine::SweepUploadState{};
        engine::sweepGrid() = engine::SweepGridState{};
        engine::sweepControl() = engine::SweepControl{};
        calibration::cal() = calibration::CalibrationData{};
        core::mainWindow() = core::MainWindowState{};
        core::mainWindow().FirstFormCreate = false;
        engine::MeasurementData& m = engine::measurement();
        // The point count and the frequencies must be in place before the allocation and before
        // the form works out its spacing text.
        m.NPoints = 100;
        m.FStart = 1e6;
        m.FStop = 6e6;
        engine::AllocateSweepArrays();
        form = std::make_unique<TFormSA>();
        // The program setters and the remote control find the window through this pointer. It does
        // not own the form and is cleared in TearDown.
        setup::dialogs().FormSA = form.get();
        form->FormCreate();
        form->FormShow();
        // Set after the form is shown, so that nothing done while it starts can drop the
        // calibration.
        SetCalibration();
    }
    void TearDown() override { setup::dialogs().FormSA = nullptr; }
    static void SetCalibration() {
        // The tests only ask whether these entries are zero, so any other number would do.
        calibration::cal().CalActive[0] = calibration::cal().CalMeasured[0] = 7;
        calibration::cal().CalActive[2] = calibration::cal().CalMeasured[2] = 7;
    }
    static bool CalibrationInEffect() { return calibration::cal().CalActive[0] != 0; }
    std::string Text(const QLabel* l) const { return l->text().toStdString(); }

    std::unique_ptr<TFormSA> form;
};

TEST_F(SADialog, TimeBarPutsTheTimingInEffect) {
    const engine::SweepUploadState& u = engine::sweepUpload();
    form->TrackTime->setValue(50);
    EXPECT_EQ(u.USBTimingCode, '}');
    EXPECT_EQ(u.TimerMult, 2);
    EXPECT_EQ(u.Header.SegmentGap, 8);
    // Multiplier 2 gives 4/3 ms per point, and 100 points give the 0.13 s shown for the sweep.
    EXPECT_NEAR(engine::measurement().MsPerPoint, 4.0 / 3, 1e-12);
    EXPECT_EQ(Text(form->LTperPoint), "Time per data point =     1.33 ms");
    EXPECT_EQ(Text(form->Label2), "Time per sweep      =     0.13 secs");
    EXPECT_EQ(core::instrumentSettings().TimePerPointPosition, 50);
    // Despite its name this setting takes the bar position, 50, and not the 1.33 ms.
    EXPECT_EQ(core::instrumentSettings().SA_MillisecsPerPoint, 50);

    core::instrumentSettings().ControlMode = 1;
    // The control mode was changed behind the form's back and the bar already stands at 50. A
    // slider signals only a changed value, so the detour over 51 makes the form compute again.
    form->TrackTime->setValue(51);
    form->TrackTime->setValue(50);
    // In this mode the time is a whole timer period: 3 ms times 100 points gives 0.3 s.
    EXPECT_EQ(engine::measurement().TimerPeriodMs, 3);
    EXPECT_EQ(Text(form->LTperPoint), "Time per data point ~ 3 ms");
    EXPECT_EQ(Text(form->Label2), "Time per sweep ~ 0.3 secs");
}

TEST_F(SADialog, CriticalTimingMovesTheBarToTheFirstUsablePosition) {
    // Both positions are too fast but for different reasons, so the messages differ while the bar
    // ends at the same place.
    const std::pair<int, const char*> cases[] = {
        {1, "Critical timing! Increase time per datapoint or decrease pre/postsamples."},
        {30, "Critical timing! Increase time per datapoint or IF frequency."},
    };
    for (const auto& [position, message] : cases) {
        // Each case starts from a usable position, which also puts 100 back into the setting
        // checked at the end of the loop.
        form->TrackTime->setValue(100);
        form->TrackTime->setValue(position);
        EXPECT_EQ(form->StatusText(), message) << position;
        EXPECT_EQ(form->TrackTime->value(), 42) << position;
        EXPECT_EQ(engine::sweepUpload().TimerMult, 2) << position;
        // Moving the bar to 42 does not alter the setting, which keeps the last position accepted
        // before.
        EXPECT_EQ(core::instrumentSettings().SA_MillisecsPerPoint, 100) << position;
    }
}

TEST_F(SADialog, BandwidthListAndSpacingWarning) {
    ASSERT_EQ(form->ComboRes->count(), 11);
    EXPECT_EQ(form->ComboRes->itemText(0).toStdString(), "250 Hz");
    EXPECT_EQ(form->ComboRes->itemText(10).toStdString(), "40000 Hz");
    // The sample rate of 48000 selects the last and widest entry of the list.
    EXPECT_EQ(form->ComboRes->currentIndex(), 10);
    // 5 MHz over 100 points is a spacing of 50 kHz, wider than the 40 kHz bandwidth, so signals
    // between two points could be missed.
    EXPECT_EQ(Text(form->LResError), "Warning: Point spacing = 50 kHz > Res. Bandwidth = 40 kHz");
    EXPECT_TRUE(form->LResError->property("warning").toBool());

    engine::measurement().FStop = 1.1e6;
    // The stop frequency was changed directly and index 10 is already selected, so the combo box
    // would not signal. The call renews the text: 0.1 MHz over 100 points is 1 kHz.
    form->SetResolutionIndex(10);
    EXPECT_EQ(Text(form->LResError), "Point spacing = 1 kHz <= Res. Bandwidth = 40 kHz");
    EXPECT_FALSE(form->LResError->property("warning").toBool());

    form->ComboRes->setCurrentIndex(0); // 300 Hz: 250 Hz bandwidth
    EXPECT_EQ(core::instrumentSettings().SA_SampleRate, 300);
    EXPECT_EQ(Text(form->LResError), "Warning: Point spacing = 1 kHz > Res. Bandwidth = 0.25 kHz");
}

TEST_F(SADialog, OffsetsAndLevelFactor) {
    core::InstrumentSettings& s = core::instrumentSettings();
    form->Edit2->setText("6");
    // The level offset is kept in dB and also as a voltage factor: 10^(6/20) is about 1.995.
    EXPECT_NEAR(s.SA_Offset_Lin, 1.9952623, 1e-7);
    EXPECT_DOUBLE_EQ(s.SA_Offset_dB, 6);
    form->Edit2->setText("-"); // not a number yet: the setting stays
    EXPECT_DOUBLE_EQ(s.SA_Offset_dB, 6);
    // Entered in MHz and stored in Hz.
    form->Edit1->setText("10.7");
    EXPECT_DOUBLE_EQ(s.SA_F_Offset, 10.7e6);
}

TEST_F(SADialog, PointsActOnlyInTheModeOfTheOwnInstrument) {
    core::InstrumentSettings& s = core::instrumentSettings();
    engine::MeasurementData& m = engine::measurement();
    const std::pair<int, int> inactive[] = {{1, 0}, {3, -1}}; // mode, instrument kind
    for (const auto& [mode, kind] : inactive) {
        s.ZELK_Mode = mode;
        s.InstrumentKind = kind;
        // The texts 301 and 303 differ from each other and from the count in use, so both are real
        // changes that the form has to ignore.
        form->EditNPts->setText(QString::number(300 + mode));
        EXPECT_EQ(m.NPoints, 100) << mode << " " << kind;
    }
    s.ZELK_Mode = 3;
    s.InstrumentKind = 0;
    // One below and one above the allowed range, then an empty text. A refused entry keeps the old
    // count and the calibration.
    for (const char* text : {"0", "65001", ""}) {
        form->EditNPts->setText(text);
        EXPECT_EQ(form->StatusText(), "Not an allowed number of datapoints! 1<=n<=65000");
        EXPECT_EQ(m.NPoints, 100);
        EXPECT_TRUE(CalibrationInEffect());
    }
    // A valid count goes to the measurement data and to this mode's own setting, resizes the
    // arrays and drops the calibration, which belonged to the old points.
    form->EditNPts->setText("500");
    EXPECT_EQ(m.NPoints, 500);
    EXPECT_EQ(s.SA_NPoints, 500);
    EXPECT_EQ(m.RawData[0].size(), 500u);
    EXPECT_FALSE(CalibrationInEffect());
    EXPECT_EQ(calibration::cal().CalMeasured[2], 0);
    // The bar is still at 100, so the time per point is unchanged and the sweep grows with the
    // count: about 3.33 ms times 500.
    EXPECT_EQ(Text(form->Label2), "Time per sweep      =     1.67 secs");
    // A good entry also clears the message of the refused one.
    EXPECT_EQ(form->StatusText(), "");
}

TEST_F(SADialog, SchemeRebuildsTheGridAndStopsARunningSweep) {
    core::TFormMain main;
    core::forms().FormMain = &main;
    engine::SetSweepWindow(&main);
    // The checked button is what marks a sweep as running.
    main.SpeedButtonSweep->setChecked(true);
    // Cleared first, so that finding it set afterwards proves that the scheme choice asked for a
    // new upload.
    engine::sweepUpload().SweepSetupChanged = false;
    form->ComboSA->setCurrentIndex(1);
    EXPECT_EQ(core::instrumentSettings().SubMode, 1);
    EXPECT_FALSE(CalibrationInEffect());
    EXPECT_TRUE(engine::sweepControl().SweepChanged);
    EXPECT_TRUE(engine::sweepUpload().SweepSetupChanged);
    // Released while the main window is still registered; the pointers are cleared next because
    // main is local to the test.
    main.SpeedButtonSweep->setChecked(false);
    engine::SetSweepWindow(nullptr);
    core::forms().FormMain = nullptr;
}

TEST_F(SADialog, SweepCommandOpensItInThisMode) {
    // The form is already visible from SetUp and has to be hidden for the command to show it.
    form->hide();
    core::TFormMain main;
    core::forms().FormMain = &main;
    engine::SetSweepWindow(&main);
    engine::measurement().SweepType = 3; // a frequency list sets the count
    main.Sweep->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(main.isEnabled());
    // With a frequency list the number of points is not the user's to enter, so the field is
    // locked while the window is open.
    EXPECT_FALSE(form->EditNPts->isEnabled());
    engine::sweepUpload().SweepSetupChanged = false;
    // Hiding is enough to end the dialog: it enables the main window and the field again and asks
    // for a new setup of the sweep.
    form->hide();
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(form->EditNPts->isEnabled());
    EXPECT_TRUE(engine::sweepUpload().SweepSetupChanged);
    engine::SetSweepWindow(nullptr);
    core::forms().FormMain = nullptr;
}

TEST_F(SADialog, ProgramSettersReachTheWindowInThisMode) {
    // The setter goes through the control, so the timing is worked out just as if the user had
    // moved the bar.
    files::SetSweepTimeTrack(50);
    EXPECT_EQ(form->TrackTime->value(), 50);
    EXPECT_EQ(engine::sweepUpload().TimerMult, 2);
    files::SetNPointsEdit(250);
    EXPECT_EQ(form->EditNPts->text(), "250");
    EXPECT_EQ(engine::measurement().NPoints, 250);
}

TEST_F(SADialog, RemoteControlSetsPointsAndTimeThroughTheWindow) {
    core::TFormRC rc;
    EXPECT_TRUE(rc.RemoteSetTimePerPoint(100));
    // The bar is not linear in time: position 50 stands for 1.33 ms and position 400 for 100 ms.
    EXPECT_EQ(form->TrackTime->value(), 400);
    EXPECT_EQ(engine::sweepUpload().USBTimingCode, '}');
    // Multiplier 2 gave 4/3 ms, so 150 gives the requested 100 ms.
    EXPECT_EQ(engine::sweepUpload().TimerMult, 150);
    EXPECT_EQ(engine::sweepUpload().Header.SegmentGap, 1);
    EXPECT_EQ(core::instrumentSettings().SA_MillisecsPerPoint, 400);
    EXPECT_TRUE(rc.RemoteSetPoints(250));
    EXPECT_EQ(form->EditNPts->text(), "250");
    // The count reaches this mode's own setting because it was entered through the window's field.
    EXPECT_EQ(core::instrumentSettings().SA_NPoints, 250);
}

} // namespace
