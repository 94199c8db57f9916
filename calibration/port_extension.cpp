#include "calibration/port_extension.h"

#include <algorithm>
#include <cstddef>

#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"

namespace calibration {

PortExtension& portExtension() {
    static PortExtension state;
    return state;
}

core::TComplex PortExtRotate(const core::TComplex& v, int i, PortExtAngle kind) {
    const auto& f = portExtension().PortExtFactors;
    const std::size_t at = static_cast<std::size_t>(i) * 6 + static_cast<std::size_t>(kind);
    if (i < 0 || at + 1 >= f.size()) return v;
    const double s = f[at], c = f[at + 1];
    return core::Cmplx(v.Re * c - v.Im * s, v.Re * s + v.Im * c);
}

void ApplyPortExtensionToPoint(int i) {
    engine::MeasurementData& m = engine::measurement();
    const int n = m.NPoints;
    if (i < 0 || i >= n) return;
    static constexpr PortExtAngle kinds[4] = {kPortExtTrans, kPortExtRefl1, kPortExtTrans,
                                              kPortExtRefl2};
    for (int b = 0; b < 4; ++b) {
        const auto& cs = m.CalibratedS[b];
        const std::size_t at = static_cast<std::size_t>(b) * n + i;
        if (static_cast<std::size_t>(i) >= cs.size()) continue;
        const core::TComplex v = PortExtRotate(cs[static_cast<std::size_t>(i)], i, kinds[b]);
        if (at < m.DataSpaces.size()) m.DataSpaces[at] = v;
        // Forward S21, S11 and reverse S12, S22: the first half holds transmission.
        core::TComplexArray& buffer = b < 2 ? m.S2PBufferFwd : m.S2PBufferRev;
        const std::size_t slot = static_cast<std::size_t>(b % 2) * n + i;
        if (slot < buffer.size()) buffer[slot] = v;
    }
}

void ApplyPortExtensions() {
    engine::MeasurementData& m = engine::measurement();
    const int n = std::max(m.NPoints, 0);
    const auto size = [](auto& v, std::size_t count) { v.resize(count); };
    size(m.DataSpaces, static_cast<std::size_t>(engine::kDataSpaceBlocks) * n);
    engine::FillNoiseBlock();
    size(m.Freq, static_cast<std::size_t>(n));
    size(m.FreqList, static_cast<std::size_t>(n));
    size(m.S2PBufferFwd, 2 * static_cast<std::size_t>(n));
    size(m.S2PBufferRev, 2 * static_cast<std::size_t>(n));
    for (auto& s : m.CalibratedS)
        size(s, static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        ApplyPortExtensionToPoint(i);
}

} // namespace calibration
