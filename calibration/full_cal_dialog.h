#pragma once
// The full calibration dialog "Full Calibration": measuring the standards of the current
// signal path, the state of every standard and group of error terms per path, switching
// groups on and off, forgetting single standards, the correction schemes, and the commands
// of calibration files, master calibration and calibration kit.

#include "calibration/cal_status.h"
#include "platform/window_message.h"

#include <QDialog>
#include <QLabel>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace calibration {

// Posted by the main window's sweep-done handler to the dialog after the data of a standard
// sweep has been stored and no partial sweep remains.
inline constexpr unsigned WM_CAL_STEP_DONE = platform::WM_USER; // 0x400

// A round indicator of the dialog; its "M" label sits on top of it. Clicking either runs
// onPress.
class CalIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CalIndicator(QWidget* parent = nullptr);
    void setColor(uint32_t color);
    uint32_t color() const { return color_; }
    std::function<void()> onPress;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    uint32_t color_ = 0x0000FF; // red
};

// A label that reacts to a click (the low-loss capacitor row).
class CalClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit CalClickLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    void setColor(uint32_t color);
    uint32_t color() const { return color_; }
    std::function<void()> onPress;

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    uint32_t color_ = 0;
};

class TFormCalFull : public QDialog {
    Q_OBJECT
public:
    explicit TFormCalFull(QWidget* parent = nullptr);
    ~TFormCalFull() override;

    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();

    // Starts the sweep of standard index (0 short .. 5 thru match, 6 the selected low-loss
    // capacitor standard). True when the sweep was started.
    bool MeasureStandard(int index, bool interactive);

    // Shows the status computed by UpdateCalStatus.
    void ShowCalStatus(const CalStatusView& view);
    // The dialog and its progress line while a standard is measured.
    void SetCalFormEnabled(bool enable);

    // The calibration command of the main window raises this around showing the dialog:
    // direction and correction-scheme clicks are ignored meanwhile.
    bool Showing = false;
    // Set while UpdateCalStatus refreshes the controls: their handlers do nothing.
    bool Updating = false;
    // NoGraphUpdate as it was before the calibration command opened the dialog.
    bool SavedNoGraphUpdate = false;
    bool HasSavedNoGraphUpdate = false;

    // -- handlers
    void ButtonShortClick();
    void ButtonOpenClick();
    void ButtonLoadClick();
    void ButtonIsoClick();
    void ButtonThruClick();
    void ButtonMatchClick();
    void ButtonLLCClick();
    void ForgetIndicatorClick(int group); // by kCalIndicatorBits
    void LLCNumberClick(int slot);
    void LLCIndicatorClick(int slot);
    void CheckRCalClick();
    void CheckCClick();
    void CheckTClick();
    void CheckTMClick();
    void ButtonInvalidateClick();
    void RadioFWDClick();
    void RadioBWDClick();
    void RadioDisplayClick(int item);
    void RadioSParClick(int item);
    void MasterCalibrationOff1Click();
    void DeleteMasterCalibration1Click();
    void InvalidateCalibration1Click();
    void SaveasMCClick();
    void LoadCalClick();
    void SaveCalClick();
    void LoadMCClick();
    void LoadKitClick();
    void SaveKitClick();
    void Info1Click();
    void Exit1Click();
    void FormKeyPress(char key);
    // WM_CAL_STEP_DONE.
    void BoxNextStep();

    // -- the calibration box (calibration/cal_box.h)
    // Binds the box's library anew; its page and the caption show whether a box is mounted.
    void ScanforTobrin1Click();
    // "Cal with box": measures the standards one after the other with the box.
    void Tobrin1Click();
    // Page "The BOX": the standard chosen by hand.
    void ComboBox1Change(int item);
    // The box temperatures, every second while their page is shown.
    void Timer1Timer();
    // The step of a box run, 0..10; 255 when none runs.
    uint8_t BoxStep = kNoBoxRun;
    static constexpr uint8_t kNoBoxRun = 255;

