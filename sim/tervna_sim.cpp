// A stand-in for the Brix USB interface library (tervna.so) with all fourteen entries. It logs
// every packet written, byte-exactly, one line of hexadecimal bytes per packet, to the file
// named by ZELK_SIM_TERVNA_LOG, and answers reads: the detector scan by the detectors present,
// a measuring request with one reading per detector (a test signal whose phase follows the
// packet's phase byte). Options, comma-separated in ZELK_SIM_TERVNA: "handle0" (no connection),
// "version0" (no firmware string), "unplugged" (state -1), "off" (switched off), "detector1"
// (only detector 1), "nodetectors", "stall=N" (no reading after the N-th).
// Built a second time without UsbVnaSimpleWrite (TERVNA_LACKS_ENTRY).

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
    int Detectors = 3;
    long Stall = -1;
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
            o.Detectors = 1;
        else if (item == "nodetectors")
            o.Detectors = 0;
        else if (item.rfind("stall=", 0) == 0)
            o.Stall = std::strtol(item.c_str() + 6, nullptr, 10);
        start = end + 1;
    }
    return o;
}

struct Request {
    bool Scan = false;
    int Detector = 1;
    uint8_t Phase = 0;
};

std::mutex gLock;
Options gOptions;
std::deque<Request> gPending;
long gReadings = 0;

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

uint32_t Word(int32_t v) {
    return v >= 0 ? (static_cast<uint32_t>(v) | 0x20000000u)
                  : (static_cast<uint32_t>(v) & 0x1FFFFFFFu);
}

void PutWord(uint8_t* at, uint32_t w) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(w >> (24 - 8 * i));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t UsbVnaInitialise() {
    const std::lock_guard<std::mutex> lock(gLock);
    gOptions = ReadOptions();
    gPending.clear();
    gReadings = 0;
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
    if (n < 15 || p[0] != 'U') return;
    Request r;
    if (p[1] == 0 && p[3] == 1) {
        r.Scan = true;
        r.Detector = p[4] == 128 ? 2 : 1;
        gPending.push_back(r);
    } else if (p[1] == 'Y' || p[1] == 'y' || p[1] == 24) {
        r.Phase = p[5];
        if (p[1] == 24 && !gPending.empty()) r.Phase = gPending.back().Phase;
        gPending.push_back(r);
    }
}
__attribute__((visibility("default"))) int32_t UsbVnaDeviceRead(int32_t, uint8_t* buffer) {
    const std::lock_guard<std::mutex> lock(gLock);
    std::memset(buffer, 0, 13);
    if (gOptions.Off) {
        buffer[1] = 0x40;
        return 0;
    }
    if (gPending.empty()) return 0;
    const Request r = gPending.front();
    if (r.Scan) {
        gPending.pop_front();
        buffer[1] = static_cast<uint8_t>(0x20 | ((gOptions.Detectors & r.Detector) ? 0 : 0x08));
        return 0;
    }
    if (gOptions.Stall >= 0 && gReadings >= gOptions.Stall) return 0;
    gPending.pop_front();
    ++gReadings;
    const double angle = (r.Phase >> 3) * (2 * M_PI / 32);
    PutWord(buffer + 5, Word(static_cast<int32_t>(std::lround(1048576.0 * std::cos(angle)))));
    PutWord(buffer + 9, Word(static_cast<int32_t>(std::lround(524288.0 * std::cos(angle - 0.5)))));
    buffer[1] = 0x20;
    buffer[4] = 8;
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
