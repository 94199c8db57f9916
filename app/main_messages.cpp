// The main window's message table, display timer, one-shot start-up timer, show and
// activation handlers, and dropped files.

#include "app/main_messages.h"
#include "engine/multiport_acquisition.h"

#include "app/form_main.h"
#include "app/sweep_controls.h"
#include "calibration/cal_status.h"
#include "core/brix_settings.h"
#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/main_locks.h"
#include "core/main_window_layout.h"
#include "core/main_window_state.h"
#include "core/os_info.h"
#include "core/program_state.h"
#include "core/prompt.h"
#include "core/screen_utils.h"
#include "core/text_utils.h"
#include "core/window_positions.h"
#include "display/trace_model.h"
#include "engine/brix_sweep.h"
#include "engine/capture_thread.h"
#include "engine/data_space_transforms.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/parallel_port_dds.h"
#include "engine/parallel_port_timer.h"
#include "engine/plugin_management.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_grid.h"
#include "engine/usb_instrument_reads.h"
#include "engine/usb_requests.h"
#include "engine/usb_settings.h"
#include "files/post_process_library.h"
#include "files/services.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <charconv>

namespace core {

// Runs the main window's background work: it routes platform messages to their handlers, redraws
// on a repeating timer tick, and loads data files named on the command line or dropped on the
// window. event() passes platform messages to MessageTable and window activation to FormActivate.
// A redraw is asked for by setting RedrawRequest in the state from mainWindow(); Timer2Timer reads
// it and draws. FormShow starts Timer3, whose single tick requests a redraw and may start a
// continuous sweep. Files are sorted by extension and go to files::ImportDataFile, except dropped
// one-port files, whose target is picked in PopupMenu2.
int DisplayTimerInterval(int nPoints, int instrumentKind, int traceLineWidth) {
    int interval = 200;
    if (nPoints < 500)
        interval = 20;
    else if (nPoints < 2000)
        interval = 40;
    else if (nPoints < 10000)
        interval = 100;
    // Overrides the choice by point count: 300 points give 20 ms above, but 200 here when the Brix
    // trace lines are 2 pixels wide.
    if (instrumentKind == -1 && traceLineWidth > 1) interval = 200;
    return interval;
}

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    // The length test must come first: sizes are unsigned, so for "a.s" and ".s1p" the difference
    // 3 - 4 would wrap to a huge offset and compare would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// The result doubles as the kind argument of files::ImportDataFile; 0 makes FormActivate skip the
// import without a message. Just the end of the name counts: "Filter.S2P" gives 2,
// "filter.s2p.txt" gives 0.
int CommandLineImportKind(const std::string& fileName) {
    const std::string lower = LowerCase(fileName);
    if (EndsWith(lower, ".s1p")) return 1;
    if (EndsWith(lower, ".s2p") || EndsWith(lower, ".pli")) return 2;
    if (EndsWith(lower, ".s3p")) return 3;
    return 0;
}

// Tests the extensions that are accepted for drops alone, then leaves the rest to
// CommandLineImportKind, which lower-cases the name itself. A ".csv" is therefore 1 when dropped
// but 0 on the command line.
int DroppedFileKind(const std::string& fileName) {
    const std::string lower = LowerCase(fileName);
    if (EndsWith(lower, ".v1b") || EndsWith(lower, ".csv")) return 1;
    if (EndsWith(lower, ".v2b")) return 2;
    return CommandLineImportKind(fileName);
}

std::string FileLoadedText(const std::string& fileName) {
    // The leading blanks keep this text apart from an earlier one when DropFiles appends it to the
    // status line.
    return "   File \"" + fileName + "\" loaded.";
}

// ---- message table ---------------------------------------------------------------------

bool TFormMain::event(QEvent* e) {
    // The type test is what makes the static_cast below valid. Returning true ends the handling
    // here, so QMainWindow does not see these messages.
    if (e->type() == platform::WindowMessageEvent::eventType()) {
        // A message nobody takes is dropped; a buffer it owns goes with the event.
        MessageTable(static_cast<platform::WindowMessageEvent&>(*e));
        return true;
    }
    // Activation is merely observed; the event still goes on to QMainWindow.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QMainWindow::event(e);
}

// Runs inside event(), so each handler finishes before the event object goes away. A handler given
// buffer() has to use or copy the data before it returns, while takeBuffer() passes the buffer on
// to the handler.
void TFormMain::MessageTable(platform::WindowMessageEvent& m) {
    switch (m.msg()) {
    case WM_SWEEP_DONE:
        SweepDone(m.wParam());
        break;
    case WM_KILL_SWEEP_TIMER:
        KillSweepTimer();
        break;
    case engine::WM_BRIX_POINT:
        engine::BrixPointReceived(m.buffer());
        break;
    case engine::WM_BRIX_ERROR:
        engine::BrixErrorReceived();
        break;
    case WM_MULTIPORT_STEP:
        engine::MultiportStep();
        break;
    case WM_MAIN_BUFFER:
        MainBufferReceived(m.wParam(), m.takeBuffer());
        break;
    case WM_AUX_BUFFER:
        AuxBufferReceived(m.wParam(), m.takeBuffer());
        break;
    case WM_AUDIO_ERROR:
        AudioError(m.wParam(), m.lParam());
        break;
    case engine::WM_CAPTURE_LOST:
        CaptureLost(m.wParam(), m.lParam());
        break;
    case WM_NEW_VERSION:
        NewVersionAvailable();
        break;
    case WM_DEVICE_STATUS:
        DeviceStatusText();
        break;
    case WM_POWERBROADCAST:
        PowerBroadcast(static_cast<int>(m.wParam()));
        break;
    default:
        break;
    }
}

// The switch above tests this namespace's constant. If the engine's value differed, a message sent
// with it would fall into default and the sweep timer would keep running.
static_assert(WM_KILL_SWEEP_TIMER == engine::WM_KILL_SWEEP_TIMER);

void TFormMain::KillSweepTimer() {
    // The engine:: prefix is needed; without it the member would call itself endlessly.
    engine::KillSweepTimer();
}

void TFormMain::SweepDone(platform::WPARAM wParam) {
    // The unsigned wParam goes through the signed LPARAM first, so a negative value keeps its
    // sign: all bits set arrives as -1. The core:: prefix picks the free function, which this
    // member would otherwise hide.
    core::SweepDone(*this, static_cast<long>(static_cast<platform::LPARAM>(wParam)));
}

// ---- display timer -----------------------------------------------------------------------

void TFormMain::DeviceStatusText() {
    StatusBar1->showMessage(QString::fromStdString(engine::PluginRecordText(
        engine::plugin_record::StatusText, engine::plugin_record::StatusTextLast)));
}

// The timer is stopped on entry and started again as the last step, so processEvents in the middle
// cannot start a second tick, and the interval counts from the end of the work. A new early return
// would have to restart Timer2, or the display would stay frozen.
void TFormMain::Timer2Timer() {
    MainWindowState& m = mainWindow();
    const InstrumentSettings& s = instrumentSettings();
    // 1. No tick re-enters itself.
    Timer2->stop();
    // 2.
    Timer2->setInterval(DisplayTimerInterval(engine::measurement().NPoints, s.InstrumentKind,
                                             display::traces().TraceLineWidth));
    // 3. Title and indicators.
    const QString title = QString::fromLatin1(kMainCaption);
    // Three device families are told apart by sign: 0 and above, exactly -1 for Brix, and below -1
    // for plug-in devices, which show the selected device's name in the title.
    if (s.InstrumentKind >= 0) {
        if (m.PostProcessing > 0)
            LPost->setText(QString::fromStdString(PostProcessingLabelText(PostThreadsActive())));
        setWindowTitle(title + QStringLiteral(" ") + QString::fromStdString(m.ModeTitleSuffix));
        if (s.ControlMode == 2 && engine::usb().USBDeviceOpen) {
            // With energy mode 0 the sweep buttons give way to LabelOff; the else branch below
            // undoes this once the USB device is closed or the control mode changes.
            const bool off = s.USB_EnergyMode == 0;
            LabelOff->setVisible(off);
            SpeedButtonSweep->setVisible(!off);
            SpeedButtonCont->setVisible(!off);
            if (m.RedrawRequest) engine::RefreshHilbertTrace();
        } else {
            LabelOff->setVisible(false);
            SpeedButtonSweep->setVisible(true);
            SpeedButtonCont->setVisible(true);
        }
    } else if (s.InstrumentKind == -1) {
        setWindowTitle(title + (core::brixSettings().RFIV ? QStringLiteral(" - BRIX RF-IV Mode")
                                                          : QStringLiteral(" - BRIX VNA Mode")));
    } else {
        setWindowTitle(title + QStringLiteral(" - ") +
                       QString::fromStdString(engine::pluginManagement().SelectedDeviceName) +
                       QStringLiteral(" Mode"));
    }
    // 4. Pending messages run inside the tick.
    QCoreApplication::processEvents();
    // 5. Redraw.
    if (s.InstrumentKind == -1) {
        if (m.BrixRedrawRequest || m.RedrawRequest) m.BrixRedrawRequest = false;
    }
    // A count of INT_MAX blocks further analysis; any smaller value lets each tick look at newly
    // arrived points.
    if (s.InstrumentKind < -1 && engine::pluginManagement().DLLPointsAnalyzed < INT_MAX)
        engine::AnalyzeDLLDevicePoints();
    // Tested after processEvents, so a request raised by a message handled there is drawn in this
    // same tick.
    if (m.RedrawRequest) {
        // pending: UpdateLCR of the LCR display and UpdateTimeDomainTraces of the time domain
        // run first.
        if (s.InstrumentKind < 0) engine::RefreshHilbertTrace();
        RedrawDiagrams(); // clears RedrawRequest
    }
    // 6. Indicators.
    const bool own = s.InstrumentKind >= 0;
    // Set on each tick from the current state, so code that switches logging or post-processing
    // off need not hide the labels itself.
    LLogging->setVisible(own && engine::sweepOutputs().DataLogging > 0);
    LPost->setVisible(own && m.PostProcessing > 0);
    LDebug->setVisible(debugLog().DebugFileOpen);
    // 7.
    Timer2->start();
}

// Stopping the timer before processEvents makes this a one-shot. Waiting messages are handled
// before a sweep requested by CSweepOption begins.
void TFormMain::Timer3Timer() {
    mainWindow().RedrawRequest = true;
    Timer3->stop();
    QCoreApplication::processEvents();
    ProgramState& p = program();
    if (p.CSweepOption) {
        // setChecked does not emit clicked, so the click handler is called by hand after the
        // button shows its new state.
        SpeedButtonCont->setChecked(true);
        SpeedButtonContClick();
        p.CSweepOption = false;
    }
}

void TFormMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; they must not run the start-up steps again.
    if (!e->spontaneous()) FormShow();
}

