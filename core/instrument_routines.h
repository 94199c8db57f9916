#pragma once
// Small shared decisions about the instrument, the sweep timing, the signal paths and the
// calibration scheme. Values owned elsewhere come in as parameters.

#include "core/complex.h"
#include "core/instrument_settings.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace core {

inline constexpr std::array<int, 13> SampleRates = {300,   900,   3000,  6000,  9000,  11025, 16000,
                                                    22050, 32000, 44100, 48000, 96000, 192000};
// PreMultFactors: core/instrument_settings.h.
inline constexpr core::TComplex ZeroComplex{0.0, 0.0};

// Written by SetPathControlBits.
struct PathControlState {
    int SwitchRefl = 16;
    int SwitchTrans = 0;
    bool ReflSwitchBit = true;
    bool TransSwitchBit = false;
    int ExtraPortBits = 0; // further port bits added to both path values
};

PathControlState& pathControl();

// The USB vendor identifiers the instrument's USB stack uses.
inline constexpr std::array<uint16_t, 2> kSupportedVendorIDs = {0x20A0, 0x16C0};

// One of kSupportedVendorIDs.
bool IsSupportedVendorID(uint16_t vid);

// 1, 2, 4 or 8 for the lowest set bit among bits 0 to 3; 0 when none is set.
int LowestBit(int mask);

double Scale48kTo40k(double x);

// Index of rate in SampleRates (the last equal entry), -1 when absent.
int SampleRateIndex(int rate);

// Index of m among PreMultFactors 0 to 8 (exact, last match), -1 when absent.
int PreMultIndex(double m);

// The AM depth the signal generator sends for the depth entered (percent): with m = entered /
// 100, 100 x 2m / (m + 1); 100 % gives 100 %, 50 % gives 66.67 %.
double AMDepthOf(double modAMi);

// Milliseconds per point for a sweep-time slider position (0 to 400). controlMode 2 (USB)
// rounds to the instrument's timing codes, with usbMinTimerMult the fastest; below 2
// (parallel port) whole milliseconds; any other mode gives 0.
double SliderToTimePerPoint(int pos, int controlMode, int usbMinTimerMult);

// The first position whose time per point reaches t; 400 when none does.
int TimePerPointToSlider(double t, int controlMode, int usbMinTimerMult);

// Switch values for the reflection and transmission paths, from the operating mode and the
// polarity of the path control (controlS11S21, set for "S11 = high"; the external bridge of
// mode 1 uses the other level). Whoever changes ControlS11S21 or the mode calls this, or
// reflection and transmission are sent swapped.
void SetPathControlBits(int zelkMode, bool controlS11S21);

// Trace-source codes 27 to 32 are the six custom expression traces.
bool IsCustomTraceType(int code);

// arr[first .. first + count - 1] := 0; the part outside the array is left out.
void ClearComplexRange(TComplexArray& arr, int first, int count);

// The Smith chart's grid labels: per resistance circle and per reactance arc the normalised
// value, the ohm value (Z0 = 50) and the conductance in mS, each cut to two significant
// digits; the reactance texts in ohm and mS start with "i".
struct SmithGridLabels {
    std::vector<std::string> ReNorm, ReOhm, ReMS;
    std::vector<std::string> ImNorm, ImOhm, ImMS;
};
SmithGridLabels BuildSmithGridLabels(const std::vector<double>& resistanceCircles,
                                     const std::vector<double>& reactanceArcs);

} // namespace core
