// The parallel-port instrument's IF, rendered from update edges: the difference tone of the
// two chips on both channels, the device's response for the switched path and direction.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "sim/port_sim_audio.h"

namespace {

using sim::Cx;
constexpr double kRate = 48000;
constexpr int64_t kMs = 1000000; // counter ticks (ns)

sim::PortStrobe Edge(int64_t ticks, double lo, double tx, uint8_t data = 0x80,
                     uint8_t control = 0x0E) {
    sim::PortStrobe s;
    s.Ticks = ticks;
    s.Freq1 = lo;
    s.Freq2 = tx;
    s.Data = data;
    s.ControlReg = control;
    return s;
}

// A two-port device whose four parameters differ: S11, S21, S12, S22.
sim::DeviceUnderTest Device() {
    sim::DeviceUnderTest d;
    d.Fixed = {std::polar(0.3, 0.4), std::polar(0.8, -1.2), std::polar(0.7, 2.1),
               std::polar(0.2, -2.6)};
    return d;
}

struct Stereo {
    std::vector<double> Left, Right;
};

Stereo Render(const sim::PortAudioConfig& c, const sim::DeviceUnderTest& dut,
              const std::vector<sim::PortStrobe>& log, int frames) {
    sim::PortAudioRenderer r(c, dut, 0);
    for (const auto& s : log)
        r.Add(s);
    std::vector<uint8_t> bytes(static_cast<size_t>(frames * r.FrameBytes()));
    // In uneven pieces, as the render thread asks for them.
    for (int at = 0; at < frames;) {
        const int n = std::min(frames - at, 97);
        r.Render(n, bytes.data() + static_cast<size_t>(at * r.FrameBytes()));
        at += n;
    }
    Stereo out;
    const int b = c.Bits / 8;
    for (int n = 0; n < frames; ++n) {
        for (int ch = 0; ch < 2; ++ch) {
            const uint8_t* p = bytes.data() + static_cast<size_t>((2 * n + ch) * b);
            int32_t v = 0;
            if (b == 1) {
                v = static_cast<int32_t>(p[0]) - 128;
            } else {
                for (int i = 0; i < b; ++i)
                    v |= static_cast<int32_t>(p[i]) << (8 * i);
                v = (v << (32 - 8 * b)) >> (32 - 8 * b);
            }
            (ch == 0 ? out.Left : out.Right).push_back(v / std::ldexp(1.0, c.Bits - 1));
        }
    }
    return out;
}

// Complex amplitude of the tone f in frames [from, from + count).
Cx Tone(const std::vector<double>& x, double f, int from, int count) {
    Cx sum = 0;
    for (int n = from; n < from + count; ++n)
        sum += x[static_cast<size_t>(n)] * std::polar(1.0, -2 * std::numbers::pi * f * n / kRate);
    return 2.0 * sum / static_cast<double>(count);
}

double Peak(const std::vector<double>& x, int from, int count) {
    double m = 0;
    for (int n = from; n < from + count; ++n)
        m = std::max(m, std::abs(x[static_cast<size_t>(n)]));
    return m;
}

TEST(PortAudio, SilentBeforeTheFirstEdgeAndOutsideTheAudioBand) {
    const sim::PortAudioConfig c;
    // Parked 128 kHz away, then the sync tone (LO at a quarter of the rate above an alias of
    // 3 kHz, TX at 10 kHz as the sync does for a small alias), then zero beat.
    const std::vector<sim::PortStrobe> log = {
        Edge(10 * kMs, 131000, 3000), Edge(20 * kMs, 15000, 10000), Edge(30 * kMs, 7000, 7005)};
    const Stereo s = Render(c, Device(), log, 1920);
    EXPECT_EQ(Peak(s.Left, 0, 960), 0.0);
    EXPECT_EQ(Peak(s.Right, 0, 960), 0.0);
    // The sync: |15000 - 10000| = 5 kHz on the reference channel (right) at its level.
    const Cx ref = Tone(s.Right, 5000, 960, 480);
    EXPECT_NEAR(std::abs(ref), 0.5, 1e-3);
    EXPECT_NEAR(std::abs(Tone(s.Right, 12000, 960, 480)), 0.0, 1e-3);
    EXPECT_EQ(Peak(s.Right, 1440 + 1, 479), 0.0);
}

struct PathCase {
    uint8_t data;
    uint8_t control;
    bool reflectionHigh;
    int forwardLevel;
    bool bridge;
    int index; // S11, S21, S12, S22
};

class PortAudioPath : public testing::TestWithParam<PathCase> {};

TEST_P(PortAudioPath, MeasurementChannelCarriesTheSwitchedParameter) {
    const PathCase k = GetParam();
    sim::PortAudioConfig c;
    c.ReflectionHigh = k.reflectionHigh;
    c.ForwardLevel = k.forwardLevel;
    c.ExternalBridge = k.bridge;
    c.ReferenceLeft = true;
    EXPECT_EQ(sim::PortMeasuredIndex(c, k.data, k.control), k.index);
    const Cx want = Device().Fixed[static_cast<size_t>(k.index)];
    // LO 4.8 kHz below the TX, then above it: the second reads the conjugate.
    const std::vector<sim::PortStrobe> log = {Edge(0, 1e6, 1e6 + 4800, k.data, k.control),
                                              Edge(10 * kMs, 1e6 + 4800, 1e6, k.data, k.control)};
    const Stereo s = Render(c, Device(), log, 960);
    const Cx below = Tone(s.Right, 4800, 10, 400) / Tone(s.Left, 4800, 10, 400);
    const Cx above = Tone(s.Right, 4800, 490, 400) / Tone(s.Left, 4800, 490, 400);
    EXPECT_LT(std::abs(below - want), 1e-3) << below;
    EXPECT_LT(std::abs(above - std::conj(want)), 1e-3) << above;
}

INSTANTIATE_TEST_SUITE_P(
    Switch, PortAudioPath,
    testing::Values(PathCase{0x80, 0x0E, false, 0, false, 0}, // bit 4 low = S11 (S11 = low)
                    PathCase{0x90, 0x0E, false, 0, false, 1}, // bit 4 high = S21
                    PathCase{0x90, 0x0E, true, 0, false, 0},  // S11 = high
                    PathCase{0x80, 0x0F, false, 0, false, 3}, // reverse: S22
                    PathCase{0x90, 0x0F, false, 0, false, 2}, // reverse: S12
                    PathCase{0x80, 0x0F, false, 1, false, 0}, // forward = high
                    PathCase{0x80, 0x0E, false, 0, true, 1},  // outside bridge
                    PathCase{0x90, 0x0E, false, 0, true, 0}));

TEST(PortAudio, DeviceIsSeenAtTheTxFrequencyThroughTheErrorBox) {
    sim::DeviceUnderTest d;
    std::string error;
    ASSERT_TRUE(sim::ParseTouchstone("# Hz S RI R 50\n1e6 0.1 0 1 0 1 0 0.1 0\n"
                                     "3e6 0.3 0 0 1 0 1 0.3 0\n",
                                     2, d, error))
        << error;
    sim::PortAudioConfig c;
    c.TypicalErrorBox = true;
    const double tx = 2e6;
    const Cx want = std::conj(sim::MeasuredThrough(sim::ErrorBoxAt(true, tx), d.At(tx))[1]);
    const Stereo s = Render(c, d, {Edge(0, tx + 6000, tx, 0x90)}, 480);
    const Cx got = Tone(s.Left, 6000, 0, 480) / Tone(s.Right, 6000, 0, 480);
    EXPECT_LT(std::abs(got - want), 1e-3) << got << " " << want;
}

TEST(PortAudio, ToneRunsOnWithoutAPhaseJumpAcrossEdges) {
    // A path change keeps the IF: the reference continues the same cosine across the edge,
    // and an IF change continues from the phase reached.
    sim::PortAudioConfig c;
    c.Bits = 24;
    const std::vector<sim::PortStrobe> log = {Edge(0, 1e6 + 3000, 1e6, 0x80),
                                              Edge(5 * kMs + 1, 1e6 + 3000, 1e6, 0x90),
                                              Edge(10 * kMs, 1e6 + 6000, 1e6, 0x90)};
    const Stereo s = Render(c, Device(), log, 960);
    double phase = 0;
    for (int n = 0; n < 960; ++n) {
        EXPECT_NEAR(s.Right[static_cast<size_t>(n)], 0.5 * std::cos(phase), 1e-5) << n;
        phase += 2 * std::numbers::pi * (n < 480 ? 3000 : 6000) / kRate;
    }
}

TEST(PortAudio, EightBitFramesAreUnsigned) {
    sim::PortAudioConfig c;
    c.Bits = 8;
    c.Amplitude = 1.0;
    sim::PortAudioRenderer r(c, Device(), 0);
    r.Add(Edge(0, 1e6 + 12000, 1e6));
    std::vector<uint8_t> b(8);
    r.Render(4, b.data());
    // A quarter of the rate: +1, 0, -1, 0 on the reference (right), clipped at 127.
    EXPECT_EQ(b[1], 255);
    EXPECT_EQ(b[3], 128);
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(b[7], 128);
    EXPECT_EQ(r.NextFrame(), 4);
}

} // namespace
