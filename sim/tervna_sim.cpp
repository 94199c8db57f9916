// A stand-in for the Brix USB interface library (tervna.so) with all fourteen entries, in front
// of the Brix hardware model of brix_sim_model.h: the interface's own controller programs the
// two DDS from each packet's bytes 5-14 and reads the converters, so a reading is the model's
// conversion of the device under test at the packet's frequency word and phase bytes.
//
// It logs every packet written, byte-exactly, one line of hexadecimal bytes per packet, to the
// file named by ZELK_SIM_TERVNA_LOG. A detector-scan packet queues an answer (status 0x20, plus
// 0x08 when the addressed detector is absent); a measuring packet ('Y', 'y', or 24 for one more
// reading of the same phase) queues one reading of the selected detectors, ready after the
// converter rate's conversion time; a read answers the oldest queued request once it is ready
// (status 0x20 and the conversion words, whose bit 29 is the sign), status 0 before.
//
// The model is configured from the environment as the simulated port's Brix is
// (ZELK_SIM_DUT, ZELK_SIM_BRIX_DET1, ...; see sim/README.md); the device file is read anew at
// the first measuring request after a final packet. Options, comma-separated in
// ZELK_SIM_TERVNA: "handle0" (no connection), "version0" (no firmware string), "unplugged"
// (state -1), "off" (switched off), "detector1" (only detector 1), "nodetectors", "stall=N"
// (no reading after the N-th), "fail=N" (the reading after the N-th reports failure, 0x80).
// The switch packet ('Z') sets the model's test box (ZELK_SIM_BRIX_TESTBOX) to the bit of the
// switch it hangs on (ZELK_SIM_BRIX_SWITCH, 1 or 2). All are read by UsbVnaInitialise.
// Built a second time without UsbVnaSimpleWrite (TERVNA_LACKS_ENTRY). Needs vnadll.so beside it.

#include "sim/brix_sim_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {

struct Options {
    bool Handle0 = false, Version0 = false, Unplugged = false, Off = false;
    bool Detector2Absent = false, Detector1Absent = false;
    long Stall = -1;
    long Fail = -1;
};

Options ReadOptions() {
    Options o;
    const char* env = std::getenv("ZELK_SIM_TERVNA");
    const std::string text = env ? env : "";
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        if (item == "handle0")
            o.Handle0 = true;
        else if (item == "version0")
            o.Version0 = true;
        else if (item == "unplugged")
            o.Unplugged = true;
        else if (item == "off")
            o.Off = true;
        else if (item == "detector1")
            o.Detector2Absent = true;
        else if (item == "nodetectors")
            o.Detector1Absent = o.Detector2Absent = true;
        else if (item.rfind("stall=", 0) == 0)
            o.Stall = std::strtol(item.c_str() + 6, nullptr, 10);
        else if (item.rfind("fail=", 0) == 0)
            o.Fail = std::strtol(item.c_str() + 5, nullptr, 10);
        start = end + 1;
    }
    return o;
}

// What the controller holds of the two DDS and the converters' rate, from the last packets.
struct Synthesizers {
    uint32_t Word1 = 0, Word2 = 0;
    uint8_t Control1 = 0, Control2 = 0;
    uint8_t Selection = 0; // byte 4 of the last measuring packet
};

struct Request {
    bool Scan = false;
    int Detector = 1; // of a scan
    Synthesizers At;  // of a reading
    int64_t ReadyNs = 0;
};

std::mutex gLock;
Options gOptions;
sim::BrixModel gModel;
Synthesizers gSynth;
std::deque<Request> gPending;
long gReadings = 0;
int gConversions[2] = {0, 0}; // per detector, for the model's never-ready converters
int64_t gBusyUntilNs = 0;
uint8_t gLastCommand = 0;
bool gSweepStarts = true; // the next measuring packet begins a sweep
int gSwitchNum = 1;       // the interface's switch that drives the test box

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Log(const uint8_t* p, int32_t n) {
    const char* name = std::getenv("ZELK_SIM_TERVNA_LOG");
    if (!name || !*name) return;
    FILE* f = std::fopen(name, "ab");
    if (!f) return;
    for (int32_t i = 0; i < n; ++i)
        std::fprintf(f, i ? " %02X" : "%02X", p[i]);
    std::fputs("\r\n", f);
    std::fclose(f);
}

