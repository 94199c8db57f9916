// The main window's paints of the diagram backgrounds and of the circular chart.

#include "app/form_main.h"
#include "core/debug_log.h"
#include "core/main_window_state.h"
#include "display/background_paint.h"
#include "display/polar_plot.h"
#include "display/rect_plot.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sweep_control.h"
#include "platform/paint_box.h"

#include <QLabel>

namespace core {

void TFormMain::ConnectChartPainters() {
    display::RegisterGridFontSubstitutes();
    PaintBoxBack->OnPaint = [this](platform::Canvas& c) { PaintBoxBackPaint(c); };
    PaintBoxSmithBack->OnPaint = [this](platform::Canvas& c) { PaintBoxSmithBackPaint(c); };
    PaintBox2->OnPaint = [this](platform::Canvas& c) { PaintBox2Paint(c); };
}

void TFormMain::PaintBoxBackPaint(platform::Canvas& canvas) {
    // The grid has the size of the diagram it lies behind.
    const display::GridInputs in =
        display::CurrentGridInputs(PaintBox1->width(), PaintBox1->height());
    display::PaintRectangularGrid(canvas, mainWindow().DisplaySettings,
                                  engine::measurement().SweepType, display::traces(),
                                  display::gridSettings(), in);
}

void TFormMain::PaintBoxSmithBackPaint(platform::Canvas& canvas) {
    display::GridSettings& g = display::gridSettings();
    const MainWindowState& mw = mainWindow();
    // Label lists that do not match the line values (values read, labels not rebuilt yet)
    // are rebuilt before they are written.
    if (g.SmithLabels.ReNorm.size() != mw.ReSmithLines.size() ||
        g.SmithLabels.ImNorm.size() != mw.ImSmithLines.size())
        g.SmithLabels = BuildSmithGridLabels(mw.ReSmithLines, mw.ImSmithLines);
    const display::GridInputs in =
        display::CurrentGridInputs(PaintBox2->width(), PaintBox2->height());
    display::PaintChartGrids(canvas, display::diagramPresence(), g, in);
}

void TFormMain::PaintBox2Paint(platform::Canvas& canvas) {
    display::PolarPaintState& st = display::polarPaint();
    if (st.SkipPaint2) {
        st.SkipPaint2 = false;
        PaintBox2->KeepLastImage(); // the chart stays as it was
        return;
    }
    LOverload->setVisible(engine::sweepAnalysis().OverloadFlag);
    LNoSync->setVisible(engine::sweepControl().NoSyncFound);
    const int level = debugLog().DebugLevel;
    if (level == 21) DebugLog("-----------------PaintBox2Paint");
    if (level >= 22) DebugLog("plotting polar traces");
    display::PlotPolarTraces(canvas);
    ShowPressedMarkerStatus();
    if (level >= 22) DebugLog("polar traces plotted ");
}

void TFormMain::ShowPressedMarkerStatus() {
    if (const auto text = display::PressedMarkerStatusText(display::CurrentPressedMarkerInputs()))
        ShowStatus(*text);
}

} // namespace core
