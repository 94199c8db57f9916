/*
 * Collects what the grids need from the program's shared state and decides which of them are
 * drawn. CurrentGridInputs reads sweep, traces and colours into one GridInputs; the two paint
 * functions work from that and their other arguments, without reading the shared state themselves.
 * A grid colour equal to clBtnFace stands for no grid.
 */
#include "display/background_paint.h"

#include "core/colours.h"
#include "core/main_window_state.h"
#include "display/polar_plot.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "platform/canvas.h"

#include <QFont>
#include <QStringList>

namespace display {

bool YMarkingShown(int trace, const TraceSettings& tr) {
    // The range is tested first, so the trace lookup is not reached with 0 or another number
    // outside 1..6.
    return trace >= 1 && trace <= kTraceCount && IsRectangularTrace(tr, trace);
}

GridInputs CurrentGridInputs(int w, int h) {
    const core::MainWindowState& mw = core::mainWindow();
    const engine::MeasurementData& m = engine::measurement();
    const engine::SweepGridState& sg = engine::sweepGrid();
    const TraceSettings& tr = traces();
    GridInputs in;
    in.W = w;
    in.H = h;
    // The grid colours are passed on unresolved, because the paint functions compare them with
    // clBtnFace.
    in.GridColor = mw.GridColor;
    in.SmithGridColor = mw.SmithGridColor;
    in.ScreenBackColor = core::ResolveSystemColor(mw.ScreenBackColor);
    in.GraphColor = tr.GraphColor;
    in.DisplayType = tr.DisplayType;
    in.SmithRenormShown = diagramPresence().SmithRenormShown;
    in.DispFStart = sg.DispFStart;
    in.DispFStop = sg.DispFStop;
    in.NPoints = m.NPoints;
    in.Freq = m.Freq;
    in.BorderList = m.BorderList;
    in.FreqTexts = {m.SweepType, m.FStart, m.FStop, sg.cUnit};
    in.SmithReLines = mw.ReSmithLines;
    in.SmithImLines = mw.ImSmithLines;
    in.rDivs = tr.rDivs;
    return in;
}

void PaintRectangularGrid(platform::Canvas& canvas, bool displaySettings, int sweepType,
                          const TraceSettings& tr, GridSettings& g, const GridInputs& in) {
    // Set before the early return, so the canvas has the background colour in its brush even when
    // no grid is drawn.
    canvas.Brush.Color = in.ScreenBackColor;
    if (!displaySettings || in.GridColor == clBtnFace) return;
    // The draw calls below receive g, so its flags must be current first. After the early return
    // above they keep their earlier values.
    g.YMarkingLShown = YMarkingShown(g.YGridMarkingL, tr);
    g.YMarkingRShown = YMarkingShown(g.YGridMarkingR, tr);
    switch (sweepType) {
    case 1:
        DrawLinearGrid(g.xDivs, g.yDivs, canvas, g, in);
        break;
    case 2:
        // The logarithmic grid takes its x divisions from LOGxDivs, the other two from xDivs.
        DrawLogGrid(g.LOGxDivs, g.yDivs, canvas, g, in);
        break;
    case 3:
        DrawListGrid(g.xDivs, g.yDivs, canvas, g, in);
        break;
    default:
        break;
    }
}

void PaintChartGrids(platform::Canvas& canvas, const DiagramPresence& shown, const GridSettings& g,
                     const GridInputs& in) {
    canvas.Brush.Color = in.ScreenBackColor;
    if (shown.SmithShown && in.SmithGridColor != clBtnFace) {
        DrawSmithOutline(canvas, g, in);
        if (g.ZGrid) DrawSmithZGrid(canvas, g, in);
        if (g.YGrid) DrawSmithYGrid(canvas, g, in);
    }
    if (shown.PolarShown && g.PolarGridColor != clBtnFace) DrawPolarGrid(canvas, g, in);
}

void RegisterGridFontSubstitutes() {
    const QString family = QString::fromLatin1(kSmithLabelFont);
    // A family that already has substitutes is left alone, so a repeated call adds nothing. The
    // names below are in order of preference.
    if (!QFont::substitutes(family).isEmpty()) return;
    QFont::insertSubstitutions(family, {QStringLiteral("Liberation Sans Narrow"),
                                        QStringLiteral("DejaVu Sans Condensed"),
                                        QStringLiteral("DejaVu Sans")});
}

} // namespace display
