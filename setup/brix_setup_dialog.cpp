/*
 * Builds and runs the dialog for the BRIX hardware, transverter and master calibration settings.
 * There is no apply step: the edit handlers write accepted values straight into
 * core::brixSettings(), and some also act on the hardware or the sweep. While filling_ is set, the
 * handlers that programmatic changes can trigger store nothing. CreateFbrixSetUp builds the
 * controls and then calls FormCreate, which loads them; showing the dialog runs FormActivate and
 * hiding it runs FormClose. Closing is refused while the calibration field holds a reserved name.
 */
#include "setup/brix_setup_dialog.h"

#include "calibration/cal_file.h"
#include "calibration/services.h"
#include "core/alert_beep.h"
#include "core/brix_settings.h"
#include "core/form_controls.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/numeric_key_filter.h"
#include "core/prompt.h"
#include "core/rounding.h"
#include "core/screen_utils.h"
#include "core/settings_session.h"
#include "core/window_positions.h"
#include "engine/brix_port_driver.h"
#include "engine/brix_usb.h"
#include "engine/parallel_port_dds.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "platform/program_folder.h"
#include "setup/dialogs.h"

#include "calibration/cal_data.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace setup {

namespace {

using core::Make;
using core::MakeLabel;

// The order matters: FillControls computes an index into this list and ComboSBoxChange decodes it.
// Within each pair the normal polarity comes first.
const char* const kTestBoxes[] = {"none",
                                  "manual SP normal polarity",
                                  "manual SP inverted polarity",
                                  "auto SP normal polarity",
                                  "auto SP inverted polarity",
                                  "RF-IV normal polarity",
                                  "RF-IV inverted polarity"};
// Entries must be in lower case, because IsReservedCalFileName lowers the name before it compares.
const char* const kReservedCalFiles[] = {"zelk.cal", "zkeb.cal", "zk2b.cal",
                                         "sa.cal",   "brix.cal", "zkiv.cal"};
// ComboSBoxChange appends the current mode to this text.
const char* const kMainCaption = "TALVOR  -  Vector Network Analyzer Software";

QComboBox* MakeCombo(QWidget* parent, const char* name, int x, int y, int w,
                     std::initializer_list<const char*> items) {
    QComboBox* c = Make<QComboBox>(parent, name, x, y, w, 22);
    for (const char* item : items)
        c->addItem(QString::fromUtf8(item));
    return c;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* text, int x, int y) {
    QCheckBox* c = Make<QCheckBox>(parent, name, x, y, 170, 18);
    c->setText(QString::fromUtf8(text));
    return c;
}

} // namespace

