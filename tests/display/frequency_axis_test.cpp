// The frequency axis: field reading and the dependent fields, the spike-free grid, and the
// dialog "Input" driven through its controls.

#include "app/form_main.h"
#include "app/forms.h"
#include "calibration/cal_data.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "core/rounding.h"
#include "core/window_positions.h"
#include "display/dialogs.h"
#include "display/frequency_axis.h"
#include "display/frequency_axis_dialog.h"
#include "display/grids.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "setup/dialogs.h"
#include "setup/sweep_settings_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace display;

namespace {

// The unit is an index with a factor of 1000 per step, from Hz at 0 to GHz at 3, so "1300" in unit
// 2 is 1300 * 1e6 = 1.3e9 Hz. The upper limit of 1e12 Hz is itself allowed. Infinity counts as too
// large, while NAN counts as no number.
TEST(AxisFields, EntriesAreReadOrRefused) {
    struct Case {
        const char* text;
        int unit;
        bool stop;
        AxisEntry expected;
        double hz;
    } cases[] = {
        {"1300", 2, true, AxisEntry::Ok, 1.3e9},
        {"0", 2, false, AxisEntry::Ok, 0},      // a start of 0 is taken
        {"0", 2, true, AxisEntry::ZeroStop, 0}, // a stop of 0 is not
        {"1000", 3, true, AxisEntry::Ok, 1e12}, // the limit itself
        {"1000.001", 3, true, AxisEntry::TooLarge, 0},
        {"1e13", 0, false, AxisEntry::TooLarge, 0},
        {"INF", 0, false, AxisEntry::TooLarge, 0},
        {"", 2, false, AxisEntry::Empty, 0},
        {"  ", 2, false, AxisEntry::Empty, 0},
        {"1e", 2, false, AxisEntry::NotANumber, 0}, // half-typed exponent
        {".", 2, false, AxisEntry::NotANumber, 0},
        {"NAN", 2, false, AxisEntry::NotANumber, 0},
    };
    for (const Case& c : cases) {
        // No accepted case yields -1, so finding it afterwards shows that hz was left untouched.
        double hz = -1;
        EXPECT_EQ(ReadAxisEntry(c.text, c.unit, c.stop, hz), c.expected) << c.text;
        if (c.expected == AxisEntry::Ok)
            EXPECT_DOUBLE_EQ(hz, c.hz) << c.text;
        else
            EXPECT_EQ(hz, -1) << c.text << ": nothing is written for a refused entry";
    }
}

TEST(AxisFields, DependentFieldsAreRoundedAtTheirDecade) {
    // Start and stop in MHz give centre and span in their own units.
    CenterSpanTexts cs = CenterSpanFromStartStop(1e6, 1.3e9, 2, 2);
    // The centre is (1 + 1300) / 2 = 650.5 MHz and the span 1300 - 1 = 1299 MHz. The last two
    // arguments are the units of centre and span, which need not agree: the next call asks for kHz
    // and GHz.
    EXPECT_EQ(cs.Center, "650.5");
    EXPECT_EQ(cs.Span, "1299");
    cs = CenterSpanFromStartStop(1e6, 1.3e9, 1, 3);
    EXPECT_EQ(cs.Center, "650500");
    EXPECT_EQ(cs.Span, "1.299");
    // 0.1 + 0.2 style residues vanish in the rounding.
    cs = CenterSpanFromStartStop(0.1e6, 0.3e6, 2, 2);
    EXPECT_EQ(cs.Span, "0.2");

    // The centre's change rounds the start 9 decades below its own, the span's change 12.
    const double c = 1.23456789012345e6;
    // A span of 0 makes start and stop equal to the centre, so only the rounding shows. The value
    // lies in the 1e6 decade: nine decades down, 1234567.89012345 Hz is rounded to 0.001 Hz and
    // gives "1.23456789". Twelve down keeps six decimals of a hertz. The stop uses the finer
    // rounding even when the flag is true.
    EXPECT_EQ(StartStopFromCenterSpan(c, 0, 2, true).Start, "1.23456789");
    EXPECT_EQ(StartStopFromCenterSpan(c, 0, 2, false).Start, "1.234567890123");
    EXPECT_EQ(StartStopFromCenterSpan(c, 0, 2, true).Stop, "1.234567890123");
}

// The arguments are the old and the new unit. The text is multiplied by 1000 for every unit
// downwards and divided for every unit upwards, so the frequency it stands for stays the same.
TEST(AxisFields, UnitChangeRescalesTheText) {
    EXPECT_EQ(RescaleFieldText("1299", 2, 1), "1299000");
    EXPECT_EQ(RescaleFieldText("1299", 2, 3), "1.299");
    EXPECT_EQ(RescaleFieldText("1.3", 3, 0), "1300000000");
    EXPECT_EQ(RescaleFieldText("abc", 3, 0), "abc"); // no number: left as it is
    EXPECT_EQ(RescaleFieldText("", 3, 0), "");
}

TEST(SpikeFreeGrid, GridsByCase) {
    struct Case {
        const char* what;
        double start, stop;
        int points;
        double base;
        bool valid, tooFine;
        double newStart, newStop;
        long long newPoints;
    } cases[] = {
        {"coarse", 10.3e6, 100e6, 91, 1e6, true, false, 9.5e6, 99.5e6, 91},
        {"coarse, one point more", 10.3e6, 100.9e6, 91, 1e6, true, false, 9.5e6, 100.5e6, 92},
        // The point count rounds half to even: (20 - 9.95) / 0.1 = 100.5 gives 100 steps.
        {"fine", 10.03e6, 20e6, 101, 1e6, true, false, 9.95e6, 19.95e6, 101},
        // A negative bracket moves up by one base.
        {"coarse from near zero", 0.2e6, 10.2e6, 11, 1e6, true, false, 0.5e6, 10.5e6, 11},
        {"1 kHz spacing", 10e6, 10.1e6, 101, 1e6, false, true, 0, 0, 0},
        {"descending", 100e6, 10e6, 91, 1e6, false, false, 0, 0, 0},
        {"one point", 10e6, 20e6, 1, 1e6, false, false, 0, 0, 0},
        {"no clock", 10e6, 20e6, 11, 0, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const SpikeFreeGrid g = ComputeSpikeFreeGrid(c.start, c.stop, c.points, c.base);
        EXPECT_EQ(g.Valid, c.valid) << c.what;
        // TooFine separates a spacing below the minimum from input that makes no grid at all. Both
        // leave Valid false, but only the first has a message to show.
        EXPECT_EQ(g.TooFine, c.tooFine) << c.what;
        // The new start, stop and point count are compared only for a valid grid.
        if (!c.valid) continue;
        EXPECT_NEAR(g.Start, c.newStart, 1e-3) << c.what;
        EXPECT_NEAR(g.Stop, c.newStop, 1e-3) << c.what;
        EXPECT_EQ(g.Points, c.newPoints) << c.what;
    }
    const SpikeFreeGrid fine = ComputeSpikeFreeGrid(10e6, 10.1e6, 101, 1e6);
    EXPECT_EQ(SpikeGridTooFineText(fine),
              "Grid spacing 1kHz too small for avoiding spikes!\rMust be >= 50kHz!");
    const SpikeFreeGrid g = ComputeSpikeFreeGrid(10.3e6, 100.9e6, 91, 1e6);
    // The grid holds the new values, so the old ones are passed in beside it. The old spacing is
    // 90.6 MHz / 90 = 1.00667 MHz, shown as 1.007MHz.
    EXPECT_EQ(SpikeGridQuestionText(g, 10.3e6, 100.9e6, 91),
              "Grid spacing will be changed from 1.007MHz to 1MHz\r\n"
              "Number of points will be changed from 91 to 92\r\n"
              "Start will be changed from 10.3MHz to 9.5MHz\r\n"
              "Stop will be changed from 100.9MHz to 100.5MHz\r\n");
}

// The dialog on a fresh 11-point linear grid of 1..60 MHz in MHz units, parallel-port control
// (no upload), with a current calibration in effect.
class AxisDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // These accessors return objects shared by the whole process, so each is put back to its
        // defaults. Otherwise a test would start from whatever the previous one left behind.
        engine::measurement() = engine::MeasurementData{};
        core::instrumentSettings() = core::InstrumentSettings{};
        core::instrumentSettings().ControlMode = 0;
        engine::sweepUpload() = engine::SweepUploadState{};
        engine::sweepGrid() = engine::SweepGridState{};
        calibration::cal() = calibration::CalibrationData{};
        core::mainWindow() = core::MainWindowState{};
        frequencyAxis() = FrequencyAxisSettings{};
        gridSettings() = GridSettings{};
        engine::MeasurementData& m = engine::measurement();
        // The point count is set before the arrays are allocated and the form is created, so both
        // start from the 11-point grid.
        m.NPoints = 11;
        engine::AllocateSweepArrays();
        form = std::make_unique<TFormAx>();
        form->FormCreate();
        SetCalibration();
        // From here on, questions go to the scripted answers. The prompt that was active is kept
        // for TearDown.
        previousPrompt = core::SetPrompt(&answers);
    }
    // The registries hold plain pointers to objects that a test owns, some of them locals that are
    // already gone here. They are cleared so that the next test does not follow a dangling
    // pointer, and the prompt is put back before answers is destroyed.
    void TearDown() override {
        core::SetPrompt(previousPrompt);
        setup::dialogs().FormSettings = nullptr;
        display::dialogs().FormAx = nullptr;
        core::forms().FormMain = nullptr;
        // A main window made by a test lays out its drawing clamp process-wide.
        core::SetCoordMax(core::kCoordMaxDefault);
    }
    // Marks slots 0 and 2 as both measured and active. The tests call it again after a step that
    // cleared the calibration, so that the next step is judged on its own.
    static void SetCalibration() {
        calibration::cal().CalActive[0] = calibration::cal().CalMeasured[0] = 7;
        calibration::cal().CalActive[2] = calibration::cal().CalMeasured[2] = 7;
    }
    // Looks at slot 0 alone, where 0 means that no calibration is active.
    static bool CalibrationInEffect() { return calibration::cal().CalActive[0] != 0; }
    static std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

