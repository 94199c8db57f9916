#pragma once
// The Brix analyzer hardware on the parallel port: the bit-level driver.
//
// The data register (at the Brix settings' LPTAddress): bit 0 serial data of DDS 2 and the
// converters' configuration input, bit 1 serial data of DDS 1, bit 2 word clock of both DDS
// (rising edge), bit 3 frequency update of both (rising edge), bit 4 reset of both, bit 5
// serial clock of both converters, bit 6 select of detector 1 and bit 7 select of detector 2
// (active low, always driven together). The status register (base + 1): bit 7 detector 1's
// serial data, bit 5 detector 2's inverted; a selected converter shows a finished conversion
// as logical 0.
//
// Each DDS takes a 40-bit word least significant bit first: the 32-bit frequency word, then
// the control byte whose upper five bits are the phase. Both DDS receive one bit each per word
// clock, so they hold the same frequency and differ only in phase.
//
// Every write goes through the port write of engine/parallel_port_dds.h unless a test or a
// benchmark puts its own port in (SetBrixPortIO). The routines run on the main thread (start-up
// and set-up) and on the sweep timer's thread; they are never used by both at once.

#include <cstdint>

namespace engine {

struct BrixDriverState {
    uint8_t BrixShadowByte = 0;   // last value written to the data register
    uint8_t StatusShadow = 0;     // last value read from the status register
    uint8_t BrixDetectorMask = 0; // detectors found: bit 0 detector 1, bit 1 detector 2
    uint8_t BrixADCBits = 31;     // bits read per conversion (24 or 31)
    int32_t Det1 = 0, Det2 = 0;   // the last results of BrixMeasureAndTune
    int64_t DDSUpdateTicks = 0;   // counter time of the last update edge of BrixMeasureAndTune
};

BrixDriverState& brixDriver();

// The port the driver talks to: data-register writes and status-register reads at an address.
struct BrixPortIO {
    void (*Write)(uint16_t port, uint8_t value) = nullptr;
    uint8_t (*Read)(uint16_t port) = nullptr;
};
// Puts another port in (nullptr: the program's port again).
void SetBrixPortIO(const BrixPortIO* io);
// The program's port is open at the Brix settings' LPTAddress (opened when it is not, with
// direct access on); false, logged, when it cannot be. True while another port is put in.
bool BrixPortStarted();

// ---- pure derivations -----------------------------------------------------------------

// Trunc(2^32 F / (clockMHz 10^6)), kept to its low 32 bits.
uint32_t BrixFrequencyWord(double F, double clockMHz);
// Round(degrees / 360 * 32) * 8; throws std::out_of_range ("Range check error") when that
// reaches 256 (354.375 degrees and up) or is negative.
uint8_t BrixPhaseByte(double degrees);
// Configuration bit index (0..4 from the table, 0 beyond) of ADC_Rate rate 1..10; another rate
// throws std::out_of_range.
int BrixADCConfigBitFor(int rate, int index);
// The same for the Brix settings' ADC_Rate.
int BrixADCConfigBit(int index);
// Conversion time (ms) the sweep allows for ADC_Rate 1..10; std::out_of_range otherwise.
double BrixConvTimeMs(int rate);

// ---- bit primitives (each changes BrixShadowByte; all but the first two write it) -------

void BrixSetShadowBits(uint8_t mask);
void BrixClearShadowBits(uint8_t mask);
void BrixShift00();
void BrixShift10();
void BrixShift01();
void BrixShift11();
void BrixShiftRead00();
void BrixShiftRead11();
void BrixDDSUpdatePulse();
void BrixSetSwitchLines(bool SelectA, bool SelectB);
void BrixLinesIdle();
void BrixADCDataBit(int b);
void BrixClockDataBit(int b);
void BrixADCStrobeLow();
uint8_t BrixReadStatusPort();
void BrixReadStatusBits(int& A, int& B);
void BrixShiftInBits(uint32_t& A, uint32_t& B);
bool BrixADCsReady(uint8_t mask);

// ---- operations -----------------------------------------------------------------------

// Writes the control register (base + 2), which drives the test box's switch.
void BrixWriteControl(uint8_t value);
// Loads both DDS (frequency word of F1 / F2, then the control bytes) and updates them.
void BrixWriteDDS(uint8_t Phase1, uint8_t Phase2, double F1, double F2);
// Reset and serial-mode entry of both DDS.
void BrixResetDDS();
// Sends the configuration word to both converters and releases them (a conversion starts).
void BrixStartADCs();
// 0 when the detectors of BrixDetectorMask show a finished conversion, -1 after TimeoutMs.
int BrixWaitADCsReady(int TimeoutMs);
// One conversion of both detectors, NBits bits each, most significant first. The plain read
// leaves the detectors selected; the Alt read releases them (the next conversion starts).
// False when a detector did not become ready within 1000 ms (the bits read are then the
// status lines, not a conversion).
bool BrixReadADCs(bool Enable, uint8_t NBits, uint32_t& A, uint32_t& B);
bool BrixReadADCsAlt(bool Enable, uint8_t NBits, uint32_t& A, uint32_t& B);
// The pipelined sweep step: reads the conversion that is ready while loading F with the two
// phases; the word loaded by the previous call takes effect at the first converter clock. With
// WaitSettle the detectors are released (a conversion starts) once VNA_MinTime has passed since
// that edge; without, they stay selected. False, results unchanged, when a detector did not
// become ready in time; nothing at all with BrixDetectorMask 0 (then true).
bool BrixMeasureAndTune(uint8_t Phase1, uint8_t Phase2, bool WaitSettle, double F, int32_t& Det1,
                        int32_t& Det2);
// Presence test: the mask of the detectors that answer.
int BrixDetectHardware();
// The detectors present by the status byte s0 read while released and s1 read 500 ms after
// selecting them.
int BrixDetectMaskOf(uint8_t s0, uint8_t s1);

} // namespace engine
