/*
 * Builds the main window's menus, controls and timers, and gives them object names by which other
 * parts of the program reach them. The constructor fixes the order: menus and controls come first,
 * then the painters, timers and panels that attach to them. The export and import menus are
 * generated from tables, and their click handlers keep pointers to the table entries. The
 * destructor withdraws the window from the shared pointers through which the sweep, the capture
 * threads and the plug-ins reach it. The short methods at the end give other code access to the
 * sweep buttons and the status bar.
 */
#include "app/form_main.h"

#include "calibration/cal_file_commands.h"
#include "core/main_window_state.h"
#include "engine/capture_thread.h"
#include "files/data_import.h"
#include "files/import_commands.h"
#include "files/touchstone_export.h"
#include "platform/paint_box.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <map>
#include <string>

namespace core {

namespace {

// The name becomes the object name, which lookups such as SetVisibleByName in the diagram code
// depend on, so renaming an item here breaks them without a compile error. An "&" in the caption
// marks the keyboard mnemonic.
QAction* AddItem(QMenu* menu, const char* name, const char* caption, bool checkable = false) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(checkable);
    return a;
}

QMenu* AddMenu(QMenuBar* bar, const char* name, const char* caption) {
    QMenu* m = bar->addMenu(QString::fromUtf8(caption));
    m->setObjectName(QString::fromLatin1(name));
    return m;
}

QMenu* AddSubMenu(QMenu* parent, const char* name, const char* caption) {
    QMenu* m = parent->addMenu(QString::fromUtf8(caption));
    m->setObjectName(QString::fromLatin1(name));
    // The menu and its entry in the parent menu are separate objects and get separate names.
    // "Save1" finds the menu and "Save1Item" the entry, which is the one to hide or disable when
    // the whole submenu should go.
    m->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item"));
    return m;
}

// The parent owns the new widget and deletes it, so the members that hold these pointers must not
// delete them.
template <class W> W* Make(QWidget* parent, const char* name) {
    W* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption = "") {
    QLabel* l = Make<QLabel>(parent, name);
    l->setText(QString::fromUtf8(caption));
    return l;
}

// Only the interval is set; the timer does not run until it is started. An interval of 40 ms means
// up to 25 timeouts a second.
QTimer* MakeTimer(QObject* parent, const char* name, int intervalMs) {
    auto* t = new QTimer(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(intervalMs);
    return t;
}

} // namespace

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("ZELK"));
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
    resize(640, 480);
    // BuildMenus and BuildControls must run before the rest, because the calls below use their
    // results without null checks: ConnectChartPainters needs the paint boxes and the connection
    // to Exit1 needs the menu item.
    BuildMenus();
    BuildControls();
    ConnectChartPainters();

    Timer1 = MakeTimer(this, "Timer1", 40);
    Timer2 = MakeTimer(this, "Timer2", 40);
    Timer3 = MakeTimer(this, "Timer3", 100);
    CTimer = MakeTimer(this, "CTimer", 100);
    TSGA = MakeTimer(this, "TSGA", 50);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    connect(Timer3, &QTimer::timeout, this, [this] { Timer3Timer(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    BuildSweepControls();
    BuildSignalGenerator();
    BuildFrequencyMeter();
    ConnectModeMenus();
    // Sleep and wake of the system arrive as the power message.
    new platform::PowerNotifier(this);
    // This needs PaintBox1 and runs its resize handler at once, so it cannot move above
    // BuildControls.
    ConnectRectDiagram();
    CreateLayoutControls();
    BuildOptionHandlers();
}

// The sweep, capture, plug-in and menu pointers are cleared only when they still point to this
// window, so another window that has registered in the meantime keeps its place.
TFormMain::~TFormMain() {
    // The sweep and the capture threads no longer reach a window that is gone.
    if (engine::sweepGrid().Window == static_cast<engine::SweepWindow*>(this))
        engine::SetSweepWindow(nullptr);
    if (engine::captureState().MainWindow.load() == this) engine::SetCaptureMainWindow(nullptr);
    if (engine::pluginManagement().Window == static_cast<engine::PluginWindow*>(this))
        engine::SetPluginWindow(nullptr);
    if (mainWindow().Menus == this) mainWindow().Menus = nullptr;
    files::SetImportSweepCommands(nullptr);
}

// File > Export Data: one item per Touchstone export, built from the export table.
void TFormMain::BuildExportDataMenu() {
    // Each item carries a submenu path with its parts separated by "/". The loop walks down the
    // path, creating the menus that are not there yet, and the item goes into the last one. For
    // "A/B" it first finds or makes "/A" under Export Data, then "/A/B" under that.
    QMenu* exportData = AddSubMenu(MenuFile, "ExportData1", "Export Data");
    std::map<std::string, QMenu*> submenus;
    for (const files::TouchstoneMenuItem& item : files::TouchstoneExportMenu()) {
        QMenu* parent = exportData;
        std::string path;
        size_t start = 0;
        const std::string full(item.Submenu);
        while (start <= full.size()) {
            const size_t slash = full.find('/', start);
            const std::string part =
                full.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            path += "/" + part;
            // The key is the whole path and not just the last part, so equal captions under
            // different parents stay separate menus, while items with the same path share one.
            auto it = submenus.find(path);
            if (it == submenus.end()) {
                QMenu* m = parent->addMenu(QString::fromStdString(part));
                m->setObjectName(QStringLiteral("ExportData") + QString::fromStdString(path));
                it = submenus.emplace(path, m).first;
            }
            parent = it->second;
            // This break ends the loop after the last part. Without it, adding 1 to npos would
            // wrap start to 0 and the path would be walked again without end.
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        // The text is passed with its length, so it does not have to end in a zero byte.
        QAction* a = parent->addAction(
            QString::fromUtf8(item.Caption.data(), static_cast<int>(item.Caption.size())));
        a->setObjectName(QString::fromLatin1(item.Name.data(), static_cast<int>(item.Name.size())));
        if (!item.Shortcut.empty())
            a->setShortcut(QKeySequence(
                QString::fromLatin1(item.Shortcut.data(), static_cast<int>(item.Shortcut.size()))));
        // The handler keeps a pointer into the export table, so the table must stay in place for
        // as long as the menu item can be clicked.
        const files::TouchstoneMenuItem* entry = &item;
        connect(a, &QAction::triggered, this, [this, entry] {
            // The sweep button is read at the click and not while the menu is built. BuildMenus
            // runs before BuildControls, so the pointer is still null at that time.
            files::RunTouchstoneMenuItem(*entry, SpeedButtonSweep && SpeedButtonSweep->isChecked());
        });
    }
}

// File > Import Data: one item per import command of the import table.
void TFormMain::BuildImportDataMenu() {
    // Import submenus are one level deep, unlike the export paths. Items with the same SubmenuName
    // share a menu, and the first of them supplies its caption. An item without a submenu goes
    // directly into Import Data.
    QMenu* importData = AddSubMenu(MenuFile, "Impo1", "&Import Data");
    std::map<std::string, QMenu*> submenus;
    for (const files::ImportMenuItem& item : files::ImportDataMenu()) {
        QMenu* parent = importData;
        if (!item.Submenu.empty()) {
            const std::string name(item.SubmenuName);
            auto it = submenus.find(name);
            if (it == submenus.end()) {
                QMenu* m = importData->addMenu(
                    QString::fromUtf8(item.Submenu.data(), static_cast<int>(item.Submenu.size())));
                m->setObjectName(QString::fromStdString(name));
                it = submenus.emplace(name, m).first;
            }
            parent = it->second;
        } else if (item.Name == "ImportTool1") {
            // The separator is added just before ImportTool1 itself, so its place follows the
            // order of the table. This branch is reached only when that item has no submenu.
            importData->addSeparator();
        }
        QAction* a = parent->addAction(
            QString::fromUtf8(item.Caption.data(), static_cast<int>(item.Caption.size())));
        a->setObjectName(QString::fromLatin1(item.Name.data(), static_cast<int>(item.Name.size())));
        if (!item.Shortcut.empty())
            a->setShortcut(QKeySequence(
                QString::fromLatin1(item.Shortcut.data(), static_cast<int>(item.Shortcut.size()))));
        // As in the export menu, the pointer needs a table that outlives the menu item.
        const files::ImportMenuItem* entry = &item;
        connect(a, &QAction::triggered, this, [entry] { files::RunImportMenuItem(*entry); });
    }
}

// File > Save > Calibration and File > Retrieve > Calibration.
void TFormMain::BuildCalibrationFileMenus() {
    // BuildMenus has already made both menus when it calls this, and the checks then keep a second
    // Save or Retrieve from appearing in the File menu.
    if (!Save1) Save1 = AddSubMenu(MenuFile, "Save1", "&Save");
    if (!Retrieve1) Retrieve1 = AddSubMenu(MenuFile, "Retrieve1", "&Retrieve");
    QAction* save = AddItem(Save1, "SaveCalibration1", "&Calibration");
    save->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    connect(save, &QAction::triggered, this, [] { calibration::SaveCalibration1Click(); });
    QAction* retrieve = AddItem(Retrieve1, "RetrieveCalibration1", "&Calibration");
    retrieve->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    connect(retrieve, &QAction::triggered, this, [] { calibration::RetrieveCalibration1Click(); });
    BuildCalibrationCommands();
}

// Entries appear in the order in which they are added, so the order of calls here is the order on
// screen. Many items are only created here and get no click handler in this method.
void TFormMain::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    MenuFile = AddMenu(bar, "File1", "&File");
    Save1 = AddSubMenu(MenuFile, "Save1", "&Save");
    DisplayState1 = AddItem(Save1, "DisplayState1", "&Display State");
    InstrumentState1 = AddItem(Save1, "InstrumentState1", "&Instrument State");
    AutosaveMemorySpaces1 =
        AddItem(Save1, "AutosaveMemorySpaces1", "&Autosave Memory Spaces", true);
    MemorySpaces1 = AddItem(Save1, "MemorySpaces1", "&Memory Spaces");
    Retrieve1 = AddSubMenu(MenuFile, "Retrieve1", "&Retrieve");
    DisplayState2 = AddItem(Retrieve1, "DisplayState2", "&Display State");
    InstrumentState3 = AddSubMenu(Retrieve1, "InstrumentState3", "&Instrument State");
    wohardwaresettings1 =
        AddItem(InstrumentState3, "wohardwaresettings1", "Ignore Hardware Settings");
    InstrumentState2 = AddItem(InstrumentState3, "InstrumentState2", "&Full");
    AutoretrieveMemorySpaces1 =
        AddItem(Retrieve1, "AutoretrieveMemorySpaces1", "Autoretrieve Memory Spaces", true);
    MemorySpaces2 = AddItem(Retrieve1, "MemorySpaces2", "&Memory Spaces");
    // The four builders that follow add to the File menu, so MenuFile, Save1 and Retrieve1 have to
    // exist by now. Calling them before Software Updates and Exit keeps those two at the end of
    // the menu.
    BuildCalibrationFileMenus();
    BuildSaveRetrieveMenus();
    BuildImportDataMenu();
    BuildExportDataMenu();
    QMenu* softwareUpdates = AddSubMenu(MenuFile, "SoftwareUpdates1", "Software Updates");
    CheckforSoftwareUpdates1 =
        AddItem(softwareUpdates, "CheckforSoftwareUpdates1", "Check for ZELK Software Updates NOW");
    CheckforSoftwareUpdates1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_V));
    connect(CheckforSoftwareUpdates1, &QAction::triggered, this,
            [this] { CheckforSoftwareUpdates1Click(); });
    Exit1 = AddItem(MenuFile, "Exit1", "E&xit");

    MenuInstrument = AddMenu(bar, "Instrument1", "&Instrument");
    Sweep = AddItem(MenuInstrument, "Sweep", "&Sweep");
    connect(Sweep, &QAction::triggered, this, [this] { SweepClick(); });
    SelectInstrument1 = AddSubMenu(MenuInstrument, "SelectInstrument1", "Select Instrument");
    ZELK1 = AddItem(SelectInstrument1, "ZELK1", "ZELK", true);
    BRIXVNA1 = AddItem(SelectInstrument1, "BRIXVNA1", "BRIX VNA", true);
    OperationMode = AddSubMenu(MenuInstrument, "OperationMode", "Operation Mode");
    MenuZELK = AddItem(OperationMode, "MenuZELK", "Vector Network Analyzer", true);
    MenuZELK_EB = AddItem(OperationMode, "MenuZELK_EB", "External Bridge", true);
    MenuZELKRFIV = AddItem(OperationMode, "MenuZELKRFIV", "RF-IV", true);
    MenuSA = AddItem(OperationMode, "MenuSA", "Spectrum Analyzer", true);
    MenuZELK_2BR = AddItem(OperationMode, "MenuZELK_2BR", "Two Bridges", true);
    SParameters1 = AddItem(MenuInstrument, "SParameters1", "S-Parameters");
    {
        // SParameters1 stays an ordinary action with a menu attached, so its own name finds the
        // entry, without the "Item" suffix that AddSubMenu gives. The window is the parent of the
        // menu and deletes it.
        auto* acquisition = new QMenu(this);
        acquisition->setObjectName(QStringLiteral("SParametersMenu"));
        SParameters1->setMenu(acquisition);
        toMemory1 = AddItem(acquisition, "toMemory1", "to Memory");
        toFile1 = AddItem(acquisition, "toFile1", "to File");
        N3Port2 = AddItem(acquisition, "N3Port2", "3-Port");
        connect(toMemory1, &QAction::triggered, this, [this] { toMemory1Click(); });
        connect(toFile1, &QAction::triggered, this, [this] { toFile1Click(); });
        connect(N3Port2, &QAction::triggered, this, [this] { N3Port2Click(); });
    }
    PowerLevels = AddItem(MenuInstrument, "PowerLevels", "Power Levels");
    SignalGenerator = AddItem(MenuInstrument, "SignalGenerator", "Signal Generator", true);
    FrequencyMeter = AddItem(MenuInstrument, "FrequencyMeter", "Frequency Meter", true);
    HardresetDDS1 = AddItem(MenuInstrument, "HardresetDDS1", "Hardreset DDS");
    PowercycleZELK1 = AddItem(MenuInstrument, "PowercycleZELK1", "Powercycle ZELK");
    EnforcedSweep = AddSubMenu(MenuInstrument, "EnforcedSweep", "Enforced Sweep");
    Enone = AddItem(EnforcedSweep, "Enone", "none", true);
    E11 = AddItem(EnforcedSweep, "E11", "S11", true);
    E21 = AddItem(EnforcedSweep, "E21", "S21", true);
    E22 = AddItem(EnforcedSweep, "E22", "S22", true);
    E12 = AddItem(EnforcedSweep, "E12", "S12", true);

    MenuTraces = AddMenu(bar, "Traces1", "&Traces");
    // The index equals the number in the name, so P_Cus[3] is "P_Cus3" and slot 0 stays null. The
    // name also serves as the first caption.
    for (int k = 1; k <= 6; ++k) {
        const std::string name = "P_Cus" + std::to_string(k);
        P_Cus[k] = AddItem(MenuTraces, name.c_str(), name.c_str());
    }
    CopyS11S11to1 = AddItem(MenuTraces, "CopyS11S11to1", "Copy S11 => S11");

    MenuOptions = AddMenu(bar, "Options1", "&Options");
    AutoSoft = AddItem(MenuOptions, "AutoSoft", "Check for Software Updates on Start", true);
    // The default is ticked. Setting it from code does not emit triggered, so AutoSoftClick would
    // not run here even if it were already connected.
    AutoSoft->setChecked(true);
    connect(AutoSoft, &QAction::triggered, this, [this] { AutoSoftClick(); });
    transparent = AddItem(MenuOptions, "transparent", "Transparent Marker Readout", true);
    transparent->setChecked(true);
    LBig = AddItem(MenuOptions, "LBig", "Big Expression Text", true);
    Setup = AddItem(MenuOptions, "Setup", "Setup");
    VirtualKeyboard1 = AddItem(MenuOptions, "VirtualKeyboard1", "Virtual Keyboard");

    MenuTools = AddMenu(bar, "Tools1", "T&ools");

    MenuHelp = AddMenu(bar, "Help1", "&Help");
    Help2 = AddItem(MenuHelp, "Help2", "&Help");
    connect(Help2, &QAction::triggered, this, [this] { Help2Click(); });
    ConfigureHelp1 = AddItem(MenuHelp, "ConfigureHelp1", "Configure Help");
    connect(ConfigureHelp1, &QAction::triggered, this, [this] { ConfigureHelp1Click(); });
    static const char* const linkNames[14] = {"link01", "Home1",  "Marnet1", "Forum1", "link11",
                                              "link21", "link31", "link41",  "link51", "link61",
                                              "link71", "link81", "link91",  "link101"};
    // All fourteen links start hidden, with their object names as captions. The order of linkNames
    // fixes the index in HelpLinks, for example 1 for "Home1" and 13 for "link101".
    for (int k = 0; k < 14; ++k) {
        HelpLinks[k] = AddItem(MenuHelp, linkNames[k], linkNames[k]);
        HelpLinks[k]->setVisible(false);
        QAction* item = HelpLinks[k];
        // The lambda copies the action pointer, so every link passes itself to the one shared
        // handler as the sender.
        connect(item, &QAction::triggered, this, [this, item] { Home1Click(item); });
    }
    Home2 = AddItem(MenuHelp, "Home2", "Home");
    Home2->setVisible(false);
    About1 = AddItem(MenuHelp, "About1", "A&bout...");
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
}