    std::unique_ptr<TFormAx> form;
    // Gives the queued answers in place of a user and records each message for the checks.
    core::ScriptedPrompt answers;
    core::Prompt* previousPrompt = nullptr; // the unattended prompt of the test run
};

TEST_F(AxisDialog, TypedStartAndStopSetTheGridAndTheDependentFields) {
    engine::MeasurementData& m = engine::measurement();
    // The start is moved to 5 MHz and the fields are refilled, so a start of 1 MHz afterwards can
    // only come from the typed text.
    m.FStart = 5e6;
    form->FormCreate();
    // With the old text selected, the first key replaces it instead of being added to it.
    form->EditL->selectAll();
    QTest::keyClicks(form->EditL, "1x"); // the key filter drops the letter
    form->EditR->setText("1300");
    EXPECT_EQ(Text(form->EditL), "1");
    EXPECT_DOUBLE_EQ(m.FStart, 1e6);
    EXPECT_DOUBLE_EQ(m.FStop, 1.3e9);
    EXPECT_EQ(Text(form->EditC), "650.5");
    EXPECT_EQ(Text(form->EditS), "1299");
    EXPECT_DOUBLE_EQ(engine::sweepGrid().DispFStart, 1e6);
    EXPECT_DOUBLE_EQ(engine::sweepGrid().DispFStop, 1.3e9);
    EXPECT_DOUBLE_EQ(m.Freq.front(), 1e6);
    EXPECT_DOUBLE_EQ(m.Freq.back(), 1.3e9);
    EXPECT_TRUE(engine::sweepUpload().SweepSetupChanged);
    EXPECT_TRUE(core::mainWindow().RedrawRequest);

    // Centre and span drive start and stop the other way.
    form->EditS->setText("100");
    // The centre stays at 650.5 MHz, so a span of 100 MHz puts the ends 50 MHz to either side.
    EXPECT_EQ(Text(form->EditL), "600.5");
    EXPECT_EQ(Text(form->EditR), "700.5");
    EXPECT_DOUBLE_EQ(m.FStart, 600.5e6);
    EXPECT_DOUBLE_EQ(m.FStop, 700.5e6);
}

