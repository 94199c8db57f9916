// The simulated parallel port library: the port entries and the control entries of
// sim/port_sim.h over one process-wide model, configured from the environment.

#include "sim/port_sim.h"
#include "sim/brix_sim_model.h"
#include "sim/port_sim_audio.h"
#include "sim/port_sim_model.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef ZELK_SIM_NO_PULSE
#include <pulse/error.h>
#include <pulse/simple.h>
#endif

#define ZELK_PORT_EXPORT __attribute__((visibility("default")))

namespace {

// The instrument's audio while the port is open: a thread that renders the IF from the
// update edges a fixed delay behind the counter and plays it into the with-sim sink.
struct PortAudio {
    std::atomic<bool> Stop{false};
    std::thread Thread;
    std::vector<sim::PortStrobe> Feed; // edges not yet taken by the thread (under the lock)
};

struct PortSim {
    std::mutex Lock;
    std::unique_ptr<PortAudio> Audio;
    bool Built = false;
    sim::PortModel Model;
    // ZELK_SIM_PORT_DEVICE=brix: the Brix hardware instead of the own instrument.
    bool IsBrix = false;
    sim::BrixModel Brix;
    std::FILE* BrixLog = nullptr; // ZELK_SIM_BRIX_LOG: one line per conversion
    size_t BrixLogged = 0;        // conversions written to it
    unsigned Base = 0x378;
    bool Open = false;
    int Refuse = 0; // 1 writes, 2 writes and the open
    int RefuseErr = EACCES;
    // At unload the thread is stopped before the lock it takes goes away.
    ~PortSim() {
        if (BrixLog) std::fclose(BrixLog);
        if (Audio) {
            Audio->Stop = true;
            if (Audio->Thread.joinable()) Audio->Thread.join();
        }
    }
};

PortSim& state() {
    static PortSim s;
    return s;
}

std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::string(v) : std::string(fallback);
}

int ChipEnv(const char* name) {
    const int t = sim::PortChipTypeOf(Env(name, "AD9951"));
    return t < 0 ? sim::ChipAD9951 : t;
}

double ClockEnv(const char* name) {
    const double c = std::strtod(Env(name, "35900000").c_str(), nullptr);
    return c > 0 ? c : 35.9e6;
}

double EnvNumber(const char* name, double fallback) {
    const std::string v = Env(name, "");
    if (v.empty()) return fallback;
    char* end = nullptr;
    const double x = std::strtod(v.c_str(), &end);
    return end != nullptr && *end == '\0' ? x : fallback;
}

void Complain(const std::string& text) {
    if (Env("ZELK_SIM_AUDIO_QUIET", "0") != "1")
        std::fprintf(stderr, "zelk port sim audio: %s\n", text.c_str());
}

sim::PortAudioConfig PortAudioConfigFromEnvironment() {
    sim::PortAudioConfig c;
    c.SampleRate = EnvNumber("ZELK_SIM_RATE", c.SampleRate);
    const int bits = static_cast<int>(EnvNumber("ZELK_SIM_BITS", c.Bits));
    c.Bits = bits == 8 || bits == 24 ? bits : 16;
    c.Amplitude = EnvNumber("ZELK_SIM_LEVEL", c.Amplitude);
    c.ReferenceLeft = Env("ZELK_SIM_PORT_LEFT", "0") == "1";
    c.ReflectionHigh = Env("ZELK_SIM_PORT_S11", "low") == "high";
    c.ForwardLevel = Env("ZELK_SIM_PORT_FORWARD", "0") == "1" ? 1 : 0;
    c.ExternalBridge = Env("ZELK_SIM_BRIDGE", "internal") == "external";
    c.TypicalErrorBox = Env("ZELK_SIM_ERRORBOX", "ideal") == "typical";
    return c;
}

long long Now();

