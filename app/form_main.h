#pragma once
// The main window: menus, diagrams, labels and indicators, the run-time labels and check boxes
// of the six traces, its timers, its creation handler (main_window_create.cpp), its message
// table, timers and activation (main_messages.cpp) and its shut-down (main_close.cpp).

#include "core/main_window_layout.h"
#include "core/main_window_state.h"
#include "engine/multiport_acquisition.h"
#include "engine/plugin_management.h"
#include "engine/signal_generator.h"
#include "engine/sweep_grid.h"
#include "engine/usb_identification.h"
#include "files/imported_grid.h"
#include "platform/power_notification.h"
#include "platform/window_message.h"

#include <QMainWindow>

#include <array>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QPoint;
class QSlider;
class QStatusBar;
class QTimer;
class QToolButton;

namespace platform {
class Canvas;
class PaintBox;
} // namespace platform

namespace core {

class ModeServices;
class LayoutControls;

// Numbers of the main window's messages.
inline constexpr unsigned WM_SWEEP_DONE = platform::WM_USER;             // 0x400
inline constexpr unsigned WM_KILL_SWEEP_TIMER = platform::WM_USER + 1;   // 0x401
inline constexpr unsigned WM_MULTIPORT_STEP = engine::WM_MULTIPORT_STEP; // 0x402
inline constexpr unsigned WM_MAIN_BUFFER = platform::WM_USER + 4;        // 0x404
inline constexpr unsigned WM_AUX_BUFFER = platform::WM_USER + 5;         // 0x405
inline constexpr unsigned WM_AUDIO_ERROR = platform::WM_USER + 6;        // 0x406
inline constexpr unsigned WM_NEW_VERSION = platform::WM_USER + 7;        // 0x407
inline constexpr unsigned WM_DEVICE_STATUS = platform::WM_USER + 8;      // 0x408
inline constexpr unsigned WM_POWERBROADCAST = platform::WM_POWERBROADCAST;
inline constexpr unsigned WM_DROPFILES = 0x233;
inline constexpr unsigned WM_RC_STEP_DONE = platform::WM_USER + 1; // to the remote-control window

inline constexpr const char* kMainCaption = "TALVOR  -  Vector Network Analyzer Software";

class TFormMain : public QMainWindow,
                  public engine::InterfaceWindow,
                  public engine::SweepWindow,
                  public files::SweepTypeCommands,
                  public InstrumentMenus,
                  public engine::PluginWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // Brings the window to the front (a second start of the program asks for this).
    void BringToFront();

    // -- creation (main_window_create.cpp)
    void FormCreate();
    void CreateMainWindowParts();
    void CheckSoundDevices();
    // The interface to the instrument works (parallel-port driver or open USB device).
    bool InterfaceWorks() const;

    // -- timers, messages, activation (main_messages.cpp)
    void Timer2Timer();
    void Timer3Timer();
    // The plug-in analyzer's status text (WM_DEVICE_STATUS) on the status bar.
    void DeviceStatusText();
    void FormShow();
    void FormActivate();
    void DropFiles(const std::vector<std::string>& names);
    // Suspend (4) and resume (7) of the system.
    virtual void PowerBroadcast(int event);

    // -- Instrument > Sweep: the sweep settings of the instrument (sweep_settings_command.cpp)
    void SweepClick();
    // S-Parameters > "to Memory", "to File" and "3-Port" (engine/multiport_acquisition.h).
    void toMemory1Click();
    void toFile1Click();
    void N3Port2Click();

