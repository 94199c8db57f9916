#pragma once
// Control of the instrument's two DDS and its reflection/transmission switch through the
// parallel port (older editions, ControlMode 0 and 1), and through the USB layer for the USB
// instrument.
//
// The data register (at LPTBaseAddress): bit 0 serial data of DDS 1 (LO), bit 1 word clock
// (rising edge), bit 2 frequency update, bit 3 serial data of DDS 2 (TX), bit 4 the path
// switch (SwitchRefl / SwitchTrans), bit 5 reset pulse, bit 6 cleared by the reset pulse,
// bit 7 set while a parallel-port sweep runs. Data and clock writes change bits 0-3 only; the
// image of the register is engine::sweepAnalysis().PortByte, the upper nibble of the update
// strobe engine::sweepControl().PortByteCopy.
//
// AD9850 / AD9851 take a 40-bit word least significant bit first (tuning word, then the
// control byte); AD9951 takes instruction-addressed registers most significant bit first.
// Both chips are loaded at the same time, one bit of each per word clock.

#include <cstdint>
#include <string>

namespace engine {

struct ParallelPortDDSState {
    // "slow down LPT (LPT mode only!)": every port write is issued twice. Not stored.
    bool SlowLPT = false;
    // Counter time right after the last update strobe (the sweep timer's point time stamp).
    int64_t DDSUpdateTicks = 0;
    // The frequencies actually loaded (0 for an output that is off), Hz.
    double LOFreqToSet = 0;
    double TXFreqToSet = 0;

    // -- the port driver: the base address it was opened for (-1 never tried)
    long PortTriedBase = -1;
};

ParallelPortDDSState& parallelPortDDS();

// ---- the port driver ----------------------------------------------------------------------

// The port-access driver could be started (identification copies it into LPTDriverOK). Under
// parallel-port control the port at LPTBaseAddress is opened the first time it is asked for
// (and again after the address changed); a refused open is logged once with its reason. Under
// USB control no parallel port is touched: False.
bool PortDriverStarted();

// Closes the port and forgets the attempt, so the next PortDriverStarted opens it again.
void ResetPortDriver();

// Switches the driver's direct port access on or off.
void SetPortAccess(bool on);

// Writes the byte to the I/O address (twice in a row with SlowLPT). A write the system
// refuses is not lost silently: the first failure is logged with its reason, the port is
// closed and counts as not started (LPTDriverOK False), so the next sweep start refuses.
void PortWrite(uint16_t Port, uint8_t Value);

// Reads the byte at the I/O address (status and control register, the pin tester); False
// when the port is not started or the read failed.
bool PortRead(uint16_t Port, uint8_t& Value);

// Switches direct access on, writes the values 0, 1, 2, ... (as bytes) 100000 times to Port
// and returns the microseconds per write: elapsed ticks x 10 / counter frequency.
double MeasureLPTSpeed(int Port);
// "LPT Transfer speed  =  %7.2f microseconds per byte".
std::string LPTSpeedText(double microseconds);

// ---- primitives (each write goes to LPTBaseAddress) -------------------------------------

// PortByte := (PortByte and $F0) + d1 + 8 d2, write; or 2, write.
void ClockBit(int d1, int d2);
// PortByte := PortByteCopy and $F0, write; or 4, write; and $F0, write; DDSUpdateTicks.
void UpdateStrobe();
// PortByte or 32, write; and $9F, write.
void ResetPulse();
// The n low bits of V1 (DDS 1) and V2 (DDS 2), most significant first (n <= 32).
void SendBits(int n, uint32_t V1, uint32_t V2);
// The AD9951 write instruction for register a on both chips.
void SendInstruction(int a);

// ---- tuning words and chip sequences ----------------------------------------------------

// SafeTrunc64(2^32 f / (mult x clock x hwClockFactor)); a zero divisor raises the
// floating-point division error.
int64_t DDSTuningWord(double f, int mult, double clock, double hwClockFactor);
// W1 of LOFreqToSet and W2 of TXFreqToSet for the current settings.
int64_t DDS1Word();
int64_t DDS2Word();

// The AD9850/AD9851 control byte: 1 for an AD9851 with multiplier 6 (its 6x reference
// multiplier), else 0.
int DDSControlByte(int type, int mult);

// AD9850 / AD9851: 32 word bits, 8 control bits, UpdateStrobe (83 writes).
void LoadDDSWords40();
// Loads twice with both multipliers 1, then twice with the real ones.
void InitDDS40();

void ClearCFR1();
void WriteCFR2();
void WriteFTW();
// ResetPulse, ClearCFR1, WriteCFR2, WriteFTW, UpdateStrobe.
void InitAD9951();
// ResetPulse, WriteFTW, UpdateStrobe.
void ReloadAD9951();

// ---- entry points -------------------------------------------------------------------------

// TXFreqToSet and LOFreqToSet from DDS2Freq / DDS1Freq and the RF_off bits.
void SetFrequenciesToLoad();

// Loads both chips from DDS1Freq (LO) and DDS2Freq (TX). Parallel port: an AD9850/AD9851
// pair with LoadDDSWords40, an AD9951 pair with ReloadAD9951; a pair of two families cannot
// be loaded: False, no port write. USB: SetUSBDDS, with the automatic pre-multiplier index 0
// and its factor during the call (then SetUSBPreMult), DDSPreMultN and HWClockFactor restored
// on every path. The result is SetUSBDDS's.
bool SetDDSFrequencies();
// The same without the pre-multiplier handling (USB: SetUSBDDS alone).
bool SetDDSFrequenciesDirect();
// As SetDDSFrequencies, with the automatic pre-multiplier at Factor (its index among
// PreMultFactors) and HWClockFactor := Factor during the call.
bool SetDDSFrequenciesWithPreMult(double Factor);

// The end of a parallel-port sweep: bit 7 cleared in PortByte and PortByteCopy, PortByte
// written to the data register.
void ClearPortSweepBit();

// The control register's output lines (bits 0-3; bit 5 would turn the data lines into inputs).
inline constexpr int kTestSetPortMask = 0x0F;
// The control-register byte of the test set's direction: the lines of neither code set, then
// the code of the direction: ((not (fwd or rev)) and kTestSetPortMask) or (fwd | rev).
int TestSetControlByte(int fwdCode, int revCode, bool forward);

// The switch value sent over USB: bit 4 of the port byte.
int USBSwitchValue(int portByte);

// Applies the reflection/transmission switch: over USB request 97 with USBSwitchValue; over
// the parallel port by re-initialising both chips, which writes the port byte with its switch
// bit.
void SetS11S21Switch();

} // namespace engine
