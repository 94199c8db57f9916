// The main window's sweep control: buttons, stop paths, device check, direction, sweep type,
// enforced measurements, and the sweep-done handler that chains the partial sweeps of a run,
// produces the outputs of a finished run and starts the next sweep of a continuous run.

#include "app/sweep_controls.h"
#include "engine/multiport_acquisition.h"

#include "app/form_main.h"
#include "calibration/cal_data.h"
#include "calibration/cal_status.h"
#include "calibration/full_cal_dialog.h"
#include "calibration/services.h"
#include "core/alert_beep.h"
#include "core/brix_settings.h"
#include "core/debug_log.h"
#include "core/file_utils.h"
#include "core/instrument_settings.h"
#include "core/main_locks.h"
#include "core/main_window_layout.h"
#include "core/main_window_state.h"
#include "core/message_wait.h"
#include "core/os_info.h"
#include "core/program_state.h"
#include "display/frequency_axis_dialog.h"
#include "engine/brix_port_driver.h"
#include "engine/brix_sweep.h"
#include "engine/brix_usb.h"
#include "engine/brix_usb_thread.h"
#include "engine/capture_thread.h"
#include "engine/data_space_transforms.h"
#include "engine/frequency_meter.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/parallel_port_dds.h"
#include "engine/parallel_port_timer.h"
#include "engine/point_processing.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/timing_conversions.h"
#include "engine/usb_discovery.h"
#include "engine/usb_identification.h"
#include "engine/usb_instrument_reads.h"
#include "engine/usb_requests.h"
#include "engine/usb_settings.h"
#include "files/binary_files.h"
#include "files/post_process_library.h"
#include "files/services.h"
#include "files/sweep_logging.h"
#include "platform/perf_counter.h"
#include "platform/program_folder.h"
#include "tools/switch_library.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <stdexcept>

namespace core {

// ---- pure parts ------------------------------------------------------------------------

std::string DeviceErrorText(const DeviceCheckInputs& in) {
    // The kind picks one of three device families, and each block returns before the next test.
    // Kinds of -2 and below are plugin devices, -1 is the BRIX hardware, and 0 and above are
    // instruments on USB or the parallel port. An empty text means ready, and CheckDeviceReady
    // relies on exactly that.
    if (in.InstrumentKind <= -2) {
        if (!in.PluginOnline) return "Error: Device \"" + in.PluginName + "\" is offline!";
        return "";
    }
    if (in.InstrumentKind == -1) {
        // Two conditions must hold: a detector was recognised (nonzero mask) and the link in use
        // is up, which is the port driver for Interface 0 and the USB handle otherwise.
        // SweepDoneSteps clears the mask after a failed USB read, so the next check fails here
        // even while the handle is still open.
        const bool found =
            in.BrixDetectorMask != 0 && (in.Interface == 0 ? in.LPTDriverOK : in.BrixUSBOpen);
        return found ? "" : "Error: BRIX-VNA not found!";
    }
    // One working link is enough, so the error appears when both the USB device and the parallel
    // port driver are missing. ControlMode is not considered here.
    if (!in.USBDeviceOpen && !in.LPTDriverOK) return "Error: Driver or connection problem!";
    return "";
}

// Bits accumulate: with current 2 and itemBit 1 the result is 3, and adding 1 again still gives 3.
// A single measurement therefore cannot be taken out of the mask; an itemBit of 0 clears them all
// at once.
int EnforcedSweepMask(int current, int itemBit) {
    return itemBit == 0 ? 0 : (current | itemBit);
}

// The state is created on the first call and shared by all callers for the life of the program.
// SweepDone keeps its nesting counter in it.
SweepControlState& sweepControls() {
    static SweepControlState s;
    return s;
}

namespace {

bool DebugAt(int level) {
    return debugLog().DebugLevel >= level;
}

// The status is stored before the message is posted, so a client that reacts to the message finds
// the new value. Without a registered window the status is still stored. Outside remote mode
// nothing changes.
void RemoteStepDone(TFormMain& f, int status) {
    ProgramState& p = program();
    if (!p.RemoteMode) return;
    p.RemoteStatus = status;
    if (f.RemoteControlWindow) platform::postMessage(f.RemoteControlWindow, WM_RC_STEP_DONE, 0, 0);
}

// The calibration window's status display after a standard was measured (true) or the
// calibration run ended (false).
void CalStatusRefresh(bool measured) {
    calibration::UpdateCalStatus(measured);
}

// The calibration window learns that its standard is measured.
void TellCalibrationWindow() {
    platform::postMessage(calibration::FormCalFull(), calibration::WM_CAL_STEP_DONE, 0, 0);
}

// The specification tester ends a running measurement (in remote mode it reports status 8).
void EndSpecMeasurement() {
    // pending: TFormSpec.EndMeasurement(True) of the specification tester.
}

void ResetCrystalControls() {
    // pending: the crystal analyzer's controls (sweep button up, "Sweep stopped").
}

// A label that reports clicks (LabelDir).
class ClickLabel : public QLabel {
public:
    // The click goes to a plain callback instead of a signal, so the class needs no meta-object
    // code. An empty callback is allowed; the release handler tests for it.
    ClickLabel(QWidget* parent, std::function<void()> onClick)
        : QLabel(parent), onClick_(std::move(onClick)) {}

protected:
    // The callback runs before the base class handler, so it must not delete the label, which is
    // still used afterwards. Releases of other mouse buttons go straight to the base class.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onClick_) onClick_();
        QLabel::mouseReleaseEvent(e);
    }

private:
    std::function<void()> onClick_;
};

// The action belongs to the menu and is deleted with it. The object name is what findChild looks
// up, so it stays fixed while the caption may change.
QAction* AddAction(QMenu* menu, const char* name, const char* caption, bool checkable = false) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(checkable);
    return a;
}

// The submenu and the action that shows it in the parent get different object names, for example
// Direction1 and Direction1Item, so that a lookup by name can tell them apart.
QMenu* AddMenu(QMenu* parent, const char* name, const char* caption) {
    QMenu* m = parent->addMenu(QString::fromUtf8(caption));
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item"));
    return m;
}

} // namespace

// ---- controls ----------------------------------------------------------------------------

