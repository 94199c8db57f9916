#pragma once
// The Brix analyzer hardware behind a PC parallel port, as the program's port writes see it:
// two DDS that take the same serial word clock and update, and two serial converters
// (detectors) read through the status register.
//
// Data register: bit 0 serial data of DDS 2 and the converters' configuration input, bit 1
// serial data of DDS 1, bit 2 word clock (rising edge), bit 3 frequency update (rising edge),
// bit 4 reset of both DDS, bit 5 converter clock (rising edge), bit 6 select of detector 1 and
// bit 7 select of detector 2 (active low).
//
// DDS: a 40-bit shift register taken least significant bit first (32-bit frequency word, then
// the control byte, whose upper five bits are the phase in steps of 11.25 degrees), copied to
// the active word on the update edge. After a reset a DDS ignores serial bits until it has
// seen a word-clock edge followed by an update edge (serial-mode entry); its active word and
// phase are 0.
//
// Converters: a select edge (high to low) begins a read-out; every converter-clock edge while
// selected takes one configuration bit from data bit 0 (the first five give the rate of the
// next conversion) and moves the data line to the next bit of the result, most significant
// first. The release (low to high) starts a conversion unless one runs; it lasts the time of
// the configured rate. While selected, the line shows a finished conversion as logical 0
// before the first clock edge and logical 1 while a conversion runs; released, or absent, the
// line shows logical 1. Status bit 7 carries detector 1's line as it is, bit 5 detector 2's
// inverted.
//
// A conversion samples the device at the DDS frequency f and the phase offset phi = phase of
// DDS 1 - phase of DDS 2 at its start: v = Amplitude * |S| * cos(arg S - phi), S the detector's
// path. Its 32-bit result is 2^29 + Round(v * 2^28), clamped to 0 .. 2^30 - 1 (offset binary,
// bits 31 and 30 zero).
//
// Test box (S-parameter): when fitted, its relay follows one switch line. Over the parallel
// port the line is pin 1 of the control register (base + 2), which the port inverts: the line
// is 1 - (control bit 0). Over the USB interface its switch packet sets it. With normal
// polarity line 1 is forward and line 0 reverse; inverted polarity the other way round.
// Reverse drives the other port: each detector stays at its port, so a path S_i1 becomes S_i2
// (the reflection detector of S11 reads S12, the transmission detector of S21 reads S22).
//
// Pure: the caller passes the time (ns) of every access.

#include "sim/sim_audio_stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Conversion time (ms) of the rate whose five configuration bits are bits (first bit sent in
// bit 4); -1 for a pattern no rate has.
double BrixRateTimeMs(unsigned bits, int* rate = nullptr);

// The 32-bit result of a conversion of value v.
uint32_t BrixConversionCode(double v);

struct BrixDDS {
    bool SerialMode = false;
    bool EntryClocked = false; // a word-clock edge after the reset, awaiting the update
    uint64_t Shift = 0;
    int BitsSinceUpdate = 0;
    uint32_t Word = 0;
    uint8_t Control = 0;
};

// One conversion as the model made it.
struct BrixConversion {
    int Detector = 0; // 1 or 2
    int64_t StartNs = 0;
    uint32_t Word = 0;              // DDS 1's frequency word
    double Frequency = 0;           // Hz
    uint8_t Phase1 = 0, Phase2 = 0; // control bytes
    double PhiDegrees = 0;
    int Rate = 0;            // ADC_Rate of the configuration, 0 unknown
    int WordBitsAtStart = 0; // word-clock edges DDS 1 had taken since its last update
    bool Hangs = false;      // never ends (NeverReady)
    double Value = 0;
    uint32_t Code = 0;
};

// One read-out: the bits the program clocked out of a detector between select and release.
struct BrixReadout {
    int Detector = 0;
    int Conversion = -1; // index into Conversions(), -1 none
    int Bits = 0;        // clock edges while selected
};

// One update edge.
struct BrixUpdate {
    int64_t Ns = 0;
    uint32_t Word1 = 0, Word2 = 0;
    uint8_t Control1 = 0, Control2 = 0;
    int Bits = 0; // word-clock edges since the previous update (DDS 1)
};

