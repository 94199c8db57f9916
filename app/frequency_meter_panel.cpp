// The frequency meter panel of the main window ("Precision Frequency Meter"): the reading of a
// zero-span sweep as a frequency, an offset or a relative deviation, its autolog file, the
// counter library and the clock calibration from a reading. The reading and its texts are
// engine/frequency_meter; the handlers here read the controls and show the results.

#include "app/form_main.h"
#include "core/file_utils.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/paths_file.h"
#include "core/prompt.h"
#include "display/frequency_axis_dialog.h"
#include "engine/frequency_meter.h"
#include "engine/measurement_data.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/usb_identification.h"
#include "engine/usb_requests.h"
#include "engine/usb_settings.h"
#include "tools/allan_deviation.h"
#include "tools/counter_library.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFont>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QStatusBar>

#include <functional>
#include <string>

namespace core {

namespace {

// The parent owns the new widget and deletes it with itself, so callers keep a plain pointer. The
// object name is what Qt's findChild and style sheets match on.
template <class W> W* Child(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Positions are relative to the parent and no layout is involved. The height is fixed at 20
// pixels, so a label with a larger font has to raise it afterwards, as LabelCount does.
QLabel* MeterLabel(QWidget* parent, const char* name, const char* text, int x, int y, int w) {
    QLabel* l = Child<QLabel>(parent, name);
    l->setText(QString::fromUtf8(text));
    l->setGeometry(x, y, w, 20);
    return l;
}

// The starting index is set before any handler is connected. Callers use the index itself as the
// value, so the order of the items is part of the meaning of each box.
QComboBox* MeterCombo(QWidget* parent, const char* name, const QStringList& items, int item, int x,
                      int y, int w) {
    QComboBox* c = Child<QComboBox>(parent, name);
    c->addItems(items);
    c->setCurrentIndex(item);
    c->setGeometry(x, y, w, 24);
    return c;
}

// The caption is read as UTF-8 and the name as Latin-1. Qt flips the tick of a checkable item
// before it emits triggered, which the handlers connected in BuildFrequencyMeter have to allow
// for.
QAction* MeterItem(QMenu* menu, const char* name, const char* caption, bool checkable = false) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(checkable);
    return a;
}

// Works on a copy of the label's palette and changes the WindowText role, the one a QLabel draws
// its text with. The other colours stay as they were.
void SetRed(QLabel* l) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    l->setPalette(pal);
}

// The pop-up menus of the panel's group and labels.
class MeterPopups : public QObject {
public:
    // menuOf maps a watched widget to its menu, or to null when it has none. It is called at each
    // right click, so it sees the menu pointers as they are at that moment.
    MeterPopups(QObject* parent, std::function<QMenu*(QObject*)> menuOf)
        : QObject(parent), menuOf_(std::move(menuOf)) {}
    // Returning true ends the event here. The labels lie inside the group, so without it a right
    // click on a label could travel on to the group and open the group's menu as well. Where
    // menuOf_ gives null, the event takes its normal course.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::ContextMenu)
            if (QMenu* menu = menuOf_(watched)) {
                menu->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
                return true;
            }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<QMenu*(QObject*)> menuOf_;
};

std::string FolderOf(const std::string& mask) {
    const size_t slash = mask.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// ---- construction ----------------------------------------------------------------------------

void TFormMain::BuildFrequencyMeter() {
    // Builds the controls first, then copies their starting indices into the settings, then makes
    // the menus and connects the handlers. Nothing is connected while the boxes are filled, so no
    // refresh runs on a half-built panel.
    InstrumentSettings& s = instrumentSettings();
    GroupFMeter->setTitle(QStringLiteral("Precision Frequency Meter"));
    GroupFMeter->resize(340, 150);

    // The item order has to agree with the engine's display constants: the index is compared with
    // kMeterRelative and handed to MeterReadingText as it stands.
    CF = MeterCombo(GroupFMeter, "CF", {"F     =", "dF   =", "dF/F="}, engine::kMeterOffset, 8, 22,
                    70);
    LabelCount = MeterLabel(GroupFMeter, "LabelCount", "10 000 000.000 000", 82, 22, 180);
    QFont big = LabelCount->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    LabelCount->setFont(big);
    LabelCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Replaces the 20 pixels MeterLabel gave, since the font is now 4 points larger and bold.
    LabelCount->setFixedHeight(24);
    CFUnit = MeterCombo(GroupFMeter, "CFUnit", {"\u00B5Hz", "mHz", "Hz", "kHz", "MHz", "GHz"}, 1,
                        268, 22, 64);
    // Takes the same rectangle as CFUnit. UpdateFreqMeterPanel shows one of the two: this box for
    // a relative deviation, CFUnit for the other displays.
    CPPM = MeterCombo(GroupFMeter, "CPPM", {"ppm", "10^-9", "10^-12", "10^-15"}, 0, 268, 22, 64);
    CPPM->hide();
    LTXOffset = MeterLabel(GroupFMeter, "LTXOffset", "", 8, 52, 200);
    LSource = MeterLabel(GroupFMeter, "LSource", "Source = ", 212, 52, 56);
    // The index goes unchanged to PhaseSlopeFrequency and CalculateAllanDeviation as the trace to
    // read, so reordering the items would select other data.
    CSource =
        MeterCombo(GroupFMeter, "CSource",
                   {"S21", "S11", "S12", "S22", "Mem1", "Mem2", "Mem3", "Mem4"}, 0, 268, 50, 64);
    LTime = MeterLabel(GroupFMeter, "LTime", "", 8, 78, 324);
    LAL = MeterLabel(GroupFMeter, "LAL", "", 8, 100, 324);
    SetRed(LAL);
    LAL->hide();
    LDLL = MeterLabel(GroupFMeter, "LDLL", "", 8, 122, 324);
    SetRed(LDLL);
    LDLL->hide();
    // The boxes start as the instrument file would record them.
    s.FreqDisp = CF->currentIndex();
    // Index 1 here, which is mHz, from the list that starts at 0 with µHz.
    s.FreqUnit = CFUnit->currentIndex();
    s.FreqSource = CSource->currentIndex();

    // The group's pop-up menu.
    PopupFMeter = new QMenu(this);
    PopupFMeter->setObjectName(QStringLiteral("PopupFMeter"));
    QAction* off = MeterItem(PopupFMeter, "FCOff", "Off", true);
    QMenu* position = PopupFMeter->addMenu(QStringLiteral("Position"));
    position->setObjectName(QStringLiteral("Position1"));
    struct Corner {
        const char* name;
        const char* caption;
        void (TFormMain::*handler)();
    };
    const Corner corners[] = {{"TL", "Top Left", &TFormMain::TL_Click},
                              {"TR", "Top Right", &TFormMain::TR_Click},
                              {"BL", "Bottom Left", &TFormMain::BL_Click},
                              {"BR", "Bottom Right", &TFormMain::BR_Click}};
    for (const Corner& c : corners) {
        QAction* a = MeterItem(position, c.name, c.caption, true);
        // The member pointer is copied out because the corner table is local to this function,
        // while the connected lambda lives on and runs at later clicks.
        const auto handler = c.handler;
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
    QMenu* logMenu = PopupFMeter->addMenu(QStringLiteral("autolog"));
    logMenu->setObjectName(QStringLiteral("autolog1"));
    autolog = MeterItem(logMenu, "autolog", "to file", true);
    loadpostcounter = MeterItem(logMenu, "loadpostcounter", "load postprocessing DLL");
    QAction* allan =
        MeterItem(PopupFMeter, "CalculateAllanDeviation1", "Calculate Allan Deviation");

    PopupLabelCount = new QMenu(this);
    PopupLabelCount->setObjectName(QStringLiteral("PopupLabelCount"));
    QAction* calibrate = MeterItem(PopupLabelCount, "CalibrateSystemClockonthisFrequency1",
                                   "Calibrate System Clock to measured vs. nominal Frequency");
    PopupLAL = new QMenu(this);
    PopupLAL->setObjectName(QStringLiteral("PopupLAL"));
    QAction* logOff = MeterItem(PopupLAL, "autologgingOFF1", "autologging OFF");
    PopupLDLL = new QMenu(this);
    PopupLDLL->setObjectName(QStringLiteral("PopupLDLL"));
    QAction* loadNew =
        MeterItem(PopupLDLL, "loadnewpostprocessingDLL1", "load new postprocessing DLL");
    QAction* unload = MeterItem(PopupLDLL, "unloadpostprocessingDLL1", "unload postprocessing DLL");
    QAction* reinit =
        MeterItem(PopupLDLL, "reinitializeprstprocessingDLL1", "reinitialize postprocessing DLL");

    // Handlers. The ticks of the menu item, "Off" and "to file" are their handlers' to set.
    FrequencyMeter->setText(QStringLiteral("&Frequency Meter"));
    FrequencyMeter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    // Qt has already flipped the tick when this runs. Flipping it back lets FrequencyMeterClick
    // see the state before the click: a ticked item means the panel is on and is to be switched
    // off.
    connect(FrequencyMeter, &QAction::triggered, this, [this] {
        FrequencyMeter->setChecked(!FrequencyMeter->isChecked());
        FrequencyMeterClick();
    });
    connect(off, &QAction::triggered, this, [this] { FCOffClick(); });
    // The same reversal as for the meter's own item, because autologClick works out the new state
    // by inverting the tick it finds.
    connect(autolog, &QAction::triggered, this, [this] {
        autolog->setChecked(!autolog->isChecked());
        autologClick();
    });
    // No reversal here: this plain item leaves the autolog tick alone. Its menu belongs to LAL,
    // which is shown while logging is on, so the inversion in autologClick switches logging off.
    connect(logOff, &QAction::triggered, this, [this] { autologClick(); });
    connect(loadpostcounter, &QAction::triggered, this, [this] { loadpostcounterClick(); });
    connect(allan, &QAction::triggered, this, [this] { CalculateAllanDeviation1Click(); });
    connect(calibrate, &QAction::triggered, this,
            [this] { CalibrateSystemClockonthisFrequency1Click(); });
    connect(loadNew, &QAction::triggered, this, [this] { loadnewpostprocessingDLL1Click(); });
    connect(unload, &QAction::triggered, this, [this] { unloadpostprocessingDLL1Click(); });
    connect(reinit, &QAction::triggered, this, [this] { reinitializeprstprocessingDLL1Click(); });
    // The activated signal is emitted for a choice by the user and not for setCurrentIndex, so
    // setting a box from code does not run these handlers.
    connect(CF, &QComboBox::activated, this, [this] { CFChange(); });
    connect(CFUnit, &QComboBox::activated, this, [this] { CFUnitChange(); });
    connect(CPPM, &QComboBox::activated, this, [this] { CFUnitChange(); });
    connect(CSource, &QComboBox::activated, this, [this] { CSourceChange(); });

    // Owned by the main window, as the filter has to outlive this function. The window's members
    // are read at the time of the click.
    auto* popups = new MeterPopups(this, [this](QObject* watched) -> QMenu* {
        if (watched == LabelCount) return PopupLabelCount;
        if (watched == LAL) return PopupLAL;
        if (watched == LDLL) return PopupLDLL;
        if (watched == GroupFMeter) return PopupFMeter;
        return nullptr;
    });
    for (QWidget* w : {static_cast<QWidget*>(GroupFMeter), static_cast<QWidget*>(LabelCount),
                       static_cast<QWidget*>(LAL), static_cast<QWidget*>(LDLL)})
        w->installEventFilter(popups);
}

// ---- the panel ---------------------------------------------------------------------------------

void TFormMain::FrequencyMeterClick() {
    // Toggles the panel, taking the tick on entry as the current state. Without an instrument (a
    // negative InstrumentKind) nothing changes. The signal generator is switched off in both
    // directions, before the branch, so the two modes do not stay on together.
    InstrumentSettings& s = instrumentSettings();
    if (s.InstrumentKind < 0) return;
    if (GroupSigGen->isVisible()) RG_OFFClick();
    engine::SetMenusEnabled(true);
    SignalGenerator->setChecked(false);
    s.SignalGenerator = false;
    if (FrequencyMeter->isChecked()) {
        FrequencyMeter->setChecked(false);
        s.FrequencyMeter = false;
        GroupFMeter->hide();
        return;
    }
    MenuZELKClick();
    FrequencyMeter->setChecked(true);
    s.FrequencyMeter = true;
    // A reading from an earlier session must not serve for the clock calibration. The flag can
    // come back once FrequencyMeterSweepDone has run.
    engine::frequencyMeter().HasReading = false;
    GroupFMeter->show();
    GroupFMeter->raise();
    FormResize();
    // The next sweeps are zero-span sweeps at the centre.
    if (display::TFormAx* ax = display::FormAx()) ax->EditS->setText(QStringLiteral("0"));
    UpdateFreqMeterPanel();
}

// Recomputes the reading and every text from the current controls and measured data. It also runs
// when a box changes, so a new source or unit applies to the last sweep without measuring again.
// The stored FMeterReading is replaced each time, and both the autolog and the clock calibration
// use that value.
void TFormMain::UpdateFreqMeterPanel() {
    InstrumentSettings& s = instrumentSettings();
    engine::MeasurementData& m = engine::measurement();
    engine::FrequencyMeterState& fm = engine::frequencyMeter();
    // 1.
    if (engine::sweepControl().SweepState == engine::kSweepIdle)
        m.FMeterBaseFreq = engine::ZeroSpanDDSOffset();
    // 2.
    const int display = CF->currentIndex();
    CPPM->setVisible(display == engine::kMeterRelative);
    CFUnit->setVisible(display != engine::kMeterRelative);
    // 3.-5.
    fm.FMeterReading = engine::PhaseSlopeFrequency(CSource->currentIndex());
    LabelCount->setText(Q(engine::MeterReadingText(fm.FMeterReading, m.FStart, display,
                                                   CFUnit->currentIndex(), CPPM->currentIndex())));
    // 6.
    LAL->setVisible(autolog->isChecked());
    if (autolog->isChecked()) LAL->setText(Q("autologging to " + s.FreqLogFile));
    // 7.
    LTXOffset->setText(Q(engine::TXOffsetText(m.FMeterBaseFreq)));
    // 8.
    const std::string time = engine::MeasurementTimeText(m.NPoints, engine::MeterMsPerPoint());
    LTime->setText(Q(time));
    LTime->setVisible(!time.empty());
}

void TFormMain::FrequencyMeterSweepDone() {
    const InstrumentSettings& s = instrumentSettings();
    engine::FrequencyMeterState& fm = engine::frequencyMeter();
    // Must come first, because the log line below writes the FMeterReading this call computes.
    UpdateFreqMeterPanel();
    // With zero milliseconds per point there is no time scale to turn a phase slope into a
    // frequency, so the result does not count as a reading.
    fm.HasReading = engine::MeterMsPerPoint() != 0;
    std::string counter;
    if (tools::counterLibrary().FreqDLLLoaded) {
        counter = tools::GetCounterDLLText();
        StatusBar1->showMessage(Q(counter));
        // The separating space is added after the status bar has shown the text, so it appears in
        // the log line only. Without a library the counter part of the line stays empty.
        counter = " " + counter;
    }
    // Both conditions are needed, as the tick can be set while the file name is still empty.
    if (autolog->isChecked() && !s.FreqLogFile.empty()) {
        const double seconds = engine::MeterNowSeconds() - fm.FMeterLogStart;
        AppendLineToFile(s.FreqLogFile, engine::AutologLine(seconds, fm.FMeterReading,
                                                            engine::measurement().FStart,
                                                            CF->currentIndex(), counter));
    }
}

void TFormMain::CFChange() {
    instrumentSettings().FreqDisp = CF->currentIndex();
    UpdateFreqMeterPanel();
}

// Serves CPPM as well. In that case CFUnit's index is stored again unchanged, and the refresh
// picks up the new CPPM index.
void TFormMain::CFUnitChange() {
    instrumentSettings().FreqUnit = CFUnit->currentIndex();
    UpdateFreqMeterPanel();
}

void TFormMain::CSourceChange() {
    instrumentSettings().FreqSource = CSource->currentIndex();
    UpdateFreqMeterPanel();
}

// Forces the tick on so that FrequencyMeterClick takes its switch-off branch, whatever the tick
// was before.
void TFormMain::FCOffClick() {
    FrequencyMeter->setChecked(true);
    FrequencyMeterClick();
}

// Inverts the tick it finds, so callers must pass on the state from before the click. Switching
// off keeps FreqLogFile, which the next file dialog then proposes.
void TFormMain::autologClick() {
    InstrumentSettings& s = instrumentSettings();
    const bool on = !autolog->isChecked();
    autolog->setChecked(on);
    s.FreqLog = on;
    LAL->setVisible(on);
    if (!on) return;
    FileRequest r;
    r.filter = "data file (*.dat)|*.dat|any file (*.*)|*.*";
    r.defaultExt = "*.dat";
    r.initialDir = FolderOf(paths().FreqDir);
    r.fileName = s.FreqLogFile;
    r.mustExist = false;
    std::string name;
    // Cancelling takes back the tick, the setting and the label set above, so logging is off
    // again. The earlier file name and folder stay.
    if (!prompt().saveFile(r, name)) {
        autolog->setChecked(false);
        s.FreqLog = false;
        LAL->hide();
        return;
    }
    paths().FreqDir = MakeFileMask(name);
    s.FreqLogFile = name;
    LAL->setText(Q("autologging to " + name));
}

// The position is stored before FormResize, which lays the window out again. The values are 0 top
// left, 1 top right, 2 bottom left and 3 bottom right.
void TFormMain::SetFMeterPos(int pos) {
    mainWindow().FMeterPos = pos;
    TickCornerItems(kFMeterPosItems, pos);
    FormResize();
}

void TFormMain::TL_Click() {
    SetFMeterPos(0);
}
void TFormMain::TR_Click() {
    SetFMeterPos(1);
}
void TFormMain::BL_Click() {
    SetFMeterPos(2);
}
void TFormMain::BR_Click() {
    SetFMeterPos(3);
}

// ---- the counter library -----------------------------------------------------------------------

void TFormMain::ShowCounterLoaded(int rc, const std::string& fileName, bool withMessages) {
    // Brings the settings and the panel in line with a load result: 0 is success, -2 a library
    // that lacks a function, and other values count as not found. After success the menu item for
    // loading is hidden, and LDLL's own menu offers the replacing and unloading.
    instrumentSettings().FreqDLLLoaded = rc == 0;
    if (rc == 0) {
        LDLL->setText(Q(fileName + " loaded"));
        LDLL->show();
        loadpostcounter->setVisible(false);
        return;
    }
    // The label and menu item are left alone here: the replace and reinitialize commands unload
    // first, which has already hidden the one and shown the other.
    if (withMessages) {
        ShowMessage(rc == -2 ? "Error: missing function in dll" : "Error: no such dll");
        return;
    }
    // The silent path from ReloadCounterDLL does not go through the unload command, so the label
    // of a previous library may still be visible.
    LDLL->hide();
    loadpostcounter->setVisible(true);
}

void TFormMain::loadpostcounterClick() {
    InstrumentSettings& s = instrumentSettings();
    FileRequest r;
    // The library of a Windows name "X.dll" is the file "X.so" beside it.
    r.filter = "Windows DLL (*.dll)|*.dll|shared library (*.so)|*.so";
    r.defaultExt = "*.dll";
    r.initialDir = FolderOf(paths().DLLDir);
    r.fileName = s.FreqDLL;
    std::string name;
    // Cancelling returns before any path, name or library has changed.
    if (!prompt().openFile(r, name)) return;
    paths().DLLDir = MakeFileMask(name);
    s.FreqDLL = name;
    ShowCounterLoaded(tools::LoadCounterDLL(name), name, true);
}

// Keeps FreqDLL, because reinitializing needs the name afterwards and the file dialog proposes it.
void TFormMain::unloadpostprocessingDLL1Click() {
    tools::UnloadCounterDLL();
    instrumentSettings().FreqDLLLoaded = false;
    LDLL->hide();
    loadpostcounter->setVisible(true);
}

// The old library goes before the dialog opens, so cancelling the dialog leaves none loaded.
void TFormMain::loadnewpostprocessingDLL1Click() {
    unloadpostprocessingDLL1Click();
    loadpostcounterClick();
}

// Unloading and loading the same file gives the library a fresh start. The name is still there
// because unloading does not clear it.
void TFormMain::reinitializeprstprocessingDLL1Click() {
    unloadpostprocessingDLL1Click();
    const std::string& name = instrumentSettings().FreqDLL;
    ShowCounterLoaded(tools::LoadCounterDLL(name), name, true);
}

// Loads by name without message boxes: a failure shows in the hidden label and the returned menu
// item. A loaded library is released first, so two are not held at once.
void TFormMain::ReloadCounterDLL(const std::string& FileName) {
    if (tools::counterLibrary().FreqDLLLoaded) tools::UnloadCounterDLL();
    ShowCounterLoaded(tools::LoadCounterDLL(FileName), FileName, false);
}

// ---- reading tools -----------------------------------------------------------------------------

void TFormMain::CalculateAllanDeviation1Click() {
    if (!tools::CalculateAllanDeviation(CSource->currentIndex()))
        ShowStatus("Allan deviation not available");
}

void TFormMain::CalibrateSystemClockonthisFrequency1Click() {
    InstrumentSettings& s = instrumentSettings();
    const engine::FrequencyMeterState& fm = engine::frequencyMeter();
    // An absent reading is passed as nullopt rather than 0, so that CalibrateClock can tell it
    // from a measured value of 0.
    const std::optional<double> reading =
        fm.HasReading ? std::optional<double>(fm.FMeterReading) : std::nullopt;
    // 1., 2.
    const engine::ClockCalibration c = engine::CalibrateClock(
        reading, engine::measurement().FStart, s.DDS1Clock, s.HWClockFactor, s.PreMultOn);
    // A refusal leaves every clock value as it was and puts the reason in the status line.
    if (!c.Ok) {
        ShowStatus(c.Error);
        return;
    }
    // Both DDS clocks get the same value. The result also goes to either the internal or the
    // external clock setting, so calibrating one reference leaves the stored value of the other
    // intact.
    s.DDS1Clock = c.Clock;
    s.DDS2Clock = c.Clock;
    if (c.Internal)
        s.ZELK_IntClock = c.Clock;
    else
        s.ZELK_ExtClock = c.Clock;
    // 3. pending: the set-up dialog's clock field shows c / 1e6 (MHz) once that dialog exists.
    // 4.
    if (s.ControlMode == 2 &&
        engine::StoresClockInInstrument(engine::usb().USBDeviceOpen,
                                        engine::identification().ClockCalSupported, s.HWClockFactor,
                                        s.PreMultOn, s.InstrumentKind))
        engine::WriteUSBClockFrequency(c.Clock);
    // 5.
    UpdateFreqMeterPanel();
    // Comes after all clock values are stored, so that what is drawn next is based on the new
    // ones.
    RequestRedraw();
}

// ---- the instrument file's settings ------------------------------------------------------------

void TFormMain::ShowFrequencyMeterSetting(bool on) {
    // Sets the look alone. setChecked does not emit triggered, so FrequencyMeterClick does not run
    // and the sweep span, the reading flag and the signal generator are untouched.
    FrequencyMeter->setChecked(on);
    GroupFMeter->setVisible(on);
}

// An index outside a box's list is skipped and the box keeps its choice: unit 6 is ignored, as
// CFUnit's items run from 0 to 5. The settings are not written and the panel is not refreshed
// here.
void TFormMain::SetFrequencyMeterItems(int display, int unit, int source) {
    const std::pair<QComboBox*, int> boxes[] = {{CF, display}, {CFUnit, unit}, {CSource, source}};
    for (const auto& box : boxes) {
        // Blocks the box's signals for this pass of the loop, and the destructor restores them
        // before the next box.
        const QSignalBlocker block(box.first);
        if (box.second >= 0 && box.second < box.first->count())
            box.first->setCurrentIndex(box.second);
    }
}

} // namespace core