// Only the file name counts, in any letter case: "cal/SA.CAL" is reduced to "sa.cal" and is
// reserved, while "sa.cal.bak" is not. An empty name is not reserved.
bool IsReservedCalFileName(const std::string& name) {
    std::string file = std::filesystem::path(name).filename().string();
    std::transform(file.begin(), file.end(), file.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find_if(std::begin(kReservedCalFiles), std::end(kReservedCalFiles),
                        [&](const char* r) { return file == r; }) != std::end(kReservedCalFiles);
}

TFbrixSetUp* FbrixSetUp() {
    return dialogs().FbrixSetUp;
}

// The pointer is stored before FormCreate runs, so code reached from there can already find the
// dialog through FbrixSetUp(). The dialog has no parent and lives until DestroyFbrixSetUp; call
// that before creating another, since the old pointer is simply overwritten.
void CreateFbrixSetUp() {
    dialogs().FbrixSetUp = new TFbrixSetUp();
    dialogs().FbrixSetUp->FormCreate();
}

// Clearing the pointer makes FbrixSetUp() return null afterwards, and a second call does nothing
// because deleting null is allowed.
void DestroyFbrixSetUp() {
    delete dialogs().FbrixSetUp;
    dialogs().FbrixSetUp = nullptr;
}

// Creates the controls at fixed positions and connects them last, so filling the lists here
// triggers no handler. The settings are not loaded until FormCreate. The widgets have Qt parents,
// which delete them along with the dialog.
TFbrixSetUp::TFbrixSetUp(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FbrixSetUp"));
    setWindowTitle(QString::fromLatin1(kBrixSetUpCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    PageControl1 = Make<QTabWidget>(this, "PageControl1", 0, 0, 440, 560);
    TabHardware = new QWidget();
    TabHardware->setObjectName(QStringLiteral("TabHardware"));
    TabOther = new QWidget();
    TabOther->setObjectName(QStringLiteral("TabOther"));
    PageControl1->addTab(TabHardware, QStringLiteral("Hardware Settings"));
    PageControl1->addTab(TabOther, QStringLiteral("Other Settings"));

    GroupInterface = Make<QGroupBox>(TabHardware, "GroupInterface", 4, 4, 420, 84);
    GroupInterface->setTitle(QStringLiteral("Interface"));
    // The list index is the value stored as Interface, with 0 for the parallel port. FormCreate
    // adds the USB entry as index 1.
    ComboInterface =
        MakeCombo(GroupInterface, "ComboInterface", 10, 20, 200, {"BRIX Parallel Port"});
    LabelLPT = MakeLabel(GroupInterface, "LabelLPT", "IO Address LPT =", 10, 54, 120);
    EditLPT = Make<QLineEdit>(GroupInterface, "EditLPT", 134, 50, 60, 22);
    LabelHex = MakeLabel(GroupInterface, "LabelHex", "Hex", 200, 54, 40);
    BLPT = Make<QPushButton>(GroupInterface, "BLPT", 250, 48, 100, 26);
    BLPT->setText(QStringLiteral("Test LPT"));

    GroupHardware = Make<QGroupBox>(TabHardware, "GroupHardware", 4, 92, 420, 250);
    GroupHardware->setTitle(QStringLiteral("Hardware"));
    MakeLabel(GroupHardware, "LabelClock", "Clock Frequency =", 10, 24, 120);
    EditClock = Make<QLineEdit>(GroupHardware, "EditClock", 134, 20, 90, 22);
    MakeLabel(GroupHardware, "LabelMHz", "MHz", 230, 24, 40);
    MakeLabel(GroupHardware, "LabelDetectors", "Detectors:", 10, 52, 100);
    MakeLabel(GroupHardware, "LabelD1", "Detector 1:", 10, 72, 80);
    LabelDet1 = MakeLabel(GroupHardware, "LabelDet1", "", 90, 72, 120);
    // CheckM1 and CheckM2 form an either-or pair, as do CheckM1R and CheckM2R; CheckMClick keeps
    // the two boxes of a pair opposite. The "expected" boxes are independent of each other.
    CheckM1 = MakeCheck(GroupHardware, "CheckM1", "measures Thru forward", 10, 90);
    CheckM1R = MakeCheck(GroupHardware, "CheckM1R", "measures Thru reverse", 10, 110);
    CEX1 = MakeCheck(GroupHardware, "CEX1", "expected", 10, 130);
    MakeLabel(GroupHardware, "LabelD2", "Detector 2:", 210, 72, 80);
    LabelDet2 = MakeLabel(GroupHardware, "LabelDet2", "", 290, 72, 120);
    CheckM2 = MakeCheck(GroupHardware, "CheckM2", "measures Thru forward", 210, 90);
    CheckM2R = MakeCheck(GroupHardware, "CheckM2R", "measures Thru reverse", 210, 110);
    CEX2 = MakeCheck(GroupHardware, "CEX2", "expected", 210, 130);
    MakeLabel(GroupHardware, "LabelSBox", "S-Param./RF-IV Testbox", 10, 160, 160);
    ComboSBox = Make<QComboBox>(GroupHardware, "ComboSBox", 170, 156, 220, 22);
    for (const char* item : kTestBoxes)
        ComboSBox->addItem(QString::fromUtf8(item));
    MakeLabel(GroupHardware, "LabelSBoxDelay", "switching delay:", 10, 192, 120);
    ESBox = Make<QLineEdit>(GroupHardware, "ESBox", 134, 188, 60, 22);
    MakeLabel(GroupHardware, "LabelSBoxMs", "ms", 200, 192, 30);
    MakeLabel(GroupHardware, "LabelSNum", "switch #", 250, 192, 60);
    ComboSNum = MakeCombo(GroupHardware, "ComboSNum", 310, 188, 60, {"1", "2"});

    GroupMin = Make<QGroupBox>(TabHardware, "GroupMin", 4, 346, 420, 50);
    MakeLabel(GroupMin, "LabelMin", "minimum VNA settling time", 10, 22, 170);
    EditMin = Make<QLineEdit>(GroupMin, "EditMin", 184, 18, 80, 22);
    MakeLabel(GroupMin, "LabelMinUnit", "µs", 270, 22, 30);

    GroupTransverter = Make<QGroupBox>(TabHardware, "GroupTransverter", 4, 400, 420, 110);
    GroupTransverter->setTitle(QStringLiteral("Transverter settings"));
    MakeLabel(GroupTransverter, "LabelFormula", "f(TX) = f(x-axis) * scale + offset", 10, 22, 300);
    MakeLabel(GroupTransverter, "LabelScale", "Scale =", 10, 48, 60);
    EScale = Make<QLineEdit>(GroupTransverter, "EScale", 74, 44, 90, 22);
    MakeLabel(GroupTransverter, "LabelOffs", "Offset =", 180, 48, 60);
    EOffs = Make<QLineEdit>(GroupTransverter, "EOffs", 244, 44, 90, 22);
    MakeLabel(GroupTransverter, "LabelOffsMHz", "MHz", 340, 48, 40);
    MakeLabel(GroupTransverter, "LabelAltSwitch", "Alt. Switch Setting:", 10, 80, 130);
    LabelAlt = MakeLabel(GroupTransverter, "LabelAlt", "Switch 2 is", 144, 80, 80);
    ComboAlt = MakeCombo(GroupTransverter, "ComboAlt", 230, 76, 80, {"Low", "High"});

    GroupMC = Make<QGroupBox>(TabOther, "GroupMC", 4, 4, 420, 90);
    GroupMC->setTitle(QStringLiteral("Master Calibration"));
    MakeLabel(GroupMC, "LabelMC", "default master cal filename", 10, 22, 200);
    EditMC = Make<QLineEdit>(GroupMC, "EditMC", 10, 40, 260, 22);
    ButtonMC = Make<QPushButton>(GroupMC, "ButtonMC", 10, 64, 220, 24);
    ButtonMC->setText(QStringLiteral("Browse and Load Master Cal."));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, 560, 440, 20);

    // The key sets differ by field: hex digits for the address, signed numbers for scale and
    // offset. The handlers still parse the text, because permitted keys can form something that is
    // not a number, such as a lone "-".
    core::FilterNumericKeys(EditLPT, core::kKeysHex);
    core::FilterNumericKeys(EditClock, core::kKeysReal);
    core::FilterNumericKeys(EScale, core::kKeysSignedReal);
    core::FilterNumericKeys(EOffs, core::kKeysSignedReal);
    core::FilterNumericKeys(EditMin, core::kKeysReal);
    core::FilterNumericKeys(ESBox, core::kKeysDigits);

    // textChanged and currentIndexChanged also fire when the program sets a value, so their
    // handlers test filling_. The check boxes use clicked, which setChecked does not emit, so
    // their handlers need no such test.
    connect(ComboInterface, &QComboBox::currentIndexChanged, this,
            [this] { ComboInterfaceChange(); });
    connect(EditLPT, &QLineEdit::textChanged, this, [this] { EditLPTChange(); });
    // Checks the address once more when Enter is pressed or the field is left, even if the text
    // has not changed since the last keystroke.
    connect(EditLPT, &QLineEdit::editingFinished, this, [this] { EditLPTChange(); });
    connect(BLPT, &QPushButton::clicked, this, [this] { BLPTClick(); });
    connect(EditClock, &QLineEdit::textChanged, this, [this] { EditClockChange(); });
    connect(CheckM1, &QCheckBox::clicked, this, [this] { CheckMClick(false, 1); });
    connect(CheckM2, &QCheckBox::clicked, this, [this] { CheckMClick(false, 2); });
    connect(CheckM1R, &QCheckBox::clicked, this, [this] { CheckMClick(true, 1); });
    connect(CheckM2R, &QCheckBox::clicked, this, [this] { CheckMClick(true, 2); });
    connect(CEX1, &QCheckBox::clicked, this, [this] { CEXClick(1); });
    connect(CEX2, &QCheckBox::clicked, this, [this] { CEXClick(2); });
    connect(ComboSBox, &QComboBox::currentIndexChanged, this, [this] { ComboSBoxChange(); });
    connect(ESBox, &QLineEdit::textChanged, this, [this] { ESBoxChange(); });
    connect(ComboSNum, &QComboBox::currentIndexChanged, this, [this] { ComboSNumChange(); });
    connect(ComboAlt, &QComboBox::currentIndexChanged, this, [this] { ComboAltChange(); });
    connect(EditMin, &QLineEdit::textChanged, this, [this] { EditMinChange(); });
    connect(EScale, &QLineEdit::textChanged, this, [this] { EScaleChange(); });
    connect(EOffs, &QLineEdit::textChanged, this, [this] { EOffsChange(); });
    connect(EditMC, &QLineEdit::textChanged, this, [this] { EditMCChange(); });
    connect(ButtonMC, &QPushButton::clicked, this, [this] { ButtonMCClick(); });
    // Opening the second page puts the stored name back into the field, which drops a name that
    // EditMCChange refused.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1) EditMC->setText(QString::fromStdString(core::brixSettings().MasterCalFile));
    });
}