    // -- operating modes and instrument selection (operating_modes.cpp)
    // The five mode handlers (Instrument > Operation Mode): 0 network analyzer, 1 external
    // bridge, 2 RF-IV, 3 spectrum analyzer, 4 two bridges.
    void MenuZELKClick();
    void MenuZELK_EBClick();
    void MenuZELKRFIVClick();
    void MenuSAClick();
    void MenuZELK_2BRClick();
    // Instrument > Select Instrument: the own instrument, the Brix hardware.
    void ZELK1Click();
    void BRIXVNA1Click();
    // Saves the calibration (and the settings) of the analyzer in use before another is chosen.
    void AutosaveCalOnInstrumentChange() override;
    // The plug-in analyzers' menu items and caption (plugin_menu.cpp).
    void AddPluginMenuItems(const std::vector<std::string>& names) override;
    void SetPluginMenuChecked(int index, bool checked) override;
    void SetPluginMenuCaption(int index, const std::string& caption) override;
    void UncheckInstrumentItems() override;
    void SetPluginCaption(const std::string& caption) override;
    // Options > Setup: the set-up of the analyzer in use.
    void SetupClick();
    void ShowBrixSetup();
    void ShowInstrumentSetup();
    void PowercycleZELK1Click();
    void HardresetDDS1Click();
    // The steps other parts of the program carry out for these handlers; null: the program's
    // own. The services stay owned by the caller.
    void SetModeServices(ModeServices* services) { modeServices_ = services; }
    ModeServices& Services();
    // engine::SweepWindow: the screen saver while sweeping.
    void SetScreenSaver(bool on) override;
    // InstrumentMenus: what the settings readers change on the menus.
    void ShowBrixChosen() override;
    void HideOverloadLabel() override;

    // -- shut-down (main_close.cpp)
    bool FormCloseQuery();
    void FormClose();
    void Exit1Click();

    // -- the rectangular diagram and the redraw of both diagrams (diagram_boxes.cpp)
    void ConnectRectDiagram();
    void PaintBox1Paint(platform::Canvas& canvas);
    // Computes what the rectangular diagram shows (trace values, overlay, markers) for the
    // paint box's size, and the labels that go with it.
    void ComputeRectDiagram();
    void RedrawDiagrams();

    // -- layout (main_window_resize.cpp): places the diagrams, labels, indicators and panels
    // for the client size; applies only what changed, so it may run at every redraw.
    void FormResize() override;
    // File > Print (print_capture.cpp): the print dialog, modal, with the diagrams captured.
    void Print1Click();
    // The window's colour round the diagrams: the background colour with "ExtendBackColor=",
    // else the standard button-face colour.
    void ApplyWindowColor();
    // What the layout reads now (client size, control sizes, settings).
    MainLayoutInputs LayoutInputs();
    // The client size that gives the rectangular diagram this width or height.
    int ClientWidthForDiagram(int diagramWidth);
    int ClientHeightForDiagram(int diagramHeight);
    // Sizes the window so that its client area (status bar included) is width x height.
    void SetClientSize(int width, int height);

    // -- sweep control (sweep_controls.cpp)
    void SpeedButtonSweepClick();
    void SpeedButtonContClick();
    void RequestSweepStop() override;
    bool CheckDeviceReady() override;
    void StopSweepTimer();
    // WM_KILL_SWEEP_TIMER: the parallel-port sweep timer has stepped the last point.
    void KillSweepTimer();
    void ForwdClick() override;
    void BackwdClick() override;
    void UpdateSweepDirection() override;
    void LabelDirClick();
    void linearsweepClick() override;
    void logarithmicsweepClick() override;
    void listedsweepClick() override;
    void openfrequencylisteditor1Click();
    void LinearSweep1Click();
    void LogarithmicSweep1Click();
    void ListedSweep1Click();
    void EnoneClick();
    void E21Click();
    void E11Click();
    void E12Click();
    void E22Click();
    void Timer1Timer();
    void off4Click();
    // The frequency labels get their pop-up menu back when the sweep goes idle.
    void SetLabelMenusAttached(bool attached) override;
    QMenu* Direction1 = nullptr;
    QAction* Forwd = nullptr;
    QAction* Backwd = nullptr;
    QMenu* Frequency1 = nullptr;
    QAction* LinearSweep1 = nullptr;
    QAction* LogarithmicSweep1 = nullptr;
    QAction* ListedSweep1 = nullptr;
    QMenu* PopupListType = nullptr;
    QAction* linearsweep = nullptr;
    QAction* logarithmicsweep = nullptr;
    QAction* listedsweep = nullptr;
    QAction* openfrequencylisteditor1 = nullptr;
    QMenu* PostProcessing1 = nullptr;
    QAction* off4 = nullptr;
    QLabel* LabelDir = nullptr;