void TFormMain::BuildSweepControls() {
    // The sweep buttons, the parent menus, the enforced-sweep actions and Timer1 are used here
    // without being created, so they must exist before this call. It must run once per window: a
    // second call would add the menus again and connect the existing buttons twice, which runs
    // their handlers twice per click.
    SpeedButtonSweep->setToolTip(QStringLiteral("single measurement"));
    SpeedButtonCont->setToolTip(QStringLiteral("continuous measurement"));
    connect(SpeedButtonSweep, &QToolButton::clicked, this, [this] { SpeedButtonSweepClick(); });
    connect(SpeedButtonCont, &QToolButton::clicked, this, [this] { SpeedButtonContClick(); });

    Direction1 = AddMenu(MenuInstrument, "Direction1", "&Direction");
    Forwd = AddAction(Direction1, "Forwd", "&Forward (S11,S21)", true);
    Backwd = AddAction(Direction1, "Backwd", "&Reverse (S22,S12)", true);
    // This sets the mark alone. Changing the check state in code emits toggled and not triggered,
    // so no direction is sent to the hardware while the window is being built.
    Forwd->setChecked(true);
    connect(Forwd, &QAction::triggered, this, [this] { ForwdClick(); });
    connect(Backwd, &QAction::triggered, this, [this] { BackwdClick(); });

    Frequency1 = AddMenu(MenuInstrument, "Frequency1", "&Frequency Range");
    LinearSweep1 = AddAction(Frequency1, "LinearSweep1", "&Linear Sweep");
    LogarithmicSweep1 = AddAction(Frequency1, "LogarithmicSweep1", "L&ogarithmic Sweep");
    ListedSweep1 = AddAction(Frequency1, "ListedSweep1", "L&isted Sweep");
    connect(LinearSweep1, &QAction::triggered, this, [this] { LinearSweep1Click(); });
    connect(LogarithmicSweep1, &QAction::triggered, this, [this] { LogarithmicSweep1Click(); });
    connect(ListedSweep1, &QAction::triggered, this, [this] { ListedSweep1Click(); });

    PopupListType = new QMenu(this);
    PopupListType->setObjectName(QStringLiteral("PopupListType"));
    linearsweep = AddAction(PopupListType, "linearsweep", "linear sweep");
    logarithmicsweep = AddAction(PopupListType, "logarithmicsweep", "logarithmic sweep");
    listedsweep = AddAction(PopupListType, "listedsweep", "listed sweep");
    openfrequencylisteditor1 =
        AddAction(PopupListType, "openfrequencylisteditor1", "open frequency list editor");
    connect(linearsweep, &QAction::triggered, this, [this] { linearsweepClick(); });
    connect(logarithmicsweep, &QAction::triggered, this, [this] { logarithmicsweepClick(); });
    connect(listedsweep, &QAction::triggered, this, [this] { listedsweepClick(); });
    connect(openfrequencylisteditor1, &QAction::triggered, this,
            [this] { openfrequencylisteditor1Click(); });

    connect(Enone, &QAction::triggered, this, [this] { EnoneClick(); });
    connect(E21, &QAction::triggered, this, [this] { E21Click(); });
    connect(E11, &QAction::triggered, this, [this] { E11Click(); });
    connect(E12, &QAction::triggered, this, [this] { E12Click(); });
    connect(E22, &QAction::triggered, this, [this] { E22Click(); });

    PostProcessing1 = AddMenu(MenuOptions, "PostProcessing1", "Post Processing");
    off4 = AddAction(PostProcessing1, "off4", "Off");
    connect(off4, &QAction::triggered, this, [this] { off4Click(); });

    // The label is also found by its object name. Its initial arrow matches the forward mark set
    // above; from then on SelectDirection keeps text and marks in step.
    auto* dir = new ClickLabel(centralWidget(), [this] { LabelDirClick(); });
    dir->setObjectName(QStringLiteral("LabelDir"));
    dir->setText(QStringLiteral("=>"));
    dir->setToolTip(QStringLiteral("click to change measurement direction"));
    LabelDir = dir;

    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

// Detaching just records the flag, while attaching also enables the sweep type menu again, which
// StartRun disables for a sweep that cannot be interrupted.
void TFormMain::SetLabelMenusAttached(bool attached) {
    calLabelMenusAttached_ = attached;
    if (attached) PopupListType->setEnabled(true);
}

// ---- device check ------------------------------------------------------------------------

bool TFormMain::CheckDeviceReady() {
    // The state of the drivers is copied into a plain structure so that DeviceErrorText can decide
    // without touching hardware. On an error this method shows the idle display and the text, but
    // it leaves the buttons and the rest of the run to the caller.
    const InstrumentSettings& s = instrumentSettings();
    DeviceCheckInputs in;
    in.InstrumentKind = s.InstrumentKind;
    const engine::AnalyzerPluginBinding& plugin = engine::analyzerPlugin();
    // The order of the tests matters: DeviceOnline is a function pointer of the plugin, so it is
    // checked for null before it is called.
    in.PluginOnline = plugin.Loaded && plugin.DeviceOnline && plugin.DeviceOnline() != 0;
    in.PluginName = engine::pluginManagement().SelectedDeviceName;
    in.BrixDetectorMask = engine::brixDriver().BrixDetectorMask;
    in.Interface = core::brixSettings().Interface;
    in.BrixUSBOpen = engine::brixUsb().BrixUsbActive && engine::brixUsb().BrixUsbHandle != 0;
    // The port state has two sources. The BRIX hardware on Interface 0 reports through its own
    // driver start; in the other cases the flag from the identification counts.
    in.LPTDriverOK = s.InstrumentKind == -1 && in.Interface == 0
                         ? engine::BrixPortStarted()
                         : engine::identification().LPTDriverOK;
    in.USBDeviceOpen = engine::usb().USBDeviceOpen;
    const std::string text = DeviceErrorText(in);
    if (text.empty()) return true;
    engine::ShowSweepIdle();
    ShowStatus(text);
    return false;
}

// ---- the sweep controller as the handlers use it -----------------------------------------

bool SweepRunning() {
    // A capture can still be active while the state is already idle, because SweepDoneSteps sets
    // the state to idle even when it leaves the capture running between continuous sweeps. Testing
    // the state alone would miss that case.
    return engine::sweepControl().SweepState != engine::kSweepIdle ||
           engine::sweepControl().MainCaptureActive || engine::sweepControl().AuxCaptureActive;
}

namespace {

void SetSweepIdleState() {
    engine::SetSweepState(engine::kSweepIdle);
}
bool NoSyncFound() {
    return engine::sweepControl().NoSyncFound;
}
// Flags and labels are reset together because the sweep-done handler uses both: RunInputs reads
// the overload flag, while the status for a remote client is taken from the visible overload
// label.
void ClearSweepIndicators(TFormMain& f) {
    engine::sweepAnalysis().OverloadFlag = false;
    engine::sweepControl().NoSyncFound = false;
    f.LOverload->hide();
    f.LNoSync->hide();
}
void SetUSBStartParam(int v) {
    engine::sweepControl().USBStartParam = static_cast<uint16_t>(v);
}
void SetSweepChanged(bool v) {
    engine::sweepControl().SweepChanged = v;
}
void SetCaptureInactive() {
    engine::sweepControl().MainCaptureActive = false;
    engine::sweepControl().AuxCaptureActive = false;
}
void CloseRawSampleFiles() {
    engine::CloseDebugFiles();
}
void InitSweep(TFormMain&) {
    engine::InitSweep();
}
using engine::AutoTestSet;
using engine::IsSinglePathDevice;
using engine::MarkMeasurementsDone;
using engine::NeededMeasurements;
using engine::PrepareSwitches;
using engine::SelectNextDirection;
using engine::SelectSweepDirection;
using engine::SetSwitchForNextMeasurement;

} // namespace

// ---- sweep buttons -----------------------------------------------------------------------

namespace {

// Starts the first sweep of a run and also each further sweep of a continuous run. ReopenInterface
// tells them apart: when it is set, the run statistics and calibration sources are set up anew,
// otherwise they carry on. The early exits come before InitSweep, so a rejected start sets no
// sweep going.
void StartRun(TFormMain& f) {
    const InstrumentSettings& s = instrumentSettings();
    engine::SweepAnalysis& a = engine::sweepAnalysis();
    engine::SweepOutputState& out = engine::sweepOutputs();
    engine::SweepGridState& g = engine::sweepGrid();
    // 1.
    ClearSweepIndicators(f);
    engine::ShowSweeping();
    // 2. Re-open a USB instrument that is not open.
    if (s.InstrumentKind >= 0 && s.ControlMode == 2 && !engine::usb().USBDeviceOpen) {
        // The results of these calls are not tested here. CheckDeviceReady reads USBDeviceOpen
        // again below and ends the start if the device is still closed. The setup is marked as
        // changed because the instrument has just been opened again.
        engine::Find_USB_Devices(f);
        engine::InitInterface(true, true, f);
        engine::SwitchUSBPower(s.USB_EnergyMode == 0 ? 0 : 1);
        engine::sweepUpload().SweepSetupChanged = true;
    }
    // 3.
    if (!f.CheckDeviceReady()) {
        // The Brix hardware over USB gets a second start-up; the check's text stays in the
        // status bar.
        if (s.InstrumentKind == -1 && core::brixSettings().Interface != 0) {
            BrixStartAdapter start(f);
            engine::StartBrixUSB(start);
        }
        EndSpecMeasurement();
        // Unchecking in code does not emit clicked, so this does not run the stop path. The start
        // ends here even if the second start-up of the BRIX hardware succeeded; the user has to
        // press the button again.
        f.SpeedButtonSweep->setChecked(false);
        return;
    }
    // 4.
    if (a.AudioDelay < -100) a.AudioDelay = 0;
    // 5.
    engine::MeasurementData& m = engine::measurement();
    // Two-port and three-port data of the previous run no longer count as valid once a new sweep
    // begins.
    m.S2PBufferValid = false;
    m.S3PBufferValid = false;
    engine::brixSweep().BrixMeasureTransmission = true;
    engine::brixSweep().BrixMeasureReflection = !core::brixSettings().RFIV;
    engine::sweepTimer().IdleTimerCalls = 0;
    // 6.
    engine::SweepControl& sc = engine::sweepControl();
    if (g.ReopenInterface) {
        sc.SyncDelayMax = 0;
        sc.SyncDelayMin = engine::kNoEndSample;
        // The start time and the zero count belong together: SaveSweepOutputs divides the time
        // since this moment by the count to get the average sweep time. Resetting one without the
        // other would falsify it.
        out.RunStartTicks = platform::QueryPerformanceCounter();
        out.RunSweepCount = 0;
        sc.DoneMask = 0;
        sc.TwoPortCalReady = calibration::SelectCalTermSources();
        engine::StartFrequencyMeterRun();
    } else {
        // pending: a tracking marker's frequency becomes the axis dialog's center (marker
        // model and frequency axis dialog).
    }
    // 7.
    sc.RemainingMask = NeededMeasurements();
    // RemainingMask is used up as partial sweeps finish, while InitialMask keeps what this start
    // needed. SpeedButtonContClick reads InitialMask after the start to learn whether there was
    // anything to sweep.
    sc.InitialMask = sc.RemainingMask;
    // A start from the button is an ordinary measurement. Without this, the kind left by an
    // earlier calibration would make the sweep-done handler store the result as a standard.
    calibration::cal().CalMeasureKind = engine::kMeasureNormal;
    SelectSweepDirection();
    // 8.
    if (sc.RemainingMask == 0) {
        // An empty mask ends the start before switches are set or the sweep is prepared. A remote
        // client still gets an answer, status 1, so it does not wait for a sweep that will not
        // come.
        engine::ShowSweepIdle();
        f.ShowStatus("Nothing to sweep!");
        RemoteStepDone(f, 1);
        return;
    }
    // 9.
    if (s.InstrumentKind < 0)
        g.ReopenInterface = false;
    else
        PrepareSwitches();
    // 10.
    if (DebugAt(1)) DebugLogTimeReset("Sweep started");
    // 11. No grid changes during a sweep that cannot be interrupted.
    if (engine::UninterruptibleSweep()) f.PopupListType->setEnabled(false);
    // 12.
    if (s.InstrumentKind >= 0 && engine::identification().PowerLevelsAvailable)
        engine::SetUSBDDSLevels();
    // 13.
    InitSweep(f);
}

// Carries out a stop at once, without the uninterruptible check that SpeedButtonSweepClick makes
// beforehand. Setting ReopenInterface makes the next start count as a new run with fresh
// statistics.
void StopRun(TFormMain& f) {
    const InstrumentSettings& s = instrumentSettings();
    // 1.
    if (DebugAt(1)) DebugLog("Sweep stopped manually");
    engine::sweepGrid().ReopenInterface = true;
    SetCaptureInactive();
    // 2.
    if (s.InstrumentKind < -1) {
        // One stop path fits each connection: plugin, BRIX, USB, and parallel port. The last one
        // needs two steps, stopping the sweep timer and clearing the sweep bit at the port.
        engine::StopDLLDeviceSweep();
    } else if (s.InstrumentKind == -1) {
        f.StopSweepTimer();
    } else if (s.ControlMode == 2) {
        engine::StopUSBSweep();
    } else {
        engine::KillSweepTimer();
        engine::ClearPortSweepBit();
    }
    // 3.
    engine::ShowSweepIdle();
    engine::StopCapture(3);
    // The state becomes idle after the hardware and the capture were told to stop. From here on
    // SweepRunning no longer holds back a further stop request on account of this sweep.
    SetSweepIdleState();
    ResetCrystalControls();
    EndSpecMeasurement();
    // 4.
    if (s.Debug) CloseRawSampleFiles();
    // 5.
    f.ShowStatus("Sweep stopped incomplete!");
    RemoteStepDone(f, 1);
}

} // namespace

void TFormMain::SpeedButtonSweepClick() {
    MainWindowState& m = mainWindow();
    // A checkable button has already changed its state when clicked arrives, so down means start
    // and up means stop. Code that calls this handler directly must set the button first, as
    // RequestSweepStop and SpeedButtonContClick do.
    const bool down = SpeedButtonSweep->isChecked();
    // 1.
    if (!down) calibration::SetTwelveTermLabelVisible(false);
    // 2. A stop during an uninterruptible sweep is held until the sweep ends. With no sweep
    // running there is nothing to wait for, and the stop is carried out at once.
    if (!down && engine::UninterruptibleSweep() && SweepRunning()) {
        // The request is kept in a flag that SweepDoneSteps examines when the sweep ends. It then
        // clears the flag and goes idle instead of chaining the next partial sweep.
        m.DeferredStop = true;
        ShowStatus("Please wait until sweep has terminated!");
        return;
    }
    // 3.
    if (m.DeferredStop) {
        // While a stop is held, a new press must not start another sweep, so the button is put up
        // again and nothing else happens.
        SpeedButtonSweep->setChecked(false);
        return;
    }
    // 4.
    if (GroupSigGen->isVisible()) RG_OFFClick();
    // The menus stay as they are while the continuous button is down, since that run goes on from
    // sweep to sweep through this same handler.
    if (!SpeedButtonCont->isChecked()) engine::SetMenusEnabled(true);
    SignalGenerator->setChecked(false);
    SetUSBStartParam(0);
    if (down)
        StartRun(*this);
    else
        StopRun(*this);
}

void TFormMain::SpeedButtonContClick() {
    // 1.
    if (GroupSigGen->isVisible()) RG_OFFClick();
    // Both buttons up means that no run is wanted any more. When just the continuous button is
    // released, the sweep button is still down for the sweep in progress and the menus are left
    // alone.
    if (!SpeedButtonSweep->isChecked() && !SpeedButtonCont->isChecked())
        engine::SetMenusEnabled(true);
    SignalGenerator->setChecked(false);
    SetSweepChanged(false);
    StatusBar1->clearMessage();
    // 2.
    if (!CheckDeviceReady()) {
        // A failed check releases both buttons; otherwise the display would show a run that never
        // began.
        SpeedButtonSweep->setChecked(false);
        SpeedButtonCont->setChecked(false);
        return;
    }
    engine::SweepGridState& g = engine::sweepGrid();
    if (SpeedButtonCont->isChecked()) {
        // 3.
        SpeedButtonSweep->setEnabled(false);
        // Setting the button in code emits no click, so its handler is called explicitly below.
        // The button is disabled meanwhile, and the run is ended through the continuous button.
        SpeedButtonSweep->setChecked(true);
        // KeepCaptureRunning means that a continuous run is already going, and a second start on
        // top of it is avoided. It is set after the start, and just when there was something to
        // sweep and the continuous button is still down, because the start itself may have failed.
        if (!g.KeepCaptureRunning) SpeedButtonSweepClick();
        if (engine::sweepControl().InitialMask > 0 && SpeedButtonCont->isChecked())
            g.KeepCaptureRunning = true;
    } else {
        // 4. The sweep in progress finishes; the sweep-done handler then goes idle.
        SpeedButtonSweep->setEnabled(true);
    }
}

void TFormMain::RequestSweepStop() {
    // Unlike a click, this request leaves the button down while the stop is held, so the display
    // keeps showing the running sweep. In the other case the button is put up first, which makes
    // the click handler take its stop branch.
    if (engine::UninterruptibleSweep() && SpeedButtonSweep->isChecked() && SweepRunning()) {
        ShowStatus("Wait until sweep has terminated and try again!");
        mainWindow().DeferredStop = true;
        return;
    }
    SpeedButtonSweep->setChecked(false);
    SpeedButtonSweepClick();
}

void TFormMain::StopSweepTimer() {
    // Both steps run for whichever device is in use: the sweep-done handler calls this at the end
    // of each sweep, not just for the BRIX hardware.
    engine::KillSweepTimer();
    engine::RequestBrixUSBEnd();
}

void BrixStartAdapter::ShowStatus(const std::string& text) {
    form_.ShowStatus(text);
}

void BrixStartAdapter::SelectForward() {
    form_.ForwdClick();
}

void BrixStartAdapter::SelectBackward() {
    form_.BackwdClick();
}

void StartBrixHardware(TFormMain& form) {
    BrixStartAdapter start(form);
    if (core::brixSettings().Interface == 0)
        engine::StartBrixLPT(start);
    else
        engine::StartBrixUSB(start);
}

// ---- direction ---------------------------------------------------------------------------

namespace {

// Direction is coded as 0 for forward and 2 for reverse, and the calibration and the sweep control
// must hold the same value. The external switch library is the exception and takes 0 or 1. The
// device branches then set the hardware; a link that is not open is skipped, while marks, label
// and state change anyway.
void SelectDirection(TFormMain& f, bool forward) {
    const InstrumentSettings& s = instrumentSettings();
    const int dir = forward ? 0 : 2;
    calibration::cal().CalDirection = dir;
    engine::sweepControl().SweepDir = dir;
    f.Forwd->setChecked(forward);
    f.Backwd->setChecked(!forward);
    f.LabelDir->setText(forward ? QStringLiteral("=>") : QStringLiteral("<="));
    const tools::SwitchLibrary& sw = tools::switchLibrary();
    if (sw.SwitchDLLLoaded && sw.Process) sw.Process(forward ? 0 : 1);
    if (s.InstrumentKind < -1) {
        const engine::AnalyzerPluginBinding& plugin = engine::analyzerPlugin();
        // The function pointer is tested before the plugin record is read, and a direction mode of
        // zero means that the plugin is not told about the direction.
        if (plugin.Loaded && plugin.SweepDir &&
            engine::PluginRecordByte(engine::plugin_record::DirectionMode) != 0)
            plugin.SweepDir(dir);
    } else if (s.InstrumentKind == -1) {
        const core::BrixSettings& b = core::brixSettings();
        if (b.SParTestbox) {
            // P and other are the two switch levels, 0 and 1, exchanged by the polarity setting.
            // The two links use them in opposite sense: with SBoxPolarity off, forward writes 0 to
            // the parallel port but sends 1 over USB, and with it on, forward writes 1 and sends
            // 0.
            const int P = b.SBoxPolarity ? 1 : 0;
            const int other = (P ^ 1) & 0x7F;
            if (b.Interface == 0) {
                // The offset of 2 from the base address reaches the control register of a standard
                // parallel port. The write is left out until the port driver has started.
                if (engine::BrixPortStarted())
                    engine::PortWrite(static_cast<uint16_t>(b.LPTAddress + 2),
                                      static_cast<uint8_t>(forward ? P : other));
            } else {
                engine::BrixSwitchPacket(forward ? other : P);
            }
        }
    } else if (s.TestSetAvailable) {
        if (s.ControlMode < 2) {
            if (engine::identification().LPTDriverOK)
                engine::PortWrite(static_cast<uint16_t>(s.LPTBaseAddress + 2),
                                  static_cast<uint8_t>(engine::TestSetControlByte(
                                      s.TestSetFwdCode, s.TestSetRevCode, forward)));
        } else if (engine::usb().USBDeviceOpen) {
            engine::ReqSwitchbox(forward ? s.PortFwdByte : s.PortRevByte);
        }
    }
}

} // namespace

void TFormMain::ForwdClick() {
    SelectDirection(*this, true);
}

void TFormMain::BackwdClick() {
    SelectDirection(*this, false);
}

void TFormMain::UpdateSweepDirection() {
    // Brings the marks, the label and the hardware into line with the direction that the sweep
    // control has selected.
    if (engine::sweepControl().ForwardSelected)
        ForwdClick();
    else
        BackwdClick();
}

void TFormMain::LabelDirClick() {
    // This toggles: a stored direction of 2 is nonzero and leads to forward, 0 leads to reverse.
    if (calibration::cal().CalDirection != 0)
        ForwdClick();
    else
        BackwdClick();
}

// ---- sweep type --------------------------------------------------------------------------

namespace {

// The axis dialog's sweep-type box set to item and applied.
void ApplySweepTypeItem(int item) {
    // The frequency axis dialog applies the type with all its steps; before the dialog
    // exists (start-up) the type and the frequencies are set here.
    if (display::ApplySweepTypeItem(item)) return;
    engine::MeasurementData& m = engine::measurement();
    // The box counts from 0 and SweepType from 1, so item 0 becomes type 1 (linear) and item 2
    // becomes type 3 (listed). An unchanged type returns early and keeps the calibration.
    const int type = item + 1;
    if (type == m.SweepType) return;
    m.SweepType = type;
    engine::UpdateSweepFrequencies();
    calibration::InvalidateCalibration();
    calibration::UpdatePortExtFactors();
    mainWindow().RedrawRequest = true;
}

void OpenFrequencyListEditor() {
    // The frequencies and the port extension factors are renewed after this call whether or not
    // the list was edited, and in that order, as in ApplySweepTypeItem.
    files::ShowFrequencyListEditor();
    engine::UpdateSweepFrequencies();
    calibration::UpdatePortExtFactors();
}

} // namespace

// The axis dialog's sweep-type box takes the item and its change handler applies the type:
// a real change clears the data spaces but the plot data spaces, unless an import applies
// the type it detected.
void TFormMain::linearsweepClick() {
    // The calibration is dropped just for a real change, so choosing the linear sweep again while
    // it is active keeps it.
    if (engine::measurement().SweepType != 1) calibration::InvalidateCalibration();
    ApplySweepTypeItem(0);
}

void TFormMain::logarithmicsweepClick() {
    if (engine::measurement().SweepType != 2) calibration::InvalidateCalibration();
    ApplySweepTypeItem(1);
}

void TFormMain::listedsweepClick() {
    // The listed sweep drops the calibration even if it is already active, because the editor
    // opened below may change the frequencies. During window creation the editor is skipped. A
    // master calibration is applied last, after the list has its final content.
    calibration::InvalidateCalibration();
    ApplySweepTypeItem(2);
    if (!mainWindow().FirstFormCreate) {
        OpenFrequencyListEditor();
        if (calibration::MasterCalExists()) calibration::ApplyMasterCal();
    }
}

void TFormMain::openfrequencylisteditor1Click() {
    OpenFrequencyListEditor();
}

void TFormMain::LinearSweep1Click() {
    linearsweepClick();
    LabelflDblClick();
}

void TFormMain::LogarithmicSweep1Click() {
    logarithmicsweepClick();
    LabelflDblClick();
}

void TFormMain::ListedSweep1Click() {
    listedsweepClick();
}

// ---- enforced measurements, timer, post-processing ----------------------------------------

namespace {

void ApplyEnforcedSweep(TFormMain& f, int bit) {
    int& enf = mainWindow().EnfSweep;
    // The bits are 1 for S11, 2 for S21, 4 for S22 and 8 for S12. Choosing E21 and then E11 gives
    // 2 and then 3. All marks are set again from the mask, because a click toggles the mark of a
    // checkable item while its bit stays set.
    enf = EnforcedSweepMask(enf, bit);
    f.Enone->setChecked(enf == 0);
    f.E21->setChecked((enf & 2) != 0);
    f.E11->setChecked((enf & 1) != 0);
    f.E12->setChecked((enf & 8) != 0);
    f.E22->setChecked((enf & 4) != 0);
}

} // namespace

void TFormMain::EnoneClick() {
    ApplyEnforcedSweep(*this, 0);
}
void TFormMain::E21Click() {
    ApplyEnforcedSweep(*this, 2);
}
void TFormMain::E11Click() {
    ApplyEnforcedSweep(*this, 1);
}
void TFormMain::E12Click() {
    ApplyEnforcedSweep(*this, 8);
}
void TFormMain::E22Click() {
    ApplyEnforcedSweep(*this, 4);
}

void TFormMain::Timer1Timer() {
    engine::UpdateSweepProgress();
}

void TFormMain::off4Click() {
    // The setting is cleared before the library is unloaded, so that a sweep finishing later
    // starts no further post-processing.
    mainWindow().PostProcessing = 0;
    if (files::postProcessLibrary().PostDLLLoaded) files::UnloadPostProcessDLL();
    LPost->hide();
    FormResize();
}

// ---- sweep done -------------------------------------------------------------------------

namespace {

bool OverloadShown(const TFormMain& f) {
    // isHidden tells whether the label itself was hidden. isVisible would also be false when the
    // whole window is not shown, and a remote client would then miss the overload.
    return !f.LOverload->isHidden();
}

// Continuous sweeping: the stop condition flags of the settings.
engine::SweepDoneRun RunInputs(const TFormMain& f) {
    // Takes a snapshot for the decision after a sweep, so it must be called after RemainingMask
    // has been updated. StopOnOvld holds two independent bits: 1 stops a continuous run and 2,
    // read in StoreCalibration, concerns storing a calibration. A value of 3 asks for both.
    const InstrumentSettings& s = instrumentSettings();
    const engine::SweepAnalysis& a = engine::sweepAnalysis();
    engine::SweepDoneRun r;
    r.CalMeasureKind = calibration::cal().CalMeasureKind;
    r.RemainingMask = engine::sweepControl().RemainingMask;
    r.ContinuousDown = f.SpeedButtonCont->isChecked();
    r.StopOnOvld = (s.StopOnOvld & 1) != 0;
    r.OverloadFlag = a.OverloadFlag;
    r.NoSyncFound = NoSyncFound();
    r.RestartOnNosync = s.RestartOnNosync != 0;
    r.StopOnNosync = s.StopOnNosync;
    return r;
}

void StoreCalibration() {
    const InstrumentSettings& s = instrumentSettings();
    const engine::SweepAnalysis& a = engine::sweepAnalysis();
    calibration::CalibrationData& c = calibration::cal();
    engine::CalStoreInputs in;
    in.NoSyncFound = NoSyncFound();
    in.OverloadFlag = a.OverloadFlag;
    in.AbortOnOvld = (s.StopOnOvld & 2) != 0;
    in.StopOnOvld = (s.StopOnOvld & 1) != 0;
    in.DeferredStop = mainWindow().DeferredStop;
    in.SinglePathDevice = IsSinglePathDevice();
    const engine::MeasurementData& m = engine::measurement();
    // StoreCalibrationSweep reports the number of stored standards through this variable. It
    // starts at 0, so the refresh loop does nothing if no count is written.
    int stored = 0;
    switch (engine::StoreCalibrationSweep(c, m.RawData, m.NPoints, in, &stored)) {
    case engine::CalStoreResult::Stored:
        calibration::UpdateCalSchemes(c);
        // One sweep can supply several standards, and the status display is advanced once for each
        // of them.
        for (int k = 0; k < stored; ++k)
            CalStatusRefresh(true);
        calibration::UpdateCalLabel();
        break;
    case engine::CalStoreResult::NotStored:
        calibration::UpdateCalLabel();
        break;
    case engine::CalStoreResult::OverloadSkipped:
        break;
    }
}

// Idle at the end of a run (ShowSweepIdle also marks the interface for re-opening).
void GoIdle() {
    // ReopenInterface makes the next press of the button begin a new run: StartRun then resets the
    // sweep count, the start time and the calibration sources.
    engine::ShowSweepIdle();
    engine::sweepGrid().ReopenInterface = true;
}

// The run was stopped while the handler waited: nothing more to do.
bool RunStoppedMeanwhile(const TFormMain& f) {
    // The sweep button serves as the stop signal of the run: it is up after a stop, and the
    // waiting step then must not begin another sweep.
    return !f.SpeedButtonSweep->isChecked();
}

// Runs after each partial sweep. First the sweep is shut down, then held requests are served, and
// they end the handler without using the data. Next the finished measurement is ticked off and the
// follow-up is chosen. Calibration sweeps leave early, normal ones are processed, and the outputs
// are written just when no partial sweep is left.
void SweepDoneSteps(TFormMain& f, long wParam) {
    const InstrumentSettings& s = instrumentSettings();
    MainWindowState& mw = mainWindow();
    engine::SweepOutputState& out = engine::sweepOutputs();
    engine::MeasurementData& m = engine::measurement();
    calibration::CalibrationData& c = calibration::cal();
    // 1.
    f.StopSweepTimer();
    calibration::SetTwelveTermLabelVisible(false);
    // 2.
    if (!(engine::sweepGrid().KeepCaptureRunning && s.ControlMode == 2)) engine::StopCapture(3);
    SetSweepIdleState();
    if (DebugAt(1)) DebugLog("Sweep done");
    // 3.
    if (s.InstrumentKind < -1) engine::AnalyzeDLLDevicePoints();
    // 4.
    if (s.ControlMode < 2 && s.InstrumentKind != -1) {
        engine::ClearPortSweepBit();
    }
    // 5.
    // pending: UpdateStorageScreen of the diagrams when the storage screen is on.
    // 6.
    if (s.InstrumentKind == -1 && core::brixSettings().Interface != 0 &&
        engine::BrixUSBReadFailed()) {
        f.ShowStatus("Error reading QUELL USB interface");
        // With the mask at zero CheckDeviceReady reports the hardware as missing, so the next
        // start takes the branch that starts the USB link again.
        engine::brixDriver().BrixDetectorMask = 0;
        if (f.SpeedButtonCont->isChecked()) {
            AlertBeep();
            engine::ShowSweepIdle();
        }
    }

    // 7.-10. Actions held back until this sweep ended.
    engine::SweepDoneEntry entry;
    // The held requests are collected first and judged in one place, so that their priority is
    // decided by EarlySweepDoneAction and not by the order of tests here.
    entry.wParam = wParam;
    entry.DeferredStop = mw.DeferredStop;
    entry.PendingAxisEdit = out.PendingAxisEdit;
    entry.AxisDialogPending = out.AxisDialogPending;
    entry.ContinuousDown = f.SpeedButtonCont->isChecked();
    engine::SweepDoneAction early{};
    if (engine::EarlySweepDoneAction(entry, early)) {
        switch (early) {
        case engine::SweepDoneAction::HeldStop:
            EndSpecMeasurement();
            mw.DeferredStop = false;
            GoIdle();
            f.StatusBar1->clearMessage();
            if (c.CalMeasureKind >= 1 && c.CalMeasureKind <= 32) CalStatusRefresh(false);
            break;
        case engine::SweepDoneAction::PendingAxisEdit:
            // pending: the frequency axis dialog's start, stop or center edit receives
            // PendingAxisFreq in its unit and applies it.
            out.PendingAxisEdit = -1;
            // All three held requests are cleared together. One left over would be carried out at
            // the end of the next sweep.
            mw.DeferredStop = false;
            out.AxisDialogPending = false;
            GoIdle();
            break;
        case engine::SweepDoneAction::OpenAxisDialog:
            mw.DeferredStop = false;
            out.AxisDialogPending = false;
            GoIdle();
            // The dialog opens after the flags are cleared and the run is idle, so it does not
            // open on a run that still counts as active.
            f.LabelflDblClick();
            break;
        case engine::SweepDoneAction::RestartAborted:
            if (s.ControlMode == 2) {
                engine::StopUSBSweep();
                engine::sweepUpload().SweepSetupChanged = true;
            }
            // The handler follows the current state of the sweep button: down starts the sweep
            // afresh, up completes the stop. A USB instrument is stopped beforehand and its setup
            // marked as changed.
            f.SpeedButtonSweepClick();
            break;
        default:
            break;
        }
        return;
    }
    // 11.
    MarkMeasurementsDone();
    // 12.
    if (engine::sweepControl().RemainingMask == 0) {
        // A remaining mask of zero means that this was the last partial sweep. The direction is
        // advanced before the calibration is stored; in mode 4 the direction of a standard (kinds
        // 1 to 32) is then replaced by the one chosen in the calibration window.
        SelectNextDirection();
        if (s.InstrumentKind >= 0 && s.ZELK_Mode == 4 && c.CalMeasureKind >= 1 &&
            c.CalMeasureKind <= 32) {
            const int dir = calibration::CalForwardSelected() ? 0 : 2;
            c.CalDirection = dir;
            engine::sweepControl().SweepDir = dir;
        }
        StoreCalibration();
    }
    // The action is determined after StoreCalibration and used twice: before the processing for
    // calibration and crystal sweeps, and after it for the others. It is not computed again, so
    // later changes to the flags do not alter it.
    const engine::SweepDoneAction action = engine::RunSweepDoneAction(RunInputs(f));
    // 13., 14.
    switch (action) {
    case engine::SweepDoneAction::NextCalibrationSweep:
        // Returning here keeps the partial sweeps of a calibration out of averaging, logging and
        // post-processing.
        PrepareSwitches();
        SelectNextDirection();
        f.update();
        InitSweep(f);
        return;
    case engine::SweepDoneAction::CalibrationDone:
        CalStatusRefresh(false);
        // The run is idle before the calibration window and the remote client are told, since
        // either may ask for the next measurement at once.
        GoIdle();
        TellCalibrationWindow();
        RemoteStepDone(f, engine::SweepDoneRemoteStatus(NoSyncFound(), OverloadShown(f)));
        return;
    case engine::SweepDoneAction::CrystalDone:
        GoIdle();
        // pending: the crystal analyzer window receives WM_USER+3 with wParam 64.
        return;
    default:
        break;
    }
    // 15.
    if (out.Hilbert) engine::HilbertTransformTrace(out.HSrc, out.HDest);
    // 16.
    if (engine::AverageSweep(m.DataSpaces, m.NPoints, out, mw.AverageCount)) {
        const QString text = QString::fromStdString(engine::AverageCountText(mw.AverageCount));
        // The label is looked up by name and may be absent; the averaging itself does not depend
        // on it.
        if (auto* av = f.findChild<QLabel*>(QStringLiteral("LabelAv"))) av->setToolTip(text);
        // pending: LabelN of the averaging dialog shows the same text.
    }
    // 17. pending: UpdateTimeDomainTraces of the time domain when a time-domain or gated
    // trace is shown.
    // 18.
    if (f.FrequencyMeter->isChecked()) f.FrequencyMeterSweepDone();
    // 19. pending: RedrawDiagrams and UpdateLCR of the diagrams redraw at once; until they
    // exist the display timer redraws on the request.
    mw.RedrawRequest = true;
    // 20.
    if (s.InstrumentKind >= 0 && s.DDSAutoMult) {
        // After a sweep over several multiplier segments the factors of the first segment are put
        // back, ready for the next sweep to begin at its first point. An empty list, or one whose
        // first entry is the end mark, leaves the factors unchanged.
        const auto& segments = engine::frequencyPlan().MultiplierSegments;
        if (!segments.empty() && segments.front().FirstPoint != engine::kMultiplierSegmentEnd) {
            InstrumentSettings& w = instrumentSettings();
            w.DDS1Mult = segments.front().NLO;
            w.DDS2Mult = segments.front().NRF;
        }
        engine::SetS11S21Switch();
    }
    // 21.
    SetSwitchForNextMeasurement();
    if (s.InstrumentKind >= 0) PrepareSwitches();
    if (AutoTestSet()) SelectNextDirection();
    // 22.
    switch (action) {
    case engine::SweepDoneAction::NextTwoPortSweep:
        f.update();
        WaitMs(1000);
        // The button is examined after the pause, not before it, because a stop can arrive while
        // the handler waits.
        if (!RunStoppedMeanwhile(f)) InitSweep(f);
        return;
    case engine::SweepDoneAction::NextTwoPortStep:
        engine::AcquireTwoPort();
        return;
    case engine::SweepDoneAction::NextCrystalSweep:
        WaitMs(50);
        if (!RunStoppedMeanwhile(f)) InitSweep(f);
        return;
    case engine::SweepDoneAction::NextDirection:
        f.update();
        InitSweep(f);
        return;
    default:
        break;
    }
    // 23.
    SaveSweepOutputs(f);
    // 24. pending: the specification tester's window receives WM_USER while it measures.
    // 25., 26.
    switch (action) {
    case engine::SweepDoneAction::StopRun:
        AlertBeep();
        // The alert tells the user that a continuous run ended by itself. Other ends of a run at
        // this point, such as a single sweep, are silent.
        engine::ShowSweepIdle();
        break;
    case engine::SweepDoneAction::ContinueRun:
        // The button is still down in a continuous run, so this call leads to StartRun, which
        // works out the needed measurements again for the next sweep.
        f.SpeedButtonSweepClick();
        break;
    default: // a single sweep
        GoIdle();
        if (engine::sweepGrid().ProgressTextOn) f.ShowStatus("Sweep Progress = 100%");
        RemoteStepDone(f, engine::SweepDoneRemoteStatus(NoSyncFound(), OverloadShown(f)));
        break;
    }
}

} // namespace

void SweepDone(TFormMain& f, long wParam) {
    SweepControlState& st = sweepControls();
    // Counts the handlers in progress; a value above 1 means that SweepDone was entered again
    // before the outer call returned. The matching decrement stands after the catch block, so it
    // is reached after a caught failure too.
    ++st.SweepDoneDepth;
    try {
        SweepDoneSteps(f, wParam);
    } catch (const std::exception& e) {
        // Whatever failed, the run ends: no capture left running, the idle display, the
        // text in the status bar, and a remote client is told.
        if (DebugAt(1)) DebugLog(std::string("Sweep done failed: ") + e.what());
        SetCaptureInactive();
        engine::StopCapture(3);
        SetSweepIdleState();
        // A held stop has to be dropped with the failed run. Left set, it would make
        // SpeedButtonSweepClick reject the next press.
        mainWindow().DeferredStop = false;
        GoIdle();
        f.ShowStatus(e.what());
        RemoteStepDone(f, 1);
    }
    --st.SweepDoneDepth;
}

// ---- outputs of a finished run -----------------------------------------------------------

namespace {

// Moves a file, also onto another file system; a missing source or a failure leaves it be.
void MoveSampleFile(const std::string& from, const std::string& to) {
    const std::string target = SlashPath(to);
    std::error_code ec;
    // A rename cannot cross file systems, so a failure leads to the copy below, unless the source
    // does not exist. The error code form is used throughout, so a file problem does not end the
    // run with an exception.
    std::filesystem::rename(from, target, ec);
    if (!ec || !std::filesystem::exists(from, ec)) return;
    // The source is removed just after a successful copy, so a failed copy loses no samples. An
    // existing target is overwritten.
    if (std::filesystem::copy_file(from, target, std::filesystem::copy_options::overwrite_existing,
                                   ec))
        std::filesystem::remove(from, ec);
}

} // namespace

void SaveSweepOutputs(TFormMain& f) {
    MainWindowState& mw = mainWindow();
    engine::SweepOutputState& out = engine::sweepOutputs();
    // 1.
    ++out.RunSweepCount;
    // The count was raised first, so the divisor is at least 1. The result is a mean over the
    // whole run, pauses included: the third sweep ending 6000 ms after the start gives 2000 ms.
    out.AvgSweepMs = engine::TicksToMs(platform::QueryPerformanceCounter() - out.RunStartTicks) /
                     out.RunSweepCount;
    // 2.
    const double temperature =
        engine::TemperatureSensorPresent() ? engine::GetUSBTemperatureCelsius() : -1e30;
    // Temperature and time are taken once, so the post-processing and the log of the same sweep
    // carry identical values. Without a sensor the temperature is -1e30, a mark for no reading.
    const double stamp = files::SweepLogNow();
    // 3.
    if (mw.PostProcessing > 0) {
        files::TPostProcessUser::Create(platform::ThreadPriority::Lower, temperature, stamp);
        f.LPost->setText(QString::fromStdString(PostProcessingLabelText(PostThreadsActive())));
    }
    // 4.
    if (out.DataLogging > 0) {
        // A missing folder gives a warning and skips the log; it is not created, and the run goes
        // on.
        if (!files::LogFolderExists(out.DataLoggingPath)) {
            f.ShowStatus("Warning: Data logging directory does not exist, no data logged!");
        } else {
            if (DebugAt(1)) DebugLog("Logging data to disk");
            const files::LogTarget t = files::LogTargetOf(out.DataLoggingPath, stamp,
                                                          out.DataLogging, out.DataLoggingMode);
            // Values of 5 and above mean two-port data. The text writer receives 5 for all of
            // them, so 7 becomes 5, and the binary writer receives its own two-port kind. Values 1
            // to 4 are passed on unchanged.
            const bool twoPort = out.DataLogging >= 5;
            if (out.DataLoggingMode == 0)
                files::TDiskWriteThread::Create(t.Path, platform::ThreadPriority::Idle,
                                                twoPort ? 5 : out.DataLogging);
            else
                files::TBinDiskWriteThread::Create(
                    t.Path, twoPort ? files::kBinaryTwoPortKind : out.DataLogging, stamp,
                    temperature, platform::ThreadPriority::Idle);
            // The writer has been handed to a thread of idle priority by now, so this text can
            // appear before the file is complete.
            f.ShowStatus(
                files::LogStatusText(t.Name, engine::TemperatureSensorPresent(), temperature));
            if (instrumentSettings().Debug) {
                // The raw sample files of the sweep go with its log (a missing one is skipped).
                const std::string home = platform::ProgramFolder();
                // The names are appended directly, so the program folder must end with a
                // separator. The stamp of the log target goes into the new names, which ties the
                // raw samples to their log file.
                MoveSampleFile(home + "out.dat",
                               out.DataLoggingPath + "\\\\out_____" + t.Stamp + ".dat");
                MoveSampleFile(home + "timef.dat",
                               out.DataLoggingPath + "\\\\timef____" + t.Stamp + ".dat");
            }
            if (DebugAt(1)) DebugLog("Data logged to disk.");
        }
    }
    // 5. pending: the user tools with automatic data writing get "default.s2p".
}

} // namespace core
