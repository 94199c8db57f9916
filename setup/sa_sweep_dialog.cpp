/*
 * Edits the sweep of the spectrum-analyser mode, with changes taking effect at once. Most work
 * runs along one chain: ComboResChange puts the sample rate in effect, checks the point spacing
 * and calls TrackTimeChange, which turns the slider position into a timing, replaces one that
 * fails its check and shows the times. A new point count goes through the same chain, as spacing
 * and sweep time depend on it. filling_ mutes the handlers while the program loads the controls,
 * so FormShow, SetTrackPosition and SetResolutionIndex call the handler themselves afterwards.
 * FormCreate must run before the first show, because it fills the bandwidth list.
 */
#include "setup/sa_sweep_dialog.h"

#include "calibration/cal_data.h"
#include "calibration/services.h"
#include "core/alert_beep.h"
#include "core/form_controls.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/numeric_key_filter.h"
#include "core/screen_utils.h"
#include "core/window_positions.h"
#include "display/frequency_axis_dialog.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/sa_sweep_timing.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "setup/dialogs.h"
#include "setup/sweep_dialog_common.h"
#include "setup/sweep_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace setup {

namespace {

using core::Make;
using core::MakeLabel;

// The order is fixed by SubMode, which stores the index: 0, 1 or 2.
const char* const kSchemes[] = {
    "RX frequency = displayed frequency (Spectrum Analyzer)",
    "TX frequency = displayed frequency (Tracking Generator)",
    "custom  frequency scheme (see Setup - Instrument Settings)",
};

// The index of a rate in the bandwidth list, 0 when it is not listed.
int RateIndex(int rate) {
    // SARateIndex gives a negative index for an unlisted rate; raising it to 0 selects the first
    // bandwidth, so the list is not left without a selection.
    return std::max(engine::SARateIndex(rate), 0);
}

// A real number in the shortest form the edits show.
QString Number(double v) {
    return QString::fromStdString(core::FloatToStr(v));
}

} // namespace

TFormSA* FormSA() {
    return dialogs().FormSA;
}

void CreateFormSA() {
    // The pointer is set before FormCreate so that FormSA() already returns the window to code
    // called from there. Without a parent the window lives until DestroyFormSA.
    dialogs().FormSA = new TFormSA();
    dialogs().FormSA->FormCreate();
}

void DestroyFormSA() {
    delete dialogs().FormSA;
    // Null again, so a later test of the pointer does not find the deleted window.
    dialogs().FormSA = nullptr;
}

