/*
 * Turns the raw answers of the instrument into checked values. Each read sends one request through
 * the Req functions, tests how many bytes came back and only then decodes the shared USBBuffer.
 * Decoding has to happen before the next request, which may overwrite that buffer. Results needed
 * later are kept in instrumentReads(), where they hold their previous or default value until a
 * read succeeds.
 */
#include "engine/usb_instrument_reads.h"

#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "engine/sweep_upload.h"
#include "engine/usb_identification.h"
#include "engine/usb_requests.h"

#include <cmath>
#include <cstring>

namespace engine {

namespace {

void Trace(std::string_view line) {
    if (core::debugLog().DebugLevel >= 1) core::DebugLog(line);
}

// The buffer still holds bytes of earlier answers, so check the result length before using an
// index.
uint8_t Byte(int i) {
    return usb().USBBuffer[static_cast<size_t>(i)];
}

} // namespace

InstrumentReadState& instrumentReads() {
    static InstrumentReadState state;
    return state;
}

bool GetUSBFlashAddress(int& first, int& last, int& blockSize, std::string_view zelkId) {
    Trace("Getting USB Flash Address");
    const UsbCall call = ReqFlashInfo(zelkId);
    // Result is the number of bytes received. The three outputs stay untouched when it is too
    // small.
    if (!call.Ok() || call.Result < 4) return false;
    first = USBBufferWord(0);
    last = USBBufferWord(2);
    blockSize = call.Result == 4 ? 64 : Byte(4);
    return true;
}

bool GetUSBBlockedInfo(uint16_t& word, std::string_view zelkId) {
    Trace("Getting USB blocked info");
    if (!usb().USBDeviceOpen) throw EUSBDeviceNotFound(USBNotFoundText(zelkId));
    int first = 0, last = 0, blockSize = 0;
    // Without the flash layout there is no marker to read.
    if (!GetUSBFlashAddress(first, last, blockSize, zelkId) || first < 1) return false;
    // Reads the 64-byte block that holds the byte before first. With first = 6144 the address is
    // 6143 / 64 * 64 = 6080, and bytes 62 and 63 of the answer are addresses 6142 and 6143.
    const UsbCall call = ReqFlashRead(((first - 1) / 64) * 64, true, zelkId);
    if (!call.Returned(64)) return false;
    word = USBBufferWord(62);
    return true;
}

// The wide signed result keeps a sum above 0x7FFFFFFF positive and apart from -1.
int64_t GetUSBChecksum() {
    Trace("Getting checksum");
    const UsbCall call = ReqChecksum();
    if (!call.Returned(4)) return -1;
    return USBBufferLong(0);
}

bool GetUSBFirmwareVersion(FirmwareVersionNumber& version) {
    Trace("Checking Firmware Version");
    const UsbCall call = ReqFirmwareVersion();
    if (!call.Ok() || call.Result < 2) return false;
    // The minor number comes first in the answer: bytes 22, 5 mean version 5.22.
    version.Major = Byte(1);
    version.Minor = Byte(0);
    Trace("Firmware V" + std::to_string(version.Major) + "." + std::to_string(version.Minor) +
          " found");
    return true;
}

bool GetUSBSerialAddress(uint16_t& address, uint8_t& b) {
    const UsbCall call = ReqSerialAddress();
    if (!call.Ok() || call.Result < 2) return false;
    // Bytes 106, 0 give 106 + 2 = 108, the same as the default address.
    address = static_cast<uint16_t>(USBBufferWord(0) + 2);
    b = call.Result >= 3 ? Byte(2) : 0;
    return true;
}

uint8_t GetUSBCapabilities() {
    const UsbCall call = ReqCapabilities();
    // Set bits mean absent features, so 255 on failure makes ReadInstrument treat the firmware as
    // having none of them.
    return call.Returned(1) ? Byte(0) : 255;
}

uint8_t GetUSBMinTimerMult() {
    const UsbCall call = ReqMinTimerMult();
    return call.Returned(1) ? Byte(0) : 255;
}

int GetUSBMaxSegments() {
    const UsbCall call = ReqMaxSegments();
    if (!call.Ok() || call.Result < 1) return 0;
    // An answer of 255 counts as 40 segments, which makes the highest index 39.
    const int n = Byte(0) == 255 ? 40 : Byte(0);
    instrumentReads().MaxSegmentIndex = n - 1;
    return n;
}

bool GetUSBClockFrequency(double& clockHz) {
    const UsbCall call = ReqReadClock();
    if (!call.Ok() || call.Result < 8) return false;
    double value = 0;
    // Copying the bytes avoids reading a double through a pointer into a byte buffer, which may be
    // misaligned and breaks the aliasing rules.
    std::memcpy(&value, usb().USBBuffer.data(), sizeof value);
    // A blank or corrupted stored clock (NaN included) never replaces the configured one.
    if (!(value >= 1e6 && value <= 1e9)) return false;
    clockHz = value;
    return true;
}

bool ReadUSBSettingsWord(uint32_t& word) {
    const UsbCall call = ReqReadSettings();
    if (!call.Ok() || call.Result < 4) return false;
    word = USBBufferLong(0);
    return true;
}

bool GetUSBTemperature() {
    Trace("Getting USB Temperature");
    const UsbCall call = ReqTemperature();
    if (!call.Ok() || call.Result < 2) return false;
    // Stored for longer answers too, although the function then returns false.
    instrumentReads().RawTemperature = USBBufferWord(0);
    return call.Result == 2;
}

double GetUSBTemperatureCelsius() {
    if (!GetUSBTemperature()) return -300.0;
    const InstrumentReadState& s = instrumentReads();
    // A raw value of 328 with offset 0 gives 5.005 + 20 = 25.005, which the next line rounds to
    // 25.0.
    const double t = s.RawTemperature * 1000.0 / 65536.0 - s.TemperatureOffset + 20.0;
    return std::nearbyint(t * 10) / 10;
}

bool TemperatureSensorPresent() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    // The feature flag survives closing the device, so the open state and the control mode are
    // tested as well.
    return s.InstrumentKind >= 0 && s.ControlMode == 2 && usb().USBDeviceOpen &&
           identification().TemperatureSensorAvailable;
}

