#pragma once
// Trace values: how each complex point of a trace's source becomes what is drawn - a real
// value per point for the rectangular diagram, or a position on the unit-radius chart and a
// readout value per point for the polar display types. The Compute* functions work on arrays
// passed in; the Calc* routines apply them to trace n (1..6) with the program's data and fill
// the display buffers (traceBuffers()).
//
// Values with meaning: -200 is the value of a dB type for a zero or failed logarithm; 1e30 is
// the value of a point whose arithmetic fails (division by zero, overflow, an invalid
// operation) in the types that guard their arithmetic.

#include "core/complex.h"
#include "engine/measurement_data.h"

namespace display {

inline constexpr double kFailedValue = 1e30;
inline constexpr double kZeroDB = -200.0;

// What the display types read besides the points.
struct TraceValueContext {
    bool SpectrumAnalyzer = false; // spectrum-analyzer operation: the level offsets apply
    double SA_Offset_dB = 0.0;     // added to the dB types
    double SA_Offset_Lin = 1.0;    // multiplies real part, imaginary part and magnitude
    double MsPerPoint = 1.0;       // point period of the frequency-meter types, ms
    double FMeterBaseFreq = 0.0;   // hertz, added by the frequency-meter types
    double FStop = 0.0;            // hertz, divides the last point of type 8
};

// The context of the current operation (mode, offsets, sweep timing, stop frequency).
TraceValueContext CurrentTraceValueContext();

// Values of display type `type` for the n points s[] at frequencies f[] (hertz) into tv[]
// (n elements). Types without scalar values (1, 22..26, and codes outside 0..33) leave tv as
// it is.
void ComputeTraceValues(int type, const core::TComplex* s, const double* f, int n,
                        const TraceValueContext& ctx, double* tv);

// The same for the points of a plot data space, which carry their own frequency. Returns the
// number of values (n; 1 for group delay and dFreq with one point, which compute nothing).
int ComputePlotTraceValues(int type, const engine::TMemPoint* points, int n,
                           const TraceValueContext& ctx, double* tv);

// Recomputes derived source block `code` (8..11) of the data spaces (blocks of nPoints
// values) from its operands; other codes do nothing. False when the data spaces are too short.
bool ComputeDerivedSource(int code, core::TComplexArray& dataSpaces, int nPoints);

// Renormalises a reflection coefficient against 50 ohms to the reference impedance zref, and
// back. A conversion whose arithmetic fails gives 1e30 + j1e30.
core::TComplex RenormalizeReflection(core::TComplex g, core::TComplex zref);
core::TComplex DenormalizeReflection(core::TComplex g, core::TComplex zref);

// The radial scale of a polar or RADAR plot: radius 1 is rDivs·perDiv above refLevel.
struct ChartScale {
    double RefLevel = 0.0;
    double PerDiv = 1.0;
    int RDivs = 5;
};

// Chart points of the polar display types, for n points (values or plot points).
void ComputeSmithRenPoints(const core::TComplex* s, int n, core::TComplex zref,
                           core::TComplex* bufA);
void ComputePolarPoints(const core::TComplex* s, int n, const ChartScale& scale,
                        core::TComplex* bufA, core::TComplex* bufB);
// RADAR: dB false magnitude, true dB; linFactor multiplies the magnitude (SA_Offset_Lin in
// spectrum-analyzer operation, else 1); the points run from angStart to angStop (radians).
void ComputeRadarPoints(bool dB, const core::TComplex* s, int n, double linFactor,
                        const ChartScale& scale, double angStart, double angStop,
                        core::TComplex* bufA, core::TComplex* bufB);

// ---- Approximate values for drawing ------------------------------------------------------------

// The values of display type 0 (dB) in double arithmetic, several times faster than the
// extended logarithm of ComputeTraceValues and at most ApproxDBError(v, offset) away from its
// value v; NaN for a point that has no approximation (|S|² zero, subnormal, beyond the double
// range or not a number), whose value is then to be computed exactly. offset is added as
// ComputeTraceValues adds it (SA_Offset_dB in spectrum-analyzer operation, else 0).
void ComputeApproxDB(const core::TComplex* s, int n, double offset, double* tv);
// A bound well above the error of those steps (a few units in the last place of v and of the
// squared magnitude's rounding): the drawing only needs to know which rows might be off, so
// the margin costs nothing but an exact value now and then.
inline double ApproxDBError(double v, double offset) {
    return 1e-12 * (1 + (v < 0 ? -v : v) + (offset < 0 ? -offset : offset));
}

// The points of trace n whose values may be drawn from ComputeApproxDB: display type 0, no
// smoothing, not TraceDataBusy, a data-space source (a derived source recomputed first, as
// CalcTraceValues does). nullptr when any of these does not hold; TraceValues is not touched.
const core::TComplex* ApproxTracePoints(int n);

// ---- Routines on trace n (1..6) and the display buffers ----------------------------------------

// Fills TraceValues from the trace's data-space block (derived sources recomputed first;
// smoothing applied when set). Nothing while TraceDataBusy is set.
void CalcTraceValues(int n);
// The same from the trace's plot data space (sources 23..26); the number of values, or -1
// while TraceDataBusy is set (0 for a trace whose source is no plot data space).
int CalcPlotTraceValues(int n);

// Chart points of display types 22..25 from the trace's data-space block.
void CalcSmithRenPoints(int n);
void CalcPolarPoints(int n);
void CalcRadarMagPoints(int n);
void CalcRadarDBPoints(int n);
// The same from plot data space k (0..3); nothing for an empty one.
void CalcPlotSmithRenPoints(int n, int k);
void CalcPlotPolarPoints(int n, int k);
void CalcPlotRadarMagPoints(int n, int k);
void CalcPlotRadarDBPoints(int n, int k);

} // namespace display
