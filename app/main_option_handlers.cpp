// The main window's option handlers: the windows opened from the menus, labels and pop-ups,
// the switch-off items of the status labels' pop-ups, the screen saver items, the "=>" copy
// between data spaces, the frequency labels, the transmit-level track bar and the target of a
// dropped one-port file.

#include "app/main_option_handlers.h"

#include "app/form_main.h"
#include "app/main_window_settings.h"
#include "app/sweep_controls.h"
#include "calibration/cal_data.h"
#include "calibration/port_extension_dialog.h"
#include "calibration/cal_settings_dialog.h"
#include "calibration/services.h"
#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/rounding.h"
#include "display/dialogs.h"
#include "display/frequency_axis_dialog.h"
#include "display/markers.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/plugin_management.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/usb_instrument_reads.h"
#include "files/import_commands.h"
#include "files/services.h"
#include "platform/program_folder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>

#include <cmath>
#include <cstdio>
#include <random>

namespace core {

// Connects the main window's menus, status labels and level slider to their actions, and copies
// measurement data between memory blocks. BuildOptionHandlers creates or finds the menu items and
// wires them to handlers; PopupForLabel and DoubleClickLabel choose the action for a label by its
// object name. PopupForLabel also stores the clicked frequency label, which the unit items later
// pass to SetUnitFromLabel. ButtonMem_Click translates the two list positions through
// MemSourceBlock and MemTargetBlock, copies, and requests a redraw. DropTargetClick completes a
// one-port drop with the name left in DropFileName.
int MemSourceBlock(int i) {
    if (i >= 0 && i <= 7) return i;
    // List positions and blocks do not run in parallel: positions 8..13 are blocks 27..32, 14..22
    // keep their number, and 23..28 are blocks 39..44. A change to the order of ComboFrom's
    // entries must be matched here.
    if (i >= 8 && i <= 13) return i + 19;
    if (i >= 14 && i <= 22) return i;
    if (i >= 23 && i <= 28) return i + 16;
    if (i == 29) return kMemSourceNoise;
    // Also reached with no entry selected, where Qt reports index -1.
    return -2;
}

int MemTargetBlock(int j) {
    if (j >= 0 && j <= 7) return j;
    // Positions 8..16 are blocks 14..22.
    if (j >= 8 && j <= 16) return j + 6;
    // Negative results mean plot spaces, counted from -1 so that they cannot be confused with
    // block 0: position 18 gives -2, which ButtonMem_Click turns back into plot space 1.
    if (j >= 17 && j <= 20) return -(j - 17 + 1);
    // Lies well outside the plot-space codes -1..-4, so the caller can tell an invalid choice from
    // a plot space.
    return -100;
}

namespace {

// Looks through the whole window for the object name first. An item found that way keeps its place
// and caption; menu and caption matter only when a new one is made. Names must therefore be unique
// in the window.
QAction* Item(TFormMain& f, QMenu* menu, const char* name, const char* caption) {
    if (auto* a = f.findChild<QAction*>(QString::fromLatin1(name))) return a;
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// Same find-or-create rule as Item, so a menu built elsewhere under this name is extended instead
// of doubled.
QMenu* Menu(TFormMain& f, const char* name, const char* caption) {
    if (auto* m = f.findChild<QMenu*>(QString::fromLatin1(name))) return m;
    QMenu* m = f.menuBar()->addMenu(QString::fromUtf8(caption));
    m->setObjectName(QString::fromLatin1(name));
    return m;
}

// Makes a new menu without looking for an old one. The window owns it, and PopupForLabel finds it
// again by its object name.
QMenu* Popup(TFormMain& f, const char* name) {
    auto* m = new QMenu(&f);
    m->setObjectName(QString::fromLatin1(name));
    return m;
}

// The lambda drops the checked flag that triggered carries, so handlers without parameters fit.
// With the window as context object, the connection ends when the window is destroyed.
template <class Handler> void On(TFormMain& f, QAction* a, Handler h) {
    QObject::connect(a, &QAction::triggered, &f, [&f, h] { (f.*h)(); });
}

// Uniform in [0, 1).
double NextUniform(std::mt19937_64& g) {
    // Shifting out 11 of 64 bits leaves 53, which a double holds exactly. Scaling by 2^-53 makes
    // the largest result 1 - 2^-53, so 1 itself is not reached.
    return static_cast<double>(g() >> 11) * 0x1.0p-53;
}

bool IsOneOf(const QObject* o, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (o->objectName() == QLatin1String(n)) return true;
    return false;
}

} // namespace

// Has to run once, after the controls and menus it uses exist. A second call would create the
// pop-ups again and connect found items twice, so that one click ran its handler two times.
void TFormMain::BuildOptionHandlers() {
    TFormMain& f = *this;
    // Menu items.
    QMenu* measure = Menu(f, "Measure1", "&Measure");
    QAction* a = Item(f, measure, "PortExtensions1", "&Port Extensions");
    On(f, a, &TFormMain::PortExtensions1Click);
    QMenu* settings = Menu(f, "Settings1", "&Settings");
    On(f, Item(f, settings, "CalKitSettings1", "Calibration &Kit"),
       &TFormMain::CalKitSettings1Click);
    On(f, Item(f, settings, "AverageandAutosave1", "&Average, Peak Hold, Autosave..."),
       &TFormMain::AverageandAutosave1Click);
    QMenu* display = Menu(f, "Display1", "&Display");
    On(f, Item(f, display, "GridOptions2", "&Grid Options"), &TFormMain::GridOptions2Click);
    On(f, Item(f, display, "Display1Item", "&Traces"), &TFormMain::Display1Click);
    On(f, PowerLevels, &TFormMain::PowerLevelsClick);
    a = Item(f, MenuInstrument, "DefineTXLevel1", "Define TX Level");
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    On(f, a, &TFormMain::DefineTXLevel1Click);
    // Searched under MenuOptions alone, and created there if absent, before the three mode items
    // are added.
    QMenu* saver = MenuOptions->findChild<QMenu*>(QStringLiteral("Screensaver1"));
    if (!saver) {
        saver = MenuOptions->addMenu(QStringLiteral("Screensaver"));
        saver->setObjectName(QStringLiteral("Screensaver1"));
    }
    const struct {
        const char* name;
        const char* caption;
        void (TFormMain::*handler)();
    } saverItems[] = {{"scrs_on", "ON", &TFormMain::scrs_onClick},
                      {"scrs_off", "OFF", &TFormMain::scrs_offClick},
                      {"scrs_auto", "off while sweeping", &TFormMain::scrs_autoClick}};
    for (const auto& s : saverItems) {
        QAction* item = Item(f, saver, s.name, s.caption);
        // Qt flips the mark of a checkable item by itself before triggered is sent; the handler
        // then passes its mode number to ScreensaverMenuHandler.
        item->setCheckable(true);
        On(f, item, s.handler);
    }
    // The status labels' pop-ups.
    QMenu* p = Popup(f, "PopupDelay");
    On(f, Item(f, p, "DelayOff1", "Delay Off"), &TFormMain::DelayOff1Click);
    On(f, Item(f, p, "FormPortDelayValuesONOFF1", "Delay Values ON/OFF"),
       &TFormMain::FormPortDelayValuesONOFF1Click);
    p = Popup(f, "PopupAverage");
    On(f, Item(f, p, "averagingoff1", "averaging/peak hold OFF"), &TFormMain::averagingoff1Click);
    On(f, Item(f, p, "autosavingoff1", "autosaving OFF"), &TFormMain::autosavingoff1Click);
    On(f, Item(f, p, "clearaverage1", "averaging/peak hold CLEAR"), &TFormMain::clearaverage1Click);
    On(f, Item(f, p, "smoothingoff1", "smoothing OFF"), &TFormMain::smoothingoff1Click);
    On(f, Item(f, p, "setup2", "settings"), &TFormMain::setup2Click);
    p = Popup(f, "PopupTracking");
    On(f, Item(f, p, "rackingoff1", "Tracking OFF"), &TFormMain::rackingoff1Click);
    p = Popup(f, "PopupMarker");
    On(f, Item(f, p, "Gridoptions1", "Grid Options"), &TFormMain::Gridoptions1Click);
    On(f, Item(f, p, "raceOptions1", "Trace Options"), &TFormMain::raceOptions1Click);
    p = Popup(f, "PopupLogging");
    On(f, Item(f, p, "Off2", "Off"), &TFormMain::Off2Click);
    p = Popup(f, "PopupLevel");
    On(f, Item(f, p, "SetLevels2", "Set Levels"), &TFormMain::PowerLevelsClick);
    On(f, Item(f, p, "DefineTXLevel2", "Define TX Level"), &TFormMain::DefineTXLevel2Click);
    QMenu* wheel = p->addMenu(QStringLiteral("Wheel Increment"));
    wheel->setObjectName(QStringLiteral("WheelIncrement1"));
    On(f, Item(f, wheel, "N01dB1", "+/- 0.1 dB"), &TFormMain::N01dB1Click);
    On(f, Item(f, wheel, "N1dB1", "+/- 1 dB"), &TFormMain::N1dB1Click);
    On(f, Item(f, wheel, "N5dB1", "+/- 5 dB"), &TFormMain::N5dB1Click);
    On(f, Item(f, wheel, "N10dB1", "+/- 10 dB"), &TFormMain::N10dB1Click);
    p = Popup(f, "PopupDebug");
    On(f, Item(f, p, "dbgoff", "deactivate and rename debug file to debug.bak"),
       &TFormMain::dbgoffClick);
    // Kept in a member as well as by name, unlike the pop-ups before it.
    PopupFreqUnit = Popup(f, "PopupFreqUnit");
    QMenu* unit = PopupFreqUnit->addMenu(QStringLiteral("unit"));
    unit->setObjectName(QStringLiteral("Unit1"));
    On(f, Item(f, unit, "Hz1", "Hz"), &TFormMain::Hz1Click);
    On(f, Item(f, unit, "kHz1", "kHz"), &TFormMain::kHz1Click);
    On(f, Item(f, unit, "MHz1", "MHz"), &TFormMain::MHz1Click);
    On(f, Item(f, unit, "GHz1", "GHz"), &TFormMain::GHz1Click);
    PopupMenu2 = Popup(f, "PopupMenu2");
    for (const files::DropMenuItem& d : files::DropMenu()) {
        // The temporary strings last until the end of this statement, long enough for Item to copy
        // them into Qt strings.
        QAction* item =
            Item(f, PopupMenu2, std::string(d.Name).c_str(), std::string(d.Caption).c_str());
        // The number is captured by value, so the connection does not depend on the loop variable,
        // which is gone when the item is clicked.
        const int target = d.Target;
        connect(item, &QAction::triggered, this, [this, target] { DropTargetClick(target); });
    }
    // Controls.
    if (auto* b = findChild<QPushButton*>(QStringLiteral("ButtonMem")))
        connect(b, &QPushButton::clicked, this, [this] { ButtonMem_Click(); });
    // activated is sent for a choice by the user, not when code changes the index.
    connect(ComboFrom, &QComboBox::activated, this, [this] { ComboFromChange(); });
    // One step is 0.1 dB: 0 stands for -85 dB and 850 for 0 dB, as TrackTXLChange computes it. The
    // range is set before the connection below, so setting it cannot trigger that handler.
    TrackTXL->setRange(0, 850);
    connect(TrackTXL, &QSlider::valueChanged, this, [this] { TrackTXLChange(); });
    // Menu short-cuts act only while the main window is the active window.
    for (QAction* item : findChildren<QAction*>())
        item->setShortcutContext(Qt::WindowShortcut);
    // Installed on the application, the window's event filter sees events of other objects too,
    // before they do.
    qApp->installEventFilter(this);
}

// Returns true when the click is dealt with, even if no menu appears, and false when the label has
// no pop-up, so the caller can go on.
bool TFormMain::PopupForLabel(QLabel* label, const QPoint& globalPos) {
    const char* popup = nullptr;
    if (IsOneOf(label, {"Labelfl", "Labelfr", "Labelfc", "Labelfs"})) {
        // Remembered because the unit items carry no label of their own; Hz1Click and its siblings
        // read it once the user has chosen.
        PopupFreqLabel = label;
        popup = "PopupFreqUnit";
    } else if (IsOneOf(label, {"LabelDel"})) {
        popup = "PopupDelay";
    } else if (IsOneOf(label, {"LabelAv"})) {
        popup = "PopupAverage";
    } else if (IsOneOf(label, {"LabelTr"})) {
        popup = "PopupTracking";
    } else if (IsOneOf(label, {"LLogging"})) {
        popup = "PopupLogging";
    } else if (IsOneOf(label, {"LPower"})) {
        popup = "PopupLevel";
    } else if (IsOneOf(label, {"LDebug"})) {
        popup = "PopupDebug";
    } else if (IsOneOf(label, {"LabelCal"})) {
        // While a sweep runs the calibration label has no menu.
        if (!calLabelMenusAttached_) return true;
        popup = "PopupCal";
    }
    // pending: the marker captions' pop-up (PopupMarker) of the markers.
    if (!popup) return false;
    // popup returns at once, unlike exec, so the choice arrives later through the item's own
    // handler.
    if (auto* m = findChild<QMenu*>(QString::fromLatin1(popup))) m->popup(globalPos);
    return true;
}

// Follows the same convention as PopupForLabel: true means the label is known here, even if its
// action is held back, as for LabelCal during a sweep.
bool TFormMain::DoubleClickLabel(QLabel* label) {
    if (IsOneOf(label, {"Labelfl", "Labelfr", "Labelfc", "Labelfs"}))
        LabelflDblClick();
    else if (IsOneOf(label, {"LabelDel", "LPExts"}))
        PortExtensions1Click();
    else if (IsOneOf(label, {"LabelReZ0", "LabelImZ0", "LabelS11"}))
        LabelReZ0DblClick();
    else if (IsOneOf(label, {"LabelAv"}))
        AverageandAutosave1Click();
    else if (IsOneOf(label, {"LLogging", "LPost"}))
        LLoggingDblClick();
    else if (IsOneOf(label, {"LPower"}))
        PowerLevelsClick();
    else if (IsOneOf(label, {"LTime"}))
        LTimeDblClick();
    else if (IsOneOf(label, {"LabelCal"})) {
        if (calLabelMenusAttached_) LabelCalDblClick(); // no double-click while sweeping
    } else
        return false;
    return true;
}

// ---- windows opened from the menus and labels ---------------------------------------------

void TFormMain::PortExtensions1Click() {
    calibration::ShowFormPort();
}

void TFormMain::LPExtsDblClick() {
    PortExtensions1Click();
}

void TFormMain::DelayOff1Click() {
    calibration::SwitchPortExtensions(false);
}

void TFormMain::FormPortDelayValuesONOFF1Click() {
    // Triggers the dialog's own action as if the user had chosen it, so its state stays with the
    // dialog. If the dialog does not exist, nothing happens.
    if (calibration::TFormPort* f = calibration::FormPort()) f->Display->trigger();
}

void TFormMain::LabelReZ0DblClick() {
    // pending: the Smith-chart renormalisation window of the diagrams is shown in front.
}

void TFormMain::CalKitSettings1Click() {
    calibration::ShowFormCalSettings();
}

void TFormMain::AverageandAutosave1Click() {
    // pending: the averaging and autosave window of the data files is shown in front.
}

void TFormMain::setup2Click() {
    AverageandAutosave1Click();
}

void TFormMain::averagingoff1Click() {
    // pending: the averaging window's list to item 0 and its change handler.
}

void TFormMain::autosavingoff1Click() {
    // pending: the averaging window's boxes CheckA1..CheckA4 unticked, each box's handler run.
}

void TFormMain::clearaverage1Click() {
    // pending: the averaging window's clear button.
}

void TFormMain::smoothingoff1Click() {
    // pending: the averaging window's smoothing boxes CS1..CS6 unticked.
}

void TFormMain::rackingoff1Click() {
    // The value -1 means that no marker is tracked. The label is hidden here directly, since the
    // display timer does not manage it.
    display::markers().TrackingMarker = -1;
    if (auto* l = findChild<QLabel*>(QStringLiteral("LabelTr"))) l->hide();
}

void TFormMain::Gridoptions1Click() {
    GridOptions2Click();
}

void TFormMain::GridOptions2Click() {
    // pending: the grid-options window of the diagrams is shown in front.
}

void TFormMain::raceOptions1Click() {
    Display1Click();
}

void TFormMain::Display1Click() {
    // pending: the trace display-settings window of the diagrams; its system-colour boxes
    // are ticked for the colours that equal the button face colour, then it is shown.
}

void TFormMain::scrs_onClick() {
    // The mode is stored before the menu handler is called, so the handler already finds the new
    // value: 0 on, 1 off, 2 off while sweeping.
    engine::sweepGrid().Screensaver = 0;
    ScreensaverMenuHandler(0);
}

void TFormMain::scrs_offClick() {
    engine::sweepGrid().Screensaver = 1;
    ScreensaverMenuHandler(1);
}

void TFormMain::scrs_autoClick() {
    engine::sweepGrid().Screensaver = 2;
    ScreensaverMenuHandler(2);
}

void TFormMain::Off2Click() {
    // The next display tick hides the LLogging label because of this 0.
    engine::sweepOutputs().DataLogging = 0;
    // pending: the set-up window's logging list shows item 0.
    FormResize();
}

void TFormMain::LLoggingDblClick() {
    if (!MenuOptions->isEnabled()) return;
    // pending: the set-up window TFormSetUp is shown on its page 7 ("Misc. Settings") with
    // the main window disabled, SweepSetupChanged set and the multiplier window hidden.
}

void TFormMain::PowerLevelsClick() {
    // The check sits here and not in the menu because the item, the pop-up entry and the
    // double-click on LPower all end in this method.
    if (instrumentSettings().InstrumentKind < 0 || GroupSigGen->isVisible()) return;
    // pending: the power-levels window of the instrument set-up is shown in front.
}

void TFormMain::DefineTXLevel1Click() {
    // pending: the TX-level window of the instrument set-up, at left = window left + LPower
    // left + 200, top = window top + 150.
}

void TFormMain::DefineTXLevel2Click() {
    // pending: the TX-level window of the instrument set-up, at left = window left + LPower
    // left + 20, top = Max(0, window top + LPower top - LPower height - 20).
}

void TFormMain::N01dB1Click() {
    // The increment is in dB, as the menu captions give it.
    mainWindow().WheelIncrement = 0.1;
}

void TFormMain::N1dB1Click() {
    mainWindow().WheelIncrement = 1.0;
}

void TFormMain::N5dB1Click() {
    mainWindow().WheelIncrement = 5.0;
}

void TFormMain::N10dB1Click() {
    mainWindow().WheelIncrement = 10.0;
}

void TFormMain::LTimeDblClick() {
    SweepClick();
}

void TFormMain::Hz1Click() {
    // The number is the row in the axis dialog's unit lists: 0 Hz, 1 kHz, 2 MHz, 3 GHz.
    // SetUnitFromLabel copes with a label that is still null.
    SetUnitFromLabel(PopupFreqLabel, 0);
}

void TFormMain::kHz1Click() {
    SetUnitFromLabel(PopupFreqLabel, 1);
}

void TFormMain::MHz1Click() {
    SetUnitFromLabel(PopupFreqLabel, 2);
}

void TFormMain::GHz1Click() {
    SetUnitFromLabel(PopupFreqLabel, 3);
}

void TFormMain::dbgoffClick() {
    DebugLogState& d = debugLog();
    // Without an open log nothing is renamed, so an existing Debug.bak survives.
    if (!d.DebugFileOpen) return;
    // Must come before the rename, because Windows normally refuses to rename a file that is still
    // open.
    DebugLogShutdown();
    const std::string folder = platform::ProgramFolder();
    const std::string bak = folder + "Debug.bak";
    // On Windows std::rename fails if the target exists, so the previous backup is deleted first.
    // A missing one is no problem, as the result is ignored.
    std::remove(bak.c_str());
    std::rename((folder + "Debug.txt").c_str(), bak.c_str());
    FormResize();
}

void TFormMain::ComboFromChange() {
    StatusBar1->clearMessage();
}

// ---- the "=>" button ---------------------------------------------------------------------

void TFormMain::ButtonMem_Click() {
    MainWindowState& mw = mainWindow();
    engine::MeasurementData& m = engine::measurement();
    // 1.
    StatusBar1->clearMessage();
    const int n = m.NPoints;
    // A negative count is raised to 0 before the cast; otherwise it would become a huge unsigned
    // size.
    const size_t blockSize = static_cast<size_t>(std::max(n, 0));
    // DataSpaces is one array of equal blocks, each NPoints long. Requiring room for all of them
    // here lets the copy below index without further checks.
    if (n <= 0 || m.DataSpaces.size() < blockSize * engine::kDataSpaceBlocks) {
        ShowStatus("Nothing to save!");
        return;
    }
    const int from = MemSourceBlock(ComboFrom->currentIndex());
    const int to = MemTargetBlock(ComboTo->currentIndex());
    // Invalid choices leave before DataSpacesBusy is set, so no return path leaves the flag
    // standing.
    if (from < kMemSourceNoise || to == -100) return;
    // 2.
    mw.DataSpacesBusy = true;
    // Taken by reference, so the generator moves on and a second noise copy differs from the
    // first.
    std::mt19937_64& g = engine::sweepGrid().NoiseGenerator;
    // Gives both copy loops one source. Each noise call consumes two random numbers, so it must be
    // called just once per point.
    auto value = [&](int i) -> TComplex {
        if (from == kMemSourceNoise) {
            const double r1 = NextUniform(g);
            const double r2 = NextUniform(g);
            // Maps [0, 1) to [-1, 1) for the real and imaginary parts separately: 0.75 becomes
            // 0.5.
            return {2 * (r1 - 0.5), 2 * (r2 - 0.5)};
        }
        // Point i of a block lies at block * NPoints + i: with 201 points, point 5 of block 27 is
        // element 27 * 201 + 5 = 5432.
        return m.DataSpaces[static_cast<size_t>(from) * blockSize + static_cast<size_t>(i)];
    };
    if (to < 0) {
        // 5. Into a plot space at the grid's frequencies, then onto the grid.
        const int k = -to - 1;
        engine::TMemArray& plot = m.PlotSpaces[static_cast<size_t>(k)];
        // Sizes the plot space to the current point count and discards its old contents.
        plot.assign(blockSize, {});
        for (int i = 0; i < n; ++i) {
            plot[static_cast<size_t>(i)].Freq =
                static_cast<size_t>(i) < m.Freq.size() ? m.Freq[static_cast<size_t>(i)] : 0.0;
            // The point keeps its own frequency beside the value, which InterpolateMemory needs to
            // bring the curve onto the grid.
            plot[static_cast<size_t>(i)].Value = value(i);
        }
        // Stored before the interpolation, so the plot space already carries the sweep type that
        // belongs to its frequencies.
        m.PlotSweepType[static_cast<size_t>(k)] = m.SweepType;
        engine::InterpolateMemory(k);
    } else {
        // 4., 6.
        TComplex* target = m.DataSpaces.data() + static_cast<size_t>(to) * blockSize;
        // Source and target are whole blocks, so they are either separate or the same; copying a
        // block onto itself changes nothing.
        for (int i = 0; i < n; ++i)
            target[i] = value(i);
    }
    // 7.
    mw.DataSpacesBusy = false;
    // Nothing is drawn here; the next display tick sees the flag after the data is complete.
    mw.RedrawRequest = true;
}

// ---- frequency labels --------------------------------------------------------------------

void TFormMain::LabelflDblClick() {
    const InstrumentSettings& s = instrumentSettings();
    // 1.
    if (GroupSigGen->isVisible()) return;
    if (engine::DLLDeviceFixedSweep()) return;
    // 2.
    if (s.InstrumentKind > 0 && s.ControlMode == 2 && SweepRunning() &&
        engine::UninterruptibleSweep()) {
        // A sweep that cannot be interrupted postpones the dialog: the request is left in this
        // flag and nothing else is changed now.
        engine::sweepOutputs().AxisDialogPending = true;
        return;
    }
    // 3.
    if (s.InstrumentKind == -1) {
        // The Brix sweep is halted before its frequencies can be edited, and the display is set to
        // idle.
        StopSweepTimer();
        engine::ShowSweepIdle();
    }
    // 4.
    if (mainWindow().InZoom) {
        ShowStatus("Not allowed in Zoom-Mode");
        return;
    }
    // 5.
    engine::MeasurementData& m = engine::measurement();
    // Sweep type 3 takes its frequencies from a list, so the list editor replaces the axis dialog.
    // The grid is recomputed before the port extension factors, which belong to the new
    // frequencies.
    if (m.SweepType == 3) {
        files::ShowFrequencyListEditor();
        engine::UpdateSweepFrequencies();
        calibration::UpdatePortExtFactors();
    } else if (display::TFormAx* ax = display::dialogs().FormAx) {
        ax->show();
        ax->raise();
    }
    // Set whichever window was opened, without checking whether the user changed a value.
    engine::sweepUpload().SweepSetupChanged = true;
    // 6.
    if (calibration::MasterCalExists()) calibration::ApplyMasterCal();
}

// Sets a unit in the axis dialog from outside and then runs the dialog's own change handler, so
// both routes have the same effect. A missing label or dialog, or an index outside 0..3, leaves
// everything as it is.
void TFormMain::SetUnitFromLabel(QLabel* label, int index) {
    display::TFormAx* ax = display::dialogs().FormAx;
    if (!label || !ax || index < 0 || index > 3) return;
    auto set = [index](QComboBox* combo) {
        // Blocks the list's signals while the index is set. The change handler is called
        // explicitly afterwards, so it runs once, and also when the index was already the chosen
        // one.
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(index);
    };
    const QString name = label->objectName();
    // Both of these labels share one unit list, while Labelfc and Labelfs have their own.
    if (name == QLatin1String("Labelfl") || name == QLatin1String("Labelfr")) {
        set(ax->ComboFU);
        ax->ComboFUChange();
    } else if (name == QLatin1String("Labelfc")) {
        set(ax->ComboCU);
        ax->ComboCUChange();
        // pending: the marker window's unit list (and its handler) when that window is shown.
    } else if (name == QLatin1String("Labelfs")) {
        set(ax->ComboSU);
        ax->ComboSUChange();
    }
}

// ---- transmit level ------------------------------------------------------------------------

void TFormMain::TrackTXLChange() {
    // Set while code moves the slider, as FormActivate does; the stored level must not be
    // recomputed from the coarser slider position.
    if (mainWindow().SuppressControlEvents) return;
    InstrumentSettings& s = instrumentSettings();
    // 1., 2.
    const double dB = TrackTXL->value() / 10.0 - 85.0;
    // Full scale is 16383 at 0 dB, with 20 dB per factor of ten in amplitude. Position 790 is -6
    // dB and gives about 8210.95 before conversion to an integer; position 0 is -85 dB and gives
    // about 0.92. The level is stored even when the condition below keeps it from being sent.
    s.SigGenAmp = static_cast<int>(SafeTrunc64(16383.0 * std::pow(10.0, dB / 20.0)));
    // 3.
    if (s.ModMode == 0 && !SweepRunning() && GeneratorOutputOn())
        engine::SetUSBDDSLevelsTo(s.SigGenAmp, engine::signalGenerator().SigGenLOAmp);
    // 4.
    engine::UpdateLevelPanel();
}

// ---- the target of a dropped one-port file ---------------------------------------------------

void TFormMain::DropTargetClick(int target) {
    // Works on a copy, so a change of DropFileName during the import does not alter the name in
    // use.
    const std::string name = mainWindow().DropFileName;
    // The search does not stop at the first match, so targets in the drop menu table have to be
    // unique for a file to be imported once. An empty name imports nothing.
    for (const files::DropMenuItem& d : files::DropMenu())
        if (d.Target == target && !name.empty()) files::RunDropMenuItem(d, name);
}

} // namespace core
