// The main window's keyboard map: the key preview, the character and key-down handlers and
// the removal of the last trace.

#include "app/main_keys.h"

#include "app/form_main.h"
#include "app/sweep_controls.h"
#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/os_info.h"
#include "core/prompt.h"
#include "core/settings_file.h"
#include "display/trace_model.h"
#include "engine/sweep_control.h"
#include "engine/usb_identification.h"
#include "engine/usb_instrument_reads.h"
#include "engine/usb_requests.h"
#include "platform/perf_counter.h"
#include "platform/program_folder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <cctype>
#include <cmath>
#include <cstdio>

namespace core {

KeyPress KeyPressFor(char key) {
    const char k = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
    if (k == ' ') return {KeyPressAction::SingleSweep};
    if (k == '\r') return {KeyPressAction::Continuous};
    if (k >= '1' && k <= '6') return {KeyPressAction::CursorTrace, k - '0'};
    switch (k) {
    case 'c':
        return {KeyPressAction::Calibrate};
    case 'l':
        return {KeyPressAction::PowerLevels};
    case 'p':
        return {KeyPressAction::PortExtensions};
    case 'g':
        return {KeyPressAction::GridOptions};
    case 'd':
        return {KeyPressAction::TraceDisplay};
    case 'a':
        return {KeyPressAction::Averaging};
    case 'k':
        return {KeyPressAction::CalKit};
    case 'm':
        return {KeyPressAction::Matching};
    case 'x':
        return {KeyPressAction::Crystal};
    case 't':
        return {KeyPressAction::ThreePortTool};
    case 'n':
        return {KeyPressAction::Calculator};
    case 'h':
        return {KeyPressAction::Help};
    case 'f':
        return {KeyPressAction::FrequencyAxis};
    case 'z':
        return {KeyPressAction::TimingTest};
    case '+':
        return {KeyPressAction::AddTrace};
    case '-':
        return {KeyPressAction::RemoveTrace};
    case '0':
        return {KeyPressAction::CursorOff};
    case 4:
        return {KeyPressAction::DebugFile};
    case 19:
        return {KeyPressAction::StorageScreen};
    case 23:
        return {KeyPressAction::CalWarning};
    case 24:
        return {KeyPressAction::ClearStorage};
    default:
        return {};
    }
}

KeyDownAction KeyDownFor(int key, int shift) {
    if (shift == (kCtrl | kAlt) && key == 'X') return KeyDownAction::MixerToggle;
    if (shift == (kCtrl | kShift) && key == 'C') return KeyDownAction::FirmwareInfo;
    if (shift == (kCtrl | kShift) && key == 'X') return KeyDownAction::SelectIsMute;
    if (shift != 0) return KeyDownAction::None;
    switch (key) {
    case VK_RIGHT:
        return KeyDownAction::Forward;
    case VK_LEFT:
        return KeyDownAction::Reverse;
    case VK_F1:
        return KeyDownAction::Help;
    case VK_F1 + 1:
        return KeyDownAction::TwoPortToMemory;
    case VK_F1 + 2:
        return KeyDownAction::ThreePort;
    case VK_F1 + 4:
        return KeyDownAction::SaveScreen;
    case VK_F1 + 5:
        return KeyDownAction::Print;
    case VK_F1 + 11:
        return KeyDownAction::Multipliers;
    default:
        return KeyDownAction::None;
    }
}

std::string TimingTestText(double ms) {
    return "Command duration = " + FloatToStr(std::nearbyint(ms * 100.0) / 100.0) + " ms";
}

namespace {

// The Windows virtual key of a Qt key; 0 for keys outside the key-down table's range.
int VirtualKey(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return VK_F1 + (qtKey - Qt::Key_F1);
    if (qtKey == Qt::Key_Left) return VK_LEFT;
    if (qtKey == Qt::Key_Right) return VK_RIGHT;
    return 0;
}

int ShiftState(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? kShift : 0) | (m & Qt::AltModifier ? kAlt : 0) |
           (m & Qt::ControlModifier ? kCtrl : 0);
}

// The character a key gives: Ctrl+letter the control character, Enter #13.
char KeyCharacter(const QKeyEvent& e) {
    const int key = e.key();
    const Qt::KeyboardModifiers m = e.modifiers();
    if ((m & Qt::ControlModifier) && !(m & Qt::AltModifier)) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<char>(key - Qt::Key_A + 1);
        return 0;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return '\r';
    const QString text = e.text();
    if (text.size() != 1 || text[0].unicode() > 0x7E) return 0;
    return static_cast<char>(text[0].unicode());
}

// The item's own enabled flag (a disabled menu above it does not count).
bool OwnEnabled(const QMenu* m) {
    return !m->testAttribute(Qt::WA_ForceDisabled) && m->menuAction()->isEnabled();
}

// Writes Debug.txt so that the next start logs at level 5.
void CreateDebugFile() {
    try {
        ReplaceFileContent(platform::ProgramFolder() + "Debug.txt", "DebugLevel=5\r\n");
    } catch (const SettingsWriteError& e) {
        ShowMessage(e.what());
        return;
    }
    ShowMessage("A debug file with name Debug.txt will be created.\r\nClose ZELK, restart and "
                "close again in order to generate extended debug information.");
}

} // namespace