void TFormMain::FormShow() {
    engine::UpdateSweepFrequencies();
    if (instrumentSettings().InstrumentKind >= 2) UpdateFreqMeterPanel();
    Timer3->start();
}

// Runs on every activation, not just the first. Steps meant to happen once are guarded by a flag
// that is cleared here, such as WasMaximized and LoadParamFile; the others must bear repetition.
void TFormMain::FormActivate() {
    MainWindowState& m = mainWindow();
    InstrumentSettings& s = instrumentSettings();
    ProgramState& p = program();
    // 1.
    if (windowPositions().WasMaximized == 1) showMaximized();
    // Cleared so that a window the user has since made smaller is not maximised again at the next
    // activation.
    windowPositions().WasMaximized = 0;
    EnsureFormOnScreen(this);
    // 2. pending: the firmware-update wizard when LaunchFirmwareWizard.
    // 3.
    ShapeProgress->resize(0, ShapeProgress->height());
    // 4. A data file named on the command line, by its extension, once.
    if (!p.CommandLine.empty() && p.LoadParamFile) {
        const std::string& name = p.CommandLine[0];
        int trace = 0;
        if (p.CommandLine.size() > 1) {
            const std::string& t = p.CommandLine[1];
            // from_chars reads leading digits and ignores the rest: "3x" gives 3, while "x3" or a
            // number too large for int gives 0.
            if (std::from_chars(t.data(), t.data() + t.size(), trace).ec != std::errc()) trace = 0;
        }
        const int kind = CommandLineImportKind(name);
        if (kind != 0) {
            ShowStatus(FileLoadedText(name));
            // The trace number applies to one-port files alone; the other kinds get 0.
            files::ImportDataFile(kind, kind == 1 ? trace : 0, name);
        }
    }
    // Cleared even when nothing was imported, so later activations do not load the file again.
    p.LoadParamFile = false;
    // 5.
    BringToFront();
    // 6. Incomplete settings.
    if (!s.IniComplete) {
        if (s.InstrumentKind == -1) {
            SetupClick();
        } else if (InterfaceWorks()) {
            const bool autoSetup = NoMixerControlOnActivate(osInfo().WindowsProduct, s.MixerOn);
            const std::string text =
                std::string("Informations missing in ini-Files.\n\r") +
                (autoSetup ? "Want to run Auto-Setup?" : "Want to open Setup?");
            if (MessageBox(text, "WARNING", mbOKCancel, PromptIcon::Warning) == mrOk) {
                // pending: the set-up window's request to run the automatic audio set-up at
                // its next activation (only when autoSetup).
                SetupClick();
            } else {
                // pending: TFormSetUp.FormClose applies the set-up's closing steps.
            }
        }
    }
    // 7.
    if (!FirstFormCreate()) calibration::UpdateCalStatus(false);
    // 8. The track bar follows the level without sending it.
    {
        // The old value is saved and put back rather than set to false, so a suppression begun by
        // a caller stays in force.
        const bool suppressed = m.SuppressControlEvents;
        m.SuppressControlEvents = true;
        // Without the suppression, valueChanged would run TrackTXLChange, which would overwrite
        // SigGenAmp with the value of the nearest slider step and might send it to the device.
        TrackTXL->setValue(engine::LevelToTrackPos(s.SigGenAmp));
        m.SuppressControlEvents = suppressed;
    }
    // 9.
    if (GroupSigGen->isVisible() && !GeneratorOutputOn() && s.ControlMode == 2 &&
        engine::identification().PowerLevelsAvailable) {
        if (engine::identification().ModulationAvailable) CheckSigGenResult(false);
        engine::SetUSBDDSLevelsTo(0, 0);
    }
    // 10. The send raises nothing: the request layer absorbs every failure.
    if (s.ControlMode == 2 && engine::identification().PowerLevelsAvailable &&
        GroupSigGen->isHidden())
        engine::SetUSBDDSLevels();
    // 11.
    if (m.RestoreStorageScreenPending) {
        // pending: SS_LoadClick of the storage screen.
        m.RestoreStorageScreenPending = false;
    }
}

