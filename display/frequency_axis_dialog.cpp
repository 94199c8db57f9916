/*
 * Runs the dialog that edits the sweep's frequency range, type and divisions, and carries every
 * accepted edit straight into the shared measurement and sweep-grid state. A change in one of the
 * four frequency fields goes through FrequencyFieldChanged, which recomputes the other pair,
 * stores start and stop, rebuilds the frequencies and renews what depends on them. The flag busy_
 * keeps texts written by the program from starting that path again. Changes of the sweep type go
 * through ComboSTypeChange and ApplySweepTypeView. Hiding the dialog is its closing: hideEvent
 * calls FormClose, which saves the position and, for a listed sweep, opens the frequency list
 * editor.
 */
#include "display/frequency_axis_dialog.h"

#include "calibration/cal_data.h"
#include "calibration/services.h"
#include "core/alert_beep.h"
#include "core/form_controls.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/numeric_key_filter.h"
#include "core/prompt.h"
#include "core/readout_texts.h"
#include "core/screen_utils.h"
#include "core/window_positions.h"
#include "display/dialogs.h"
#include "display/frequency_axis.h"
#include "display/grids.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "files/services.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace display {

namespace {

using core::Make;
using core::MakeLabel;

// The items are added in the order of FreqUnitNames, so the index of an item is the unit number
// that Factor and UnitName take.
QComboBox* MakeUnitList(QWidget* parent, const char* name, int x, int y) {
    QComboBox* c = Make<QComboBox>(parent, name, x, y, 60, 22);
    for (std::string_view u : core::FreqUnitNames)
        c->addItem(QString::fromLatin1(u.data(), static_cast<int>(u.size())));
    return c;
}

std::string Text(const QLineEdit* e) {
    return e->text().toStdString();
}

void SetText(QLineEdit* e, const std::string& text) {
    e->setText(QString::fromStdString(text));
}

double Factor(int unit) {
    return core::UnitFactor[static_cast<size_t>(std::clamp(unit, 0, 3))];
}

QString UnitName(int unit) {
    const std::string_view n = core::FreqUnitNames[static_cast<size_t>(std::clamp(unit, 0, 3))];
    return QString::fromLatin1(n.data(), static_cast<int>(n.size()));
}

void LeaveZoomModeIfZoomed() {
    if (!core::mainWindow().InZoom) return;
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->LeaveZoomMode();
}

// The refused text stays in the field for the user to correct; the callers leave the stored values
// as they were.
void Refuse(QLineEdit* field) {
    core::AlertBeep();
    field->setFocus();
}

void ReinterpolatePlots() {
    // Plot spaces that hold no data are passed over.
    for (int k = 0; k < 4; ++k)
        if (!engine::measurement().PlotSpaces[static_cast<size_t>(k)].empty())
            engine::InterpolateMemory(k);
}

} // namespace

Dialogs& dialogs() {
    static Dialogs d;
    return d;
}

TFormAx* FormAx() {
    return dialogs().FormAx;
}

void CreateFormAx() {
    // The pointer is stored before FormCreate runs, so FormAx() already returns the dialog while
    // its fields are being filled.
    dialogs().FormAx = new TFormAx();
    dialogs().FormAx->FormCreate();
}

void DestroyFormAx() {
    delete dialogs().FormAx;
    // Back to null, so that ApplySweepTypeItem and ShowFrequencyAxisDialog return false afterwards
    // instead of using a deleted dialog.
    dialogs().FormAx = nullptr;
}

// The flag is set only while the sweep button is down; without a sweep window nothing happens.
void MarkRunningSweepChanged() {
    const engine::SweepWindow* w = engine::sweepGrid().Window;
    if (w && w->SweepButtonDown()) engine::sweepControl().SweepChanged = true;
}

// Brings everything shown in line with frequencies that are already stored, so callers must update
// the measurement first. The window is optional here; the factors, the interpolation and the
// redraw request do not depend on it.
void ApplyFrequencyAxis() {
    engine::UpdateSweepLabels();
    // The centre and span labels are centred under the diagram again for their new texts.
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->FormResize();
    calibration::UpdatePortExtFactors();
    ReinterpolatePlots();
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->UpdateFreqMeterPanel();
    core::mainWindow().RedrawRequest = true;
}

