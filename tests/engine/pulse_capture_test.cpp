// Capture through a real PulseAudio daemon: a known signal played into the simulator's sink
// comes back from its monitor. These tests run under tests/support/with-sim (ctest's
// engine.capture_with_sim) and are skipped elsewhere.
#include "core/instrument_settings.h"
#include "engine/capture_thread.h"
#include "engine/sample_rings.h"
#include "platform/wave_input.h"
#include "tests/engine/capture_test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace {

using capturetest::MessageWindow;

constexpr int kSignalFrames = 24000; // half a second at 48000 Hz
constexpr int kBufferFrames = 4096;

struct Frame {
    int L, R;
    bool operator==(const Frame&) const = default;
};

// The test signal: the left sample is different in every frame, so a captured frame tells
// where in the signal it lies; no frame is silent.
std::vector<Frame> TestSignal(int bits) {
    std::vector<Frame> s;
    const int scale = bits == 24 ? 300 : 1;
    for (int i = 0; i < kSignalFrames; ++i) {
        const int l = ((i * 7919) % 50000 - 25000) * scale;
        s.push_back({l, -l - 1});
    }
    return s;
}

std::vector<uint8_t> Encode(const std::vector<Frame>& frames, int bits) {
    std::vector<uint8_t> out;
    const int bytes = bits / 8;
    for (const auto& f : frames)
        for (int v : {f.L, f.R})
            for (int b = 0; b < bytes; ++b)
                out.push_back(static_cast<uint8_t>(v >> (8 * b)));
    return out;
}

// Runs only under with-sim; sets the capture up for buffers of kBufferFrames frames.
template <class Base> class SimFixture : public Base {
protected:
    void SetUp() override {
        if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
        saved_ = core::instrumentSettings();
        auto& s = core::instrumentSettings();
        s.CurSampleRate = 48000;
        s.SamplesPerBuffer = kBufferFrames;
        s.AudioBuffers = 3;
        engine::SetCaptureMainWindow(&mainWindow);
    }
    void TearDown() override {
        if (!std::getenv("ZELK_SIM_SINK")) return;
        engine::StopCapture(3);
        engine::SetCaptureMainWindow(nullptr);
        core::instrumentSettings() = saved_;
    }
    MessageWindow window, mainWindow;
    core::InstrumentSettings saved_;
};

class PulseCapture : public SimFixture<::testing::TestWithParam<int>> {};
class PulseCaptureFailures : public SimFixture<::testing::Test> {};

