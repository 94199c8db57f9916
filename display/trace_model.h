#pragma once
// The six traces: their per-trace settings with keys and initial values, the source-code and
// display-type tables, the display buffers the trace computation fills, and the small
// routines around them. A trace is a source (which complex data: a measured S-parameter, a
// memory, a derived ratio, a custom expression, a three-port term, a plot data space, a time-
// domain or gated result) and a display type (how each complex point becomes a value).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/complex.h"
#include "core/trace_basics.h"

namespace core {
class CommonSettings;
} // namespace core

namespace display {

using core::kTraceCount;
inline constexpr int kTraceSourceCount = 45; // codes 0..44 are trace sources
inline constexpr int kDisplayTypeCount = 34; // codes 0..33

// Source codes (equal to the data-space block numbers for 0..44).
inline constexpr int kSourceS21 = 0;
inline constexpr int kSourceS11 = 1;
inline constexpr int kSourceS12 = 2;
inline constexpr int kSourceS22 = 3;
inline constexpr int kSourceMem1 = 4; // Mem1..Mem4 are 4..7
inline constexpr int kSourceUnitarity = 8;
inline constexpr int kSourceMem3ByMem4 = 9;
inline constexpr int kSourceS21ByMem3 = 10;
inline constexpr int kSourceS11ByMem4 = 11;
inline constexpr int kSourceFirstPlot = 23;   // Plot1..Plot4 are 23..26
inline constexpr int kSourceFirstCustom = 27; // Custom1..Custom6 are 27..32
inline constexpr int kSourceTimeBase = 32;    // time-domain result of trace n is 32 + n
inline constexpr int kSourceGatedBase = 38;   // gated result of trace n is 38 + n
inline constexpr int kBlockAveraging = 45;    // no trace source
inline constexpr int kBlockNoise = 46;        // no trace source

// Display-type codes that the code refers to by name.
inline constexpr int kTypeDB = 0;
inline constexpr int kTypeSmith = 1;
inline constexpr int kTypeSmithRenormalized = 22;
inline constexpr int kTypePolar = 23;
inline constexpr int kTypeRadarMag = 24;
inline constexpr int kTypeRadarDB = 25;
inline constexpr int kTypeLCRMeter = 26;

// Colours and per-trace arrays (core/trace_basics.h).
using core::clBlack;
using core::clBlue;
using core::clFuchsia;
using core::clLime;
using core::clRed;
using core::clYellow;
using core::PerTrace;
using core::TColor;

struct TraceSettings {
    PerTrace<bool> TraceEnabled{};  // bit n-1 of "NumGraphs="
    PerTrace<int> TraceType{};      // source code
    PerTrace<int> DisplayType{};    // display-type code
    PerTrace<TColor> GraphColor{};  // pen colour
    PerTrace<double> YPerDiv{};     // value per vertical division
    PerTrace<double> YRefPos{};     // reference position, divisions from the bottom
    PerTrace<double> YRefLevel{};   // value at the reference position (centre on polar)
    PerTrace<int> YMult{};          // SI prefix index of the scale, -8..8
    PerTrace<int> DoSmooth{};       // smoothing setting, 0 = off
    PerTrace<bool> EnableMarkers{}; // bit n-1 of "EnableMarkers="
    PerTrace<double> AngStart{};    // radians, first point of a RADAR plot
    PerTrace<double> AngStop{};     // radians, last point of a RADAR plot
    PerTrace<int> FFTSource{};      // block the time-domain transform reads (0..7, 27..32)
    PerTrace<int> FFTWindow{};      // window 0..4
    PerTrace<bool> FFT_TPF{};       // true lowpass, false bandpass
    PerTrace<int> FFTMode{};        // transform mode 0..5
    PerTrace<bool> GateOn{};        // time gate applied

    int TraceLineWidth = 1;                // 1..9
    double TStart = 0.0;                   // seconds
    double TStop = 1e-9;                   // seconds
    int TimeUnit = 2;                      // 0 fs, 1 ps, 2 ns, 3 µs, 4 ms, 5 s
    double GateStart = 0.0;                // seconds
    double GateStop = 0.0;                 // seconds
    double ShorteningFactor = 0.66;        // velocity factor
    double ShorteningFactorMultiplier = 1; // 1, or 0.5 for one-way lengths ("/2")
    int TimeLowF = 0;                      // 0 DC extrapolated below 25 kHz, 1 data as measured
    int TimeImpulsNorm = 0;                // 0 normalised to the impulse height, 1 unnormalised
    double RealZ0 = 50.0;                  // ohms, reference of "Smith renormalized"
    double ImagZ0 = 0.0;                   // ohms
    int rDivs = 5;                         // radial divisions of polar and RADAR plots

