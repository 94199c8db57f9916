/*
 * Edits the Brix sweep settings in place, without an OK or Cancel step. A change to a control runs
 * its handler, which checks the entry, writes it to core::brixSettings() or the sweep grid and,
 * except for the harmonic, ends in ShowSweepMode, where mode and timing are derived again. While
 * filling_ is set the handlers return at once, so the program can load the controls without
 * writing back. Refuse clears valid_, which keeps the window open until an entry is accepted.
 * FormCreate must run once after construction; from then on a show reloads the controls and a hide
 * stores the position.
 */
#include "setup/brix_sweep_dialog.h"

#include "calibration/services.h"
#include "core/alert_beep.h"
#include "core/brix_settings.h"
#include "core/form_controls.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/numeric_key_filter.h"
#include "core/screen_utils.h"
#include "core/window_positions.h"
#include "engine/brix_sweep.h"
#include "engine/brix_sweep_mode.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "setup/dialogs.h"
#include "setup/sweep_dialog_common.h"
#include "setup/sweep_settings_dialog.h"
#include "setup/sweep_timing.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QStatusBar>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace setup {

namespace {

using core::Make;
using core::MakeLabel;

// The list runs against the stored value: ADCRate is the index plus one, so "10 (fastest)" at
// index 0 stores 1 and the last entry at index 9 stores 10.
const char* const kRates[] = {
    "10 (fastest)", "9", "8", "7", "6", "5", "4", "3", "2", "1 (LTC2410 compatibility mode)"};
// The index itself is stored as FFT, so "8" at index 2 is kept as 2, not as 8.
const char* const kFFTOrders[] = {"none (basic mode)", "4 (CDS)", "8", "16", "32"};
const char* const kHarmonics[] = {"fundamental",  "2nd harmonic", "3rd harmonic", "4th harmonic",
                                  "5th harmonic", "6th harmonic", "7th harmonic"};

// The array arrives as a bare pointer, so count must equal its length (10, 5 and 7 in the calls
// below); a larger count would read past its end.
QComboBox* MakeCombo(QWidget* parent, const char* name, int y, const char* const* items,
                     int count) {
    QComboBox* c = Make<QComboBox>(parent, name, 164, y, 220, 22);
    for (int i = 0; i < count; ++i)
        c->addItem(QString::fromUtf8(items[i]));
    return c;
}

} // namespace

TFBXSweep* FBXSweep() {
    return dialogs().FBXSweep;
}

void CreateFBXSweep() {
    // Stored before FormCreate runs, so code reached from there already finds the window through
    // FBXSweep(). It has no parent and lives until DestroyFBXSweep deletes it.
    dialogs().FBXSweep = new TFBXSweep();
    dialogs().FBXSweep->FormCreate();
}

void DestroyFBXSweep() {
    delete dialogs().FBXSweep;
    dialogs().FBXSweep = nullptr;
}

