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

// The windows that DisableOtherForms turned off (all of them were on).
std::vector<QPointer<QWidget>>& disabledForms() {
    static std::vector<QPointer<QWidget>> list;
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
    std::vector<QPointer<QWidget>>& list = disabledForms();
    // A window that takes no input already (off by itself, or with the window it belongs to)
    // is left as it is, so it comes out of the dialog's time exactly as it went in. Windows
    // still off from a call whose dialog has not closed yet stay in the list: a second call
    // finds them disabled, and dropping them would keep them off for good.
    std::erase_if(list, [](const QPointer<QWidget>& w) { return w.isNull(); });
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == except || !w->isVisible() || !IsForm(w) || !w->isEnabled()) continue;
        list.emplace_back(w);
        w->setEnabled(false);
    }
}

void RestoreDisabledForms() {
    std::vector<QPointer<QWidget>> list;
    list.swap(disabledForms());
    for (const QPointer<QWidget>& w : list) {
        if (w) w->setEnabled(true);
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