    // engine::InterfaceWindow
    bool FirstFormCreate() const override;
    bool SweepButtonDown() const override;
    void ShowStatus(const std::string& text) override;
    void SetPowerLevelsMenuVisible(bool visible) override;

    std::string StatusText() const override;

    // -- calibration (calibration_commands.cpp)
    // Adds "&Calibrate" to the "&Measure" menu.
    void InstallCalibrateCommand();
    // Opens the full calibration dialog.
    void Calibrate1Click();
    // The calibration label: its double-click (= "&Calibrate") and its pop-up menu PopupCal.
    void LabelCalDblClick();
    void Isolationoff1Click();
    void hruoff1Click();
    void Reflectoff1Click();
    void alloff1Click();
    void MasterCaloffClick();
    void SaveCal1Click();
    void RetrieveCal1Click();
    void RetrieveMastercal1Click();
    // File > Save > "Calibration to &Master-Cal." and File > Retrieve > "&Mastercalibration".
    void CalibrationtoMasterCal1Click();
    void Mastercalibration1Click();
    QMenu* PopupCal = nullptr;
    // engine::SweepWindow: the calibration dialog's status and its enabling.
    void UpdateCalStatus() override;
    void EnableCalForm() override;

    // -- keyboard (main_keys.cpp). The window previews every key of its widgets.
    // The character handler: Key is consumed (0) afterwards.
    void FormKeyPress(char& key);
    // The key-down handler (virtual key, kShift/kAlt/kCtrl): a key without modifiers is
    // consumed (0) afterwards.
    void FormKeyDown(int& key, int shift);
    // Switches the highest-numbered shown trace off.
    void RemoveLastTrace();

    // -- option handlers, memory button, frequency labels, level track bar, dropped files
    // (main_option_handlers.cpp)
    void PortExtensions1Click();
    void LPExtsDblClick();
    void DelayOff1Click();
    void FormPortDelayValuesONOFF1Click();
    void LabelReZ0DblClick();
    void CalKitSettings1Click();
    void AverageandAutosave1Click();
    void setup2Click();
    void averagingoff1Click();
    void autosavingoff1Click();
    void clearaverage1Click();
    void smoothingoff1Click();
    void rackingoff1Click();
    void Gridoptions1Click();
    void GridOptions2Click();
    void raceOptions1Click();
    void Display1Click();
    void scrs_onClick();
    void scrs_offClick();
    void scrs_autoClick();
    void Off2Click();
    void LLoggingDblClick();
    void PowerLevelsClick();
    void DefineTXLevel1Click();
    void DefineTXLevel2Click();
    void N01dB1Click();
    void N1dB1Click();
    void N5dB1Click();
    void N10dB1Click();
    void LTimeDblClick();
    void Hz1Click();
    void kHz1Click();
    void MHz1Click();
    void GHz1Click();
    void dbgoffClick();
    void ComboFromChange();
    void ButtonMem_Click();
    void LabelflDblClick();
    // The unit pop-up of a frequency label: Index 0 Hz, 1 kHz, 2 MHz, 3 GHz.
    void SetUnitFromLabel(QLabel* label, int index);
    void TrackTXLChange();
    // The target pop-up of a dropped one-port file: imports DropFileName into data space
    // 1..8 ("S21" .. "Mem 4").
    void DropTargetClick(int target);
    QMenu* PopupMenu2 = nullptr;      // the dropped file's target
    QMenu* PopupFreqUnit = nullptr;   // unit of the frequency labels
    QLabel* PopupFreqLabel = nullptr; // the label the unit pop-up was opened on