TFormSA::TFormSA(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSA"));
    setWindowTitle(QString::fromLatin1(kSASweepCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    GroupBox1 = Make<QGroupBox>(this, "GroupBox1", 4, 4, 420, 200);
    GroupBox1->setTitle(QStringLiteral("Sweep Control"));
    MakeLabel(GroupBox1, "LNPts", "Number of Datapoints = ", 10, 24, 150);
    EditNPts = Make<QLineEdit>(GroupBox1, "EditNPts", 164, 20, 80, 22);
    MakeLabel(GroupBox1, "LMeasTime", "Measurement Time:", 10, 54, 150);
    TrackTime = Make<QSlider>(GroupBox1, "TrackTime", 10, 72, 400, 26);
    TrackTime->setOrientation(Qt::Horizontal);
    // The slider's own limits match the clamps in FormCreate, FormShow and TrackTimeChange;
    // setValue would cut a larger position to this maximum as well.
    TrackTime->setRange(0, setup::kTrackTimeMax);
    TrackTime->setTickInterval(100);
    TrackTime->setTickPosition(QSlider::TicksBelow);
    LTperPoint = MakeLabel(GroupBox1, "LTperPoint", "", 10, 104, 400);
    Label2 = MakeLabel(GroupBox1, "Label2", "", 10, 124, 400);
    MakeLabel(GroupBox1, "LRes", "Resolution Bandwidth =", 10, 152, 150);
    // Stays empty here; FormCreate adds one entry for each rate in engine::kSARates.
    ComboRes = Make<QComboBox>(GroupBox1, "ComboRes", 164, 148, 100, 22);
    LResError = MakeLabel(GroupBox1, "LResError", "", 10, 178, 400);

    const ProgressControls progress =
        MakeProgressGroup(this, 4, 208, 420, [this] { ShapeCMouseDown(); });
    GroupBox2 = progress.Group;
    CheckPBar = progress.CheckPBar;
    CheckPText = progress.CheckPText;
    ShapeC = progress.ShapeC;

    GroupBox3 = Make<QGroupBox>(this, "GroupBox3", 4, 282, 420, 110);
    GroupBox3->setTitle(QStringLiteral("General"));
    MakeLabel(GroupBox3, "LOffset", "Frequency Offset TX to RX", 10, 24, 170);
    Edit1 = Make<QLineEdit>(GroupBox3, "Edit1", 184, 20, 80, 22);
    MakeLabel(GroupBox3, "LMHz", "MHz", 270, 24, 40);
    MakeLabel(GroupBox3, "LLevel", "Level Offset ", 10, 52, 170);
    Edit2 = Make<QLineEdit>(GroupBox3, "Edit2", 184, 48, 80, 22);
    MakeLabel(GroupBox3, "LdB", "dB", 270, 52, 40);
    ComboSA = Make<QComboBox>(GroupBox3, "ComboSA", 10, 78, 400, 22);
    for (const char* s : kSchemes)
        ComboSA->addItem(QString::fromLatin1(s));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // 396 + 20 gives the height of 416 that FormCreate fixes.
    StatusBar1->setGeometry(0, 396, 428, 20);

    core::FilterNumericKeys(EditNPts, core::kKeysDigits);
    core::FilterNumericKeys(Edit1, core::kKeysSignedReal);
    core::FilterNumericKeys(Edit2, core::kKeysSignedReal);
    // The scheme list is already filled at this point, so its first addItem, which selects index
    // 0, cannot run ComboSAChange and overwrite SubMode.
    connect(EditNPts, &QLineEdit::textChanged, this, [this] { EditNPtsChange(); });
    connect(TrackTime, &QSlider::valueChanged, this, [this] { TrackTimeChange(); });
    connect(ComboRes, &QComboBox::currentIndexChanged, this, [this] { ComboResChange(); });
    connect(ComboSA, &QComboBox::currentIndexChanged, this, [this] { ComboSAChange(); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
    ChooseColor = [this](uint32_t& color) { return ChooseColorDialog(this, color); };
}

std::string TFormSA::StatusText() const {
    return StatusBar1->currentMessage().toStdString();
}

void TFormSA::ShowStatus(const std::string& text) {
    ShowStatusText(StatusBar1, text);
}

void TFormSA::FormCreate() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    const int nPoints = engine::measurement().NPoints;
    // The signals are connected by now, so the flag has to cover all the loading below, including
    // the bandwidth list, whose index changes as it is cleared and filled.
    filling_ = true;
    EditNPts->setText(QString::number(nPoints));
    TrackTime->setValue(std::clamp(s.SA_MillisecsPerPoint, 0, setup::kTrackTimeMax));
    const core::WindowPosition& p = core::windowPositions()["FMS"];
    move(p.Left, p.Top);
    setFixedSize(428, 416);
    // Replaced by the first show.
    Label2->setText(QStringLiteral("Sweeptime = ") +
                    Number(static_cast<double>(s.TimePerPointPosition) * nPoints / 1000) +
                    QStringLiteral(" secs"));
    ShowProgressSettings({GroupBox2, CheckPBar, CheckPText, ShapeC});
    ComboRes->clear();
    // Entries go in by index, so entry i belongs to kSARates[i]; ComboResChange relies on that
    // when it turns the selected index back into a rate.
    for (int i = 0; i < static_cast<int>(engine::kSARates.size()); ++i)
        ComboRes->addItem(QString::fromStdString(engine::SAResBandwidthText(i)));
    ComboSA->setCurrentIndex(std::clamp(s.SubMode, 0, 2));
    filling_ = false;
}

void TFormSA::FormShow() {
    core::EnsureFormOnScreen(this);
    const core::InstrumentSettings& s = core::instrumentSettings();
    filling_ = true;
    ComboRes->setCurrentIndex(RateIndex(s.SA_SampleRate));
    TrackTime->setValue(std::clamp(s.TimePerPointPosition, 0, setup::kTrackTimeMax));
    EditNPts->setText(QString::number(s.SA_NPoints));
    // Stored in Hz and shown in MHz: 10700000 appears as 10.7. Edit1Change multiplies it back.
    Edit1->setText(Number(s.SA_F_Offset / 1e6));
    Edit2->setText(Number(s.SA_Offset_dB));
    // The point count cannot be edited while the sweep type is 3; FormClose enables the edit again
    // in any case.
    EditNPts->setEnabled(engine::measurement().SweepType != 3);
    filling_ = false;
    // The handlers were muted during loading, so this one call brings the spacing text, the timing
    // and the time labels up to date. It must follow the reset of filling_, or it would return at
    // once.
    ComboResChange();
}

void TFormSA::FormClose() {
    EditNPts->setEnabled(true);
    // The same key as in FormCreate, which reads the window position from it.
    CloseSweepDialog(this, "FMS");
}

void TFormSA::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous events, such as restoring a minimised window, must not reload the controls over
    // what the user has just entered.
    if (!e->spontaneous()) FormShow();
}

void TFormSA::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    if (!e->spontaneous()) FormClose();
}

void TFormSA::TrackTimeChange() {
    if (filling_) return;
    ShowStatus("");
    core::InstrumentSettings& s = core::instrumentSettings();
    // Taken once, so the timing of the slider position and a possible replacement are worked out
    // from the same inputs.
    const engine::SATimingInputs in = CurrentTimingInputs();
    const int position = TrackTime->value();
    const engine::SAPointTiming t = engine::SAComputeTiming(position, in);
    // Put in effect before the check is looked at; a timing that fails is replaced by a second
    // ApplyTiming below.
    ApplyTiming(t.Timing, in.Usb);
    if (t.Timing.Check != kTimingFine) {
        ShowStatus(t.Timing.Check == kTimingNoSamples ? kNoSamplesText : kBelowOnePeriodText);
        // The position SATrackFromTime finds for these inputs takes the place of the failed one,
        // cut to the end of the slider.
        const int first = std::min(engine::SATrackFromTime(in), setup::kTrackTimeMax);
        ApplyTiming(engine::SAComputeTiming(first, in).Timing, in.Usb);
        // Without the flag, moving the slider would enter this handler again, and its
        // ShowStatus("") would wipe the reason just shown.
        filling_ = true;
        TrackTime->setValue(first);
        filling_ = false;
        return;
    }
    // From here on the timing has passed its check; only then are the labels and the stored
    // positions written.
    const SweepTimeTexts texts =
        ComputeSweepTimeTexts(t.Timing, in.Usb, engine::measurement().NPoints);
    LTperPoint->setText(QString::fromStdString(texts.PerPoint));
    Label2->setText(QString::fromStdString(texts.PerSweep));
    // FormShow loads the slider from TimePerPointPosition, so a position chosen outside mode 3 is
    // kept in SA_MillisecsPerPoint alone and is not what the next show selects.
    if (s.ZELK_Mode == 3) s.TimePerPointPosition = position;
    s.SA_MillisecsPerPoint = position;
}

void TFormSA::ComboResChange() {
    if (filling_) return;
    core::InstrumentSettings& s = core::instrumentSettings();
    // No selection gives index -1, which the clamp turns into 0, so the array access below stays
    // inside the list.
    const int index =
        std::clamp(ComboRes->currentIndex(), 0, static_cast<int>(engine::kSARates.size()) - 1);
    const int rate = engine::kSARates[static_cast<size_t>(index)];
    // pending: the set-up window's sample-rate list takes the same index and its change
    // handler sets the rate; until it exists the rate of the index is put in effect here.
    s.SA_SampleRate = rate;
    // Outside mode 3 the choice is only remembered in SA_SampleRate and the rate in use is left
    // alone.
    if (s.ZELK_Mode == 3 && s.CurSampleRate != rate) {
        s.CurSampleRate = rate;
        s.SampleRate = rate;
    }
    const engine::MeasurementData& m = engine::measurement();
    const engine::SASpacingCheck c = engine::SACheckSpacing(m.FStart, m.FStop, m.NPoints, rate);
    LResError->setText(QString::fromStdString(c.Text));
    // An empty style sheet takes the red away again once the spacing passes; the "warning"
    // property holds the same state for code that asks the label.
    LResError->setStyleSheet(c.Warning ? QStringLiteral("color: #FF0000;") : QString());
    LResError->setProperty("warning", c.Warning);
    // Comes after the rate has been set, so that the timing is worked out anew for it.
    TrackTimeChange();
    // pending: the capture's samples per buffer follow the set-up window's samples-per-buffer
    // field (down to a multiple of 8) once that window exists.
    engine::sweepUpload().SweepSetupChanged = true;
    engine::InitFrequencyPlan();
}

void TFormSA::EditNPtsChange() {
    if (filling_) return;
    core::InstrumentSettings& s = core::instrumentSettings();
    // Outside mode 3, or with a negative InstrumentKind, the text may change but no count is
    // applied.
    if (s.ZELK_Mode != 3 || s.InstrumentKind < 0) return;
    engine::sweepUpload().SweepSetupChanged = true;
    ShowStatus("");
    const int max = engine::MaxPointsForDevice();
    long long n = 0;
    // A refused entry leaves the text and the old count as they are. Since this runs on each
    // change of the text, emptying the edit to type a new number also ends up here.
    if (!ReadCount(EditNPts->text().toStdString(), n) || n < 1 || n > max) {
        EditNPts->setFocus();
        core::AlertBeep();
        ShowStatus(PointCountRefusedText(max));
        return;
    }
    const int count = static_cast<int>(n);
    if (count != engine::measurement().NPoints) {
        // Remembered for this mode separately from the measurement's own count, because FormShow
        // loads the edit from it.
        s.SA_NPoints = count;
        engine::SetNumberOfPoints(count);   // clears the calibration, maps the master, re-lays out
        display::MarkRunningSweepChanged(); // a running sweep stops instead of going on
        // The sweep time is the time per point times the count, so the labels need the new NPoints
        // that SetNumberOfPoints has just set.
        TrackTimeChange();
        ShowStatus("");
        // Selects the bandwidth in use again only to run ComboResChange, which checks the spacing
        // of the new grid against it.
        SetResolutionIndex(RateIndex(s.SA_SampleRate));
    } else if (engine::SweepWindow* w = engine::sweepGrid().Window) {
        // With an unchanged count the grid and the calibration stay, and the sweep window is only
        // laid out again.
        w->FormResize();
    }
}

void TFormSA::ComboSAChange() {
    if (filling_) return;
    core::InstrumentSettings& s = core::instrumentSettings();
    const int index = ComboSA->currentIndex();
    // Choosing the current scheme again must not cost the user the calibration, so it ends here;
    // -1 stands for no selection.
    if (index < 0 || index == s.SubMode) return;
    engine::sweepUpload().SweepSetupChanged = true;
    s.SubMode = index;
    // SubMode must be stored before this, and the sweep frequencies follow once the plan is made
    // for the new scheme.
    engine::InitFrequencyPlan();
    engine::UpdateSweepFrequencies();
    calibration::UpdatePortExtFactors();
    calibration::InvalidateCalibration();
    // Applied after the invalidation, which would otherwise discard what the master calibration
    // has just supplied.
    if (calibration::MasterCalExists()) calibration::ApplyMasterCal();
    display::MarkRunningSweepChanged();
    engine::UpdateSweepLabels();
}

void TFormSA::Edit1Change() {
    if (filling_) return;
    double v = 0;
    // A half-typed number such as "-" is refused with a beep and the last good offset stays in
    // effect. Infinity and NaN are refused too, so neither reaches the frequency plan from this
    // edit.
    if (!core::TryStrToFloat(Edit1->text().toStdString(), v) || !std::isfinite(v)) {
        core::AlertBeep();
        Edit1->setFocus();
        return;
    }
    core::instrumentSettings().SA_F_Offset = v * 1e6;
    engine::InitFrequencyPlan();
}

void TFormSA::Edit2Change() {
    if (filling_) return;
    double v = 0;
    if (!core::TryStrToFloat(Edit2->text().toStdString(), v) || !std::isfinite(v)) {
        core::AlertBeep();
        Edit2->setFocus();
        return;
    }
    core::InstrumentSettings& s = core::instrumentSettings();
    s.SA_Offset_dB = v;
    // The dB value and its factor must change together, as the factor is kept ready rather than
    // derived at each use.
    s.SA_Offset_Lin = engine::SALevelFactor(v);
    // A level offset does not touch the frequency plan or the sweep set-up, so a redraw is enough.
    core::mainWindow().RedrawRequest = true;
}

void TFormSA::ShapeCMouseDown() {
    PickProgressColor({GroupBox2, CheckPBar, CheckPText, ShapeC}, ChooseColor);
}

void TFormSA::SetPointsText(int n) {
    // Deliberately not muted: a text that differs runs EditNPtsChange, which checks and applies n,
    // while the same text sends no signal.
    EditNPts->setText(QString::number(n));
}

void TFormSA::SetTrackPosition(int position) {
    // The slider signals only when its value changes, so the signal is muted and the handler
    // called once below; it then runs even for the position already set.
    filling_ = true;
    TrackTime->setValue(position);
    filling_ = false;
    TrackTimeChange();
}

void TFormSA::SetResolutionIndex(int index) {
    filling_ = true;
    ComboRes->setCurrentIndex(index);
    filling_ = false;
    // Called directly for the same reason: the spacing check and the timing are to be renewed even
    // when the index stays as it was, as after a change of the point count.
    ComboResChange();
}

} // namespace setup
