// The window "Sweep Frequency List Editor" driven through its controls: creation from
// "FList.csv" or the sweep, the close that refuses a faulty list and applies a valid one to the
// sweep dialog, the axis dialog and the sweep, the calibration kept or dropped by the 0.1 Hz
// rule, the file commands, the grid commands, the remote-control path and the column widths.

#include "calibration/cal_data.h"
#include "calibration/full_cal_dialog.h"
#include "core/common_settings.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/program_state.h"
#include "core/prompt.h"
#include "core/settings_file.h"
#include "core/window_positions.h"
#include "display/frequency_axis_dialog.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "files/dialogs.h"
#include "files/frequency_list.h"
#include "files/frequency_list_editor.h"
#include "files/services.h"
#include "setup/sweep_settings_dialog.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace files;

namespace {

// Cells stand in the order start, stop, unit, number of points. The first segment gives 1 to 4 MHz
// in steps of 1, the second 10, 20 and 30 MHz, together 7 points.
const FListRows kTwoSegments = {{"1", "4", "MHz", "4"}, {"10", "30", "MHz", "3"}};
const std::vector<double> kTwoSegmentPoints = {1e6, 2e6, 3e6, 4e6, 10e6, 20e6, 30e6};

// The editor with the sweep settings and the axis dialog beside it, on an own instrument under
// USB control (not open: nothing is uploaded), a listed sweep of 11 points.
class ListEditor : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testenv::UseFreshProgramFolder();
        sweeptest::ResetSweepState();
        core::mainWindow() = core::MainWindowState{};
        core::mainWindow().FirstFormCreate = false;
        core::program().RemoteMode = false;
        core::windowPositions() = core::WindowPositionTable{};
        frequencyList() = FrequencyListState{};
        frequencyListEditorSettings() = FrequencyListEditorSettings{};
        setup::sweepSettings() = setup::SweepSettingsState{};
        // The type and both point counts are set before AllocateSweepArrays, so the arrays and the
        // dialogs created after them start from the same 11 points.
        engine::MeasurementData& m = engine::measurement();
        m.SweepType = 3;
        m.NPoints = 11;
        core::instrumentSettings().ZELK_NPoints = 11;
        engine::AllocateSweepArrays();
        display::CreateFormAx();
        setup::CreateFormSettings();
    }
    // The editor goes first because closing it writes to the sweep and axis dialogs. The
    // calibration dialog is created by a single test, but its destruction is requested here for
    // the whole fixture, so it is also gone when that test stops at a failed ASSERT.
    void TearDown() override {
        DestroyFFList();
        calibration::DestroyFormCalFull();
        setup::DestroyFormSettings();
        display::DestroyFormAx();
        core::program().RemoteMode = false;
    }

    TFFList& Create() {
        CreateFFList();
        return *FFList();
    }
    // Writes only the rows given and leaves those below as they are; a test that needs a shorter
    // list has to clear the grid first. SetCell takes the column and then the row counted from 1,
    // with column 0 reserved for the row numbers.
    static void SetRows(TFFList& f, const FListRows& rows) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            f.SetCell(1, r, rows[i].Start);
            f.SetCell(2, r, rows[i].Stop);
            f.SetCell(3, r, rows[i].Unit);
            f.SetCell(4, r, rows[i].Points);
        }
    }
    // Puts the same value into the four entries that CalibrationKept looks at, then brings the
    // calibration schemes in line with them.
    static void SetCalibration() {
        calibration::CalibrationData& c = calibration::cal();
        c.CalActive[0] = c.CalMeasured[0] = c.CalActive[2] = c.CalMeasured[2] = 7;
        calibration::UpdateCalSchemes(c);
    }
    static bool CalibrationKept() {
        const calibration::CalibrationData& c = calibration::cal();
        return c.CalActive[0] == 7 && c.CalMeasured[0] == 7 && c.CalActive[2] == 7 &&
               c.CalMeasured[2] == 7;
    }
    static std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

    std::string folder;
};

