// A calibration file put into the running program through its windows: the point count through
// the analyzer's own sweep window, the axis dialog's unit and fields, the port-extension switch
// and its label, the main window's sweep-type command, a listed sweep's rows and the
// instrument's segment table.

#include "calibration/cal_data.h"
#include "calibration/cal_file.h"
#include "calibration/cal_file_apply.h"
#include "calibration/cal_kit.h"
#include "calibration/port_extension.h"
#include "calibration/port_extension_dialog.h"
#include "calibration/services.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "display/frequency_axis_dialog.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "files/data_import.h"
#include "setup/brix_sweep_dialog.h"
#include "setup/sa_sweep_dialog.h"
#include "setup/sweep_settings_dialog.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using calibration::CalFileListRows;
using calibration::CalFileRecord;

// ---- the rows of a listed sweep ----------------------------------------------------------

TEST(CalFileListRows, RowsFollowTheBordersAndTakeTheFilesFourthValues) {
    // A border is the zero-based index of a row's last point, and the last row needs none. Borders
    // 1 and 3 over these six points give the index ranges 0 to 1, 2 to 3 and 4 to 5, hence three
    // rows of two points.
    const std::vector<double> six = {1e6, 2e6, 3e6, 4e6, 5e6, 6e6};
    struct Row {
        double start, stop;
        int points;
        double scale;
    };
    struct Case {
        const char* name;
        std::vector<double> freq;
        std::vector<int> borders;
        std::vector<double> values;
        std::vector<Row> rows;
    };
    // The values are used only when there is exactly one per row. Two values for three rows are
    // dropped as a whole, and each row falls back to 1e6. A single border at 3 gives uneven rows:
    // indexes 0 to 3 make four points, 4 and 5 make two.
    const Case cases[] = {
        {"three rows, no values: 1000000 each",
         six,
         {1, 3},
         {},
         {{1e6, 2e6, 2, 1e6}, {3e6, 4e6, 2, 1e6}, {5e6, 6e6, 2, 1e6}}},
        {"one value per row",
         six,
         {1, 3},
         {1, 1e3, 1e9},
         {{1e6, 2e6, 2, 1}, {3e6, 4e6, 2, 1e3}, {5e6, 6e6, 2, 1e9}}},
        {"a value count that is not the row count is ignored",
         six,
         {1, 3},
         {1e3, 1e3},
         {{1e6, 2e6, 2, 1e6}, {3e6, 4e6, 2, 1e6}, {5e6, 6e6, 2, 1e6}}},
        {"no border: one row over all points", six, {}, {1e3}, {{1e6, 6e6, 6, 1e3}}},
        {"one-point rows",
         {7e6, 8e6, 9e6},
         {0, 1},
         {},
         {{7e6, 7e6, 1, 1e6}, {8e6, 8e6, 1, 1e6}, {9e6, 9e6, 1, 1e6}}},
        {"uneven rows", six, {3}, {}, {{1e6, 4e6, 4, 1e6}, {5e6, 6e6, 2, 1e6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const engine::TAFList rows = CalFileListRows(c.freq, c.borders, c.values);
        // A fatal check, because the loop below indexes the expected rows by the actual count.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].Start, c.rows[i].start) << i;
            EXPECT_EQ(rows[i].Stop, c.rows[i].stop) << i;
            EXPECT_EQ(rows[i].Points, c.rows[i].points) << i;
            EXPECT_EQ(rows[i].UnitScale, c.rows[i].scale) << i;
        }
    }
    // Without points there is no row at all, whereas points without a border still make one.
    EXPECT_TRUE(CalFileListRows({}, {}, {}).empty());
}

// ---- the windows ---------------------------------------------------------------------------

class LabelWindow : public engine::SweepWindow {
public:
    // Read from the shared state at each call, so a test changes the answer by setting the flag
    // there.
    bool FirstFormCreate() const override { return core::mainWindow().FirstFormCreate; }
    void SetControlVisible(std::string_view name, bool visible) override {
        visible_[std::string(name)] = visible;
    }
    // A name that was never set counts as hidden. A test that expects a label to be taken down
    // must therefore see it shown first, or the check would pass without any call.
    bool ControlVisible(std::string_view name) const override {
        const auto it = visible_.find(std::string(name));
        return it != visible_.end() && it->second;
    }

private:
    std::map<std::string, bool> visible_;
};

// The main window's sweep-type commands: each call is noted with the start-up flag it saw,
// then the axis dialog applies the type as the main window's commands do.
class RecordingCommands : public files::SweepTypeCommands {
public:
    // The axis dialog's items count from 0 while SweepType counts from 1: the listed sweep is item
    // 2 here and type 3 in the file and the measurement.
    void linearsweepClick() override { Note("linear", 0); }
    void logarithmicsweepClick() override { Note("logarithmic", 1); }
    void listedsweepClick() override { Note("listed", 2); }
    std::vector<std::string> calls;

private:
    // The flag is noted before anything is applied, so the entry tells the state in which the
    // command was called: "listed starting" means FirstFormCreate was set at that moment.
    void Note(const char* name, int item) {
        calls.push_back(std::string(name) +
                        (core::mainWindow().FirstFormCreate ? " starting" : ""));
        // This makes the order of loading visible: standards stored before the command ran would
        // be lost here, and the test's checks of CalMeasured and CalThru would fail.
        calibration::InvalidateCalibration();
        display::ApplySweepTypeItem(item);
    }
};

// The real part grows by 0.01 per point, so a value stored at the wrong index is noticed. With a =
// 0.9, point 5 is 0.95 and its imaginary part -0.9.
core::TComplexArray Values(int n, double a) {
    core::TComplexArray v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = {a + 0.01 * i, -a};
    return v;
}

// A two-path thru calibration of a listed sweep of 6 points in three rows, 1 to 6 kHz shown
// in kHz, port extensions on.
CalFileRecord ListedFile(int kind, int mode) {
    CalFileRecord r;
    r.InstrumentKind = kind;
    r.Mode = mode;
    // Only kinds below -1 carry a plug-in name; for kind 2, which the tests pass, it stays empty.
    r.PluginName = kind < -1 ? "fakevna" : "";
    // The point count has to agree with the length of each path's thru values and of the frequency
    // list, six in each case.
    r.NPoints = 6;
    r.SweepType = 3;
    r.Unit = 1;
    r.FStart = 1000;
    r.FStop = 6000;
    r.ModelWord = 1;
    r.CalExtModelExpr = {"1", "-1", "0"};
    r.PortExtOn = true;
    r.PortExtDelay1 = 2e-10;
    for (calibration::CalFilePath& p : r.Paths) {
        // The same single bit is set as measured and active in each path, matching the one
        // standard that is filled in.
        p.Measured = p.Active = 16;
        p.Thru = Values(6, 0.9);
    }
    r.FreqList = {1e3, 2e3, 3e3, 4e3, 5e3, 6e3};
    r.BorderList = {1, 3};
    // One value for each of the three rows that the two borders make; with another count the
    // values would be ignored. The last differs, so a mix-up of rows shows.
    r.RowValues = {1e3, 1e3, 1e6};
    return r;
}

// Runs the loader against real dialogs, with a recording sweep window, recording commands and
// scripted prompts in place of the main window and the user. The shared state is reset before the
// dialogs are created, and each test then changes only what it needs.
class CalFileApply : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = testenv::UseFreshProgramFolder();
        sweeptest::WorkedExample();
        calibration::kit() = calibration::CalKit{};
        calibration::portExtension() = calibration::PortExtension{};
        core::mainWindow() = core::MainWindowState{};
        // The program counts as already running, so a command that sees the start-up flag can only
        // have got it from the loader.
        core::mainWindow().FirstFormCreate = false;
        setup::sweepSettings() = setup::SweepSettingsState{};
        core::InstrumentSettings& s = core::instrumentSettings();
        s.InstrumentKind = 2;
        s.ControlMode = 2;
        // Three points here and unit 2 below differ from the listed file's six points and unit 1,
        // so the test can tell that the file's settings arrived.
        s.ZELK_NPoints = 3;
        engine::sweepGrid().fUnit = 2;
        engine::SetSweepWindow(&window_);
        display::CreateFormAx();
        setup::CreateFormSettings();
        setup::CreateFormSA();
        setup::CreateFBXSweep();
        calibration::CreateFormPort();
        files::SetImportSweepCommands(&commands_);
        previous_ = core::SetPrompt(&prompt_);
    }
    void TearDown() override {
        // The prompt, the commands and the window are fixture members, so they are unregistered
        // here, before they are destroyed. The dialogs go in the reverse order of their creation.
        core::SetPrompt(previous_);
        files::SetImportSweepCommands(nullptr);
        calibration::DestroyFormPort();
        setup::DestroyFBXSweep();
        setup::DestroyFormSA();
        setup::DestroyFormSettings();
        display::DestroyFormAx();
        engine::SetSweepWindow(nullptr);
    }

    std::string folder_;
    LabelWindow window_;
    RecordingCommands commands_;
    core::ScriptedPrompt prompt_;
    core::Prompt* previous_ = nullptr;
};

