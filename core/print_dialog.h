#pragma once
// The print dialog (TFPrint, window key "FPR"): a preview of the page (the main window's
// diagrams with title, comment, marker readouts, time and date) on the selected printer's
// sheet, printed or saved as a picture. Unlike the other windows it exists only while it is
// open: ShowPrintDialog creates it, shows it modally and destroys it.

#include "core/print_page.h"

#include <QDialog>
#include <QImage>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QSlider;
class QSpinBox;

namespace core {

// What the dialog needs of the main window (implemented by the program's top): the diagrams
// captured in the print state and the marker readouts, the main window left as it was.
class PrintWindow {
public:
    virtual ~PrintWindow() = default;
    virtual PrintSource CaptureDiagramImages() = 0;
};

// Installs the main window's side (nullptr: none; the page then holds no diagrams).
void SetPrintWindow(PrintWindow* window);
PrintWindow* printWindow();

// The selected printer, kept while the program runs.
QPrinter& CurrentPrinter();

class TFPrint : public QDialog {
    Q_OBJECT
public:
    explicit TFPrint(QWidget* parent = nullptr);
    ~TFPrint() override;

    void FormCreate();
    void FormClose();
    void FormActivate();
    void FormResize();
    void SB_SetupClick();
    void COrientChange();
    void ECopiesChange();
    void CHAClick();
    void ETChange();
    void ECChange();
    void THChange();
    void TVChange();
    void TSChange();
    void CTransClick();
    void BPrintClick();
    void BSaveClick();

    // Lays out the preview on the printer's sheet and composes the page into it.
    void LayoutPreview();
    void ComposePage();

    const QImage& Page() const { return page_; }
    const QImage& PreviewImage() const { return preview_; }
    // The copies that printing uses: ECopies' number, 1 when it is not one.
    int CopiesToPrint() const;

    QGroupBox* GBPreview = nullptr;
    QLabel* Sheet = nullptr;       // the sheet's shape
    QLabel* Preview = nullptr;     // the printable area with the page
    QGroupBox* SB_Setup = nullptr; // "Printer Setup"
    QPushButton* BSetup = nullptr; // "Setup"
    QComboBox* COrient = nullptr;  // "Portrait", "Landscape"
    QLineEdit* ECopies = nullptr;
    QCheckBox* CD = nullptr;       // "Show Date"
    QCheckBox* CT = nullptr;       // "Show Time"
    QSlider* TH = nullptr;         // readouts across
    QSlider* TV = nullptr;         // readouts down
    QSpinBox* TS = nullptr;        // readout font size
    QCheckBox* CTrans = nullptr;   // "Transparent"
    QLabel* LT = nullptr;          // title label
    QLineEdit* ET = nullptr;       // title
    QLabel* LC = nullptr;          // comment label
    QLineEdit* EC = nullptr;       // comment
    QPushButton* BPrint = nullptr; // "Print"
    QPushButton* BSave = nullptr;  // "Save to File"
    QPushButton* BAbort = nullptr; // "Abort"

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void LoadControls();
    void UpdateCaption();

    PrintSource source_;
    QImage page_;
    QImage preview_;
    QDateTime now_;
    bool created_ = false;
    bool closed_ = false;
};

// The open print dialog, nullptr when none is open.
TFPrint* FPrint();

// The File > Print command: creates the dialog, shows it modally through the prompt in use,
// destroys it; returns its modal result.
int ShowPrintDialog();

} // namespace core