uint32_t WordAt(const uint8_t* at) {
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

void PutWord(uint8_t* at, uint32_t w) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(w >> (24 - 8 * i));
}

bool Present(int detector) {
    return (detector == 1 ? gModel.Config().Path1 : gModel.Config().Path2) >= 0;
}

// The detectors a measuring packet's byte 4 selects: bit 7 detector 2, bit 6 both, neither
// detector 1.
bool Selected(uint8_t selection, int detector) {
    if (selection & 0x40) return true;
    return detector == ((selection & 0x80) ? 2 : 1);
}

// Called with the lock held.
void Configure() {
    sim::BrixModelConfig c;
    for (const std::string& complaint : sim::BrixModelConfigFromEnvironment(c))
        std::fprintf(stderr, "zelk tervna sim: %s\n", complaint.c_str());
    if (gOptions.Detector1Absent) c.Path1 = -1;
    if (gOptions.Detector2Absent) c.Path2 = -1;
    gModel.Configure(std::move(c));
    const char* sw = std::getenv("ZELK_SIM_BRIX_SWITCH");
    gSwitchNum = sw != nullptr && std::string(sw) == "2" ? 2 : 1;
    gSynth = Synthesizers{};
    gPending.clear();
    gReadings = 0;
    gConversions[0] = gConversions[1] = 0;
    gBusyUntilNs = 0;
    gLastCommand = 0;
    gSweepStarts = true;
}

// The device under test read anew, as at every sweep's first request (the user may have
// connected another one since the last sweep).
void ReloadDevice() {
    sim::BrixModelConfig c = gModel.Config();
    std::string error;
    if (sim::LoadConnectedDevice(c.Device, error)) {
        const int line = gModel.SwitchLine();
        gModel.Configure(std::move(c));
        gModel.SetSwitchLine(line);
    } else {
        std::fprintf(stderr, "zelk tervna sim: %s\n", error.c_str());
    }
}

// A reading of the selected detectors, queued behind those already waiting: the converters
// start when the previous reading is done and take the rate's conversion time.
void QueueReading() {
    Request r;
    r.At = gSynth;
    const double ms = sim::BrixRateTimeMs(gSynth.Selection & 0x1F);
    const double scaled = std::max(0.0, ms) * gModel.Config().TimeScale;
    r.ReadyNs = std::max(gBusyUntilNs, NowNs()) + static_cast<int64_t>(std::llround(scaled * 1e6));
    gBusyUntilNs = r.ReadyNs;
    gPending.push_back(r);
}

