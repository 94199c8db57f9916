#pragma once
// The own instrument behind a PC parallel port, as the program's port writes see it: two DDS
// chips fed from the data register, the reflection/transmission switch and the sweep line on
// bits 4 and 7, the control register's output lines and the status lines.
//
// Data register: bit 0 serial data of DDS 1 (LO), bit 1 word clock (data taken on its rising
// edge), bit 2 frequency update (rising edge), bit 3 serial data of DDS 2 (TX), bit 4 the
// path switch, bit 5 reset (rising edge), bit 7 set while a parallel-port sweep runs.
//
// AD9850 / AD9851: a 40-bit shift register taken least significant bit first (32-bit tuning
// word, then the control byte; the AD9851's control bit 0 switches on its 6x reference
// multiplier), copied to the active word on the update edge.
// AD9951: serial port most significant bit first: an instruction byte (bit 7 read, bits 4-0
// the register address), then the register's bytes (CFR1 4, CFR2 3, ASF 2, ARR 1, FTW 4,
// POW 2); written registers take effect on the update edge. CFR2 bits 7-3 are the reference
// multiplier (below 4 bypassed, i.e. 1), bit 9 the crystal output. The reset line is the
// AD9951's serial-port reset: a bit count in progress is dropped and the next bit starts an
// instruction; the registers keep their values, so a reload of the tuning word keeps the
// multiplier. The AD9850/AD9851 shift registers do not see it.
//
// Pure: no time source of its own, no environment; the library (port_sim.cpp) configures it.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum PortChipType : int { ChipAD9850 = 0, ChipAD9851 = 1, ChipAD9951 = 2 };

// Chip name as the instrument settings write it; -1 for an unknown name.
int PortChipTypeOf(const std::string& name);

struct PortChip {
    int Type = ChipAD9951;
    double Clock = 35.9e6; // reference clock, Hz

    // -- AD9850 / AD9851
    uint64_t Shift = 0; // the 40-bit shift register
    int BitsSinceUpdate = 0;
    uint8_t Control = 0; // active control byte

    // -- AD9951
    bool InInstruction = true;
    int ShiftCount = 0;      // bits of the current byte / register so far
    uint64_t ShiftValue = 0; // the bits so far, most significant first
    int Register = 0;        // register being written
    int RegisterBits = 8;    // bits of the current phase
    uint32_t CFR1 = 0, CFR2 = 0;
    uint32_t PendingCFR1 = 0, PendingCFR2 = 0, PendingFTW = 0;
    int Writes[6] = {0, 0, 0, 0, 0, 0}; // complete register writes since the last update

    // -- both
    uint32_t Word = 0; // active tuning word

    // The active reference multiplier: 6 for an AD9851 with control bit 0, the CFR2 field of
    // an AD9951 (1 when bypassed), else 1.
    int Multiplier() const;
    bool CrystalOut() const { return Type == ChipAD9951 && (CFR2 & 0x200) != 0; }
    // Output frequency of the active word.
    double Frequency() const;
};

// One update edge.
struct PortStrobe {
    int64_t Ticks = 0; // the library's counter (ns) at the edge
    uint32_t Word1 = 0, Word2 = 0;
    uint8_t Control1 = 0, Control2 = 0; // AD9850/AD9851 control bytes
    int Mult1 = 1, Mult2 = 1;
    double Freq1 = 0, Freq2 = 0;
    int Bits1 = 0, Bits2 = 0; // word-clock edges since the previous update
    uint8_t Data = 0;         // the data register at the edge
    uint8_t ControlReg = 0;   // the control register at the edge (test-set direction)
};

class PortModel {
public:
    PortModel();

    // Chip types and clocks; also resets the chips.
    void Configure(int type1, double clock1, int type2, double clock2);
    // Everything back to power-up (configuration kept).
    void Reset();

    // One register write (0 data, 2 control); ticks is the time stamp of a strobe.
    void Write(int reg, uint8_t value, int64_t ticks);
    // One register read (0 data, 1 status, 2 control).
    uint8_t Read(int reg) const;

    void SetStatus(uint8_t status) { status_ = status; }

    const PortChip& Chip(int i) const { return chips_[i == 0 ? 0 : 1]; }
    uint8_t Data() const { return data_; }
    uint8_t Control() const { return control_; }
    int64_t DataWrites() const { return dataWrites_; }
    int64_t ControlWrites() const { return controlWrites_; }
    int Resets() const { return resets_; }
    // The update edges, oldest first; the oldest are dropped beyond kMaxStrobes.
    const std::vector<PortStrobe>& Strobes() const { return strobes_; }
    int64_t StrobeCount() const { return strobeCount_; }
    static constexpr size_t kMaxStrobes = 100000;
    void ClearLog();
    // The first kMaxDataLog data register values written since the reset or ClearLog.
    const std::vector<uint8_t>& DataLog() const { return dataLog_; }
    static constexpr size_t kMaxDataLog = 8192;

private:
    void WordClock();
    void Update(int64_t ticks);
    void ResetChips();
    void ResetSerialPorts();
    static void ClockBit(PortChip& c, int bit);
    static void Latch(PortChip& c);

    PortChip chips_[2];
    uint8_t data_ = 0;
    uint8_t control_ = 0;
    uint8_t status_ = 0;
    int64_t dataWrites_ = 0, controlWrites_ = 0;
    int resets_ = 0;
    int64_t strobeCount_ = 0;
    std::vector<PortStrobe> strobes_;
    std::vector<uint8_t> dataLog_;
};

} // namespace sim
