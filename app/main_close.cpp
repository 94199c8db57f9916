// Closing the main window ends the program: the close query refuses while a download runs
// or a sweep cannot be interrupted, the close then stops, saves and releases everything.

#include "app/main_close.h"

#include "app/all_settings.h"
#include "app/form_main.h"
#include "calibration/cal_file.h"
#include "calibration/services.h"
#include "core/debug_log.h"
#include "core/help.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/os_info.h"
#include "core/paths_file.h"
#include "core/program_state.h"
#include "core/settings_file.h"
#include "core/window_positions.h"
#include "engine/brix_usb.h"
#include "engine/brix_usb_thread.h"
#include "engine/capture_thread.h"
#include "engine/codec_binding.h"
#include "engine/libusb_binding.h"
#include "engine/parallel_port_timer.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/usb_requests.h"
#include "engine/usb_settings.h"
#include "files/post_process_library.h"
#include "files/services.h"
#include "files/sweep_logging.h"
#include "platform/program_folder.h"
#include "setup/graph_library.h"
#include "setup/services.h"
#include "tools/counter_library.h"
#include "tools/switch_library.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

namespace core {

void MainUnitInitialization() {
    // Calling the accessor is enough to create the locks, so the returned reference is dropped.
    mainLocks();
}

// Works only on the passed conditions and changes no program state; FormCloseQuery gathers the
// input and carries out the result. The first refusing check wins, so a running download hides any
// sweep condition. Instrument kinds outside -999 to 999 keep the default and may close.
CloseDecision DecideCloseQuery(const CloseConditions& c) {
    CloseDecision d;
    if (c.SoftwareDownload) {
        d.CanClose = false;
        d.StatusText = "Downloading software update info. Try again in a few seconds!";
        return d;
    }
    if (c.HelpDownload) {
        d.CanClose = false;
        d.StatusText = "Downloading PDF. Try again in a few minutes!";
        return d;
    }
    // Must come before the capture branch below: kind 1 in control mode 2 with the button down
    // would otherwise get an immediate stop instead of a deferred one. Kind 0 never enters here.
    if (c.InstrumentKind > 0 && c.ControlMode == 2 && c.UninterruptibleSweep && c.SweepButtonDown) {
        d.CanClose = false;
        d.StatusText = "Wait until sweep has terminated and try again!";
        d.DeferredStop = true;
        return d;
    }
    if (c.InstrumentKind >= -999 && c.InstrumentKind <= -2) {
        // A failed plug-in stop refuses the close without a status text, so the status bar keeps
        // its content.
        d.CanClose = c.PluginSweepStopped;
    } else if (c.InstrumentKind == -1) {
        d.CanClose = !c.SweepButtonDown;
        // Requested whether or not the button is down, so the thread is also asked to end when the
        // close goes ahead.
        d.StopBrix = true;
        d.StatusText = "Sweep Stopped! Try to close the Window again!";
    } else if (c.InstrumentKind >= 0 && c.InstrumentKind <= 999) {
        d.CanClose = !c.CaptureActive;
        // The stop takes effect after this refusal; a later close attempt sees CaptureActive false
        // and passes.
        if (c.CaptureActive) {
            d.StopSweep = true;
            d.StatusText = "Sound Device Stopped! Try to close the Window again!";
        }
    }
    return d;
}

void InstrumentStateWriters::WriteCalFile(const std::string& fileName, const std::string& comment) {
    calibration::WriteCalFile(fileName, comment);
}

void InstrumentStateWriters::WriteFrequencyList(const std::string& fileName) {
    files::WriteFrequencyList(fileName);
}

void InstrumentStateWriters::SaveAllSettings() {
    // The qualifier is needed: a plain SaveAllSettings() would find this member and recurse
    // without end.
    core::SaveAllSettings();
}

void InstrumentStateWriters::SaveMemorySpaces() {
    files::SaveMemorySpaces();
}

std::string InstrumentStateCalFileName(int instrumentKind, int mode,
                                       const std::string& pluginFileName) {
    return calibration::ModeCalFileName(instrumentKind, mode, pluginFileName);
}

// Window bounds go into the shared position table before any writer runs, so SaveAllSettings
// already sees the current values.
void SaveInstrumentState(TFormMain& form, bool saveMemorySpaces, InstrumentStateWriters* writers) {
    InstrumentStateWriters own;
    InstrumentStateWriters& w = writers ? *writers : own;
    const InstrumentSettings& s = instrumentSettings();
    // File names are appended directly, so the folder must end with a separator.
    const std::string folder = platform::ProgramFolder();
    WindowPositionTable& positions = windowPositions();

    // 1., 2. A maximized window is saved with its normal bounds.
    const bool maximized = form.isMaximized();
    // Read before showNormal, after which isMaximized would no longer report the state the user
    // left.
    positions.WasMaximized = maximized ? 1 : 0;
    const QRect bounds = maximized ? form.normalGeometry() : form.geometry();
    if (maximized) form.showNormal();
    WindowPosition& main = positions["MainF"];
    main.Left = bounds.left();
    main.Top = bounds.top();
    main.Width = bounds.width();
    main.Height = bounds.height();
    // 3.
    w.WriteCalFile(folder +
                       InstrumentStateCalFileName(s.InstrumentKind, s.ZELK_Mode, s.PluginFileName),
                   "Autosave Instrument State");
    // 4.
    w.WriteFrequencyList(folder + "FList.csv");
    // 5.
    w.SaveAllSettings();
    // 6.
    if (saveMemorySpaces) w.SaveMemorySpaces();
}

void TFormMain::Exit1Click() {
    // Goes through closeEvent, so the menu item is subject to the same query as the window's close
    // button.
    close();
}

void TFormMain::closeEvent(QCloseEvent* e) {
    // Ignoring the event keeps the window open; FormClose releases resources and therefore runs
    // only after the query has agreed.
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

// Has effects even when it refuses: the timer stops, a loaded plug-in is told to stop its sweep,
// and stop requests from the decision are carried out.
bool TFormMain::FormCloseQuery() {
    const InstrumentSettings& s = instrumentSettings();
    MainWindowState& m = mainWindow();
    ProgramState& p = program();
    // 1.
    if (engine::identification().ModulationAvailable && GroupSigGen->isVisible())
        CheckSigGenResult(true);
    engine::SetUSBDDSLevels();
    TSGA->stop();

    CloseConditions c;
    c.SoftwareDownload = setup::DownloadRunning();
    c.HelpDownload = help().Downloading;
    c.InstrumentKind = s.InstrumentKind;
    c.ControlMode = s.ControlMode;
    // Code 124 counts as uninterruptible; code 125 does so only when NoUSBAbort is set.
    c.UninterruptibleSweep = engine::sweepUpload().USBTimingCode < 125 || osInfo().NoUSBAbort;
    c.SweepButtonDown = SpeedButtonSweep->isChecked();
    c.CaptureActive = engine::sweepControl().MainCaptureActive;
    // A plug-in that is not loaded has no sweep to stop.
    c.PluginSweepStopped = true;
    if (s.InstrumentKind < -1 && engine::analyzerPlugin().Loaded)
        c.PluginSweepStopped = engine::StopDLLDeviceSweep() != 0;

    // 5.
    engine::KillSweepTimer();
    // 6. pending: the crystal-analyzer window is reset here.
    const CloseDecision d = DecideCloseQuery(c);
    // Only ever set here, so a deferred stop requested earlier survives a decision that does not
    // ask for one.
    if (d.DeferredStop) m.DeferredStop = true;
    if (d.StopSweep) {
        // setChecked does not emit clicked, so the handler is called explicitly once the button
        // shows the released state.
        SpeedButtonSweep->setChecked(false);
        SpeedButtonSweepClick();
    }
    if (d.StopBrix) {
        engine::RequestBrixUSBEnd();
        engine::ShowSweepIdle();
    }
    if (!d.StatusText.empty()) ShowStatus(d.StatusText);
    // 8.
    if (p.RemoteMode && !d.CanClose) {
        // The status is set before the message is posted, so the receiver finds it when told that
        // the step is done.
        p.RemoteStatus = 1;
        if (RemoteControlWindow) platform::postMessage(RemoteControlWindow, WM_RC_STEP_DONE, 0, 0);
    }
    return d.CanClose;
}

// The capture stops first, state is saved while the libraries are still loaded, and the unloading
// comes last.
void TFormMain::FormClose() {
    MainWindowState& m = mainWindow();
    const InstrumentSettings& s = instrumentSettings();
    // 1.
    engine::StopCapture(3);
    // 2. pending: leaving zoom, closing the specification tester and crystal analyzer.
    // 3.
    if (s.ControlMode == 2 && engine::usb().USBDeviceOpen && s.USB_EnergyMode == 2)
        engine::SwitchUSBPower(0);
    // 4. usb_shutdown is called when the library is released (step 13).
    // 5.
    Timer2->stop();
    m.MainParser.reset();
    // 6.
    ForwdClick();
    if (s.InstrumentKind < -1) engine::DeselectDLLDevice();
    // 7. pending: SS_SaveClick of the storage screen.
    // 8.
    SaveInstrumentState(*this, m.MemAuto && !program().RemoteMode);
    // A failed path save is only logged, so the remaining shutdown steps still run.
    try {
        SavePaths();
    } catch (const SettingsWriteError& e) {
        DebugLog(std::string("Paths not saved: ") + e.what());
    }
    // 9.
    if (!NoMixerControl(osInfo().WindowsProduct, s.MixerOn) && s.MixerOn)
        setup::RestoreRecordingSelect();
    // 10. The debug log stays open until the program's end writes its last lines.
    // 11.
    engine::QuellThread().reset();
    // The thread object is reset before the unload, which is skipped when no handle is held.
    if (engine::brixUsb().BrixUsbHandle != 0) engine::UnloadTervna();
    // 12. pending: the FFT component of the time domain.
    // 13.
    if (tools::switchLibrary().SwitchDLLLoaded) tools::UnloadSwitchDLL();
    if (files::postProcessLibrary().PostDLLLoaded) files::UnloadPostProcessDLL();
    // The program ends only after the running log writers and post-processing calls.
    files::WaitForSweepWorkers();
    if (tools::counterLibrary().FreqDLLLoaded) tools::UnloadCounterDLL();
    setup::UnloadGraphDLL();
    engine::UnloadSonvar();
    if (engine::libUsb().LibUSBLoaded) {
        // The device has to be closed while the library that serves it is still loaded.
        if (engine::usb().USBDeviceOpen) engine::CloseUSBDevice();
        engine::UnloadLibUSB();
    }
    // 14. pending: the import window closes here when it is visible.
}

} // namespace core
