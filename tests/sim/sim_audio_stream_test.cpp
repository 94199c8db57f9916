// The simulated instrument's IF stream, demodulated by the program's own sync search,
// demodulation and point processing: it must read back as the programmed S-parameters.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "calibration/cal_data.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/program_state.h"
#include "engine/demodulation.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sample_rings.h"
#include "engine/sweep_upload.h"
#include "sim/sim_audio_stream.h"
#include "tests/support/demodulation_setup.h"
#include "tests/support/test_env.h"

namespace {

using sim::Cx;
constexpr double kClock = 400e6;

void PutLE(std::vector<uint8_t>& b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A firmware that received a linear sweep of n points from 1 MHz to 100 MHz: 8 lead-in
// points, timing code 125 with multiplier 2 (4/3 ms a point), no segment gap.
sim::FirmwareState Sweep(int n) {
    sim::FirmwareState fw;
    fw.Sweep.Header = {2, 0, 0, 1, 125, 8, 0};
    std::vector<uint8_t> seg;
    PutLE(seg, static_cast<uint64_t>(n), 2);
    seg.push_back(1); // RF multiplier
    seg.push_back(1); // LO multiplier
    PutLE(seg, static_cast<uint64_t>(std::llround(std::ldexp(1e6 / kClock, 40))), 5);
    PutLE(seg, static_cast<uint64_t>(std::llround(std::ldexp(99e6 / kClock / (n - 1), 48))), 6);
    fw.Sweep.Segments = {seg};
    fw.Sweep.SegmentIndexes = {0};
    fw.Sweep.SegmentLog = {0};
    return fw;
}

struct RoundTrip {
    int bits;
    int loInjection;
    bool referenceLeft;
    double tolerance;
};

class SimAudioStream : public ::testing::TestWithParam<RoundTrip> {
protected:
    void SetUp() override {
        savedSettings = core::instrumentSettings();
        savedPerf = core::program().PerfFrequency;
        savedCal = calibration::cal();
    }
    void TearDown() override {
        core::instrumentSettings() = savedSettings;
        core::program().PerfFrequency = savedPerf;
        calibration::cal() = savedCal;
        engine::sweepAnalysis() = engine::SweepAnalysis{};
        engine::sampleRings() = engine::SampleRings{};
        engine::sweepUpload().PointTimeTable.clear();
    }
    core::InstrumentSettings savedSettings;
    int64_t savedPerf = 1;
    calibration::CalibrationData savedCal;
};

TEST_P(SimAudioStream, DemodulatesToTheProgrammedS) {
    const RoundTrip c = GetParam();
    constexpr int kPoints = 50;
    const sim::FirmwareState fw = Sweep(kPoints);
    std::vector<sim::DecodedPoint> points;
    ASSERT_TRUE(sim::DecodeSweepPoints(fw, points));
    ASSERT_EQ(points.size(), static_cast<size_t>(kPoints));
    EXPECT_NEAR(points.front().Normalised * kClock, 1e6, 1e-2);
    EXPECT_NEAR(points.back().Normalised * kClock, 100e6, 1e-2);
    sim::DecodedHeader h;
    ASSERT_TRUE(sim::DecodeHeader(fw.Sweep.Header, h));

    // A device with every magnitude and phase in its range: a lossy line with a mismatch.
    std::vector<Cx> programmed;
    for (int p = 0; p < kPoints; ++p)
        programmed.push_back(std::polar(0.95 - 0.015 * p, -0.37 * p));

    sim::AudioConfig cfg;
    cfg.Bits = c.bits;
    cfg.LOInjection = c.loInjection;
    cfg.ReferenceLeft = c.referenceLeft;
    std::vector<double> leave;
    for (const sim::DecodedPoint& p : points)
        leave.push_back(p.TimeMs);
    const sim::StreamPlan plan = sim::BuildStreamPlan(cfg, leave, programmed);
    const int64_t frames = plan.EndFrame + 1000;
    std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 2 * (c.bits / 8));
    // In pieces, as the player hands it to the sound server.
    for (int64_t at = 0; at < frames; at += 777) {
        const int n = static_cast<int>(std::min<int64_t>(777, frames - at));
        sim::GenerateFrames(plan, at, n, bytes.data() + at * 2 * (c.bits / 8));
    }

    // The program's side, set up as a USB sweep start would.
    core::InstrumentSettings& s = core::instrumentSettings();
    s.SampleRate = cfg.SampleRate;
    s.SamplesPerBuffer = 4096;
    testenv::SetUpUsbDemodulation(c.loInjection, c.referenceLeft, kPoints);
    engine::MeasurementData& m = engine::measurement();

    engine::SweepAnalysis& a = engine::sweepAnalysis();
    a = engine::SweepAnalysis{};
    s.AudioBuffers = 1;
    s.SamplesPerBuffer = static_cast<int>(frames);
    s.Resolution = c.bits;
    engine::sampleRings().MainSampleRing = bytes;
    const double ms = sim::MsPerPointOf(h);
    const int presamples = 3, postsamples = 3;
    const int msFrames = static_cast<int>(std::nearbyint(ms * cfg.SampleRate / 1000));
    a.PeriodsPerPoint = (msFrames - presamples - postsamples) / 40;
    a.PointOffset = presamples;
    a.OverloadLevel = engine::OverloadLevelOf(c.bits);
    for (double t : leave)
        engine::sweepUpload().PointTimeTable.push_back(std::llround(t * 1e6));
    engine::ResetPointAnalysis(kPoints);
    // Reflection forward: the port byte selects the reflection path.
    a.PortByte = core::pathControl().SwitchRefl;

    // The sync search over the buffers as they arrive.
    int64_t sync = -1;
    for (int64_t start = 0; start + 4096 <= frames && sync < 0; start += 4096) {
        const int i = engine::FindSyncInRing(engine::MainRingView(), start, 4096, c.referenceLeft);
        if (i >= 0) sync = start + i;
    }
    ASSERT_EQ(sync, plan.SyncFrame);
    a.AudioDelay = sync;
    engine::sampleRings().SamplesReceived = static_cast<int>(frames);
    engine::AnalyzeMainAudio();
    ASSERT_EQ(m.CurrentPoint, kPoints);
    EXPECT_FALSE(a.OverloadFlag);
    for (int p = 0; p < kPoints; ++p) {
        SCOPED_TRACE(p);
        const core::TComplex v = m.CalibratedS[1][static_cast<size_t>(p)];
        EXPECT_NEAR(v.Re, programmed[static_cast<size_t>(p)].real(), c.tolerance);
        EXPECT_NEAR(v.Im, programmed[static_cast<size_t>(p)].imag(), c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WidthsInjectionsAndChannels, SimAudioStream,
    ::testing::Values(RoundTrip{8, 1, true, 1e-2}, RoundTrip{8, -1, false, 1e-2},
                      RoundTrip{16, 1, false, 1e-4}, RoundTrip{16, -1, true, 1e-4},
                      RoundTrip{16, 1, true, 1e-4}, RoundTrip{16, -1, false, 1e-4},
                      RoundTrip{24, 1, true, 1e-6}, RoundTrip{24, -1, false, 1e-6},
                      RoundTrip{24, 1, false, 1e-6}, RoundTrip{24, -1, true, 1e-6}));

TEST(SimAudioFaults, NoSyncOnsetAndClipping) {
    sim::AudioConfig cfg;
    cfg.ReferenceLeft = true;
    const sim::StreamPlan base = sim::BuildStreamPlan(cfg, {10, 20}, {Cx(0.5), Cx(0.5)});
    std::vector<uint8_t> bytes(static_cast<size_t>(base.EndFrame) * 4);
    engine::SampleRingView ring{bytes.data(), 16, base.EndFrame};

    sim::StreamPlan silent = base;
    silent.Config.NoSync = true;
    sim::GenerateFrames(silent, 0, static_cast<int>(base.EndFrame), bytes.data());
    EXPECT_EQ(engine::FindSyncInRing(ring, 0, static_cast<int>(base.EndFrame), true), -1);

    sim::StreamPlan clipped = base;
    clipped.Config.Clip = true;
    sim::GenerateFrames(clipped, 0, static_cast<int>(base.EndFrame), bytes.data());
    std::array<core::TComplex, 2> res;
    const std::vector<double> table = [] {
        std::vector<double> t(40);
        for (int k = 0; k < 40; ++k)
            t[static_cast<size_t>(k)] = std::sin(2 * std::numbers::pi * k / 40);
        return t;
    }();
    engine::DemodParams p;
    p.SinTable = table.data();
    EXPECT_TRUE(engine::DemodulateWindow(ring, base.SyncFrame + 100, p, res));
    // The quiet lead before the onset is silent.
    EXPECT_EQ(engine::FindSyncInRing(ring, 0, static_cast<int>(base.SyncFrame), true), -1);
    EXPECT_EQ(engine::FindSyncInRing(ring, 0, static_cast<int>(base.SyncFrame) + 2, true),
              base.SyncFrame);
}

TEST(SimAudioDevice, ErrorBoxAndSwitchStates) {
    // The ideal box passes S through; the typical one is not trivial, isolation stays tiny.
    const sim::SMatrix S{Cx(0.1, 0.2), Cx(0.7, -0.1), Cx(0.6, 0.2), Cx(-0.3, 0.05)};
    const sim::SMatrix ideal = sim::MeasuredThrough(sim::ErrorBoxAt(false, 1e8), S);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(std::abs(ideal[i] - S[i]), 0.0, 1e-15);
    for (double f : {1e6, 1e8, 1.3e9}) {
        const sim::ErrorTerms e = sim::ErrorBoxAt(true, f);
        EXPECT_LT(std::abs(e.Ex), 1e-6);
        EXPECT_LT(std::abs(e.ExR), 1e-6);
        EXPECT_GT(std::abs(e.Ed), 0.01);
        const sim::SMatrix m = sim::MeasuredThrough(e, S);
        EXPECT_GT(std::abs(m[0] - S[0]), 1e-3);
    }
    // The direction bit's meaning follows the test set's polarity ("forward = low" swaps it),
    // as the program's port bytes do; the path bit's meaning follows the polarity of the path
    // control ("S11 = low" swaps it), as the program's path bits do.
    struct Case {
        int byte;
        bool forwardLow;
        bool reflectionHigh;
        int index; // 0 S11, 1 S21, 2 S12, 3 S22
    };
    for (const Case c : {Case{3, false, true, 0}, Case{2, false, true, 1}, Case{0, false, true, 2},
                         Case{1, false, true, 3}, Case{1, true, true, 0}, Case{0, true, true, 1},
                         Case{2, true, true, 2}, Case{3, true, true, 3}, Case{2, false, false, 0},
                         Case{3, false, false, 1}, Case{1, false, false, 2},
                         Case{0, false, false, 3}, Case{0, true, false, 0}, Case{1, true, false, 1},
                         Case{3, true, false, 2}, Case{2, true, false, 3}}) {
        SCOPED_TRACE(::testing::Message() << "byte " << c.byte << " forward low " << c.forwardLow
                                          << " S11 high " << c.reflectionHigh);
        EXPECT_EQ(sim::MeasuredIndex(sim::SwitchFromByte(c.byte, c.forwardLow, c.reflectionHigh)),
                  c.index);
        // The settings word carries both polarities (bit 2 "forward = low", bit 3 "S11 =
        // high"); its other bits do not matter.
        const uint32_t word =
            (20u << 16) | 0x13u | (c.forwardLow ? 4u : 0u) | (c.reflectionHigh ? 8u : 0u);
        EXPECT_EQ(sim::MeasuredIndex(sim::SwitchFromWord(c.byte, word)), c.index);
    }
}

TEST(SimAudioDevice, DeviceFromWordsAndTouchstone) {
    sim::DeviceUnderTest d;
    std::string err;
    ASSERT_TRUE(sim::LoadDeviceUnderTest("short", d, err));
    EXPECT_EQ(d.At(1e6)[0], Cx(-1));
    ASSERT_TRUE(sim::LoadDeviceUnderTest("thru", d, err));
    EXPECT_EQ(d.At(1e6)[1], Cx(1));
    EXPECT_FALSE(sim::LoadDeviceUnderTest("nonsense", d, err));

    const std::string folder = testenv::MakeTempFolder();
    testenv::WriteFile(folder + "dut.s2p", "! two-port\r\n# MHz S RI R 50\r\n"
                                           "1 0.1 0 0.9 0 0.9 0 0.2 0\r\n"
                                           "3 0.3 0 0.7 0 0.7 0 0.4 0\r\n");
    ASSERT_TRUE(sim::LoadDeviceUnderTest(folder + "dut.s2p", d, err)) << err;
    const sim::SMatrix mid = d.At(2e6);
    EXPECT_NEAR(mid[0].real(), 0.2, 1e-12);
    EXPECT_NEAR(mid[1].real(), 0.8, 1e-12);
    EXPECT_NEAR(mid[3].real(), 0.3, 1e-12);
    EXPECT_NEAR(d.At(10e6)[0].real(), 0.3, 1e-12); // held beyond the range

    testenv::WriteFile(folder + "dut.s1p", "# Hz S DB R 50\n1e6 -6.0206 90\n");
    ASSERT_TRUE(sim::LoadDeviceUnderTest(folder + "dut.s1p", d, err)) << err;
    EXPECT_NEAR(d.At(5e6)[0].imag(), 0.5, 1e-5);
    EXPECT_NEAR(d.At(5e6)[3].imag(), 0.5, 1e-5);

    for (const char* bad : {"# Hz S RI\n1 0.1\n", "# Hz S RI\n2 0 0\n1 0 0\n", "# Hz Z RI\n1 0 0\n",
                            "# Hz S RI\n1 x 0\n"}) {
        EXPECT_FALSE(sim::ParseTouchstone(bad, 1, d, err)) << bad;
    }
    // Found by fuzzing: strtod's "nan", "inf" and overflowing values made frequencies that are
    // not numbers; a table of two "nan" frequencies was then looked up past its end.
    for (const char* bad : {"# Hz S RI\nnan 0 0\nnan 0 0\n", "# Hz S RI\n1 inf 0\n",
                            "# khz S MA R 50\n11e6000 0.5 -45\n", "# GHz S RI\n1e300 0 0\n"}) {
        EXPECT_FALSE(sim::ParseTouchstone(bad, 1, d, err)) << bad;
        EXPECT_FALSE(err.empty()) << bad;
    }
}

// A three-port file goes row by row; the connection picks the pair the instrument's ports see
// (the others matched), a two-port can be turned round, and a wrong pair is refused.
TEST(SimAudioDevice, ThreePortDeviceAndConnection) {
    const std::string folder = testenv::MakeTempFolder();
    // s_ij = i + j/10 (real), the same at both frequencies.
    std::string rows = "# Hz S RI R 50\n";
    for (const char* f : {"1e6", "2e6"}) {
        rows += f;
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j)
                rows += " " + std::to_string(i + j / 10.0) + " 0";
            rows += "\n";
        }
    }
    testenv::WriteFile(folder + "dut.s3p", rows);
    sim::DeviceUnderTest d;
    std::string err;
    ASSERT_TRUE(sim::LoadDeviceUnderTest(folder + "dut.s3p", d, err)) << err;
    struct Case {
        int a, b;
    };
    for (const Case c : {Case{1, 2}, Case{1, 3}, Case{2, 3}, Case{3, 1}}) {
        SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
        ASSERT_TRUE(sim::ConnectDevice(d, c.a, c.b, err)) << err;
        const sim::SMatrix s = d.At(1.5e6);
        const auto want = [](int i, int j) { return i + j / 10.0; };
        EXPECT_NEAR(s[0].real(), want(c.a, c.a), 1e-12);
        EXPECT_NEAR(s[1].real(), want(c.b, c.a), 1e-12);
        EXPECT_NEAR(s[2].real(), want(c.a, c.b), 1e-12);
        EXPECT_NEAR(s[3].real(), want(c.b, c.b), 1e-12);
    }
    for (const Case c : {Case{1, 1}, Case{0, 2}, Case{2, 4}})
        EXPECT_FALSE(sim::ConnectDevice(d, c.a, c.b, err)) << c.a << "," << c.b;

    testenv::WriteFile(folder + "dut.s2p", "# Hz S RI R 50\n1e6 0.1 0 0.9 0 0.5 0 0.2 0\n");
    ASSERT_TRUE(sim::LoadDeviceUnderTest(folder + "dut.s2p", d, err)) << err;
    ASSERT_TRUE(sim::ConnectDevice(d, 2, 1, err));
    const sim::SMatrix turned = d.At(1e6);
    EXPECT_EQ(turned[0], Cx(0.2));
    EXPECT_EQ(turned[1], Cx(0.5));
    EXPECT_EQ(turned[2], Cx(0.9));
    EXPECT_EQ(turned[3], Cx(0.1));
    EXPECT_FALSE(sim::ConnectDevice(d, 1, 3, err));

    int a = 0, b = 0;
    EXPECT_TRUE(sim::ParsePortConnection("2,3", a, b));
    EXPECT_EQ(a * 10 + b, 23);
    for (const char* bad : {"", "2", "2;3", "2,3,1", "x,y"})
        EXPECT_FALSE(sim::ParsePortConnection(bad, a, b)) << bad;
}

} // namespace

