// The main window's option handlers on a headless window: the "=>" copy between data spaces,
// the transmit-level track bar, the frequency labels and their unit pop-up, dropped files, the
// wheel increment and screen saver items, and the calibration switch-off items.

#include "app/form_main.h"
#include "app/main_option_handlers.h"
#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/cal_settings_dialog.h"
#include "calibration/cal_status.h"
#include "calibration/kit_expressions.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "display/dialogs.h"
#include "display/frequency_axis_dialog.h"
#include "display/markers.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "tests/app/created_main_window.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace core;

namespace {

// Eleven points keep i / 100.0 at 0.10 or less, so in a fill value such as 27.03 the whole part
// names the block and the fraction names the point.
constexpr int kPoints = 11;

// Gives the handlers a created window, a grid of kPoints points and data spaces whose values name
// their own origin. After a copy, a block therefore tells which source it was filled from.
class OptionHandlers : public CreatedMainWindow {
protected:
    // The point count is set before AllocateSweepArrays and the fill comes after it, because Block
    // points into the DataSpaces storage.
    void SetUp() override {
        CreatedMainWindow::SetUp();
        engine::MeasurementData& m = engine::measurement();
        m.NPoints = kPoints;
        m.SweepType = 1;
        // Eleven evenly spaced points over this range lie 1 MHz apart.
        m.FStart = 1e6;
        m.FStop = 11e6;
        engine::AllocateSweepArrays();
        // The imaginary part is the negated real part, so a copy that lost a sign or took one part
        // twice would show. Block 27, point 3 holds 27.03 and -27.03.
        for (int b = 0; b < engine::kDataSpaceBlocks; ++b)
            for (int i = 0; i < kPoints; ++i)
                Block(b)[i] = {b + i / 100.0, -b - i / 100.0};
        savedGrid = engine::sweepGrid();
        // FrequencyLabelDoubleClick sets this flag, so it is cleared before each test.
        engine::sweepOutputs().AxisDialogPending = false;
        engine::sweepControl().SweepState = engine::kSweepIdle;
        answers.clear();
        // A text found later in the status bar then comes from the handler, not from the window's
        // creation.
        form->StatusBar1->clearMessage();
    }
    void TearDown() override {
        // The global pointer only borrows the dialog, so it is cleared before ax destroys it.
        display::dialogs().FormAx = nullptr;
        ax.reset();
        engine::sweepControl().SweepState = engine::kSweepIdle;
        engine::sweepUpload().USBTimingCode = 125;
        // Only the units and the screen saver mode are written back from savedGrid; a test that
        // changes another grid field has to restore it itself.
        engine::sweepGrid().fUnit = savedGrid.fUnit;
        engine::sweepGrid().cUnit = savedGrid.cUnit;
        engine::sweepGrid().sUnit = savedGrid.sUnit;
        engine::sweepGrid().Screensaver = savedGrid.Screensaver;
        CreatedMainWindow::TearDown();
    }
    // Block b starts at element b * kPoints, so block 27 starts at 297. The pointer holds only
    // until DataSpaces is resized or cleared.
    static TComplex* Block(int b) {
        return engine::measurement().DataSpaces.data() + static_cast<size_t>(b) * kPoints;
    }
    // Works through the real controls. The click runs the directly connected handler before it
    // returns, so a caller can check the blocks at once.
    void Copy(int from, int to) {
        form->ComboFrom->setCurrentIndex(from);
        form->ComboTo->setCurrentIndex(to);
        form->findChild<QPushButton*>(QStringLiteral("ButtonMem"))->click();
    }
    // Needed by the tests that reach the axis dialog or its units. The dialog is owned by ax and
    // registered in dialogs() before FormCreate runs.
    void CreateAxisDialog() {
        ax = std::make_unique<display::TFormAx>();
        display::dialogs().FormAx = ax.get();
        ax->FormCreate();
    }
    // The result is null when the window has no label of that name.
    QLabel* Label(const char* name) { return form->findChild<QLabel*>(QLatin1String(name)); }
    QAction* Action(const char* name) { return form->findChild<QAction*>(QLatin1String(name)); }