// The render thread: frame n lies at origin + n / rate on the counter (the origin moved to the
// moment the stream is ready) and is rendered and written once the counter has passed it by
// delayMs, so every edge before it is known. The stream begins with bufferMs of silence and then
// gets the frames at the rate they come, so a frame is heard a constant delayMs + bufferMs (and the
// sink's own latency) after its counter time.
void RenderLoop(PortAudio* self, sim::PortAudioConfig config, sim::DeviceUnderTest dut,
                long long origin, double delayMs, double bufferMs, std::string sink);

bool AudioWanted() {
    // As the USB instrument: only a sound server chosen on purpose (the tests' private daemon
    // sets PULSE_SERVER) is played into.
    const std::string mode = Env("ZELK_SIM_AUDIO", "");
    return mode != "0" && (mode == "1" || std::getenv("PULSE_SERVER") != nullptr);
}

// Called with the lock held.
void StartAudio(PortSim& s) {
    if (s.IsBrix || s.Audio || !AudioWanted()) return;
    sim::DeviceUnderTest dut;
    std::string error;
    if (!sim::LoadConnectedDevice(dut, error)) {
        Complain(error);
        return;
    }
    auto audio = std::make_unique<PortAudio>();
    audio->Thread =
        std::thread(RenderLoop, audio.get(), PortAudioConfigFromEnvironment(), std::move(dut),
                    Now(), EnvNumber("ZELK_SIM_PORT_AUDIO_DELAY_MS", 2),
                    EnvNumber("ZELK_SIM_PORT_BUFFER_MS", 200), Env("ZELK_SIM_SINK", "zelksim"));
    s.Audio = std::move(audio);
}

// Takes the thread out under the lock; the caller joins it after letting the lock go (the
// thread takes the lock for the edges).
std::unique_ptr<PortAudio> TakeAudio(PortSim& s) {
    std::unique_ptr<PortAudio> a = std::move(s.Audio);
    if (a) a->Stop = true;
    return a;
}

void JoinAudio(std::unique_ptr<PortAudio> a) {
    if (a && a->Thread.joinable()) a->Thread.join();
}

// The Brix model from the environment (called with the lock held).
void BuildBrix(PortSim& s) {
    s.IsBrix = Env("ZELK_SIM_PORT_DEVICE", "zelk") == "brix";
    if (s.BrixLog) std::fclose(s.BrixLog);
    s.BrixLog = nullptr;
    s.BrixLogged = 0;
    if (!s.IsBrix) return;
    sim::BrixModelConfig c;
    c.ClockHz = EnvNumber("ZELK_SIM_BRIX_CLOCK", 156.25e6);
    c.Amplitude = EnvNumber("ZELK_SIM_BRIX_LEVEL", 0.5);
    if (!sim::ParseBrixPath(Env("ZELK_SIM_BRIX_DET1", "s11"), c.Path1))
        Complain("ZELK_SIM_BRIX_DET1 is not s11, s21, s12, s22 or none");
    if (!sim::ParseBrixPath(Env("ZELK_SIM_BRIX_DET2", "s21"), c.Path2))
        Complain("ZELK_SIM_BRIX_DET2 is not s11, s21, s12, s22 or none");
    c.NeverReady = static_cast<int>(EnvNumber("ZELK_SIM_BRIX_NEVER_READY", 0)) & 3;
    c.NeverReadyFrom = static_cast<int>(EnvNumber("ZELK_SIM_BRIX_NEVER_READY_FROM", 0));
    c.TimeScale = EnvNumber("ZELK_SIM_BRIX_TIME_SCALE", 1);
    std::string error;
    if (!sim::LoadConnectedDevice(c.Device, error)) {
        Complain(error);
        sim::LoadDeviceUnderTest("thru", c.Device, error);
    }
    s.Brix.Configure(std::move(c));
    const std::string log = Env("ZELK_SIM_BRIX_LOG", "");
    if (!log.empty()) s.BrixLog = std::fopen(log.c_str(), "w");
}

