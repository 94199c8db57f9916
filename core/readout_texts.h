#pragma once
// Readout and label texts: engineering prefixes, frequency, time and distance texts with a
// number of decimals chosen from the sweep span, the impedance readout of a reflection
// coefficient and the y-axis labels of the rectangular diagram.
//
// The settings these texts depend on belong to the settings and display subsystems; callers
// pass them in.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// A value split into a mantissa and an SI prefix of at most one character ("µ" is U+00B5).
struct TEngValue {
    double Mantissa = 0;
    std::string Prefix;
};

// The SI prefix of 10^(3k), k = -8..8: "y" ... "n", "µ", "m", "", "k", "M" ... "Y"; empty
// outside that range.
std::string_view SIPrefix(int k);

// Frequency units, index 0..3.
inline constexpr std::array<double, 4> UnitFactor = {1, 1e3, 1e6, 1e9};
inline constexpr std::array<std::string_view, 4> FreqUnitNames = {"Hz", "kHz", "MHz", "GHz"};
// Time units, index 0..5.
inline constexpr std::array<double, 6> TimeFactor = {1e-15, 1e-12, 1e-9, 1e-6, 1e-3, 1};
inline constexpr std::array<std::string_view, 6> TimeUnitNames = {"fs",      "ps", "ns",
                                                                  "\u00B5s", "ms", "s"};
// Distance units, index 0..4.
inline constexpr std::array<std::string_view, 5> DistanceUnit = {"nm", "\u00B5m", "mm", "m", "km"};
// Capacitance units, index 0..5 (micro written with the letter u).
inline constexpr std::array<std::string_view, 6> CapacitanceUnit = {"F",  "mF", "uF",
                                                                    "nF", "pF", "fF"};

// The prefix exponent of each display type 0..33, the base of the y-axis scale prefix.
inline constexpr std::array<int, 34> BasePrefix = {0,  0,  0,  -5, -5, -5, 0,  0,  -4, -4, -1, -1,
                                                   -1, -5, -3, -2, -2, -1, -5, -3, 0,  0,  0,  -5,
                                                   -5, 0,  0,  0,  -2, 0,  0,  -3, -5, -5};
// The highest prefix exponent of each display type 0..33: the unit lists of a trace's values
// offer the prefixes from BasePrefix up to this one, and a trace's YMult is its place in them.
inline constexpr std::array<int, 34> DisplayTypeExponentMax = {0, 0,  0, 2, 2, 2, 0,  0, 0, 0, 1, 1,
                                                               1, -2, 0, 1, 1, 1, -2, 0, 0, 0, 0, 2,
                                                               2, 0,  0, 0, 2, 0, 0,  1, 2, 2};

// X as mantissa below 1000 and prefix: 4.7e-9 gives 4.7 and "n", 1000 gives 1 and "k".
// 0 gives 0 and ""; |X| >= 1e27 keeps X without prefix; NaN gives NaN and " ".
TEngValue SplitEngPrefix(double X);

// The general text of the mantissa rounded to D significant digits, followed by the prefix.
std::string EngText(const TEngValue& V, int D);

// The time-axis label of point position X of a zero-span sweep, e.g. "1.5ms". msPerPoint is
// the time per point in ms (MsPerPoint in USB control mode 2, else TimerPeriodMs).
std::string TimeAxisText(double X, double msPerPoint);

// The sweep and readout settings a frequency text depends on.
struct FreqTextSettings {
    int SweepType = 1; // 1 linear
    double FStart = 0; // Hz
    double FStop = 0;  // Hz
    int cUnit = 0;     // readout frequency unit index 0..3
};

// F (Hz) in the readout unit: for a linear sweep with as many decimals as the step of a
// 1024-point grid over the span needs ("%W.Df", W = D + 5), otherwise 4 significant digits;
// followed by the unit name. A 1 MHz to 2 MHz sweep in MHz gives "   1.500MHz" for 1.5 MHz.
std::string FreqText(double F, const FreqTextSettings& s);
// As FreqText with two decimals fewer (at least none) in the linear case.
std::string FreqTextShort(double F, const FreqTextSettings& s);

// The time-domain settings a time and distance text depends on.
struct TimeTextSettings {
    double TStart = 0;              // s
    double TStop = 0;               // s
    int TimeUnit = 0;               // index 0..5
    double ShorteningFactor = 0.66; // velocity factor of the line
    double ShorteningFactorMultiplier = 1;
};

// T (s) in the time unit with decimals from the span, then " = " and the distance the wave
// travels in that time on the line, 3 significant digits, in nm ... km.
std::string TimeDistanceText(double T, const TimeTextSettings& s);

// The readout of a reflection coefficient G = GRe + jGIm at Freq (Hz) against 50 ohms:
// " => Z =   30.00+i  40.00 Ohm  =   83.33 Ohm ||   -2.55 nF" for G = 0.5j at 1 MHz.
// At Freq = 0 there is no parallel capacitance and the last field reads "    n/a".
std::string ImpedanceReadout(double GRe, double GIm, double Freq);

// What the y-axis labels of one trace depend on.
struct YAxisTrace {
    int DisplayType = 0; // 0..33
    int YMult = 0;       // prefix exponent relative to the display type's base
    double YRefPos = 0;  // reference position in divisions
    double YPerDiv = 1;
    double YRefLevel = 0;
    std::string Unit = "dB"; // at most 16 characters
};

struct YAxisLabelSettings {
    int yDivs = 10;
    int YGridMarkingL = 0;            // trace 1..6 written at the left axis, 0 for none
    int YGridMarkingR = 0;            // the same at the right axis
    std::array<YAxisTrace, 7> Traces; // index 1..6
};

// Sizes both label lists to yDivs + 1 entries (label 0 at the top grid line) and fills the
// list of each axis that shows a trace's scale. An axis whose trace or display type is out
// of range keeps its labels.
void BuildYAxisLabels(const YAxisLabelSettings& s, std::vector<std::string>& GridMarkTexts1,
                      std::vector<std::string>& GridMarkTexts2);

} // namespace core
