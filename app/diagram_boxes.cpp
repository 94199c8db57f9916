// The main window's rectangular diagram: its paint box, and RedrawDiagrams, which decides
// which diagrams and companion controls are shown and computes what the rectangular diagram
// shows. The paint only draws what the last redraw computed, so that a paint on exposure
// shows the same picture; a resize lays the computed values out again.

#include "app/form_main.h"
#include "calibration/services.h"
#include "core/brix_settings.h"
#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "display/rect_plot.h"
#include "engine/measurement_data.h"
#include "platform/paint_box.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPalette>

namespace core {

namespace {

// The low byte is red, the next green, the third blue, and higher bits are masked away. For
// example 0xFF8000 gives red 0, green 128 and blue 255.
QColor ToQColor(display::TColor c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// Controls that other parts of the window create are reached by their names; one that does
// not exist yet is left alone.
void SetVisibleByName(QObject* window, const char* name, bool visible) {
    // Widgets are searched before actions, through the whole child tree. A QMenu is a widget too,
    // so the name of a menu would match the menu itself and not its entry in the parent menu.
    if (auto* w = window->findChild<QWidget*>(QString::fromLatin1(name)))
        w->setVisible(visible);
    else if (auto* a = window->findChild<QAction*>(QString::fromLatin1(name)))
        a->setVisible(visible);
}

void SetFontColorByName(QObject* window, const char* name, display::TColor color) {
    if (auto* w = window->findChild<QWidget*>(QString::fromLatin1(name))) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, ToQColor(color));
        w->setPalette(pal);
    }
}

// Both the fill and the text take the colour. The automatic background fill is needed because a
// child widget does not paint its Window colour by itself.
void SetColorByName(QObject* window, const char* name, display::TColor color) {
    if (auto* w = window->findChild<QWidget*>(QString::fromLatin1(name))) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, ToQColor(color));
        pal.setColor(QPalette::WindowText, ToQColor(color));
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
}

// While there are no data spaces, RedrawDiagrams still sets the visibility of the controls but
// neither computes nor repaints a diagram.
bool DataSpacesAllocated() {
    return !engine::measurement().DataSpaces.empty();
}

} // namespace

void TFormMain::ConnectRectDiagram() {
    PaintBox1->OnPaint = [this](platform::Canvas& c) { PaintBox1Paint(c); };
    PaintBox1->OnResize = [this] {
        // The size is published before the layout so that code reading the shared size and the
        // plot agree. A negative plot width skips the layout.
        display::rectDiagramSize() = {PaintBox1->width(), PaintBox1->height()};
        display::SetDiagramWidth(PaintBox1->width());
        // The values stay; only their pixels follow the new size.
        display::RectPlot& plot = display::rectDiagram().Plot;
        if (plot.W >= 0) display::LayoutRectPlot(plot, PaintBox1->width(), PaintBox1->height());
    };
    // Called once by hand so that the shared size is set without waiting for a first resize event.
    PaintBox1->OnResize();
}

void TFormMain::PaintBox1Paint(platform::Canvas& canvas) {
    display::RectDiagram& d = display::rectDiagram();
    // The skip flag works for one paint: it is cleared here, the last image is kept, and the next
    // paint draws the plot again.
    if (d.SkipPaint1) {
        d.SkipPaint1 = false;
        PaintBox1->KeepLastImage();
        return;
    }
    display::DrawRectPlot(d.Plot, canvas);
}

void TFormMain::ComputeRectDiagram() {
    display::RectDiagram& d = display::rectDiagram();
    // RedrawDiagrams calls this just before repainting PaintBox1, so the paint finds a plot
    // computed for the present box size.
    display::ComputeRectangularTraces(d.Plot, PaintBox1->width(), PaintBox1->height());
    LOverload->setVisible(d.OverloadShown);
    LNoSync->setVisible(d.NoSyncShown);
    ShowPressedMarkerStatus();
}