void TFormMain::BuildControls() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(central);
    QWidget* p = central;

    // Siblings created later lie on top of earlier ones. The two background boxes therefore come
    // first, so that the grids lie behind the diagrams drawn in PaintBox1 and PaintBox2.
    PaintBoxBack = Make<platform::PaintBox>(p, "PaintBoxBack");
    PaintBoxSmithBack = Make<platform::PaintBox>(p, "PaintBoxSmithBack");
    PaintBox1 = Make<platform::PaintBox>(p, "PaintBox1");
    PaintBox2 = Make<platform::PaintBox>(p, "PaintBox2");
    ImageCust = Make<QLabel>(p, "ImageCust");
    // A child widget is shown together with its parent unless it was hidden explicitly, hence the
    // hide calls on the controls that should not appear at the start.
    ImageCust->hide();

    TotalMemoryLabel = MakeLabel(p, "TotalMemoryLabel");
    FreeMemoryLabel = MakeLabel(p, "FreeMemoryLabel");
    ProcessMemoryLabel = MakeLabel(p, "ProcessMemoryLabel");
    MemoryLeakLabel = MakeLabel(p, "MemoryLeakLabel");
    DebugStatusLabel = MakeLabel(p, "DebugStatusLabel");
    LParser = MakeLabel(p, "LParser");
    LParser->move(1, 1);
    LOverload = MakeLabel(p, "LOverload", "OVERLOAD");
    LNoSync = MakeLabel(p, "LNoSync", "NO SYNC");
    LabelOff = MakeLabel(p, "LabelOff", "OFF");
    LabelOff->hide();
    LPower = MakeLabel(p, "LPower");
    LPower->hide();
    LPost = MakeLabel(p, "LPost");
    LPost->hide();
    LLogging = MakeLabel(p, "LLogging", "  Data logging activated!  ");
    LLogging->hide();
    LDebug = MakeLabel(p, "LDebug", "Debug");
    LDebug->hide();
    Labelfl = MakeLabel(p, "Labelfl");
    // These labels have no member pointer and can be reached only by object name.
    for (const char* name : {"Label4", "Label5", "Label7", "Label15"})
        MakeLabel(p, name)->hide();

    SpeedButtonSweep = Make<QToolButton>(p, "SpeedButtonSweep");
    SpeedButtonSweep->setText(QStringLiteral("Sweep"));
    // Both buttons must be checkable, since SweepButtonDown and the export handler read their
    // checked state.
    SpeedButtonSweep->setCheckable(true);
    SpeedButtonCont = Make<QToolButton>(p, "SpeedButtonCont");
    SpeedButtonCont->setText(QStringLiteral("Cont"));
    SpeedButtonCont->setCheckable(true);
    ShapeProgress = Make<QFrame>(p, "ShapeProgress");
    ComboFrom = Make<QComboBox>(p, "ComboFrom");
    ComboTo = Make<QComboBox>(p, "ComboTo");
    ComboFrom->setGeometry(4, 400, 60, 22);
    ComboTo->setGeometry(100, 400, 60, 22);
    // The data spaces the memory button copies from and to.
    ComboFrom->addItems({"S21",   "S11",   "S12",   "S22",   "Mem 1", "Mem 2", "Mem 3", "Mem 4",
                         "Cust1", "Cust2", "Cust3", "Cust4", "Cust5", "Cust6", "s_11",  "s_12",
                         "s_13",  "s_21",  "s_22",  "s_23",  "s_31",  "s_32",  "s_33",  "Gate1",
                         "Gate2", "Gate3", "Gate4", "Gate5", "Gate6", "noise"});
    // The two lists agree only in their first eight entries, S21 to Mem 4. After that the same
    // index means different things: "s_11" is index 14 in ComboFrom but 8 in ComboTo. Inserting an
    // entry shifts all later ones, which matters to any code that works with indexes.
    ComboTo->addItems({"S21",   "S11",  "S12",  "S22",   "Mem 1", "Mem 2", "Mem 3",
                       "Mem 4", "s_11", "s_12", "s_13",  "s_21",  "s_22",  "s_23",
                       "s_31",  "s_32", "s_33", "Plot1", "Plot2", "Plot3", "Plot4"});
    GroupSigGen = Make<QGroupBox>(p, "GroupSigGen");
    GroupSigGen->hide();
    GroupFMeter = Make<QGroupBox>(p, "GroupFMeter");
    GroupFMeter->hide();
    // The modulation group and the level slider are children of the generator panel, so they are
    // hidden along with it and their positions are relative to it.
    GroupMod = Make<QGroupBox>(GroupSigGen, "GroupMod");
    TrackTXL = Make<QSlider>(GroupSigGen, "TrackTXL");
}

void TFormMain::BringToFront() {
    // A minimized window has to be restored first, because raising it changes only the stacking
    // order. Activating it then asks for the keyboard focus.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

bool TFormMain::FirstFormCreate() const {
    return mainWindow().FirstFormCreate;
}

// True while either the single or the continuous sweep button is down. The buttons are used
// without a null check, so BuildControls must have run.
bool TFormMain::SweepButtonDown() const {
    return SpeedButtonSweep->isChecked() || SpeedButtonCont->isChecked();
}

void TFormMain::ShowStatus(const std::string& text) {
    // No timeout is given, so the text stays until another message replaces it or it is cleared.
    StatusBar1->showMessage(QString::fromStdString(text));
}

std::string TFormMain::StatusText() const {
    // Returns the message now shown, or an empty string when there is none. Both directions
    // convert as UTF-8, so a text set by ShowStatus comes back unchanged.
    return StatusBar1->currentMessage().toStdString();
}

void TFormMain::SetPowerLevelsMenuVisible(bool visible) {
    PowerLevels->setVisible(visible);
}

} // namespace core
