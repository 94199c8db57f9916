// The simulated instrument's audio through a real PulseAudio daemon: a sweep uploaded to the
// simulator and started with request 13 plays into the sink "zelksim"; the capture thread
// records its monitor, and the program's sync search, demodulation and point processing read
// the device under test back. Runs under tests/support/with-sim (ctest's
// engine.sim_audio_with_sim) and is skipped elsewhere.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "calibration/cal_data.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/program_state.h"
#include "engine/capture_thread.h"
#include "engine/demodulation.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sample_rings.h"
#include "engine/sweep_upload.h"
#include "engine/usb_requests.h"
#include "tests/engine/capture_test_support.h"
#include "tests/engine/sim_fixture.h"
#include "tests/support/demodulation_setup.h"

namespace {

// Frequencies are turned into tuning words as fractions of this clock, so it has to agree with the
// clock the simulated instrument runs on.
constexpr double kClock = 35.9e6;
constexpr int kPoints = 40;
constexpr int kBufferFrames = 4096;

// Appends the n low bytes of v, lowest first: 40 in two bytes becomes 28 00 in hex. Higher bytes
// are dropped, so n has to cover the value.
void PutLE(std::vector<uint8_t>& b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One combination of sample width, LO side and reference channel. The tolerance belongs to the
// width: 1e-4 is about three steps of 16-bit audio, and 1e-6 about eight steps of 24-bit audio.
struct PathCase {
    int bits;
    int loInjection;
    bool referenceLeft;
    double tolerance;
};

class SimAudioPath : public simtest::SimTest, public ::testing::WithParamInterface<PathCase> {
protected:
    void SetUp() override {
        if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
        savedSettings = core::instrumentSettings();
        savedPerf = core::program().PerfFrequency;
        simtest::SimTest::SetUp();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a skip in SetUp. Without this check the settings
        // would be overwritten by copies that were never filled.
        if (!std::getenv("ZELK_SIM_SINK")) return;
        // Capture stops first, while the windows it posts to still exist and before the base class
        // unloads the simulator.
        engine::StopCapture(3);
        engine::SetCaptureMainWindow(nullptr);
        simtest::SimTest::TearDown();
        // These three are missing from kSimVariables, so the base class does not clear them and
        // they would leak into later tests.
        for (const char* v : {"ZELK_SIM_DUT", "ZELK_SIM_BITS", "ZELK_SIM_LOINJECTION"})
            unsetenv(v);
        core::instrumentSettings() = savedSettings;
        core::program().PerfFrequency = savedPerf;
        engine::sweepAnalysis() = engine::SweepAnalysis{};
        engine::sampleRings() = engine::SampleRings{};
        engine::sweepUpload().PointTimeTable.clear();
    }
    core::InstrumentSettings savedSettings;
    int64_t savedPerf = 1;
    capturetest::MessageWindow window, mainWindow;
};

TEST_P(SimAudioPath, ShortReadsBackThroughTheSoundServer) {
    const PathCase c = GetParam();
    // The variables have to be set before Configure, because its reset is what makes the simulator
    // rebuild its model from them. Configure's value 24 is bit 3 plus bit 4 for a left reference;
    // 8 is bit 3 alone.
    setenv("ZELK_SIM_DUT", "short", 1);
    setenv("ZELK_SIM_BITS", std::to_string(c.bits).c_str(), 1);
    setenv("ZELK_SIM_LOINJECTION", std::to_string(c.loInjection).c_str(), 1);
    // Bit 3: the path control is "S11 = high", so the start byte 3 below is reflection forward.
    Configure({{"ZELK_SIM_SETTINGS", c.referenceLeft ? "24" : "8"}});
    ASSERT_TRUE(OpenInstrument());

    // 40 points, 4/3 ms a point, 8 lead-in points.
    const uint8_t header[7] = {2, 0, 0, 1, 125, 8, 0};
    ASSERT_TRUE(engine::ReqSweepHeader(header).Ok());
    std::vector<uint8_t> seg;
    // The linear record is 2 + 1 + 1 + 5 + 6 = 15 bytes: point count, two multiplier bytes of 1,
    // start word and step word.
    PutLE(seg, kPoints, 2);
    seg.push_back(1);
    seg.push_back(1);
    // The start word is the clock fraction scaled by 2^40 and the step word by 2^48, so the step
    // has eight more fractional bits. Using one scale for both would make the step wrong by a
    // factor of 256.
    PutLE(seg, static_cast<uint64_t>(std::llround(std::ldexp(1e6 / kClock, 40))), 5);
    PutLE(seg, static_cast<uint64_t>(std::llround(std::ldexp(1e5 / kClock, 48))), 6);
    ASSERT_TRUE(engine::ReqSegment(0, false, seg.data(), static_cast<int>(seg.size())).Ok());

    core::InstrumentSettings& s = core::instrumentSettings();
    s.CurSampleRate = 48000;
    s.SampleRate = 48000;
    s.SamplesPerBuffer = kBufferFrames;
    s.AudioBuffers = 8;
    s.Resolution = c.bits;
    testenv::SetUpUsbDemodulation(c.loInjection, c.referenceLeft, kPoints);
    engine::MeasurementData& m = engine::measurement();
    auto& times = engine::sweepUpload().PointTimeTable;
    times.clear();
    // The loop gives 41 entries, one more than there are points. They are in nanoseconds after the
    // start: entry 0 is (8 + 1) x 4/3 ms = 12 ms, when point 0 ends after the lead-in.
    for (int p = 0; p <= kPoints; ++p)
        times.push_back(std::llround((8 + p + 1) * 4.0 / 3.0 * 1e6));
    engine::SweepAnalysis& a = engine::sweepAnalysis();
    a = engine::SweepAnalysis{};
    // A point of 4/3 ms holds 64 samples at 48000 /s. Leaving out 3 at each end, as PointOffset
    // does, leaves 58, and integer division by the 40 samples of a period gives 1 whole period.
    a.PeriodsPerPoint = (64 - 6) / 40;
    a.PointOffset = 3;
    a.OverloadLevel = engine::OverloadLevelOf(c.bits);
    engine::ResetPointAnalysis(kPoints);
    a.PortByte = core::pathControl().SwitchRefl;

    // The name matches no device, so the search has to fall back to a usable index.
    std::string name = "no such device";
    const int device = engine::FindCaptureDevice(name, 1);
    ASSERT_GE(device, 0);
    engine::SetCaptureMainWindow(&mainWindow);
    auto& st = engine::captureState();
    engine::CreateCaptureThread(st.MainCapture, device, c.bits, &window, engine::WM_MAIN_BUFFER,
                                nullptr, 0, "Main");
    int64_t mainStart = 0, auxStart = 0;
    // Recording must be running before the sweep is started, or the sync and the first points
    // could be lost.
    ASSERT_TRUE(engine::WaitCaptureStart(st.MainCapture, nullptr, mainStart, auxStart));
    // Reflection, forward.
    ASSERT_TRUE(engine::ReqStartSweep(3).Ok());

    engine::SampleRings& rings = engine::sampleRings();
    // Two channels of bits / 8 bytes each make bits / 4 bytes a frame: 16384 bytes a buffer at 16
    // bits and 24576 at 24 bits.
    const int bufferBytes = kBufferFrames * c.bits / 4;
    rings.MainSampleRing.assign(static_cast<size_t>(s.AudioBuffers) * bufferBytes, 0);
    rings.SamplesReceived = 0;
    int sync = -1;
    size_t seen = 0;
    ASSERT_TRUE(window.WaitFor([&] {
        // The index lives outside the lambda, so each message is handled once however often
        // WaitFor calls back.
        for (; seen < window.messages.size(); ++seen) {
            const auto& msg = window.messages[seen];
            if (msg.msg != engine::WM_MAIN_BUFFER ||
                msg.buffer.size() != static_cast<size_t>(bufferBytes))
                continue;
            const size_t slot = seen % static_cast<size_t>(s.AudioBuffers);
            std::copy(msg.buffer.begin(), msg.buffer.end(),
                      rings.MainSampleRing.begin() + static_cast<long>(slot * bufferBytes));
            rings.SamplesReceived += kBufferFrames;
            if (sync < 0) {
                const int i = engine::FindSync(rings.SamplesReceived - kBufferFrames);
                if (i >= 0) {
                    // FindSync returns an offset into the newest buffer, or a negative number for
                    // none. Adding the buffer's first sample gives a position in the whole
                    // recording: offset 100 in the third buffer is 8192 + 100 = 8292.
                    sync = i + rings.SamplesReceived - kBufferFrames;
                    a.AudioDelay = sync;
                }
            }
            // The buffer that held the sync is analysed too, since it may already contain points.
            if (sync >= 0) engine::AnalyzeMainAudio();
        }
        return m.CurrentPoint > m.LastPoint;
    })) << "analysed "
        << m.CurrentPoint << " points, sync " << sync;

    EXPECT_FALSE(a.OverloadFlag);
    for (int p = 0; p < kPoints; ++p) {
        SCOPED_TRACE(p);
        // An ideal short reflects everything with inverted phase, so each point has to read -1 +
        // 0i. Slot 1 holds the forward reflection.
        EXPECT_NEAR(m.CalibratedS[1][static_cast<size_t>(p)].Re, -1.0, c.tolerance);
        EXPECT_NEAR(m.CalibratedS[1][static_cast<size_t>(p)].Im, 0.0, c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SimAudioPath,
                         ::testing::Values(PathCase{16, 1, true, 1e-4},
                                           PathCase{16, -1, false, 1e-4},
                                           PathCase{24, 1, false, 1e-6},
                                           PathCase{24, -1, true, 1e-6}));

} // namespace
