// The latency of the simulated parallel-port instrument as the capture sees it: an update edge
// loaded through the program's port layer is heard, counted from the capture's start stamp,
// the port's render delay plus its lead after the edge's counter time, at every opening of the
// port and every start of the capture. Runs under tests/support/with-sim (ctest's
// engine.port_latency_with_sim) and is skipped elsewhere.
#include "core/instrument_settings.h"
#include "core/message_wait.h"
#include "engine/capture_thread.h"
#include "engine/parallel_port_dds.h"
#include "engine/sample_rings.h"
#include "tests/engine/capture_test_support.h"
#include "tests/engine/port_sim_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr double kClock = 125e6;
constexpr double kLatencyMs = 2 + 200; // the port's defaults: render delay and lead

class PortLatencyWithSim : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
        saved_ = core::instrumentSettings();
        setenv("ZELK_SIM_DUT", "thru", 1);
        setenv("ZELK_SIM_AUDIO_QUIET", "1", 1);
        ASSERT_TRUE(port.Start("AD9850", kClock, "AD9850", kClock));
        core::InstrumentSettings& s = core::instrumentSettings();
        s.CurSampleRate = 48000;
        s.SamplesPerBuffer = 2048;
        s.AudioBuffers = 8;
        s.DDS1Mult = s.DDS2Mult = 1;
        engine::SetCaptureMainWindow(&mainWindow);
    }
    void TearDown() override {
        if (!std::getenv("ZELK_SIM_SINK")) return;
        engine::StopCapture(3);
        engine::SetCaptureMainWindow(nullptr);
        unsetenv("ZELK_SIM_DUT");
        unsetenv("ZELK_SIM_AUDIO_QUIET");
        core::instrumentSettings() = saved_;
    }

    static bool Load(double lo, double tx) {
        core::InstrumentSettings& s = core::instrumentSettings();
        s.DDS1Freq = lo;
        s.DDS2Freq = tx;
        return engine::SetDDSFrequencies();
    }

    // One opening of the port and one capture: the time from the edge that brings the 3 kHz
    // IF to its first frame in the capture, in ms.
    double EdgeToCapture(int device) {
        port.reset();                            // the port's audio starts again, as at an opening
        if (!Load(1e6 + 128000, 1e6)) return -1; // parked: silent
        core::WaitMs(300);
        window.messages.clear();
        auto& st = engine::captureState();
        engine::CreateCaptureThread(st.MainCapture, device, 16, &window, engine::WM_MAIN_BUFFER,
                                    nullptr, 0, "Main");
        int64_t start = 0, aux = 0;
        if (!engine::WaitCaptureStart(st.MainCapture, nullptr, start, aux)) return -1;
        core::WaitMs(50);
        if (!Load(1e6 + 3000, 1e6)) return -1;
        const long long edge = port.LastStrobe().ticks;
        int64_t onset = -1, frames = 0;
        size_t seen = 0;
        window.WaitFor([&] {
            for (; seen < window.messages.size() && onset < 0; ++seen) {
                const auto& m = window.messages[seen];
                if (m.msg != engine::WM_MAIN_BUFFER) continue;
                const int n = static_cast<int>(m.buffer.size()) / 4;
                for (int f = 0; f < n && onset < 0; ++f) {
                    int l = 0, r = 0;
                    engine::GetBufferPair(m.buffer, f, l, r, 16);
                    if (std::abs(r) > 300) onset = frames + f;
                }
                frames += n;
            }
            return onset >= 0;
        });
        engine::StopCapture(3);
        if (onset < 0) return -1;
        return (static_cast<double>(start - edge) + static_cast<double>(onset) / kRate * 1e9) / 1e6;
    }

    capturetest::MessageWindow window, mainWindow;
    simtest::PortSim port;
    core::InstrumentSettings saved_;
};

// Now and then, on a loaded machine, the server's timing misplaces one opening by
// milliseconds (the parallel-port sweeps then try again): four of five openings must agree
// within half of the shortest point those sweeps take (1 ms); under the sanitizers with every
// test running the openings spread by some tenths of a millisecond.
TEST_F(PortLatencyWithSim, AnEdgeIsHeardAtTheSameLatencyAtEveryOpening) {
    std::string name;
    const int device = engine::FindCaptureDevice(name, 1);
    ASSERT_GE(device, 0);
    std::vector<double> ms;
    for (int opening = 0; opening < 5; ++opening) {
        const double latency = EdgeToCapture(device);
        ASSERT_GT(latency, 0) << "opening " << opening << ": the IF was not heard";
        std::printf("opening %d: edge heard after %.3f ms\n", opening, latency);
        ms.push_back(latency);
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[2];
    EXPECT_NEAR(median, kLatencyMs, 0.5);
    const auto agree =
        std::count_if(ms.begin(), ms.end(), [&](double m) { return std::fabs(m - median) < 0.5; });
    EXPECT_GE(agree, 4) << "the latency changes from opening to opening";
}

} // namespace