// Writes the conversions not yet in ZELK_SIM_BRIX_LOG (called with the lock held).
void LogBrixConversions(PortSim& s) {
    if (!s.BrixLog) return;
    const std::vector<sim::BrixConversion>& all = s.Brix.Conversions();
    for (; s.BrixLogged < all.size(); ++s.BrixLogged) {
        const sim::BrixConversion& c = all[s.BrixLogged];
        std::fprintf(s.BrixLog,
                     "det=%d ns=%lld word=%u f=%.3f phase1=%d phase2=%d rate=%d value=%.9f "
                     "code=%u%s\n",
                     c.Detector, static_cast<long long>(c.StartNs), c.Word, c.Frequency, c.Phase1,
                     c.Phase2, c.Rate, c.Value, c.Code, c.Hangs ? " hangs" : "");
    }
    std::fflush(s.BrixLog);
}

// Called with the lock held.
void Build(PortSim& s) {
    s.Model.Configure(ChipEnv("ZELK_SIM_PORT_DDS1"), ClockEnv("ZELK_SIM_PORT_CLOCK1"),
                      ChipEnv("ZELK_SIM_PORT_DDS2"), ClockEnv("ZELK_SIM_PORT_CLOCK2"));
    s.Model.SetStatus(static_cast<uint8_t>(
        std::strtol(Env("ZELK_SIM_PORT_STATUS", "0").c_str(), nullptr, 16) & 0xFF));
    s.Base =
        static_cast<unsigned>(std::strtoul(Env("ZELK_SIM_PORT_BASE", "378").c_str(), nullptr, 16));
    const std::string fault = Env("ZELK_SIM_PORT_FAULT", "");
    s.Refuse = fault == "open" ? 2 : fault == "write" ? 1 : 0;
    s.RefuseErr = EACCES;
    s.Open = false;
    s.Built = true;
    BuildBrix(s);
}

PortSim& Ready() {
    PortSim& s = state();
    if (!s.Built) Build(s);
    return s;
}

long long Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void RenderLoop(PortAudio* self, sim::PortAudioConfig config, sim::DeviceUnderTest dut,
                long long origin, double delayMs, double bufferMs, std::string sink) {
#ifdef ZELK_SIM_NO_PULSE
    (void)self;
    (void)config;
    (void)dut;
    (void)origin;
    (void)delayMs;
    (void)bufferMs;
    Complain("built without PulseAudio; no audio for sink " + sink);
#else
    // A stall longer than the sink's buffer would be heard as a gap and shift every later
    // frame: the thread runs at real-time priority where the process may.
    sched_param priority{};
    priority.sched_priority = 20;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    pa_sample_spec spec{};
    spec.format = config.Bits == 8    ? PA_SAMPLE_U8
                  : config.Bits == 24 ? PA_SAMPLE_S24LE
                                      : PA_SAMPLE_S16LE;
    spec.rate = static_cast<uint32_t>(config.SampleRate);
    spec.channels = 2;
    const uint32_t frameBytes = static_cast<uint32_t>(config.Bits / 8 * 2);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength =
        static_cast<uint32_t>(bufferMs / 1000 * config.SampleRate) * frameBytes + frameBytes;
    attr.prebuf = static_cast<uint32_t>(-1); // playing starts when the lead is in
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    int err = 0;
    pa_simple* out = pa_simple_new(nullptr, "zelk-port-sim", PA_STREAM_PLAYBACK, sink.c_str(),
                                   "instrument IF", &spec, nullptr, &attr, &err);
    if (out == nullptr) {
        Complain("cannot play into sink " + sink + ": " + pa_strerror(err));
        return;
    }
    // The frames count from the moment the stream is there: a slow connection to the server
    // must not leave the thread behind the counter for good (that would lengthen the latency
    // by the connection's time).
    origin = Now();
    sim::PortAudioRenderer renderer(config, std::move(dut), origin);
    constexpr int64_t kChunk = 240; // 5 ms at 48 kHz
    const int64_t lag = static_cast<int64_t>(delayMs * 1e6);
    // The lead of bufferMs, silence as the parked chips are.
    std::vector<uint8_t> lead(attr.tlength - frameBytes, config.Bits == 8 ? 0x80 : 0);
    if (!lead.empty() && pa_simple_write(out, lead.data(), lead.size(), &err) < 0) {
        Complain(std::string("write failed: ") + pa_strerror(err));
        pa_simple_free(out);
        return;
    }
    std::vector<uint8_t> buf(static_cast<size_t>(kChunk) * frameBytes);
    std::vector<sim::PortStrobe> edges;
    while (!self->Stop) {
        // Every edge stamped before this moment is in the feed once the lock is had: its
        // writer stamped and queued it in one hold of the lock.
        const long long now = Now();
        {
            std::lock_guard<std::mutex> g(state().Lock);
            edges.swap(self->Feed);
        }
        for (const sim::PortStrobe& e : edges)
            renderer.Add(e);
        edges.clear();
        // Frames whose time lies at least the delay behind the counter.
        const int64_t due = static_cast<int64_t>(static_cast<double>(now - lag - origin) *
                                                 config.SampleRate / 1e9) +
                            1;
        const int64_t n = std::min(kChunk, due - renderer.NextFrame());
        if (n < kChunk / 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        renderer.Render(static_cast<int>(n), buf.data());
        if (pa_simple_write(out, buf.data(), static_cast<size_t>(n) * frameBytes, &err) < 0) {
            Complain(std::string("write failed: ") + pa_strerror(err));
            break;
        }
    }
    pa_simple_free(out);
#endif
}

} // namespace