void TFormMain::RedrawDiagrams() {
    MainWindowState& m = mainWindow();
    const display::TraceSettings& t = display::traces();
    if (debugLog().DebugLevel == 21) DebugLog("-----------------RedrawingDiagrams");
    // 2., 3.
    m.RedrawRequest = false;
    display::DiagramPresence& p = display::diagramPresence();
    // p refers to the shared presence record, so this assignment also updates what
    // PaintBoxSmithBackPaint reads. The copy in m.DisplaySettings on the next line serves
    // PaintBoxBackPaint.
    p = display::ComputeDiagramPresence(t);
    m.DisplaySettings = p.DisplaySettings;
    for (int n = 1; n <= display::kTraceCount; ++n) {
        if (!t.TraceEnabled[n]) continue;
        if (t.DisplayType[n] == display::kTypeSmithRenormalized) {
            // The three labels are shared by all traces, so with several renormalized traces the
            // one with the highest number sets their colour.
            for (const char* name : {"LabelS11", "LabelReZ0", "LabelImZ0"})
                SetFontColorByName(this, name, t.GraphColor[n]);
        }
        if (t.DisplayType[n] == display::kTypeLCRMeter)
            SetColorByName(this, "L_LCR", t.GraphColor[n]);
    }
    // 4.
    calibration::UpdateCalLabel();
    // 5.
    if (m.LayoutPending) {
        // The layout comes before the diagrams are computed, because ComputeRectDiagram takes the
        // width and height of PaintBox1 as they are then.
        FormResize();
        m.LayoutPending = false;
    }
    // 6.
    SetVisibleByName(this, "LabelT0", p.TimeDomainShown);
    SetVisibleByName(this, "LabelT1", p.TimeDomainShown);
    // 7.
    const QWidget* fmeter = findChild<QWidget*>(QStringLiteral("GroupFMeter"));
    const bool freqLabels = p.FreqAxisShown || (fmeter && fmeter->isVisible());
    for (const char* name : {"Labelfc", "Labelfl", "Labelfr", "Labelfs"})
        SetVisibleByName(this, name, freqLabels);
    // 8.
    SetVisibleByName(this, "AddFrequencyMarker", p.FreqAxisShown);
    SetVisibleByName(this, "AddRADARMarker", p.RadarShown);
    SetVisibleByName(this, "AddTimeMarker2", p.TimeDomainShown);
    // 9.
    const bool gates = p.GatedShown && p.TimeDomainShown;
    // A gate marker shows only inside the displayed time span, ends included. With a span of 0 to
    // 10 and gates at 2 and 12, GateL is shown and GateR hidden, while both gate labels stay
    // visible.
    SetVisibleByName(this, "GateL", gates && t.TStart <= t.GateStart && t.GateStart <= t.TStop);
    SetVisibleByName(this, "GateR", gates && t.TStart <= t.GateStop && t.GateStop <= t.TStop);
    SetVisibleByName(this, "LGL", gates);
    SetVisibleByName(this, "LGR", gates);
    // 10., 11.
    const bool storageScreen = m.StorageScreen;
    if (p.DisplaySettings) {
        SetVisibleByName(this, "Store", storageScreen);
        PaintBox1->setVisible(true);
        SetVisibleByName(this, "RefLine", m.RefLineThere);
        SetVisibleByName(this, "RefLine_", m.RefLineThere);
        if (DataSpacesAllocated()) {
            // Computing must precede the repaint, since PaintBox1Paint only draws stored values.
            ComputeRectDiagram();
            PaintBox1->Repaint();
        }
        if (p.TimeDomainShown && p.TimeTrace > 0) {
            SetFontColorByName(this, "LabelT0", t.GraphColor[p.TimeTrace]);
            SetFontColorByName(this, "LabelT1", t.GraphColor[p.TimeTrace]);
        }
    } else {
        PaintBox1->setVisible(false);
        for (const char* name : {"Store", "RefLine", "RefLine_"})
            SetVisibleByName(this, name, false);
    }
    if (p.SmithShown || p.PolarShown) {
        SetVisibleByName(this, "SStore", storageScreen);
        PaintBox2->setVisible(true);
        // No compute step is needed here: PaintBox2Paint plots the traces itself. Smith and polar
        // displays share this one box.
        if (DataSpacesAllocated()) PaintBox2->Repaint();
    } else {
        PaintBox2->setVisible(false);
        SetVisibleByName(this, "SStore", false);
    }
    // 12.
    SetVisibleByName(this, "L_LCR", p.LCRShown);
    for (const char* name : {"LabelS11", "LabelReZ0", "LabelImZ0"})
        SetVisibleByName(this, name, p.RenormLabelsShown);
    // 13. pending: UpdateMarkerCaptions of the marker captions rebuilds the captions here.
    // 14. The direction can be switched by hand when the test set is not automatic.
    const InstrumentSettings& s = instrumentSettings();
    // Kind -1 takes the automatic switch from the Brix settings, any other kind from the
    // instrument settings.
    const bool manual = s.InstrumentKind == -1 ? !brixSettings().TestBoxAuto : !s.TestSetAuto;
    // Without a manual switch LabelDir lets its clicks pass (no click handler).
    if (LabelDir) LabelDir->setAttribute(Qt::WA_TransparentForMouseEvents, !manual);
    // The menu's entry is shown or hidden, because setVisible on the menu itself would act on the
    // pop-up window.
    if (Direction1) Direction1->menuAction()->setVisible(manual);
}

} // namespace core
