#pragma once
// Small shared decisions about the instrument, the sweep timing, the signal paths and the
// calibration scheme. Values owned elsewhere come in as parameters.

#include <array>
#include <cstdint>
#include <span>

namespace core {

inline constexpr std::array<int, 13> SampleRates = {300,   900,   3000,  6000,  9000,  11025, 16000,
                                                    22050, 32000, 44100, 48000, 96000, 192000};
inline constexpr std::array<double, 11> PreMultFactors = {2, 3,    3.125, 4, 5, 5.3125,
                                                          6, 6.25, 8,     1, 1};
inline constexpr std::array<int, 16> CalSchemeTable = {0, 1, 2, 3, 4, 4, 5, 5,
                                                       6, 7, 6, 7, 8, 8, 8, 8};

// Written by SetPathControlBits and SelectCalTermSources.
struct PathControlState {
    int SwitchRefl = 16;
    int SwitchTrans = 0;
    bool ReflSwitchBit = true;
    bool TransSwitchBit = false;
    // 0 current forward, 1 master forward, 2 current reverse, 3 master reverse, per group.
    std::array<int, 6> CalTermSource{};
};

PathControlState& pathControl();

// The USB vendor identifiers the instrument's USB stack uses: 0x20A0 and 0x16C0.
bool IsSupportedVendorID(uint16_t vid);

// 1, 2, 4 or 8 for the lowest set bit among bits 0 to 3; 0 when none is set.
int LowestBit(int mask);

double Scale48kTo40k(double x);

// Index of rate in SampleRates (the last equal entry), -1 when absent.
int SampleRateIndex(int rate);

// Index of m among PreMultFactors 0 to 8 (exact, last match), -1 when absent.
int PreMultIndex(double m);

// Milliseconds per point for a sweep-time slider position (0 to 400). controlMode 2 (USB)
// rounds to the instrument's timing codes, with usbMinTimerMult the fastest; below 2
// (parallel port) whole milliseconds; any other mode gives 0.
double SliderToTimePerPoint(int pos, int controlMode, int usbMinTimerMult);

// The first position whose time per point reaches t; 400 when none does.
int TimePerPointToSlider(double t, int controlMode, int usbMinTimerMult);

// Switch values for the reflection and transmission paths.
void SetPathControlBits(int zelkMode, bool controlS11S21);

// Trace-source codes 27 to 32 are the six custom expression traces.
bool IsCustomTraceType(int code);

// The correction scheme of signal path 0..3 from the current calibration bits (calActive,
// indexed by path: 0 forward, 2 reverse) and the master calibration bits (masterCalActive,
// 0 forward, 1 reverse).
int CalSchemeOf(int path, std::span<const int> calActive, std::span<const int> masterCalActive);

// Chooses for the six error-term groups whether the current or the master calibration
// supplies them (pathControl().CalTermSource); False when neither has a group.
bool SelectCalTermSources(std::span<const int> calActive, std::span<const int> masterCalActive);

} // namespace core