    // engine::SweepWindow (sweep_window.cpp): controls by their objectName.
    void SetControlEnabled(std::string_view name, bool enabled) override;
    void SetControlVisible(std::string_view name, bool visible) override;
    bool ControlVisible(std::string_view name) const override;
    int ControlWidth(std::string_view name) const override;
    void SetControlWidth(std::string_view name, int width) override;
    void SetLabelText(std::string_view name, const std::string& text) override;
    void SetSweepButton(bool sweeping) override;
    bool ContinuousDown() const override;
    void SetContinuousUp() override;
    void SetTimerEnabled(std::string_view timer, bool enabled) override;
    void RequestRedraw() override;
    void PostMultiportStep() override;
    bool SpeedButtonSweepDown() const override;
    void UpdateWindow() override;
    void SetActionChecked(std::string_view name, bool checked) override;
    void SetWindowEnabled(bool enabled) override;
    void SetControlColor(std::string_view name, uint32_t color) override;
    void SetControlHint(std::string_view name, const std::string& hint) override;
    engine::InterfaceWindow* Interface() override { return this; }
    // The level label LPower (text, hint, visibility, top) and the generator panel's LTXL and
    // LDTXL when they exist.
    void SetLevelPanel(const engine::LevelPanelTexts& texts) override;

    // -- the signal generator panel (signal_generator_panel.cpp)
    void SignalGeneratorClick();
    void SGONClick();
    void WSGChange();
    void CSGUChange();
    // The mouse wheel on WSG: one step SigGenStep up or down.
    void WSGMouseWheel(bool up);
    void BMPClick();
    void BKPClick();
    void BHPClick();
    void BMMClick();
    void BKMClick();
    void BHMClick();
    // RG0 .. RG8: the wheel step 10^i Hz.
    void RGClick(int i);
    void RG_OFFClick();
    void RadioNoModClick();
    void RadioAMClick();
    void RadioFMClick();
    void RadioPulseClick();
    void EModFreqChange();
    void EAMChange();
    void EFMChange();
    void TrackRateChange();
    void TrackDCChange();
    void TSGATimer();
    // Save and recall item i (1..9).
    void SFClick(int i);
    void RFClick(int i);
    void LO_onClick();
    void opLeft1Click();
    void opRight1Click();
    void BottomLeft1Click();
    void BottomRight1Click();
    void Button2Click();
    void Button3Click();
    // Stops the modulation; a failure is shown once ("Unplug ZELK!") and closes the window
    // unless ok says that it is closing already. False after a failure.
    bool CheckSigGenResult(bool ok);
    // The modulation controls and the frequency edit from the settings.
    void ShowModulationSettings();
    void UpdateSavedFreqCaptions();
    void StartModulation();
    bool GeneratorOutputOn() const;
    // Both track bars at half their maximum (before the settings are read).
    void CenterGeneratorTrackBars();
    // InstrumentMenus: the generator settings of the instrument file.
    void ShowGeneratorSetting(bool on) override;
    void SetGeneratorTrackRate(int position) override;
    void SetGeneratorTrackDC(int position) override;
    void SetGeneratorMonitor(bool checked) override;
    QGroupBox* GroupRFFreq = nullptr;
    QGroupBox* GroupTX = nullptr;
    QLineEdit* WSG = nullptr;
    QComboBox* CSGU = nullptr;
    QPushButton* BMP = nullptr;
    QPushButton* BKP = nullptr;
    QPushButton* BHP = nullptr;
    QPushButton* BMM = nullptr;
    QPushButton* BKM = nullptr;
    QPushButton* BHM = nullptr;
    QPushButton* SGON = nullptr;
    QRadioButton* RadioNoMod = nullptr;
    QRadioButton* RadioAM = nullptr;
    QRadioButton* RadioFM = nullptr;
    QRadioButton* RadioPulse = nullptr;
    QLineEdit* EModFreq = nullptr;
    QLineEdit* EAM = nullptr;
    QLineEdit* EFM = nullptr;
    QSlider* TrackRate = nullptr;
    QSlider* TrackDC = nullptr;
    QLabel* LPF = nullptr;
    QLabel* LPD = nullptr;
    QCheckBox* CMon = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QMenu* PopupSigGen = nullptr;
    QMenu* PopupSigGenPos = nullptr;
    QAction* LO_on = nullptr;
    std::array<QAction*, 10> SF{}; // 1..9
    std::array<QAction*, 10> RF{}; // 1..9