bool TFormMain::eventFilter(QObject* watched, QEvent* e) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return QMainWindow::eventFilter(watched, e);
    const QEvent::Type type = e->type();
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (type == QEvent::ShortcutOverride) {
            // While the generator panel is shown the plain keys stay with the window, so no
            // menu short-cut acts on them either.
            if (GroupSigGen->isVisible() &&
                !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                k->accept();
                return true;
            }
            return false;
        }
        // While the generator panel is shown the keys go to its controls.
        if (GroupSigGen->isVisible()) return false;
        int key = VirtualKey(k->key());
        const int shift = ShiftState(k->modifiers());
        FormKeyDown(key, shift);
        char c = KeyCharacter(*k);
        if (c != 0) FormKeyPress(c);
        // Every character is consumed; a key without modifiers as well.
        return KeyCharacter(*k) != 0 || shift == 0;
    }
    if (auto* label = qobject_cast<QLabel*>(watched)) {
        if (type == QEvent::MouseButtonDblClick) return DoubleClickLabel(label);
        if (type == QEvent::ContextMenu)
            return PopupForLabel(label, static_cast<QContextMenuEvent*>(e)->globalPos());
    }
    return QMainWindow::eventFilter(watched, e);
}

void TFormMain::FormKeyPress(char& key) {
    if (GroupSigGen->isVisible()) {
        key = 0;
        return;
    }
    MainWindowState& m = mainWindow();
    InstrumentSettings& s = instrumentSettings();
    const KeyPress press = KeyPressFor(key);
    key = 0;
    switch (press.Action) {
    case KeyPressAction::SingleSweep:
        // The stop is held only while a sweep runs; with none there is nothing to wait for.
        if (engine::UninterruptibleSweep() && (!SpeedButtonSweep->isChecked() || SweepRunning())) {
            if (SpeedButtonSweep->isChecked()) {
                SpeedButtonSweep->setChecked(false);
                m.DeferredStop = true;
                ShowStatus("Please wait until the sweep has terminated!");
            } else if (!m.DeferredStop) {
                SpeedButtonSweep->setChecked(true);
                SpeedButtonSweepClick();
            }
        } else {
            SpeedButtonSweep->setChecked(!SpeedButtonSweep->isChecked());
            SpeedButtonSweepClick();
        }
        break;
    case KeyPressAction::Continuous:
        SpeedButtonCont->setChecked(!SpeedButtonCont->isChecked());
        SpeedButtonContClick();
        break;
    case KeyPressAction::Calibrate:
        Calibrate1Click();
        break;
    case KeyPressAction::PowerLevels:
        if (PowerLevels->isVisible()) PowerLevelsClick();
        break;
    case KeyPressAction::PortExtensions:
        PortExtensions1Click();
        break;
    case KeyPressAction::GridOptions:
        GridOptions2Click();
        break;
    case KeyPressAction::TraceDisplay:
        Display1Click();
        break;
    case KeyPressAction::Averaging:
        AverageandAutosave1Click();
        break;
    case KeyPressAction::CalKit:
        CalKitSettings1Click();
        break;
    case KeyPressAction::Matching:
        // pending: the matching tool's window (analysis tools).
        break;
    case KeyPressAction::Crystal:
        // pending: the crystal analyzer's window (analysis tools).
        break;
    case KeyPressAction::ThreePortTool:
        // pending: the three-port analyzer's window (analysis tools).
        break;
    case KeyPressAction::Calculator:
        // pending: the complex calculator's window (analysis tools).
        break;
    case KeyPressAction::Help:
        Help2Click();
        break;
    case KeyPressAction::FrequencyAxis:
        LabelflDblClick();
        break;
    case KeyPressAction::TimingTest: {
        const int64_t t0 = platform::QueryPerformanceCounter();
        update();
        update();
        const int64_t t1 = platform::QueryPerformanceCounter();
        if (debugLog().DebugLevel > 10)
            DebugLog(TimingTestText(static_cast<double>(t1 - t0) * 1000.0 /
                                    static_cast<double>(platform::QueryPerformanceFrequency())));
        break;
    }
    case KeyPressAction::AddTrace:
        // pending: AddTrace2Click of the trace display settings.
        break;
    case KeyPressAction::RemoveTrace:
        RemoveLastTrace();
        break;
    case KeyPressAction::CursorTrace:
    case KeyPressAction::CursorOff:
        // pending: the cursor readout (Cursor > Trace n, off) of the diagrams.
        break;
    case KeyPressAction::DebugFile:
        if (!debugLog().DebugFileOpen) CreateDebugFile();
        break;
    case KeyPressAction::StorageScreen:
        // pending: the storage screen of the diagrams switches on or off and reports
        // "Storage screen activated." or "Storage screen deactivated.".
        break;
    case KeyPressAction::CalWarning:
        s.ShowCalWarning = !s.ShowCalWarning;
        ShowMessage(s.ShowCalWarning
                        ? "Calibration warning upon entering setup will be SHOWN."
                        : "Calibration warning upon entering setup will be SUPPRESSED.");
        break;
    case KeyPressAction::ClearStorage:
        // pending: ClearStorageClick of the storage screen.
        break;
    case KeyPressAction::None:
        break;
    }
}

