#pragma once
// Instrument settings sent over USB one request at a time: the path switches and switch
// boxes, RF power, the DDS levels, the pre-multiplier, fixed output frequencies and their
// read-backs, the stored reference clock and settings word, the power-up state kept in the
// instrument's EEPROM and the modulation engine of the signal generator.
//
// Every routine follows the request layer: a closed instrument gets nothing (or, where said,
// EUSBDeviceNotFound), a failed transfer marks the instrument closed and ends the routine.
// Answers are used only when the transfer went through and returned the bytes they need; a
// failed or short answer never becomes a value.

#include <cstdint>
#include <optional>

namespace engine {

struct UsbSettingsState {
    // The effective TX DDS clock of the last fixed-frequency setting: TXMult x DDS2Clock x
    // HWClockFactor (the signal generator's FM deviation word uses it).
    double USBDDSClock = 0;
    // WaitUSBModulationStopped is running (messages run inside it).
    bool WaitingForModulationStop = false;
    // Where the routines' waits go; null: core::WaitMs (see SetUsbSettingsWaitHook).
    void (*WaitHook)(int ms) = nullptr;
};

UsbSettingsState& usbSettings();

// Sends the pre-multiplier index DDSPreMultN (request 113) and whether the automatic
// pre-multiplier is on (request 115). Nothing for a negative index. Raises
// EUSBDeviceNotFound when the instrument is closed; a failed transfer ends it.
void SetUSBPreMult();

// The reflection/transmission path switch B (request 97); the debug line is written also
// when the instrument is closed (nothing is sent then).
void SwitchUSBS11S21(int B);
// The test set's switch box B (request 98) and the second switch box (request 102).
void SetUSBSwitchbox(int B);
void SetUSBSwitchbox2(int B);

// Switches the instrument's RF section off (State 0) or on (1): with the instrument open, off
// first powers the pre-multiplier down (request 113, wValue 255); then the power request
// (96, wValue State) and, switching on with a pre-multiplier index (DDSPreMultN >= 0), the
// pre-multiplier again (113); then 100 ms with messages processed. A closed instrument gets
// nothing (the debug line "Switching USB power" is still written); a failed transfer ends it
// at once, without the wait.
void SwitchUSBPower(int State);

// The RF and LO outputs as the setting "RF_off=" says (request 100, wValue RF_off bit 0 +
// 2 x bit 1); sent without looking at the instrument's state.
void SendUSBRFOff();

// Hard reset of the instrument's DDS (request 112). Raises EUSBDeviceNotFound when the
// instrument is closed.
void USBHardReset();

// The output levels DDS2Amp (TX) and DDS1Amp (LO) (request 88; negative levels go as 0).
void SetUSBDDSLevels();

// Stores the reference clock in the instrument (request 69, the 8-byte double). False when
// the instrument is closed or the transfer failed.
bool WriteUSBClockFrequency(double Clock);

// Stores the settings word (request 78: bits 0-15 in wValue, 16-31 in wIndex). False when
// the instrument is closed or the transfer failed.
bool WriteUSBSettingsWord(uint32_t W);

// Both DDS at fixed frequencies: USBDDSClock := TXMult x DDS2Clock x HWClockFactor; the sweep
// is stopped (request 14); then the LO and TX tuning words |Round(2^32 x f / (mult x c))|,
// kept to 32 bits (request 76) and the switch to them (request 4, wValue TXMult + 256 x
// LOMult). True when both requests went through. A zero multiplier or clock raises the
// floating-point division error (the words cannot be formed).
bool SetUSBDDS(int TXMult, int LOMult, double TXFreq, double LOFreq);

// What the TX DDS uses now (requests 53, 58, 114): its tuning word, its clock multiplier and
// the pre-multiplier index. Empty when the transfer failed or the answer is too short.
std::optional<uint32_t> GetUSBDDSTuningWord();
std::optional<uint8_t> GetUSBClockMultiplier();
std::optional<uint8_t> GetUSBPreMultIndex();

// The frequency error of the TX DDS in a zero-span sweep (Hz): the frequency the instrument
// produces from the word in use minus FStart reduced into one clock period. 0 unless the own
// instrument (edition 2 and up) is open under USB control after start-up and FStart = FStop
// <> 0; also 0 (with a debug line) when a read fails or is short. A pre-multiplier index
// above 10 raises std::out_of_range ("Range check error").
double ZeroSpanDDSOffset();

// The power-up state in the instrument's EEPROM (byte 0: 255 on, 0 off; requests 20/21).
// Write: whether the instrument was open (and stays so). Read: PowerOn := (byte 0 = 255);
// False, PowerOn unchanged, when the instrument is closed, the transfer failed or no byte
// came back.
bool WriteUSBPowerSetting(bool PowerOn);
bool ReadUSBPowerSetting(bool& PowerOn);

// ---- Modulation (signal generator) ----
// Each sends one request when the instrument is open and returns the status byte of the
// answer; 0 when closed, when the transfer failed or when no byte came back.
void StartUSBModulation(int Mode);    // 144
int StopUSBModulation(int Mode);      // 145; 115 ('s') once stopped
int SetUSBModulationFrequency(int W); // 146
int SetUSBAMAmplitude(int W);         // 147
int SetUSBAMDegree(uint32_t W);       // 148, bits 0-15 / 16-31
int SetUSBFMDegree(uint32_t W);       // 149, bits 0-15 / 16-31
void SetUSBStackLimit(int W);         // 152
void SetUSBModulationDelay(int W);    // 154
int SetUSBCWPeriod1(int W);           // 156
int SetUSBCWPeriod2(int W);           // 157
int SetUSBCWPeriod3(int W);           // 158

// Asks the instrument to stop its modulation until it reports 115, processing window
// messages before each request: the number of requests sent, -1 when 501 requests brought no
// 115. Above debug level 10 the status bar shows the time taken ("12ms  n=3"). A call made
// from a message handled inside the loop is refused: it sends nothing and returns 0.
int WaitUSBModulationStopped(int Mode);

// The waits of these routines (the power switch's 100 ms) go through this hook; nullptr (the
// default) is core::WaitMs. Tests record the waits. Returns the previous hook.
using UsbSettingsWaitHook = void (*)(int ms);
UsbSettingsWaitHook SetUsbSettingsWaitHook(UsbSettingsWaitHook hook);

} // namespace engine
