#pragma once
// The value input dialog (TFInput): one level in an SI-prefixed unit of a trace, for the
// marker levels, limits and the like. The caller sets Trace, SelectedTrace, Value,
// CaptionText and LabelText (and shows CTrace or LBT when it needs them), runs ShowModal and,
// on OK, reads Value (in base units) and SelectedTrace.
//
// The unit list of a trace offers the prefixes of its display type, from BasePrefix to
// DisplayTypeExponentMax (core/readout_texts.h), each followed by the trace's unit text; the
// trace's YMult is the item shown first. Factor is the value of one unit of the chosen item,
// 10^(3 (BasePrefix + item)), and Value is always the edit's number times Factor.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace core {

// What the dialog needs to know of a trace: how its values are shown.
struct TraceScale {
    int DisplayType = 0; // 0..33
    int YMult = 0;       // the trace's place in its display type's unit list
    std::string Unit;    // the trace's unit text ("dB", "ohm", ...)
};

class TFInput : public QDialog {
    Q_OBJECT
public:
    explicit TFInput(QWidget* parent = nullptr);

    // Set by the caller before ShowModal, read afterwards.
    int Trace = 1;         // 1..6 decides the unit list; other values leave list and edit
    int SelectedTrace = 1; // the trace chosen in CTrace, 1..6
    double Factor = 1;     // the value of one unit of the chosen item
    double Value = 0;      // in base units
    std::string CaptionText;
    std::string LabelText;
    bool Invalid = false; // the edit's text is not a number: OK is refused

    // The display's view of trace 1..6; nothing for a trace it does not know. Installed by
    // the program when it creates the dialog; without it every trace leaves list and edit.
    std::function<std::optional<TraceScale>(int trace)> TraceScaleOf;

    // Shows the dialog modally (through the prompt in use) and returns its modal result:
    // OK 1 ("Ok", Enter), Abort 3 ("Abort", Escape), Cancel 2 (the close box).
    int ShowModal();

    // Handlers.
    void FormActivate();
    void EValChange();
    void CUnitChange();
    void CTraceChange();
    void BOKClick();
    void BAbortClick();

    QLineEdit* EVal = nullptr;
    QComboBox* CUnit = nullptr;
    QComboBox* CTrace = nullptr; // items "1" to "6"; hidden until a caller shows it
    QLabel* LBT = nullptr;       // hidden until a caller shows it
    QPushButton* BOK = nullptr;
    QPushButton* BAbort = nullptr;

public slots:
    // The close box.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int lowestExponent_ = 0; // of the display type the unit list was filled for
};

// The key kind of the value edit under a caption: signed numbers only for "Absolute Level".
int InputKeyKind(const std::string& caption);

TFInput* FInput();
void CreateFInput();
void DestroyFInput();

} // namespace core
