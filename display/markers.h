#pragma once
// The twelve marker slots shared by the six traces, their kind codes, the shared marker
// settings with their keys, and the conversions between point indexes, frequencies, axis
// fractions, pixel columns, seconds and RADAR angles that all marker code uses.
//
// A marker is a position on the common axis: a frequency in hertz for the frequency kinds
// (a fractional point index when the shown span is zero on a non-listed sweep), a time in
// seconds for the time kinds, an angle in degrees for the RADAR kinds.

#include "core/complex.h"
#include "display/trace_model.h"

#include <array>
#include <span>
#include <string>

namespace core {
class CommonSettings;
class SettingsReader;
class SettingsWriter;
} // namespace core

namespace display {

inline constexpr int kMarkerCount = 12;

// Kind codes (MarkerType).
inline constexpr int kMarkerNormal = 0;
inline constexpr int kMarkerMax = 2;
inline constexpr int kMarkerDelta = 3;
inline constexpr int kMarkerMin = 4;
inline constexpr int kMarkerZeroCrossing = 5;
inline constexpr int kMarkerBandpassLeft = 21;
inline constexpr int kMarkerBandpassRight = 22;
inline constexpr int kMarkerBandpassCentre = 23;
inline constexpr int kMarkerMaxLeftDown = 24;
inline constexpr int kMarkerMaxRightDown = 25;
inline constexpr int kMarkerBandstopLeft = 31;
inline constexpr int kMarkerBandstopRight = 32;
inline constexpr int kMarkerBandstopCentre = 33;
inline constexpr int kMarkerMinLeftUp = 34;
inline constexpr int kMarkerMinRightUp = 35;
inline constexpr int kMarkerAbsLeft = 36;
inline constexpr int kMarkerAbsRight = 37;
inline constexpr int kMarkerTime = 100;
inline constexpr int kMarkerTimeMax = 102;
inline constexpr int kMarkerTimeDelta = 103;
inline constexpr int kMarkerRadar = 200;
inline constexpr int kMarkerRadarMax = 202;
inline constexpr int kMarkerRadarDelta = 203;
inline constexpr int kMarkerRadarMin = 204;
inline constexpr int kMarkerOpeningLeft = 221;
inline constexpr int kMarkerOpeningRight = 222;
inline constexpr int kMarkerOpeningCentre = 223;

// One of the codes above.
bool IsMarkerKind(int code);
// Codes up to 50 are frequency markers, 100..199 time markers, 200 and above RADAR markers.
inline constexpr bool IsFrequencyMarkerKind(int code) {
    return code <= 50;
}
inline constexpr bool IsTimeMarkerKind(int code) {
    return code >= 100 && code < 200;
}
inline constexpr bool IsRadarMarkerKind(int code) {
    return code >= 200;
}
// Placed by the user (normal and delta kinds); the others are searched on every redraw.
bool IsUserPlacedMarkerKind(int code);

// A per-slot array indexed by the marker number 1..12 (element 0 unused).
template <class T> using PerMarker = std::array<T, kMarkerCount + 1>;
// Per trace 0..6 (row 0: the marker's header) and slot 1..12.
template <class T> using PerTraceMarker = std::array<PerMarker<T>, kTraceCount + 1>;

struct MarkerState {
    // -- the slots
    PerMarker<bool> MarkerActive{};
    PerMarker<int> MarkerType{};
    PerMarker<double> MarkerPos{};  // Hz, point index, s or degrees (see above)
    PerMarker<double> MarkerRelX{}; // x where added, as a fraction of the diagram's width

    // -- results of the last redraw, per trace and slot
    PerTraceMarker<std::string> MarkerText;
    PerTraceMarker<std::string> MarkerExtText;
    PerTraceMarker<double> MarkerValue{};  // as plotted (imaginary part on the circular charts)
    PerTraceMarker<double> MarkerValueX{}; // real part of the plotted point (circular charts)
    PerTraceMarker<core::TComplex> MarkerSValue{};