TEST_F(AxisDialog, RefusedEntriesChangeNothing) {
    engine::MeasurementData& m = engine::measurement();
    // The fields are in MHz, so "2e6" means 2e12 Hz and is over the limit, just as "1000001" is.
    // The member pointers let one loop drive all four fields.
    struct Case {
        QLineEdit* TFormAx::*field;
        const char* text;
    } cases[] = {
        {&TFormAx::EditR, "0"},   {&TFormAx::EditR, "1000001"}, // 1.000001e12 Hz
        {&TFormAx::EditL, "2e6"}, {&TFormAx::EditC, ""},
        {&TFormAx::EditS, "1e"},  {&TFormAx::EditL, "-2000000"},
    };
    for (const Case& c : cases) {
        // The comparison is exact and uses the values from just before the entry, because a
        // refusal must not even round the grid.
        const double start = m.FStart, stop = m.FStop;
        (form.get()->*c.field)->setText(c.text);
        EXPECT_EQ(m.FStart, start) << c.text;
        EXPECT_EQ(m.FStop, stop) << c.text;
        EXPECT_TRUE(CalibrationInEffect()) << c.text;
        form->FormCreate(); // the fields back to the grid
    }
}

TEST_F(AxisDialog, OnlyAMovedStartOrStopClearsTheCalibration) {
    engine::MeasurementData& m = engine::measurement();
    form->EditL->setText("2"); // 1 -> 2 MHz
    EXPECT_DOUBLE_EQ(m.FStart, 2e6);
    EXPECT_FALSE(CalibrationInEffect());

    SetCalibration();
    // The decision rests on the frequency and not on the text: "2.0" still reads as 2 MHz, so the
    // calibration survives.
    form->EditL->setText("2.0"); // the same frequency written differently
    form->EditLExit();           // and the field left
    EXPECT_TRUE(CalibrationInEffect());
    form->EditRExit();
    EXPECT_TRUE(CalibrationInEffect());

    form->EditR->setText("61");
    EXPECT_FALSE(CalibrationInEffect());
}

