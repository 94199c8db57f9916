#pragma once
// Port extensions: the reference planes of the calibrated ports moved along lines of known
// delay. The corrected reflection of a port turns by twice its delay, the transmission by the
// sum of both delays, each less the thru standard's delay, before the values reach the
// two-port buffers and the data spaces.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/complex.h"

namespace core {
class CommonSettings;
}

namespace calibration {

// A port-3 delay at or below this counts as not entered yet.
inline constexpr double kDelayNotEntered = -10000.0;

struct PortExtension {
    // Six doubles per point: sin and cos of the port-1 reflection angle 2w(d1 - dr), of the
    // transmission angle w(d1 + d2 - dr) and of the port-2 reflection angle 2w(d2 - dr).
    // Sized with the sweep arrays; empty while there are none, every angle is then 0.
    std::vector<double> PortExtFactors;
    bool PortExtOn = false;       // the port extensions are applied
    double PortExtDelay1 = 0.0;   // delay of the instrument's port 1 (one way), s
    double PortExtDelay2 = 0.0;   // delay of the instrument's port 2 (one way), s
    double PortExtDelayRef = 0.0; // delay of the thru standard, s
    int PortExtUnit = 0;          // time unit of the delay fields: ps, ns, µs, ms, s
    double PVF = 0.7;             // velocity factor that shows the delays as lengths
    bool PEVisible = false;       // the delays are shown on the main window
    // The delays of the device ports 1, 2 and 3 of a three-port acquisition, s; port 3 is
    // not entered yet (see kDelayNotEntered).
    std::array<double, 3> ThreePortDelays{0.0, 0.0, -1e99};
};

PortExtension& portExtension();

// The factor in seconds and the label of time unit 0..4 (clamped).
double PortExtUnitFactor(int unit);
std::string_view PortExtUnitLabel(int unit);

// The length of a line of the delay at the velocity factor, with an engineering prefix and 3
// significant digits: "= 21 mm" for 100 ps at 0.7.
std::string PortExtLengthText(double delay, double velocityFactor);

// Which angle of PortExtFactors.
enum PortExtAngle { kPortExtRefl1 = 0, kPortExtTrans = 2, kPortExtRefl2 = 4 };

// The three angles of point i at frequency f (Hz): port-1 reflection, transmission, port-2
// reflection, in radians; all 0 while the extensions are off.
std::array<double, 3> PortExtAngles(const PortExtension& p, double f);

// Recomputes PortExtFactors from the frequencies, the delays and the switch; nothing while
// the table is empty.
void UpdatePortExtFactors();

// v rotated by the angle of the given kind at point i, from the factor table (unchanged
// without factors).
core::TComplex PortExtRotate(const core::TComplex& v, int i, PortExtAngle kind);

// Writes CalibratedS[0..3][i] rotated by the port extensions into data-space blocks 0 to 3
// and into the two-port buffers (S2PBufferFwd: [i] S21, [NPoints + i] S11; S2PBufferRev:
// [i] S12, [NPoints + i] S22), where they are sized for point i. The angles come from
// Freq[i] and the delays.
void ApplyPortExtensionToPoint(int i);

// Sizes the data spaces (the noise block drawn anew), the frequencies, the two-port buffers
// and CalibratedS to the point count, then applies the port extensions to every point.
void ApplyPortExtensions();

// Copies data-space blocks 0..3 back into the two-port buffers.
void CopyDataSpacesToS2PBuffers();

// Binds "PVF=" and "PEVisible=" of the common settings file.
void RegisterPortExtensionSettings(core::CommonSettings& c);

} // namespace calibration