std::string TFbrixSetUp::StatusText() const {
    return StatusBar1->currentMessage().toStdString();
}

void TFbrixSetUp::ShowStatus(const std::string& text) {
    StatusBar1->showMessage(QString::fromStdString(text));
}

// Bit 0 of the mask stands for detector 1 and bit 1 for detector 2, so a mask of 2 reports only
// the second as available. This shows the mask as last recorded and does not probe the hardware.
void TFbrixSetUp::ShowDetectors() {
    const int mask = engine::brixDriver().BrixDetectorMask;
    LabelDet1->setText((mask & 1) ? QStringLiteral("is available")
                                  : QStringLiteral("is not available"));
    LabelDet2->setText((mask & 2) ? QStringLiteral("is available")
                                  : QStringLiteral("is not available"));
}

void TFbrixSetUp::ShowAddressControls() {
    const bool lpt = core::brixSettings().Interface == 0;
    // The casts give the list a single element type; without them the compiler could not deduce
    // one from the mixed widget pointers.
    for (QWidget* w : {static_cast<QWidget*>(LabelLPT), static_cast<QWidget*>(EditLPT),
                       static_cast<QWidget*>(LabelHex), static_cast<QWidget*>(BLPT)})
        w->setVisible(lpt);
}

// Copies the settings into the controls with filling_ set, so the values are not written back and
// no hardware action starts. Scale and offset are not loaded here but in FormActivate.
void TFbrixSetUp::FillControls() {
    const core::BrixSettings& s = core::brixSettings();
    filling_ = true;
    ComboInterface->setCurrentIndex(s.Interface == 0 ? 0 : 1);
    // Shown as at least four upper-case hex digits: 888 appears as 0378.
    EditLPT->setText(QStringLiteral("%1").arg(s.LPTAddress, 4, 16, QLatin1Char('0')).toUpper());
    // Only the displayed clock is rounded. The stored value keeps its full precision until the
    // user edits the field.
    EditClock->setText(QString::number(core::RoundAtDecade(-9, s.Clock), 'g', 15));
    CheckM1->setChecked(s.ThruDetF == 1);
    CheckM2->setChecked(s.ThruDetF == 2);
    CheckM1R->setChecked(s.ThruDetB == 1);
    CheckM2R->setChecked(s.ThruDetB == 2);
    CEX1->setChecked((s.ExpADCs & 1) != 0);
    CEX2->setChecked((s.ExpADCs & 2) != 0);
    // The reverse of the decoding in ComboSBoxChange. An automatic box with inverted polarity
    // gives 1 + 1 + 2 = 4, "auto SP inverted polarity". RFIV is tested first because the RF-IV
    // entries set SParTestbox as well.
    int box = 0;
    const int polarity = s.SBoxPolarity ? 1 : 0;
    if (s.RFIV)
        box = polarity + 5;
    else if (s.SParTestbox)
        box = polarity + 1 + 2 * (s.TestBoxAuto ? 1 : 0);
    // A changed index runs ComboSBoxChange, which adapts the detector captions even while filling_
    // is set.
    ComboSBox->setCurrentIndex(box);
    ESBox->setText(QString::number(s.SBoxDelay));
    ComboSNum->setCurrentIndex(s.SwitchNum == 2 ? 1 : 0);
    // The alternate switch is the one not selected: 3 - 1 = 2 and 3 - 2 = 1. Any SwitchNum other
    // than 2 is treated as 1.
    LabelAlt->setText(QStringLiteral("Switch %1 is").arg(3 - (s.SwitchNum == 2 ? 2 : 1)));
    ComboAlt->setCurrentIndex(s.AltSwitch != 0 ? 1 : 0);
    // The field is in µs and the setting in ms, so a stored 0.2 is shown as 200. EditMinChange
    // converts back.
    EditMin->setText(QString::number(s.VNAMinTime * 1000, 'g', 15));
    EditMC->setText(QString::fromStdString(s.MasterCalFile));
    filling_ = false;
}