    // -- the frequency meter panel (frequency_meter_panel.cpp)
    void FrequencyMeterClick();
    void UpdateFreqMeterPanel() override;
    // The sweep-done step of the shown meter: the panel, the counter library's text on the
    // status bar and, with autolog on, the reading's line in the log file.
    void FrequencyMeterSweepDone();
    void CFChange();
    void CFUnitChange();
    void CSourceChange();
    void FCOffClick();
    void autologClick();
    void TL_Click();
    void TR_Click();
    void BL_Click();
    void BR_Click();
    void loadpostcounterClick();
    void unloadpostprocessingDLL1Click();
    void loadnewpostprocessingDLL1Click();
    void reinitializeprstprocessingDLL1Click();
    void CalculateAllanDeviation1Click();
    void CalibrateSystemClockonthisFrequency1Click();
    // InstrumentMenus: the meter's settings of the instrument file.
    void ShowFrequencyMeterSetting(bool on) override;
    void SetFrequencyMeterItems(int display, int unit, int source) override;
    void ReloadCounterDLL(const std::string& FileName) override;
    QLabel* LabelCount = nullptr;
    QLabel* LTXOffset = nullptr;
    QLabel* LSource = nullptr;
    QLabel* LTime = nullptr;
    QLabel* LAL = nullptr;
    QLabel* LDLL = nullptr;
    QComboBox* CF = nullptr;
    QComboBox* CFUnit = nullptr;
    QComboBox* CPPM = nullptr;
    QComboBox* CSource = nullptr;
    QMenu* PopupFMeter = nullptr;
    QMenu* PopupLabelCount = nullptr;
    QMenu* PopupLAL = nullptr;
    QMenu* PopupLDLL = nullptr;
    QAction* autolog = nullptr;
    QAction* loadpostcounter = nullptr;

    // -- diagram backgrounds and the circular chart (diagram_paint_handlers.cpp)
    void ConnectChartPainters();
    void PaintBoxBackPaint(platform::Canvas& canvas);
    void PaintBoxSmithBackPaint(platform::Canvas& canvas);
    void PaintBox2Paint(platform::Canvas& canvas);
    // The status text of a marker caption pressed with the right button.
    void ShowPressedMarkerStatus();

    // The remote-control window (receives WM_RC_STEP_DONE); null until it exists.
    QObject* RemoteControlWindow = nullptr;