    // -- shared settings
    int RefMarker = 0;
    int TRefMarker = 0;
    int PhiRefMarker = 0;
    bool IsRefMarker = false;
    bool IsRefPhiMarker = false;
    double MarkerBWLevel = 0;
    std::string MarkerBWLevelStr;
    double MarkerBNLevel = 0;
    std::string MarkerBNLevelStr;
    double MarkerDownLLevel = 0;
    double MarkerDownRLevel = 0;
    double MarkerUpLLevel = 0;
    double MarkerUpRLevel = 0;
    double MarkerAbsLevel = 0;
    int MarkerDPI = 0; // pixel density the caption sizes were set for; 0 the screen's
    int LevelTrace = 0;
    // Per level kind 1..7: bandpass, left down, right down, bandstop, left up, right up,
    // absolute.
    std::array<int, 8> LevelTraceChoice{0, 1, 1, 1, 1, 1, 1, 1};
    int TrackingMarker = -1;
    int ClickedMarker = 0;
    int MouseDownX = 0;
    int MouseDownY = 0;
    int MarkerToAxisRequest = -1; // 1 start, 2 stop, 3 centre, -1 none
    double MarkerToAxisFreq = 0;
    // Character codes of the marker symbols (marker dialog).
    int MaxChar = 4;
    int MinChar = 2;
    int LeftChar = 27;
    int RightChar = 26;
};

// The marker state of the program.
MarkerState& markers();

// The marker keys of the common settings file, in their order; the reader takes what is
// present and valid and leaves the rest (a slot with an unknown kind code stays free; a
// reference number outside 0..12 is not taken).
void WriteMarkerKeys(core::SettingsWriter& w, const MarkerState& s);
void ReadMarkerKeys(core::SettingsReader& r, MarkerState& s);

// Binds the marker keys of the common settings file to s: the marker block above as one run,
// and the four symbol characters (the reader keeps their low 8 bits).
void RegisterMarkerSettings(core::CommonSettings& c, MarkerState& s = markers());

// ---- Conversions ------------------------------------------------------------------------------

// What the conversions read: the sweep grid, the shown slice and the diagram's width.
struct SweepAxis {
    int NPoints = 0;
    std::span<const double> Freq; // NPoints frequencies, Hz
    int SweepType = 1;            // 1 linear, 2 logarithmic, 3 listed
    double FStart = 0, FStop = 0; // Hz
    bool Brix = false;            // the Brix hardware is driven (InstrumentKind = -1)
    double fScale = 1, fOffset = 0;
    double DispFStart = 0, DispFStop = 0; // Hz, edges of the shown axis
    int ZoomFirstPoint = 0;
    int NPointsDisplay = 0;
    bool InZoom = false;
    int Width = 0;            // of the rectangular diagram
    bool USBControl = true;   // ControlMode = 2
    double MsPerPoint = 1;    // USB sweeps
    double TimerPeriodMs = 1; // parallel-port sweeps
    // The shown span is zero on a non-listed sweep: positions are point indexes.
    bool ZeroSpan() const { return SweepType != 3 && DispFStart == DispFStop; }
};

// The axis of the program's current sweep, zoom and diagram (Width: see SetDiagramWidth).
SweepAxis CurrentSweepAxis();
// The width of the rectangular diagram the conversions use (the main window keeps it).
void SetDiagramWidth(int w);

double PointToFrequency(const SweepAxis& a, double x);
double FrequencyToPoint(const SweepAxis& a, double f);
double FrequencyToDisplayPoint(const SweepAxis& a, double f);
// Plot data space points carry their own frequencies; -1 for an empty space.
double FrequencyToPlotPoint(const SweepAxis& a, std::span<const double> plotFreqs, double f);
double FractionToFrequency(const SweepAxis& a, double x);
double FrequencyToFraction(const SweepAxis& a, double f);
int FrequencyToPixelX(const SweepAxis& a, double f);
double PointToSeconds(const SweepAxis& a, double x);
// Bearing in degrees of a pixel offset (dx to the right, dy upwards): 0 up, 90 right,
// 0 <= result < 360.
double PixelAngle(int dx, int dy);
// RADAR angle (degrees) to the fractional point index of a trace running from angStart to
// angStop (radians) over nPoints points.
double AngleToPoint(double angStart, double angStop, int nPoints, double angle);

// The same on the program's state; FrequencyToPlotPoint takes plot space p = 0..3,
// AngleToPoint trace t = 1..6.
double PointToFrequency(double x);
double FrequencyToPoint(double f);
double FrequencyToDisplayPoint(double f);
double FrequencyToPlotPoint(int p, double f);
double FractionToFrequency(double x);
double FrequencyToFraction(double f);
int FrequencyToPixelX(double f);
double PointToSeconds(double x);
double AngleToPoint(int t, double angle);

} // namespace display
