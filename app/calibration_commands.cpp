// The main window's calibration commands: "&Calibrate" in the "&Measure" menu opens the full
// calibration dialog; the calibration label (LabelCal, "Cal" or "MC") offers the switching off
// of groups of error terms, the master calibration's off command, the kit dialog and the
// calibration files in its pop-up menu PopupCal, and opens the dialog on a double-click; File >
// Save and File > Retrieve carry the master calibration's items. The dialog's status and
// enabling reach the window through engine::SweepWindow.

#include "app/form_main.h"
#include "calibration/cal_data.h"
#include "calibration/cal_file_commands.h"
#include "calibration/cal_status.h"
#include "calibration/full_cal_dialog.h"
#include "calibration/services.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace core {

namespace {

QAction* AddCalItem(QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

void TFormMain::InstallCalibrateCommand() {
    QMenuBar* bar = menuBar();
    QMenu* measure = bar->findChild<QMenu*>(QStringLiteral("Measure1"));
    if (!measure) {
        measure = bar->addMenu(QStringLiteral("&Measure"));
        measure->setObjectName(QStringLiteral("Measure1"));
    }
    if (measure->findChild<QAction*>(QStringLiteral("Calibrate1"))) return;
    QAction* a = measure->addAction(QStringLiteral("&Calibrate"));
    a->setObjectName(QStringLiteral("Calibrate1"));
    a->setShortcut(QKeySequence(Qt::Key_C));
    connect(a, &QAction::triggered, this, [this] { Calibrate1Click(); });
}

void TFormMain::BuildCalibrationCommands() {
    PopupCal = new QMenu(this);
    PopupCal->setObjectName(QStringLiteral("PopupCal"));
    struct Item {
        const char* name; // null: a separator
        const char* caption;
        void (TFormMain::*handler)();
        bool hidden; // shown by the calibration status or the label
    };
    const Item items[] = {
        {"Isolationoff1", "Isolation off", &TFormMain::Isolationoff1Click, true},
        {"hruoff1", "Thru off", &TFormMain::hruoff1Click, true},
        {"Reflectoff1", "Reflect off", &TFormMain::Reflectoff1Click, true},
        {"alloff1", "all off", &TFormMain::alloff1Click, true},
        {"MasterCaloff", "MasterCal off", &TFormMain::MasterCaloffClick, true},
        {nullptr, nullptr, nullptr, false},
        {"Calkitsettings1", "Cal kit settings", &TFormMain::CalKitSettings1Click, false},
        {nullptr, nullptr, nullptr, false},
        {"SaveCal1", "Save Cal", &TFormMain::SaveCal1Click, false},
        {"RetrieveCal1", "Retrieve Cal", &TFormMain::RetrieveCal1Click, false},
        {"RetrieveMastercal1", "Retrieve Mastercal", &TFormMain::RetrieveMastercal1Click, false},
        {nullptr, nullptr, nullptr, false},
    };
    for (const Item& item : items) {
        if (!item.name) {
            PopupCal->addSeparator();
            continue;
        }
        QAction* a = AddCalItem(PopupCal, item.name, item.caption);
        a->setVisible(!item.hidden);
        const auto handler = item.handler;
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }

    QAction* toMaster = AddCalItem(Save1, "CalibrationtoMasterCal1", "Calibration to &Master-Cal.");
    toMaster->setShortcut(QKeySequence(Qt::ALT | Qt::Key_M));
    connect(toMaster, &QAction::triggered, this, [this] { CalibrationtoMasterCal1Click(); });
    QAction* master = AddCalItem(Retrieve1, "Mastercalibration1", "&Mastercalibration");
    master->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M));
    connect(master, &QAction::triggered, this, [this] { Mastercalibration1Click(); });
}

void TFormMain::UpdateCalStatus() {
    calibration::UpdateCalStatus(false);
}

void TFormMain::EnableCalForm() {
    calibration::EnableCalForm();
}

void TFormMain::Calibrate1Click() {
    calibration::ShowFormCalFull();
}

void TFormMain::LabelCalDblClick() {
    Calibrate1Click();
}

// ---- the calibration label's menu -------------------------------------------------------------

void TFormMain::Isolationoff1Click() {
    calibration::IsolationCalOff();
    calibration::UpdateCalSchemes();
    calibration::UpdateCalLabel();
}

void TFormMain::hruoff1Click() {
    calibration::ThruCalOff();
    calibration::UpdateCalSchemes();
    calibration::UpdateCalLabel();
}

void TFormMain::Reflectoff1Click() {
    // The transmission schemes do not depend on the reflection set.
    calibration::ReflectionCalOff();
    calibration::UpdateCalLabel();
}

void TFormMain::alloff1Click() {
    calibration::ReflectionCalOff();
    calibration::ThruCalOff();
    calibration::IsolationCalOff();
    calibration::UpdateCalSchemes();
    calibration::UpdateCalLabel();
}

void TFormMain::MasterCaloffClick() {
    if (calibration::TFormCalFull* d = calibration::FormCalFull()) d->MasterCalibrationOff1Click();
}

void TFormMain::SaveCal1Click() {
    calibration::SaveCalibration1Click();
}

void TFormMain::RetrieveCal1Click() {
    calibration::RetrieveCalibration1Click();
}

void TFormMain::RetrieveMastercal1Click() {
    Mastercalibration1Click();
}

// ---- File > Save and File > Retrieve ----------------------------------------------------------

void TFormMain::CalibrationtoMasterCal1Click() {
    if (calibration::TFormCalFull* d = calibration::FormCalFull()) d->SaveasMCClick();
}

void TFormMain::Mastercalibration1Click() {
    // pending: TFormSetUp.Button2Click of the set-up dialog lets the user choose the master
    // calibration file of the current mode and loads it; until the set-up dialog exists no
    // master calibration file can be chosen here.
}

} // namespace core
