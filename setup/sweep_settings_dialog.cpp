/*
 * Keeps a time bar, a point count and the running sweep in step. A moved bar is turned into a
 * timing that takes effect at once; a position that gives too few samples is replaced by the first
 * fine one. A new point count goes to the engine first and then through the same time handler,
 * since the sweep time depends on it. Numeric entry and the two presets have no timing path of
 * their own: they steer the bar and read back sweepSettings().CurrentPointMs. Programmatic changes
 * fire the same Qt signals as the user's, so updating_ marks the bar moves that must not re-enter
 * the handler.
 */
#include "setup/sweep_settings_dialog.h"

#include "core/alert_beep.h"
#include "core/common_settings.h"
#include "core/form_controls.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/numeric_key_filter.h"
#include "core/rounding.h"
#include "core/screen_utils.h"
#include "core/window_positions.h"
#include "display/frequency_axis_dialog.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "setup/dialogs.h"
#include "setup/sweep_dialog_common.h"
#include "setup/sweep_timing.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHideEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace setup {

namespace {

using core::Make;
using core::MakeLabel;

QAction* MakeAction(QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// Reads the field that ApplyTiming writes for the same flag, so call it after the timing has been
// applied.
double TimingInEffectMs(bool usb) {
    return usb ? engine::measurement().MsPerPoint : engine::measurement().TimerPeriodMs;
}

} // namespace

SweepSettingsState& sweepSettings() {
    static SweepSettingsState s;
    return s;
}

Dialogs& dialogs() {
    static Dialogs d;
    return d;
}

void RegisterSweepSettingsSettings(core::CommonSettings& c) {
    c.Bind("ProgressBarColor=", core::ColorSetting(sweepSettings().ProgressBarColor, [] {
               if (engine::SweepWindow* w = engine::sweepGrid().Window)
                   w->SetControlColor("ShapeProgress", sweepSettings().ProgressBarColor);
           }));
}

TFormSettings* FormSettings() {
    return dialogs().FormSettings;
}

// The pointer is stored before FormCreate runs, so FormSettings() already answers while the
// handlers fired by the set-up run. The window has no parent and lives until DestroyFormSettings
// deletes it.
void CreateFormSettings() {
    dialogs().FormSettings = new TFormSettings();
    dialogs().FormSettings->FormCreate();
}

void DestroyFormSettings() {
    delete dialogs().FormSettings;
    dialogs().FormSettings = nullptr;
}

TFormSettings::TFormSettings(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSettings"));
    setWindowTitle(QString::fromLatin1(kSweepSettingsCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    GroupBox1 = Make<QGroupBox>(this, "GroupBox1", 4, 4, 400, 190);
    GroupBox1->setTitle(QStringLiteral("Sweep Control"));
    MakeLabel(GroupBox1, "LNPts", "Number of Datapoints = ", 10, 24, 150);
    EditNPts = Make<QLineEdit>(GroupBox1, "EditNPts", 164, 20, 80, 22);
    MakeLabel(GroupBox1, "LMeasTime", "Measurement Time:", 10, 54, 150);
    TrackTime = Make<QSlider>(GroupBox1, "TrackTime", 10, 72, 380, 26);
    TrackTime->setOrientation(Qt::Horizontal);
    TrackTime->setRange(0, kTrackTimeMax);
    LTperSweep = MakeLabel(GroupBox1, "LTperSweep", "", 10, 104, 380);
    LTperPoint = MakeLabel(GroupBox1, "LTperPoint", "", 10, 124, 380);
    LWanted = MakeLabel(GroupBox1, "LWanted", "Wanted:                         ms", 10, 156, 250);
    EWanted = Make<QLineEdit>(GroupBox1, "EWanted", 70, 152, 80, 22);
    LWanted->hide();
    EWanted->hide();

    const ProgressControls progress =
        MakeProgressGroup(this, 4, 198, 400, [this] { ShapeCMouseDown(); });
    GroupBox2 = progress.Group;
    CheckPBar = progress.CheckPBar;
    CheckPText = progress.CheckPText;
    ShapeC = progress.ShapeC;

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, 272, 408, 20);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    NION = MakeAction(PopupMenu1, "NION", "Numeric input ON");
    NION->setCheckable(true);
    QMenu* timeTo = PopupMenu1->addMenu(QStringLiteral("Time per Point to"));
    timeTo->setObjectName(QStringLiteral("TimeperPointto1"));
    SetFast = MakeAction(timeTo, "SetFast", "Fast");
    SetSlow = MakeAction(timeTo, "SetSlow", "Slow");
    Fast1 = MakeAction(PopupMenu1, "Fast1", "Fast");
    Fast1->setShortcut(QKeySequence(Qt::Key_F));
    Slow1 = MakeAction(PopupMenu1, "Slow1", "Slow");
    Slow1->setShortcut(QKeySequence(Qt::Key_S));
    // Added to the window too, so that the keys F and S work without the menu being open.
    addAction(Fast1);
    addAction(Slow1);
    for (QWidget* w : {static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(TrackTime)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& p) { PopupMenu1->popup(w->mapToGlobal(p)); });
    }

    core::FilterNumericKeys(EditNPts, core::kKeysDigits);
    core::FilterNumericKeys(EWanted, core::kKeysReal);
    // textChanged applies the count while it is being typed: entering 201 tries 2, then 20, then
    // 201. editingFinished runs the handler again for the text left standing.
    connect(EditNPts, &QLineEdit::textChanged, this, [this] { EditNPtsChange(); });
    connect(EditNPts, &QLineEdit::editingFinished, this, [this] { EditNPtsChange(); });
    connect(TrackTime, &QSlider::valueChanged, this, [this] { TrackTimeChange(); });
    connect(EWanted, &QLineEdit::returnPressed, this, [this] { EWantedKeyPress(); });
    connect(NION, &QAction::triggered, this, [this] { NIONClick(); });
    connect(SetFast, &QAction::triggered, this, [this] { SetFastClick(); });
    connect(SetSlow, &QAction::triggered, this, [this] { SetSlowClick(); });
    connect(Fast1, &QAction::triggered, this, [this] { FastClick(); });
    connect(Slow1, &QAction::triggered, this, [this] { SlowClick(); });

    ChooseColor = [this](uint32_t& color) { return ChooseColorDialog(this, color); };
}

std::string TFormSettings::StatusText() const {
    return StatusBar1->currentMessage().toStdString();
}

void TFormSettings::ShowStatus(const std::string& text) {
    ShowStatusText(StatusBar1, text);
}

// Loads the controls from the stored settings. The signals are connected by now, so a changed bar
// position or point text runs its handler and is applied, not merely shown.
void TFormSettings::SetUp() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    TrackTime->setValue(std::clamp(s.ZELK_MillisecsPerPoint, 0, kTrackTimeMax));
    EditNPts->setText(QString::number(s.ZELK_NPoints));
    const core::WindowPosition& p = core::windowPositions()["FMS"];
    move(p.Left, p.Top);
    setFixedSize(408, 292);
    ShowProgressSettings({GroupBox2, CheckPBar, CheckPText, ShapeC});
    // setChecked does not emit triggered, so NIONClick stays out of it and the visibility of the
    // entry is set by hand below.
    NION->setChecked(s.NumericTimeInput);
    LWanted->setVisible(s.NumericTimeInput);
    EWanted->setVisible(s.NumericTimeInput);
}

