// The main window's calibration commands on a headless window: the calibration label and its
// hint (also on the calibration dialog), the label's menu switching groups of error terms off,
// the master calibration's items, the double-click, the windows that the calibration dialog
// keeps from taking input while it is open, its progress line, and the label of the full
// two-port correction.

#include "app/form_main.h"
#include "calibration/cal_data.h"
#include "calibration/cal_file_browser.h"
#include "calibration/cal_settings_dialog.h"
#include "calibration/error_correction.h"
#include "calibration/full_cal_dialog.h"
#include "calibration/services.h"
#include "core/settings_session.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "tests/app/created_main_window.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <array>
#include <memory>
#include <string>

using namespace core;
using calibration::cal;

namespace {

class CalibrationCommands : public CreatedMainWindow {
protected:
    void SetUp() override {
        CreatedMainWindow::SetUp();
        cal() = calibration::CalibrationData{};
        settingsSession().MasterCalFileName = "ZELK_Mastercal.cal";
        calibration::CreateFormCalFull();
        form->InstallCalibrateCommand();
        dialog = calibration::FormCalFull();
        ASSERT_NE(dialog, nullptr);
        answers.clear();
    }
    void TearDown() override {
        if (dialog->isVisible()) dialog->close();
        calibration::DestroyFormCalFull();
        cal() = calibration::CalibrationData{};
        settingsSession().MasterCalFileName.clear();
        engine::sweepGrid().NoGraphUpdate = false;
        CreatedMainWindow::TearDown();
    }
    QAction* Action(const char* name) const {
        auto* a = form->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    QLabel* LabelCal() const { return form->findChild<QLabel*>(QStringLiteral("LabelCal")); }
    std::string DialogHint() const {
        return dialog->findChild<QLabel*>(QStringLiteral("Label1"))->toolTip().toStdString();
    }

    calibration::TFormCalFull* dialog = nullptr;
};

TEST_F(CalibrationCommands, LabelFollowsTheBitsInEffectAndTheMaster) {
    struct Case {
        const char* what;
        std::array<int, 4> active;
        bool master;
        bool shown;
        const char* caption;
        const char* hint;
        bool masterOff;
    };
    const Case cases[] = {
        {"reverse isolation alone", {0, 0, 8, 0}, false, true, "Cal", "Isolation  ", false},
        {"forward reflection set, reverse thru",
         {7, 0, 16, 0},
         false,
         true,
         "Cal",
         "Reflect  Thru  ",
         false},
        {"reflection set split over both paths", {3, 0, 4, 0}, false, false, "", "", false},
        {"every group",
         {7 | 8, 0, 16 | 32, 0},
         true,
         true,
         "Cal",
         "Reflect  Isolation  Thru  ",
         false},
        {"master only",
         {0, 7, 0, 7},
         true,
         true,
         "MC",
         "Mastercal file \"ZELK_Mastercal.cal\" loaded",
         true},
        {"thru match alone is no calibration",
         {32, 0, 32, 0},
         true,
         true,
         "MC",
         "Mastercal file \"ZELK_Mastercal.cal\" loaded",
         true},
        {"nothing", {0, 0, 0, 0}, false, false, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cal().CalActive = c.active;
        cal().MasterCalLoaded = c.master;
        calibration::UpdateCalLabel();
        EXPECT_EQ(!LabelCal()->isHidden(), c.shown);
        if (c.shown) {
            EXPECT_EQ(LabelCal()->text().toStdString(), c.caption);
            EXPECT_EQ(LabelCal()->toolTip().toStdString(), c.hint);
        }
        EXPECT_EQ(DialogHint(), c.hint);
        EXPECT_EQ(Action("MasterCaloff")->isVisible(), c.masterOff);
    }
}

TEST_F(CalibrationCommands, AllOffWithAMasterTurnsTheLabelIntoMC) {
    cal().CalMeasured = {7 | 16, 0, 8, 0};
    cal().CalActive = {7 | 16, 0, 8, 0};
    cal().MasterCalLoaded = true;
    calibration::UpdateCalLabel();
    ASSERT_EQ(LabelCal()->text().toStdString(), "Cal");
    Action("alloff1")->trigger();
    EXPECT_EQ(LabelCal()->text().toStdString(), "MC");
    EXPECT_EQ(LabelCal()->toolTip().toStdString(), "Mastercal file \"ZELK_Mastercal.cal\" loaded");
    EXPECT_TRUE(Action("MasterCaloff")->isVisible());
    // The measured standards stay; only their use is off.
    EXPECT_EQ(cal().CalMeasured[0], 7 | 16);

    // "MasterCal off" is the calibration dialog's command: no master, no label.
    Action("MasterCaloff")->trigger();
    EXPECT_FALSE(cal().MasterCalLoaded);
    EXPECT_TRUE(LabelCal()->isHidden());
}

TEST_F(CalibrationCommands, GroupOffCommandsClearBothCurrentPaths) {
    // Forward: everything plus a line standard; reverse: reflection set, isolation, thru. The
    // master has forward isolation and reverse thru, so every scheme shows what is left.
    const std::array<int, 4> before = {63 | 0x10000, 31, 31, 7};
    struct Case {
        const char* item;
        std::array<int, 4> active;
        std::array<int, 2> schemes;
        const char* hint; // empty: the label is hidden
    };
    const Case cases[] = {
        {"Isolationoff1", {55 | 0x10000, 31, 23, 7}, {7, 6}, "Reflect  Thru  "},
        {"hruoff1", {15 | 0x10000, 31, 15, 7}, {4, 5}, "Reflect  Isolation  "},
        {"Reflectoff1", {56 | 0x10000, 31, 24, 7}, {8, 8}, "Isolation  Thru  "},
        {"alloff1", {0x10000, 31, 0, 7}, {1, 2}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        cal().CalActive = before;
        cal().CalMeasured = before;
        cal().MasterCalActive = {8, 16};
        calibration::UpdateCalSchemes();
        ASSERT_EQ(cal().CalScheme, (std::array<int, 2>{8, 8}));
        calibration::UpdateCalLabel();
        Action(c.item)->trigger();
        EXPECT_EQ(cal().CalActive, c.active);
        EXPECT_EQ(cal().CalMeasured, before);
        EXPECT_EQ(cal().CalScheme, c.schemes);
        EXPECT_EQ(LabelCal()->isHidden(), *c.hint == '\0');
        if (*c.hint) {
            EXPECT_EQ(LabelCal()->toolTip().toStdString(), c.hint);
        }
    }
}

TEST_F(CalibrationCommands, MenusHoldTheItemsInTheirOrder) {
    std::vector<std::string> captions;
    for (QAction* a : form->PopupCal->actions())
        captions.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Isolation off", "Thru off", "Reflect off", "all off",
                                        "MasterCal off", "-", "Cal kit settings", "-", "Save Cal",
                                        "Retrieve Cal", "Retrieve Mastercal", "-"}));
    // With no calibration the switch-off items are hidden.
    for (const char* name : {"Isolationoff1", "hruoff1", "Reflectoff1", "alloff1", "MasterCaloff"})
        EXPECT_FALSE(Action(name)->isVisible()) << name;

