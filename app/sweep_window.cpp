// The main window as the sweep display: controls reached by their objectName.

#include "app/form_main.h"
#include "core/main_window_state.h"
#include "engine/multiport_acquisition.h"

#include <QAction>
#include <QColor>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace core {

namespace {

// Drives the window's controls for callers that know them only by name, searching the window's
// children anew on each call. A name that matches nothing is skipped by the setters and reads as
// false or 0 in the getters. Because a name may belong to a widget, an action or a menu, some
// methods try several kinds in turn. The sweep buttons and two timers are reached through members
// instead, and a few methods just forward to the engine, set a flag or post a message.
QString Name(std::string_view name) {
    return QString::fromLatin1(name.data(), static_cast<int>(name.size()));
}

} // namespace

void TFormMain::SetControlEnabled(std::string_view name, bool enabled) {
    const QString n = Name(name);
    if (auto* w = findChild<QWidget*>(n)) w->setEnabled(enabled);
    if (auto* a = findChild<QAction*>(n)) a->setEnabled(enabled);
    if (auto* m = findChild<QMenu*>(n)) m->setEnabled(enabled);
}

void TFormMain::SetControlVisible(std::string_view name, bool visible) {
    const QString n = Name(name);
    if (auto* w = findChild<QWidget*>(n)) {
        // A QMenu is also a QWidget, and showing it as one would open it as a popup. Its entry in
        // the parent menu is switched through menuAction() instead.
        if (!qobject_cast<QMenu*>(w)) w->setVisible(visible);
    }
    if (auto* a = findChild<QAction*>(n)) a->setVisible(visible);
    if (auto* m = findChild<QMenu*>(n)) m->menuAction()->setVisible(visible);
}

bool TFormMain::ControlVisible(std::string_view name) const {
    const QString n = Name(name);
    if (auto* w = findChild<QWidget*>(n)) {
        // isHidden() reflects the control's own state, so one inside a parent that is not on
        // screen still counts as visible; isVisible() would say no.
        if (!qobject_cast<QMenu*>(w)) return !w->isHidden();
    }
    if (auto* a = findChild<QAction*>(n)) return a->isVisible();
    if (auto* m = findChild<QMenu*>(n)) return m->menuAction()->isVisible();
    return false;
}

int TFormMain::ControlWidth(std::string_view name) const {
    const auto* w = findChild<QWidget*>(Name(name));
    return w ? w->width() : 0;
}

void TFormMain::SetControlWidth(std::string_view name, int width) {
    if (auto* w = findChild<QWidget*>(Name(name))) w->resize(std::max(0, width), w->height());
}

void TFormMain::SetLabelText(std::string_view name, const std::string& text) {
    if (auto* l = findChild<QLabel*>(Name(name))) l->setText(QString::fromStdString(text));
}

void TFormMain::SetSweepButton(bool sweeping) {
    // Without the blocker, setChecked() would emit toggled() and run the handlers connected to it,
    // as if the state had been changed by the user.
    const QSignalBlocker block(SpeedButtonSweep);
    SpeedButtonSweep->setChecked(sweeping);
    SpeedButtonSweep->setText(sweeping ? QStringLiteral("sweeping")
                                       : QStringLiteral("Single Sweep"));
    SpeedButtonSweep->setStyleSheet(sweeping ? QStringLiteral("color: red") : QString());
}

bool TFormMain::ContinuousDown() const {
    return SpeedButtonCont->isChecked();
}

void TFormMain::SetContinuousUp() {
    const QSignalBlocker block(SpeedButtonCont);
    SpeedButtonCont->setChecked(false);
}

void TFormMain::SetTimerEnabled(std::string_view timer, bool enabled) {
    // Other names, and a member timer that is still null, fall through to the search by object
    // name.
    QTimer* t = timer == "Timer1" ? Timer1 : timer == "Timer2" ? Timer2 : nullptr;
    if (!t) t = findChild<QTimer*>(Name(timer));
    if (!t) return;
    // Calling start() on a running timer begins its interval again.
    if (enabled)
        t->start();
    else
        t->stop();
}

void TFormMain::RequestRedraw() {
    mainWindow().RedrawRequest = true;
}

void TFormMain::PostMultiportStep() {
    platform::postMessage(this, WM_MULTIPORT_STEP, 0, 0);
}

void TFormMain::toMemory1Click() {
    engine::toMemory1Click();
}

void TFormMain::toFile1Click() {
    engine::toFile1Click();
}

void TFormMain::N3Port2Click() {
    engine::N3Port2Click();
}

bool TFormMain::SpeedButtonSweepDown() const {
    return SpeedButtonSweep->isChecked();
}

void TFormMain::UpdateWindow() {
    // repaint() paints before it returns, whereas RequestRedraw() only leaves a flag.
    repaint();
}

void TFormMain::SetActionChecked(std::string_view name, bool checked) {
    if (auto* a = findChild<QAction*>(Name(name))) a->setChecked(checked);
}

void TFormMain::SetWindowEnabled(bool enabled) {
    setEnabled(enabled);
}

void TFormMain::SetLevelPanel(const engine::LevelPanelTexts& texts) {
    // Above the sweep buttons and the averaging label (the client area ends at the status
    // bar), whatever the window's height.
    auto height = [this](const char* name) {
        const auto* w = findChild<QWidget*>(QString::fromLatin1(name));
        return w ? w->height() : 0;
    };
    const QWidget* client = LPower->parentWidget();
    // With a client height of 600, a button of 30 and a label of 20, the top edge lands at 550. A
    // control that is not found counts as 0.
    LPower->move(LPower->x(), client->height() - height("SpeedButtonSweep") - height("LabelAv"));
    LPower->setText(QString::fromStdString(texts.LPower));
    LPower->setToolTip(QString::fromStdString(texts.LPowerHint));
    LPower->adjustSize();
    LPower->setVisible(texts.Visible);
    SetLabelText("LTXL", texts.LTXL);
    SetLabelText("LDTXL", texts.LDTXL);
}

void TFormMain::SetControlColor(std::string_view name, uint32_t color) {
    // Red sits in the lowest byte and blue in the third, so 0xFF8000 becomes #0080ff. The new
    // style sheet replaces the one set on the widget before.
    if (auto* w = findChild<QWidget*>(Name(name)))
        w->setStyleSheet(
            QStringLiteral("background-color: %1;")
                .arg(QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                            static_cast<int>((color >> 16) & 0xFF))
                         .name()));
}

void TFormMain::SetControlHint(std::string_view name, const std::string& hint) {
    const QString n = Name(name);
    const QString text = QString::fromStdString(hint);
    if (auto* w = findChild<QWidget*>(n)) w->setToolTip(text);
    if (auto* a = findChild<QAction*>(n)) a->setToolTip(text);
}

} // namespace core