void TFormSettings::FormCreate() {
    SetUp();
}

void TFormSettings::FormShow() {
    core::EnsureFormOnScreen(this);
    EditNPts->setEnabled(engine::measurement().SweepType != 3);
}

// The closing TrackTimeChange is needed because an unchanged bar emits no signal, and because the
// point handler may have cleared the status text. It brings labels, warning and timing up to date
// in either case.
void TFormSettings::FormActivate() {
    SetUp();
    core::EnsureFormOnScreen(this);
    TrackTimeChange();
}

void TFormSettings::FormClose() {
    EditNPts->setEnabled(true);
    CloseSweepDialog(this, "FMS", true);
}

void TFormSettings::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, for instance on restoring a minimised
    // window. Skipping them here and in hideEvent keeps the opening and closing work to real shows
    // and hides.
    if (e->spontaneous()) return;
    FormShow();
    FormActivate();
}

void TFormSettings::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    if (!e->spontaneous()) FormClose();
}

// The timing is applied even when the result is not fine; the bar itself does not move.
int TFormSettings::CheckTrackTiming(int position) {
    const TimingInputs in = CurrentTimingInputs();
    const TrackTiming t = ComputeTrackTiming(position, in);
    ApplyTiming(t, in.Usb);
    return t.Check;
}