namespace {

// The outside signal of the frequency meter: its phase against the reference runs on at the
// offset across the points' borders, at the reference's level, whatever the device.
TEST(SimOutsideSignal, PhaseRunsOnAtTheOffsetAcrossPoints) {
    sim::AudioConfig cfg; // 48000 frames/s, 40 a period, 16 bits, LO above
    cfg.QuietMs = 0;
    cfg.TailMs = 0;
    sim::StreamPlan plan =
        sim::BuildStreamPlan(cfg, {100, 200, 300, 400}, std::vector<Cx>(4, Cx(0.1, 0.2)));
    sim::AddOutsideSignal(plan, {0.5, 0.5, 0.5, 0.5}, 0.25);
    std::vector<uint8_t> bytes(static_cast<size_t>(plan.EndFrame) * 4);
    sim::GenerateFrames(plan, 0, static_cast<int>(plan.EndFrame), bytes.data());
    auto sample = [&](int64_t frame, int channel) {
        const size_t i = static_cast<size_t>(frame) * 4 + static_cast<size_t>(channel) * 2;
        return static_cast<double>(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    };
    // Measurement (left) over reference (right) over one IF period from frame n.
    auto ratio = [&](int64_t n) {
        Cx m(0), r(0);
        for (int k = 0; k < 40; ++k) {
            const Cx w = std::polar(1.0, -2 * std::numbers::pi * k / 40);
            m += sample(n + k, 0) * w;
            r += sample(n + k, 1) * w;
        }
        return m / r;
    };
    const Cx first = ratio(2400);  // 50 ms, point 0
    const Cx later = ratio(16800); // 350 ms, point 3
    EXPECT_NEAR(std::abs(first), 1, 1e-3);
    // 0.25 at the sync, 50 ms on; conjugated: the LO lies above.
    EXPECT_NEAR(std::arg(first), -(0.25 + 2 * std::numbers::pi * 0.5 * 0.05), 3e-3);
    // 0.3 s at 0.5 Hz: 0.3 turns, conjugated.
    EXPECT_NEAR(std::arg(later / first), -2 * std::numbers::pi * 0.15, 1e-3);
}

} // namespace