    QAction* toMaster = Action("CalibrationtoMasterCal1");
    EXPECT_EQ(toMaster->text().toStdString(), "Calibration to &Master-Cal.");
    EXPECT_EQ(toMaster->shortcut(), QKeySequence(QStringLiteral("Alt+M")));
    EXPECT_TRUE(form->Save1->actions().contains(toMaster));
    QAction* master = Action("Mastercalibration1");
    EXPECT_EQ(master->text().toStdString(), "&Mastercalibration");
    EXPECT_EQ(master->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+M")));
    EXPECT_TRUE(form->Retrieve1->actions().contains(master));
}

TEST_F(CalibrationCommands, ItemsReachTheirCommands) {
    // File > Save > "Calibration to Master-Cal." is the dialog's save-as-master command.
    Action("CalibrationtoMasterCal1")->trigger();
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_EQ(answers.records()[0].message.text,
              "No valid calibration to convert to a mastercal!\rAborting!");
    // "Save Cal" is the calibration file command.
    Action("SaveCal1")->trigger();
    EXPECT_EQ(form->StatusText(), "No calibration to save");
    // "Retrieve Cal" opens the calibration file browser (left unanswered here).
    calibration::CreateF_OpenCal();
    Action("RetrieveCal1")->trigger();
    ASSERT_EQ(answers.records().size(), 2u);
    EXPECT_EQ(answers.records()[1].kind, ScriptedPrompt::Kind::Form);
    EXPECT_EQ(answers.records()[1].form, "F_OpenCal");
    calibration::DestroyF_OpenCal();
    // "Cal kit settings" shows the kit dialog.
    calibration::CreateFormCalSettings();
    Action("Calkitsettings1")->trigger();
    ASSERT_NE(calibration::FormCalSettings(), nullptr);
    EXPECT_TRUE(calibration::FormCalSettings()->isVisible());
    calibration::FormCalSettings()->hide();
    calibration::DestroyFormCalSettings();
}

TEST_F(CalibrationCommands, DoubleClickOpensTheDialogExceptDuringASweep) {
    cal().CalActive = {7, 0, 0, 0};
    calibration::UpdateCalLabel();
    form->show();
    ASSERT_TRUE(LabelCal()->isVisible());

    engine::SweepWindow* w = form.get();
    w->SetLabelMenusAttached(false); // a sweep runs
    QTest::mouseDClick(LabelCal(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());

    w->SetLabelMenusAttached(true);
    QTest::mouseDClick(LabelCal(), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
    form->hide();
}

TEST_F(CalibrationCommands, OtherWindowsTakeNoInputWhileTheDialogIsOpen) {
    form->show();
    QWidget other;
    other.setObjectName(QStringLiteral("Other"));
    other.show();
    QWidget blocked;
    blocked.setObjectName(QStringLiteral("Blocked"));
    auto* blockedTool = new QWidget(&blocked, Qt::Tool); // off only with its window
    blocked.setEnabled(false);
    blocked.show();
    blockedTool->show();
    ASSERT_FALSE(blockedTool->isEnabled());
    QWidget hidden;
    // A window of the main window's own goes off with it; its own state is still its own.
    auto* tool = new QWidget(form.get(), Qt::Tool);
    tool->show();
    auto* gone = new QWidget();
    gone->show();

    Action("Calibrate1")->trigger();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isEnabled());
    EXPECT_FALSE(form->isEnabled());
    EXPECT_FALSE(other.isEnabled());
    EXPECT_FALSE(blocked.isEnabled());
    EXPECT_FALSE(tool->isEnabled());
    EXPECT_FALSE(gone->isEnabled());
    EXPECT_TRUE(hidden.isEnabled());
    delete gone; // closed and freed while the dialog is open
    // Shown once more while open: the windows it turned off still come back.
    calibration::ShowFormCalFull();

    dialog->close();
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(other.isEnabled());
    EXPECT_FALSE(blocked.isEnabled());
    EXPECT_TRUE(tool->isEnabled());
    EXPECT_TRUE(hidden.isEnabled());
    EXPECT_FALSE(blockedTool->isEnabled());
    blocked.setEnabled(true);
    EXPECT_TRUE(blockedTool->isEnabled());
    form->hide();
}

TEST_F(CalibrationCommands, DialogProgressLineFollowsTheSweep) {
    engine::MeasurementData& m = engine::measurement();
    engine::SweepGridState& g = engine::sweepGrid();
    g.ProgressBarOn = true;
    m.NPoints = 20;
    m.LastPoint = 19;
    m.CurrentPoint = 5;
    QFrame* line = dialog->ShapeProgress;
    line->resize(7, line->height());
    // Hidden, the dialog's line stays as it is.
    engine::UpdateSweepProgress();
    EXPECT_EQ(line->width(), 7);

    Action("Calibrate1")->trigger();
    const int full = dialog->PProgress->contentsRect().width();
    ASSERT_GT(full, 20);
    calibration::DisableCalForm(); // a standard's sweep
    EXPECT_TRUE(line->isVisible());
    engine::UpdateSweepProgress();
    EXPECT_EQ(line->width(), full * 5 / 20);
    m.LastPoint = 0;
    engine::UpdateSweepProgress();
    EXPECT_EQ(line->width(), full);
    calibration::EnableCalForm();
    EXPECT_FALSE(line->isVisible());
}

TEST_F(CalibrationCommands, TwelveTermLabelStandsWhileTheFullCorrectionRuns) {
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = 6;
    QLabel* twelve = form->findChild<QLabel*>(QStringLiteral("L12term"));
    ASSERT_NE(twelve, nullptr);
    EXPECT_EQ(twelve->text().toStdString(), "12 term correction");
    EXPECT_TRUE(twelve->isHidden());
    // The points arrive in runs: shown from the first point to the last.
    calibration::CorrectPointsTwoPort(0, 2);
    EXPECT_FALSE(twelve->isHidden());
    calibration::CorrectPointTwoPort(2);
    calibration::CorrectPointsTwoPort(3, 2);
    EXPECT_FALSE(twelve->isHidden());
    calibration::CorrectPointTwoPort(5);
    EXPECT_TRUE(twelve->isHidden());
    // A sweep stopped halfway hides it too.
    calibration::CorrectPointsTwoPort(0, 3);
    ASSERT_FALSE(twelve->isHidden());
    form->SpeedButtonSweep->setChecked(false);
    form->SpeedButtonSweepClick();
    EXPECT_TRUE(twelve->isHidden());
}

} // namespace