    // -- menus
    QMenu* MenuFile = nullptr;
    QMenu* MenuInstrument = nullptr;
    QMenu* MenuOptions = nullptr;
    QMenu* MenuTraces = nullptr;
    QMenu* MenuTools = nullptr;
    QMenu* MenuHelp = nullptr;
    QMenu* SelectInstrument1 = nullptr;
    QMenu* OperationMode = nullptr;
    QMenu* EnforcedSweep = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Sweep = nullptr;
    QAction* ZELK1 = nullptr;
    QAction* BRIXVNA1 = nullptr;
    std::vector<QAction*> DLLDeviceItems; // one per listed plug-in analyzer
    QAction* HardresetDDS1 = nullptr;
    QAction* PowercycleZELK1 = nullptr;
    QAction* MenuZELK = nullptr;
    QAction* MenuZELK_EB = nullptr;
    QAction* MenuZELKRFIV = nullptr;
    QAction* MenuSA = nullptr;
    QAction* MenuZELK_2BR = nullptr;
    QAction* SParameters1 = nullptr;
    QAction* toMemory1 = nullptr; // S-Parameters > to Memory: the two-port acquisition
    QAction* toFile1 = nullptr;   // S-Parameters > to File
    QAction* N3Port2 = nullptr;   // S-Parameters > 3-Port: the three-port acquisition
    QAction* PowerLevels = nullptr;
    QAction* SignalGenerator = nullptr;
    QAction* FrequencyMeter = nullptr;
    QAction* Setup = nullptr;
    QAction* VirtualKeyboard1 = nullptr;
    QAction* AutoSoft = nullptr;
    // File > Save and File > Retrieve (state_commands.cpp)
    QMenu* Save1 = nullptr;
    QMenu* Retrieve1 = nullptr;
    QMenu* InstrumentState3 = nullptr;
    QAction* DisplayState1 = nullptr;
    QAction* InstrumentState1 = nullptr;
    QAction* AutosaveMemorySpaces1 = nullptr;
    QAction* MemorySpaces1 = nullptr;
    QAction* DisplayState2 = nullptr;
    QAction* wohardwaresettings1 = nullptr;
    QAction* InstrumentState2 = nullptr;
    QAction* AutoretrieveMemorySpaces1 = nullptr;
    QAction* MemorySpaces2 = nullptr;
    QAction* transparent = nullptr;
    QAction* LBig = nullptr;
    QAction* CopyS11S11to1 = nullptr;
    QAction* Enone = nullptr;
    QAction* E11 = nullptr;
    QAction* E21 = nullptr;
    QAction* E22 = nullptr;
    QAction* E12 = nullptr;
    std::array<QAction*, 7> P_Cus{};      // 1..6
    std::array<QAction*, 14> HelpLinks{}; // link01, Home1, Marnet1, Forum1, link11 .. link101
    QAction* Home2 = nullptr;
    QAction* Help2 = nullptr;
    QAction* About1 = nullptr;
    QAction* ConfigureHelp1 = nullptr;
    QAction* CheckforSoftwareUpdates1 = nullptr;

    // -- controls of the window
    QStatusBar* StatusBar1 = nullptr;
    platform::PaintBox* PaintBox1 = nullptr;
    platform::PaintBox* PaintBox2 = nullptr;
    platform::PaintBox* PaintBoxBack = nullptr;
    platform::PaintBox* PaintBoxSmithBack = nullptr;
    QLabel* ImageCust = nullptr;
    QLabel* TotalMemoryLabel = nullptr;
    QLabel* FreeMemoryLabel = nullptr;
    QLabel* ProcessMemoryLabel = nullptr;
    QLabel* MemoryLeakLabel = nullptr;
    QLabel* DebugStatusLabel = nullptr;
    QLabel* LParser = nullptr;
    QLabel* LOverload = nullptr;
    QLabel* LNoSync = nullptr;
    QLabel* LabelOff = nullptr;
    QLabel* LPower = nullptr; // the TX level; its hint the LO attenuation
    QLabel* LPost = nullptr;
    QLabel* LLogging = nullptr;
    QLabel* LDebug = nullptr;
    QLabel* Labelfl = nullptr;
    QToolButton* SpeedButtonSweep = nullptr;
    QToolButton* SpeedButtonCont = nullptr;
    QFrame* ShapeProgress = nullptr;
    QComboBox* ComboFrom = nullptr;
    QComboBox* ComboTo = nullptr;
    QGroupBox* GroupMod = nullptr;
    QGroupBox* GroupSigGen = nullptr;
    QGroupBox* GroupFMeter = nullptr;
    QSlider* TrackTXL = nullptr;

    // -- timers (all start disabled)
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
    QTimer* CTimer = nullptr;
    QTimer* TSGA = nullptr;