    // Names of the trace sources 0..44; the custom sources take the captions of their
    // expressions (SetTraceSourceShortName).
    std::array<std::string, kTraceSourceCount> TraceSourceNames;
    std::array<std::string, kTraceSourceCount> TraceSourceShortNames;
};

// The settings a new installation starts with.
TraceSettings InitialTraceSettings();

// The trace settings of the program (initially InitialTraceSettings()).
TraceSettings& traces();

// The display buffers, reused for every trace in turn: they hold the trace being computed.
struct TraceBuffers {
    core::TFloatArray TraceValues; // one value per point
    core::TComplexArray TraceBufA; // chart position per point (types 22..25)
    core::TComplexArray TraceBufB; // readout value per point (types 23..25)
    // Set while the data spaces or plot data spaces are re-sized or re-interpolated; every
    // trace computation then returns at once without touching the buffers.
    bool TraceDataBusy = false;
};

TraceBuffers& traceBuffers();

// ---- Name tables ----------------------------------------------------------------------------

// Initial long and short names of a trace source (code 0..44); "" for other codes.
std::string_view InitialTraceSourceName(int code);
std::string_view InitialTraceSourceShortName(int code);

// The current names of a trace source; "" for codes outside 0..44.
const std::string& TraceSourceName(int code);
const std::string& TraceSourceShortName(int code);

// Sets the short name of a source, cut to its table width of 8 characters.
void SetTraceSourceShortName(int code, std::string_view name);

// Display-type names, short names and units (code 0..33; "" for other codes).
std::string_view DisplayTypeName(int type);
std::string_view DisplayTypeShortName(int type);
std::string_view DisplayTypeUnit(int type);

// The first count characters (not bytes) of a UTF-8 text.
std::string CutToCharacters(std::string_view text, int count);

// ---- Code checks ----------------------------------------------------------------------------

// True when trace (1..6) may show source code: 0..32, or its own time-domain (32 + trace)
// or gated (38 + trace) block.
bool IsValidTraceSource(int trace, int code);
bool IsValidDisplayType(int type);
// Sources of the time-domain transform: 0..7 and 27..32.
bool IsValidFFTSource(int code);
// The only time-domain and gated sources trace (1..6) can show: its own blocks.
inline constexpr int TimeDomainSourceOf(int trace) {
    return kSourceTimeBase + trace;
}
inline constexpr int GatedSourceOf(int trace) {
    return kSourceGatedBase + trace;
}
// Display types drawn on the polar paint box: 1 and 22..25.
bool IsPolarDisplayType(int type);

// ---- Routines ---------------------------------------------------------------------------------

// Sets the length of the three display buffers to n (kept values stay, new ones are zero).
void SetTraceBufferLengths(int n);
// The same for the current point count.
void SetTraceBufferLengths();

// Angle in degrees of the fractional point position pos on the RADAR plot of count points
// that runs from angStart to angStop (radians).
double TraceAngleAt(double angStart, double angStop, int count, double pos);
// The same for trace 1..6 with its own angles; 0 for another trace number.
double TraceAngleAt(int trace, int count, double pos);

// Colour of a calibration-state indicator: index = 1·(forward calibrated) + 2·(reverse
// calibrated). rfIv: the analyzer runs in RF-IV operation, where one path is enough.
TColor CalStateColor(int index, TColor defaultColor, bool rfIv);
// The same in the current operation.
TColor CalStateColor(int index, TColor defaultColor);

// ---- Settings keys --------------------------------------------------------------------------

// Binds the trace model's keys of the common settings file to s: reference impedance, time
// domain, custom-trace captions, shown traces, colours, line width, display types, sources,
// polar rings and angles, vertical scales and smoothing. A value that indexes a table or a
// data space is taken only when it is valid; a YPerDiv of 0 reads as 1.
void RegisterTraceSettings(core::CommonSettings& c, TraceSettings& s = traces());

// The six flags as the bits of an integer (bit n - 1 for trace n).
int TraceBits(const PerTrace<bool>& flags);

} // namespace display