TEST_F(AxisDialog, UnitListsKeepTheFrequenciesInHertz) {
    engine::MeasurementData& m = engine::measurement();
    form->EditS->setText("59"); // 1..60 MHz stays 1..60 MHz
    SetCalibration();
    form->ComboSU->setCurrentIndex(1);
    // In Qt, setCurrentIndex does not emit activated, which is sent for a user's choice. The tests
    // emit it themselves so that the dialog's handler runs.
    form->ComboSU->activated(1);
    EXPECT_EQ(Text(form->EditS), "59000");
    EXPECT_EQ(form->LUS->text(), "kHz");
    EXPECT_EQ(engine::sweepGrid().sUnit, 1);
    EXPECT_DOUBLE_EQ(m.FStart, 1e6);
    EXPECT_DOUBLE_EQ(m.FStop, 60e6);
    EXPECT_TRUE(CalibrationInEffect());

    form->ComboFU->setCurrentIndex(3);
    form->ComboFU->activated(3);
    // Start and stop share one unit list, so both texts change together: 1 MHz becomes 0.001 GHz
    // and 60 MHz becomes 0.06 GHz.
    EXPECT_EQ(Text(form->EditL), "0.001");
    EXPECT_EQ(Text(form->EditR), "0.06");
    EXPECT_DOUBLE_EQ(m.FStop, 60e6);
    EXPECT_TRUE(CalibrationInEffect());

    // The increments follow their units.
    form->EditCI->setText("2");
    EXPECT_DOUBLE_EQ(frequencyAxis().IncFC, 2e6);
    form->ComboCU->setCurrentIndex(0);
    form->ComboCU->activated(0);
    EXPECT_EQ(Text(form->EditCI), "2000000");
    // The increment is stored in hertz. Changing its unit rewrites the text from 2 to 2000000 but
    // leaves the stored value alone.
    EXPECT_DOUBLE_EQ(frequencyAxis().IncFC, 2e6);
}