int TFormSettings::FirstGoodTrackPos() {
    const TimingInputs in = CurrentTimingInputs();
    const int p = FirstFinePosition(in);
    // When no position is fine, p is one past the bar's end. The timing of the last position is
    // then applied, while the unclamped p is returned so that the caller can tell.
    ApplyTiming(ComputeTrackTiming(std::min(p, kTrackTimeMax), in), in.Usb);
    return p;
}

// Applies the bar's position and then judges it. Labels, the stored position and VNATrackPos are
// written for a fine timing only; otherwise the bar jumps to the first fine position and the
// status text gives the reason.
void TFormSettings::TrackTimeChange() {
    if (updating_) return;
    ShowStatus("");
    core::InstrumentSettings& s = core::instrumentSettings();
    const TimingInputs in = CurrentTimingInputs();
    const int position = TrackTime->value();
    const TrackTiming t = ComputeTrackTiming(position, in);
    ApplyTiming(t, in.Usb);
    SweepSettingsState& st = sweepSettings();
    st.CurrentPointMs = TimingInEffectMs(in.Usb);
    if (t.Check != kTimingFine) {
        ShowStatus(t.Check == kTimingNoSamples ? kNoSamplesText : kBelowOnePeriodText);
        // Without the flag, setValue would re-enter this handler, which clears the status text
        // just shown. FirstGoodTrackPos has already applied the new timing, so no second run is
        // needed for that.
        updating_ = true;
        TrackTime->setValue(std::min(FirstGoodTrackPos(), kTrackTimeMax));
        updating_ = false;
        // The time per point follows the timing now in effect.
        st.CurrentPointMs = TimingInEffectMs(in.Usb);
        return;
    }
    const SweepTimeTexts texts = ComputeSweepTimeTexts(t, in.Usb, engine::measurement().NPoints);
    LTperPoint->setText(QString::fromStdString(texts.PerPoint));
    LTperSweep->setText(QString::fromStdString(texts.PerSweep));
    if (texts.Seconds > kValidTimingCalSeconds) ShowStatus(kSweepTimeWarning);
    if (s.ZELK_Mode != 3) st.VNATrackPos = position;
    s.ZELK_MillisecsPerPoint = position;
}

// Runs on typing, on leaving the edit and on SetPointsText. A refused text, an empty one included,
// leaves the count in effect as it was; the same count again only has the main window laid out
// anew.
void TFormSettings::EditNPtsChange() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    if (s.InstrumentKind < 0 || s.ZELK_Mode == 3) return;
    engine::sweepUpload().SweepSetupChanged = true;
    ShowStatus("");
    const int max = engine::MaxPointsForDevice();
    long long n = 0;
    // The range is checked while n is still a long long, so the narrowing below cannot overflow.
    if (!ReadCount(EditNPts->text().toStdString(), n) || n < 1 || n > max) {
        EditNPts->setFocus();
        core::AlertBeep();
        ShowStatus(PointCountRefusedText(max));
        return;
    }
    const int count = static_cast<int>(n);
    if (count != engine::measurement().NPoints) {
        core::instrumentSettings().ZELK_NPoints = count;
        engine::SetNumberOfPoints(count);   // drops the current calibration, re-lays out
        display::MarkRunningSweepChanged(); // a running sweep stops instead of going on
        TrackTimeChange();                  // the sweep time depends on the count
    } else if (engine::SweepWindow* w = engine::sweepGrid().Window) {
        w->FormResize();
    }
}