// ---- creation ------------------------------------------------------------------------------

TEST_F(ListEditor, WithoutAListFileRowOneTakesTheSweep) {
    // With no "FList.csv" in the fresh folder, the sweep of 1 to 60 MHz with 11 points becomes the
    // single segment, both in the grid and in FListRanges.
    TFFList& f = Create();
    EXPECT_EQ(f.windowTitle().toStdString(), "Sweep Frequency List Editor");
    EXPECT_EQ(f.RowCount(), kFListGridRows);
    EXPECT_EQ(f.GridRows()[0], (FListRow{"1", "60", "MHz", "11"}));
    EXPECT_EQ(f.Cell(1, 2), "");
    // Column 0 numbers the rows; the header row names the columns.
    EXPECT_EQ(f.StringGrid1->item(19, 0)->text().toStdString(), "20");
    EXPECT_EQ(f.StringGrid1->horizontalHeaderItem(4)->text().toStdString(), "# points");
    const engine::TAFList& t = engine::measurement().FListRanges;
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Start, 1e6);
    EXPECT_EQ(t[0].Stop, 60e6);
    EXPECT_EQ(t[0].Points, 11);
    EXPECT_EQ(t[0].UnitScale, 1e6);
    EXPECT_EQ(frequencyList().FListFreqs.size(), 11u);
    // The window's rectangle before the settings give one.
    EXPECT_EQ(f.width(), 640);
    EXPECT_EQ(f.height(), 480);
}

TEST_F(ListEditor, CreationReadsTheListFileOfTheProgramFolder) {
    // The first line uses commas, the others blanks and a tab, and both forms have to be read. The
    // 24 added lines are segments of one point, with start equal to stop, which gives 25 segments
    // and 3 + 24 = 27 points.
    std::string text = "1,2,MHz,3\r\n";
    for (int i = 0; i < 24; ++i)
        text += std::to_string(10 + i) + " " + std::to_string(10 + i) + "\tkHz 1\r\n";
    testenv::WriteFile(folder + "FList.csv", text);
    TFFList& f = Create();
    // A file longer than the grid: the grid grows to hold every line.
    EXPECT_EQ(f.RowCount(), 25);
    EXPECT_EQ(f.GridRows()[24], (FListRow{"33", "33", "kHz", "1"}));
    EXPECT_EQ(f.StatusText(), "");
    const engine::MeasurementData& m = engine::measurement();
    EXPECT_EQ(m.FListRanges.size(), 25u);
    // BorderList holds the index of the last point before each joint. 25 segments have 24 joints,
    // and the first segment of 3 points ends at index 2.
    EXPECT_EQ(m.BorderList.size(), 24u);
    EXPECT_EQ(m.BorderList.front(), 2);
    EXPECT_EQ(frequencyList().FListFreqs.size(), 27u);
    EXPECT_EQ(frequencyList().FListFreqs.back(), 33e3);
}

TEST_F(ListEditor, AFaultyListFileLeavesItsMessageAndTheSweep) {
    testenv::WriteFile(folder + "FList.csv", "1,2,MHz,3\r\n1,2,MHzz,3\r\n");
    engine::measurement().FListRanges = {{5e6, 6e6, 2, 1e6}};
    const std::vector<double> freq = engine::measurement().Freq;
    TFFList& f = Create();
    EXPECT_EQ(f.StatusText(), "Input error in Line 2!");
    EXPECT_EQ(engine::measurement().FListRanges.size(), 1u);
    EXPECT_EQ(engine::measurement().FListRanges[0].Start, 5e6);
    EXPECT_TRUE(frequencyList().FListFreqs.empty());
    EXPECT_EQ(engine::measurement().Freq, freq);
    // The rows stay as read.
    EXPECT_EQ(f.GridRows()[1], (FListRow{"1", "2", "MHzz", "3"}));
}

// ---- closing -------------------------------------------------------------------------------