extern "C" {

ZELK_PORT_EXPORT int zelk_port_open(unsigned base) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    PortSim& s = Ready();
    // The fault setting is read at every open as well: a library kept loaded by the process
    // (the sanitizers' run keeps it) is not built afresh when the setting changes.
    if (Env("ZELK_SIM_PORT_FAULT", "") == "open") return EACCES;
    if (s.Refuse == 2) return s.RefuseErr;
    if (base != s.Base) return ENODEV;
    s.Open = true;
    StartAudio(s);
    return 0;
}

ZELK_PORT_EXPORT void zelk_port_close(void) {
    PortSim& st = state();
    std::unique_ptr<PortAudio> audio;
    {
        std::lock_guard<std::mutex> g(st.Lock);
        st.Open = false;
        audio = TakeAudio(st);
    }
    JoinAudio(std::move(audio));
}

ZELK_PORT_EXPORT int zelk_port_write(int reg, uint8_t value) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    PortSim& s = Ready();
    if (!s.Open) return EBADF;
    if (s.Refuse != 0) return s.RefuseErr;
    if (reg == 1) return EINVAL;
    if (s.IsBrix) {
        if (reg == 0) {
            s.Brix.WriteData(value, Now());
            LogBrixConversions(s);
        }
        return 0;
    }
    // The counter is read only for an update edge: the data register's bit 2 rising.
    const bool edge = reg == 0 && (value & 4) != 0 && (s.Model.Data() & 4) == 0;
    s.Model.Write(reg, value, edge ? Now() : 0);
    // A thread that could not play takes no edges; its feed stops growing at a bound.
    if (edge && s.Audio && s.Audio->Feed.size() < sim::PortModel::kMaxStrobes)
        s.Audio->Feed.push_back(s.Model.Strobes().back());
    return 0;
}

ZELK_PORT_EXPORT int zelk_port_read(int reg, uint8_t* value) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    PortSim& s = Ready();
    if (!s.Open) return EBADF;
    if (reg < 0 || reg > 2) return EINVAL;
    if (s.IsBrix) {
        *value = reg == 1 ? s.Brix.ReadStatus(Now()) : reg == 0 ? s.Brix.Data() : 0;
        return 0;
    }
    *value = s.Model.Read(reg);
    return 0;
}

