// The window "BRIX Sweep Settings" driven through its controls: the sweep mode and timing of
// the settings, the refused entries that keep the window open, the phase pattern and the
// calibration, the harmonic, the point count.

#include "app/form_main.h"
#include "app/forms.h"
#include "calibration/cal_data.h"
#include "core/brix_settings.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "engine/brix_sweep.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "setup/brix_sweep_dialog.h"
#include "setup/dialogs.h"
#include "setup/sweep_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace setup;

namespace {

// The Brix hardware with 100 points, a calibration in effect, the window shown.
class BrixSweepDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // These states are global and would carry over from the previous test, so they are
        // replaced before the form reads them.
        engine::measurement() = engine::MeasurementData{};
        core::instrumentSettings() = core::InstrumentSettings{};
        core::instrumentSettings().InstrumentKind = -1;
        core::brixSettings() = core::BrixSettings{};
        engine::sweepGrid() = engine::SweepGridState{};
        calibration::cal() = calibration::CalibrationData{};
        core::mainWindow() = core::MainWindowState{};
        core::mainWindow().FirstFormCreate = false;
        // The count has to be set before the allocation, which sizes the sweep arrays by it.
        engine::measurement().NPoints = 100;
        engine::AllocateSweepArrays();
        form = std::make_unique<TFBXSweep>();
        // Registers the form where other code looks for it. The pointer does not own the form, so
        // TearDown clears it before the fixture destroys the form.
        setup::dialogs().FBXSweep = form.get();
        form->FormCreate();
        form->show();
        // Comes last, so that the calibration is in effect whatever creating and showing the form
        // did to it.
        SetCalibration();
    }
    void TearDown() override { setup::dialogs().FBXSweep = nullptr; }
    static void SetCalibration() {
        // Any nonzero value counts as a calibration for these tests. Entries 0 and 2 are set
        // because the tests look at both.
        calibration::cal().CalActive[0] = calibration::cal().CalMeasured[0] = 7;
        calibration::cal().CalActive[2] = calibration::cal().CalMeasured[2] = 7;
    }
    static bool CalibrationInEffect() { return calibration::cal().CalActive[0] != 0; }
    // Settling, rate index, averaging and FFT order through the controls.
    void Choose(int settling, int rate, int average, int fft) {
        form->EditSettling->setText(QString::number(settling));
        // Rates count from 1 and list items from 0, so rate 10 is item 9.
        form->ComboRate->setCurrentIndex(rate - 1);
        form->EditAverage->setText(QString::number(average));
        form->ComboFFT->setCurrentIndex(fft);
    }
    std::string Label() const { return form->LabelSweep->text().toStdString(); }

    std::unique_ptr<TFBXSweep> form;
};