void TFormMain::FormKeyDown(int& key, int shift) {
    if (GroupSigGen->isVisible()) {
        if (shift == 0) key = 0;
        return;
    }
    InstrumentSettings& s = instrumentSettings();
    const bool xp = IsXPOrEarlier(osInfo().WindowsProduct);
    switch (KeyDownFor(key, shift)) {
    case KeyDownAction::MixerToggle:
        if (xp) {
            s.MixerOn = !s.MixerOn;
            ShowMessage(std::string("Sound mixer will be ") +
                        (s.MixerOn ? "activated" : "deactivated") +
                        " on next program start.\rZELK will be terminated now.");
            close();
        }
        break;
    case KeyDownAction::FirmwareInfo:
        if (!SweepRunning() && engine::usb().USBDeviceOpen) {
            const engine::FirmwareVersionNumber v = engine::identification().FirmwareVersion;
            char sum[9];
            std::snprintf(sum, sizeof sum, "%08X",
                          static_cast<unsigned>(engine::GetUSBChecksum() & 0xFFFFFFFF));
            ShowStatus("Firmware V" + std::to_string(v.Major) + "." + std::to_string(v.Minor) +
                       " detected. Checksum=0x" + sum);
        }
        break;
    case KeyDownAction::SelectIsMute:
        if (xp) {
            s.SelectIsMute = !s.SelectIsMute;
            ShowMessage(std::string("SelectIsMute will be ") +
                        (s.SelectIsMute ? "activated" : "deactivated") +
                        " on next program start.\rZELK will be terminated now.");
            close();
        }
        break;
    case KeyDownAction::Forward:
        if (OwnEnabled(Direction1) && Direction1->menuAction()->isVisible()) ForwdClick();
        break;
    case KeyDownAction::Reverse:
        if (OwnEnabled(Direction1) && Direction1->menuAction()->isVisible()) BackwdClick();
        break;
    case KeyDownAction::Help:
        Help2Click();
        break;
    case KeyDownAction::TwoPortToMemory:
        toMemory1Click();
        break;
    case KeyDownAction::ThreePort:
        N3Port2Click();
        break;
    case KeyDownAction::SaveScreen:
        // pending: SaveScreen1Click of the diagrams' save-screen command (the picture is
        // written with core::SaveBitmapAsPNG).
        break;
    case KeyDownAction::Print:
        Print1Click();
        break;
    case KeyDownAction::Multipliers:
        // pending: the multiplier window TF_Mults (edition 3, no single sweep running).
        break;
    case KeyDownAction::None:
        break;
    }
    if (shift == 0) key = 0;
}

void TFormMain::RemoveLastTrace() {
    display::TraceSettings& tr = display::traces();
    for (int t = display::kTraceCount; t >= 1; --t) {
        if (!tr.TraceEnabled[t]) continue;
        // pending: the trace display window's check box of the trace is unticked instead;
        // until that window exists the main window's check box switches the trace off.
        if (QCheckBox* box = TraceCheckBoxes[static_cast<size_t>(t)]) {
            box->setChecked(false);
            CTraceClick(t);
        } else {
            tr.TraceEnabled[t] = false;
            mainWindow().RedrawRequest = true;
        }
        return;
    }
}

} // namespace core
