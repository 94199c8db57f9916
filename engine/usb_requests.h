#pragma once
// The instrument's USB request layer: every request the program sends to its own instrument
// is a vendor control transfer on endpoint 0 of at most 64 data bytes, sent through the
// shared request variables below. Each request has one typed call here; the routines that
// give the requests their meaning (sweep upload, settings, flash, identification) build on
// them.
//
// The send step of every request: test the instrument where the request asks for it (send
// nothing, or raise EUSBDeviceNotFound), store bRequest/wValue/wIndex in the shared
// variables (a request without a wValue or wIndex of its own sends what the previous transfer
// left there, which after a "store" or "check" request is that transfer's byte count), send,
// and use the result as the request asks: ignore it, store it in USBValue, or check it
// (negative = failure) and store it. Any failure inside the send (a field out of range, a
// failing library call, no handle) marks the instrument closed and is not passed on.

#include "engine/libusb_abi.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

inline constexpr int kUSBBufferSize = 64;
inline constexpr int kUSBTimeoutMs = 5000;
inline constexpr int kUSBStringTimeoutMs = 1000;
inline constexpr int kUSBTypeIn = 0xC0;  // vendor, device to host
inline constexpr int kUSBTypeOut = 0x40; // vendor, host to device

// The vendor and product IDs the program opens until a bus scan has found the instrument
// (those of the instrument's USB stack).
inline constexpr int32_t kDefaultUSBVendorID = 0x16C0;
inline constexpr int32_t kDefaultUSBProductID = 0x05DC;

struct UsbState {
    usb_dev_handle* USBDeviceHandle = nullptr; // null whenever the device is not open
    bool USBDeviceOpen = false;
    int32_t USBRequest = 0;
    int32_t USBValue = 0;
    int32_t USBIndex = 0;
    std::array<uint8_t, kUSBBufferSize> USBBuffer{};
    int32_t USBVendorID = kDefaultUSBVendorID;
    int32_t USBProductID = kDefaultUSBProductID;
};

UsbState& usb();

// Request codes.
inline constexpr int USBReqFlashInfo = 0;
inline constexpr int USBReqIdleSegment = 2;
inline constexpr int USBReqSetCW = 4;
inline constexpr int USBReqStartSweep = 13;
inline constexpr int USBReqStopSweep = 14;
inline constexpr int USBReqWriteEEPROM = 20;
inline constexpr int USBReqReadEEPROM = 21;
inline constexpr int USBReqReadTuningWord = 53;
inline constexpr int USBReqReadClockMult = 58;
inline constexpr int USBReqMaxSegments = 63;
inline constexpr int USBReqSweepHeader = 64;
inline constexpr int USBReqOffsetWord = 65;
inline constexpr int USBReqOffsetStep = 66;
inline constexpr int USBReqIFWord = 67;
inline constexpr int USBReqAuxIFWord = 68;
inline constexpr int USBReqWriteClock = 69;
inline constexpr int USBReqReadClock = 70;
inline constexpr int USBReqRatioWord = 71;
inline constexpr int USBReqSegment = 73;
inline constexpr int USBReqRefWord = 75;
inline constexpr int USBReqCWWords = 76;
inline constexpr int USBReqWriteSettings = 78;
inline constexpr int USBReqReadSettings = 79;
inline constexpr int USBReqDDSLevels = 88;
inline constexpr int USBReqPower = 96;
inline constexpr int USBReqS11S21Switch = 97;
inline constexpr int USBReqSwitchbox = 98;
inline constexpr int USBReqRFOff = 100;
inline constexpr int USBReqSwitchbox2 = 102;
inline constexpr int USBReqHardReset = 112;
inline constexpr int USBReqSetPreMult = 113;
inline constexpr int USBReqReadPreMult = 114;
inline constexpr int USBReqPreMultOn = 115;
inline constexpr int USBReqTemperature = 133;
inline constexpr int USBReqReadTempOffset = 134;
inline constexpr int USBReqWriteTempOffset = 135;
inline constexpr int USBReqResetTempOffset = 136;
inline constexpr int USBReqModStart = 144;
inline constexpr int USBReqModStop = 145;
inline constexpr int USBReqModFreq = 146;
inline constexpr int USBReqAMAmplitude = 147;
inline constexpr int USBReqAMDegree = 148;
inline constexpr int USBReqFMDegree = 149;
inline constexpr int USBReqChecksum = 151;
inline constexpr int USBReqStackLimit = 152;
inline constexpr int USBReqModDelay = 154;
inline constexpr int USBReqCWPeriod = 156; // 156, 157, 158: period words 1 to 3
inline constexpr int USBReqFlash = 238;
inline constexpr int USBReqEchoTest = 240;
inline constexpr int USBReqDeviceText = 241;
inline constexpr int USBReqCapabilities = 242;
inline constexpr int USBReqMinTimerMult = 243;
inline constexpr int USBReqSerialAddress = 247;
inline constexpr int USBReqSetSerial = 248;
inline constexpr int USBReqFirmwareVersion = 255;

// The instrument is needed but not open. The text names the product and the IDs:
// "Could not find USB device TALVOR-ZELK with vid=$16c0 and pid=$5dc !".
class EUSBDeviceNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The not-found text for the product string and the current vendor and product IDs; quoted
// puts a double quote right before and after the product string (the flash writer's form).
std::string USBNotFoundText(std::string_view zelkId, bool quoted = false);

enum class UsbDir { In, Out };
enum class UsbOpenTest { None, Test, Raise };
enum class UsbResultUse { Ignore, Store, Check };