TEST_F(ListEditor, AFaultyRowKeepsTheWindowOpenOnThatRow) {
    TFFList& f = Create();
    const engine::MeasurementData& m = engine::measurement();
    const std::vector<double> freqList = m.FreqList;
    // The expected row is the first faulty one, counted from 1. Repeating a valid segment is no
    // fault, whereas a blank start, an unknown unit or a count of 0 is.
    struct Case {
        FListRows rows;
        int row;
    } cases[] = {
        {{{"1", "2", "MHz", "3"}, {"1", "2", "MHz", "3"}, {"1", "2", "MHzz", "3"}}, 3},
        {{{" ", "2", "MHz", "3"}}, 1},
        {{{"1", "2", "MHz", "3"}, {"1", "2", "MHz", "0"}}, 2},
        {{{"", "", "", ""}}, 1}, // no segment at all
    };
    for (const Case& c : cases) {
        f.show(); // the grid shows the sweep's segments
        f.Clearlist1Click();
        SetRows(f, c.rows);
        // Moves the current cell away, so the jump to the start column of the faulty row is seen
        // to come from the refused close.
        f.StringGrid1->setCurrentCell(10, 3);
        f.close();
        EXPECT_TRUE(f.isVisible()) << c.row;
        EXPECT_FALSE(f.Accepted);
        EXPECT_EQ(f.StatusText(), "Input error in Line " + std::to_string(c.row) + "!");
        EXPECT_EQ(f.StringGrid1->currentRow(), c.row - 1);
        EXPECT_EQ(f.StringGrid1->currentColumn(), 1);
        EXPECT_EQ(m.NPoints, 11);
        EXPECT_EQ(m.FreqList, freqList);
        EXPECT_EQ(m.FListRanges.size(), 1u) << "the sweep's segments stay";
        // hide does not go through the close check that has just refused. Without it the window
        // would still be visible and the next show would not refill the grid.
        f.hide();
    }
}

TEST_F(ListEditor, AnAcceptedCloseAppliesTheList) {
    // The accepted close has to reach the sweep dialog, the axis dialog, the measurement data, the
    // window table and the redraw flag. The checks therefore cover the seven points in each of
    // these places and not only in the editor.
    TFFList& f = Create();
    f.show();
    SetRows(f, kTwoSegments);
    f.move(30, 40);
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.Accepted);
    EXPECT_EQ(f.StatusText(), "");
    const engine::MeasurementData& m = engine::measurement();
    EXPECT_EQ(Text(setup::FormSettings()->EditNPts), "7");
    EXPECT_EQ(m.NPoints, 7);
    EXPECT_EQ(Text(display::FormAx()->EditL), "1");
    EXPECT_EQ(Text(display::FormAx()->EditR), "30");
    EXPECT_EQ(m.FStart, 1e6);
    EXPECT_EQ(m.FStop, 30e6);
    EXPECT_EQ(m.FreqList, frequencyList().FListFreqs);
    EXPECT_EQ(m.FreqList, kTwoSegmentPoints);
    EXPECT_EQ(m.Freq, kTwoSegmentPoints);
    // The first segment has 4 points, so its last point has index 3, the one joint in this list.
    EXPECT_EQ(m.BorderList, std::vector<int>{3});
    ASSERT_EQ(m.FListRanges.size(), 2u);
    EXPECT_EQ(m.FListRanges[1].Start, 10e6);
    EXPECT_EQ(m.FListRanges[1].UnitScale, 1e6);
    EXPECT_EQ(core::windowPositions()["FFL"].Left, f.x());
    EXPECT_EQ(core::windowPositions()["FFL"].Width, f.width());
    EXPECT_TRUE(core::mainWindow().RedrawRequest);

    // The start and stop texts are in the display unit.
    engine::sweepGrid().fUnit = 1;
    f.show();
    f.close();
    EXPECT_EQ(Text(display::FormAx()->EditL), "1000");
    EXPECT_EQ(Text(display::FormAx()->EditR), "30000");
    EXPECT_EQ(m.FStop, 30e6);
}

