#pragma once
// The frequency axis dialog "Input" (TFormAx): start and stop, or centre and span, each with
// its unit; the sweep type; the x divisions or logarithmic ticks; the mouse-wheel increments;
// and the spike-free grid of its context menu. Other parts of the program write its fields
// (the calibration file reader, the importers, remote control) and select its sweep type.

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

namespace display {

class TFormAx : public QDialog {
    Q_OBJECT
public:
    explicit TFormAx(QWidget* parent = nullptr);

    // Window events.
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();

    // Change (and leave) handlers of the frequency fields: centre, span, start, stop.
    void EditCExit();
    void EditSExit();
    void EditLExit();
    void EditRExit();
    // Unit lists of centre (and its increment), span (and its increment), start and stop.
    void ComboCUChange();
    void ComboSUChange();
    void ComboFUChange();
    // The sweep-type list: item 0 linear, 1 logarithmic, 2 listed.
    void ComboSTypeChange();
    void ComboTicksChange();
    void EditDivsChange();
    void EditCIChange();
    void EditSIChange();
    void ButtonOKClick();
    // The context-menu command "Adjust frequency grid for minimum spikes".
    void AdjustGridForMinimumSpikes();
    // "Generate frequency grid for mastercalibration": proposes a listed sweep whose segments
    // never cross a row of the clock-multiplier table and applies it when it has more than
    // one segment.
    void GenerateMasterCalGrid();

    // The dialog is writing its own fields.
    bool Busy() const { return busy_; }

    QLineEdit* EditC = nullptr;
    QLineEdit* EditS = nullptr;
    QLineEdit* EditL = nullptr;
    QLineEdit* EditR = nullptr;
    QComboBox* ComboCU = nullptr;
    QComboBox* ComboSU = nullptr;
    QComboBox* ComboFU = nullptr;
    QComboBox* ComboSType = nullptr;
    QComboBox* ComboTicks = nullptr;
    QLabel* LDivs = nullptr;
    QLineEdit* EditDivs = nullptr;
    QWidget* Panel2 = nullptr;
    QLineEdit* EditCI = nullptr;
    QLineEdit* EditSI = nullptr;
    QLabel* LUC = nullptr;
    QLabel* LUS = nullptr;
    QPushButton* ButtonOK = nullptr;
    QMenu* PopupAdjust = nullptr;
    QAction* AdjustFrequencyGrid1 = nullptr;   // "Adjust frequency grid for minimum spikes"
    QAction* GenerateFrequencyGrid1 = nullptr; // "Generate frequency grid for mastercalibration"

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool event(QEvent* e) override;

private:
    enum Field { kCenter, kSpan, kStart, kStop };
    void FrequencyFieldChanged(Field field);
    void FillFields(bool withIncrements);
    void FixHeight();
    void RescaleUnit(QComboBox* combo, int& unit, QLineEdit* value, QLineEdit* increment,
                     QLabel* unitLabel);

    bool busy_ = false;
};

// Work after a change of the grid: range check and labels, port-extension factors, the plot
// data spaces on the new grid, the frequency meter, a redraw.
void ApplyFrequencyAxis();

// Shows the dialog's controls and the main window's items of the current sweep type, rebuilds
// the frequencies, the plot data spaces on the grid and the labels. form may be null.
void ApplySweepTypeView(TFormAx* form);

// The sweep-type list set to item (0 linear, 1 logarithmic, 2 listed) and applied, as the main
// window's sweep-type commands do; False while the dialog does not exist.
bool ApplySweepTypeItem(int item);

// Shows the dialog and brings it to the front (the frequency labels' double-click).
bool ShowFrequencyAxisDialog();

// Sets SweepChanged when a sweep is running, so that it restarts with the new grid.
void MarkRunningSweepChanged();

// The one instance (null until the windows are created).
TFormAx* FormAx();
void CreateFormAx();
void DestroyFormAx();

} // namespace display