// The whole file through the windows, in their order: the sweep type's command clears the
// calibration before the file's standards are stored, so they stay in effect.
TEST_F(CalFileApply, AListedSweepFileGoesThroughTheWindows) {
    const CalFileRecord r = ListedFile(2, 0);
    const std::string text = calibration::FormatCalFile(r);
    // The file is made by the program's own formatter, and the same text serves at the end as the
    // expected result of writing the loaded state again.
    testenv::WriteFile(folder_ + "listed.cal", text);
    ASSERT_TRUE(calibration::ReadCalFileKeepTiming(folder_ + "listed.cal"));

    const engine::MeasurementData& m = engine::measurement();
    EXPECT_EQ(setup::FormSettings()->EditNPts->text(), "6");
    EXPECT_EQ(m.NPoints, 6);
    EXPECT_EQ(core::instrumentSettings().ZELK_NPoints, 6);

    display::TFormAx* ax = display::FormAx();
    EXPECT_EQ(ax->ComboFU->currentIndex(), 1);
    // The fields show the limits in the chosen unit: 1000 reads as 1 and 6000 as 6, while FStart
    // and FStop keep the full values.
    EXPECT_EQ(ax->EditL->text(), "1");
    EXPECT_EQ(ax->EditR->text(), "6");
    EXPECT_EQ(engine::sweepGrid().fUnit, 1);
    EXPECT_EQ(m.FStart, 1000);
    EXPECT_EQ(m.FStop, 6000);

    EXPECT_TRUE(calibration::portExtension().PortExtOn);
    EXPECT_TRUE(calibration::FormPort()->CheckBox1->isChecked());
    EXPECT_TRUE(window_.ControlVisible("LabelDel"));

    // Exactly one command ran, and it saw the start-up flag set; the next check makes sure the
    // flag was taken back afterwards.
    EXPECT_EQ(commands_.calls, std::vector<std::string>{"listed starting"});
    EXPECT_FALSE(core::mainWindow().FirstFormCreate);
    EXPECT_EQ(m.SweepType, 3);
    EXPECT_EQ(m.Freq, r.FreqList);
    ASSERT_EQ(m.FListRanges.size(), 3u);
    // The third row begins after border 3, at index 4 of the frequency list, which holds 5e3.
    EXPECT_EQ(m.FListRanges[2].Start, 5e3);
    EXPECT_EQ(m.FListRanges[2].Points, 2);
    EXPECT_EQ(m.FListRanges[0].UnitScale, 1e3);
    EXPECT_EQ(m.FListRanges[2].UnitScale, 1e6);

    // One segment per row on the instrument.
    const engine::SweepUploadState& u = engine::sweepUpload();
    ASSERT_EQ(u.USBSegments.size(), 3u);
    EXPECT_EQ(u.USBSegments[1].Count, 2);
    EXPECT_TRUE(u.SweepSetupChanged);

    const calibration::CalibrationData& c = calibration::cal();
    // The bits are checked after the command has run, which cleared the calibration; they survive
    // only if the standards are stored later.
    EXPECT_EQ(c.CalMeasured[0], 16);
    EXPECT_EQ(c.CalActive[2], 16);
    // Point 5 is 0.9 + 5 * 0.01 = 0.95. The comparison is exact, so the expected number is parsed
    // from its decimal text as the file's value is, not computed, which could differ in the last
    // bit.
    EXPECT_EQ(c.CalThru[2][5].Re, std::stod("9.50000000000000E-0001"));

    // Written again, the file is the same.
    EXPECT_EQ(calibration::FormatCalFile(calibration::CaptureCalFile(r.Comment)), text);
    EXPECT_EQ(prompt_.records().size(), 0u);
}