TEST_F(ListEditor, ShowingRefillsTheGridFromTheSweepsSegments) {
    TFFList& f = Create();
    // UnitScale decides the unit text and the divisor: 150e3 with scale 1e3 shows as "150" kHz.
    // The junk typed into three rows must be gone after show, also in row 3, for which there is no
    // segment.
    engine::measurement().FListRanges = {{150e3, 250e3, 3, 1e3}, {1e9, 2e9, 2, 1e9}};
    SetRows(f, {{"x", "y", "z", "w"}, {"x", "y", "z", "w"}, {"x", "y", "z", "w"}});
    f.show();
    const FListRows rows = f.GridRows();
    EXPECT_EQ(rows[0], (FListRow{"150", "250", "kHz", "3"}));
    EXPECT_EQ(rows[1], (FListRow{"1", "2", "GHz", "2"}));
    EXPECT_EQ(rows[2], FListRow{});
    EXPECT_EQ(f.StringGrid1->rowHeight(5), f.StringGrid1->rowHeight(0));
    f.close();

    // A list longer than the grid (from the importer or a calibration file) grows it.
    engine::measurement().FListRanges.assign(30, {1e6, 1e6, 1, 1e6});
    f.show();
    EXPECT_EQ(f.RowCount(), 30);
    EXPECT_EQ(f.Cell(1, 30), "1");
    f.close();
    EXPECT_EQ(engine::measurement().NPoints, 30);
    // The grid never shrinks.
    engine::measurement().FListRanges.resize(2);
    f.show();
    EXPECT_EQ(f.RowCount(), 30);
    f.close();
}

TEST_F(ListEditor, TooManyPointsForTheInstrumentAreRefused) {
    TFFList& f = Create();
    f.show();
    const engine::TAFList before = engine::measurement().FListRanges;
    // 60000 + 5001 is 65001, one above the limit. Both rows are valid taken alone, so the refusal
    // comes from the sum and names no row.
    SetRows(f, {{"1", "2", "MHz", "60000"}, {"3", "4", "MHz", "5001"}});
    f.close();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.StatusText(), "Not an allowed number of datapoints! 1<=n<=65000");
    EXPECT_EQ(engine::measurement().NPoints, 11);
    EXPECT_EQ(engine::measurement().FListRanges.size(), before.size());
    EXPECT_EQ(engine::measurement().FListRanges[0].Stop, before[0].Stop);
    // One point fewer fits.
    f.SetCell(4, 2, "5000");
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(engine::measurement().NPoints, 65000);
}

TEST_F(ListEditor, TheCalibrationFollowsTheTenthOfAHertzRule) {
    // Created before the editor, so that its check box can follow when a close drops the
    // calibration.
    calibration::CreateFormCalFull();
    TFFList& f = Create();
    engine::MeasurementData& m = engine::measurement();
    // Three one-point segments; the middle one moves (start and stop of the sweep stay).
    const auto rows = [](const std::string& middle) {
        return FListRows{{"1000000", "1000000", "Hz", "1"},
                         {middle, middle, "Hz", "1"},
                         {"3000000", "3000000", "Hz", "1"}};
    };
    f.show();
    SetRows(f, rows("2000000"));
    f.close();
    ASSERT_FALSE(f.isVisible());
    ASSERT_EQ(m.Freq, (std::vector<double>{1e6, 2e6, 3e6}));
    // A plot data space on its own grid.
    m.PlotSpaces[1] = {{1e6, {1, 0}}, {3e6, {3, 0}}};

    struct Case {
        const char* middle;
        bool kept;
    } cases[] = {{"2000000", true}, {"2000000.05", true}, {"2000000.2", false}};
    // The cases build on one another, as each starts from the frequencies the one before accepted.
    // The last step is 0.2 Hz from 2000000 or 0.15 Hz from 2000000.05, above the 0.1 Hz limit
    // either way, while 0.05 Hz stays below it.
    for (const Case& c : cases) {
        SetCalibration();
        calibration::UpdateCalStatus(false);
        // Makes sure the indicator is set before the close; otherwise an unchecked box afterwards
        // would prove nothing.
        ASSERT_TRUE(calibration::FormCalFull()->CheckRCal->isChecked());
        // Block 24 is Plot 2, so with 3 points this is entry 24 * 3 + 1 = 73, its middle point. It
        // is cleared so that the value found later must have been written by the close.
        m.DataSpaces[static_cast<size_t>(24 * m.NPoints + 1)] = {};
        f.show(); // activation: the sweep's frequencies as they are
        SetRows(f, rows(c.middle));
        f.close();
        ASSERT_FALSE(f.isVisible()) << c.middle;
        EXPECT_EQ(CalibrationKept(), c.kept) << c.middle;
        // The indicators follow.
        EXPECT_EQ(calibration::FormCalFull()->CheckRCal->isChecked(), c.kept) << c.middle;
        if (!c.kept) {
            EXPECT_EQ(m.Freq[1], 2000000.2);
            // Plot 2 is laid anew onto the grid: 2.0000002 MHz lies between its points.
            EXPECT_NEAR(m.DataSpaces[static_cast<size_t>(24 * m.NPoints + 1)].Re, 2.0000002, 1e-9);
        }
    }
}

