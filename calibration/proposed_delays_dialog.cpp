/*
 * Proposes delays for three device ports in the time unit in use and writes edits straight back to
 * the shared port extension state. Activation converts the stored delays to that unit, fills the
 * fields and passes each through EditChange, the same path a typed change takes. Opening the
 * dialog therefore already stores the proposal, and closing it records just the window placement.
 * CreateFormDelay has to run before ShowProposedDelays can show anything.
 */
#include "calibration/proposed_delays_dialog.h"

#include "calibration/port_extension.h"
#include "core/alert_beep.h"
#include "core/form_controls.h"
#include "core/number_format.h"
#include "core/numeric_key_filter.h"
#include "core/prompt.h"
#include "core/window_positions.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace calibration {

namespace {

using core::Make;
using core::MakeLabel;

TFormDelay*& Instance() {
    static TFormDelay* form = nullptr;
    return form;
}

} // namespace

TFormDelay* FormDelay() {
    return Instance();
}

void CreateFormDelay() {
    Instance() = new TFormDelay();
    Instance()->FormCreate();
}

// The pointer is cleared as well, so a later ShowProposedDelays does nothing instead of reaching a
// deleted dialog.
void DestroyFormDelay() {
    delete Instance();
    Instance() = nullptr;
}

void ShowProposedDelays() {
    if (TFormDelay* f = FormDelay()) core::ShowModalForm(*f);
}

TFormDelay::TFormDelay(QWidget* parent) : BusyDialog(parent) {
    setObjectName(QStringLiteral("FormDelay"));
    setWindowTitle(QStringLiteral("Proposed Port Extensions"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    const char* captions[3] = {"DUT Port 1:", "DUT Port 2:", "DUT Port 3:"};
    const char* edits[3] = {"Edit1", "Edit2", "Edit3"};
    const char* units[3] = {"Label2", "Label4", "Label6"};
    const char* labels[3] = {"Label1", "Label3", "Label5"};
    QLineEdit** fields[3] = {&Edit1, &Edit2, &Edit3};
    QLabel** unitLabels[3] = {&Label2, &Label4, &Label6};
    for (int k = 0; k < 3; ++k) {
        const int y = 12 + 30 * k;
        MakeLabel(this, labels[k], captions[k], 8, y + 3, 70);
        QLineEdit* e = Make<QLineEdit>(this, edits[k], 80, y, 81, 22);
        e->setText(QStringLiteral("0"));
        core::FilterNumericKeys(e, core::kKeysSignedReal);
        *fields[k] = e;
        *unitLabels[k] = MakeLabel(this, units[k], "ps", 166, y + 3, 24);
        // Captured by value, so each row's handler keeps its own number from 1 to 3 after the loop
        // has ended.
        const int row = k + 1;
        connect(e, &QLineEdit::textChanged, this, [this, row] { EditChange(row); });
        // The third field acts on edits only, not when it is left.
        if (row < 3)
            connect(e, &QLineEdit::editingFinished, this, [this, row] { EditChange(row); });
    }
}

void TFormDelay::FormCreate() {
    const core::WindowPosition& p = core::windowPositions()["FP"];
    move(p.Left, p.Top);
    const int w = Label2->x() + Label2->width() + 13;
    const int h = Edit3->y() + Edit3->height() + 12;
    setFixedSize(w, h);
}

QLineEdit* TFormDelay::Field(int row) const {
    return row == 1 ? Edit1 : row == 2 ? Edit2 : Edit3;
}

void TFormDelay::FormActivate() {
    const core::WindowPosition& pos = core::windowPositions()["FP"];
    move(pos.Left, pos.Top);
    const PortExtension& p = portExtension();
    const double u = PortExtUnitFactor(p.PortExtUnit);
    const double d3 = p.ThreePortDelays[2];
    // Port 3 not entered yet (or no number): proposed with the delay of port 2.
    const double third = d3 > kDelayNotEntered ? d3 : p.PortExtDelay2;
    // Taken before the loop below writes, because EditChange overwrites the same state that p
    // refers to. With a unit factor of 10, a stored 25 is shown as 2.5.
    const double shown[3] = {p.PortExtDelay1 / u, p.PortExtDelay2 / u, third / u};
    const QString unit = QString::fromUtf8(PortExtUnitLabel(p.PortExtUnit).data());
    for (QLabel* l : {Label2, Label4, Label6})
        l->setText(unit);
    busy_ = false;
    // Writing a field runs its change handling, so the proposal is stored at once (also
    // where the text stays as it was).
    for (int row = 1; row <= 3; ++row) {
        {
            // Holds back textChanged while the text is set, so the handler runs once for the row,
            // through the direct call after this block.
            const QSignalBlocker block(Field(row));
            Field(row)->setText(QString::fromStdString(core::FloatToStr(shown[row - 1])));
        }
        EditChange(row);
    }
}

// Converts a field back to the stored scale: with a unit factor of 10, a typed 2.5 is kept as 25.
// The row must be 1 to 3, since row - 1 indexes ThreePortDelays. Rows 1 and 2 also change the port
// extensions in use; row 3 has no counterpart there.
void TFormDelay::EditChange(int row) {
    double v = 0;
    // Text that cannot be read as a delay leaves the last stored value in place.
    if (!ReadDelayField(Field(row), v)) return;
    PortExtension& p = portExtension();
    const double d = v * PortExtUnitFactor(p.PortExtUnit);
    p.ThreePortDelays[static_cast<size_t>(row - 1)] = d;
    if (row == 1) p.PortExtDelay1 = d;
    if (row == 2) p.PortExtDelay2 = d;
}

// FormCreate and FormActivate take back just Left and Top; the size is worked out from the
// controls.
void TFormDelay::FormClose() {
    core::windowPositions()["FP"] = {x(), y(), width(), height()};
}

} // namespace calibration
