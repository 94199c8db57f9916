#pragma once
// The modal dialog "Proposed Port Extensions" (TFormDelay) of a three-port acquisition: the
// delays of the three device ports, proposed from the port extensions in use and the port-3
// delay entered before. Every change is stored at once; there is no OK or Cancel.

#include "calibration/busy_dialog.h"

class QLabel;
class QLineEdit;

namespace calibration {

class TFormDelay : public BusyDialog {
    Q_OBJECT
public:
    explicit TFormDelay(QWidget* parent = nullptr);

    void FormCreate();
    void FormActivate() override;
    void FormClose() override;
    // Change handling of row 1, 2 or 3.
    void EditChange(int row);

    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLabel* Label2 = nullptr; // unit labels of the rows
    QLabel* Label4 = nullptr;
    QLabel* Label6 = nullptr;

private:
    QLineEdit* Field(int row) const;
};

// The one instance (null until the windows are created).
TFormDelay* FormDelay();
void CreateFormDelay();
void DestroyFormDelay();
// Shows the dialog modally through the prompt in use (nothing without it); ThreePortDelays
// then hold the delays.
void ShowProposedDelays();

} // namespace calibration