// Second stage of construction, run once by CreateFbrixSetUp: restores the position, completes the
// interface list, sizes the window and loads the settings.
void TFbrixSetUp::FormCreate() {
    const core::WindowPosition& p = core::windowPositions()["FbxS"];
    move(p.Left, p.Top);
    // Must come before FillControls, which could not select index 1 if the list held only the
    // parallel port.
    ComboInterface->addItem(QStringLiteral("Quell USB Interface"));
    // The size follows from the group boxes: 420 + 15 + 8 = 443 wide and 400 + 110 + 30 + 40 = 580
    // high. The tabs and the status bar are then fitted to it, so moving the last group also
    // changes the height.
    setFixedSize(GroupInterface->width() + 15 + 8,
                 GroupTransverter->y() + GroupTransverter->height() + 30 + 40);
    PageControl1->resize(width(), height() - 20);
    StatusBar1->setGeometry(0, height() - 20, width(), 20);
    FillControls();
    // Detectors are probed here only for instrument kind -1 on a parallel port that has been
    // started. Otherwise the mask recorded earlier is displayed.
    if (core::instrumentSettings().InstrumentKind == -1 && core::brixSettings().Interface == 0 &&
        engine::BrixPortStarted()) {
        engine::brixDriver().BrixDetectorMask = static_cast<uint8_t>(engine::BrixDetectHardware());
        engine::brixDriver().BrixDetectorMask = static_cast<uint8_t>(engine::BrixDetectHardware());
        engine::BrixStartADCs();
    }
    ShowDetectors();
    ShowAddressControls();
}