    // -- run-time controls, created by the first CreateMainWindowParts
    std::array<QLabel*, 7> MarkerReadoutLabels{}; // 0..6
    std::array<QLabel*, 7> RefLabels{};           // 1..6
    std::array<QLabel*, 7> ScaleLabels{};         // 1..6
    std::array<QLabel*, 7> TraceSourceLabels{};   // 1..6
    std::array<QLabel*, 7> TraceDisplayLabels{};  // 1..6
    std::array<QCheckBox*, 7> TraceCheckBoxes{};  // 1..6

protected:
    bool event(QEvent* e) override;
    // Key preview, label double-clicks and pop-ups.
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    // Handlers of the message table whose work belongs to other parts of the program. A
    // capture buffer arrives owned; it is freed when the handler returns.
    virtual void SweepDone(platform::WPARAM wParam);
    virtual void MainBufferReceived(platform::WPARAM count, std::vector<uint8_t> buffer);
    virtual void AuxBufferReceived(platform::WPARAM count, std::vector<uint8_t> buffer);
    virtual void AudioError(platform::WPARAM code, platform::LPARAM point);
    // The capture layer lost recorded audio (sweep_reception.cpp).
    virtual void CaptureLost(platform::WPARAM nextCount, platform::LPARAM bufferMessage);

private:
    void BuildSweepControls(); // sweep_controls.cpp
    // signal_generator_panel.cpp
    void BuildSignalGenerator();
    double GeneratorFrequency() const;
    void ShowGeneratorNumber(double number);
    void ShowGeneratorOutput(bool on);
    void ApplyLOLeg();
    void StepGeneratorFrequency(double step);
    void SelectModulation(int mode);
    void SetSigGenPos(int pos);
    void ShowModulationControls();
    engine::ModulationValues CurrentModulationValues() const;
    void SendModFrequency();
    void SendModulationStep(engine::ModStep step);
    void BuildFrequencyMeter(); // frequency_meter_panel.cpp
    void SetFMeterPos(int pos);
    void ShowCounterLoaded(int rc, const std::string& fileName, bool withMessages);
    void BuildOptionHandlers(); // main_option_handlers.cpp
    // -- saved data spaces and states (state_commands.cpp)
    void BuildSaveRetrieveMenus();
    void AutosaveMemorySpaces1Click();
    void AutoretrieveMemorySpaces1Click();
    void MemorySpaces1Click();
    void MemorySpaces2Click();
    // The pop-up of a label, at a global position; false when the label has none.
    bool PopupForLabel(QLabel* label, const QPoint& globalPos);
    // The double-click handler of a label; false when the label has none.
    bool DoubleClickLabel(QLabel* label);
    void BuildMenus();
    void BuildExportDataMenu();
    void BuildImportDataMenu();
    void BuildCalibrationFileMenus();
    void BuildCalibrationCommands(); // calibration_commands.cpp
    // LabelCal has its pop-up menu and double-click (not while a sweep runs).
    bool calLabelMenusAttached_ = true;
    void BuildControls();
    void ApplyHelpLinks();

public:
    // The Help and Home menus, the software-update items.
    void Help2Click();
    void About1Click();
    void ConfigureHelp1Click();
    void Home1Click(QObject* sender);
    void AutoSoftClick();
    void CheckforSoftwareUpdates1Click();
    void NewVersionAvailable();
    // The corner items of the generator's and the frequency meter's pop-up menus (positions
    // 0..3: top left, top right, bottom left, bottom right); the one of `pos` is ticked.
    static constexpr const char* kSigGenPosItems[4] = {"opLeft1", "opRight1", "BottomLeft1",
                                                       "BottomRight1"};
    static constexpr const char* kFMeterPosItems[4] = {"TL", "TR", "BL", "BR"};
    void TickCornerItems(const char* const (&items)[4], int pos);

private:
    void ConfigureRuntimeControls();
    void CreateRuntimeControls();
    void BindOptionalLibraries();
    void MessageTable(platform::WindowMessageEvent& m);
    void CTraceClick(int trace);
    void ConnectModeMenus(); // operating_modes.cpp
    // Mode handler of mode (0..4), in the order its Part gives the steps.
    void SwitchOperatingMode(int mode);
    ModeServices* modeServices_ = nullptr;
    // main_window_resize.cpp
    void CreateLayoutControls();
    void MeasureNonClientSize();
    LayoutControls* layoutControls_ = nullptr; // owned as a child object
};

} // namespace core