    // -- controls
    QMenuBar* MainMenu1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QGroupBox* GroupDir = nullptr;
    QRadioButton* RadioFWD = nullptr;
    QRadioButton* RadioBWD = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* ButtonShort = nullptr;
    QPushButton* ButtonOpen = nullptr;
    QPushButton* ButtonLoad = nullptr;
    std::array<CalIndicator*, 7> Shapes{}; // ShapeS, ShapeO, ShapeL, ShapeAll, ShapeIso,
                                           // ShapeThru, ShapeMatch
    std::array<QLabel*, 7> MasterLabels{}; // LabS, LabO, LabL, LabAll, LabIso, LabThru,
                                           // LabMatch
    QCheckBox* CheckRCal = nullptr;
    QLabel* LError = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPushButton* ButtonIso = nullptr;
    QPushButton* ButtonThru = nullptr;
    QPushButton* ButtonMatch = nullptr;
    QCheckBox* CheckC = nullptr;
    QCheckBox* CheckT = nullptr;
    QCheckBox* CheckTM = nullptr;
    QPushButton* ButtonInvalidate = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLabel* LStd = nullptr;
    QPushButton* ButtonLLC = nullptr;
    std::array<CalClickLabel*, 8> LLCNumbers{};    // LLCNumber0..7, captions "1".."8"
    std::array<CalClickLabel*, 8> LLCIndicators{}; // LLCC0..7, captions "C"
    QLabel* LFCal = nullptr;
    QLabel* LKit = nullptr;
    QFrame* PProgress = nullptr;
    QFrame* ShapeProgress = nullptr;
    QGroupBox* RadioDisplay = nullptr;
    QGroupBox* RadioSPar = nullptr;
    QButtonGroup* RadioDisplayItems = nullptr;
    QButtonGroup* RadioSParItems = nullptr;
    QWidget* TabTobrin = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QMenu* PopupMaster = nullptr;
    QMenu* PopupTobrin = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // Esc while a box run goes and the dialog is disabled for a standard's sweep.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void BuildMenus();
    void PlaceProgress();
    void ApplyGroupSwitch(int group, bool checked);
    void ForgetBitsOfPath(int path, int clearMeasured, int clearActive);
    void RestoreAfterFailedSweep();
    void BeginBoxRun();
    void EndBoxRun();
    // Waits ms while the run goes on; false when it was ended meanwhile (Esc).
    bool BoxWait(int ms);
    void BoxSelectDirection(bool forward);

    // The standard whose sweep runs: the bits cleared at its start, kept for a failed sweep.
    struct RunningStandard {
        bool Active = false;
        int Path = 0;
        int ClearedMeasured = 0;
        int ClearedActive = 0;
        int SavedMeasured = 0;
        int SavedActive = 0;
    };
    RunningStandard running_;
    bool measuring_ = false; // guards the measuring routine against re-entry
    bool savedStopOnNosync_ = false;
    int savedRestartOnNosync_ = 0;
    bool savedIgnoreNosync_ = false;
    bool activated_ = false;
    bool boxWaiting_ = false; // Tobrin1Click or BoxNextStep waits for the test set
    int escapes_ = 0;         // Esc presses so far, to notice one during a wait
};

// The dialog (null before it is created).
TFormCalFull* FormCalFull();
// The dialog's direction is forward (RadioFWD); True without the dialog.
bool CalForwardSelected();

// The dialog's measuring of standard index (0 short, 1 open, 2 load, 3 isolation, 4 thru,
// 5 thru match) for the buttons and the remote-control path: declared in
// calibration/services.h as MeasureCalStandard.

// Clears the bits of the groups in both current paths and refreshes the indicators.
void ReflectionCalOff();
void ThruCalOff();
void IsolationCalOff();
// Drops every line-standard bit of the four calibration indexes.
void ClearLLCMeasurements();
// The action of ShapeAll.
void ForgetReflectionStandards();
// At least one line standard of the kit is on.
bool AnyLLCStandardOn();

// The dialog enabled or disabled while a standard is measured.
void DisableCalForm();
void EnableCalForm();

// Shows the dialog on the current direction (the main window's "&Calibrate").
void ShowFormCalFull();

// Creates the dialog (once, at start-up); the main window then adds its command.
void CreateFormCalFull();
void DestroyFormCalFull();

} // namespace calibration
