#include "sim/sim_audio_player.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#ifndef ZELK_SIM_NO_PULSE
#include <pulse/error.h>
#include <pulse/simple.h>
#endif

namespace sim {

namespace {

std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string(fallback);
}

double EnvNumber(const char* name, double fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const double x = std::strtod(v, &end);
    return end && *end == 0 ? x : fallback;
}

// One playing stream.
struct Player {
    std::atomic<bool> stop{false};
    std::thread thread;
};

struct Players {
    std::mutex lock;
    std::vector<std::unique_ptr<Player>> running;
    ~Players() { StopAll(); }
    void StopAll() {
        std::vector<std::unique_ptr<Player>> old;
        {
            std::lock_guard<std::mutex> g(lock);
            old.swap(running);
        }
        for (auto& p : old) {
            p->stop = true;
            if (p->thread.joinable()) p->thread.join();
        }
    }
};

Players& players() {
    static Players p;
    return p;
}

void Complain(const std::string& text) {
    if (Env("ZELK_SIM_AUDIO_QUIET", "0") != "1")
        std::fprintf(stderr, "zelk sim audio: %s\n", text.c_str());
}

void Play(Player* self, StreamPlan plan, std::string sink) {
#ifdef ZELK_SIM_NO_PULSE
    (void)self;
    (void)plan;
    Complain("built without PulseAudio; no audio for sink " + sink);
#else
    pa_sample_spec sampleFormat{};
    sampleFormat.format = plan.Config.Bits == 8    ? PA_SAMPLE_U8
                          : plan.Config.Bits == 24 ? PA_SAMPLE_S24LE
                                                   : PA_SAMPLE_S16LE;
    sampleFormat.rate = static_cast<uint32_t>(plan.Config.SampleRate);
    sampleFormat.channels = 2;
    int err = 0;
    pa_simple* s = pa_simple_new(nullptr, "zelk-sim", PA_STREAM_PLAYBACK, sink.c_str(),
                                 "instrument IF", &sampleFormat, nullptr, nullptr, &err);
    if (!s) {
        Complain("cannot play into sink " + sink + ": " + pa_strerror(err));
        return;
    }
    constexpr int kChunk = 480;
    const int frameBytes = plan.Config.Bits / 8 * 2;
    std::vector<uint8_t> buf(static_cast<size_t>(kChunk) * frameBytes);
    // The stream runs on past its last point, then stays silent until the next start.
    for (int64_t at = 0; at < plan.EndFrame && !self->stop; at += kChunk) {
        GenerateFrames(plan, at, kChunk, buf.data());
        if (pa_simple_write(s, buf.data(), buf.size(), &err) < 0) {
            Complain(std::string("write failed: ") + pa_strerror(err));
            break;
        }
    }
    if (!self->stop) pa_simple_drain(s, &err);
    pa_simple_free(s);
#endif
}

} // namespace

AudioConfig AudioConfigFromEnvironment(uint32_t settingsWord) {
    AudioConfig c;
    c.SampleRate = EnvNumber("ZELK_SIM_RATE", c.SampleRate);
    c.SamplesPerPeriod = static_cast<int>(EnvNumber("ZELK_SIM_PERIOD", c.SamplesPerPeriod));
    const int bits = static_cast<int>(EnvNumber("ZELK_SIM_BITS", c.Bits));
    c.Bits = bits == 8 || bits == 24 ? bits : 16;
    c.LOInjection = EnvNumber("ZELK_SIM_LOINJECTION", 1) < 0 ? -1 : 1;
    c.ReferenceLeft = (settingsWord & 16) != 0;
    c.Amplitude = EnvNumber("ZELK_SIM_LEVEL", c.Amplitude);
    c.QuietMs = EnvNumber("ZELK_SIM_QUIET_MS", c.QuietMs);
    c.TailMs = EnvNumber("ZELK_SIM_TAIL_MS", c.TailMs);
    const std::string fault = Env("ZELK_SIM_AUDIO_FAULT", "");
    c.NoSync = fault == "nosync";
    c.Clip = fault == "clip";
    return c;
}