ZELK_PORT_EXPORT void zelk_port_sim_reset(void) {
    PortSim& s = state();
    std::unique_ptr<PortAudio> audio;
    {
        std::lock_guard<std::mutex> g(s.Lock);
        audio = TakeAudio(s);
    }
    // The audio starts again with the new configuration (device, rate, polarities).
    JoinAudio(std::move(audio));
    std::lock_guard<std::mutex> g(s.Lock);
    const bool open = s.Open;
    Build(s);
    s.Open = open;
    if (open) StartAudio(s);
}

ZELK_PORT_EXPORT void zelk_port_sim_set_status(int status) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    Ready().Model.SetStatus(static_cast<uint8_t>(status & 0xFF));
}

ZELK_PORT_EXPORT void zelk_port_sim_refuse(int what, int err) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    PortSim& s = Ready();
    s.Refuse = what;
    s.RefuseErr = err != 0 ? err : EACCES;
}

ZELK_PORT_EXPORT long long zelk_port_sim_data_writes(void) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    return Ready().Model.DataWrites();
}

ZELK_PORT_EXPORT long long zelk_port_sim_control_writes(void) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    return Ready().Model.ControlWrites();
}

ZELK_PORT_EXPORT long long zelk_port_sim_strobe_count(void) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    return Ready().Model.StrobeCount();
}

ZELK_PORT_EXPORT void zelk_port_sim_clear_log(void) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    Ready().Model.ClearLog();
    st.Brix.ClearLog();
    st.BrixLogged = 0;
}

ZELK_PORT_EXPORT int zelk_port_sim_register(int reg) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    return Ready().Model.Read(reg);
}

ZELK_PORT_EXPORT int zelk_port_sim_strobe(int i, ZelkPortStrobe* out) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    const std::vector<sim::PortStrobe>& log = Ready().Model.Strobes();
    const long long n = static_cast<long long>(log.size());
    const long long k = i < 0 ? n + i : i;
    if (k < 0 || k >= n || out == nullptr) return -1;
    const sim::PortStrobe& s = log[static_cast<size_t>(k)];
    *out = ZelkPortStrobe{s.Ticks, s.Word1, s.Word2, s.Control1, s.Control2, s.Mult1,
                          s.Mult2, s.Freq1, s.Freq2, s.Bits1,    s.Bits2,    s.Data};
    return 0;
}

ZELK_PORT_EXPORT int zelk_port_sim_chip(int i, ZelkPortChip* out) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    if ((i != 0 && i != 1) || out == nullptr) return -1;
    const sim::PortChip& c = Ready().Model.Chip(i);
    *out = ZelkPortChip{c.Type,         c.Clock, c.Word, c.Control,    c.Multiplier(),
                        c.CrystalOut(), c.CFR1,  c.CFR2, c.Frequency()};
    return 0;
}

ZELK_PORT_EXPORT int zelk_port_sim_data_log(uint8_t* out, int max) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    const std::vector<uint8_t>& log = Ready().Model.DataLog();
    const int n = static_cast<int>(log.size());
    for (int i = 0; i < n && i < max && out != nullptr; ++i)
        out[i] = log[static_cast<size_t>(i)];
    return n;
}

ZELK_PORT_EXPORT int zelk_port_sim_brix_conversion(int i, ZelkBrixConversion* out) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    const std::vector<sim::BrixConversion>& log = Ready().Brix.Conversions();
    const long long n = static_cast<long long>(log.size());
    if (i < 0 || i >= n || out == nullptr) return -1;
    const sim::BrixConversion& c = log[static_cast<size_t>(i)];
    *out = ZelkBrixConversion{c.Detector, c.StartNs, c.Word,  c.Frequency, c.Phase1,
                              c.Phase2,   c.Rate,    c.Value, c.Code,      c.Hangs ? 1 : 0};
    return 0;
}

ZELK_PORT_EXPORT int zelk_port_sim_brix_conversion_count(void) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    return static_cast<int>(Ready().Brix.Conversions().size());
}

ZELK_PORT_EXPORT int zelk_port_sim_is_open(void) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    return st.Open ? 1 : 0;
}

} // extern "C"