bool ApplySweepTypeItem(int item) {
    TFormAx* f = FormAx();
    if (!f) return false;
    f->ComboSType->setCurrentIndex(std::clamp(item, 0, 2));
    // QComboBox emits activated only for a choice by the user, so the handler has to be called
    // after setCurrentIndex.
    f->ComboSTypeChange();
    return true;
}

bool ShowFrequencyAxisDialog() {
    TFormAx* f = FormAx();
    if (!f) return false;
    f->show();
    f->raise();
    f->activateWindow();
    return true;
}

// Reads the type from the measurement, which must be set before the call. form may be null; then
// only the main window's controls and the sweep data are brought up to date.
void ApplySweepTypeView(TFormAx* form) {
    const int t = engine::measurement().SweepType;
    if (form) {
        form->LDivs->setVisible(t <= 2);
        form->EditDivs->setVisible(t == 1);
        form->ComboTicks->setVisible(t == 2);
        // Takes over the division setting of the control that has just become visible. While
        // FillFields runs, ComboTicksChange returns at once because of busy_, so the list's old
        // choice does not overwrite LOGxDivs before the list is filled.
        if (t == 1) form->EditDivsChange();
        if (t == 2) form->ComboTicksChange();
    }
    if (engine::SweepWindow* w = engine::sweepGrid().Window) {
        // The main window offers the sweep types that are not in use, and the list editor only for
        // type 3.
        w->SetControlVisible("linearsweep", t != 1);
        w->SetControlVisible("logarithmicsweep", t != 2);
        w->SetControlVisible("listedsweep", t != 3);
        w->SetControlVisible("openfrequencylisteditor1", t == 3);
    }
    if (engine::SweepWindow* w = engine::sweepGrid().Window) {
        const char* names[3] = {"LinearSweep1", "LogarithmicSweep1", "ListedSweep1"};
        // names starts with type 1, so entry k belongs to type k + 1.
        for (int k = 0; k < 3; ++k)
            w->SetActionChecked(names[k], k + 1 == t);
    }
    // pending: the zoom controls are shown while zoomed, with the zoom of the diagrams
    engine::UpdateSweepFrequencies();
    ReinterpolatePlots();
    engine::UpdateSweepLabels();
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->FormResize();
}