// ---- remote control and the modal show ----------------------------------------------------

TEST_F(ListEditor, RemoteControlAppliesTheRowsWithoutShowingTheWindow) {
    TFFList& f = Create();
    core::program().RemoteMode = true;
    engine::MeasurementData& m = engine::measurement();
    // The caller sets the segments directly and the editor takes its rows from them, so the list
    // goes through the same check as a typed one.
    m.FListRanges = {{1e6, 4e6, 4, 1e6}, {10e6, 30e6, 3, 1e6}};
    EXPECT_TRUE(ShowFrequencyListEditor());
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(m.NPoints, 7);
    EXPECT_EQ(m.FreqList, kTwoSegmentPoints);
    EXPECT_EQ(m.FStop, 30e6);

    // A faulty list answers False and leaves the sweep as it was.
    m.FListRanges = {{1e6, 2e6, 5, 1e6}, {3e6, 4e6, 0, 1e6}};
    EXPECT_FALSE(ShowFrequencyListEditor());
    EXPECT_EQ(f.StatusText(), "Input error in Line 2!");
    EXPECT_EQ(m.NPoints, 7);
    EXPECT_EQ(m.FreqList, kTwoSegmentPoints);
    EXPECT_EQ(m.FListRanges.size(), 2u);
}

TEST_F(ListEditor, TheModalShowReturnsWhenAListIsAccepted) {
    TFFList& f = Create();
    bool shown = false;
    // ShowFrequencyListEditor blocks until the window closes, so the typing has to be queued
    // beforehand. The timer fires once the modal event loop runs, when the window is already
    // visible.
    QTimer::singleShot(0, &f, [&] {
        shown = f.isVisible();
        SetRows(f, {{"1", "1", "GHz", "1"}, {"", "", "", ""}});
        f.ExitEditor1->trigger();
    });
    // Only a guard: a window still open after it fails the test instead of hanging it.
    QTimer::singleShot(5000, &f, [&] { f.done(QDialog::Rejected); });
    EXPECT_TRUE(ShowFrequencyListEditor());
    EXPECT_TRUE(shown);
    EXPECT_EQ(engine::measurement().NPoints, 1);
    EXPECT_EQ(engine::measurement().FreqList, std::vector<double>{1e9});
    ASSERT_TRUE(setup::FormSettings());
    EXPECT_EQ(Text(setup::FormSettings()->EditNPts), "1");
}