// What became of one request.
struct UsbCall {
    bool Sent = false;   // the library was called
    bool Failed = false; // the send failed; USBDeviceOpen is now False
    int Result = -1;     // the library's result (bytes transferred); -1 when not sent or failed
    bool Ok() const { return Sent && !Failed; }
    // The transfer went through and returned exactly n bytes.
    bool Returned(int n) const { return Ok() && Result == n; }
};

struct UsbRequestRow {
    int Code;
    UsbDir Dir;
    UsbOpenTest Open;
    UsbResultUse Use;
};

// The send step for one row. value/index: the request's own wValue/wIndex (nullopt = leave the
// previous one). length: wLength. data: the transfer's buffer; nullptr = USBBuffer (OUT
// payloads are then built there by the caller), in which case length may not exceed 64.
// zelkId: the product text of the not-found error (rows that raise).
UsbCall SendUsbRequest(const UsbRequestRow& row, std::optional<int32_t> value,
                       std::optional<int32_t> index, int length, uint8_t* data = nullptr,
                       std::string_view zelkId = {});

// ---- One typed call per request ----
// Reads leave their answer in USBBuffer from byte 0; OUT calls take their payload.

UsbCall ReqFlashInfo(std::string_view zelkId);             // 0
UsbCall ReqIdleSegment(int32_t switchByte);                // 2
UsbCall ReqSetCW(int32_t txMult, int32_t loMult);          // 4
UsbCall ReqStartSweep(int32_t startParameter);             // 13
UsbCall ReqStopSweep();                                    // 14
UsbCall ReqWriteEEPROM(int32_t address, int32_t dataByte); // 20
UsbCall ReqReadEEPROM(int32_t address);                    // 21
UsbCall ReqReadTuningWord();                               // 53
UsbCall ReqReadClockMult();                                // 58
UsbCall ReqMaxSegments();                                  // 63
UsbCall ReqSweepHeader(const uint8_t (&header)[7]);        // 64
UsbCall ReqOffsetWord(const uint8_t* word, int length);    // 65, 5 or 7 bytes
UsbCall ReqOffsetStep(const uint8_t (&word)[5]);           // 66
UsbCall ReqIFWord(const uint8_t (&word)[5]);               // 67
UsbCall ReqAuxIFWord(const uint8_t (&word)[5]);            // 68
UsbCall ReqWriteClock(double clockHz);                     // 69
UsbCall ReqReadClock();                                    // 70
UsbCall ReqRatioWord(const uint8_t (&word)[6]);            // 71
UsbCall ReqSegment(int32_t segmentIndex, bool logarithmic, const uint8_t* segment,
                   int length);                         // 73, 15 or 18 bytes
UsbCall ReqRefWord(const uint8_t (&word)[7]);           // 75
UsbCall ReqCWWords(uint32_t loWord, uint32_t txWord);   // 76
UsbCall ReqWriteSettings(uint32_t settingsWord);        // 78
UsbCall ReqReadSettings();                              // 79
UsbCall ReqDDSLevels(int32_t txLevel, int32_t loLevel); // 88
UsbCall ReqPower(int32_t state);                        // 96
UsbCall ReqS11S21Switch(int32_t switchByte);            // 97
UsbCall ReqSwitchbox(int32_t switchByte);               // 98
UsbCall ReqRFOff(int32_t rfOff, int32_t loOff);         // 100
UsbCall ReqSwitchbox2(int32_t switchByte);              // 102
UsbCall ReqHardReset(std::string_view zelkId);          // 112
// 113; power switching tests the instrument instead of raising (zelkId then unused).
UsbCall ReqSetPreMult(int32_t preMultIndex, bool powerSwitching, std::string_view zelkId);
UsbCall ReqReadPreMult();                               // 114
UsbCall ReqPreMultOn(bool on, std::string_view zelkId); // 115
UsbCall ReqTemperature();                               // 133
UsbCall ReqReadTempOffset();                            // 134
UsbCall ReqWriteTempOffset(int32_t offsetWord);         // 135
UsbCall ReqResetTempOffset();                           // 136
UsbCall ReqModStart(int32_t mode);                      // 144
UsbCall ReqModStop(int32_t mode);                       // 145
UsbCall ReqModFreq(int32_t word);                       // 146
UsbCall ReqAMAmplitude(int32_t word);                   // 147
UsbCall ReqAMDegree(uint32_t word);                     // 148
UsbCall ReqFMDegree(uint32_t word);                     // 149
UsbCall ReqChecksum();                                  // 151
UsbCall ReqStackLimit(int32_t limit);                   // 152
UsbCall ReqModDelay(int32_t delay);                     // 154
UsbCall ReqCWPeriod(int period, int32_t word);          // 156-158, period 1-3
// 238 IN, wValue 0: 64 flash bytes; checked = false for the dump and verify reads.
UsbCall ReqFlashRead(int32_t address, bool checked, std::string_view zelkId);
// 238 OUT, wValue 255: one block of program bytes (up to 128) from block.
UsbCall ReqFlashWrite(int32_t address, const uint8_t* block, int blockSize,
                      std::string_view zelkId);
// 238 IN, wValue 238: the block just written, read back into block (up to 128 bytes).
UsbCall ReqFlashReadBack(int32_t address, uint8_t* block, int blockSize, std::string_view zelkId);
UsbCall ReqEchoTest(int32_t value, int32_t index);      // 240
UsbCall ReqDeviceText(bool logSweep);                   // 241
UsbCall ReqCapabilities();                              // 242
UsbCall ReqMinTimerMult();                              // 243
UsbCall ReqSerialAddress();                             // 247
UsbCall ReqSetSerial(int32_t chars12, int32_t chars34); // 248
UsbCall ReqFirmwareVersion();                           // 255

// Little-endian fields of USBBuffer.
uint16_t USBBufferWord(int offset);
uint32_t USBBufferLong(int offset);

} // namespace engine