// Child widgets, the menu and its actions get a Qt parent and are deleted with the dialog. The
// signals are connected last, so the initial texts and list items set here do not run a handler.
TFormAx::TFormAx(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAx"));
    setWindowTitle(QStringLiteral("Input"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    QWidget* panel1 = Make<QWidget>(this, "Panel1", 0, 0, 360, 150);
    MakeLabel(panel1, "LCenter", "Center", 8, 6, 80);
    EditC = Make<QLineEdit>(panel1, "EditC", 8, 22, 100, 22);
    ComboCU = MakeUnitList(panel1, "ComboCU", 112, 22);
    MakeLabel(panel1, "LSpan", "Span", 190, 6, 80);
    EditS = Make<QLineEdit>(panel1, "EditS", 190, 22, 100, 22);
    ComboSU = MakeUnitList(panel1, "ComboSU", 294, 22);
    MakeLabel(panel1, "LStart", "Start", 8, 52, 80);
    EditL = Make<QLineEdit>(panel1, "EditL", 8, 68, 100, 22);
    MakeLabel(panel1, "LStop", "Stop", 112, 52, 80);
    EditR = Make<QLineEdit>(panel1, "EditR", 112, 68, 100, 22);
    MakeLabel(panel1, "LUnit", "Unit", 216, 52, 60);
    ComboFU = MakeUnitList(panel1, "ComboFU", 216, 68);
    MakeLabel(panel1, "LSweepMode", "Sweep Mode", 8, 98, 100);
    ComboSType = Make<QComboBox>(panel1, "ComboSType", 8, 114, 100, 22);
    for (const char* s : {"Linear", "Log.", "Freq. List"})
        ComboSType->addItem(QString::fromLatin1(s));
    LDivs = MakeLabel(panel1, "LDivs", "# X-Divisions", 120, 98, 100);
    EditDivs = Make<QLineEdit>(panel1, "EditDivs", 120, 114, 60, 22);
    EditDivs->setText(QStringLiteral("10"));
    // Lies at the same place as EditDivs; ApplySweepTypeView shows EditDivs for a linear sweep and
    // this list for a logarithmic one.
    ComboTicks = Make<QComboBox>(panel1, "ComboTicks", 120, 114, 120, 22);
    for (const char* s : {"no ticks", "decimal ticks", "subdecimal ticks"})
        ComboTicks->addItem(QString::fromLatin1(s));
    ComboTicks->hide();
    ButtonOK = Make<QPushButton>(panel1, "ButtonOK", 290, 114, 60, 24);
    ButtonOK->setText(QStringLiteral("OK"));

    Panel2 = Make<QWidget>(this, "Panel2", 0, 150, 360, 80);
    MakeLabel(Panel2, "LIncrements", "Mouse Wheel Increments for ...", 8, 4, 260);
    MakeLabel(Panel2, "LIncCenter", "Center, Start, Stop", 8, 26, 120);
    EditCI = Make<QLineEdit>(Panel2, "EditCI", 130, 24, 80, 22);
    LUC = MakeLabel(Panel2, "LUC", "MHz", 214, 27, 40);
    MakeLabel(Panel2, "LIncSpan", "Span", 8, 52, 120);
    EditSI = Make<QLineEdit>(Panel2, "EditSI", 130, 50, 80, 22);
    LUS = MakeLabel(Panel2, "LUS", "MHz", 214, 53, 40);

    PopupAdjust = new QMenu(this);
    PopupAdjust->setObjectName(QStringLiteral("PopupAdjust"));
    AdjustFrequencyGrid1 =
        PopupAdjust->addAction(QStringLiteral("Adjust frequency grid for minimum spikes"));
    AdjustFrequencyGrid1->setObjectName(QStringLiteral("AdjustFrequencyGrid1"));
    GenerateFrequencyGrid1 =
        PopupAdjust->addAction(QStringLiteral("Generate frequency grid for mastercalibration"));
    GenerateFrequencyGrid1->setObjectName(QStringLiteral("GenerateFrequencyGrid1"));
    // Qt emits customContextMenuRequested only under this policy. The point it delivers is
    // relative to the dialog, hence mapToGlobal before the popup.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupAdjust->popup(mapToGlobal(p)); });
    connect(AdjustFrequencyGrid1, &QAction::triggered, this,
            [this] { AdjustGridForMinimumSpikes(); });
    connect(GenerateFrequencyGrid1, &QAction::triggered, this, [this] { GenerateMasterCalGrid(); });

    for (QLineEdit* e : {EditC, EditS, EditL, EditR, EditCI, EditSI})
        core::FilterNumericKeys(e, core::kKeysReal);
    core::FilterNumericKeys(EditDivs, core::kKeysDigits);

    // Edits act on every change of their text (also one written by the program) and when
    // they are left; lists act only on the user's choice, the program calls their handlers.
    const std::pair<QLineEdit*, void (TFormAx::*)()> edits[] = {
        {EditC, &TFormAx::EditCExit},         {EditS, &TFormAx::EditSExit},
        {EditL, &TFormAx::EditLExit},         {EditR, &TFormAx::EditRExit},
        {EditDivs, &TFormAx::EditDivsChange}, {EditCI, &TFormAx::EditCIChange},
        {EditSI, &TFormAx::EditSIChange}};
    for (const auto& [edit, handler] : edits) {
        // The handler is copied into h because a structured binding cannot be captured by name
        // before C++20.
        connect(edit, &QLineEdit::textChanged, this, [this, h = handler] { (this->*h)(); });
        // The divisions and the two increments are handled on text changes alone; the four
        // frequency fields are also checked again when editing finishes.
        if (edit != EditDivs && edit != EditCI && edit != EditSI)
            connect(edit, &QLineEdit::editingFinished, this, [this, h = handler] { (this->*h)(); });
    }
    connect(ComboCU, &QComboBox::activated, this, [this] { ComboCUChange(); });
    connect(ComboSU, &QComboBox::activated, this, [this] { ComboSUChange(); });
    connect(ComboFU, &QComboBox::activated, this, [this] { ComboFUChange(); });
    connect(ComboSType, &QComboBox::activated, this, [this] { ComboSTypeChange(); });
    connect(ComboTicks, &QComboBox::activated, this, [this] { ComboTicksChange(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
}

// Writes the stored state into the controls. busy_ stops the frequency fields from treating these
// texts as edits. The handlers of the divisions and the increments do not test it, so they run
// here and store the value that was just written, which is why the units must already be right.
void TFormAx::FillFields(bool withIncrements) {
    const engine::MeasurementData& m = engine::measurement();
    const engine::SweepGridState& g = engine::sweepGrid();
    const FrequencyAxisSettings& a = frequencyAxis();
    busy_ = true;
    ComboCU->setCurrentIndex(std::clamp(g.cUnit, 0, 3));
    ComboSU->setCurrentIndex(std::clamp(g.sUnit, 0, 3));
    ComboFU->setCurrentIndex(std::clamp(g.fUnit, 0, 3));
    SetText(EditL, AxisFieldText(m.FStart, g.fUnit, -12));
    SetText(EditR, AxisFieldText(m.FStop, g.fUnit, -12));
    const CenterSpanTexts cs = CenterSpanFromStartStop(m.FStart, m.FStop, g.cUnit, g.sUnit);
    SetText(EditC, cs.Center);
    SetText(EditS, cs.Span);
    if (withIncrements) {
        SetText(EditCI, core::FloatToStr(a.IncFC / Factor(g.cUnit)));
        SetText(EditSI, core::FloatToStr(a.IncFS / Factor(g.sUnit)));
    }
    SetText(EditDivs, std::to_string(gridSettings().xDivs));
    // Sweep types count from 1, list items from 0.
    ComboSType->setCurrentIndex(std::clamp(m.SweepType, 1, 3) - 1);
    ApplySweepTypeView(this);
    // The reverse of kTicks in ComboTicksChange: 1 gives "no ticks", 10 or more "subdecimal
    // ticks", and other values "decimal ticks".
    ComboTicks->setCurrentIndex(gridSettings().LOGxDivs == 1    ? 0
                                : gridSettings().LOGxDivs >= 10 ? 2
                                                                : 1);
    busy_ = false;
    // Called after busy_ is cleared. The list now matches a type in 1..3, so no type change is
    // carried out; the call sets the height and the visibility of Panel2, and for a listed sweep
    // hides the dialog again.
    ComboSTypeChange();
    LUC->setText(UnitName(g.cUnit));
    LUS->setText(UnitName(g.sUnit));
    FixHeight();
}

// The dialog ends 8 pixels below its lowest visible control. For a linear sweep that is EditSI in
// Panel2: 150 + 50 + 22 + 8 = 230. For the other types Panel2 is hidden and the OK button is
// lowest: 114 + 24 + 8 = 146.
void TFormAx::FixHeight() {
    const bool linear = engine::measurement().SweepType == 1;
    const QWidget* bottom = linear ? static_cast<QWidget*>(EditSI) : ButtonOK;
    const int h = bottom->mapTo(this, QPoint(0, bottom->height())).y() + 8;
    setFixedSize(360, h);
}

// Only the saved position is used, since FixHeight decides the size. The entry is read once, so
// saved positions must be in the table before the dialog is created.
void TFormAx::FormCreate() {
    FillFields(false);
    const core::WindowPosition& p = core::windowPositions()["FAx"];
    move(p.Left, p.Top);
}

// The sweep can change while the dialog is hidden, so the fields are filled anew at each showing.
void TFormAx::FormShow() {
    core::EnsureFormOnScreen(this);
    FillFields(true);
}

// Runs at each activation of the window, because the instrument settings these menu items depend
// on can change while the dialog is open.
void TFormAx::FormActivate() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    AdjustFrequencyGrid1->setVisible(s.InstrumentKind >= 1 && engine::measurement().SweepType == 1);
    GenerateFrequencyGrid1->setVisible(s.InstrumentKind >= 1 && s.DDSAutoMult);
}

// Reached through hideEvent, so the OK button, the window's close button and a hide() from the
// program end here alike.
void TFormAx::FormClose() {
    core::WindowPosition& p = core::windowPositions()["FAx"];
    p.Left = x();
    p.Top = y();
    p.Width = width();
    p.Height = height();
    core::mainWindow().RedrawRequest = true;
    MarkRunningSweepChanged();
    if (engine::measurement().SweepType == 3) {
        files::ShowFrequencyListEditor();
        // The editor can change the list, so the frequencies and the factors that depend on them
        // are renewed after it returns.
        engine::UpdateSweepFrequencies();
        calibration::UpdatePortExtFactors();
        if (engine::SweepWindow* w = engine::sweepGrid().Window) w->RequestRedraw();
    }
}

void TFormAx::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. They are no new opening, and the fields keep what the user has typed.
    if (e->spontaneous()) return;
    FormShow();
    // Must follow FormShow: filling the fields sets the visibility of AdjustFrequencyGrid1 by
    // sweep type alone, and this call adds the instrument's condition.
    FormActivate();
}

void TFormAx::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    // Minimising the window also sends a hide event, but a spontaneous one, and must not count as
    // closing.
    if (!e->spontaneous()) FormClose();
}

bool TFormAx::event(QEvent* e) {
    // The event is only observed; QDialog still gets it below.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(e);
}

// The common path of the four frequency fields. The edited field and its partner (centre with
// span, start with stop) are read and checked, the other pair is written from them, and start and
// stop are then stored from their texts. A refusal returns before any frequency is stored.
void TFormAx::FrequencyFieldChanged(Field field) {
    if (busy_) return;
    engine::MeasurementData& m = engine::measurement();
    engine::SweepGridState& g = engine::sweepGrid();
    LeaveZoomModeIfZoomed();
    engine::sweepUpload().SweepSetupChanged = true;
    // Kept for the comparison below, which decides whether the calibration still fits.
    const double oldStart = m.FStart, oldStop = m.FStop;

    QLineEdit* edit = field == kCenter  ? EditC
                      : field == kSpan  ? EditS
                      : field == kStart ? EditL
                                        : EditR;
    const int unit = field == kCenter ? g.cUnit : field == kSpan ? g.sUnit : g.fUnit;
    double value = 0;
    if (ReadAxisEntry(Text(edit), unit, field == kStop, value) != AxisEntry::Ok) {
        Refuse(edit);
        return;
    }
    // The other field of the pair must hold a frequency too; else nothing changes.
    QLineEdit* partner = field == kCenter  ? EditS
                         : field == kSpan  ? EditC
                         : field == kStart ? EditR
                                           : EditL;
    const int partnerUnit = field == kCenter ? g.sUnit : field == kSpan ? g.cUnit : g.fUnit;
    double other = 0;
    // Read without the stop rule, so a start can be edited while the stop holds 0. When the
    // partner is unusable, the focus still goes to the field being edited.
    if (ReadAxisEntry(Text(partner), partnerUnit, false, other) != AxisEntry::Ok) {
        Refuse(edit);
        return;
    }

    // setText emits textChanged, which would run the handler of the field being written and from
    // there come back to this one.
    busy_ = true;
    if (field == kCenter || field == kSpan) {
        const double c = field == kCenter ? value : other;
        const double s = field == kSpan ? value : other;
        // A centre of 100 MHz and a span of 20 MHz give 90 and 110 MHz.
        const StartStopTexts t = StartStopFromCenterSpan(c, s, g.fUnit, field == kCenter);
        SetText(EditL, t.Start);
        SetText(EditR, t.Stop);
    } else {
        const double start = field == kStart ? value : other;
        const double stop = field == kStop ? value : other;
        const CenterSpanTexts t = CenterSpanFromStartStop(start, stop, g.cUnit, g.sUnit);
        SetText(EditC, t.Center);
        SetText(EditS, t.Span);
    }
    busy_ = false;

    double start = 0, stop = 0;
    // Start and stop are taken from the texts and not from the computed numbers, so the sweep uses
    // exactly the rounded values the user sees.
    core::TryStrToFloat(Text(EditL), start);
    core::TryStrToFloat(Text(EditR), stop);
    m.FStart = start * Factor(g.fUnit);
    m.FStop = stop * Factor(g.fUnit);
    g.DispFStart = m.FStart;
    g.DispFStop = m.FStop;

    engine::UpdateSweepFrequencies();
    calibration::UpdatePortExtFactors();
    const bool startMoved = m.FStart != oldStart, stopMoved = m.FStop != oldStop;
    // An edit of start or stop looks at its own end only; centre and span can move both ends, so
    // either one counts.
    const bool moved = field == kStart  ? startMoved
                       : field == kStop ? stopMoved
                                        : startMoved || stopMoved;
    if (moved) calibration::InvalidateCalibration();
    // Must come after the invalidation, which would otherwise discard the correction the master
    // calibration has just supplied.
    if (calibration::MasterCalExists()) calibration::ApplyMasterCal();
    ApplyFrequencyAxis();
    MarkRunningSweepChanged();
}

void TFormAx::EditCExit() {
    FrequencyFieldChanged(kCenter);
}
void TFormAx::EditSExit() {
    FrequencyFieldChanged(kSpan);
}
void TFormAx::EditLExit() {
    FrequencyFieldChanged(kStart);
}
void TFormAx::EditRExit() {
    FrequencyFieldChanged(kStop);
}

// unit refers to the field in the shared sweep grid, so its old value is saved before it is
// overwritten. The frequency itself stays the same; only its text and the text of the increment
// are converted.
void TFormAx::RescaleUnit(QComboBox* combo, int& unit, QLineEdit* value, QLineEdit* increment,
                          QLabel* unitLabel) {
    const int previous = unit;
    const int next = std::clamp(combo->currentIndex(), 0, 3);
    // The unit first: the increment's handler reads its field in the new unit.
    unit = next;
    busy_ = true;
    SetText(value, RescaleFieldText(Text(value), previous, next));
    // This write runs the increment's handler even under busy_. From MHz to kHz "1" becomes
    // "1000", and read in kHz that is still 1e6 Hz.
    if (increment) SetText(increment, RescaleFieldText(Text(increment), previous, next));
    busy_ = false;
    if (unitLabel) unitLabel->setText(UnitName(next));
}

void TFormAx::ComboCUChange() {
    RescaleUnit(ComboCU, engine::sweepGrid().cUnit, EditC, EditCI, LUC);
    // busy_ held the field's handler back during the conversion, so it is run now to bring start,
    // stop and the labels in line.
    EditCExit();
}

void TFormAx::ComboSUChange() {
    RescaleUnit(ComboSU, engine::sweepGrid().sUnit, EditS, EditSI, LUS);
    EditSExit();
}

// Start and stop share one unit, so both texts are converted and the unit is switched before a
// handler runs. Otherwise one field would be read in the wrong unit as the partner of the other.
void TFormAx::ComboFUChange() {
    const int next = std::clamp(ComboFU->currentIndex(), 0, 3);
    int& unit = engine::sweepGrid().fUnit;
    busy_ = true;
    SetText(EditL, RescaleFieldText(Text(EditL), unit, next));
    SetText(EditR, RescaleFieldText(Text(EditR), unit, next));
    busy_ = false;
    unit = next;
    EditLExit();
    EditRExit();
}

// Does the full change only when the type differs from the stored one; otherwise just the controls
// are adjusted, which FillFields relies on.
void TFormAx::ComboSTypeChange() {
    engine::MeasurementData& m = engine::measurement();
    LeaveZoomModeIfZoomed();
    const int t = std::clamp(ComboSType->currentIndex(), 0, 2) + 1;
    AdjustFrequencyGrid1->setVisible(t == 1);
    if (t != m.SweepType) {
        if (frequencyAxis().ClearOnSweepTypeChange) files::ClearAllButPlotDataSpaces();
        // Set before ApplySweepTypeView, which reads the type from here to choose controls and
        // rebuild the frequencies.
        m.SweepType = t;
        ApplySweepTypeView(this);
        calibration::InvalidateCalibration();
        // The master calibration is applied to linear and logarithmic sweeps, not to a listed one.
        if (t < 3 && calibration::MasterCalExists()) calibration::ApplyMasterCal();
        core::mainWindow().RedrawRequest = true;
        MarkRunningSweepChanged();
        calibration::UpdatePortExtFactors();
    }
    FixHeight();
    Panel2->setVisible(t == 1);
    // A listed sweep has no range to edit here. Hiding a visible dialog leads through hideEvent to
    // FormClose, which opens the list editor.
    if (t == 3) hide();
}

void TFormAx::ComboTicksChange() {
    if (busy_) return;
    // Items 0, 1 and 2 become 1, 2 and 10 divisions.
    static constexpr int kTicks[3] = {1, 2, 10};
    gridSettings().LOGxDivs = kTicks[std::clamp(ComboTicks->currentIndex(), 0, 2)];
    core::mainWindow().RedrawRequest = true;
}

void TFormAx::EditDivsChange() {
    double v = 0;
    const std::string text = Text(EditDivs);
    // Whole numbers from 1 to 100 are accepted: "10" is stored, while "2.5", "0" and "101" are
    // refused and xDivs keeps its value. NaN fails the comparison with its own floor. As this runs
    // on each change of the text, clearing the field to type a new number is refused as well.
    if (text.empty() || !core::TryStrToFloat(text, v) || v != std::floor(v) || v < 1 || v > 100)
        Refuse(EditDivs);
    else
        gridSettings().xDivs = static_cast<int>(v);
    // pending: the legend is refreshed, with the legend of the diagrams
}

// A text that is no finite number is passed over without a beep, and the last usable step stays in
// force. "5" with the centre unit MHz stores 5e6 Hz.
void TFormAx::EditCIChange() {
    double v = 0;
    if (core::TryStrToFloat(Text(EditCI), v) && std::isfinite(v))
        frequencyAxis().IncFC = v * Factor(engine::sweepGrid().cUnit);
}

void TFormAx::EditSIChange() {
    double v = 0;
    if (core::TryStrToFloat(Text(EditSI), v) && std::isfinite(v))
        frequencyAxis().IncFS = v * Factor(engine::sweepGrid().sUnit);
}

void TFormAx::ButtonOKClick() {
    // Nothing is left to apply, since edits take effect as they are made; FormClose follows from
    // the hide event.
    hide();
}

// Proposes a grid and changes the sweep only after the user agrees. The old start and stop are
// copied for the question, because m refers to the live measurement.
void TFormAx::AdjustGridForMinimumSpikes() {
    const engine::MeasurementData& m = engine::measurement();
    if (m.NPoints < 2 || m.FStart == m.FStop) return;
    const double base = core::instrumentSettings().DDS2Clock / 12;
    const double oldStart = m.FStart, oldStop = m.FStop;
    const SpikeFreeGrid g = ComputeSpikeFreeGrid(m.FStart, m.FStop, m.NPoints, base);
    if (g.TooFine) {
        core::MessageBox(SpikeGridTooFineText(g), "", core::mbOK);
        return;
    }
    // Covers the ranges for which no grid is computed, such as a stop below the start.
    if (!g.Valid) return;
    if (core::MessageBox(SpikeGridQuestionText(g, oldStart, oldStop, m.NPoints), kSpikeGridCaption,
                         core::mbOKCancel) != core::mrOk)
        return;
    const double factor = Factor(engine::sweepGrid().fUnit);
    SetText(EditL, core::FloatToStr(g.Start / factor));
    // setText sends no signal when the text is unchanged, so the handler is also called directly.
    // The start is finished before the stop is written, and the stop's handler then reads the new
    // start as its partner.
    EditLExit();
    SetText(EditR, core::FloatToStr(g.Stop / factor));
    EditRExit();
    // Points is wider than int, so it is limited to the largest int before the cast.
    files::SetNPointsEdit(static_cast<int>(std::min<long long>(g.Points, 0x7FFFFFFF)));
}

// Replaces the frequency list with the proposed segments and switches to a listed sweep. The
// proposal is built from the present range, point count, multiplier ratios and clock.
void TFormAx::GenerateMasterCalGrid() {
    engine::MeasurementData& m = engine::measurement();
    core::ShowMessage(calibration::MasterCalGridNotice(m.FStart, m.FStop, m.NPoints));
    std::vector<double> ratios;
    for (const files::TMultiplierRow& row : engine::frequencyPlan().Multipliers)
        ratios.push_back(row.FreqRatio);
    const std::vector<calibration::MasterGridSegment> segments = calibration::ProposeMasterCalGrid(
        m.FStart, m.FStop, m.NPoints, ratios, core::instrumentSettings().DDS1Clock);
    // With at most one segment there is nothing to divide, and the list and the sweep type stay as
    // they are.
    if (segments.size() <= 1) return;
    m.FListRanges.clear();
    long long total = 0;
    for (const calibration::MasterGridSegment& seg : segments) {
        m.FListRanges.push_back({seg.Start, seg.Stop, seg.Points, 1000000});
        total += seg.Points;
    }
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->ShowStatus(std::to_string(total));
    ComboSType->setCurrentIndex(2);
    // Matches none of the types, so ComboSTypeChange carries out the full change even if a listed
    // sweep was already set; otherwise the new ranges would not be taken up there.
    m.SweepType = -1;
    ComboSTypeChange();
    // ComboSTypeChange has already hidden the dialog for type 3, and hiding it again sends no
    // second hide event.
    hide();
}

} // namespace display
