// The operating-mode and instrument handlers of the main window, Options > Setup, the
// instrument's power cycle and DDS reset, and the system's suspend and resume.

#include "app/operating_modes.h"

#include "app/all_settings.h"
#include "app/form_main.h"
#include "calibration/cal_data.h"
#include "calibration/full_cal_dialog.h"
#include "calibration/services.h"
#include "core/debug_log.h"
#include "core/instrument_routines.h"
#include "core/main_window_state.h"
#include "core/message_wait.h"
#include "core/prompt.h"
#include "core/screen_control.h"
#include "core/settings_session.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sa_sweep_timing.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/usb_identification.h"
#include "engine/usb_requests.h"
#include "engine/usb_settings.h"
#include "files/services.h"
#include "platform/program_folder.h"
#include "platform/window_message.h"
#include "setup/brix_setup_dialog.h"
#include "setup/dialogs.h"
#include "setup/sa_sweep_dialog.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

namespace core {

// ---- decisions -----------------------------------------------------------------------------

std::string ModeTitleSuffixOf(int mode) {
    for (const OperatingModeRow& row : kOperatingModes)
        if (row.Mode == mode) return row.TitleSuffix;
    return {};
}

bool SParametersItemVisible(int mode) {
    return mode == 0 || mode == 3;
}

// The working fields have two parking sets, SA_* for mode 3 and ZELK_* for the other modes.
// Parking comes before ZELK_Mode changes because the second branch tests the mode being left. From
// 0 to 3 the working values go to ZELK_* and SA_* is loaded; between two modes other than 3
// nothing is parked and ZELK_* is loaded as it stands. Do not call it with newMode 3 while mode 3
// is current: it would park the spectrum analyzer's values in ZELK_*.
void SwitchModeTiming(InstrumentSettings& s, int nPoints, int newMode) {
    // 5.
    if (newMode == 3) {
        s.ZELK_SamplesPerPeriod = s.SamplesPerPeriod;
        s.ZELK_SampleRate = s.CurSampleRate;
        s.ZELK_NPoints = nPoints;
        s.ZELK_MillisecsPerPoint = s.TimePerPointPosition;
    } else if (s.ZELK_Mode == 3) {
        s.SA_SamplesPerPeriod = s.SamplesPerPeriod;
        s.SA_SampleRate = s.CurSampleRate;
        s.SA_NPoints = nPoints;
        s.SA_MillisecsPerPoint = s.TimePerPointPosition;
    }
    // 6.
    s.ZELK_Mode = newMode;
    // 7.
    if (newMode == 3) {
        s.SamplesPerPeriod = s.SA_SamplesPerPeriod;
        s.CurSampleRate = s.SA_SampleRate;
        s.TimePerPointPosition = s.SA_MillisecsPerPoint;
    } else {
        s.SamplesPerPeriod = s.ZELK_SamplesPerPeriod;
        s.CurSampleRate = s.ZELK_SampleRate;
        s.TimePerPointPosition = s.ZELK_MillisecsPerPoint;
    }
}

void SetModeBufferSize(InstrumentSettings& s) {
    // Reads both the mode and CurSampleRate from s, so it must run after SwitchModeTiming has set
    // them; earlier it would size the buffer for the mode being left.
    if (s.ZELK_Mode == 0 || s.ZELK_Mode == 3) SetBufferFrames(s);
}

void SetModeReceivers(InstrumentSettings& s) {
    if (s.ZELK_Mode == 2) {
        s.TestSetAvailable = true;
        s.TestSetAuto = true;
        s.AuxAudioAvailable = false;
        return;
    }
    // Modes 0, 1 and 3 leave TestSetAvailable as they find it, so a test set made available by
    // mode 2 or 4 stays available after the switch back. TestSetAuto is not touched here either;
    // for mode 4 SwitchOperatingMode sets it.
    s.AuxAudioAvailable = s.AuxCodecAvailable;
    if (s.ZELK_Mode == 4) s.TestSetAvailable = true;
}

// Works from the ZELK_Mode already in the settings, so the mode has to be changed first. Without
// an installed sweep window only the ticks and SParameters1 are skipped; the plan, title suffix
// and path bits still follow the mode.
void UpdateModeCaptions() {
    const InstrumentSettings& s = instrumentSettings();
    engine::InitFrequencyPlan();
    if (engine::SweepWindow* w = engine::sweepGrid().Window) {
        for (const OperatingModeRow& row : kOperatingModes)
            w->SetActionChecked(row.MenuItem, row.Mode == s.ZELK_Mode);
        w->SetControlVisible("SParameters1", SParametersItemVisible(s.ZELK_Mode));
    }
    mainWindow().ModeTitleSuffix = ModeTitleSuffixOf(s.ZELK_Mode);
    SetPathControlBits(s.ZELK_Mode, s.ControlS11S21);
}

int WaitForDeviceReply(int value) {
    constexpr int kMaxRequests = 502;
    // The count starts at 1 so that the result includes the answered request: 115 on the third try
    // returns 3. The bound keeps a device that never gives this answer from holding the program in
    // the loop.
    for (int n = 1; n <= kMaxRequests; ++n)
        if (engine::StopUSBModulation(value) == 115) return n;
    return -1;
}

std::string SetupWarningText(bool noAutoState) {
    std::string text = "Changing setup may invalidate your calibration.\r";
    // ShowInstrumentSetup stores the PreSetup state only while NoAutoState is off, so the sentence
    // announcing it depends on the same flag.
    if (!noAutoState)
        text += "Current instrument state including calibrations is automatically being saved "
                "to \"PreSetup\".\r";
    text += "\rContinue?\r\rThis warning may be suppressed/restarted by pressing ctrl-w in the "
            "main window.";
    return text;
}

// ---- the services of the handlers ----------------------------------------------------------

void ModeServices::LoadModeCalibration() {
    calibration::LoadModeCalibration();
}

void ModeServices::InvalidateCalibration() {
    calibration::InvalidateCalibration();
    if (calibration::TFormCalFull* f = calibration::FormCalFull()) f->MasterCalibrationOff1Click();
}

void ModeServices::StoreInstrumentState(const std::string& fileName) {
    files::StoreInstrumentState(fileName, false);
}

bool ModeServices::ShowPluginSetup() {
    if (!engine::analyzerPlugin().Loaded) return false;
    engine::SetUpDLLDevice();
    return true;
}

bool ModeServices::ShowBrixSetUpWindow() {
    setup::TFbrixSetUp* f = setup::FbrixSetUp();
    // ShowBrixSetup disables the main window on True, so False must be returned when nothing was
    // shown; otherwise the user would face a disabled window with no set-up to close.
    if (!f) return false;
    f->show();
    f->raise();
    f->activateWindow();
    return true;
}

bool ModeServices::ShowSetUpWindow() {
    // pending: TFormSetUp of the hardware set-up; until it exists nothing is shown.
    return false;
}

ModeServices& TFormMain::Services() {
    static ModeServices own;
    return modeServices_ ? *modeServices_ : own;
}

// ---- the handlers --------------------------------------------------------------------------

namespace {

// The calibration file of the analyzer in use, in the program folder.
std::string CurrentCalFile() {
    // The name depends on the present InstrumentKind and ZELK_Mode, so callers ask for it before
    // they change either; afterwards the old calibration would be saved under the name of the new
    // analyzer or mode.
    const InstrumentSettings& s = instrumentSettings();
    return platform::ProgramFolder() +
           InstrumentStateCalFileName(s.InstrumentKind, s.ZELK_Mode, s.PluginFileName);
}

// Any standard of any calibration set has been measured.
bool CalibrationMeasured() {
    const calibration::CalibrationData& c = calibration::cal();
    for (int bits : c.CalMeasured)
        if (bits != 0) return true;
    for (int bits : c.MasterCalMeasured)
        if (bits != 0) return true;
    return false;
}

void ClearSweepFlags() {
    engine::sweepAnalysis().OverloadFlag = false;
    engine::sweepControl().NoSyncFound = false;
}

// The window leaves its minimized or maximized state (and stays hidden when it is hidden).
void ShowWindowNormal(QWidget& w) {
    w.setWindowState(w.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

} // namespace

// Call this once per form: a second call would connect a second lambda to each action and run its
// handler twice. QAction::triggered is not emitted by setChecked, so the ticks set by
// UpdateModeCaptions and the instrument handlers do not start a switch. Passing this as context
// ends the connections with the form.
void TFormMain::ConnectModeMenus() {
    connect(MenuZELK, &QAction::triggered, this, [this] { MenuZELKClick(); });
    connect(MenuZELK_EB, &QAction::triggered, this, [this] { MenuZELK_EBClick(); });
    connect(MenuZELKRFIV, &QAction::triggered, this, [this] { MenuZELKRFIVClick(); });
    connect(MenuSA, &QAction::triggered, this, [this] { MenuSAClick(); });
    connect(MenuZELK_2BR, &QAction::triggered, this, [this] { MenuZELK_2BRClick(); });
    connect(ZELK1, &QAction::triggered, this, [this] { ZELK1Click(); });
    connect(BRIXVNA1, &QAction::triggered, this, [this] { BRIXVNA1Click(); });
    connect(Setup, &QAction::triggered, this, [this] { SetupClick(); });
    connect(PowercycleZELK1, &QAction::triggered, this, [this] { PowercycleZELK1Click(); });
    connect(HardresetDDS1, &QAction::triggered, this, [this] { HardresetDDS1Click(); });
}

void TFormMain::MenuZELKClick() {
    SwitchOperatingMode(0);
}
void TFormMain::MenuZELK_EBClick() {
    SwitchOperatingMode(1);
}
void TFormMain::MenuZELKRFIVClick() {
    SwitchOperatingMode(2);
}
void TFormMain::MenuSAClick() {
    SwitchOperatingMode(3);
}
void TFormMain::MenuZELK_2BRClick() {
    SwitchOperatingMode(4);
}

void TFormMain::SwitchOperatingMode(int mode) {
    InstrumentSettings& s = instrumentSettings();
    // The modes belong to the own instrument; negative kinds are the Brix hardware (-1) and the
    // plug-ins (-999 to -2).
    if (s.InstrumentKind < 0) return;
    ModeServices& services = Services();
    // 1.
    if (GroupSigGen->isVisible()) RG_OFFClick();
    // 2.
    engine::SetMenusEnabled(true);
    GroupFMeter->hide();
    FrequencyMeter->setChecked(false);
    SignalGenerator->setChecked(false);
    s.FrequencyMeter = false;
    s.SignalGenerator = false;
    // 3.
    if (s.ZELK_Mode == mode) return;
    // 4.
    engine::sweepUpload().SweepSetupChanged = true;
    services.WriteCalFile(CurrentCalFile(), "Autosave Mode Change");
    // 5., 6.
    SwitchModeTiming(s, engine::measurement().NPoints, mode);
    if (mode == 4) {
        // pending: the set-up window's test-set choice shows "auto control" (item 2) and its
        // ComboTestBoxChange applies it; until that window exists its effect is applied here.
        const bool wasAvailable = s.TestSetAvailable;
        s.TestSetAvailable = true;
        s.TestSetAuto = true;
        if (!wasAvailable) calibration::InvalidateCalibration();
    }
    // An empty name means there is no master file to change to, and the session keeps the one it
    // has. The name is set before step 10 loads the calibration.
    const std::string master = MasterCalFileFor(s.InstrumentKind, mode);
    if (!master.empty()) settingsSession().MasterCalFileName = master;
    // 7. The dialogs of the mode show its timing.
    if (mode == 3) {
        // pending: the set-up window's samples field shows "1".
        files::SetSweepTimeTrack(s.SA_MillisecsPerPoint);
        if (setup::TFormSA* sa = setup::dialogs().FormSA) {
            // CurSampleRate already holds the restored SA_SampleRate here. With a negative index
            // the dialog keeps its selection.
            const int index = engine::SARateIndex(s.CurSampleRate);
            if (index >= 0) sa->SetResolutionIndex(index);
        }
        // SwitchModeTiming parks the point count but does not restore it; it comes back through
        // this field, as ZELK_NPoints does in the other branch.
        files::SetNPointsEdit(s.SA_NPoints);
    } else {
        // pending: the set-up window's samples field shows ZELK_SamplesPerPeriod div 4 and its
        // sample-rate choice (the index of CurSampleRate among the standard rates) is applied.
        files::SetNPointsEdit(s.ZELK_NPoints);
        files::SetSweepTimeTrack(s.ZELK_MillisecsPerPoint);
    }
    // 8.
    UpdateModeCaptions();
    // Has to come before step 10, or it would withdraw the calibration just loaded for the new
    // mode.
    services.InvalidateCalibration();
    // 9.
    SetModeBufferSize(s);
    // 10.
    services.LoadModeCalibration();
    if (mode == 3) engine::ClearMeasuredDataSpaces();
    // 11.
    SetModeReceivers(s);
}

// Both instrument switches call this while InstrumentKind and ZELK_Mode still describe the
// analyzer being left. A plug-in is deselected instead of having all settings saved; the
// calibration file is written in either case.
void TFormMain::AutosaveCalOnInstrumentChange() {
    const InstrumentSettings& s = instrumentSettings();
    ModeServices& services = Services();
    // The file is named before anything is saved: saving all settings reloads the
    // instrument settings.
    const std::string file = CurrentCalFile();
    if (s.InstrumentKind >= -999 && s.InstrumentKind <= -2) {
        engine::DeselectDLLDevice();
    } else {
        services.SaveAllSettings();
    }
    services.WriteCalFile(file, "Autosave Mode Change");
}

void TFormMain::ZELK1Click() {
    InstrumentSettings& s = instrumentSettings();
    MainWindowState& m = mainWindow();
    ShowWindowNormal(*this);
    if (s.InstrumentKind >= 0) return;
    ModeServices& services = Services();
    AutosaveCalOnInstrumentChange();
    ShowStatus("Switched to TALVOR Mode!");
    ZELK1->setChecked(true);
    BRIXVNA1->setChecked(false);
    engine::sweepUpload().SweepSetupChanged = true;
    ClearSweepFlags();
    s.KeepInstrumentKind = true;
    s.InstrumentKind = 2;
    services.InvalidateCalibration();
    FormCreate();
    FormActivate();
    services.LoadModeCalibration();
    // pending: TFormSetUp.FormClose applies the set-up's closing steps.
    m.ModeTitleSuffix.clear();
    // BRIXVNA1Click stores SavedOperatingMode. The handlers end in SwitchOperatingMode, which goes
    // on only for a kind of 0 or more, so InstrumentKind must already be changed here.
    switch (m.SavedOperatingMode) {
    case 0:
        MenuZELKClick();
        break;
    case 1:
        MenuZELK_EBClick();
        break;
    case 2:
        MenuZELKRFIVClick();
        break;
    case 3:
        MenuSAClick();
        break;
    default:
        break; // mode 4 is not applied again
    }
    // The settings reload restored the mode before the handler ran, so the handler found it
    // current and left the title without its suffix: the suffix follows the mode.
    m.ModeTitleSuffix = ModeTitleSuffixOf(s.ZELK_Mode);
    // pending: UpdateMarkerCaptions of the markers redraws the marker captions.
    engine::SetMenusEnabled(true);
}

void TFormMain::BRIXVNA1Click() {
    InstrumentSettings& s = instrumentSettings();
    MainWindowState& m = mainWindow();
    ShowWindowNormal(*this);
    ModeServices& services = Services();
    AutosaveCalOnInstrumentChange();
    // Chosen again while in use, the mode to return to stays the one the user left.
    if (s.InstrumentKind != -1) m.SavedOperatingMode = s.ZELK_Mode;
    // The mode is saved above before this reset. Leaving mode 3, for example, stores 3, and
    // ZELK1Click later calls MenuSAClick; a second click here with kind -1 would otherwise store
    // 0.
    s.ZELK_Mode = 0;
    OperationMode->menuAction()->setVisible(false);
    ShowStatus("Switched to BRIX VNA Mode!");
    GroupFMeter->hide();
    FrequencyMeter->setChecked(false);
    s.FrequencyMeter = false;
    s.KeepInstrumentKind = true;
    s.InstrumentKind = -1;
    engine::identification().PowerLevelsAvailable = false;
    services.InvalidateCalibration();
    FormCreate();
    FormActivate();
    GroupSigGen->hide();
    engine::SetMenusEnabled(true);
    SignalGenerator->setChecked(false);
    s.SignalGenerator = false;
    engine::SetPowerLevelsAvailable(false, *this);
    ClearSweepFlags();
    services.LoadModeCalibration();
    engine::ClearMeasuredDataSpaces();
    SParameters1->setVisible(true);
    // pending: UpdateMarkerCaptions of the markers redraws the marker captions.
    engine::SetMenusEnabled(true);
    s.ControlMode = 99;
}

void TFormMain::SetupClick() {
    const int kind = instrumentSettings().InstrumentKind;
    if (kind >= -999 && kind <= -2) {
        // The result is dropped: unlike the other two set-ups, a plug-in's leaves the main window
        // enabled.
        Services().ShowPluginSetup();
    } else if (kind == -1) {
        ShowBrixSetup();
    } else if (kind >= 0 && kind <= 999) {
        // Edition 0 is an own instrument as everywhere else.
        ShowInstrumentSetup();
    }
}

void TFormMain::ShowBrixSetup() {
    // The main window waits, disabled, while the set-up is open.
    if (Services().ShowBrixSetUpWindow()) setEnabled(false);
}

// The order matters: Cancel leaves before anything is stored or switched, and PreSetup is written
// before the generator is turned off and the set-up can change anything. The question appears only
// with ShowCalWarning on and some calibration measured; with NoAutoState on, no state is stored.
void TFormMain::ShowInstrumentSetup() {
    const InstrumentSettings& s = instrumentSettings();
    const MainWindowState& m = mainWindow();
    ModeServices& services = Services();
    // 1.
    if (s.ShowCalWarning && CalibrationMeasured() &&
        MessageBox(SetupWarningText(m.NoAutoState), "WARNING", mbOKCancel, PromptIcon::Warning) !=
            mrOk)
        return;
    // 2.
    if (!m.NoAutoState)
        services.StoreInstrumentState(platform::ProgramFolder() + kPreSetupStateName);
    // 3.
    if (GroupSigGen->isVisible()) RG_OFFClick();
    // 4.
    if (services.ShowSetUpWindow()) setEnabled(false);
    engine::sweepUpload().SweepSetupChanged = true;
    // pending: the multiplier window TF_Mults is hidden here.
}

void TFormMain::PowercycleZELK1Click() {
    engine::SwitchUSBPower(0);
    WaitMs(300);
    // The final state follows the setting, not the state before the cycle: any USB_EnergyMode
    // other than 0 sends 1, while 0 sends 0 again and leaves the power off.
    engine::SwitchUSBPower(instrumentSettings().USB_EnergyMode != 0 ? 1 : 0);
}

void TFormMain::HardresetDDS1Click() {
    // This runs from a Qt signal, and an exception must not travel through Qt's event handling, so
    // the missing device is reported here.
    try {
        engine::USBHardReset();
    } catch (const engine::EUSBDeviceNotFound& e) {
        // As the application's error handler shows it.
        MessageBox(e.what(), "", mbOK, PromptIcon::Error);
    }
}

void TFormMain::PowerBroadcast(int event) {
    const InstrumentSettings& s = instrumentSettings();
    // Nothing below, not even the log entry, applies to the Brix hardware or a plug-in. Events
    // other than suspend and automatic resume are only logged.
    if (s.InstrumentKind < 0) return;
    // 1.
    DebugLog("power message " + std::to_string(event));
    if (event == platform::PBT_APMSUSPEND) {
        // 2.
        DebugLog("system going to suspend operation");
        if (s.ControlMode == 2 && GroupSigGen->isVisible() && GeneratorOutputOn() &&
            engine::identification().ModulationAvailable) {
            // The result is not used, so the suspend goes on even after 502 requests without a
            // 115. The modulation is stopped before the power is switched off below, while the
            // instrument can still answer.
            WaitForDeviceReply(0);
            ShowGeneratorOutput(false);
            SGONClick();
        }
        if (s.ControlMode == 2) engine::SwitchUSBPower(0);
    } else if (event == platform::PBT_APMRESUMEAUTOMATIC) {
        // 3.
        DebugLog("system resuming from suspend mode");
        if (s.ControlMode == 2) {
            // The device is searched for and its interface initialised anew only after this wait;
            // the power comes last and follows USB_EnergyMode as in PowercycleZELK1Click.
            WaitMs(3000);
            engine::Find_USB_Devices(*this);
            engine::InitInterface(false, true, *this);
            engine::SwitchUSBPower(s.USB_EnergyMode != 0 ? 1 : 0);
        }
        // The test set's relays are driven anew: the other direction, then back.
        if (s.TestSetAvailable) {
            // Held in a local so that both pairs of clicks use the direction found at the start,
            // even if the first click changes CalDirection. With CalDirection 0 the order is
            // BackwdClick, 500 ms, ForwdClick; with any other value it is the reverse.
            const bool forward = calibration::cal().CalDirection == 0;
            if (forward)
                BackwdClick();
            else
                ForwdClick();
            WaitMs(500);
            if (forward)
                ForwdClick();
            else
                BackwdClick();
        }
    }
}

// ---- screen saver and menus of the settings readers ----------------------------------------

void TFormMain::SetScreenSaver(bool on) {
    if (on)
        ScreenSaverOn();
    else
        ScreenSaverOff();
}

void TFormMain::ShowBrixChosen() {
    // Only the display changes here: setChecked does not emit triggered, so BRIXVNA1Click does not
    // run.
    ZELK1->setChecked(false);
    BRIXVNA1->setChecked(true);
    OperationMode->menuAction()->setVisible(false);
}

void TFormMain::HideOverloadLabel() {
    LOverload->hide();
}

} // namespace core
