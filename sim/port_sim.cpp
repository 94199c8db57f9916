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
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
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
    for (const std::string& complaint : sim::BrixModelConfigFromEnvironment(c))
        Complain(complaint);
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

#ifndef ZELK_SIM_NO_PULSE
// How many of the server's answers on the time the stream's first frame was played are asked.
constexpr size_t kPlayAnswers = 3;
constexpr long long kPlayAgreeNs = 20000;

// A playback stream into the sink that can tell when its frames are played: the sink's clock,
// as the server reports it, not the time they were written.
class Playback {
public:
    ~Playback() { Close(); }

    // Connects; false with the server's words in error.
    bool Open(const std::string& sink, const pa_sample_spec& spec, const pa_buffer_attr& attr,
              std::string& error) {
        loop_ = pa_threaded_mainloop_new();
        if (loop_ == nullptr || pa_threaded_mainloop_start(loop_) < 0) {
            error = "no main loop";
            return false;
        }
        pa_threaded_mainloop_lock(loop_);
        const bool ok = Connect(sink, spec, attr);
        if (!ok) error = pa_strerror(Errno());
        pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    // Writes all of data, waiting for room; false when the stream broke.
    bool Write(const uint8_t* data, size_t bytes) {
        pa_threaded_mainloop_lock(loop_);
        bool ok = true;
        while (bytes > 0 && ok) {
            const size_t room = pa_stream_writable_size(stream_);
            if (room == static_cast<size_t>(-1)) {
                ok = false;
            } else if (room == 0) {
                pa_threaded_mainloop_wait(loop_);
            } else {
                const size_t n = std::min(room, bytes);
                ok = pa_stream_write(stream_, data, n, nullptr, 0, PA_SEEK_RELATIVE) == 0;
                data += n;
                bytes -= n;
            }
            ok = ok && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
        }
        pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    // The counter time (ns) at which the stream's first frame was played, once the sink plays
    // the stream: the counter at the server's timing answer less the stream time it gives (the
    // frames the sink has taken less what it holds unplayed). -1 while it does not play yet.
    long long FirstFramePlayed() {
        pa_threaded_mainloop_lock(loop_);
        struct Answer {
            pa_threaded_mainloop* loop;
            int done = -1;
            long long at = 0;
        } answer{loop_};
        long long result = -1;
        pa_operation* op = pa_stream_update_timing_info(
            stream_,
            [](pa_stream*, int success, void* data) {
                auto* a = static_cast<Answer*>(data);
                a->at = Now();
                a->done = success;
                pa_threaded_mainloop_signal(a->loop, 0);
            },
            &answer);
        if (op != nullptr) {
            while (answer.done < 0 && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                pa_threaded_mainloop_wait(loop_);
            pa_operation_unref(op);
            const pa_timing_info* t = pa_stream_get_timing_info(stream_);
            pa_usec_t played = 0;
            if (answer.done > 0 && t != nullptr && t->playing != 0 && t->read_index > 0 &&
                pa_stream_get_time(stream_, &played) == 0 && played > 0)
                result = answer.at - static_cast<long long>(played) * 1000;
        }
        pa_threaded_mainloop_unlock(loop_);
        return result;
    }

private:
    bool Connect(const std::string& sink, const pa_sample_spec& spec, const pa_buffer_attr& attr) {
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "zelk-port-sim");
        if (context_ == nullptr) return false;
        pa_context_set_state_callback(context_, &Playback::Signal, loop_);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) return false;
        for (;;) {
            const pa_context_state_t st = pa_context_get_state(context_);
            if (st == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(st)) return false;
            pa_threaded_mainloop_wait(loop_);
        }
        stream_ = pa_stream_new(context_, "instrument IF", &spec, nullptr);
        if (stream_ == nullptr) return false;
        pa_stream_set_state_callback(stream_, &Playback::StreamSignal, loop_);
        pa_stream_set_write_callback(stream_, &Playback::WriteSignal, loop_);
        if (pa_stream_connect_playback(stream_, sink.c_str(), &attr, PA_STREAM_ADJUST_LATENCY,
                                       nullptr, nullptr) < 0)
            return false;
        for (;;) {
            const pa_stream_state_t st = pa_stream_get_state(stream_);
            if (st == PA_STREAM_READY) return true;
            if (!PA_STREAM_IS_GOOD(st)) return false;
            pa_threaded_mainloop_wait(loop_);
        }
    }

    void Close() {
        if (loop_ == nullptr) return;
        pa_threaded_mainloop_lock(loop_);
        if (stream_ != nullptr) {
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }

    int Errno() const { return context_ != nullptr ? pa_context_errno(context_) : PA_ERR_INTERNAL; }

    static void Signal(pa_context*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }
    static void StreamSignal(pa_stream*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }
    static void WriteSignal(pa_stream*, size_t, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
};
#endif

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
    const int64_t leadFrames = static_cast<int64_t>(bufferMs / 1000 * config.SampleRate);
    const uint32_t leadBytes = static_cast<uint32_t>(leadFrames) * frameBytes;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = leadBytes + frameBytes;
    attr.prebuf = std::max(leadBytes, frameBytes); // the sink plays once the lead is in
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    Playback out;
    std::string error;
    if (!out.Open(sink, spec, attr, error)) {
        Complain("cannot play into sink " + sink + ": " + error);
        return;
    }
    // The lead: silence, as the parked chips are.
    std::vector<uint8_t> lead(std::max(leadBytes, frameBytes), config.Bits == 8 ? 0x80 : 0);
    if (!out.Write(lead.data(), lead.size())) {
        Complain("write failed");
        return;
    }
    // Frame n of the IF is the stream's frame lead + n: the origin follows from the time the
    // sink played the stream's first frame, so that every frame is heard exactly delay + lead
    // after its counter time, whenever the sink took the stream up. The server's answers
    // wander by up to a millisecond while the sink takes the new stream up: they are asked one
    // after the other until kPlayAnswers of them in a row agree within kPlayAgreeNs.
    std::vector<long long> played;
    long long firstPlayed = -1;
    const long long waitUntil = Now() + static_cast<long long>(bufferMs * 0.5e6);
    while (!self->Stop && firstPlayed < 0 && Now() < waitUntil) {
        const long long t = out.FirstFramePlayed();
        if (t < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        played.push_back(t);
        if (played.size() < kPlayAnswers) continue;
        std::vector<long long> last(played.end() - kPlayAnswers, played.end());
        std::sort(last.begin(), last.end());
        if (last.back() - last.front() <= kPlayAgreeNs) firstPlayed = last[last.size() / 2];
    }
    if (firstPlayed < 0 && !played.empty()) {
        std::nth_element(played.begin(), played.begin() + played.size() / 2, played.end());
        firstPlayed = played[played.size() / 2];
    }
    const double leadNs = static_cast<double>(lead.size() / frameBytes) / config.SampleRate * 1e9;
    if (firstPlayed >= 0)
        origin = firstPlayed + static_cast<long long>(leadNs - (delayMs + bufferMs) * 1e6);
    else
        origin = Now(); // the server did not tell: the frames count from now
    sim::PortAudioRenderer renderer(config, std::move(dut), origin);
    constexpr int64_t kChunk = 240; // 5 ms at 48 kHz
    const int64_t lag = static_cast<int64_t>(delayMs * 1e6);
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
        if (!out.Write(buf.data(), static_cast<size_t>(n) * frameBytes)) {
            Complain("write failed");
            break;
        }
    }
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
        } else if (reg == 2) {
            s.Brix.WriteControl(value);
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
        *value = reg == 1 ? s.Brix.ReadStatus(Now()) : reg == 0 ? s.Brix.Data() : s.Brix.Control();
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