// Whether a selected converter of this reading hangs (the model's never-ready detectors).
bool Hangs(const Request& r) {
    const sim::BrixModelConfig& c = gModel.Config();
    for (int d = 1; d <= 2; ++d)
        if (Present(d) && Selected(r.At.Selection, d) && ((c.NeverReady >> (d - 1)) & 1) &&
            gConversions[d - 1] >= c.NeverReadyFrom)
            return true;
    return false;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t UsbVnaInitialise() {
    const std::lock_guard<std::mutex> lock(gLock);
    gOptions = ReadOptions();
    Configure();
    return gOptions.Handle0 ? 0 : 1;
}
__attribute__((visibility("default"))) void UsbVnaRelease(int32_t) {}
__attribute__((visibility("default"))) void UsbVnaInit(int32_t) {}
__attribute__((visibility("default"))) int32_t UsbVnaGetVersions(int32_t) {
    return gOptions.Version0 ? 0x0100 : 0x0101;
}
__attribute__((visibility("default"))) int32_t UsbVnaGetState(int32_t) {
    return gOptions.Unplugged ? -1 : 0;
}
__attribute__((visibility("default"))) void UsbVnaDeviceWrite(int32_t, const uint8_t* p,
                                                              int32_t n) {
    const std::lock_guard<std::mutex> lock(gLock);
    Log(p, n);
    if (n == 7 && p[0] == 'Z' && p[1] == 8) {
        // The switch packet: the test box follows the bit of its switch (ZELK_SIM_BRIX_SWITCH,
        // 1 or 2).
        gModel.SetSwitchLine((p[6] >> (gSwitchNum - 1)) & 1);
        return;
    }
    if (n < 15 || p[0] != 'U') return;
    gLastCommand = p[1];
    if (p[1] == 0 && p[3] == 1) { // detector scan
        Request r;
        r.Scan = true;
        r.Detector = p[4] == 128 ? 2 : 1;
        gPending.push_back(r);
        return;
    }
    if (p[1] != 24) { // 24 keeps the synthesizers as they are
        gSynth.Control1 = p[5];
        gSynth.Word1 = WordAt(p + 6);
        gSynth.Control2 = p[10];
        gSynth.Word2 = WordAt(p + 11);
    }
    const bool measuring = p[1] == 'Y' || p[1] == 'y' || p[1] == 24;
    if (measuring && p[3] == 1) {
        if (gSweepStarts) ReloadDevice();
        gSweepStarts = false;
        gSynth.Selection = p[4];
        QueueReading();
    } else if (p[3] == 0) {
        gSweepStarts = true; // the final packet of a sweep
    }
}
__attribute__((visibility("default"))) int32_t UsbVnaDeviceRead(int32_t, uint8_t* buffer) {
    const std::lock_guard<std::mutex> lock(gLock);
    std::memset(buffer, 0, 13);
    buffer[0] = gLastCommand;
    if (gOptions.Off) {
        buffer[1] = 0x40;
        return 0;
    }
    if (gPending.empty()) return 0;
    const Request r = gPending.front();
    if (r.Scan) {
        gPending.pop_front();
        buffer[1] = static_cast<uint8_t>(0x20 | (Present(r.Detector) ? 0 : 0x08));
        return 0;
    }
    if (gOptions.Stall >= 0 && gReadings >= gOptions.Stall) return 0;
    if (NowNs() < r.ReadyNs || Hangs(r)) return 0;
    gPending.pop_front();
    if (gOptions.Fail >= 0 && gReadings >= gOptions.Fail) {
        buffer[1] = 0x80;
        return 0;
    }
    ++gReadings;
    // The converter's code is offset binary: 2^29 plus the signed reading, so bit 29 is set
    // for a reading of 0 and more, and the low 29 bits are the reading's own.
    uint8_t count = 0;
    for (int d = 1; d <= 2; ++d) {
        if (!Present(d) || !Selected(r.At.Selection, d)) continue;
        ++gConversions[d - 1];
        const double v = gModel.ConversionValue(d, r.At.Word1, r.At.Control1, r.At.Control2);
        PutWord(buffer + (d == 1 ? 5 : 9), sim::BrixConversionCode(v));
        count = static_cast<uint8_t>(count + 4);
    }
    buffer[1] = 0x20;
    buffer[4] = count;
    return 0;
}
__attribute__((visibility("default"))) void UsbVnaStart() {}
__attribute__((visibility("default"))) void UsbVnaStop() {}
__attribute__((visibility("default"))) void UsbVnaGetInstance() {}
__attribute__((visibility("default"))) void UsbVnaSetInstance() {}
__attribute__((visibility("default"))) void UsbVnaGetBytesReturned() {}
__attribute__((visibility("default"))) void UsbVnaSimpleRead() {}
#ifndef TERVNA_LACKS_ENTRY
__attribute__((visibility("default"))) void UsbVnaSimpleWrite() {}
#endif
}
