/*
 * Replays register writes as the chips would take them. Write compares each data value with the
 * previous one and turns rising bits into a serial reset, a word clock or an update. WordClock
 * shifts one bit into both chips; Update makes what they collected active and logs the result as a
 * strobe. Frequency reads active values only, so bits still being shifted do not affect it.
 */
#include "sim/port_sim_model.h"

#include <cmath>

namespace sim {

namespace {

constexpr double kTwoTo32 = 4294967296.0;

// Bits of each AD9951 register after its instruction: CFR1, CFR2, ASF, ARR, FTW0, POW0.
int RegisterBitsOf(int address) {
    static const int bits[6] = {32, 24, 16, 8, 32, 16};
    return address >= 0 && address < 6 ? bits[address] : 8;
}

} // namespace

int PortChipTypeOf(const std::string& name) {
    if (name == "AD9850") return ChipAD9850;
    if (name == "AD9851") return ChipAD9851;
    if (name == "AD9951") return ChipAD9951;
    return -1;
}

int PortChip::Multiplier() const {
    if (Type == ChipAD9851) return (Control & 1) != 0 ? 6 : 1;
    if (Type == ChipAD9951) {
        const int m = static_cast<int>((CFR2 >> 3) & 31);
        return m < 4 ? 1 : m;
    }
    return 1;
}

double PortChip::Frequency() const {
    return static_cast<double>(Word) * Clock * Multiplier() / kTwoTo32;
}

PortModel::PortModel() {
    Reset();
}

void PortModel::Configure(int type1, double clock1, int type2, double clock2) {
    chips_[0].Type = type1;
    chips_[0].Clock = clock1;
    chips_[1].Type = type2;
    chips_[1].Clock = clock2;
    Reset();
}

void PortModel::Reset() {
    ResetChips();
    // With the register at 0, each bit set in the next data write counts as a rising edge.
    data_ = 0;
    control_ = 0;
    status_ = 0;
    resets_ = 0;
    ClearLog();
}

void PortModel::ClearLog() {
    dataWrites_ = 0;
    controlWrites_ = 0;
    strobes_.clear();
    strobeCount_ = 0;
    dataLog_.clear();
}

void PortModel::ResetChips() {
    for (PortChip& c : chips_) {
        const int type = c.Type;
        const double clock = c.Clock;
        c = PortChip{};
        c.Type = type;
        c.Clock = clock;
    }
}

// Registers already complete keep their pending values and write counts, so they still take effect
// at the next update.
void PortModel::ResetSerialPorts() {
    for (PortChip& c : chips_) {
        if (c.Type != ChipAD9951) continue;
        c.InInstruction = true;
        c.ShiftCount = 0;
        c.ShiftValue = 0;
        c.RegisterBits = 8;
    }
}

void PortModel::Write(int reg, uint8_t value, int64_t ticks) {
    if (reg == 2) {
        control_ = value;
        ++controlWrites_;
        return;
    }
    if (reg != 0) return;
    ++dataWrites_;
    if (dataLog_.size() < kMaxDataLog) dataLog_.push_back(value);
    const uint8_t rising = static_cast<uint8_t>(value & ~data_);
    // Stored before the edges are handled, because WordClock and Update read data_. One write can
    // raise several lines: going from 0 to 0x07 shifts in a 1 for DDS 1, then updates.
    data_ = value;
    if (rising & 0x20) {
        ++resets_;
        ResetSerialPorts();
    }
    if (rising & 0x02) WordClock();
    if (rising & 0x04) Update(ticks);
}

uint8_t PortModel::Read(int reg) const {
    if (reg == 0) return data_;
    if (reg == 1) return status_;
    return control_;
}

void PortModel::WordClock() {
    ClockBit(chips_[0], data_ & 1);
    ClockBit(chips_[1], (data_ >> 3) & 1);
}

void PortModel::ClockBit(PortChip& c, int bit) {
    ++c.BitsSinceUpdate;
    if (c.Type != ChipAD9951) {
        // New bits enter at bit 39, so after 40 clocks the first one has reached bit 0; with more,
        // the earliest drop out.
        c.Shift = (c.Shift >> 1) | (static_cast<uint64_t>(bit) << 39);
        return;
    }
    c.ShiftValue = (c.ShiftValue << 1) | static_cast<uint64_t>(bit);
    if (++c.ShiftCount < c.RegisterBits) return;
    const uint64_t v = c.ShiftValue;
    c.ShiftValue = 0;
    c.ShiftCount = 0;
    if (c.InInstruction) {
        // Bit 7 asks for a read: the chip drives its output and takes nothing in.
        c.Register = static_cast<int>(v & 31) | ((v & 0x80) != 0 ? 0x100 : 0);
        // The length comes from the address alone, while the read flag keeps Register out of the
        // switch and the write count below: 0x84 gives 0x104, and 32 bits are counted off and
        // dropped.
        c.RegisterBits = RegisterBitsOf(static_cast<int>(v & 31));
        c.InInstruction = false;
        return;
    }
    switch (c.Register) {
    case 0:
        c.PendingCFR1 = static_cast<uint32_t>(v);
        break;
    case 1:
        c.PendingCFR2 = static_cast<uint32_t>(v);
        break;
    case 4:
        c.PendingFTW = static_cast<uint32_t>(v);
        break;
    default:
        break;
    }
    if (c.Register < 6) ++c.Writes[c.Register];
    c.InInstruction = true;
    c.RegisterBits = 8;
}

void PortModel::Latch(PortChip& c) {
    if (c.Type != ChipAD9951) {
        c.Word = static_cast<uint32_t>(c.Shift & 0xFFFFFFFFu);
        c.Control = static_cast<uint8_t>((c.Shift >> 32) & 0xFF);
        return;
    }
    // Only registers completed since the last update are copied; one still half shifted in carries
    // on across the edge.
    if (c.Writes[0] > 0) c.CFR1 = c.PendingCFR1;
    if (c.Writes[1] > 0) c.CFR2 = c.PendingCFR2;
    if (c.Writes[4] > 0) c.Word = c.PendingFTW;
    for (int& w : c.Writes)
        w = 0;
}

void PortModel::Update(int64_t ticks) {
    PortStrobe s;
    s.Ticks = ticks;
    // Taken before the loop clears the counts; words and frequencies are read after Latch has made
    // them active.
    s.Bits1 = chips_[0].BitsSinceUpdate;
    s.Bits2 = chips_[1].BitsSinceUpdate;
    for (PortChip& c : chips_) {
        Latch(c);
        c.BitsSinceUpdate = 0;
    }
    s.Word1 = chips_[0].Word;
    s.Word2 = chips_[1].Word;
    s.Control1 = chips_[0].Control;
    s.Control2 = chips_[1].Control;
    s.Mult1 = chips_[0].Multiplier();
    s.Mult2 = chips_[1].Multiplier();
    s.Freq1 = chips_[0].Frequency();
    s.Freq2 = chips_[1].Frequency();
    s.Data = data_;
    s.ControlReg = control_;
    // Dropping half at once keeps the shift of the whole vector rare: at 100000 the oldest 50000
    // go, while strobeCount_ still counts them.
    if (strobes_.size() >= kMaxStrobes)
        strobes_.erase(strobes_.begin(), strobes_.begin() + kMaxStrobes / 2);
    strobes_.push_back(s);
    ++strobeCount_;
}

} // namespace sim
