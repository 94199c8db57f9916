/*
 * Lets the user edit the delays, their unit, the velocity factor and the switch of the port
 * extensions. A change is stored in the shared portExtension(), delays in seconds, and
 * UpdatePortDisplay then refreshes the labels, turns all points again, rebuilds the factor table
 * and asks for a redraw. The flag filling_ marks texts written by the program, so that the change
 * handlers do not take them for input. One form is kept behind Instance(), and the free functions
 * that use it check whether it exists.
 */
#include "calibration/port_extension_dialog.h"

#include "calibration/cal_settings_dialog.h"
#include "calibration/port_extension.h"
#include "core/alert_beep.h"
#include "core/form_controls.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/numeric_key_filter.h"
#include "core/window_positions.h"
#include "engine/sweep_grid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>

namespace calibration {

namespace {

using core::Make;
using core::MakeLabel;

// Returns the pointer by reference so that creating and destroying the form can assign it; it is
// null before the one and after the other.
TFormPort*& Instance() {
    static TFormPort* form = nullptr;
    return form;
}

QString Text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// The main window's "Dly" label stands exactly while the extensions are on.
void ShowDelayLabel(bool on) {
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->SetControlVisible("LabelDel", on);
}

void RefreshLegend() {
    // pending: the main window's legend is refreshed, with the legend of the diagrams
}

// The field's text as a number; empty text and text that is no number give false.
bool ReadField(const QLineEdit* e, double& value) {
    const std::string text = e->text().toStdString();
    return !text.empty() && core::TryStrToFloat(text, value);
}

} // namespace

TFormPort* FormPort() {
    return Instance();
}

void CreateFormPort() {
    Instance() = new TFormPort();
    Instance()->FormCreate();
}

// Without the reset to null, FormPort() would hand out a dangling pointer and the null checks of
// the other functions would pass.
void DestroyFormPort() {
    delete Instance();
    Instance() = nullptr;
}

void ShowFormPort() {
    TFormPort* f = FormPort();
    if (!f) return;
    f->show();
    f->raise();
    f->activateWindow();
}

void SwitchPortExtensions(bool on) {
    if (TFormPort* f = FormPort()) {
        f->CheckBox1->setChecked(on);
        // setChecked does not emit clicked, so the handler is called by hand.
        f->CheckBox1Click();
        return;
    }
    portExtension().PortExtOn = on;
    ShowDelayLabel(on);
}

void ReapplyPortExtensionSwitch() {
    // The check mark is the source here: the handler copies it to PortExtOn and applies everything
    // again.
    if (TFormPort* f = FormPort()) f->CheckBox1Click();
}

TFormPort::TFormPort(QWidget* parent) : BusyDialog(parent) {
    setObjectName(QStringLiteral("FormPort"));
    setWindowTitle(QStringLiteral("Port Extensions"));
    // CustomizeWindowHint drops the default title bar buttons, leaving the title and the close
    // button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    LabelPort1 = MakeLabel(this, "LabelPort1", "Ext. Port 1", 8, 12, 70);
    LabelPort2 = MakeLabel(this, "LabelPort2", "Ext. Port 2", 8, 44, 70);
    ComboUnit = Make<QComboBox>(this, "ComboUnit", 178, 8, 52, 22);
    for (const char* u : {"ps", "ns", "us", "ms", "s"})
        ComboUnit->addItem(QString::fromLatin1(u));
    // The delay fields: 81 wide, 10 pixels left of the unit list, the second one the labels'
    // distance lower.
    const int fieldLeft = ComboUnit->x() - 10 - 81;
    EditP1 = Make<QLineEdit>(this, "EditP1", fieldLeft, LabelPort1->y() - 3, 81, 22);
    EditP2 = Make<QLineEdit>(this, "EditP2", fieldLeft,
                             EditP1->y() + LabelPort2->y() - LabelPort1->y(), 81, 22);
    // The unit beside the second field, under the list.
    LUnit = MakeLabel(this, "LUnit", "ps", ComboUnit->x(), EditP2->y() + 3, 30);
    LP1 = MakeLabel(this, "LP1", "", 8, 74, 110);
    LP2 = MakeLabel(this, "LP2", "", 120, 74, 110);
    MakeLabel(this, "LabelVF", "Velocity Factor:", 8, 100, 90);
    EditVF = Make<QLineEdit>(this, "EditVF", 100, 97, 50, 22);
    // Set before the signals are connected, so this placeholder does not reach PVF; FormActivate
    // later shows the stored factor.
    EditVF->setText(QStringLiteral("0.7"));
    CheckBox1 = Make<QCheckBox>(this, "CheckBox1", 8, 126, 120, 20);
    CheckBox1->setText(QStringLiteral("Port Ext. ON"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Display = PopupMenu1->addAction(QStringLiteral("Display delays on main window"));
    Display->setObjectName(QStringLiteral("Display"));
    Display->setCheckable(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });
    // A checkable item has toggled its mark when it is triggered.
    connect(Display, &QAction::triggered, this, [this] { DisplayClick(); });

    core::FilterNumericKeys(EditP1, core::kKeysSignedReal);
    core::FilterNumericKeys(EditP2, core::kKeysSignedReal);
    core::FilterNumericKeys(EditVF, core::kKeysReal);
    for (int port : {1, 2}) {
        QLineEdit* e = port == 1 ? EditP1 : EditP2;
        // textChanged reports every edit, also those made by the program, which is why the handler
        // looks at filling_; editingFinished reads the field once more on Enter or loss of focus.
        // The port is captured by value because the loop variable is gone when the signal comes.
        connect(e, &QLineEdit::textChanged, this, [this, port] { DelayFieldChange(port); });
        connect(e, &QLineEdit::editingFinished, this, [this, port] { DelayFieldChange(port); });
        e->installEventFilter(this);
    }
    connect(EditVF, &QLineEdit::textChanged, this, [this] { EditVFChange(); });
    connect(EditVF, &QLineEdit::editingFinished, this, [this] { EditVFChange(); });
    // activated and clicked come from the user only, so UpdatePortDisplay can set the list and the
    // check box without calling these handlers again.
    connect(ComboUnit, &QComboBox::activated, this, [this] { ComboUnitChange(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
}

int TFormPort::FixedHeight() const {
    // The check box is the lowest control: 126 + 20 + 8 gives a height of 154.
    return CheckBox1->y() + CheckBox1->height() + 8;
}

void TFormPort::FormCreate() {
    const int right =
        std::max(CheckBox1->x() + CheckBox1->width(), ComboUnit->x() + ComboUnit->width());
    const core::WindowPosition& p = core::windowPositions()["FP"];
    move(p.Left, p.Top);
    resize(right + 2, FixedHeight());
    WriteFields();
    // This already sizes the sweep arrays and turns all points, so creating the form acts on the
    // shared measurement data even before it is shown.
    UpdatePortDisplay();
}

// Shows the stored seconds in the current unit: a delay of 1e-10 s reads 100 in ps and 0.1 in ns.
// Without filling_ each setText would send the rounded text back into the delay.
void TFormPort::WriteFields() {
    const PortExtension& p = portExtension();
    const double u = PortExtUnitFactor(p.PortExtUnit);
    filling_ = true;
    EditP1->setText(QString::fromStdString(core::FloatToStr(p.PortExtDelay1 / u)));
    EditP2->setText(QString::fromStdString(core::FloatToStr(p.PortExtDelay2 / u)));
    filling_ = false;
    busy_ = false;
}

// Leaves the texts of the delay and velocity fields alone, because it also runs on each keystroke
// and would otherwise replace what is being typed.
void TFormPort::UpdatePortDisplay() {
    PortExtension& p = portExtension();
    filling_ = true;
    ComboUnit->setCurrentIndex(std::clamp(p.PortExtUnit, 0, 4));
    LUnit->setText(Text(PortExtUnitLabel(p.PortExtUnit)));
    CheckBox1->setChecked(p.PortExtOn);
    LP1->setText(QString::fromStdString(PortExtLengthText(p.PortExtDelay1, p.PVF)));
    LP2->setText(QString::fromStdString(PortExtLengthText(p.PortExtDelay2, p.PVF)));
    filling_ = false;
    UpdateKitThruDelayLabel();
    // Takes its angles straight from the delays, so it does not depend on the factor table, which
    // is rebuilt after it. It also brings Freq to the point count that the rebuild reads.
    ApplyPortExtensions();
    UpdatePortExtFactors();
    RefreshLegend();
    core::mainWindow().RedrawRequest = true;
}

void TFormPort::DelayFieldChange(int port) {
    if (filling_) return;
    double v = 0;
    // A text that cannot be read leaves the last delay in force.
    if (!ReadDelayField(port == 1 ? EditP1 : EditP2, v)) return;
    PortExtension& p = portExtension();
    (port == 1 ? p.PortExtDelay1 : p.PortExtDelay2) = v * PortExtUnitFactor(p.PortExtUnit);
    UpdatePortDisplay();
}

void TFormPort::ComboUnitChange() {
    // The unit has to be stored before WriteFields, which divides by its factor. An empty
    // selection, index -1, becomes ps.
    portExtension().PortExtUnit = std::clamp(ComboUnit->currentIndex(), 0, 4);
    // The delays stay; only their texts change.
    WriteFields();
    UpdatePortDisplay();
}

void TFormPort::EditVFChange() {
    if (filling_) return;
    double v = 0;
    // Runs while typing too, so clearing the field already beeps; PVF keeps its last value. The
    // factor only scales the two length labels and has no part in the angles.
    if (!ReadField(EditVF, v)) {
        core::AlertBeep();
        EditVF->setFocus();
        return;
    }
    portExtension().PVF = v;
    UpdatePortDisplay();
}

void TFormPort::CheckBox1Click() {
    const bool on = CheckBox1->isChecked();
    portExtension().PortExtOn = on;
    ShowDelayLabel(on);
    UpdatePortDisplay();
}

void TFormPort::DisplayClick() {
    portExtension().PEVisible = Display->isChecked();
    RefreshLegend();
}

void TFormPort::FormActivate() {
    // Loads position and fields once per opening: FormClose sets the flag again, while a mere
    // return of the focus changes nothing.
    if (!firstActivation_) return;
    firstActivation_ = false;
    const core::WindowPosition& pos = core::windowPositions()["FP"];
    move(pos.Left, pos.Top);
    // A stored width of 0 or less keeps the width from FormCreate. The stored height is not used,
    // since equal minimum and maximum fix it below.
    if (pos.Width > 0) resize(pos.Width, height());
    const int h = FixedHeight();
    setMinimumHeight(h);
    setMaximumHeight(h);
    WriteFields();
    filling_ = true;
    EditVF->setText(QString::fromStdString(core::FloatToStr(portExtension().PVF)));
    filling_ = false;
    UpdatePortDisplay();
    const QSignalBlocker block(Display);
    Display->setChecked(portExtension().PEVisible);
}

void TFormPort::FormClose() {
    // Brings the two-port buffers in line with blocks 0 to 3 of the data spaces as they stand at
    // closing.
    CopyDataSpacesToS2PBuffers();
    core::windowPositions()["FP"] = {x(), y(), width(), height()};
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->RequestRedraw();
    core::mainWindow().RedrawRequest = true;
    firstActivation_ = true;
}

bool TFormPort::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Wheel && (watched == EditP1 || watched == EditP2)) {
        auto* field = static_cast<QLineEdit*>(watched);
        const int delta = static_cast<QWheelEvent*>(e)->angleDelta().y();
        double v = 0;
        // One step is 1 in the shown unit, whatever the size of the wheel movement: 0.1 ns becomes
        // 1.1 ns. filling_ is not set, so the new text runs through DelayFieldChange and takes
        // effect at once.
        if (delta != 0 && ReadField(field, v))
            field->setText(QString::fromStdString(core::FloatToStr(v + (delta > 0 ? 1 : -1))));
        // The wheel event ends here even when the field holds no number, so neither the field nor
        // its parent handles it.
        return true;
    }
    return BusyDialog::eventFilter(watched, e);
}

} // namespace calibration
