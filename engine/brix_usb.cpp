/*
 * Binds the USB interface library at run time and translates between the program's values and the
 * device's bytes. Pure builders turn phases, frequencies and switch settings into fixed-size
 * packets, and the senders pass them on through the entries held in one shared state. Those
 * entries are usable only between a successful load and the unload, and the senders stay silent
 * while BrixUsbActive is false. Read-back data goes the other way, from big-endian words to signed
 * readings.
 */
#include "engine/brix_usb.h"

#include "calibration/cal_data.h"
#include "core/brix_settings.h"
#include "engine/brix_port_driver.h"
#include "platform/dynamic_library.h"
#include "platform/program_folder.h"

#include <stdexcept>

namespace engine {

namespace {

platform::DynamicLibrary& tervnaLibrary() {
    static platform::DynamicLibrary library;
    return library;
}

// Stores w most significant byte first: 0x12345678 becomes 12 34 56 78, the order GetWord reads
// back.
void PutWord(uint8_t* at, uint32_t w) {
    at[0] = static_cast<uint8_t>(w >> 24);
    at[1] = static_cast<uint8_t>(w >> 16);
    at[2] = static_cast<uint8_t>(w >> 8);
    at[3] = static_cast<uint8_t>(w);
}

uint32_t GetWord(const uint8_t* at) {
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

uint8_t CheckedByte(int v) {
    if (v < 0 || v > 255) throw std::out_of_range("Range check error");
    return static_cast<uint8_t>(v);
}

} // namespace

BrixUsbState& brixUsb() {
    static BrixUsbState state;
    return state;
}

int LoadTervna() {
    BrixUsbState& u = brixUsb();
    TervnaEntries& e = u.Entries;
    const int r =
        platform::BindLibrary(tervnaLibrary(), platform::ProgramFolder() + kTervnaLibraryName,
                              {{"UsbVnaInitialise", e.UsbVnaInitialise},
                               {"UsbVnaRelease", e.UsbVnaRelease},
                               {"UsbVnaInit", e.UsbVnaInit},
                               {"UsbVnaGetVersions", e.UsbVnaGetVersions},
                               {"UsbVnaGetState", e.UsbVnaGetState},
                               {"UsbVnaDeviceWrite", e.UsbVnaDeviceWrite},
                               {"UsbVnaDeviceRead", e.UsbVnaDeviceRead},
                               {"UsbVnaStart", e.UsbVnaStart},
                               {"UsbVnaStop", e.UsbVnaStop},
                               {"UsbVnaGetInstance", e.UsbVnaGetInstance},
                               {"UsbVnaSetInstance", e.UsbVnaSetInstance},
                               {"UsbVnaGetBytesReturned", e.UsbVnaGetBytesReturned},
                               {"UsbVnaSimpleRead", e.UsbVnaSimpleRead},
                               {"UsbVnaSimpleWrite", e.UsbVnaSimpleWrite}});
    // On failure the handle keeps its value. Neither outcome changes BrixUsbActive, so a
    // successful load alone does not open the senders.
    if (r != 0) return r;
    u.BrixUsbHandle = e.UsbVnaInitialise();
    return 0;
}

void UnloadTervna() {
    BrixUsbState& u = brixUsb();
    // The handle is given back while the library is still held; the entries are cleared afterwards
    // because they point into it.
    if (u.Entries.UsbVnaRelease) u.Entries.UsbVnaRelease(u.BrixUsbHandle);
    tervnaLibrary().Release();
    u.Entries = TervnaEntries{};
    u.BrixUsbHandle = 0;
    u.BrixUsbActive = false;
}

uint8_t BrixUsbDetectorByte(uint8_t mask, int adcRate) {
    int b = mask == 2 ? 128 : mask == 3 ? 64 : 0;
    // The first configuration bit lands in bit 4, the last in bit 0: mask 3 with bits 1, 0, 0, 0,
    // 1 gives 64 + 16 + 1 = 81.
    for (int i = 0; i < 5; ++i)
        b |= (BrixADCConfigBitFor(adcRate, i) & 1) << (4 - i);
    return static_cast<uint8_t>(b);
}

void BuildBrixPointPacket(BrixPacket& packet, uint8_t phase, int kind, bool read, double F,
                          const BrixPointPacketSettings& settings) {
    packet[0] = 'U';
    switch (kind) {
    case 0:
        packet[1] = read ? 'Y' : 'A';
        packet[2] = CheckedByte(settings.DUTSettling);
        packet[3] = 1;
        break;
    case 2:
        packet[1] = read ? 24 : 0;
        packet[2] = 0;
        packet[3] = 1;
        break;
    default: // 1 and the final 3
        packet[1] = read ? 'y' : 'a';
        // Integer division, so the byte is 12.
        packet[2] = 100 / 8;
        packet[3] = kind == 3 ? 0 : 1;
        break;
    }
    packet[4] = BrixUsbDetectorByte(settings.DetectorMask, settings.ADCRate);
    // A repeated reading needs the caller to pass the same packet again, still holding the phase
    // and frequency of the last kind 0 or 1.
    if (kind == 2) return;
    const uint32_t w = BrixFrequencyWord(F, settings.ClockMHz);
    packet[5] = phase;
    // Same layout as in BrixDDSPacketC0, but both frequencies are equal and only the first phase
    // varies.
    PutWord(&packet[6], w);
    packet[10] = 0;
    PutWord(&packet[11], w);
}

BrixPacket BrixDetectorScanPacket(int detector) {
    BrixPacket p{};
    p[0] = 'U';
    p[3] = 1;
    p[4] = detector == 2 ? 128 : 0;
    return p;
}

BrixPacket BrixDDSPacketC0(uint8_t Phase1, uint8_t Phase2, double F1, double F2, double clockMHz) {
    BrixPacket p{};
    p[0] = 'U';
    p[1] = 0xC0;
    // The 5-bit phase moves to the top of the byte: 8 becomes 64, 31 becomes 248, and 33 wraps to
    // 8.
    p[5] = static_cast<uint8_t>((Phase1 * 8) & 255);
    PutWord(&p[6], BrixFrequencyWord(F1, clockMHz));
    p[10] = static_cast<uint8_t>((Phase2 * 8) & 255);
    PutWord(&p[11], BrixFrequencyWord(F2, clockMHz));
    return p;
}

BrixSwitchPacketBytes BrixSwitchPacketOf(int N, int switchNum, int altSwitch) {
    // With switchNum 1 and altSwitch 1, N = 0 gives 2 and N = 1 gives 3; with switchNum 2 the
    // values are 1 and 3.
    return {'Z', 8, 0, 0, 0, 0, CheckedByte((3 - switchNum) * altSwitch + switchNum * N)};
}

int32_t BrixUsbReading(uint32_t word) {
    // Bits 30 and 31 are dropped. 0x20000005 reads 5, while 0x1FFFFFFF has bit 29 clear, gets its
    // top three bits set and reads -1.
    uint32_t v = word & 0x1FFFFFFFu;
    if (!(word & 0x20000000u)) v |= 0xE0000000u;
    return static_cast<int32_t>(v);
}

bool DecodeBrixReadBack(const uint8_t* data, std::size_t size, BrixReadBack& out) {
    if (data == nullptr || size < 13) return false;
    out.LastCommand = data[0];
    out.Status = data[1];
    out.PortA = data[2];
    out.PortB = data[3];
    out.Count = data[4];
    out.A = BrixUsbReading(GetWord(data + 5));
    out.B = BrixUsbReading(GetWord(data + 9));
    return true;
}

void BrixSendPacket(const uint8_t* packet, std::size_t length) {
    const BrixUsbState& u = brixUsb();
    if (!u.BrixUsbActive || !u.Entries.UsbVnaDeviceWrite) return;
    u.Entries.UsbVnaDeviceWrite(u.BrixUsbHandle, packet, static_cast<int32_t>(length));
}

void BrixSetDDSPacketC0(uint8_t Phase1, uint8_t Phase2, double F1, double F2) {
    if (!brixUsb().BrixUsbActive) return;
    const BrixPacket p = BrixDDSPacketC0(Phase1, Phase2, F1, F2, core::brixSettings().Clock);
    BrixSendPacket(p.data(), p.size());
}

void BrixSwitchPacket(int N) {
    // Tested here as well as in BrixSendPacket, so settings that give an out-of-range switch byte
    // cannot throw while the device is inactive.
    if (!brixUsb().BrixUsbActive) return;
    const core::BrixSettings& b = core::brixSettings();
    const BrixSwitchPacketBytes p = BrixSwitchPacketOf(N, b.SwitchNum, b.AltSwitch);
    BrixSendPacket(p.data(), p.size());
}

void BrixDirectionPacket() {
    const int polarity = core::brixSettings().SBoxPolarity ? 1 : 0;
    // With polarity 1 the reverse direction sends N = 1 and the forward one N = 0; polarity 0
    // swaps them.
    BrixSwitchPacket(calibration::cal().CalDirection != 0 ? polarity : 1 - polarity);
}

} // namespace engine
