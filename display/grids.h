#pragma once
// The diagram grids: the rectangular grid of the three sweep types (linear with fixed or
// adapting divisions, logarithmic, listed) with its frequency and y-axis labels; the Smith
// chart outline with its VSWR circles, the impedance and the admittance grid with their value
// labels; the polar grid with rings, spokes and angle labels; and the drawer of a marker
// caption image. Every routine draws onto the canvas it is given, for a diagram of the size
// the inputs name, and reads nothing else.

#include "core/instrument_routines.h"
#include "core/readout_texts.h"
#include "display/trace_model.h"
#include "platform/canvas.h"

#include <span>
#include <string>
#include <vector>

namespace core {
class CommonSettings;
} // namespace core

namespace display {

// The system button-face colour: as a grid colour it means "no grid".
inline constexpr TColor clBtnFace = 0xFF00000F;

// The grid settings (dialog: grid options). GridColor, SmithGridColor and the Smith line
// values belong to the main window (core::mainWindow()); rDivs to the trace model.
struct GridSettings {
    int GridLineWidth = 1;        // pen width of every grid line
    bool HGrid = true;            // horizontal lines ("Y-Grid")
    bool VGrid = true;            // vertical lines ("X-Grid")
    int xDivs = 10;               // vertical divisions of linear and listed sweeps
    int yDivs = 10;               // horizontal divisions
    int LOGxDivs = 10;            // 1 no grid, 2 decade lines, 10 decade and sub-decade lines
    bool FREQADAPTEDGRID = false; // linear sweeps: lines at rounded frequencies
    bool FGridMarkings = false;   // frequency labels at the vertical lines
    int YGridMarkingL = 0;        // trace 1..6 whose values label the left side; 0 none
    int YGridMarkingR = 0;        // the same on the right
    int YTopMarking = 0;          // top label: 0 none, 1 trace name, 2 value
    int YMarkingColor = 0;        // y labels in 0 the grid colour, 1 the trace colour

    TColor SmithYGridColor = clBlack; // admittance grid and its labels
    TColor SmithRGridColor = clBlue;  // VSWR circles
    bool ZGrid = true;                // impedance grid
    bool YGrid = false;               // admittance grid
    bool CGrid = false;               // VSWR circles
    bool SmithMarkings = false;       // Smith grid value labels
    int SmithMarkingType = 0;         // 0 normalized, 1 ohms / millisiemens
    std::vector<double> SmithVSWRCircles;

    TColor PolarGridColor = clBlack;
    bool PolarRGrid = true;   // rings
    bool PolarPhiGrid = true; // spokes
    int phiDivs = 8;          // number of spokes
    int PolarPhiMarkings = 2; // spoke labels: 0 none, 1 polar, 2 RADAR, 3 automatic

    bool RefCircleThere = false; // reference circle on the Smith and polar charts
    double RefCircR = 0.5;       // its radius relative to the outer circle
    TColor RefCircColor = clRed;

    // Label lists, rebuilt by their owners: the Smith grid labels from the line values,
    // the y-axis labels (yDivs + 1 texts each, entry i at the i-th line from the top).
    core::SmithGridLabels SmithLabels;
    std::vector<std::string> GridMarkTexts1, GridMarkTexts2;

    // Set by the background paint just before the rectangular grid is drawn: the side's
    // trace is enabled and has a rectangular display type.
    bool YMarkingLShown = false;
    bool YMarkingRShown = false;
};

// The grid settings of the program.
GridSettings& gridSettings();

// Binds the grid keys of the common settings file to g.
void RegisterGridSettings(core::CommonSettings& c, GridSettings& g = gridSettings());

// What the grids read besides their settings: the diagram, colours, traces and sweep.
struct GridInputs {
    int W = 0; // width of the diagram paint box the grid lies behind
    int H = 0; // its height
    TColor GridColor = clBlack;
    TColor SmithGridColor = clBlack;
    TColor ScreenBackColor = 0xFFFFFF;
    PerTrace<TColor> GraphColor{};
    PerTrace<int> DisplayType{};
    bool SmithRenormShown = false; // labels are then always normalized
    double DispFStart = 0, DispFStop = 0;
    int NPoints = 0;
    std::span<const double> Freq;
    std::span<const int> BorderList; // listed sweeps: last point of every segment but the last
    core::FreqTextSettings FreqTexts;
    std::span<const double> SmithReLines; // normalized resistances (and conductances)
    std::span<const double> SmithImLines; // normalized reactances (and susceptances)
    int rDivs = 5;
};

// The caption image metrics of the marker captions.
struct CaptionMetrics {
    int MarkerSize = 10;
    int CaptionWidth = 10;
    int CaptionHeight = 22;
    int CaptionPenWidth = 1;
    int CaptionTextTop = -1;
};

// The font the Smith grid labels are written in, and the family it stands for on a system
// without it.
inline constexpr const char* kSmithLabelFont = "Arial Narrow";
inline constexpr int kSmithLabelFontSize = 8;

// ---- Pure geometry ------------------------------------------------------------------------------

// The step of the adapting frequency grid over a..b (a < b): 10^Round(log10(b - a)) / 10,
// doubled when more than ten steps would fit. 0 for an empty or unusable span.
double AdaptingGridStep(double a, double b);

// The end of polar spoke k of phiDivs in a chart of width W.
platform::TPoint PolarSpokeEnd(int k, int phiDivs, int W);

// Spoke labels: the polar angle (counter-clockwise from the right) and the RADAR bearing
// (clockwise from the top) of spoke k, each followed by "°"; the automatic label follows the
// last trace (enabled or not) with display type 23 (polar) or 24, 25 (RADAR), "" without one.
std::string PolarAngleText(int k, int phiDivs);
std::string RadarAngleText(int k, int phiDivs);
std::string AutoAngleText(int k, int phiDivs, const PerTrace<int>& displayType);

// The diameter in pixels of the VSWR circle of v in a chart of width W; 0 when v is no VSWR
// (1 or less, not a number, infinite).
int VSWRCircleDiameter(double v, int W);

// ---- Rectangular grids (sizes of PaintBox1) --------------------------------------------------

void DrawLinearGrid(int xDivs, int yDivs, platform::Canvas& canvas, const GridSettings& g,
                    const GridInputs& in);
void DrawLogGrid(int LOGxDivs, int yDivs, platform::Canvas& canvas, const GridSettings& g,
                 const GridInputs& in);
void DrawListGrid(int xDivs, int yDivs, platform::Canvas& canvas, const GridSettings& g,
                  const GridInputs& in);
void DrawYGridAndFrame(int xDivs, int yDivs, platform::Canvas& canvas, const GridSettings& g,
                       const GridInputs& in);
void DrawLinearXGrid(int xDivs, platform::Canvas& canvas, const GridSettings& g,
                     const GridInputs& in);

// ---- Smith and polar grids (width of PaintBox2) ------------------------------------------------

void DrawSmithOutline(platform::Canvas& canvas, const GridSettings& g, const GridInputs& in);
void DrawSmithZGrid(platform::Canvas& canvas, const GridSettings& g, const GridInputs& in);
void DrawSmithYGrid(platform::Canvas& canvas, const GridSettings& g, const GridInputs& in);
void DrawPolarGrid(platform::Canvas& canvas, const GridSettings& g, const GridInputs& in);

// ---- Marker captions ------------------------------------------------------------------------

// Paints text over a downward triangle onto a caption image of the metrics' size.
void DrawMarkerCaption(const std::string& text, platform::Canvas& canvas,
                       const CaptionMetrics& metrics, TColor screenBackColor);

} // namespace display