TEST_F(BrixSweepDialog, ModeAndTimingOfTheSettings) {
    // A row gives the four entries and the mode they must select. The sweep time is the time per
    // point times the 100 points: 297 ms gives 29.7 s. Rows without a label check the mode and the
    // count only.
    struct Case {
        int settling, rate, average, fft;
        int mode;
        const char* label;
        const char* status;
    };
    const Case cases[] = {
        {0, 1, 1, 0, 0, "Ultrafast mode. Time per datapoint = 1 msecs", "Sweeptime = 0.1 secs"},
        {0, 1, 1, 1, 1, "Fast mode. Time per datapoint = 2 msecs", "Sweeptime = 0.2 secs"},
        {1, 1, 1, 0, 3, "Alt. fast mode. Time per datapoint = 2 msecs", "Sweeptime = 0.2 secs"},
        {0, 1, 1, 2, 2, nullptr, nullptr}, // only orders 0 and 1 have fast modes
        {5, 10, 1, 0, 2, "Time per datapoint = 297 msecs", "Sweeptime = 29.7 secs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Choose(c.settling, c.rate, c.average, c.fft);
        EXPECT_EQ(engine::brixSweep().BrixSweepMode, c.mode);
        // The count doubles with the order: orders 0, 1 and 2 give 2, 4 and 8.
        EXPECT_EQ(engine::brixSweep().BrixFFTCount, 2 << c.fft);
        if (c.label) {
            EXPECT_EQ(Label(), c.label);
            EXPECT_EQ(form->StatusText(), c.status);
        }
    }
    // The values of the last row are still in the settings.
    EXPECT_EQ(core::brixSettings().ADCRate, 10);
    EXPECT_EQ(core::brixSettings().DUTSettling, 5);
}

TEST_F(BrixSweepDialog, RefusedEntriesKeepTheWindowOpen) {
    struct Case {
        // A pointer to member, because the table is written without reference to the form object;
        // it is applied to the form inside the loop.
        QLineEdit* TFBXSweep::*edit;
        const char* text;
        const char* message;
    };
    // Both ends of the point range, empty texts and a number too long for 64 bits are covered. The
    // last is reported as not a valid number, not as out of range.
    const Case cases[] = {
        {&TFBXSweep::EditNPts, "0", "Not an allowed number of datapoints! 1<=n<=8192"},
        {&TFBXSweep::EditNPts, "9000", "Not an allowed number of datapoints! 1<=n<=8192"},
        {&TFBXSweep::EditNPts, "", "Not an allowed number of datapoints! 1<=n<=8192"},
        {&TFBXSweep::EditSettling, "256", "Not an allowed number, must 0...255!"},
        {&TFBXSweep::EditSettling, "", "Enter a valid number!"},
        {&TFBXSweep::EditAverage, "0", "Not an allowed number, must be positive!"},
        {&TFBXSweep::EditAverage, "", "Enter a valid number!"},
        {&TFBXSweep::EditAverage, "99999999999999999999", "Enter a valid number!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        (form.get()->*c.edit)->setText(c.text);
        EXPECT_EQ(form->StatusText(), c.message);
        EXPECT_FALSE(form->CanClose());
        form->close();
        EXPECT_TRUE(form->isVisible());
        // Esc reaches the dialog through reject and not through close, so it needs the same
        // refusal.
        form->reject(); // Esc
        EXPECT_TRUE(form->isVisible());
        // A refused entry must leave the point count and the calibration alone, whichever field it
        // was typed in.
        EXPECT_EQ(engine::measurement().NPoints, 100);
        EXPECT_TRUE(CalibrationInEffect());
        // A good entry again allows the close.
        (form.get()->*c.edit)->setText(c.edit == &TFBXSweep::EditNPts ? "100" : "7");
        // Typing 100 again is no change of the count, so the next row still finds its calibration
        // in effect.
        EXPECT_TRUE(form->CanClose());
    }
    // Both hold the 7 that was entered after their last refused text.
    EXPECT_EQ(core::brixSettings().DUTSettling, 7);
    EXPECT_EQ(core::brixSettings().Average, 7);
    form->close();
    EXPECT_FALSE(form->isVisible());
}

// What matters is whether order 0 is left or entered. A step between two nonzero orders keeps the
// calibration, while a step to or from 0 drops it.
TEST_F(BrixSweepDialog, PhasePatternBetweenBasicAndFFTInvalidatesTheCalibration) {
    form->ComboFFT->setCurrentIndex(2); // 1 -> 2: both phase patterns
    EXPECT_TRUE(CalibrationInEffect());
    EXPECT_EQ(engine::brixSweep().BrixSweepBytes.size(), 8u);
    form->ComboFFT->setCurrentIndex(0); // 2 -> 0: to the basic mode
    EXPECT_FALSE(CalibrationInEffect());
    // The previous step cleared the calibration, so it is set again to make the next loss visible.
    SetCalibration();
    form->ComboFFT->setCurrentIndex(2); // 0 -> 2: from the basic mode
    EXPECT_FALSE(CalibrationInEffect());
}

TEST_F(BrixSweepDialog, HarmonicScalesTheSynthesizerFrequencies) {
    // A nonzero offset beforehand shows that choosing a harmonic resets it.
    core::brixSettings().FOffset = 5e6;
    form->ComboHarmonic->setCurrentIndex(2); // "3rd harmonic"
    EXPECT_EQ(form->ComboHarmonic->currentText().toStdString(), "3rd harmonic");
    // The harmonic is the index plus 1, and the scale is its reciprocal: index 2 gives 3 and 1/3.
    EXPECT_EQ(core::brixSettings().Harmonic, 3);
    EXPECT_DOUBLE_EQ(core::brixSettings().FScale, 1.0 / 3);
    EXPECT_EQ(core::brixSettings().FOffset, 0);
}

TEST_F(BrixSweepDialog, NewPointCountResizesAndDropsTheCalibration) {
    engine::MeasurementData& m = engine::measurement();
    // 8192 is the largest count allowed, so this also tests the upper limit.
    form->EditNPts->setText("8192");
    EXPECT_EQ(m.NPoints, 8192);
    EXPECT_EQ(m.RawData[0].size(), 8192u);
    EXPECT_EQ(calibration::cal().CalMeasured[0], 0);
    EXPECT_EQ(calibration::cal().CalMeasured[2], 0);
    EXPECT_FALSE(CalibrationInEffect());
    EXPECT_TRUE(form->CanClose());
}

TEST_F(BrixSweepDialog, ProgressColourAndTheSweepCommand) {
    form->CheckPBar->setChecked(false);
    EXPECT_FALSE(engine::sweepGrid().ProgressBarOn);
    // Stands in for the colour dialog. A false return means that no colour was picked, and the
    // progress bar must then stay off.
    form->ChooseColor = [](uint32_t&) { return false; }; // cancelled
    form->ShapeCMouseDown();
    EXPECT_FALSE(form->CheckPBar->isChecked());
    // The colour goes back through the reference and counts because the return is true. Picking
    // one also switches the progress bar on.
    form->ChooseColor = [](uint32_t& c) {
        c = 0x0000FF;
        return true;
    };
    form->ShapeCMouseDown();
    EXPECT_EQ(setup::sweepSettings().ProgressBarColor, 0x0000FFu);
    EXPECT_TRUE(form->CheckPBar->isChecked());
    EXPECT_TRUE(engine::sweepGrid().ProgressBarOn);

    // Hidden first, so that its being visible later is the work of the sweep command.
    form->hide();
    core::TFormMain main;
    core::forms().FormMain = &main;
    engine::SetSweepWindow(&main);
    main.Sweep->trigger(); // the Brix hardware: this window
    EXPECT_TRUE(form->isVisible());
    // The main window is disabled while this one is open and enabled again by the close.
    EXPECT_FALSE(main.isEnabled());
    form->close();
    EXPECT_TRUE(main.isEnabled());
    // main is a local object, so the global pointers to it are cleared before it goes out of
    // scope.
    engine::SetSweepWindow(nullptr);
    core::forms().FormMain = nullptr;
}

} // namespace
