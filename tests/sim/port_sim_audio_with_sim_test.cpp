// The simulated parallel port's audio through a private PulseAudio daemon: update edges
// written to the port library come out of the sink's monitor as the IF they set, without a
// gap while the port stays open. Runs under tests/support/with-sim (ctest's
// sim.port_audio_with_sim) and is skipped elsewhere.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <numbers>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sim/port_sim.h"

namespace {

using Cx = std::complex<double>;
constexpr double kRate = 48000;
constexpr double kClock = 35.9e6;

// Records the sink's monitor (16-bit stereo) with parec while it lives.
class MonitorRecording {
public:
    explicit MonitorRecording(const std::string& file) : file_(file) {
        pid_ = fork();
        if (pid_ == 0) {
            const std::string source = std::string(std::getenv("ZELK_SIM_SINK")) + ".monitor";
            execlp("parec", "parec", "-d", source.c_str(), "--format=s16le", "--rate=48000",
                   "--channels=2", "--raw", "--latency-msec=10", file_.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // Stops the recording; the frames, left and right, as fractions of full scale.
    std::vector<std::array<double, 2>> Stop() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        std::vector<std::array<double, 2>> out;
        FILE* f = std::fopen(file_.c_str(), "rb");
        if (!f) return out;
        int16_t v[2];
        while (std::fread(v, sizeof v, 1, f) == 1)
            out.push_back({v[0] / 32768.0, v[1] / 32768.0});
        std::fclose(f);
        std::remove(file_.c_str());
        return out;
    }

private:
    std::string file_;
    pid_t pid_ = -1;
};

struct Port {
    void* lib = nullptr;
    int (*open)(unsigned) = nullptr;
    void (*close)() = nullptr;
    int (*write)(int, uint8_t) = nullptr;

    bool Load() {
        lib = dlopen((std::string(ZELK_BUILD_DIR) + "/sim/zelk_port_sim.so").c_str(), RTLD_NOW);
        if (!lib) return false;
        open = reinterpret_cast<int (*)(unsigned)>(dlsym(lib, "zelk_port_open"));
        close = reinterpret_cast<void (*)()>(dlsym(lib, "zelk_port_close"));
        write = reinterpret_cast<int (*)(int, uint8_t)>(dlsym(lib, "zelk_port_write"));
        return open && close && write;
    }
    // Both AD9850 words shifted in, least significant bit first, then the update edge.
    void Load(double lo, double tx, uint8_t extra) {
        const auto word = [](double f) {
            return static_cast<uint64_t>(std::llround(f / kClock * 4294967296.0));
        };
        const uint64_t a = word(lo), b = word(tx);
        for (int i = 0; i < 40; ++i) {
            const uint8_t d = static_cast<uint8_t>(extra | ((a >> i) & 1) | (((b >> i) & 1) << 3));
            write(0, d);
            write(0, static_cast<uint8_t>(d | 2));
        }
        write(0, extra);
        write(0, static_cast<uint8_t>(extra | 4));
        write(0, extra);
    }
};

Cx Tone(const std::vector<std::array<double, 2>>& x, int ch, double f, size_t from, size_t n) {
    Cx sum = 0;
    for (size_t k = 0; k < n; ++k)
        sum += x[from + k][static_cast<size_t>(ch)] *
               std::polar(1.0, -2 * std::numbers::pi * f * static_cast<double>(k) / kRate);
    return 2.0 * sum / static_cast<double>(n);
}

TEST(PortAudioWithSim, EdgesComeOutOfTheSinkAsTheirIF) {
    if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
    setenv("ZELK_SIM_PORT_DDS1", "AD9850", 1);
    setenv("ZELK_SIM_PORT_DDS2", "AD9850", 1);
    setenv("ZELK_SIM_DUT", "thru", 1);
    Port port;
    ASSERT_TRUE(port.Load());
    const std::string file = ::testing::TempDir() + "port_audio.raw";
    MonitorRecording rec(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(port.open(0x378), 0);
    // Parked 128 kHz away (silent), then 3 kHz with the LO above on the transmission path
    // (bit 4 set, "S11 = low"): the thru's S21 = 1 on both channels.
    port.Load(1e6 + 128000, 1e6, 0x90);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    port.Load(1e6 + 3000, 1e6, 0x90);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The reflection path: the thru reflects nothing, the reference stays.
    port.Load(1e6 + 3000, 1e6, 0x80);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    port.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto x = rec.Stop();
    dlclose(port.lib);
    for (const char* v : {"ZELK_SIM_PORT_DDS1", "ZELK_SIM_PORT_DDS2", "ZELK_SIM_DUT"})
        unsetenv(v);

    size_t onset = 0;
    while (onset < x.size() && std::abs(x[onset][1]) < 0.05)
        ++onset;
    ASSERT_LT(onset + 48000, x.size()) << "no tone in the monitor";
    // A clean onset: nothing before it, the tone at its level right after.
    const size_t a = onset + 2400, b = onset + 24000 + 4800; // into each half second
    const Cx refA = Tone(x, 1, 3000, a, 9600), measA = Tone(x, 0, 3000, a, 9600);
    EXPECT_NEAR(std::abs(refA), 0.5, 5e-3);
    EXPECT_LT(std::abs(measA / refA - Cx(1)), 2e-3) << measA / refA;
    const Cx refB = Tone(x, 1, 3000, b, 9600), measB = Tone(x, 0, 3000, b, 9600);
    EXPECT_NEAR(std::abs(refB), 0.5, 5e-3);
    EXPECT_LT(std::abs(measB / refB), 2e-3);
    // The reference runs on without a gap or a jump across the path change: every rising
    // zero crossing 16 frames after the previous one.
    size_t last = 0;
    int gaps = 0;
    for (size_t k = onset + 1; k < onset + 36000; ++k) {
        if (!(x[k - 1][1] < 0 && x[k][1] >= 0)) continue;
        if (last != 0 && (k - last < 15 || k - last > 17)) ++gaps;
        last = k;
    }
    EXPECT_EQ(gaps, 0);
}

} // namespace