TEST_F(AxisDialog, SweepTypeChangeRebuildsTheGridAndClearsData) {
    engine::MeasurementData& m = engine::measurement();
    // Two full decades over 11 points put index 5 exactly one decade up, at 10 MHz, once the sweep
    // is logarithmic.
    m.FStart = 1e6;
    m.FStop = 100e6;
    engine::UpdateSweepFrequencies();
    const size_t n = static_cast<size_t>(m.NPoints);
    // DataSpaces is one flat array with n points per block, so 4 * n is the first point of block
    // 4.
    m.DataSpaces[4 * n] = {1, 1}; // Mem1
    // Both plot points have the value 2, so any interpolation between them must give 2 wherever
    // the new grid places its points.
    m.PlotSpaces[0] = {{1e6, {2, 0}}, {100e6, {2, 0}}};

    form->ComboSType->setCurrentIndex(1);
    form->ComboSType->activated(1);
    // The sweep type is the list index plus one: 1 is linear, 2 logarithmic and 3 listed.
    EXPECT_EQ(m.SweepType, 2);
    EXPECT_NEAR(m.Freq[5], 10e6, 1e-3); // half way up the decades
    EXPECT_FALSE(CalibrationInEffect());
    EXPECT_EQ(m.DataSpaces[4 * n].Re, 0);      // memories cleared
    EXPECT_EQ(m.DataSpaces[23 * n + 5].Re, 2); // the plot still mapped
    // isHidden is used because the dialog itself is not shown here, and isVisible would be false
    // for every child of it.
    EXPECT_TRUE(form->EditDivs->isHidden());
    EXPECT_FALSE(form->ComboTicks->isHidden());
    EXPECT_TRUE(form->Panel2->isHidden());

    form->ComboTicks->setCurrentIndex(2);
    form->ComboTicks->activated(2);
    EXPECT_EQ(gridSettings().LOGxDivs, 10);

    // During an import the detected type does not clear the data.
    frequencyAxis().ClearOnSweepTypeChange = false;
    m.DataSpaces[4 * n] = {1, 1};
    // The flag guards the data only. The type, the grid and the visible controls still change back
    // to linear.
    form->ComboSType->setCurrentIndex(0);
    form->ComboSType->activated(0);
    EXPECT_EQ(m.SweepType, 1);
    EXPECT_EQ(m.DataSpaces[4 * n].Re, 1);
    EXPECT_FALSE(form->EditDivs->isHidden());
    EXPECT_FALSE(form->Panel2->isHidden());
}

TEST_F(AxisDialog, ListedSweepHidesTheDialog) {
    form->show();
    ASSERT_TRUE(form->isVisible());
    form->ComboSType->setCurrentIndex(2);
    form->ComboSType->activated(2);
    EXPECT_EQ(engine::measurement().SweepType, 3);
    EXPECT_FALSE(form->isVisible());
    // A listed sweep uses neither the linear division count nor the logarithmic ticks, so both
    // controls disappear.
    EXPECT_TRUE(form->LDivs->isHidden());
    EXPECT_TRUE(form->EditDivs->isHidden());
    EXPECT_TRUE(form->ComboTicks->isHidden());
}

TEST_F(AxisDialog, DivisionsOutsideTheirRangeAreRefused) {
    // The accepted "5" comes last, because the refused texts before it are checked against the
    // default of 10.
    for (const char* text : {"0", "101", "", "5"}) {
        form->EditDivs->setText(text);
        EXPECT_EQ(gridSettings().xDivs, std::string(text) == "5" ? 5 : 10) << text;
    }
}

TEST_F(AxisDialog, SpikeFreeGridThroughTheSweepSettings) {
    engine::MeasurementData& m = engine::measurement();
    core::instrumentSettings().DDS2Clock = 12e6; // base 1 MHz
    setup::TFormSettings settings;
    // The dialog is registered before its fields are set, and the 91 points go in through it, as
    // the check on NPoints below confirms.
    setup::dialogs().FormSettings = &settings;
    settings.FormCreate();
    settings.SetPointsText(91);
    form->EditL->setText("10.3");
    form->EditR->setText("100.9");
    ASSERT_EQ(m.NPoints, 91);

    // The answer has to be queued before the call, since the question is asked and answered inside
    // it. Cancel must leave both the frequencies and the point count alone.
    answers.queueAnswer(core::mrCancel);
    form->AdjustGridForMinimumSpikes();
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_EQ(answers.records()[0].message.caption, "IMPORTANT NOTICE!");
    EXPECT_DOUBLE_EQ(m.FStart, 10.3e6);
    EXPECT_EQ(m.NPoints, 91);

    SetCalibration();
    answers.queueAnswer(core::mrOk);
    form->AdjustGridForMinimumSpikes();
    EXPECT_DOUBLE_EQ(m.FStart, 9.5e6);
    EXPECT_DOUBLE_EQ(m.FStop, 100.5e6);
    EXPECT_EQ(m.NPoints, 92);
    // The point count went from 91 to 92, so the data arrays must have been resized with it.
    EXPECT_EQ(m.RawData[0].size(), 92u);
    EXPECT_NEAR(m.Freq[1] - m.Freq[0], 1e6, 1e-3);
    EXPECT_FALSE(CalibrationInEffect());

    // A grid of 1 kHz spacing is refused with the 50 kHz message and left alone.
    form->EditR->setText("9.591"); // 9.5 .. 9.591 MHz in 92 points
    // Drops the earlier records, so the count of one below refers to this call alone.
    answers.clear();
    form->AdjustGridForMinimumSpikes();
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_NE(answers.records()[0].message.text.find("Must be >= 50kHz!"), std::string::npos);
    EXPECT_DOUBLE_EQ(m.FStop, 9.591e6);
}