// Runs at each showing that the program starts. It refreshes the detector texts, scale, offset and
// address controls; the remaining fields keep what FormCreate or the user put there.
void TFbrixSetUp::FormActivate() {
    const core::BrixSettings& s = core::brixSettings();
    ShowDetectors();
    // Without the flag, setting these two texts would run EScaleChange and EOffsChange and
    // recalculate the sweep frequencies.
    filling_ = true;
    EScale->setText(QString::number(s.FScale, 'g', 15));
    // The offset is stored in Hz and shown in MHz, so 116000000 appears as 116.
    EOffs->setText(QString::number(s.FOffset * 1e-6, 'g', 15));
    filling_ = false;
    ShowAddressControls();
}

// Tests the text in the field rather than the stored setting, because EditMCChange leaves a
// refused name visible without storing it. On refusal the user is taken to the page with the
// field.
bool TFbrixSetUp::FormCloseQuery() {
    const std::string name = EditMC->text().toStdString();
    if (!IsReservedCalFileName(name)) return true;
    core::MessageBox(name + " is a reserved filename! Select a different name!", "Error",
                     core::mbOK);
    PageControl1->setCurrentWidget(TabOther);
    EditMC->setFocus();
    return false;
}

// Runs when the dialog is hidden, whichever way it was closed. It saves the window position,
// enables the sweep window again if there is one and asks the main window to redraw.
void TFbrixSetUp::FormClose() {
    core::WindowPosition& p = core::windowPositions()["FbxS"];
    p.Left = x();
    p.Top = y();
    p.Width = width();
    p.Height = height();
    core::instrumentSettings().IniComplete = true;
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->SetWindowEnabled(true);
    // The test box settings may have changed, so with an automatic box the outstanding
    // measurements are worked out again before a sweep direction is selected.
    if (core::brixSettings().TestBoxAuto) {
        engine::sweepControl().RemainingMask = engine::NeededMeasurements();
        engine::SelectSweepDirection();
    }
    core::mainWindow().RedrawRequest = true;
}