// The port extensions switched off by a file take the label down; a linear file runs the
// linear command; a sweep type outside 1..3 runs none.
TEST_F(CalFileApply, SwitchAndSweepTypeFollowTheFile) {
    // The label is shown first, because the recording window also reports a label hidden that was
    // never set.
    calibration::SetCalFilePortExtensions(true);
    ASSERT_TRUE(window_.ControlVisible("LabelDel"));
    CalFileRecord r = ListedFile(2, 0);
    r.SweepType = 1;
    r.PortExtOn = false;
    // A linear sweep has no rows, so the borders and row values of the listed record are removed
    // along with its type.
    r.BorderList.clear();
    r.RowValues.clear();
    calibration::ApplyCalFile(r);
    EXPECT_FALSE(window_.ControlVisible("LabelDel"));
    EXPECT_FALSE(calibration::FormPort()->CheckBox1->isChecked());
    EXPECT_EQ(commands_.calls, std::vector<std::string>{"linear starting"});
    EXPECT_EQ(engine::measurement().SweepType, 1);
    // The linear sweep needs a single segment, against three for the listed file.
    EXPECT_EQ(engine::sweepUpload().USBSegments.size(), 1u);

    commands_.calls.clear();
    // 0 and 4 lie just outside the valid range on either side; besides running no command, they
    // must leave the type at the 1 set by the file.
    calibration::SetCalFileSweepType(0);
    calibration::SetCalFileSweepType(4);
    EXPECT_TRUE(commands_.calls.empty());
    EXPECT_EQ(engine::measurement().SweepType, 1);
}

