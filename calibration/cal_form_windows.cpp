#include "calibration/cal_form_windows.h"

#include "calibration/full_cal_dialog.h"
#include "engine/sweep_grid.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace calibration {

namespace {

struct DisabledForm {
    QPointer<QWidget> Form;
    bool Enabled = true; // its own state: a window disabled only with its parent counts as on
};

std::vector<DisabledForm>& disabledForms() {
    static std::vector<DisabledForm> list;
    return list;
}

// A window of its own (main window, dialog, tool window), not a menu or tip that happens to
// be a top-level widget.
bool IsForm(const QWidget* w) {
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet;
}

} // namespace

void ShowCalLabel(const CalLabelView& view) {
    if (engine::SweepWindow* w = engine::sweepGrid().Window) {
        if (view.Visible) {
            w->SetLabelText("LabelCal", view.Caption);
            w->SetControlHint("LabelCal", view.Hint);
        }
        w->SetControlVisible("LabelCal", view.Visible);
        w->SetControlVisible("MasterCaloff", view.MasterOffVisible);
    }
    if (TFormCalFull* d = FormCalFull()) {
        if (auto* l = d->findChild<QLabel*>(QStringLiteral("Label1")))
            l->setToolTip(QString::fromStdString(view.Hint));
    }
}

void DisableOtherForms(QWidget* except) {
    std::vector<DisabledForm>& list = disabledForms();
    list.clear();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == except || !w->isVisible() || !IsForm(w)) continue;
        list.push_back({w, !w->testAttribute(Qt::WA_ForceDisabled)});
        w->setEnabled(false);
    }
}

void RestoreDisabledForms() {
    std::vector<DisabledForm> list;
    list.swap(disabledForms());
    for (const DisabledForm& f : list) {
        if (f.Form) f.Form->setEnabled(f.Enabled);
    }
}

void UpdateCalFormProgress(int currentPoint, int nPoints, int lastPoint) {
    TFormCalFull* d = FormCalFull();
    if (!d || !d->isVisible() || !engine::sweepGrid().ProgressBarOn) return;
    const int full = d->PProgress->contentsRect().width();
    d->ShapeProgress->resize(engine::SweepProgressWidth(full, currentPoint, nPoints, lastPoint),
                             d->ShapeProgress->height());
    d->ShapeProgress->repaint();
}

} // namespace calibration