void TFbrixSetUp::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored. They must not reload fields the user may be editing.
    if (e->spontaneous()) return;
    core::EnsureFormOnScreen(this);
    FormActivate();
}

void TFbrixSetUp::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    // Minimizing is not closing, so hide events from the window system do not run FormClose.
    if (!e->spontaneous()) FormClose();
}

// QDialog::closeEvent itself calls reject(), so a permitted close passes FormCloseQuery twice.
// That goes unnoticed because the check shows a message only when it refuses.
void TFbrixSetUp::closeEvent(QCloseEvent* e) {
    if (FormCloseQuery())
        QDialog::closeEvent(e);
    else
        e->ignore();
}

// Escape arrives here without a close event, so the reserved name check is needed in this place
// too.
void TFbrixSetUp::reject() {
    if (FormCloseQuery()) QDialog::reject();
}

// Parses with '.' as the decimal point whatever the locale. On failure value is 0 and must not be
// used; callers then leave the setting as it was. An empty field also fails, so clearing a field
// to retype it beeps.
bool TFbrixSetUp::ReadNumber(QLineEdit* edit, double& value) {
    bool ok = false;
    value = edit->text().trimmed().toDouble(&ok);
    if (ok) return true;
    edit->setFocus();
    core::AlertBeep();
    return false;
}

void TFbrixSetUp::ComboInterfaceChange() {
    core::BrixSettings& s = core::brixSettings();
    const int index = ComboInterface->currentIndex();
    // Leaving when the index already equals the setting avoids restarting an interface that is in
    // use.
    if (filling_ || index < 0 || index == s.Interface) return;
    // Stored first, because ShowAddressControls reads the setting to decide what is visible.
    s.Interface = index;
    ShowAddressControls();
    // A USB library still in use is unloaded before either start callback runs. The callbacks are
    // optional, so each is tested before the call.
    if (engine::brixUsb().BrixUsbHandle != 0) engine::UnloadTervna();
    if (index != 0) {
        if (StartUSB) StartUSB();
    } else if (StartLPT) {
        StartLPT();
    }
    // Comes after the start, so that a detector mask changed by the callback is the one displayed.
    ShowDetectors();
    if (MainStatusText) ShowStatus(MainStatusText());
}

// Reads the text as hexadecimal, so "378" is stored as 888. Empty text, other characters and
// values above FFFF are refused with a beep, and the previous address stays in force.
void TFbrixSetUp::EditLPTChange() {
    if (filling_) return;
    bool ok = false;
    const int address = EditLPT->text().trimmed().toInt(&ok, 16);
    if (!ok || address < 0 || address > 0xFFFF) {
        EditLPT->setFocus();
        core::AlertBeep();
        return;
    }
    core::brixSettings().LPTAddress = address;
}

void TFbrixSetUp::BLPTClick() {
    if (!engine::BrixPortStarted()) {
        ShowStatus("Error: Driver problem!");
        return;
    }
    // Measures at the stored address, which is the last valid entry and can differ from the text
    // in the field.
    ShowStatus(engine::LPTSpeedText(engine::MeasureLPTSpeed(core::brixSettings().LPTAddress)));
}