// The point count goes through the window of the analyzer and mode that runs; a plug-in's
// count is set directly.
TEST_F(CalFileApply, PointCountThroughTheAnalyzersOwnWindow) {
    struct Case {
        const char* name;
        int kind, mode;
        // A function rather than a widget pointer, so the dialog is looked up when the check runs.
        // It is null for the plug-in, where only the measurement's own count is compared.
        QLineEdit* (*field)();
    };
    const Case cases[] = {
        {"own instrument", 2, 0, [] { return setup::FormSettings()->EditNPts; }},
        {"spectrum analyser", 2, 3, [] { return setup::FormSA()->EditNPts; }},
        {"Brix hardware", -1, 0, [] { return setup::FBXSweep()->EditNPts; }},
        {"plug-in", -3, 0, nullptr},
    };
    int n = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::InstrumentSettings& s = core::instrumentSettings();
        s.InstrumentKind = c.kind;
        s.ZELK_Mode = c.mode;
        // Each case gets a new count, 8 to 11, so neither the measurement nor a field can pass
        // with a number left by the case before.
        ++n;
        calibration::SetCalFilePointCount(n);
        EXPECT_EQ(engine::measurement().NPoints, n);
        if (c.field) {
            EXPECT_EQ(c.field()->text(), QString::number(n));
        }
    }
}

// While the program starts the segment table waits for the instrument; other analyzers and
// the parallel port have none.
TEST_F(CalFileApply, SegmentTableOnlyForTheOwnInstrumentOnUsb) {
    engine::SweepUploadState& u = engine::sweepUpload();
    // Cleared by hand, so that a table found later must come from the call under test.
    u.USBSegments.clear();
    u.SweepSetupChanged = false;
    core::mainWindow().FirstFormCreate = true;
    calibration::RebuildCalFileSegments();
    EXPECT_TRUE(u.USBSegments.empty());
    // The table stays empty during start-up, but the change is still marked, unlike in the cases
    // below, where the flag stays down as well.
    EXPECT_TRUE(u.SweepSetupChanged);
    core::mainWindow().FirstFormCreate = false;
    // The first two pairs change only the analyzer kind and keep control mode 2; the last keeps
    // the own instrument and changes only the control mode. Each condition is thus tested alone.
    for (auto [kind, controlMode] : {std::pair{-1, 2}, std::pair{-3, 2}, std::pair{2, 1}}) {
        core::instrumentSettings().InstrumentKind = kind;
        core::instrumentSettings().ControlMode = controlMode;
        u.SweepSetupChanged = false;
        calibration::RebuildCalFileSegments();
        EXPECT_TRUE(u.USBSegments.empty()) << kind << " " << controlMode;
        EXPECT_FALSE(u.SweepSetupChanged) << kind << " " << controlMode;
    }
    core::instrumentSettings().InstrumentKind = 2;
    core::instrumentSettings().ControlMode = 2;
    calibration::RebuildCalFileSegments();
    // With both conditions met the same call fills the table, which shows that the empty results
    // above came from the settings and not from the sweep.
    EXPECT_EQ(engine::sweepUpload().USBSegments.size(), 1u);
}

} // namespace
