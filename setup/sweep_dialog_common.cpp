/*
 * Gathers the timing inputs from the instrument settings and writes a computed timing back to the
 * engine, so the calculation between the two steps needs no global state. The progress group works
 * directly on engine::sweepGrid() and on the colour in sweepSettings(): its check boxes take
 * effect as they are toggled, with no confirming step. The main window may not exist yet, so its
 * pointer is tested before use. CloseSweepDialog comes last and hands the changed set-up back to
 * the sweep.
 */
#include "setup/sweep_dialog_common.h"

#include "core/form_controls.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/window_positions.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "setup/sweep_settings_dialog.h"

#include <QCheckBox>
#include <QColor>
#include <QColorDialog>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QStatusBar>

#include <charconv>
#include <cstdlib>

namespace setup {

namespace {

// Turns a press of any mouse button on the watched widget into a call of onPress. The press is
// swallowed by returning true; other events take their normal way.
class SwatchPress : public QObject {
public:
    SwatchPress(QObject* parent, std::function<void()> onPress)
        : QObject(parent), onPress_(std::move(onPress)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            onPress_();
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> onPress_;
};

} // namespace

TimingInputs CurrentTimingInputs() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    TimingInputs in;
    in.Usb = s.ControlMode == 2;
    in.UsbMinTimermult = s.USB_MinTimermult;
    in.SampleRate = s.SampleRate;
    in.Presamples = s.Presamples;
    in.Postsamples = s.Postsamples;
    in.SamplesPerPeriod = s.SamplesPerPeriod;
    return in;
}

// Writes one side only: the values of the other connection type keep what they had, so a reader
// must pick the field by the same usb flag.
void ApplyTiming(const TrackTiming& t, bool usb) {
    if (usb)
        engine::SetUSBSweepTime(t.TimingCode, t.TimerMult);
    else
        engine::measurement().TimerPeriodMs = t.TimerPeriodMs;
}

// Red sits in the lowest byte: 0x0080FF gives red 255, green 128, blue 0. Bits above the lower 24
// are ignored.
QColor ToQColor(uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

void PaintFrame(QFrame* f, uint32_t color) {
    if (!f) return;
    f->setStyleSheet(QStringLiteral("background-color: %1;").arg(ToQColor(color).name()));
}

void OnSwatchPress(QFrame* swatch, std::function<void()> onPress) {
    // The swatch is the filter's parent and deletes it, so callers keep no pointer to it.
    swatch->installEventFilter(new SwatchPress(swatch, std::move(onPress)));
}

bool ChooseColorDialog(QWidget* parent, uint32_t& color) {
    // A modal dialog would wait for an answer that nobody gives. A variable that is set but empty
    // counts as attended.
    const char* unattended = std::getenv("ZELK_UNATTENDED");
    if (unattended && *unattended) return false;
    const QColor c = QColorDialog::getColor(ToQColor(color), parent);
    if (!c.isValid()) return false;
    color = static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
            static_cast<uint32_t>(c.blue()) << 16;
    return true;
}

// " 201 " gives 201, while "12a", "+5" and a number too large for long long fail. "-5" succeeds,
// so callers check the range themselves. Use n only after True: for "12a" it has already become
// 12.
bool ReadCount(const std::string& text, long long& n) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    const size_t last = text.find_last_not_of(' ');
    const char* b = text.data() + first;
    const char* e = text.data() + last + 1;
    const auto r = std::from_chars(b, e, n);
    return r.ec == std::errc() && r.ptr == e;
}

ProgressControls MakeProgressGroup(QWidget* parent, int x, int y, int w,
                                   std::function<void()> onSwatch) {
    ProgressControls c;
    c.Group = core::Make<QGroupBox>(parent, "GroupBox2", x, y, w, 70);
    c.Group->setTitle(QStringLiteral("Sweep Progress Display"));
    c.CheckPBar = core::Make<QCheckBox>(c.Group, "CheckPBar", 10, 20, 130, 20);
    c.CheckPBar->setText(QStringLiteral("Progress Bar On"));
    c.CheckPText = core::Make<QCheckBox>(c.Group, "CheckPText", 10, 42, 130, 20);
    c.CheckPText->setText(QStringLiteral("Progress Text On"));
    core::MakeLabel(c.Group, "LPBColor", "Progress Bar Color", 180, 22, 130);
    c.ShapeC = core::Make<QFrame>(c.Group, "ShapeC", 320, 20, 40, 20);
    OnSwatchPress(c.ShapeC, std::move(onSwatch));
    QCheckBox* bar = c.CheckPBar;
    QCheckBox* text = c.CheckPText;
    // The check box is also the context object, so the connection ends with it and the captured
    // pointer cannot outlive it.
    QObject::connect(bar, &QCheckBox::toggled, bar,
                     [bar] { engine::sweepGrid().ProgressBarOn = bar->isChecked(); });
    QObject::connect(text, &QCheckBox::toggled, text,
                     [text] { engine::sweepGrid().ProgressTextOn = text->isChecked(); });
    return c;
}

void ShowProgressSettings(const ProgressControls& c) {
    const engine::SweepGridState& g = engine::sweepGrid();
    {
        // Both boxes are blocked before either is set, so showing the state cannot write it back
        // through the toggled handlers. The blockers end with this scope.
        const QSignalBlocker b1(c.CheckPBar), b2(c.CheckPText);
        c.CheckPBar->setChecked(g.ProgressBarOn);
        c.CheckPText->setChecked(g.ProgressTextOn);
    }
    PaintProgressColor(c);
}

void PaintProgressColor(const ProgressControls& c) {
    const uint32_t color = sweepSettings().ProgressBarColor;
    PaintFrame(c.ShapeC, color);
    if (engine::SweepWindow* w = engine::sweepGrid().Window)
        w->SetControlColor("ShapeProgress", color);
}

void PickProgressColor(const ProgressControls& c,
                       const std::function<bool(uint32_t& color)>& choose) {
    // Works on a copy, so a cancelled choice leaves the stored colour alone. An empty function is
    // treated as a cancel, because calling it would throw.
    uint32_t color = sweepSettings().ProgressBarColor;
    if (!choose || !choose(color)) return;
    sweepSettings().ProgressBarColor = color;
    PaintProgressColor(c);
    c.CheckPBar->setChecked(true); // switches the progress bar on
    // Set here as well, because a box that is already checked emits no toggled signal.
    engine::sweepGrid().ProgressBarOn = true;
}

void ShowStatusText(QStatusBar* bar, const std::string& text) {
    if (text.empty())
        bar->clearMessage();
    else
        bar->showMessage(QString::fromStdString(text));
}

void CloseSweepDialog(QWidget* form, const char* positionTag, bool refreshMeterPanel) {
    core::WindowPosition& p = core::windowPositions()[positionTag];
    // x() and y() include the window frame, as move() does, so reopening at the stored place does
    // not shift the window.
    p.Left = form->x();
    p.Top = form->y();
    p.Width = form->width();
    p.Height = form->height();
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->SetWindowEnabled(true);
    core::mainWindow().RedrawRequest = true;
    if (!core::mainWindow().FirstFormCreate) engine::BuildUSBSegmentTable();
    engine::sweepUpload().SweepSetupChanged = true;
    if (refreshMeterPanel)
        if (engine::SweepWindow* w = engine::sweepGrid().Window) w->UpdateFreqMeterPanel();
    engine::UpdateSweepLabels();
}

} // namespace setup