// ---- dropped files ---------------------------------------------------------------------

void TFormMain::dragEnterEvent(QDragEnterEvent* e) {
    // Qt delivers a drop only if the drag was accepted on entry, so drags without URLs end here.
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* e) {
    std::vector<std::string> names;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
    // Accepted before the files are handled, because DropFiles can wait in a pop-up menu for the
    // user.
    e->acceptProposedAction();
    DropFiles(names);
}

void TFormMain::DropFiles(const std::vector<std::string>& names) {
    MainWindowState& m = mainWindow();
    BringToFront();
    // Every name whole: a long path cut short would name another file.
    for (const std::string& name : names) {
        switch (DroppedFileKind(name)) {
        case 1:
            // DropTargetClick reads the name from here when a menu item is chosen, so it must be
            // set before the menu opens.
            m.DropFileName = name;
            ShowStatus("Select location, where " + name + " should be stored!");
            // exec returns only when the menu is closed. With several one-port files the user thus
            // answers for one before the next overwrites DropFileName.
            PopupMenu2->exec(QCursor::pos());
            StatusBar1->clearMessage();
            break;
        case 2:
            ShowStatus(FileLoadedText(name));
            files::ImportDataFile(2, 0, name);
            break;
        case 3:
            // Appends to the current status text, so two three-port files dropped together are
            // both named.
            ShowStatus(StatusText() + FileLoadedText(name));
            files::ImportDataFile(3, 0, name);
            break;
        default:
            break;
        }
    }
}

} // namespace core
