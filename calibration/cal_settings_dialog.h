#pragma once
// The calibration kit dialog "Calibration Settings" (TFormCalSettings): the model of the
// standards (ideal, simple, arbitrary), the simple model's delays and load, the arbitrary
// model's expressions and delays, the thru, the velocity factor of the length displays, the
// compatibility delay of the thru, the low-loss capacitor standards (calibration/llc_pages.cpp),
// and the tools that show the model as traces, recalibrate a stored measurement at every change
// and simulate a measurement (calibration/kit_simulation_page.cpp). The computations live in
// calibration/kit_expressions.h, calibration/llc_standards.h and
// calibration/measurement_simulation.h.

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QFrame;
class QMenu;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QWidget;

namespace calibration {

struct KitCompileResult;

// ComboSOLT's item for a model, and the model of an item (0 ↔ 1, 1 ↔ 0, 2 ↔ 2).
int ComboIndexOfModel(int model);
int ModelOfComboIndex(int index);

class TFormCalSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFormCalSettings(QWidget* parent = nullptr);

    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    // False, with the failing expression's page selected and its edit focused, while any
    // expression does not compile.
    bool FormCloseQuery();

    void ComboSOLTChange();
    // "Save Settings": the comment dialog, the save dialog, the overwrite question, then the
    // kit file. "Load Settings": a kit file chosen by the user, see LoadKitFile.
    void BSaveClick();
    void BLoadClick();
    // Loads the kit file fileName (which becomes CalStdName) through the dialog's edits, so
    // that their change handlers set the kit; a missing file changes nothing else.
    void LoadKitFile(const std::string& fileName);
    // Simple model.
    void EditOpenLChange();
    void EditShortLChange();
    void EditLoadRChange();
    void EditLoadCChange();
    void EditThruDelChange();
    void EditThruTransChange();
    // Arbitrary model, n = 1..3.
    void CChange(int n);
    void EChange(int n);
    void EExit(int n);
    void WChange(int n);
    void ETTChange();
    void ETRChange();
    void ETExit(int k);
    void WTChange();
    // Special settings.
    void Edit3Change();
    void EVFChange();
    // Simulation settings.
    void CheckGenClick();
    void CheckRecalClick();
    void Label47Click();
    // The evaluation set-up: stored measurements of open, short, load and a device, which
    // every kit change then re-corrects into S11.
    void Panel5Click();
    void Panel5MouseDown();
    void Panel5MouseUp();
    // Measurement simulation: the edit's text to its setting at every key release; CR checks
    // its syntax.
    void ES11KeyUp(QLineEdit* edit);
    void ES11KeyPress(QLineEdit* edit);
    void Button4Click();

    // Low-loss capacitor standards (calibration/llc_pages.cpp).
    void AddLLCPage();
    void RebuildLLCPages();
    // Compiles the ESR edit of page j as standard j's expression; the page's error labels
    // show a failure.
    bool CompileLLCExpr(int j, bool Generate);
    void addLLCstandard1Click();
    void renamestandard1Click();
    void deletestandard1Click();
    void BOKClick();
    void BAbortClick();
    // Page handlers: the page is the one holding the control; none, nothing happens.
    void E4Exit(QObject* control);
    void W4Change(QObject* control);
    void W4MouseWheel(QObject* control, int notches);
    void WLLCChange(QObject* control);
    void Edit1Change(QObject* control);
    void Edit2Change(QObject* control);
    void CheckUseClick(QObject* control);

    // The thru label "Delay S21=" of the port delays less the thru's.
    void UpdateThruDelayLabel();
    // Shows a compile result on page 0..2 (standards) or 3 (thru).
    void ShowCompileResult(int page);

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabStandards = nullptr;
    QWidget* TabSOLSim = nullptr;
    QWidget* TabSOLExt = nullptr;
    QWidget* TabRecalc = nullptr;
    QWidget* TabSpecial = nullptr;
    QRadioButton* RadioSOLT = nullptr;
    QRadioButton* RadioTRL = nullptr;
    QComboBox* ComboSOLT = nullptr;
    QPushButton* BSave = nullptr;
    QPushButton* BLoad = nullptr;
    QLabel* LName = nullptr;
    QLabel* LComment = nullptr;

    QLineEdit* EditOpenL = nullptr;
    QLineEdit* EditShortL = nullptr;
    QLineEdit* EditLoadR = nullptr;
    QLineEdit* EditLoadC = nullptr;
    QLineEdit* EditThruTrans = nullptr;
    QLineEdit* EditThruDel = nullptr;
    QLabel* LabelOpen = nullptr;
    QLabel* LabelShort = nullptr;
    QLabel* LabelThruTrans = nullptr;
    QLabel* LabelThru = nullptr;