TEST_F(ListEditor, EscapeClosesThroughTheCheck) {
    TFFList& f = Create();
    f.show();
    SetRows(f, {{"1", "2", "MHz", "x"}});
    QTest::keyClick(f.StringGrid1, Qt::Key_Escape);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.StatusText(), "Input error in Line 1!");
    // A cell being edited holds what was typed so far.
    f.StringGrid1->setCurrentCell(0, 4);
    f.StringGrid1->editItem(f.StringGrid1->item(0, 4));
    QLineEdit* editor = f.StringGrid1->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "5");
    // Escape normally makes Qt discard what was typed into a cell. Here the text has to reach the
    // grid before the check, otherwise the old "x" would be refused again; with the 5 the list is
    // valid and the window closes.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(engine::measurement().NPoints, 5);
}

// ---- files ---------------------------------------------------------------------------------

TEST_F(ListEditor, FileCommandsKeepTheLastFileChosen) {
    // The prompt is declared before the scope that installs it, so it outlives that scope. Each
    // queued name answers one dialog, an empty one stands for Cancel.
    core::ScriptedPrompt p;
    core::ScopedPrompt scope(p);
    TFFList& f = Create();
    const std::string a = folder + "a.csv", b = folder + "b.csv";
    testenv::WriteFile(b, "5\t6 kHz,7\r\n");

    SetRows(f, kTwoSegments);
    p.queueFile(a);
    f.SaveAs1Click();
    EXPECT_EQ(testenv::ReadFile(a), "1,4,MHz,4\r\n10,30,MHz,3\r\n");
    ASSERT_FALSE(p.records().empty());
    EXPECT_EQ(p.records().back().file.filter, "comma separated files (*.csv)|*.csv");
    EXPECT_EQ(p.records().back().file.defaultExt, "csv");

    // The file mixes a tab, a blank and a comma as separators. Opening it replaces the whole grid,
    // so the second segment typed before is gone, and makes it the file that Save writes to
    // without asking.
    p.queueFile(b);
    f.Open1Click();
    EXPECT_EQ(f.GridRows()[0], (FListRow{"5", "6", "kHz", "7"}));
    EXPECT_EQ(f.Cell(1, 2), "");
    f.SetCell(4, 1, "8");
    f.Save1Click();
    EXPECT_EQ(testenv::ReadFile(b), "5,6,kHz,8\r\n");
    EXPECT_EQ(testenv::ReadFile(a), "1,4,MHz,4\r\n10,30,MHz,3\r\n");

    // Cancelled dialogs and a missing file change nothing.
    p.queueFile("");
    f.Open1Click();
    p.queueFile("");
    f.SaveAs1Click();
    EXPECT_EQ(f.FListFileName, b);
    // The rows stay, but the chosen name is taken over although the file does not exist: the Save
    // further down creates it.
    p.queueFile(folder + "missing.csv");
    f.Open1Click();
    EXPECT_EQ(f.GridRows()[0], (FListRow{"5", "6", "kHz", "8"}));

    // An empty grid saves as one line of three commas.
    f.Clearlist1Click();
    f.Save1Click();
    EXPECT_EQ(testenv::ReadFile(folder + "missing.csv"), ",,,\r\n");
    EXPECT_EQ(f.Cell(1, 1), "");
    EXPECT_EQ(f.StringGrid1->item(0, 0)->text().toStdString(), "1");
}

TEST_F(ListEditor, SaveWithoutAFileAsksForOne) {
    core::ScriptedPrompt p;
    core::ScopedPrompt scope(p);
    TFFList& f = Create();
    p.queueFile(folder + "first.csv");
    f.Save1Click();
    EXPECT_EQ(testenv::ReadFile(folder + "first.csv"), "1,60,MHz,11\r\n");
    EXPECT_EQ(f.FListFileName, folder + "first.csv");
    // A file that cannot be written is reported; nothing else changes.
    f.FListFileName = folder + "no/such/folder/x.csv";
    f.Save1Click();
    ASSERT_FALSE(p.records().empty());
    EXPECT_EQ(p.records().back().kind, core::ScriptedPrompt::Kind::Message);
    EXPECT_NE(p.records().back().message.text.find("x.csv"), std::string::npos);
}