TEST_P(PulseCapture, PlayedSignalComesBackFromTheMonitor) {
    const int bits = GetParam();
    const int bytesPerSample = bits / 8;

    // The simulator's monitors are the first and second codec.
    std::string name = "no such device";
    const int device = engine::FindCaptureDevice(name, 1);
    ASSERT_GE(device, 0);
    EXPECT_EQ(name, "Monitor of USB Audio CODEC ");
    std::string aux = "no such device";
    EXPECT_EQ(engine::FindCaptureDevice(aux, 2), device + 1);
    EXPECT_EQ(aux, "Monitor of USB Audio CODEC  (2)");

    auto& st = engine::captureState();
    engine::CreateCaptureThread(st.MainCapture, device, bits, &window, engine::WM_MAIN_BUFFER,
                                nullptr, 0, "Main");
    int64_t mainStart = 0, auxStart = 0;
    ASSERT_TRUE(engine::WaitCaptureStart(st.MainCapture, nullptr, mainStart, auxStart));
    EXPECT_GT(mainStart, 0);

    const auto signal = TestSignal(bits);
    QTemporaryDir dir;
    const std::string file = dir.filePath("signal.raw").toStdString();
    {
        const auto bytes = Encode(signal, bits);
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    QProcess player;
    player.start("pacat", {"--playback", "--raw", "--device=zelksim",
                           bits == 24 ? "--format=s24le" : "--format=s16le", "--rate=48000",
                           "--channels=2", "--volume=65536", QString::fromStdString(file)});
    ASSERT_TRUE(player.waitForStarted());

    // Collect until the whole signal and a buffer of silence after it are in.
    std::vector<Frame> captured;
    auto complete = [&] {
        int first = -1;
        for (size_t i = 0; i < captured.size(); ++i)
            if (captured[i].L != 0 || captured[i].R != 0) {
                first = static_cast<int>(i);
                break;
            }
        return first >= 0 &&
               static_cast<int>(captured.size()) > first + kSignalFrames + kBufferFrames;
    };
    size_t seen = 0;
    ASSERT_TRUE(window.WaitFor([&] {
        for (; seen < window.messages.size(); ++seen) {
            const auto& m = window.messages[seen];
            if (m.msg != engine::WM_MAIN_BUFFER) continue;
            for (int f = 0; f < static_cast<int>(m.buffer.size()) / (2 * bytesPerSample); ++f) {
                Frame fr{0, 0};
                engine::GetBufferPair(m.buffer, f, fr.L, fr.R, bits);
                captured.push_back(fr);
            }
        }
        return complete();
    })) << "captured "
        << captured.size() << " frames";
    player.waitForFinished();

    // Every buffer: exactly SamplesPerBuffer frames, counted 0, 1, 2, ...; nothing lost.
    size_t n = 0;
    for (const auto& m : window.messages) {
        ASSERT_EQ(m.msg, engine::WM_MAIN_BUFFER) << "a message other than a buffer came";
        EXPECT_EQ(m.wParam, n++);
        EXPECT_EQ(m.buffer.size(), static_cast<size_t>(kBufferFrames * 2 * bytesPerSample));
    }
    EXPECT_TRUE(mainWindow.messages.empty());

    // The signal comes back sample for sample after an unknown offset; at most its first
    // frames may be cut off by the start of the playback.
    std::map<int, int> where;
    for (int i = 0; i < kSignalFrames; ++i)
        where[signal[i].L] = i;
    size_t first = 0;
    while (captured[first] == Frame{0, 0})
        ++first;
    ASSERT_TRUE(where.count(captured[first].L)) << captured[first].L;
    const int start = where[captured[first].L];
    EXPECT_LT(start, 4800);
    int mismatches = 0;
    for (int i = start; i < kSignalFrames; ++i)
        mismatches += !(captured[first + static_cast<size_t>(i - start)] == signal[i]);
    EXPECT_EQ(mismatches, 0);

    // Stopped, nothing more arrives.
    engine::StopCapture(1);
    QCoreApplication::processEvents();
    const size_t count = window.messages.size();
    core::WaitMs(300);
    EXPECT_EQ(window.messages.size(), count);
}

INSTANTIATE_TEST_SUITE_P(Widths, PulseCapture, ::testing::Values(16, 24));

// Formats and devices that cannot be recorded fail the start; nothing is delivered.
TEST_F(PulseCaptureFailures, UnrecordableFormatOrDeviceFails) {
    auto& input = platform::pulseWaveInput();
    const int count = static_cast<int>(input.DeviceNames().size());
    ASSERT_GE(count, 3);
    platform::WaveFormat odd;
    odd.BitsPerSample = 12;
    EXPECT_EQ(input.QueryFormat(1, odd), platform::kWaveErrNotSupported);
    EXPECT_EQ(input.QueryFormat(count, platform::WaveFormat{}), platform::kWaveErrNoEntity);
    EXPECT_EQ(input.QueryFormat(1, platform::WaveFormat{}), 0);

    struct Case {
        int device, bits;
    } cases[] = {{1, 12}, {count, 16}, {-1, 16}};
    auto& st = engine::captureState();
    for (const auto& c : cases) {
        engine::CreateCaptureThread(st.MainCapture, c.device, c.bits, &window,
                                    engine::WM_MAIN_BUFFER, nullptr, 0, "Main");
        int64_t mainStart = 0, auxStart = 0;
        EXPECT_FALSE(engine::WaitCaptureStart(st.MainCapture, nullptr, mainStart, auxStart));
        EXPECT_TRUE(st.MainCapture->HasFailed());
        EXPECT_EQ(mainStart, -1);
        EXPECT_FALSE(st.MainCaptureRunning);
    }
    engine::StopCapture(3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.messages.empty());
    EXPECT_TRUE(mainWindow.messages.empty());
}

// Without a sound server there are no devices, and opening one fails cleanly.
TEST(PulseWithoutServer, NoDevicesAndOpenFails) {
    const char* savedServer = std::getenv("PULSE_SERVER");
    const std::string saved = savedServer ? savedServer : "";
    QTemporaryDir dir;
    const std::string socket = "unix:" + dir.filePath("no-server").toStdString();
    setenv("PULSE_SERVER", socket.c_str(), 1);
    auto& input = platform::pulseWaveInput();
    EXPECT_TRUE(input.DeviceNames().empty());
    EXPECT_NE(input.QueryFormat(0, platform::WaveFormat{}), 0);
    platform::ThreadMessageQueue queue;
    std::unique_ptr<platform::WaveInDevice> device;
    EXPECT_NE(input.Open(0, platform::WaveFormat{}, &queue, device), 0);
    EXPECT_FALSE(device);
    if (savedServer)
        setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

} // namespace
