/*
 * Carries the instrument's requests over USB control transfers. Each Req function picks a request
 * code, a direction, what to do when the device is closed and how to treat the result; most pass
 * through In or Out to SendUsbRequest, which checks the ranges, makes the call and applies those
 * choices. The handle, buffer, value and index live in the shared usb() state and carry over from
 * one request to the next. A failed transfer marks the device closed, after which TEST requests
 * are skipped and RAISE requests throw.
 */
#include "engine/usb_requests.h"

#include "engine/libusb_binding.h"

#include <cstdio>
#include <cstring>

namespace engine {

namespace {

constexpr UsbDir IN = UsbDir::In;
constexpr UsbDir OUT = UsbDir::Out;
// With the device closed, NONE still tries the transfer, TEST returns an unsent call and RAISE
// throws EUSBDeviceNotFound.
constexpr UsbOpenTest NONE = UsbOpenTest::None;
constexpr UsbOpenTest TEST = UsbOpenTest::Test;
constexpr UsbOpenTest RAISE = UsbOpenTest::Raise;
// IGNORE leaves a negative result to the caller, STORE copies the result into USBValue whatever
// its sign, and CHECK treats a negative result as a failed transfer.
constexpr UsbResultUse IGNORE = UsbResultUse::Ignore;
constexpr UsbResultUse STORE = UsbResultUse::Store;
constexpr UsbResultUse CHECK = UsbResultUse::Check;

// Size of the local copy in ReqFlashWrite, so larger blocks have to be refused before the copy.
constexpr int kFlashBlockMax = 128;

bool Is16Bit(int32_t v) {
    return v >= 0 && v <= 0xFFFF;
}

// Only the open flag is cleared, the handle is not released here. Sent and Result keep what the
// call had reached, so a CHECK failure still shows the negative result.
UsbCall MarkFailed(UsbCall call) {
    usb().USBDeviceOpen = false;
    call.Failed = true;
    return call;
}

// The library call itself, guarded: no handle or no library counts as a failed transfer.
bool CallControl(usb_dev_handle* handle, int type, int request, int value, int index, uint8_t* data,
                 int length, int& result) {
    // True means only that the library call came back. A negative result also counts as true and
    // is judged by the caller, and on false the result keeps the caller's starting value.
    const LibUsbBinding& lib = libUsb();
    if (!handle || !lib.LibUSBLoaded || !lib.Api.usb_control_msg) return false;
    try {
        result = lib.Api.usb_control_msg(handle, type, request, value, index,
                                         reinterpret_cast<char*>(data), length, kUSBTimeoutMs);
    } catch (...) {
        return false;
    }
    return true;
}

// An omitted value or index is not zero: the one left in usb() by an earlier request is sent. The
// default length offers the whole buffer, and the answer may be shorter.
UsbCall In(int code, UsbOpenTest open, UsbResultUse use, std::optional<int32_t> value = {},
           std::optional<int32_t> index = {}, int length = kUSBBufferSize) {
    return SendUsbRequest({code, IN, open, use}, value, index, length);
}

UsbCall Out(int code, UsbOpenTest open, UsbResultUse use, const void* payload, int length,
            std::optional<int32_t> value = {}, std::optional<int32_t> index = {}) {
    UsbState& u = usb();
    // The payload is built in USBBuffer only once the request will be sent.
    if (open == TEST && !u.USBDeviceOpen) return {};
    // A payload too long for the buffer is not copied, and SendUsbRequest then refuses the length.
    // Requests without data pass length 0 and a null payload.
    if (length > 0 && length <= kUSBBufferSize) std::memcpy(u.USBBuffer.data(), payload, length);
    return SendUsbRequest({code, OUT, open, use}, value, index, length);
}

// Writes the lowest byte first whatever the byte order of the host: 0x12345678 becomes 78 56 34
// 12.
void PutLong(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

UsbState& usb() {
    static UsbState state;
    return state;
}

std::string USBNotFoundText(std::string_view zelkId, bool quoted) {
    const UsbState& u = usb();
    char ids[64];
    // The IDs are printed in hexadecimal without leading zeros, so 0x0A1B appears as $a1b.
    std::snprintf(ids, sizeof ids, " with vid=$%x and pid=$%x !",
                  static_cast<unsigned>(u.USBVendorID), static_cast<unsigned>(u.USBProductID));
    std::string text = "Could not find USB device ";
    if (quoted) text += '"';
    text += zelkId;
    if (quoted) text += '"';
    return text + ids;
}

UsbCall SendUsbRequest(const UsbRequestRow& row, std::optional<int32_t> value,
                       std::optional<int32_t> index, int length, uint8_t* data,
                       std::string_view zelkId) {
    UsbState& u = usb();
    UsbCall call;
    // NONE falls through this block. Its transfer then fails in CallControl if there is no handle
    // or no library.
    if (!u.USBDeviceOpen) {
        if (row.Open == TEST) return call;
        if (row.Open == RAISE) throw EUSBDeviceNotFound(USBNotFoundText(zelkId));
    }
    u.USBRequest = row.Code;
    // Both fields are set before the range test, so a refused request changes them too. Without a
    // value the last one is reused: after a checked read that returned 64 bytes, USBValue is 64.
    if (value) u.USBValue = *value;
    if (index) u.USBIndex = *index;
    // A caller's own buffer replaces the shared one. Its size is not known here, so the caller
    // must make sure that length fits.
    uint8_t* buffer = data ? data : u.USBBuffer.data();
    // The fields are 8 and 16 bits wide on the wire: anything else is never sent.
    const bool inRange = row.Code >= 0 && row.Code <= 255 && Is16Bit(u.USBValue) &&
                         Is16Bit(u.USBIndex) && length >= 0 &&
                         (data != nullptr || length <= kUSBBufferSize);
    // A value out of range marks the device closed although nothing was sent, so callers have to
    // limit their arguments first.
    if (!inRange) return MarkFailed(call);
    const int type = row.Dir == IN ? kUSBTypeIn : kUSBTypeOut;
    int result = -1;
    if (!CallControl(u.USBDeviceHandle, type, u.USBRequest, u.USBValue, u.USBIndex, buffer, length,
                     result))
        return MarkFailed(call);
    call.Sent = true;
    call.Result = result;
    switch (row.Use) {
    case UsbResultUse::Ignore:
        break;
    case UsbResultUse::Store:
        u.USBValue = result;
        break;
    case UsbResultUse::Check:
        // Leaves before the assignment, so USBValue keeps the value that was sent.
        if (result < 0) return MarkFailed(call);
        u.USBValue = result;
        break;
    }
    return call;
}

// zelkId serves only the text of the exception raised when the device is closed.
UsbCall ReqFlashInfo(std::string_view zelkId) {
    return SendUsbRequest({USBReqFlashInfo, IN, RAISE, CHECK}, {}, {}, kUSBBufferSize, nullptr,
                          zelkId);
}
UsbCall ReqIdleSegment(int32_t switchByte) {
    return In(USBReqIdleSegment, TEST, IGNORE, switchByte);
}
UsbCall ReqSetCW(int32_t txMult, int32_t loMult) {
    // Two multipliers share one word, tx in the low byte and lo in the high byte: 5 and 7 give 5 +
    // 1792 = 1797.
    return In(USBReqSetCW, TEST, IGNORE, txMult + 256 * loMult, {}, 8);
}
UsbCall ReqStartSweep(int32_t startParameter) {
    return In(USBReqStartSweep, TEST, IGNORE, startParameter);
}

UsbCall ReqStopSweep() {
    // Its own one-byte buffer: the shared request variables keep their values.
    UsbState& u = usb();
    UsbCall call;
    if (!u.USBDeviceOpen) return call;
    uint8_t own[1] = {0};
    int result = -1;
    // Bypasses SendUsbRequest and passes zeros for value and index directly. A negative result is
    // returned without closing the device.
    if (!CallControl(u.USBDeviceHandle, kUSBTypeIn, USBReqStopSweep, 0, 0, own, 1, result))
        return MarkFailed(call);
    call.Sent = true;
    call.Result = result;
    return call;
}

UsbCall ReqWriteEEPROM(int32_t address, int32_t dataByte) {
    // The data byte travels in the index field, so the write needs no payload even though the
    // direction is IN.
    return In(USBReqWriteEEPROM, TEST, IGNORE, address, dataByte);
}
UsbCall ReqReadEEPROM(int32_t address) {
    return In(USBReqReadEEPROM, TEST, IGNORE, address);
}
UsbCall ReqReadTuningWord() {
    return In(USBReqReadTuningWord, NONE, IGNORE);
}
UsbCall ReqReadClockMult() {
    return In(USBReqReadClockMult, NONE, IGNORE);
}
UsbCall ReqMaxSegments() {
    return In(USBReqMaxSegments, TEST, CHECK);
}
// The array reference fixes the payload size at compile time, so a buffer of another size does not
// compile. Requests that take a pointer check their length at run time instead.
UsbCall ReqSweepHeader(const uint8_t (&header)[7]) {
    return Out(USBReqSweepHeader, NONE, IGNORE, header, 7);
}
UsbCall ReqOffsetWord(const uint8_t* word, int length) {
    // Only these two lengths are accepted. Any other closes the device without sending.
    if (length != 5 && length != 7) return MarkFailed({});
    return Out(USBReqOffsetWord, NONE, STORE, word, length);
}
UsbCall ReqOffsetStep(const uint8_t (&word)[5]) {
    return Out(USBReqOffsetStep, NONE, STORE, word, 5);
}
UsbCall ReqIFWord(const uint8_t (&word)[5]) {
    return Out(USBReqIFWord, NONE, STORE, word, 5);
}
UsbCall ReqAuxIFWord(const uint8_t (&word)[5]) {
    return Out(USBReqAuxIFWord, NONE, STORE, word, 5);
}
UsbCall ReqWriteClock(double clockHz) {
    uint8_t bytes[8];
    static_assert(sizeof(double) == 8);
    // The double is sent with the byte layout of the host, the same layout GetUSBClockFrequency
    // expects when it reads the clock back.
    std::memcpy(bytes, &clockHz, 8);
    return Out(USBReqWriteClock, TEST, CHECK, bytes, 8);
}
UsbCall ReqReadClock() {
    return In(USBReqReadClock, TEST, CHECK);
}
UsbCall ReqRatioWord(const uint8_t (&word)[6]) {
    return Out(USBReqRatioWord, NONE, STORE, word, 6);
}
UsbCall ReqSegment(int32_t segmentIndex, bool logarithmic, const uint8_t* segment, int length) {
    if (length != 15 && length != 18) return MarkFailed({});
    // The segment number goes into the value and the logarithmic flag into the index, so the
    // payload holds only the segment's own 15 or 18 bytes.
    return Out(USBReqSegment, NONE, STORE, segment, length, segmentIndex, logarithmic ? 1 : 0);
}
UsbCall ReqRefWord(const uint8_t (&word)[7]) {
    return Out(USBReqRefWord, NONE, IGNORE, word, 7);
}
UsbCall ReqCWWords(uint32_t loWord, uint32_t txWord) {
    uint8_t bytes[8];
    // The order is fixed: loWord fills bytes 0 to 3 and txWord bytes 4 to 7.
    PutLong(bytes, loWord);
    PutLong(bytes + 4, txWord);
    return Out(USBReqCWWords, TEST, IGNORE, bytes, 8);
}
UsbCall ReqWriteSettings(uint32_t settingsWord) {
    // The 32-bit word is split over value and index and there is no payload. For 0x00640009 the
    // value is 9 and the index 100, the half that ReadInstrument takes as TestSetDelay.
    return Out(USBReqWriteSettings, TEST, CHECK, nullptr, 0,
               static_cast<int32_t>(settingsWord & 0xFFFF),
               static_cast<int32_t>(settingsWord >> 16));
}
UsbCall ReqReadSettings() {
    return In(USBReqReadSettings, TEST, CHECK);
}
UsbCall ReqDDSLevels(int32_t txLevel, int32_t loLevel) {
    // Negative levels become 0 here, because SendUsbRequest would otherwise refuse them and mark
    // the device closed.
    return In(USBReqDDSLevels, TEST, CHECK, txLevel < 0 ? 0 : txLevel, loLevel < 0 ? 0 : loLevel);
}
UsbCall ReqPower(int32_t state) {
    return In(USBReqPower, TEST, IGNORE, state);
}
UsbCall ReqS11S21Switch(int32_t switchByte) {
    return In(USBReqS11S21Switch, TEST, IGNORE, switchByte);
}
UsbCall ReqSwitchbox(int32_t switchByte) {
    return In(USBReqSwitchbox, TEST, IGNORE, switchByte);
}
UsbCall ReqRFOff(int32_t rfOff, int32_t loOff) {
    // Two switches in one value: 1 and 1 give 3, 0 and 1 give 2. Arguments other than 0 and 1
    // would mix the bits.
    return Out(USBReqRFOff, NONE, IGNORE, nullptr, 0, rfOff + 2 * loOff);
}
UsbCall ReqSwitchbox2(int32_t switchByte) {
    return In(USBReqSwitchbox2, TEST, IGNORE, switchByte);
}
UsbCall ReqHardReset(std::string_view zelkId) {
    return SendUsbRequest({USBReqHardReset, IN, RAISE, IGNORE}, {}, {}, kUSBBufferSize, nullptr,
                          zelkId);
}
UsbCall ReqSetPreMult(int32_t preMultIndex, bool powerSwitching, std::string_view zelkId) {
    // During power switching a closed device is skipped quietly, otherwise it raises.
    return SendUsbRequest({USBReqSetPreMult, IN, powerSwitching ? TEST : RAISE, IGNORE},
                          preMultIndex, {}, kUSBBufferSize, nullptr, zelkId);
}
UsbCall ReqReadPreMult() {
    return In(USBReqReadPreMult, NONE, STORE);
}
UsbCall ReqPreMultOn(bool on, std::string_view zelkId) {
    return SendUsbRequest({USBReqPreMultOn, IN, RAISE, IGNORE}, on ? 1 : 0, {}, kUSBBufferSize,
                          nullptr, zelkId);
}
UsbCall ReqTemperature() {
    return In(USBReqTemperature, TEST, CHECK);
}
UsbCall ReqReadTempOffset() {
    return In(USBReqReadTempOffset, TEST, IGNORE);
}
UsbCall ReqWriteTempOffset(int32_t offsetWord) {
    return In(USBReqWriteTempOffset, TEST, IGNORE, offsetWord);
}
UsbCall ReqResetTempOffset() {
    return In(USBReqResetTempOffset, TEST, IGNORE);
}
UsbCall ReqModStart(int32_t mode) {
    return In(USBReqModStart, TEST, IGNORE, mode);
}
UsbCall ReqModStop(int32_t mode) {
    return In(USBReqModStop, TEST, IGNORE, mode);
}
UsbCall ReqModFreq(int32_t word) {
    return In(USBReqModFreq, TEST, IGNORE, word);
}
UsbCall ReqAMAmplitude(int32_t word) {
    return In(USBReqAMAmplitude, TEST, IGNORE, word);
}
UsbCall ReqAMDegree(uint32_t word) {
    // Low half in the value and high half in the index, since each field carries 16 bits.
    // ReqFMDegree splits its word the same way.
    return In(USBReqAMDegree, TEST, IGNORE, static_cast<int32_t>(word & 0xFFFF),
              static_cast<int32_t>(word >> 16));
}
UsbCall ReqFMDegree(uint32_t word) {
    return In(USBReqFMDegree, TEST, IGNORE, static_cast<int32_t>(word & 0xFFFF),
              static_cast<int32_t>(word >> 16));
}
UsbCall ReqChecksum() {
    return In(USBReqChecksum, TEST, CHECK);
}
UsbCall ReqStackLimit(int32_t limit) {
    return In(USBReqStackLimit, TEST, IGNORE, limit);
}
UsbCall ReqModDelay(int32_t delay) {
    return In(USBReqModDelay, TEST, IGNORE, delay);
}
UsbCall ReqCWPeriod(int period, int32_t word) {
    if (period < 1 || period > 3) return MarkFailed({});
    // The three periods use consecutive request codes, so period 1 sends the base code and period
    // 3 the base code plus 2. The test above keeps other codes from being reached.
    return In(USBReqCWPeriod + period - 1, TEST, IGNORE, word);
}
UsbCall ReqFlashRead(int32_t address, bool checked, std::string_view zelkId) {
    // The flash address travels in the index, so it must fit 16 bits. The value separates the uses
    // of this request code: 0 here, 255 for a write and 238 for a read back.
    return SendUsbRequest({USBReqFlash, IN, RAISE, checked ? CHECK : IGNORE}, 0, address,
                          kUSBBufferSize, nullptr, zelkId);
}
UsbCall ReqFlashWrite(int32_t address, const uint8_t* block, int blockSize,
                      std::string_view zelkId) {
    // Tested here first so that the exception text puts the ID in quotes, which the same test in
    // SendUsbRequest does not do.
    if (!usb().USBDeviceOpen) throw EUSBDeviceNotFound(USBNotFoundText(zelkId, true));
    if (blockSize < 0 || blockSize > kFlashBlockMax) return MarkFailed({});
    uint8_t own[kFlashBlockMax];
    // SendUsbRequest takes a writable pointer, so the constant block is copied to a local buffer.
    // The shared USBBuffer is left alone.
    if (blockSize > 0) std::memcpy(own, block, static_cast<size_t>(blockSize));
    return SendUsbRequest({USBReqFlash, OUT, RAISE, IGNORE}, 255, address, blockSize, own, zelkId);
}
UsbCall ReqFlashReadBack(int32_t address, uint8_t* block, int blockSize, std::string_view zelkId) {
    if (!usb().USBDeviceOpen) throw EUSBDeviceNotFound(USBNotFoundText(zelkId, true));
    if (blockSize < 0 || blockSize > kFlashBlockMax) return MarkFailed({});
    // The answer goes straight into the caller's block, which must hold blockSize bytes. A
    // negative or short result does not mark the call failed, so compare Result before using the
    // data.
    return SendUsbRequest({USBReqFlash, IN, RAISE, IGNORE}, 238, address, blockSize, block, zelkId);
}
UsbCall ReqEchoTest(int32_t value, int32_t index) {
    return In(USBReqEchoTest, NONE, IGNORE, value, index);
}
UsbCall ReqDeviceText(bool logSweep) {
    // Sent whatever the open flag says, and a negative result does not close the device.
    return In(USBReqDeviceText, NONE, IGNORE, logSweep ? 1 : 0);
}
UsbCall ReqCapabilities() {
    return In(USBReqCapabilities, TEST, CHECK);
}
UsbCall ReqMinTimerMult() {
    return In(USBReqMinTimerMult, TEST, CHECK);
}
UsbCall ReqSerialAddress() {
    return In(USBReqSerialAddress, TEST, CHECK);
}
UsbCall ReqSetSerial(int32_t chars12, int32_t chars34) {
    return In(USBReqSetSerial, TEST, CHECK, chars12, chars34);
}
UsbCall ReqFirmwareVersion() {
    // No value or index is given, so the ones of the preceding request go along.
    // GetUSBFirmwareVersion checks the length, since a negative result is not caught here.
    return In(USBReqFirmwareVersion, NONE, IGNORE);
}

// Low byte first: 0x34, 0x12 give 0x1234. There is no bounds test, so offset + 1 must lie inside
// the buffer.
uint16_t USBBufferWord(int offset) {
    const auto& b = usb().USBBuffer;
    return static_cast<uint16_t>(b[static_cast<size_t>(offset)] | b[static_cast<size_t>(offset) + 1]
                                                                      << 8);
}

uint32_t USBBufferLong(int offset) {
    // The high word is widened to unsigned 32 bits before the shift. As a promoted signed int, a
    // word of 0x8000 or more would not fit after moving up 16 places.
    return uint32_t(USBBufferWord(offset)) | uint32_t(USBBufferWord(offset + 2)) << 16;
}

} // namespace engine