TFBXSweep::TFBXSweep(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FBXSweep"));
    setWindowTitle(QString::fromLatin1(kBrixSweepCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    GroupBox1 = Make<QGroupBox>(this, "GroupBox1", 4, 4, 400, 206);
    GroupBox1->setTitle(QStringLiteral("Sweep Control"));
    MakeLabel(GroupBox1, "LNPts", "Number of Datapoints = ", 10, 24, 150);
    EditNPts = Make<QLineEdit>(GroupBox1, "EditNPts", 164, 20, 80, 22);
    MakeLabel(GroupBox1, "LSettling", "DUT settling time", 10, 52, 150);
    EditSettling = Make<QLineEdit>(GroupBox1, "EditSettling", 164, 48, 80, 22);
    MakeLabel(GroupBox1, "LMs", "milliseconds", 250, 52, 100);
    MakeLabel(GroupBox1, "LRate", "ADC Rate", 10, 80, 150);
    ComboRate = MakeCombo(GroupBox1, "ComboRate", 76, kRates, 10);
    MakeLabel(GroupBox1, "LAverage", "ADC Averaging Cycles", 10, 108, 150);
    EditAverage = Make<QLineEdit>(GroupBox1, "EditAverage", 164, 104, 80, 22);
    MakeLabel(GroupBox1, "LFFT", "FFT order", 10, 136, 150);
    ComboFFT = MakeCombo(GroupBox1, "ComboFFT", 132, kFFTOrders, 5);
    MakeLabel(GroupBox1, "LHarmonic", "Detect", 10, 164, 150);
    ComboHarmonic = MakeCombo(GroupBox1, "ComboHarmonic", 160, kHarmonics, 7);
    LabelSweep = MakeLabel(GroupBox1, "LabelSweep", "", 10, 186, 380);

    const ProgressControls progress =
        MakeProgressGroup(this, 4, 214, 400, [this] { ShapeCMouseDown(); });
    GroupBox2 = progress.Group;
    CheckPBar = progress.CheckPBar;
    CheckPText = progress.CheckPText;
    ShapeC = progress.ShapeC;

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // The bar is placed by hand: 288 + 20 fills the height of 308 that FormCreate fixes.
    StatusBar1->setGeometry(0, 288, 408, 20);

    for (QLineEdit* e : {EditNPts, EditSettling, EditAverage})
        core::FilterNumericKeys(e, core::kKeysDigits);
    // Connected after the combo boxes are filled: the first addItem moves an index from -1 to 0,
    // which would otherwise run a handler that writes to the settings.
    connect(EditNPts, &QLineEdit::textChanged, this, [this] { EditNPtsChange(); });
    connect(EditSettling, &QLineEdit::textChanged, this, [this] { EditSettlingChange(); });
    // Repeats the check on Enter or when the edit loses the focus, so an entry refused while
    // typing is refused once more.
    connect(EditSettling, &QLineEdit::editingFinished, this, [this] { EditSettlingChange(); });
    connect(EditAverage, &QLineEdit::textChanged, this, [this] { EditAverageChange(); });
    connect(EditAverage, &QLineEdit::editingFinished, this, [this] { EditAverageChange(); });
    connect(ComboRate, &QComboBox::currentIndexChanged, this, [this] { ComboRateChange(); });
    connect(ComboFFT, &QComboBox::currentIndexChanged, this, [this] { ComboFFTChange(); });
    connect(ComboHarmonic, &QComboBox::currentIndexChanged, this,
            [this] { ComboHarmonicChange(); });
    ChooseColor = [this](uint32_t& color) { return ChooseColorDialog(this, color); };
}

std::string TFBXSweep::StatusText() const {
    return StatusBar1->currentMessage().toStdString();
}

void TFBXSweep::ShowStatus(const std::string& text) {
    ShowStatusText(StatusBar1, text);
}

// The refused text stays in the edit while the setting keeps its last accepted value. A caller
// must return afterwards, since going on would set valid_ again.
void TFBXSweep::Refuse(QLineEdit* edit, const std::string& text) {
    edit->setFocus();
    core::AlertBeep();
    valid_ = false;
    ShowStatus(text);
}

void TFBXSweep::FormCreate() {
    const core::WindowPosition& p = core::windowPositions()["FbxSw"];
    // Only the position is restored; the size is fixed below.
    move(p.Left, p.Top);
    setFixedSize(408, 308);
    ShowProgressSettings({GroupBox2, CheckPBar, CheckPText, ShapeC});
    filling_ = true;
    ComboFFT->setCurrentIndex(std::clamp(core::brixSettings().FFT, 0, 4));
    filling_ = false;
    // Called by hand because filling_ muted the signal; it derives the sweep mode before the
    // window is first shown. It also stores the clamped index: an FFT of 7 becomes 4, and as both
    // are nonzero the calibration is kept.
    ComboFFTChange();
}

void TFBXSweep::FormActivate() {
    const core::BrixSettings& s = core::brixSettings();
    // With the flag down, a change below would run its handler and write to the settings while
    // later controls still show old values.
    filling_ = true;
    EditNPts->setText(QString::number(engine::measurement().NPoints));
    EditSettling->setText(QString::number(s.DUTSettling));
    // The clamp keeps the index inside the list: rate 10 selects index 9, and a stored 0 selects
    // index 0 just as 1 does.
    ComboRate->setCurrentIndex(std::clamp(static_cast<int>(s.ADCRate), 1, 10) - 1);
    EditAverage->setText(QString::number(s.Average));
    ComboFFT->setCurrentIndex(std::clamp(s.FFT, 0, 4));
    ComboHarmonic->setCurrentIndex(std::clamp(s.Harmonic, 1, 7) - 1);
    ShowProgressSettings({GroupBox2, CheckPBar, CheckPText, ShapeC});
    filling_ = false;
    ShowSweepMode();
}

// Runs from hideEvent, so it is reached whether the window was closed or merely hidden by the
// program.
void TFBXSweep::FormClose() {
    core::WindowPosition& p = core::windowPositions()["FbxSw"];
    p.Left = x();
    p.Top = y();
    p.Width = width();
    p.Height = height();
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->SetWindowEnabled(true);
    core::mainWindow().RedrawRequest = true;
}

void TFBXSweep::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored; reloading then would overwrite an entry in progress.
    if (e->spontaneous()) return;
    core::EnsureFormOnScreen(this);
    FormActivate();
}

void TFBXSweep::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    if (!e->spontaneous()) FormClose();
}

void TFBXSweep::closeEvent(QCloseEvent* e) {
    // The title bar's button arrives here and Esc in reject(); both have to ask CanClose, or one
    // of them would let a refused entry pass.
    if (CanClose())
        QDialog::closeEvent(e);
    else
        e->ignore();
}

void TFBXSweep::reject() {
    if (CanClose()) QDialog::reject();
}