void TFbrixSetUp::EditClockChange() {
    double v = 0;
    // The clock is stored in MHz just as typed, without scaling.
    if (!filling_ && ReadNumber(EditClock, v)) core::brixSettings().Clock = v;
}

// Sets the partner box to the opposite of the clicked one, so one detector of the pair is always
// chosen. Unchecking CheckM1 checks CheckM2 and stores ThruDetF = 2.
void TFbrixSetUp::CheckMClick(bool reverse, int detector) {
    QCheckBox* first = reverse ? CheckM1R : CheckM1;
    QCheckBox* second = reverse ? CheckM2R : CheckM2;
    if (detector == 1)
        second->setChecked(!first->isChecked());
    else
        first->setChecked(!second->isChecked());
    (reverse ? core::brixSettings().ThruDetB : core::brixSettings().ThruDetF) =
        1 + (second->isChecked() ? 1 : 0);
}

// Changes only this detector's bit. With ExpADCs at 3, unchecking detector 2 gives 3 & ~2 = 1. The
// cast is needed because the bit operators work on int.
void TFbrixSetUp::CEXClick(int detector) {
    core::BrixSettings& s = core::brixSettings();
    const uint8_t bit = detector == 1 ? 1 : 2;
    const bool on = (detector == 1 ? CEX1 : CEX2)->isChecked();
    s.ExpADCs = static_cast<uint8_t>(on ? (s.ExpADCs | bit) : (s.ExpADCs & ~bit));
}

void TFbrixSetUp::ComboSBoxChange() {
    const int index = ComboSBox->currentIndex();
    if (index < 0) return;
    const bool rfiv = index >= 5;
    // The captions are changed before the filling_ test, so they also match the box type when the
    // settings are loaded.
    CheckM1->setText(rfiv ? QStringLiteral("measures I") : QStringLiteral("measures Thru forward"));
    CheckM2->setText(rfiv ? QStringLiteral("measures I") : QStringLiteral("measures Thru forward"));
    CheckM1R->setText(rfiv ? QStringLiteral("measures V")
                           : QStringLiteral("measures Thru reverse"));
    CheckM2R->setText(rfiv ? QStringLiteral("measures V")
                           : QStringLiteral("measures Thru reverse"));
    if (filling_) return;
    core::BrixSettings& s = core::brixSettings();
    // Decodes the list index. Index 4 gives an automatic box (4 > 2), no RF-IV (4 is not above 4)
    // and inverted polarity (4 is even). RF-IV entries count as automatic too. Choosing "none"
    // leaves the stored polarity alone.
    s.SParTestbox = index != 0;
    if (s.SParTestbox) {
        s.TestBoxAuto = index > 2;
        s.RFIV = index > 4;
        s.SBoxPolarity = index % 2 == 0;
    } else {
        s.TestBoxAuto = false;
        s.RFIV = false;
    }
    if (SetMainCaption)
        SetMainCaption(std::string(kMainCaption) +
                       (s.RFIV ? " - BRIX RF-IV Mode" : " - BRIX VNA Mode"));
    if (s.SParTestbox && core::instrumentSettings().InstrumentKind == -1) SwitchTestBox();
}

// Sends the switch position for the current calibration direction over the active interface. Over
// the parallel port nothing is sent unless the port has been started.
void TFbrixSetUp::SwitchTestBox() {
    const core::BrixSettings& s = core::brixSettings();
    const int polarity = s.SBoxPolarity ? 1 : 0;
    // A nonzero CalDirection uses the polarity as the level and zero uses its opposite. With
    // inverted polarity and direction 0, level is 0: the USB packet carries 0 and the parallel
    // port, which takes the complement, gets 1.
    const int level = calibration::cal().CalDirection != 0 ? polarity : 1 - polarity;
    if (s.Interface != 0) {
        engine::BrixSwitchPacket(level);
    } else if (engine::BrixPortStarted()) {
        engine::BrixWriteControl(static_cast<uint8_t>(1 - level));
    }
}