TEST_F(ListEditor, TheExitAutosaveRewritesTheListFileByteForByte) {
    // Odd spellings on purpose: a lower-case unit, an empty unit, an exponent and a start above
    // the stop. The file must come back as the cell texts stand, not as numbers formatted anew.
    const std::string text = "1,2,MHz,3\r\n10,1,khz,10\r\n0.5,2.5E3,,1\r\n";
    testenv::WriteFile(folder + "FList.csv", text);
    Create();
    ASSERT_TRUE(WriteFrequencyList(folder + "FList.csv"));
    EXPECT_EQ(testenv::ReadFile(folder + "FList.csv"), text);
    DestroyFFList();
    // The rows live in the editor's grid, so without an editor there is nothing to write and the
    // answer is false.
    EXPECT_FALSE(WriteFrequencyList(folder + "FList.csv"));
}

// ---- grid commands -------------------------------------------------------------------------

TEST_F(ListEditor, InsertAndDeleteLineAtTheRowPressedLast) {
    TFFList& f = Create();
    f.show();
    const FListRows three = {{"1", "1", "", "1"}, {"2", "2", "", "2"}, {"3", "3", "", "3"}};
    SetRows(f, three);
    f.SetCell(1, 20, "last");

    // A press on row 2 (through the grid's viewport).
    const QRect cell = f.StringGrid1->visualRect(f.StringGrid1->model()->index(1, 2));
    QTest::mousePress(f.StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    f.insertline1Click();
    FListRows rows = f.GridRows();
    EXPECT_EQ(rows[0], three[0]);
    EXPECT_EQ(rows[1], FListRow{});
    EXPECT_EQ(rows[2], three[1]);
    EXPECT_EQ(rows[3], three[2]);
    EXPECT_EQ(f.Cell(1, 20), "") << "the last row drops off the end";

    // The row pressed last is still row 2, so this removes the blank row just inserted and moves
    // the others back up. A blank row fills the end, since "last" was lost with the insertion.
    f.deleteline1Click();
    rows = f.GridRows();
    EXPECT_EQ(rows[1], three[1]);
    EXPECT_EQ(rows[2], three[2]);
    EXPECT_EQ(rows[19], FListRow{});

    // A press on the header row: both commands do nothing.
    QTest::mousePress(f.StringGrid1->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(5, 5));
    f.insertline1Click();
    f.deleteline1Click();
    EXPECT_EQ(f.GridRows(), rows);

    f.Clearlist1Click();
    EXPECT_EQ(f.GridRows(), FListRows(20));
    EXPECT_EQ(f.StringGrid1->item(2, 0)->text().toStdString(), "3");
}

// ---- settings ------------------------------------------------------------------------------

TEST_F(ListEditor, ColumnWidthsComeFromAndGoToTheCommonSettings) {
    core::CommonSettings c;
    // Registered before the editor exists. The settings reach the grid when they are read and
    // fetch its widths when they are written.
    RegisterFrequencyListSettings(c);
    TFFList& f = Create();
    EXPECT_EQ(f.StringGrid1->columnWidth(0), 50);
    EXPECT_EQ(f.StringGrid1->columnWidth(1), 104);

    // Read: the grid takes the widths at once; a malformed width keeps the one before.
    core::SettingsReader r;
    // Columns 1 and 3 are not mentioned and -5 is no usable width, so column 4 keeps its 104.
    core::OpenTextFromBuffer(r, "FListColWidth0=30\r\nFListColWidth2=150\r\nFListColWidth4=-5\r\n");
    c.Read(r);
    EXPECT_EQ(f.StringGrid1->columnWidth(0), 30);
    EXPECT_EQ(f.StringGrid1->columnWidth(2), 150);
    EXPECT_EQ(f.StringGrid1->columnWidth(4), 104);

    // Written: the widths the user left.
    f.StringGrid1->setColumnWidth(3, 77);
    const std::string text = c.Text();
    for (const char* line : {"FListColWidth0=30\r\n", "FListColWidth2=150\r\n",
                             "FListColWidth3=77\r\n", "FListColWidth4=104\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

} // namespace