    QTabWidget* PageControl2 = nullptr; // OPEN, SHORT, LOAD, THRU, Low Loss C
    std::array<QWidget*, 4> TabStd{};
    QWidget* TabMainLLC = nullptr;
    std::array<QComboBox*, 3> C{};
    std::array<QLineEdit*, 3> E{};
    std::array<QLineEdit*, 3> W{};
    std::array<QLabel*, 3> LD{};
    QLineEdit* ETT = nullptr;
    QLineEdit* ETR = nullptr;
    QLineEdit* WT = nullptr;
    QLabel* LD5 = nullptr;
    // The two error labels of each page (open, short, load, thru): text up to the error, message.
    std::array<QLabel*, 4> LErrText{};
    std::array<QLabel*, 4> LErrMsg{};
    QLabel* PanelLLC = nullptr;    // "Right-click to add ..." while no LLC standard exists
    QLabel* LLCNote = nullptr;     // the note text every page shows (hidden template)
    QCheckBox* CheckUse = nullptr; // template: a new page's use box is checked like it

    // One page of PageControl3 per LLC standard, in the order of kit().LLCStandards.
    struct LLCPage {
        QWidget* Page = nullptr;
        QLineEdit* ESR = nullptr;
        QLineEdit* Delay = nullptr;
        QLineEdit* CNom = nullptr;
        QLabel* Length = nullptr;
        QLabel* Note = nullptr;
        QLabel* Err1 = nullptr;
        QLabel* Err2 = nullptr;
        QLineEdit* From = nullptr;
        QLineEdit* To = nullptr;
        QCheckBox* Use = nullptr;
    };
    std::vector<LLCPage> LLCPages;
    QTabWidget* PageControl3 = nullptr;
    QMenu* PopupLLC = nullptr;
    QAction* addLLCstandard1 = nullptr;
    QAction* renamestandard1 = nullptr;
    QAction* deletestandard1 = nullptr;
    QLabel* Label28 = nullptr;
    QLineEdit* EName = nullptr;
    QPushButton* BOK = nullptr;
    QPushButton* BAbort = nullptr;

    QFrame* Panel5 = nullptr;
    QLabel* LEvalCal = nullptr;
    QCheckBox* CheckGen = nullptr;
    QCheckBox* CheckRecal = nullptr;
    QLabel* Label47 = nullptr;

    QWidget* CalSim = nullptr;
    std::array<QLineEdit*, 4> ES{}; // ES11, ES21, ES12, ES22
    QLabel* LSErr1 = nullptr;
    QLabel* LSErr2 = nullptr;
    QPushButton* Button4 = nullptr;

    QLineEdit* Edit3 = nullptr;
    QLabel* LabelTru = nullptr;
    QLineEdit* EVF = nullptr;

    QStatusBar* StatusBar1 = nullptr;

    // True when the last compile succeeded.
    bool CompileOK = true;
    // Set while the LLC pages are rebuilt: the LLC handlers do nothing.
    bool Building = false;
    // The LLC page shown when the pages are rebuilt.
    int ActiveLLCPage = 0;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void FillSimpleEdits();
    void FillArbitraryEdits();
    void UpdateLengthLabels();
    void SetRecalEnabledFromCal();
    bool CompileStandard(int n, bool generate);
    bool CompileThru(int k, bool generate);
    // The number in edit, or false after a beep with the focus back in the edit.
    bool ReadNumber(QLineEdit* edit, double& value);
    // target := the number in edit × scale; false when it is no number.
    bool StoreNumber(QLineEdit* edit, double& target, double scale);
    // The end of a simple-model edit's change: its click action, recalibration, redraw.
    void SimpleEdited(QLineEdit* edit);
    void RecalibrateAndRedraw();
    void SimpleClick(QLineEdit* edit);
    void WheelStep(QLineEdit* edit, int notches);
    void SetText(QLineEdit* edit, const std::string& text);
    void ShowKitFileLabels();
    void BuildLLCControls(QWidget* tab);
    void BuildSimulationPage();
    // The page holding control, -1 for none (or while the pages are rebuilt).
    int LLCPageOf(QObject* control) const;
    void DiscardLLCPage(QWidget* page);
    void ShowLLCNaming(bool show);
    void SetLLCMenus();
    void UpdateLLCLengthLabels();
    // The "from" (stop false) or "to" edit of control's page into the standard's range.
    void StoreLLCRange(QObject* control, bool stop);
    // Loads one measurement file into data-space block 1 for the evaluation set-up.
    bool LoadEvaluationFile(const char* what, int points);
    // The compile result of a simulation edit in LSErr1 and LSErr2; a failure beeps and
    // focuses the edit.
    bool ShowSimulationCompile(QLineEdit* edit, const KitCompileResult& r);
    bool llcNamingForAdd_ = false;
    bool panel5Pressed_ = false;
};

// The dialog (null before it is created).
TFormCalSettings* FormCalSettings();
void CreateFormCalSettings();
void DestroyFormCalSettings();
// Shows the dialog in front (Settings > "Calibration Kit", the calibration label's menu).
void ShowFormCalSettings();
// Rewrites the dialog's thru label after a change of the port delays (port extensions).
void UpdateKitThruDelayLabel();

} // namespace calibration
