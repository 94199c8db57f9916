#pragma once
// The Brix analyzer hardware over its USB interface library ("tervna.dll", the file tervna.so
// in the program folder): the binding of its fourteen entries, the command packets the
// program sends and the read-back buffer it interprets.
//
// Packets are built by pure functions (tested byte by byte); the senders below gate them on
// BrixUsbActive and write them with UsbVnaDeviceWrite.

#include <array>
#include <cstddef>
#include <cstdint>

namespace engine {

inline constexpr const char* kTervnaLibraryName = "tervna.dll";
inline constexpr std::size_t kBrixPacketSize = 15;
inline constexpr std::size_t kBrixSwitchPacketSize = 7;
inline constexpr std::size_t kBrixReadBufferSize = 255;

// Status bits of the read-back buffer.
inline constexpr uint8_t kBrixStatusAbsent = 0x08; // the addressed detector is absent
inline constexpr uint8_t kBrixStatusReady = 0x20;  // data ready
inline constexpr uint8_t kBrixStatusSwitchedOff = 0x40;
inline constexpr uint8_t kBrixStatusFailure = 0x80;

using BrixPacket = std::array<uint8_t, kBrixPacketSize>;
using BrixSwitchPacketBytes = std::array<uint8_t, kBrixSwitchPacketSize>;

// The entries of the interface library, all with the C calling convention.
struct TervnaEntries {
    int32_t (*UsbVnaInitialise)() = nullptr;
    void (*UsbVnaRelease)(int32_t handle) = nullptr;
    void (*UsbVnaInit)(int32_t handle) = nullptr;
    int32_t (*UsbVnaGetVersions)(int32_t handle) = nullptr;
    int32_t (*UsbVnaGetState)(int32_t handle) = nullptr;
    void (*UsbVnaDeviceWrite)(int32_t handle, const uint8_t* packet, int32_t length) = nullptr;
    int32_t (*UsbVnaDeviceRead)(int32_t handle, uint8_t* buffer) = nullptr;
    // Never called, but a library without them is not the interface library.
    void (*UsbVnaStart)() = nullptr;
    void (*UsbVnaStop)() = nullptr;
    void (*UsbVnaGetInstance)() = nullptr;
    void (*UsbVnaSetInstance)() = nullptr;
    void (*UsbVnaGetBytesReturned)() = nullptr;
    void (*UsbVnaSimpleRead)() = nullptr;
    void (*UsbVnaSimpleWrite)() = nullptr;
};

struct BrixUsbState {
    TervnaEntries Entries;
    bool BrixUsbActive = false; // the library is loaded and bound; gates every packet sender
    int32_t BrixUsbHandle = 0;  // the connection handle, 0 = none
};
BrixUsbState& brixUsb();

// Loads tervna.so from the program folder by its full path and binds the fourteen entries:
// 0 (and BrixUsbHandle := UsbVnaInitialise()), -1 when it cannot be loaded, -2 when an entry
// is missing (the library is released again).
int LoadTervna();
// UsbVnaRelease(BrixUsbHandle), releases the library, BrixUsbHandle := 0, not active.
void UnloadTervna();

// ---- pure packet builders and read-back decode ------------------------------------------

// Byte 4 of a measuring packet: the detector selection of mask (0 for 1, 128 for 2, 64 for 3,
// 0 otherwise) plus the converter rate's five configuration bits, the first in bit 4.
uint8_t BrixUsbDetectorByte(uint8_t mask, int adcRate);

struct BrixPointPacketSettings {
    int DUTSettling = 1;
    uint8_t DetectorMask = 0;
    int ADCRate = 1;
    double ClockMHz = 156.25;
};

// Fills packet for kind 0 (first phase of a point), 1 (next phase), 2 (one more reading of the
// same phase: bytes 5-14 stay as they are) or 3 (final packet, no measurement). Throws
// std::out_of_range ("Range check error") for a DUTSettling outside 0..255.
void BuildBrixPointPacket(BrixPacket& packet, uint8_t phase, int kind, bool read, double F,
                          const BrixPointPacketSettings& settings);
// The detector-scan packet addressing detector 1 or 2.
BrixPacket BrixDetectorScanPacket(int detector);
// The set-frequency packet; Phase1, Phase2 are 5-bit phase values.
BrixPacket BrixDDSPacketC0(uint8_t Phase1, uint8_t Phase2, double F1, double F2, double clockMHz);
// The switch packet's bytes; value (3 - switchNum) * altSwitch + switchNum * N throws
// std::out_of_range ("Range check error") outside 0..255.
BrixSwitchPacketBytes BrixSwitchPacketOf(int N, int switchNum, int altSwitch);

// A detector's conversion word as a signed reading: the low 29 bits, negative unless bit 29.
int32_t BrixUsbReading(uint32_t word);

struct BrixReadBack {
    uint8_t LastCommand = 0;
    uint8_t Status = 0;
    uint8_t PortA = 0, PortB = 0;
    uint8_t Count = 0;
    int32_t A = 0, B = 0; // detector 1 and 2 readings
};
// Decodes a read-back buffer of size bytes; false (out unchanged) when it is shorter than the
// 13 bytes that hold both conversion words.
bool DecodeBrixReadBack(const uint8_t* data, std::size_t size, BrixReadBack& out);

// ---- senders (nothing is sent while BrixUsbActive is false) -----------------------------

void BrixSendPacket(const uint8_t* packet, std::size_t length);
void BrixSetDDSPacketC0(uint8_t Phase1, uint8_t Phase2, double F1, double F2);
// With the Brix settings' switch number and alternative switch setting.
void BrixSwitchPacket(int N);
// The test-box polarity for the current direction (reverse when CalDirection is not 0).
void BrixDirectionPacket();

} // namespace engine