TEST_F(AxisDialog, MasterGridItemMakesAListedSweepOfTheProposal) {
    engine::MeasurementData& m = engine::measurement();
    core::instrumentSettings().DDS1Clock = 100e6;
    // This table is shared by the whole process and SetUp does not reset it, so the test restores
    // the default itself at its end.
    engine::frequencyPlan().Multipliers = {{0, 1, 1, 1, 0}, {0.1, 4, 4, 1, 0}, {1e99, 4, 4, 1, 0}};
    form->EditL->setText("0.1");
    form->EditR->setText("20");
    form->show();
    form->GenerateFrequencyGrid1->trigger();
    ASSERT_EQ(answers.records().size(), 1u);
    // rfind with position 0 tests whether the text begins with this phrase.
    EXPECT_EQ(answers.records()[0].message.text.rfind("A master cal frequency grid", 0), 0u);
    ASSERT_EQ(m.FListRanges.size(), 3u);
    EXPECT_EQ(m.FListRanges[0].Start, 100e3);
    EXPECT_EQ(m.FListRanges[0].Points, 24);
    // The second range stops 1 Hz short of 10 MHz, while the last one runs to the stop of the
    // sweep itself.
    EXPECT_EQ(m.FListRanges[1].Stop, 10e6 - 1);
    EXPECT_EQ(m.FListRanges[2].Stop, 20e6);
    EXPECT_EQ(m.FListRanges[2].UnitScale, 1e6);
    EXPECT_EQ(m.SweepType, 3);
    // Taking over the proposal also moves the type list to its third item and hides the dialog, as
    // choosing a listed sweep by hand does.
    EXPECT_EQ(form->ComboSType->currentIndex(), 2);
    EXPECT_FALSE(form->isVisible());

    // A stop of 200 kHz proposes nothing and leaves the sweep as it is.
    m.FListRanges.clear();
    form->ComboSType->setCurrentIndex(0);
    // The handler is called directly to return to a linear sweep, so that an unwanted change to a
    // listed one would be noticed.
    form->ComboSTypeChange();
    form->EditL->setText("0.05");
    form->EditR->setText("0.2");
    form->show();
    form->GenerateFrequencyGrid1->trigger();
    EXPECT_TRUE(m.FListRanges.empty());
    EXPECT_EQ(m.SweepType, 1);
    EXPECT_TRUE(form->isVisible());
    engine::frequencyPlan() = engine::FrequencyPlanState{};
}

TEST_F(AxisDialog, ANewGridMapsAMasterCalibrationThatExists) {
    calibration::CalibrationData& c = calibration::cal();
    // The master data has two points, 0 at 1 MHz and 1 at 100 MHz for each standard. Linear
    // interpolation at a frequency f must then give (f - 1e6) / 99e6, which at the 60 MHz end of
    // the grid is 59 / 99, about 0.596.
    c.MasterCalFreq = {1e6, 100e6};
    for (auto* a : {&c.MasterOpen, &c.MasterShort, &c.MasterLoad, &c.MasterIsolation, &c.MasterThru,
                    &c.MasterThruMatch})
        (*a)[0] = (*a)[1] = {{0, 0}, {1, 1}};
    c.MasterCalActive = {16, 0};
    form->EditL->setText("2");
    EXPECT_FALSE(CalibrationInEffect());
    EXPECT_TRUE(c.MasterCalLoaded);
    // The active code from the master's slot 0 arrives in slot 1 of the working calibration. Slot
    // 0 there is cleared, because the measured calibration no longer fits the moved start.
    EXPECT_EQ(c.CalActive[1], 16);
    const engine::MeasurementData& m = engine::measurement();
    const double t = (m.Freq.back() - 1e6) / 99e6;
    EXPECT_NEAR(c.CalThru[1].back().Re, t, 1e-12);
}

