// simvna: a plug-in analyzer that simulates a vector network analyzer measuring a device, for
// the tests of the plug-in path and for users who want to try it (copy build/sim/dll_devices/
// simvna.so into the program folder's dll_devices). See sim/README.md.
//
// The device is ZELK_SIM_DUT (a word or a Touchstone file, as for the instrument simulator).
// Its own settings file is simvna.ini in the program folder ($ZELK_HOME), read at _Init and,
// for "Online=", at every device check:
//   RangeMode=0|1|2   record byte 153 (2: the plug-in fixes Points, FMin and FMax)
//   RawWaves=0|1      1: the buffer holds raw waves (record byte 157 = 2)
//   TestSet=0|1       a test set switched by _SweepDir (default 1)
//   Points=n          the fixed sweep's points (default 201)
//   FMin=, FMax=      the range in Hz (default 100 kHz … 3 GHz)
//   Online=0|1        what _DeviceOnline answers (default 1)
//   PointDelayUs=n    time per point of the sweep thread (default 0)
// Built as simvna.so, as simvna_nosweep.so without "_Sweep" and simvna_noinfo.so without the
// information entry.

#include "sim/sim_audio_stream.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#define SIMVNA_API extern "C" __attribute__((visibility("default")))

namespace {

// The record's offsets (the plug-in interface).
constexpr int kFMin = 137, kFMax = 145, kRangeMode = 153, kCanTrans = 154, kCanRefl = 155,
              kBoth = 156, kDirMode = 157, kAutoTestSet = 158, kHandle = 159, kFirstMsg = 163,
              kDeviceText = 167, kWaveA = 296, kWaveB = 300, kRefF = 304, kRefR = 308,
              kPoints = 312, kStatus = 316, kSecondMsg = 445;
// Raw-wave block numbers: deliberately not in their natural order.
constexpr int32_t kBlockA = 3, kBlockB = 0, kBlockRf = 5, kBlockRr = 1;

uint8_t record[600];
[[maybe_unused]] uint8_t info[457];
std::mutex lock;
sim::DeviceUnderTest dut;
std::thread worker;
std::atomic<bool> stopRequested{false};
std::atomic<int32_t> progress{-1};
int32_t direction = 0;
int pointDelayUs = 0;

std::string IniPath() {
    const char* home = std::getenv("ZELK_HOME");
    std::string folder = home && *home ? home : ".";
    if (folder.back() != '/') folder += '/';
    return folder + "simvna.ini";
}

std::map<std::string, std::string> ReadIni() {
    std::map<std::string, std::string> keys;
    std::ifstream in(IniPath());
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

double Number(const std::map<std::string, std::string>& keys, const char* key, double def) {
    const auto it = keys.find(key);
    if (it == keys.end()) return def;
    char* end = nullptr;
    const double v = std::strtod(it->second.c_str(), &end);
    return end && end != it->second.c_str() ? v : def;
}

void PutInt(int offset, int32_t v) {
    std::memcpy(record + offset, &v, 4);
}
void PutDouble(int offset, double v) {
    std::memcpy(record + offset, &v, 8);
}
int32_t GetInt(int offset) {
    int32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
}

void Post(int msgOffset) {
    using PostFn = int32_t (*)(uint32_t, uint32_t, uintptr_t, intptr_t);
    auto post = reinterpret_cast<PostFn>(dlsym(RTLD_DEFAULT, "PostMessage"));
    if (post)
        post(static_cast<uint32_t>(GetInt(kHandle)), static_cast<uint32_t>(GetInt(msgOffset)), 0,
             0);
}

[[maybe_unused]] void Status(const char* text) {
    std::strncpy(reinterpret_cast<char*>(record) + kStatus, text, 128);
    record[kStatus + 128] = 0;
    Post(kSecondMsg);
}

// The reference wave of a direction at f: a smooth, non-trivial phasor.
[[maybe_unused]] sim::Cx Reference(double f, bool forward) {
    return std::polar(forward ? 0.8 : 0.6, (forward ? 1.0 : -0.5) + f * 1e-9);
}

void Finish() {
    if (worker.joinable()) {
        stopRequested = true;
        worker.join();
    }
    stopRequested = false;
}

} // namespace

SIMVNA_API uint8_t* _Init() {
    std::lock_guard<std::mutex> g(lock);
    std::memset(record, 0, sizeof record);
    const auto keys = ReadIni();
    std::string error;
    const char* source = std::getenv("ZELK_SIM_DUT");
    if (!sim::LoadDeviceUnderTest(source && *source ? source : "thru", dut, error))
        sim::LoadDeviceUnderTest("thru", dut, error);
    PutDouble(kFMin, Number(keys, "FMin", 100e3));
    PutDouble(kFMax, Number(keys, "FMax", 3e9));
    record[kRangeMode] = static_cast<uint8_t>(Number(keys, "RangeMode", 1));
    record[kCanTrans] = 1;
    record[kCanRefl] = 1;
    record[kBoth] = 1;
    const bool testSet = Number(keys, "TestSet", 1) != 0;
    record[kDirMode] = Number(keys, "RawWaves", 0) != 0 ? 2 : (testSet ? 1 : 0);
    record[kAutoTestSet] = testSet ? 1 : 0;
    std::strcpy(reinterpret_cast<char*>(record) + kDeviceText, "Simulated VNA 1.0");
    PutInt(kWaveA, kBlockA);
    PutInt(kWaveB, kBlockB);
    PutInt(kRefF, kBlockRf);
    PutInt(kRefR, kBlockRr);
    PutInt(kPoints, static_cast<int32_t>(Number(keys, "Points", 201)));
    pointDelayUs = static_cast<int>(Number(keys, "PointDelayUs", 0));
    return record;
}

SIMVNA_API void _Close() {
    Finish();
}

SIMVNA_API void _SaveState() {
    std::ofstream out(IniPath() + ".saved");
    out << "Saved=1\r\n";
}

#ifndef SIMVNA_NO_SWEEP
SIMVNA_API int32_t _Sweep(int32_t mask, int32_t n, double* freq, double* data, int32_t sweepType,
                          int32_t* borders, int32_t borderCount) {
    (void)sweepType, (void)borders, (void)borderCount;
    Finish();
    if (n < 1 || !freq || !data) return 0;
    const bool forward = record[kDirMode] == 0 || direction == 0;
    const int32_t deliver = mask & (forward ? 3 : 12);
    if (deliver == 0) return 0;
    progress = -1;
    const bool raw = record[kDirMode] == 2;
    Status("Sweeping");
    worker = std::thread([=] {
        auto put = [&](int block, int p, sim::Cx v) {
            data[2 * (static_cast<size_t>(block) * n + p)] = v.real();
            data[2 * (static_cast<size_t>(block) * n + p) + 1] = v.imag();
        };
        int p = 0;
        for (; p < n && !stopRequested; ++p) {
            const sim::SMatrix s = dut.At(freq[p]);
            // S11, S21, S12, S22
            const sim::Cx refl = forward ? s[0] : s[3];
            const sim::Cx trans = forward ? s[1] : s[2];
            if (raw) {
                const sim::Cx r = Reference(freq[p], forward);
                put(forward ? kBlockRf : kBlockRr, p, r);
                // Forward: B / Rf reflection, A / Rf transmission; reverse: A / Rr, B / Rr.
                put(kBlockA, p, (forward ? trans : refl) * r);
                put(kBlockB, p, (forward ? refl : trans) * r);
            } else {
                put(0, p, refl);
                put(1, p, trans);
            }
            if (pointDelayUs > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(pointDelayUs));
            progress.store(p, std::memory_order_release);
        }
        // A sweep that has delivered its last point is done, even when the next sweep's start
        // (which stops this one) comes before the message is out.
        if (p == n) {
            Status("Sweep done");
            Post(kFirstMsg);
        }
    });
    return deliver;
}
#endif

SIMVNA_API int32_t _StopSweep() {
    Finish();
    return 1;
}

SIMVNA_API int32_t _SweepProgress() {
    return progress.load(std::memory_order_acquire);
}

SIMVNA_API void _SweepDir(int32_t dir) {
    direction = dir;
}

SIMVNA_API int32_t _OpenSettings() {
    return 0;
}

SIMVNA_API uint8_t* _Settings() {
    return nullptr;
}

SIMVNA_API void _SetUp() {}

SIMVNA_API uint8_t _DeviceOnline() {
    return Number(ReadIni(), "Online", 1) != 0 ? 1 : 0;
}

#ifndef SIMVNA_NO_INFO
SIMVNA_API uint8_t* _TALVOR_ZELK_Interface_Info(int32_t arg) {
    (void)arg;
    std::memset(info, 0, sizeof info);
    std::strcpy(reinterpret_cast<char*>(info), "simvna");
    return info;
}
#endif
