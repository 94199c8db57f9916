#pragma once
// What lies behind the two diagrams: the rectangular grid for the sweep type behind PaintBox1
// and the Smith or polar grid behind PaintBox2, drawn with the size of the diagram they lie
// behind, and the choices the background paints make (which grids, which y labels).

#include "display/grids.h"
#include "display/rect_plot.h"

namespace display {

// The y labels of a side are shown: its trace (1..6) is enabled and has a rectangular
// display type (none of 1, 22..26).
bool YMarkingShown(int trace, const TraceSettings& tr);

// The grid inputs of a diagram of w x h pixels from the program's sweep, traces, colours and
// the presence flags of the last redraw.
GridInputs CurrentGridInputs(int w, int h);

// The rectangular grid for the sweep type (1 linear, 2 logarithmic, 3 listed) when a
// rectangular diagram is shown and the grid colour is not "no grid"; sets the y-label flags
// of g first.
void PaintRectangularGrid(platform::Canvas& canvas, bool displaySettings, int sweepType,
                          const TraceSettings& tr, GridSettings& g, const GridInputs& in);

// The Smith grids when a Smith chart is shown, the polar grid when a polar display is shown,
// each unless its colour is "no grid".
void PaintChartGrids(platform::Canvas& canvas, const DiagramPresence& shown, const GridSettings& g,
                     const GridInputs& in);

// Lets the fonts the grids name fall back to the families this system has ("Arial Narrow"
// to a narrow sans family). Called once before the first paint.
void RegisterGridFontSubstitutes();

} // namespace display
