#pragma once
// The dialog "Port Extensions" (TFormPort): the delays of both ports in a chosen time unit,
// their lengths at a velocity factor, the switch "Port Ext. ON" and the context item that
// shows the delays on the main window. Every change applies at once.

#include "calibration/busy_dialog.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;

namespace calibration {

class TFormPort : public BusyDialog {
    Q_OBJECT
public:
    explicit TFormPort(QWidget* parent = nullptr);

    void FormCreate();
    void FormActivate() override;
    void FormClose() override;

    // Refreshes the controls from the state and applies the extensions to the shown data.
    void UpdatePortDisplay();
    // Change (and leave) handling of delay field 1 or 2.
    void DelayFieldChange(int port);
    void ComboUnitChange();
    void EditVFChange();
    // "Port Ext. ON": PortExtOn := the box, the main window's "Dly" label with it.
    void CheckBox1Click();
    // "Display delays on main window", after its mark was toggled: PEVisible := the mark.
    void DisplayClick();

    QLabel* LabelPort1 = nullptr;
    QLabel* LabelPort2 = nullptr;
    QLineEdit* EditP1 = nullptr;
    QLineEdit* EditP2 = nullptr;
    QComboBox* ComboUnit = nullptr;
    QLabel* LUnit = nullptr;
    QLabel* LP1 = nullptr;
    QLabel* LP2 = nullptr;
    QLineEdit* EditVF = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Display = nullptr; // "Display delays on main window"

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void WriteFields();
    int FixedHeight() const;

    bool firstActivation_ = true;
    bool filling_ = false; // the dialog writes its own controls
};

// The one instance (null until the windows are created).
TFormPort* FormPort();
void CreateFormPort();
void DestroyFormPort();
// Shows the dialog in front (the main window's menu item and its "Dly" label).
void ShowFormPort();
// Sets the switch "Port Ext. ON" and applies it as its click does; without the dialog only
// PortExtOn and the main window's label follow.
void SwitchPortExtensions(bool on);
// Applies the switch's state again (the full calibration dialog gives it back on closing).
void ReapplyPortExtensionSwitch();

} // namespace calibration
