#pragma once
// The set-up window of the Brix hardware "BRIX Instrument Setup" (TFbrixSetUp): interface and
// port address, synthesizer clock, detector roles, test box and its switch, settling time,
// transverter scale and offset, and the default master calibration. Every control edits the
// Brix settings in use (core::brixSettings()) directly.

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QWidget;

namespace setup {

inline constexpr const char* kBrixSetUpCaption = "BRIX Instrument Setup";

// A master-calibration name that the program's own calibration files use ("brix.cal", ...),
// compared without regard to case and folder.
bool IsReservedCalFileName(const std::string& name);

class TFbrixSetUp : public QDialog {
    Q_OBJECT
public:
    explicit TFbrixSetUp(QWidget* parent = nullptr);

    void FormCreate();
    void FormActivate();
    // The close query: False (focus on EditMC) while EditMC holds a reserved name.
    bool FormCloseQuery();
    void FormClose();

    void ComboInterfaceChange();
    void EditLPTChange();
    void BLPTClick();
    void EditClockChange();
    void CheckMClick(bool reverse, int detector);
    void CEXClick(int detector);
    void ComboSBoxChange();
    void ESBoxChange();
    void ComboSNumChange();
    void ComboAltChange();
    void EditMinChange();
    void EScaleChange();
    void EOffsChange();
    void EditMCChange();
    void ButtonMCClick();

    std::string StatusText() const;

    // What the window asks of the main window; the program installs them (app/forms.cpp).
    std::function<void()> StartLPT;              // the parallel-port start-up
    std::function<void()> StartUSB;              // the USB start-up
    std::function<std::string()> MainStatusText; // the main status bar's text
    std::function<void(const std::string&)> SetMainCaption;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabHardware = nullptr; // "Hardware Settings"
    QWidget* TabOther = nullptr;    // "Other Settings"
    QGroupBox* GroupInterface = nullptr;
    QComboBox* ComboInterface = nullptr;
    QLabel* LabelLPT = nullptr;
    QLineEdit* EditLPT = nullptr;
    QLabel* LabelHex = nullptr;
    QPushButton* BLPT = nullptr;
    QGroupBox* GroupHardware = nullptr;
    QLineEdit* EditClock = nullptr;
    QLabel* LabelDet1 = nullptr;
    QLabel* LabelDet2 = nullptr;
    QCheckBox* CheckM1 = nullptr;
    QCheckBox* CheckM2 = nullptr;
    QCheckBox* CheckM1R = nullptr;
    QCheckBox* CheckM2R = nullptr;
    QCheckBox* CEX1 = nullptr;
    QCheckBox* CEX2 = nullptr;
    QComboBox* ComboSBox = nullptr;
    QLineEdit* ESBox = nullptr;
    QComboBox* ComboSNum = nullptr;
    QGroupBox* GroupMin = nullptr;
    QLineEdit* EditMin = nullptr;
    QGroupBox* GroupTransverter = nullptr;
    QLineEdit* EScale = nullptr;
    QLineEdit* EOffs = nullptr;
    QComboBox* ComboAlt = nullptr;
    QLabel* LabelAlt = nullptr;
    QGroupBox* GroupMC = nullptr;
    QLineEdit* EditMC = nullptr;
    QPushButton* ButtonMC = nullptr;
    QStatusBar* StatusBar1 = nullptr;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void ShowStatus(const std::string& text);
    void ShowDetectors();
    void ShowAddressControls();
    void FillControls();
    void SwitchTestBox();
    // The number of an edit; a malformed one beeps, returns the focus and gives False.
    bool ReadNumber(QLineEdit* edit, double& value);

    bool filling_ = false;
};

TFbrixSetUp* FbrixSetUp();
void CreateFbrixSetUp();
void DestroyFbrixSetUp();

} // namespace setup