bool GetUSBTemperatureOffset() {
    Trace("Getting USB Temperature Offset");
    const UsbCall call = ReqReadTempOffset();
    if (!call.Ok() || call.Result < 4) return false;
    // Byte 2 decides whether the offset is taken, and byte 3 alone decides the result, so true
    // does not prove that the offset changed.
    if (Byte(2) == 0) instrumentReads().TemperatureOffset = USBBufferWord(0) * 1000.0 / 65536.0;
    return Byte(3) == 0;
}

void SetUSBDDSLevelsTo(int txLevel, int loLevel) {
    ReqDDSLevels(txLevel, loLevel);
}

bool SetUSBTemperatureOffset() {
    // The reverse of the conversion in GetUSBTemperatureOffset: 5.0 degrees give 327.68, sent as
    // 328, which reads back as about 5.005.
    const double word = instrumentReads().TemperatureOffset * 65536.0 / 1000.0;
    // The word is 16 bits unsigned: anything else would close the instrument in the send.
    if (!std::isfinite(word) || std::nearbyint(word) < 0 || std::nearbyint(word) > 0xFFFF) {
        Trace("USB Temperature Offset out of range, not sent");
        return false;
    }
    return ReqWriteTempOffset(static_cast<int32_t>(std::nearbyint(word))).Ok();
}

// The local TemperatureOffset is not changed here, only a later read or assignment does that.
void ResetUSBTemperatureOffset() {
    Trace("Resetting USB Temperature Offset");
    ReqResetTempOffset();
}

bool SetUSBSerial(const std::string& S) {
    if (S.size() != 4) return false;
    // Going through uint8_t keeps characters above 127 positive. A negative code could push the
    // packed word out of the 16-bit range that SendUsbRequest demands.
    auto code = [&](size_t i) { return static_cast<int32_t>(static_cast<uint8_t>(S[i])); };
    // For "AB12" the first word is 65 + 256 * 66 = 16961.
    return ReqSetSerial(code(0) + 256 * code(1), code(2) + 256 * code(3)).Ok();
}

bool GetUSBDeviceText(std::string& S) {
    const UsbCall call = ReqDeviceText(sweepUpload().Header.LogSweep != 0);
    if (!call.Ok() || call.Result < 6) return false;
    const auto& b = usb().USBBuffer;
    // The length is given explicitly because the six characters are not ended by a zero.
    S.assign(reinterpret_cast<const char*>(b.data()), 6);
    return true;
}

} // namespace engine
