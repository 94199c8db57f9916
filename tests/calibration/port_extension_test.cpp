// The rotation of corrected values by the port extensions, by the delays and by the factor
// table, with worked numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "cal_test_support.h"
#include "calibration/port_extension.h"
#include "engine/measurement_data.h"

namespace {

using namespace calibration;
using namespace caltest;

// Shared port extension and measurement state outlive a test, so the fixture puts both back: the
// settings from a copy taken in SetUp, the measurement arrays by a reset to zero points.
class PortExtensionRotation : public ::testing::Test {
protected:
    void SetUp() override { saved_ = portExtension(); }
    void TearDown() override {
        portExtension() = saved_;
        ResetSharedState(0);
    }
    PortExtension saved_;
};

// Values in the order of CalibratedS and data-space blocks 0..3: S21, S11, S12, S22.
struct RotationCase {
    const char* name;
    bool on;
    double delay1, delay2, ref; // s
    double f;                   // Hz
    TComplex in[4];
    TComplex out[4];
};

TEST_F(PortExtensionRotation, WorkedRotations) {
    // Angular frequency at 1 GHz, the frequency of each case, so w times a delay in seconds is the
    // turn in radians.
    const double w = 2 * std::numbers::pi * 1e9;
    const TComplex s[4] = {{0, 0.3}, {0.5, 0}, {0.2, -0.1}, {-0.4, 0.25}};
    // The expected values fit a turn of w·(delay1 + delay2 − ref) for transmission and 2w·(delay −
    // ref) for the reflection at each port. In the first case S11 = 0.5 turned by 72° gives
    // 0.5·cos 72° = 0.1545 and 0.5·sin 72° = 0.4755; S21 = 0.3j turned by 54° gives −0.3·sin 54° =
    // −0.2427 and 0.3·cos 54° = 0.1763.
    const RotationCase cases[] = {
        // 2w·100 ps = 72°, w·150 ps = 54°, 2w·50 ps = 36°.
        {"worked",
         true,
         100e-12,
         50e-12,
         0,
         1e9,
         {s[0], s[1], s[2], s[3]},
         {{-0.2427050983, 0.1763355757},
          {0.1545084972, 0.4755282581},
          s[2] * Polar(1, w * 150e-12),
          s[3] * Polar(1, 2 * w * 50e-12)}},
        {"negative delay turns the other way",
         true,
         -100e-12,
         0,
         0,
         1e9,
         {s[0], s[1], s[2], s[3]},
         {s[0] * Polar(1, -w * 100e-12),
          {0.1545084972, -0.4755282581},
          s[2] * Polar(1, -w * 100e-12),
          s[3]}},
        {"switched off",
         false,
         100e-12,
         50e-12,
         20e-12,
         1e9,
         {s[0], s[1], s[2], s[3]},
         {s[0], s[1], s[2], s[3]}},
        // Both delays equal to the reference: the transmission still turns by w·ref.
        {"delays equal to the reference",
         true,
         200e-12,
         200e-12,
         200e-12,
         1e9,
         {s[0], s[1], s[2], s[3]},
         {s[0] * Polar(1, w * 200e-12), s[1], s[2] * Polar(1, w * 200e-12), s[3]}},
    };
    // Both transmissions share one angle, while each reflection takes the angle of its own port.
    const PortExtAngle kinds[4] = {kPortExtTrans, kPortExtRefl1, kPortExtTrans, kPortExtRefl2};
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSharedState(2);
        engine::MeasurementData& m = engine::measurement();
        // The case is measured at point 1. Point 0 has another frequency, so an angle taken from
        // the wrong point would miss the tolerance.
        m.Freq = {1e6, c.f};
        PortExtension& p = portExtension();
        p = PortExtension{};
        p.PortExtOn = c.on;
        p.PortExtDelay1 = c.delay1;
        p.PortExtDelay2 = c.delay2;
        p.PortExtDelayRef = c.ref;
        for (int b = 0; b < 4; ++b)
            m.CalibratedS[static_cast<size_t>(b)][1] = c.in[b];
        // Rotates by the delays before this case has filled the factor table, so the two ways are
        // checked one after the other.
        ApplyPortExtensions();
        p.PortExtFactors.assign(12, 0.0);
        UpdatePortExtFactors();
        for (int b = 0; b < 4; ++b) {
            SCOPED_TRACE(b);
            // Each block holds two points, so point 1 of block b lies at 2b + 1, for example 7 for
            // S22.
            EXPECT_TRUE(Near(m.DataSpaces[static_cast<size_t>(b) * 2 + 1], c.out[b], 1e-9));
            EXPECT_TRUE(Near(PortExtRotate(c.in[b], 1, kinds[b]), c.out[b], 1e-9));
        }
        // The two-port buffers: forward S21 then S11, reverse S12 then S22.
        EXPECT_TRUE(Near(m.S2PBufferFwd[1], c.out[0], 1e-9));
        EXPECT_TRUE(Near(m.S2PBufferFwd[3], c.out[1], 1e-9));
        EXPECT_TRUE(Near(m.S2PBufferRev[1], c.out[2], 1e-9));
        EXPECT_TRUE(Near(m.S2PBufferRev[3], c.out[3], 1e-9));
        if (!c.on) {
            // Switched off, the table holds pairs 0, 1, the sine and cosine of a zero angle. The
            // ones must come from the update, as the table was zeroed before it.
            for (size_t k = 0; k < p.PortExtFactors.size(); ++k)
                EXPECT_EQ(p.PortExtFactors[k], k % 2 ? 1.0 : 0.0) << k;
        }
    }
}

// What the port-extension dialog copies back when it closes.
TEST_F(PortExtensionRotation, DataSpacesGoBackIntoTheTwoPortBuffers) {
    ResetSharedState(2);
    engine::MeasurementData& m = engine::measurement();
    m.S2PBufferFwd.assign(4, TComplex{});
    m.S2PBufferRev.assign(4, TComplex{});
    // Eight distinct values, two points for each of four blocks, so a swapped block or point
    // shows. Blocks 0 and 1 belong in the forward buffer, 2 and 3 in the reverse one.
    for (int k = 0; k < 8; ++k)
        m.DataSpaces[static_cast<size_t>(k)] = {double(k), -double(k)};
    CopyDataSpacesToS2PBuffers();
    const TComplex fwd[4] = {{0, 0}, {1, -1}, {2, -2}, {3, -3}};
    const TComplex rev[4] = {{4, -4}, {5, -5}, {6, -6}, {7, -7}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(m.S2PBufferFwd[static_cast<size_t>(k)], fwd[k]) << k;
        EXPECT_EQ(m.S2PBufferRev[static_cast<size_t>(k)], rev[k]) << k;
    }
}

} // namespace