bool BuildSweepStream(const FirmwareState& fw, int startParameter, bool aux, StreamPlan& plan,
                      std::string& error) {
    std::vector<DecodedPoint> points;
    if (!DecodeSweepPoints(fw, points) || points.empty()) {
        error = "no usable sweep uploaded";
        return false;
    }
    DeviceUnderTest dut;
    if (!LoadConnectedDevice(dut, error)) return false;
    const bool typical = Env("ZELK_SIM_ERRORBOX", "ideal") == "typical";

    // The switch word's low byte (the same byte as the last request 97) sets the path (bit 0,
    // its polarity from settings-word bit 3: set means "S11 = high") and the direction (bit 1,
    // its polarity from bit 2: set means "forward = low"). With an auxiliary device the main
    // device hears the reflection and the auxiliary one the transmission of the same direction.
    SwitchState sw = SwitchFromWord(startParameter & 0xFF, fw.SettingsWord);
    // Without an automatic test set (settings-word bits 0 and 1) the direction control
    // switches nothing: the instrument's port 1 always drives.
    if ((fw.SettingsWord & 3) != 3) sw.Forward = true;
    if (Env("ZELK_SIM_AUX", "0") == "1") sw.Reflection = !aux;
    // An outside bridge (operating mode 1) sits between the output and the device: its
    // reflection comes back on the transmission input, so the two paths carry each other's
    // parameter.
    if (Env("ZELK_SIM_BRIDGE", "internal") == "external") sw.Reflection = !sw.Reflection;
    const int index = MeasuredIndex(sw);

    const double clock = EnvNumber("ZELK_SIM_DDS_CLOCK", 35.9e6);
    std::vector<Cx> values;
    std::vector<double> leaveMs;
    for (const DecodedPoint& p : points) {
        const double f = p.Normalised * clock;
        values.push_back(
            MeasuredThrough(ErrorBoxAt(typical, f), dut.At(f))[static_cast<size_t>(index)]);
        leaveMs.push_back(p.TimeMs);
    }
    plan = BuildStreamPlan(AudioConfigFromEnvironment(fw.SettingsWord), leaveMs, values);
    // An outside signal at each point's frequency + delta, mixed with the TX the instrument
    // actually produces from its 32-bit word: its phase runs at delta - (TX - frequency).
    const double delta = EnvNumber("ZELK_SIM_FREQ_OFFSET", std::nan(""));
    if (std::isfinite(delta)) {
        std::vector<double> offsets;
        for (const DecodedPoint& p : points)
            offsets.push_back(delta - (TxFrequencyOfPoint(fw, p, clock) - p.Normalised * clock));
        const double startPhase =
            2 * std::numbers::pi * std::fmod(offsets.front() * fw.SweepStartMs / 1000, 1.0);
        AddOutsideSignal(plan, offsets, startPhase);
    }
    return true;
}

void SweepAudioHook(const FirmwareState& fw, int startParameter) {
    StopSweepAudio();
    if (startParameter < 0) return;
    // Only a sound server chosen on purpose is played into (the private daemon of the tests
    // sets PULSE_SERVER): the simulator never starts or disturbs the user's own server.
    const std::string mode = Env("ZELK_SIM_AUDIO", "");
    if (mode == "0" || (mode != "1" && std::getenv("PULSE_SERVER") == nullptr)) return;
    std::vector<std::pair<StreamPlan, std::string>> streams;
    for (bool aux : {false, true}) {
        if (aux && Env("ZELK_SIM_AUX", "0") != "1") break;
        StreamPlan plan;
        std::string error;
        if (!BuildSweepStream(fw, startParameter, aux, plan, error)) {
            Complain(error);
            return;
        }
        streams.emplace_back(std::move(plan), aux ? Env("ZELK_SIM_AUX_SINK", "zelksim2")
                                                  : Env("ZELK_SIM_SINK", "zelksim"));
    }
    Players& ps = players();
    std::lock_guard<std::mutex> g(ps.lock);
    for (auto& [plan, sink] : streams) {
        auto p = std::make_unique<Player>();
        Player* self = p.get();
        p->thread = std::thread(Play, self, std::move(plan), sink);
        ps.running.push_back(std::move(p));
    }
}

void StopSweepAudio() {
    players().StopAll();
}

} // namespace sim