// Accepts whole milliseconds only. Text that is not an integer, including an empty field, leaves
// the old delay in place.
void TFbrixSetUp::ESBoxChange() {
    bool ok = false;
    const int v = ESBox->text().trimmed().toInt(&ok);
    if (filling_) return;
    if (!ok) {
        ESBox->setFocus();
        core::AlertBeep();
        return;
    }
    core::brixSettings().SBoxDelay = v;
}

void TFbrixSetUp::ComboSNumChange() {
    const int index = ComboSNum->currentIndex();
    if (filling_ || index < 0) return;
    core::brixSettings().SwitchNum = index + 1;
    // Names the other switch: choosing index 0 stores switch 1 and labels the alternate setting
    // "Switch 2 is".
    LabelAlt->setText(QStringLiteral("Switch %1 is").arg(3 - (index + 1)));
}

void TFbrixSetUp::ComboAltChange() {
    const int index = ComboAlt->currentIndex();
    if (filling_ || index < 0) return;
    core::brixSettings().AltSwitch = index;
    // On the USB interface the new position is sent at once; on the parallel port only the setting
    // changes here.
    if (core::brixSettings().Interface != 0) engine::BrixDirectionPacket();
}

void TFbrixSetUp::EditMinChange() {
    double v = 0;
    // Converts from µs in the field to ms in the setting: 200 is stored as 0.2.
    if (!filling_ && ReadNumber(EditMin, v)) core::brixSettings().VNAMinTime = v * 0.001;
}

void TFbrixSetUp::EScaleChange() {
    double v = 0;
    if (filling_ || !ReadNumber(EScale, v)) return;
    // By the formula on the form, a scale of 0 would map the whole x-axis to the offset alone, so
    // 1 is stored instead. Typing "0.5" passes through "0" and shows the message on the way.
    if (v == 0) {
        core::brixSettings().FScale = 1;
        ShowStatus("Error: Scale = 0 not allowed");
        return;
    }
    core::brixSettings().FScale = v;
    engine::UpdateSweepFrequencies();
}

void TFbrixSetUp::EOffsChange() {
    double v = 0;
    if (filling_ || !ReadNumber(EOffs, v)) return;
    // Converts MHz to Hz; negative offsets are accepted. The sweep frequencies are recalculated at
    // each valid change of the text.
    core::brixSettings().FOffset = v * 1e6;
    engine::UpdateSweepFrequencies();
}

// Runs at each change of the text, so the message appears as soon as the name becomes a reserved
// one. The setting then keeps the last name accepted.
void TFbrixSetUp::EditMCChange() {
    if (filling_) return;
    const std::string name = EditMC->text().toStdString();
    if (IsReservedCalFileName(name)) {
        core::MessageBox("Reserved filename! Select a different name!", "Error", core::mbOK);
        return;
    }
    core::brixSettings().MasterCalFile = name;
}

void TFbrixSetUp::ButtonMCClick() {
    core::FileRequest request;
    request.title = "Browse and Load Master Cal.";
    request.filter = "Calibration files (*.cal)|*.cal|All files|*.*";
    request.initialDir = platform::ProgramFolder();
    std::string chosen;
    // Cancelling the file dialog leaves the name and the calibration as they were.
    if (!core::prompt().openFile(request, chosen)) return;
    // Only the file name is kept, without its folder. setText runs EditMCChange before it returns,
    // so a changed name has been checked and stored by the time the next line reads the setting. A
    // reserved name is not stored, and the previous one is used.
    EditMC->setText(QString::fromStdString(std::filesystem::path(chosen).filename().string()));
    core::settingsSession().MasterCalFileName = core::brixSettings().MasterCalFile;
    std::string error;
    // A failed save is only reported in the status bar; the calibration is loaded all the same.
    if (!calibration::SaveCalFile(platform::ProgramFolder() + "BRIX.cal", "MasterCal BRIX Setup",
                                  error))
        ShowStatus(error);
    calibration::LoadModeCalibration();
}

} // namespace setup