    engine::SweepGridState savedGrid;
    std::unique_ptr<display::TFormAx> ax;
};

// List positions and block numbers are different scales. In these cases sources 8 and 13 lie 19
// blocks higher, 16 and 22 map to themselves, and 23 and 28 lie 16 higher; targets 8, 9 and 16 lie
// 6 higher.
TEST_F(OptionHandlers, MemoryButtonCopiesBetweenBlocks) {
    struct Case {
        int from, to;  // list indexes
        int src, dest; // data-space blocks
    };
    const Case cases[] = {
        {0, 4, 0, 4},     // S21 => Mem 1
        {5, 0, 5, 0},     // Mem 2 => S21
        {8, 1, 27, 1},    // Cust1 => S11
        {13, 7, 32, 7},   // Cust6 => Mem 4
        {16, 9, 16, 15},  // s_13 => s_12
        {22, 8, 22, 14},  // s_33 => s_11
        {23, 16, 39, 22}, // Gate1 => s_33
        {28, 3, 44, 3},   // Gate6 => S22
    };
    for (const Case& c : cases) {
        // One point that breaks the target's own pattern has to be overwritten like its
        // neighbours.
        Block(c.dest)[3] = {};
        Copy(c.from, c.to);
        for (int i = 0; i < kPoints; ++i) {
            EXPECT_DOUBLE_EQ(Block(c.dest)[i].Re, c.src + i / 100.0) << c.from << "=>" << c.to;
            EXPECT_DOUBLE_EQ(Block(c.dest)[i].Im, -c.src - i / 100.0) << c.from << "=>" << c.to;
        }
        // Puts the target's own pattern back so that the cases do not depend on their order:
        // blocks 0 and 22 each serve as a source in one case and a target in another.
        for (int i = 0; i < kPoints; ++i)
            Block(c.dest)[i] = {c.dest + i / 100.0, -c.dest - i / 100.0};
    }
    EXPECT_FALSE(mainWindow().DataSpacesBusy);
    EXPECT_TRUE(mainWindow().RedrawRequest);
    // Source 29 is the noise entry and target 20 a plot. The next position of each list has no
    // block and gives a negative number, which cannot be mistaken for a block.
    EXPECT_EQ(MemSourceBlock(30), -2);
    EXPECT_EQ(MemTargetBlock(21), -100);
}

// The target's old values start at 4, outside the range, so a block left untouched fails here.
TEST_F(OptionHandlers, NoiseFillsTheTargetWithPartsInMinusOneToOne) {
    Copy(29, 4);
    bool varied = false;
    for (int i = 0; i < kPoints; ++i) {
        const TComplex v = Block(4)[i];
        EXPECT_GE(v.Re, -1.0);
        EXPECT_LT(v.Re, 1.0);
        EXPECT_GE(v.Im, -1.0);
        EXPECT_LT(v.Im, 1.0);
        // A constant fill would pass the range checks, so at least one later point has to differ
        // from point 0.
        if (i > 0 && v.Re != Block(4)[0].Re) varied = true;
    }
    EXPECT_TRUE(varied);
}

// A plot keeps its own frequencies and sweep type beside the values, and the copy also writes the
// plot's interpolated block, 23 + plot: block 23 for plot 0 and block 26 for plot 3.
TEST_F(OptionHandlers, PlotTargetsTakeTheGridAndAreInterpolated) {
    const engine::MeasurementData& m = engine::measurement();
    struct Case {
        int from, to, plot;
    };
    for (const Case c : {Case{1, 17, 0}, Case{29, 20, 3}}) {
        Copy(c.from, c.to);
        const engine::TMemArray& plot = m.PlotSpaces[static_cast<size_t>(c.plot)];
        // The loop below indexes the plot up to kPoints, so a wrong size has to stop the test
        // here.
        ASSERT_EQ(plot.size(), static_cast<size_t>(kPoints));
        EXPECT_EQ(m.PlotSweepType[static_cast<size_t>(c.plot)], 1);
        for (int i = 0; i < kPoints; ++i) {
            EXPECT_DOUBLE_EQ(plot[static_cast<size_t>(i)].Freq, m.Freq[static_cast<size_t>(i)]);
            // Noise has no expected value; for source 29 only the agreement between the plot and
            // its interpolated block is checked.
            if (c.from == 1) {
                EXPECT_DOUBLE_EQ(plot[static_cast<size_t>(i)].Value.Re, 1 + i / 100.0);
            }
            // On the same grid the interpolated block is the plot itself (the grid's first
            // point has no plot point below it and stays 0).
            if (i == 0) continue;
            EXPECT_DOUBLE_EQ(Block(23 + c.plot)[i].Re, plot[static_cast<size_t>(i)].Value.Re);
            EXPECT_DOUBLE_EQ(Block(23 + c.plot)[i].Im, plot[static_cast<size_t>(i)].Value.Im);
        }
    }
}

// The busy flag has to be down on this early way out too. Block must not be used after the clear,
// since there is no storage left to point into.
TEST_F(OptionHandlers, EmptyDataSpacesHaveNothingToSave) {
    engine::measurement().DataSpaces.clear();
    Copy(0, 4);
    EXPECT_EQ(form->StatusText(), "Nothing to save!");
    EXPECT_FALSE(mainWindow().DataSpacesBusy);
}

// Position 850 gives 16383. Position 650, 200 steps lower, gives a tenth of that, 1638.3, held as
// the whole number 1638.
TEST_F(OptionHandlers, TransmitLevelTrackBar) {
    InstrumentSettings& s = instrumentSettings();
    struct Case {
        int position, amp;
    };
    for (const Case c : {Case{850, 16383}, Case{650, 1638}, Case{0, 0}}) {
        // A slider signals only a changed value, so it is first put one step aside. For 850 the
        // step goes down, because a slider clamps a value above its maximum and 851 might then
        // already be 850.
        form->TrackTXL->setValue(c.position == 850 ? 849 : c.position + 1);
        form->TrackTXL->setValue(c.position);
        EXPECT_EQ(s.SigGenAmp, c.amp) << c.position;
    }
    s.SigGenAmp = 1234;
    // With this flag up a moved slider leaves the level alone; 1234 is a level that none of the
    // cases above produces.
    mainWindow().SuppressControlEvents = true;
    form->TrackTXL->setValue(700);
    mainWindow().SuppressControlEvents = false;
    EXPECT_EQ(s.SigGenAmp, 1234);
}

// Runs the conversion the other way, from level 1638 to position 650. The suppress flag has to be
// down again afterwards, or the user's next moves would be ignored.
TEST_F(OptionHandlers, ActivationSetsTheTrackBarFromTheLevel) {
    InstrumentSettings& s = instrumentSettings();
    s.IniComplete = true;
    s.SigGenAmp = 1638;
    form->FormActivate();
    EXPECT_EQ(form->TrackTXL->value(), engine::LevelToTrackPos(1638));
    EXPECT_EQ(form->TrackTXL->value(), 650);
    EXPECT_EQ(s.SigGenAmp, 1638); // set without acting as a user's move
    EXPECT_FALSE(mainWindow().SuppressControlEvents);
}

// Takes the three outcomes in turn: refused in zoom mode, held back during a sweep, dialog shown.
TEST_F(OptionHandlers, FrequencyLabelDoubleClick) {
    CreateAxisDialog();
    InstrumentSettings& s = instrumentSettings();
    auto& up = engine::sweepUpload();
    // Zoom mode: the text and nothing else.
    mainWindow().InZoom = true;
    // Cleared once for the whole test, so the flag seen at the end can only come from the third
    // double click.
    up.SweepSetupChanged = false;
    QTest::mouseDClick(Label("Labelfl"), Qt::LeftButton);
    EXPECT_EQ(form->StatusText(), "Not allowed in Zoom-Mode");
    EXPECT_FALSE(ax->isVisible());
    EXPECT_FALSE(up.SweepSetupChanged);
    mainWindow().InZoom = false;
    form->StatusBar1->clearMessage();
    // An uninterruptible sweep: only held for the sweep's end.
    s.InstrumentKind = 2;
    s.ControlMode = 2;
    up.USBTimingCode = 63;
    engine::sweepControl().SweepState = 1;
    QTest::mouseDClick(Label("Labelfr"), Qt::LeftButton);
    EXPECT_TRUE(engine::sweepOutputs().AxisDialogPending);
    EXPECT_FALSE(ax->isVisible());
    EXPECT_FALSE(up.SweepSetupChanged);
    EXPECT_EQ(form->StatusText(), "");
    // Only the sweep state changes between the second and third double click. The kind, control
    // mode and timing code stay as set, so an idle sweep is enough to let the dialog open.
    engine::sweepControl().SweepState = engine::kSweepIdle;
    // A linear sweep shows the axis dialog.
    QTest::mouseDClick(Label("Labelfs"), Qt::LeftButton);
    EXPECT_TRUE(ax->isVisible());
    EXPECT_TRUE(up.SweepSetupChanged);
}

// Zoom mode is on as a probe: if the handler got past its test for the panel, the zoom message
// would appear. The empty status bar shows that the panel is tested first.
TEST_F(OptionHandlers, GeneratorPanelIgnoresFrequencyLabels) {
    CreateAxisDialog();
    // A child counts as visible only when its window is shown, so showing the group alone would
    // not do.
    form->show();
    form->GroupSigGen->show();
    mainWindow().InZoom = true;
    form->LabelflDblClick();
    EXPECT_EQ(form->StatusText(), "");
    EXPECT_FALSE(ax->isVisible());
}

// The stop and start labels share fUnit, while centre and span have cUnit and sUnit. The chosen
// items store 0 for Hz, 1 for kHz and 3 for GHz.
TEST_F(OptionHandlers, UnitPopupChangesOnlyItsLabelsUnit) {
    CreateAxisDialog();
    engine::SweepGridState& g = engine::sweepGrid();
    struct Case {
        const char* label;
        const char* item;
        int f, c, s;
    };
    const Case cases[] = {
        {"Labelfs", "Hz1", 2, 2, 0},
        {"Labelfc", "kHz1", 2, 1, 2},
        {"Labelfl", "GHz1", 3, 2, 2},
        {"Labelfr", "Hz1", 0, 2, 2},
    };
    for (const Case& c : cases) {
        // None of the chosen items stores 2, so every expected change differs from the starting
        // value.
        g.fUnit = g.cUnit = g.sUnit = 2;
        ax->FormShow();
        // The items are shared between the labels, and this pointer decides which unit they act
        // on: Hz1 changes sUnit for Labelfs but fUnit for Labelfr.
        form->PopupFreqLabel = Label(c.label);
        Action(c.item)->trigger();
        EXPECT_EQ(g.fUnit, c.f) << c.label;
        EXPECT_EQ(g.cUnit, c.c) << c.label;
        EXPECT_EQ(g.sUnit, c.s) << c.label;
    }
}

TEST_F(OptionHandlers, DroppedFiles) {
    // The target pop-up is answered by choosing "Mem 2" or, with no choice, closed.
    int popups = 0;
    std::string statusWhileOpen;
    // The zero timer is queued before the menu appears and closes it from the event loop, so the
    // drop is not left waiting for a choice. The lambda refers to locals of this test, so the
    // pop-up must not open after the test body has ended.
    QObject::connect(form->PopupMenu2, &QMenu::aboutToShow, form.get(), [&] {
        ++popups;
        statusWhileOpen = form->StatusText();
        QTimer::singleShot(0, form->PopupMenu2, [&] { form->PopupMenu2->hide(); });
    });
    const std::string longName = "/tmp/" + std::string(291, 'd') + ".s2p";
    ASSERT_EQ(longName.size(), 300u);
    struct Case {
        std::string name;
        bool popup;
        std::string status; // after the drop
    };
    // The ending alone decides, in either case of letters: an s2p inside the file name or a folder
    // name does not count, and a name ending in .bak is ignored.
    const Case cases[] = {
        {"a.s1p", true, ""},
        {"a.V1B", true, ""},
        {"a.csv", true, ""},
        {"a.s2p", false, "   File \"a.s2p\" loaded."},
        // The files do not exist: the readers that answer a missing file with their own status
        // text replace the drop's.
        {"a.pli", false, "Error: a.pli does not contain 2 port data!"},
        {"a.v2b", false, "binary file load error! (file open error)"},
        {"a.s3p", false, "   File \"a.s3p\" loaded."},
        {"data.s1p.bak", false, ""},
        {"my_s2p_data.s3p", false, "   File \"my_s2p_data.s3p\" loaded."},
        {"/data/s2p/amp.s1p", true, ""},
        {longName, false, "   File \"" + longName + "\" loaded."},
    };
    for (const Case& c : cases) {
        popups = 0;
        mainWindow().DropFileName.clear();
        form->StatusBar1->clearMessage();
        form->DropFiles({c.name});
        EXPECT_EQ(popups, c.popup ? 1 : 0) << c.name;
        EXPECT_EQ(form->StatusText(), c.status) << c.name;
        // These cases expect an empty status after the drop, so the request for a location stands
        // only while the pop-up is open.
        if (c.popup) {
            EXPECT_EQ(mainWindow().DropFileName, c.name);
            EXPECT_EQ(statusWhileOpen, "Select location, where " + c.name + " should be stored!");
        }
    }
    // A long one-port name waits for its target whole.
    const std::string longOnePort = longName.substr(0, 296) + ".s1p";
    // The swapped ending is as long as the old one, so this name has 300 characters as well.
    form->DropFiles({longOnePort});
    EXPECT_EQ(mainWindow().DropFileName, longOnePort);
    QStringList items;
    for (QAction* a : form->PopupMenu2->actions())
        items << a->text();
    // The order agrees with the target list of the copy button, where S11 is 1, Mem 1 is 4 and Mem
    // 4 is 7.
    EXPECT_EQ(items, (QStringList{"S21", "S11", "S12", "S22", "Mem 1", "Mem 2", "Mem 3", "Mem 4"}));
}

TEST_F(OptionHandlers, WheelIncrementAndScreenSaverItems) {
    struct Case {
        const char* item;
        double step;
    };
    for (const Case c :
         {Case{"N01dB1", 0.1}, Case{"N5dB1", 5.0}, Case{"N10dB1", 10.0}, Case{"N1dB1", 1.0}}) {
        Action(c.item)->trigger();
        EXPECT_DOUBLE_EQ(mainWindow().WheelIncrement, c.step) << c.item;
    }
    // The array index is the stored mode, so scrs_on stands for 0 and scrs_off for 1.
    const char* saver[3] = {"scrs_on", "scrs_off", "scrs_auto"};
    for (int mode : {1, 0, 2}) {
        Action(saver[mode])->trigger();
        EXPECT_EQ(engine::sweepGrid().Screensaver, mode);
        // The three items exclude one another: choosing one has to untick the item chosen before.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Action(saver[k])->isChecked(), k == mode) << mode << " " << k;
    }
}

// The label is shown first so that hiding it is a real change. isHidden reads the label's own
// state, whereas isVisible is also false while the window is not shown.
TEST_F(OptionHandlers, TrackingOffHidesItsLabel) {
    Label("LabelTr")->show();
    display::markers().TrackingMarker = 2;
    Action("rackingoff1")->trigger();
    EXPECT_EQ(display::markers().TrackingMarker, -1);
    EXPECT_TRUE(Label("LabelTr")->isHidden());
}

// Bits 1, 2 and 4 together make up the reflect correction, 8 is isolation and 16 thru. Active bits
// of 3 lack one reflect bit, so no item appears, not even the one for all.
TEST_F(OptionHandlers, SwitchOffItemsFollowTheTicks) {
    // The items of the calibration label's menu.
    calibration::CalibrationData& c = calibration::cal();
    const calibration::CalibrationData saved = c;
    struct Case {
        int active;
        bool reflect, thru, isolation, all;
    };
    const Case cases[] = {
        {0, false, false, false, false},      {7, true, false, false, true},
        {16, false, true, false, true},       {8, false, false, true, true},
        {7 | 8 | 16, true, true, true, true}, {3, false, false, false, false},
    };
    c.CalDirection = 0;
    for (const Case& k : cases) {
        // Everything counts as measured in each case, so the items can differ only through the
        // active bits.
        c.CalMeasured[0] = 7 | 8 | 16;
        c.CalActive[0] = k.active;
        calibration::UpdateCalStatus(false);
        EXPECT_EQ(Action("Reflectoff1")->isVisible(), k.reflect) << k.active;
        EXPECT_EQ(Action("hruoff1")->isVisible(), k.thru) << k.active;
        EXPECT_EQ(Action("Isolationoff1")->isVisible(), k.isolation) << k.active;
        EXPECT_EQ(Action("alloff1")->isVisible(), k.all) << k.active;
    }
    c = saved;
}

// The dialog is created before the item is triggered and destroyed at the end, so none is left for
// later tests.
TEST_F(OptionHandlers, CalibrationKitItemShowsTheKitDialog) {
    calibration::CreateFormCalSettings();
    Action("CalKitSettings1")->trigger();
    calibration::TFormCalSettings* kitForm = calibration::FormCalSettings();
    ASSERT_NE(kitForm, nullptr);
    EXPECT_TRUE(kitForm->isVisible());
    EXPECT_EQ(kitForm->windowTitle().toStdString(), "Calibration Settings");
    kitForm->hide();
    calibration::DestroyFormCalSettings();
}

TEST_F(OptionHandlers, AThruThatDoesNotCompileIsReportedOnceInTheStatusBar) {
    calibration::CalKit& k = calibration::kit();
    const calibration::CalKit saved = k;
    k.CalStandardModel = 2;
    k.IdealStandards = false;
    // The operator lacks its right-hand operand, so the expression cannot compile.
    k.CalExtModelThruTrans = "1 +";
    EXPECT_FALSE(calibration::kitExpressions().CompileThru(0).Ok);
    for (int i = 0; i < kPoints; ++i) {
        TComplex T{1, 0}, R{0, 0};
        calibration::ThruStandardValue(i, T, R);
        EXPECT_EQ(T.Re, 1.0);
        EXPECT_EQ(R.Re, 0.0);
        // Point 0 brings the message, which is then cleared. Had any of the other ten points
        // reported again, the status bar would not be empty after the loop.
        if (i == 0) {
            EXPECT_EQ(form->StatusBar1->currentMessage().toStdString(),
                      "Thru standard expression not compiled! Ideal thru used.");
            form->StatusBar1->clearMessage();
        }
    }
    EXPECT_TRUE(form->StatusBar1->currentMessage().isEmpty()) << "said once";
    k = saved;
    // The failed compilation is kept in kitExpressions(), which copying the kit back does not
    // reach. Compiling a valid expression replaces it for the tests that follow.
    k.CalExtModelThruTrans = "1";
    calibration::kitExpressions().CompileThru(0);
}

} // namespace