void TFBXSweep::ShowSweepMode() {
    const core::BrixSettings& s = core::brixSettings();
    // Has to come before BrixSweepMode is read, because it derives that mode from the settings.
    engine::ApplyBrixSweepSettings();
    const int mode = engine::brixSweep().BrixSweepMode;
    double t = 0;
    try {
        t = engine::BrixTimePerPointMs(mode, s.DUTSettling, s.ADCRate, s.Average, s.FFT);
    } catch (const std::out_of_range&) {
        // Settings without a valid time blank both texts, so the timing of the previous settings
        // does not stay on show.
        LabelSweep->clear();
        ShowStatus("");
        return;
    }
    LabelSweep->setText(QString::fromStdString(
        engine::BrixModeText(mode) + "Time per datapoint = " + core::FloatToStr(t) + " msecs"));
    // t is in milliseconds: 201 points at 50 msecs give 201 * 50 / 1000 = 10.05 secs.
    ShowStatus("Sweeptime = " + core::FloatToStr(engine::measurement().NPoints * t / 1000) +
               " secs");
}

// Runs on each change of the text, so typing 201 into an empty edit applies 2, 20 and 201 in turn
// if the device allows them.
void TFBXSweep::EditNPtsChange() {
    if (filling_) return;
    const int max = engine::MaxPointsForDevice(-1);
    long long n = 0;
    if (!ReadCount(EditNPts->text().toStdString(), n) || n < 1 || n > max) {
        Refuse(EditNPts, PointCountRefusedText(max));
        return;
    }
    const int count = static_cast<int>(n);
    // Done before the comparison below, so if the other window has already applied the count, the
    // grid is not resized a second time.
    if (TFormSettings* f = dialogs().FormSettings) f->SetPointsText(count);
    // Resizes the arrays, clears the calibration of both directions, maps the master
    // calibration and interpolates the memories onto the new grid.
    if (count != engine::measurement().NPoints) engine::SetNumberOfPoints(count);
    valid_ = true;
    ShowSweepMode();
}

bool TFBXSweep::ReadSetting(QLineEdit* edit, long long& n) {
    // Blank text is tested first, so it is refused whatever ReadCount makes of it.
    if (edit->text().trimmed().isEmpty() || !ReadCount(edit->text().toStdString(), n)) {
        Refuse(edit, "Enter a valid number!");
        return false;
    }
    return true;
}

void TFBXSweep::EditSettlingChange() {
    if (filling_) return;
    long long n = 0;
    if (!ReadSetting(EditSettling, n)) return;
    if (n < 0 || n > 255) {
        Refuse(EditSettling, "Not an allowed number, must 0...255!");
        return;
    }
    core::brixSettings().DUTSettling = static_cast<int>(n);
    valid_ = true;
    ShowSweepMode();
}

void TFBXSweep::EditAverageChange() {
    if (filling_) return;
    long long n = 0;
    if (!ReadSetting(EditAverage, n)) return;
    // n is wider than int, so a number too large for the setting is caught here, before the cast
    // below could change its value.
    if (n < 1 || n > std::numeric_limits<int>::max()) {
        Refuse(EditAverage, "Not an allowed number, must be positive!");
        return;
    }
    core::brixSettings().Average = static_cast<int>(n);
    valid_ = true;
    ShowSweepMode();
}

void TFBXSweep::ComboRateChange() {
    // Index -1 means no selection; it would be stored as rate 0, outside the range of 1 to 10.
    if (filling_ || ComboRate->currentIndex() < 0) return;
    core::brixSettings().ADCRate = static_cast<uint8_t>(ComboRate->currentIndex() + 1);
    ShowSweepMode();
}

void TFBXSweep::ComboFFTChange() {
    if (filling_ || ComboFFT->currentIndex() < 0) return;
    core::BrixSettings& s = core::brixSettings();
    // Going from index 1 to 2 keeps the calibration; going from 0 to 1, or back, drops it.
    const int n = ComboFFT->currentIndex();
    // Between the basic mode and a phase pattern the readings mean something else.
    if (n != s.FFT && (n == 0 || s.FFT == 0)) calibration::InvalidateCalibration();
    // Stored only after the comparison, which needs the old order.
    s.FFT = n;
    ShowSweepMode(); // the phase bytes and their count follow the order
}

void TFBXSweep::ComboHarmonicChange() {
    if (filling_ || ComboHarmonic->currentIndex() < 0) return;
    core::BrixSettings& s = core::brixSettings();
    s.Harmonic = ComboHarmonic->currentIndex() + 1;
    s.FOffset = 0;
    // The third harmonic, index 2, gives Harmonic 3 and FScale 1/3. The frequencies are recomputed
    // last, when all three values are in place.
    s.FScale = 1.0 / s.Harmonic;
    engine::UpdateSweepFrequencies();
}

void TFBXSweep::ShapeCMouseDown() {
    PickProgressColor({GroupBox2, CheckPBar, CheckPText, ShapeC}, ChooseColor);
}

void TFBXSweep::SetPointsText(int n) {
    // setText signals only a changed text, so a count already on show does nothing; another one
    // passes through EditNPtsChange and its range check like a typed entry.
    EditNPts->setText(QString::number(n));
}

} // namespace setup
