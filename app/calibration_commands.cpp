// The main window's calibration command: "&Calibrate" in the "&Measure" menu opens the full
// calibration dialog; the dialog's status and enabling reach the window through
// engine::SweepWindow.

#include "app/form_main.h"
#include "calibration/cal_status.h"
#include "calibration/full_cal_dialog.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace core {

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

void TFormMain::UpdateCalStatus() {
    calibration::UpdateCalStatus(false);
}

void TFormMain::EnableCalForm() {
    calibration::EnableCalForm();
}

void TFormMain::Calibrate1Click() {
    calibration::ShowFormCalFull();
}

} // namespace core