void TFormSettings::SetPointsText(int n) {
    EditNPts->setText(QString::number(n));
}

void TFormSettings::SetTrackPosition(int position) {
    // The flag silences the signal that a changed position would send, so the handler runs exactly
    // once whether or not the bar moves.
    updating_ = true;
    TrackTime->setValue(position);
    updating_ = false;
    TrackTimeChange();
}

// Searches the bar by halving steps of 256 down to 1. Each setValue runs TrackTimeChange, which
// refreshes CurrentPointMs for the next comparison; the slider clamps moves beyond its ends. For
// 20 ms on the parallel port, with all positions fine, the bar goes 256, 0, 128, 192, 224, 240,
// 232, 228, 230, 229 and ends at 20 ms. The result is a nearby bar position, not the exact time
// typed.
void TFormSettings::NumericEntry(double wanted) {
    int step = 256;
    TrackTime->setValue(256);
    for (int k = 0; k < 9; ++k) {
        // Read back from the bar instead of being tracked, because clamping or the jump to a fine
        // position may have changed it.
        const int p = TrackTime->value();
        TrackTime->setValue(wanted <= sweepSettings().CurrentPointMs ? p - step : p + step);
        step /= 2;
    }
    // The last step may have been corrected or may not have moved the bar; this run refreshes the
    // labels for the position reached.
    TrackTimeChange();
}

void TFormSettings::EWantedKeyPress() {
    double w = 0;
    // isfinite also keeps out NaN, for which the search's comparisons would have no meaning.
    if (!core::TryStrToFloat(EWanted->text().toStdString(), w) || !std::isfinite(w)) {
        core::AlertBeep();
        EWanted->setFocus();
        return;
    }
    NumericEntry(w);
}

void TFormSettings::NIONClick() {
    core::InstrumentSettings& s = core::instrumentSettings();
    s.NumericTimeInput = NION->isChecked();
    LWanted->setVisible(s.NumericTimeInput);
    EWanted->setVisible(s.NumericTimeInput);
    if (s.NumericTimeInput) ShowStatus("Press CR to complete numeric input.");
}

void TFormSettings::SetFastClick() {
    core::instrumentSettings().FastSweepTime = sweepSettings().CurrentPointMs;
}

void TFormSettings::SetSlowClick() {
    core::instrumentSettings().SlowSweepTime = sweepSettings().CurrentPointMs;
}

// Recalls the preset by way of the entry field, even while that is hidden: 1.987 is written as
// 1.99 and then handled as if typed. A value that is not finite becomes 0, which drives the bar to
// its fast end.
void TFormSettings::FastClick() {
    const double v = core::instrumentSettings().FastSweepTime;
    EWanted->setText(QString::fromStdString(
        core::FloatToStr(std::isfinite(v) ? std::nearbyint(v * 100) / 100 : 0)));
    EWantedKeyPress();
}

void TFormSettings::SlowClick() {
    const double v = core::instrumentSettings().SlowSweepTime;
    EWanted->setText(QString::fromStdString(
        core::FloatToStr(std::isfinite(v) ? std::nearbyint(v * 100) / 100 : 0)));
    EWantedKeyPress();
}

void TFormSettings::ShapeCMouseDown() {
    PickProgressColor({GroupBox2, CheckPBar, CheckPText, ShapeC}, ChooseColor);
}

} // namespace setup