struct BrixModelConfig {
    double ClockHz = 156.25e6;
    double Amplitude = 0.5;
    // The S-parameter each detector sees (0 S11, 1 S21, 2 S12, 3 S22), -1 detector absent.
    int Path1 = 0;
    int Path2 = 1;
    // Detectors whose conversions never end (bit 0 detector 1, bit 1 detector 2), from their
    // conversion number NeverReadyFrom on (0 the first).
    int NeverReady = 0;
    int NeverReadyFrom = 0;
    // Conversion times are multiplied by this (0 makes every conversion finish at once).
    double TimeScale = 1.0;
    DeviceUnderTest Device;       // default: a thru
    bool TestBox = false;         // an S-parameter test box is fitted
    bool TestBoxInverted = false; // its relay is forward at switch line 0
};

class BrixModel {
public:
    BrixModel();
    explicit BrixModel(BrixModelConfig config);

    void Configure(BrixModelConfig config);
    const BrixModelConfig& Config() const { return config_; }
    // Everything back to power-up, logs cleared (configuration kept).
    void Reset();

    void WriteData(uint8_t value, int64_t ns);
    uint8_t ReadStatus(int64_t ns) const;
    uint8_t Data() const { return data_; }
    // The control register (base + 2) and the test box's switch line.
    void WriteControl(uint8_t value);
    uint8_t Control() const { return control_; }
    void SetSwitchLine(int level) { switchLine_ = level != 0 ? 1 : 0; }
    int SwitchLine() const { return switchLine_; }
    // The test box turns the detectors' paths to the reverse direction.
    bool Reverse() const;

    const BrixDDS& DDS(int i) const { return dds_[i == 0 ? 0 : 1]; }
    double Frequency() const; // of DDS 1's active word
    int Resets() const { return resets_; }
    int SerialEntries() const { return serialEntries_; }

    const std::vector<BrixConversion>& Conversions() const { return conversions_; }
    const std::vector<BrixReadout>& Readouts() const { return readouts_; }
    const std::vector<BrixUpdate>& Updates() const { return updates_; }
    int64_t DataWrites() const { return dataWrites_; }
    // Configuration bits each converter took at its last read-out, first sent first.
    const std::vector<int>& ConfigBits(int detector) const;
    void ClearLog();

    // The value of a conversion of detector d at word and control bytes (the model's formula).
    double ConversionValue(int detector, uint32_t word, uint8_t c1, uint8_t c2) const;

private:
    struct ADC {
        bool Selected = false;
        bool Converting = false;
        int64_t EndNs = 0;
        int Conversion = -1; // the result being read or ready
        bool Hung = false;   // the running conversion never ends
        int Started = 0;     // conversions started
        int Clocks = 0;      // edges since select
        std::vector<int> Config;
        int RateBits = 0x01; // five bits of the next conversion
        int Readout = -1;
    };
    bool Present(int d) const;
    bool Busy(int d, int64_t ns) const;
    bool Line(int d, int64_t ns) const;
    void Select(int d, int64_t ns);
    void Release(int d, int64_t ns);
    void Clock(int d, uint8_t value, int64_t ns);
    void WordClock();
    void Update(int64_t ns);

    BrixModelConfig config_;
    BrixDDS dds_[2];
    ADC adc_[2];
    uint8_t data_ = 0xC0;
    uint8_t control_ = 0;
    int switchLine_ = 1;
    int resets_ = 0;
    int serialEntries_ = 0;
    int64_t dataWrites_ = 0;
    std::vector<BrixConversion> conversions_;
    std::vector<BrixReadout> readouts_;
    std::vector<BrixUpdate> updates_;
};

// "s11", "s21", "s12", "s22" or "none" as a detector path; false for anything else.
bool ParseBrixPath(const std::string& text, int& path);

// The model's configuration from the environment, as the simulated port and the USB interface
// stand-in both read it: ZELK_SIM_BRIX_CLOCK, ZELK_SIM_BRIX_LEVEL, ZELK_SIM_BRIX_DET1,
// ZELK_SIM_BRIX_DET2, ZELK_SIM_BRIX_NEVER_READY, ZELK_SIM_BRIX_NEVER_READY_FROM,
// ZELK_SIM_BRIX_TIME_SCALE, ZELK_SIM_BRIX_TESTBOX ("none", "normal" or "inverted") and the
// device of ZELK_SIM_DUT / ZELK_SIM_PORTS. A value it cannot use keeps its default and adds a
// message to the result.
std::vector<std::string> BrixModelConfigFromEnvironment(BrixModelConfig& c);

} // namespace sim
