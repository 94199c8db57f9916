#pragma once
// Port extensions: the rotation of corrected values by the delays of the port extensions
// before they reach the data spaces.

#include <array>
#include <vector>

#include "core/complex.h"

namespace calibration {

struct PortExtension {
    // Six doubles per point: sin and cos of the port-1 reflection angle 2w(d1 - dr), of the
    // transmission angle w(d1 + d2 - dr) and of the port-2 reflection angle 2w(d2 - dr).
    // Empty while no factors were computed: every angle is then 0.
    std::vector<double> PortExtFactors;
    bool PortExtOn = false;     // the port extensions are applied
    double PortExtDelay1 = 0.0; // delay of the instrument's port 1, s
    double PortExtDelay2 = 0.0; // delay of the instrument's port 2, s
    // The delays of the device ports 1, 2 and 3 of a three-port acquisition, s.
    std::array<double, 3> ThreePortDelays{};
};

PortExtension& portExtension();

// Which angle of PortExtFactors.
enum PortExtAngle { kPortExtRefl1 = 0, kPortExtTrans = 2, kPortExtRefl2 = 4 };

// v rotated by the angle of the given kind at point i (unchanged without factors).
core::TComplex PortExtRotate(const core::TComplex& v, int i, PortExtAngle kind);

// Writes CalibratedS[0..3][i] rotated by the port extensions into data-space blocks 0 to 3
// and into the two-port buffers (S2PBufferFwd: [i] S21, [NPoints + i] S11; S2PBufferRev:
// [i] S12, [NPoints + i] S22), where they are sized for point i.
void ApplyPortExtensionToPoint(int i);

// Sizes the data spaces (the noise block drawn anew), the frequencies, the two-port buffers
// and CalibratedS to the point count, then applies the port extensions to every point.
void ApplyPortExtensions();

} // namespace calibration
