#pragma once
// The instrument reads that identification and maintenance build on: flash layout and blocked
// marker, checksum, firmware version, serial address, feature bits, timer multiplier, segment
// count, stored clock, settings word and temperature.
//
// Every read checks that its transfer went through and returned the bytes it needs; a failed
// or short answer keeps the old value (or gives the read's defined failure value).

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

struct FirmwareVersionNumber {
    int Major = 0;
    int Minor = 0;
    bool operator==(const FirmwareVersionNumber&) const = default;
};

// Values the reads keep (identification results).
struct InstrumentReadState {
    uint16_t SerialAddress = 108; // flash address of the serial number
    int MaxSegmentIndex = 39;     // segments the firmware holds, minus one
    int32_t RawTemperature = -1;  // units of 1000/65536 degree, offset 20 degrees
    double TemperatureOffset = 0; // degrees
};

InstrumentReadState& instrumentReads();

// Request 0. True with at least 4 answer bytes: First, Last and BlockSize (64 for a 4-byte
// answer, else byte 4). Raises EUSBDeviceNotFound when the instrument is closed.
bool GetUSBFlashAddress(int& first, int& last, int& blockSize, std::string_view zelkId);

// The marker word just below the first writable flash address (0 = firmware blocked).
// Raises EUSBDeviceNotFound when the instrument is closed.
bool GetUSBBlockedInfo(uint16_t& word, std::string_view zelkId);

// Request 151: the flash checksum, -1 unless exactly 4 bytes came back.
int64_t GetUSBChecksum();

// Request 255: major from byte 1, minor from byte 0. False (version unchanged) unless 2 bytes
// came back.
bool GetUSBFirmwareVersion(FirmwareVersionNumber& version);

// Request 247: address = word of bytes 0-1 + 2; b = byte 2 (0 with a 2-byte answer).
bool GetUSBSerialAddress(uint16_t& address, uint8_t& b);

// Requests 242 and 243: answer byte 0; 255 unless exactly one byte came back.
uint8_t GetUSBCapabilities();
uint8_t GetUSBMinTimerMult();

// Request 63: segments the firmware holds (255 means 40); sets MaxSegmentIndex. 0 (index
// unchanged) when the read fails.
int GetUSBMaxSegments();

// Request 70: the stored reference clock, accepted within 1e6 ... 1e9 Hz.
bool GetUSBClockFrequency(double& clockHz);

// Request 79: the stored settings word.
bool ReadUSBSettingsWord(uint32_t& word);

// Request 133: RawTemperature from bytes 0-1 (kept when fewer come back); True for exactly 2.
bool GetUSBTemperature();

// The temperature in degrees with one decimal, -300.0 when the read fails.
double GetUSBTemperatureCelsius();

// The open USB instrument of an own edition has a temperature sensor.
bool TemperatureSensorPresent();

// Request 134: TemperatureOffset when the instrument has one set; True when byte 3 is 0.
bool GetUSBTemperatureOffset();

// Request 88 with the two DDS output levels (negative levels are sent as 0).
void SetUSBDDSLevelsTo(int txLevel, int loLevel);

// Request 135: TemperatureOffset in units of 1000/65536 degree (wValue = Round(offset x
// 65536 / 1000)). An offset whose word does not fit 0..65535 (negative, 1000 degrees and more,
// not a number) is refused: nothing is sent and the instrument stays open. False when refused,
// the instrument is closed or the transfer failed.
bool SetUSBTemperatureOffset();

// Request 136: the instrument clears its stored temperature offset.
void ResetUSBTemperatureOffset();

// Request 248: a serial number of exactly 4 characters (wValue = character 1 + 256 x
// character 2, wIndex = character 3 + 256 x character 4). Any other length sends nothing.
// True when the transfer went through.
bool SetUSBSerial(const std::string& S);

// Request 241 (wValue = LogSweep): S := the six characters of answer bytes 0-5. Sent without
// looking at the instrument's state; a failed transfer or an answer of fewer than 6 bytes
// leaves S as it was (False).
bool GetUSBDeviceText(std::string& S);

} // namespace engine
