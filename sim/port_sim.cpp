// The simulated parallel port library: the port entries and the control entries of
// sim/port_sim.h over one process-wide model, configured from the environment.

#include "sim/port_sim.h"
#include "sim/port_sim_model.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#define ZELK_PORT_EXPORT __attribute__((visibility("default")))

namespace {

struct PortSim {
    std::mutex Lock;
    bool Built = false;
    sim::PortModel Model;
    unsigned Base = 0x378;
    bool Open = false;
    int Refuse = 0; // 1 writes, 2 writes and the open
    int RefuseErr = EACCES;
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

} // namespace

extern "C" {

ZELK_PORT_EXPORT int zelk_port_open(unsigned base) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    PortSim& s = Ready();
    if (s.Refuse == 2) return s.RefuseErr;
    if (base != s.Base) return ENODEV;
    s.Open = true;
    return 0;
}

ZELK_PORT_EXPORT void zelk_port_close(void) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    st.Open = false;
}

ZELK_PORT_EXPORT int zelk_port_write(int reg, uint8_t value) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    PortSim& s = Ready();
    if (!s.Open) return EBADF;
    if (s.Refuse != 0) return s.RefuseErr;
    if (reg == 1) return EINVAL;
    // The counter is read only for an update edge: the data register's bit 2 rising.
    const bool edge = reg == 0 && (value & 4) != 0 && (s.Model.Data() & 4) == 0;
    s.Model.Write(reg, value, edge ? Now() : 0);
    return 0;
}

ZELK_PORT_EXPORT int zelk_port_read(int reg, uint8_t* value) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    PortSim& s = Ready();
    if (!s.Open) return EBADF;
    if (reg < 0 || reg > 2) return EINVAL;
    *value = s.Model.Read(reg);
    return 0;
}

ZELK_PORT_EXPORT void zelk_port_sim_reset(void) {
    PortSim& s = state();
    std::lock_guard<std::mutex> g(s.Lock);
    const bool open = s.Open;
    Build(s);
    s.Open = open;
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

ZELK_PORT_EXPORT int zelk_port_sim_is_open(void) {
    PortSim& st = state();
    std::lock_guard<std::mutex> g(st.Lock);
    return st.Open ? 1 : 0;
}

} // extern "C"
