/*
 * Turns the calibrated S-parameters by angles that grow with frequency and line delay, and hands
 * the results to the data spaces and the two-port buffers. PortExtAngles is the common source of
 * the angles: ApplyPortExtensionToPoint uses them directly, while UpdatePortExtFactors tabulates
 * their sines and cosines for PortExtRotate. The table therefore has to be rebuilt after a change
 * of delay, switch or frequency. CalibratedS is read but not turned in place, so applying the
 * extensions again does not add up the angles.
 */
#include "calibration/port_extension.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "core/common_settings.h"
#include "core/readout_texts.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"

namespace calibration {

namespace {

// Runs parallel to kUnitLabel; the clamps to 0..4 below rely on both having five entries.
constexpr std::array<double, 5> kUnitFactor = {1e-12, 1e-9, 1e-6, 1e-3, 1};
constexpr std::array<std::string_view, 5> kUnitLabel = {"ps", "ns", "\u00B5s", "ms", "s"};

// Multiplies v by c + js, a turn by the positive angle, which takes back the phase lag of a line.
// With s = 1 and c = 0 the value 1 becomes j.
core::TComplex Rotate(const core::TComplex& v, double s, double c) {
    return core::Cmplx(v.Re * c - v.Im * s, v.Re * s + v.Im * c);
}

} // namespace

PortExtension& portExtension() {
    static PortExtension state;
    return state;
}

double PortExtUnitFactor(int unit) {
    return kUnitFactor[static_cast<std::size_t>(std::clamp(unit, 0, 4))];
}

std::string_view PortExtUnitLabel(int unit) {
    return kUnitLabel[static_cast<std::size_t>(std::clamp(unit, 0, 4))];
}

std::string PortExtLengthText(double delay, double velocityFactor) {
    // 3e8 is the rounded speed of light in m/s. The prefix is split off so that it can stand
    // directly before the "m".
    const core::TEngValue v = core::SplitEngPrefix(delay * 3e8 * velocityFactor);
    return "= " + core::EngText({v.Mantissa, ""}, 3) + " " + v.Prefix + "m";
}

std::array<double, 3> PortExtAngles(const PortExtension& p, double f) {
    // Zero angles give sine 0 and cosine 1, so callers rotate without asking for the switch.
    if (!p.PortExtOn) return {0.0, 0.0, 0.0};
    const double w = 2 * std::numbers::pi * f;
    // The thru standard's delay is subtracted once in each bracket.
    const double d1 = p.PortExtDelay1 - p.PortExtDelayRef;
    const double d2 = p.PortExtDelay2 - p.PortExtDelayRef;
    // Not d1 + d2, which would take the reference off twice: delays of 100 and 50 ps with a
    // reference of 20 ps give 130 ps here, against 80 + 30 = 110 ps.
    const double d21 = p.PortExtDelay1 + p.PortExtDelay2 - p.PortExtDelayRef;
    return {2 * w * d1, w * d21, 2 * w * d2};
}

void UpdatePortExtFactors() {
    PortExtension& p = portExtension();
    const std::vector<double>& freq = engine::measurement().Freq;
    // The table's own size sets the number of points; it is not resized here.
    const std::size_t points = p.PortExtFactors.size() / 6;
    for (std::size_t i = 0; i < points; ++i) {
        // A point without a frequency yet does not turn.
        const std::array<double, 3> a = PortExtAngles(p, i < freq.size() ? freq[i] : 0.0);
        double* f = p.PortExtFactors.data() + 6 * i;
        for (int k = 0; k < 3; ++k) {
            f[2 * k] = std::sin(a[static_cast<std::size_t>(k)]);
            f[2 * k + 1] = std::cos(a[static_cast<std::size_t>(k)]);
        }
    }
}

core::TComplex PortExtRotate(const core::TComplex& v, int i, PortExtAngle kind) {
    const auto& f = portExtension().PortExtFactors;
    // The kind is already the offset of the sine within the six values, with the cosine next to
    // it: point 2 with kPortExtTrans reads entries 14 and 15.
    const std::size_t at = static_cast<std::size_t>(i) * 6 + static_cast<std::size_t>(kind);
    if (i < 0 || at + 1 >= f.size()) return v;
    return Rotate(v, f[at], f[at + 1]);
}

void ApplyPortExtensionToPoint(int i) {
    engine::MeasurementData& m = engine::measurement();
    const int n = m.NPoints;
    if (i < 0 || i >= n) return;
    const auto at = static_cast<std::size_t>(i);
    const std::array<double, 3> a =
        PortExtAngles(portExtension(), at < m.Freq.size() ? m.Freq[at] : 0.0);
    double s[3], c[3];
    for (int k = 0; k < 3; ++k) {
        s[k] = std::sin(a[static_cast<std::size_t>(k)]);
        c[k] = std::cos(a[static_cast<std::size_t>(k)]);
    }
    // Blocks 0..3 hold S21, S11, S12, S22: transmission, port-1 reflection, transmission,
    // port-2 reflection.
    static constexpr int kAngle[4] = {1, 0, 1, 2};
    for (int b = 0; b < 4; ++b) {
        const auto& cs = m.CalibratedS[static_cast<std::size_t>(b)];
        if (at >= cs.size()) continue;
        const core::TComplex v = Rotate(cs[at], s[kAngle[b]], c[kAngle[b]]);
        // With 201 points, point 5 of block 3 goes to entry 3 * 201 + 5 = 608 of the data spaces
        // and, below, to entry 206 of the reverse buffer.
        const std::size_t block = static_cast<std::size_t>(b) * n + at;
        if (block < m.DataSpaces.size()) m.DataSpaces[block] = v;
        // Forward S21, S11 and reverse S12, S22: the first half holds transmission.
        core::TComplexArray& buffer = b < 2 ? m.S2PBufferFwd : m.S2PBufferRev;
        const std::size_t slot = static_cast<std::size_t>(b % 2) * n + at;
        if (slot < buffer.size()) buffer[slot] = v;
    }
}

void ApplyPortExtensions() {
    engine::MeasurementData& m = engine::measurement();
    // A negative count would turn into a huge size in the casts below.
    const int n = std::max(m.NPoints, 0);
    const auto size = [](auto& v, std::size_t count) { v.resize(count); };
    size(m.DataSpaces, static_cast<std::size_t>(engine::kDataSpaceBlocks) * n);
    engine::FillNoiseBlock();
    // Sizing comes before the loop because ApplyPortExtensionToPoint skips each target that is too
    // short. Added frequencies are 0, so their points do not turn.
    size(m.Freq, static_cast<std::size_t>(n));
    size(m.FreqList, static_cast<std::size_t>(n));
    size(m.S2PBufferFwd, 2 * static_cast<std::size_t>(n));
    size(m.S2PBufferRev, 2 * static_cast<std::size_t>(n));
    for (auto& s : m.CalibratedS)
        size(s, static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        ApplyPortExtensionToPoint(i);
}

void CopyDataSpacesToS2PBuffers() {
    engine::MeasurementData& m = engine::measurement();
    const auto n = static_cast<std::size_t>(std::max(m.NPoints, 0));
    // All or nothing: if one array is too short, neither buffer is touched.
    if (m.DataSpaces.size() < 4 * n || m.S2PBufferFwd.size() < 2 * n ||
        m.S2PBufferRev.size() < 2 * n)
        return;
    for (std::size_t i = 0; i < n; ++i) {
        m.S2PBufferFwd[n + i] = m.DataSpaces[n + i];
        m.S2PBufferRev[n + i] = m.DataSpaces[3 * n + i];
        m.S2PBufferFwd[i] = m.DataSpaces[i];
        m.S2PBufferRev[i] = m.DataSpaces[2 * n + i];
    }
}

void RegisterPortExtensionSettings(core::CommonSettings& c) {
    PortExtension& p = portExtension();
    c.Bind("PVF=", core::RealSetting(p.PVF));
    c.Bind("PEVisible=", core::FlagSetting(p.PEVisible));
}

} // namespace calibration