TEST_F(AxisDialog, AdjustItemOnlyForTheOwnInstrumentsLinearSweep) {
    core::instrumentSettings().InstrumentKind = 2;
    core::instrumentSettings().DDSAutoMult = false;
    // FormActivate decides which menu items are visible, so it must run again after the settings
    // change.
    form->FormActivate();
    EXPECT_TRUE(form->AdjustFrequencyGrid1->isVisible());
    EXPECT_FALSE(form->GenerateFrequencyGrid1->isVisible());
    core::instrumentSettings().InstrumentKind = 0;
    core::instrumentSettings().DDSAutoMult = true;
    form->FormActivate();
    EXPECT_FALSE(form->AdjustFrequencyGrid1->isVisible());
    EXPECT_FALSE(form->GenerateFrequencyGrid1->isVisible());
}

TEST_F(AxisDialog, SweepTypeItemsAndARunningSweep) {
    engine::MeasurementData& m = engine::measurement();
    core::TFormMain main;
    core::forms().FormMain = &main;
    engine::SetSweepWindow(&main);
    // Without a registered dialog the call returns false and leaves the sweep as it is.
    EXPECT_FALSE(ApplySweepTypeItem(1)); // no dialog yet
    display::dialogs().FormAx = form.get();
    // The argument is the item index, so 1 selects sweep type 2.
    EXPECT_TRUE(ApplySweepTypeItem(1));
    EXPECT_EQ(m.SweepType, 2);
    EXPECT_FALSE(CalibrationInEffect());
    SetCalibration();
    // Choosing the current type again must not count as a change, or the calibration would be lost
    // for nothing.
    ApplySweepTypeItem(1); // the type it has already
    EXPECT_TRUE(CalibrationInEffect());
    ApplySweepTypeItem(0);
    EXPECT_EQ(m.SweepType, 1);
    EXPECT_TRUE(ShowFrequencyAxisDialog());
    EXPECT_TRUE(form->isVisible());

    // A grid change during a sweep makes the running sweep restart.
    engine::sweepControl().SweepChanged = false;
    form->EditR->setText("50");
    EXPECT_FALSE(engine::sweepControl().SweepChanged);
    // The checked button stands for a running sweep. With it released, the same kind of grid
    // change left the flag alone.
    main.SpeedButtonSweep->setChecked(true);
    form->EditR->setText("40");
    EXPECT_TRUE(engine::sweepControl().SweepChanged);
    main.SpeedButtonSweep->setChecked(false);
}

TEST_F(AxisDialog, ShowingFillsTheFieldsFromTheSettings) {
    engine::MeasurementData& m = engine::measurement();
    engine::SweepGridState& g = engine::sweepGrid();
    m.FStart = 100e3;
    m.FStop = 2.5e9;
    g.fUnit = 1;
    g.cUnit = 3;
    g.sUnit = 0;
    frequencyAxis().IncFC = 250e3;
    frequencyAxis().IncFS = 1e6;
    // Several division counts share an item: 2 and 5 select item 1, while 10 and 20 select item 2.
    const std::pair<int, int> ticks[] = {{1, 0}, {2, 1}, {5, 1}, {10, 2}, {20, 2}};
    for (const auto& [logDivs, item] : ticks) {
        gridSettings().LOGxDivs = logDivs;
        form->show();
        EXPECT_EQ(form->ComboTicks->currentIndex(), item) << logDivs;
        // The dialog is hidden again so that the next show fills the fields from the changed
        // setting.
        form->hide();
    }
    form->show();
    EXPECT_EQ(Text(form->EditL), "100");
    EXPECT_EQ(Text(form->EditR), "2500000");
    // The centre is (0.1 + 2500) / 2 = 1250.05 MHz, shown in GHz. Each increment uses the unit of
    // its own field: 250 kHz reads as 0.00025 in GHz.
    EXPECT_EQ(Text(form->EditC), "1.25005");
    EXPECT_EQ(Text(form->EditS), "2499900000");
    EXPECT_EQ(Text(form->EditCI), "0.00025");
    EXPECT_EQ(Text(form->EditSI), "1000000");
    EXPECT_EQ(form->LUC->text(), "GHz");
    EXPECT_EQ(form->LUS->text(), "Hz");
    EXPECT_EQ(form->ComboFU->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(m.FStart, 100e3); // showing changes nothing
    EXPECT_TRUE(CalibrationInEffect());

    form->move(40, 30);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    // The stored position is compared with the form's actual one and not with 40, since a window
    // system may place the window elsewhere.
    EXPECT_EQ(core::windowPositions()["FAx"].Left, form->x());
    EXPECT_TRUE(core::mainWindow().RedrawRequest);
}

} // namespace
