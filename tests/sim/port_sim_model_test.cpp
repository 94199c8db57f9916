#include "sim/port_sim_model.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using sim::PortModel;

// Drives the data register as the instrument's wiring expects, with bits 4-7 held at upper.
struct Driver {
    PortModel& m;
    uint8_t upper = 0;
    int64_t ticks = 0;

    void Write(uint8_t v) { m.Write(0, v, ++ticks); }
    void Clock(int d1, int d2) {
        const uint8_t b = static_cast<uint8_t>(upper | d1 | (d2 << 3));
        Write(b);
        Write(static_cast<uint8_t>(b | 2));
    }
    // 40-bit words, least significant bit first.
    void Load40(uint64_t w1, uint64_t w2) {
        for (int k = 0; k < 40; ++k)
            Clock(static_cast<int>((w1 >> k) & 1), static_cast<int>((w2 >> k) & 1));
        Strobe();
    }
    // n bits, most significant first.
    void Send(int n, uint32_t v1, uint32_t v2) {
        for (int k = n - 1; k >= 0; --k)
            Clock(static_cast<int>((v1 >> k) & 1), static_cast<int>((v2 >> k) & 1));
    }
    void Instruction(int a) { Send(8, static_cast<uint32_t>(a), static_cast<uint32_t>(a)); }
    void Strobe() {
        Write(upper);
        Write(static_cast<uint8_t>(upper | 4));
        Write(upper);
    }
    void Reset() {
        Write(static_cast<uint8_t>(upper | 32));
        Write(upper);
    }
};

TEST(PortModel, FortyBitChipsTakeTheirWordLeastSignificantBitFirst) {
    struct Case {
        int type;
        uint8_t control;
        int mult; // what the model reports
    } cases[] = {{sim::ChipAD9851, 1, 6}, {sim::ChipAD9851, 0, 1}, {sim::ChipAD9850, 0, 1}};
    for (const Case& c : cases) {
        PortModel m;
        m.Configure(c.type, 100e6, c.type, 30e6);
        Driver d{m, 0x90};
        d.Load40((uint64_t{c.control} << 32) | 429496729u, 0x12345678u);
        ASSERT_EQ(m.Strobes().size(), 1u);
        const sim::PortStrobe& s = m.Strobes()[0];
        EXPECT_EQ(s.Word1, 429496729u);
        EXPECT_EQ(s.Word2, 0x12345678u);
        EXPECT_EQ(s.Control1, c.control);
        EXPECT_EQ(s.Mult1, c.mult);
        EXPECT_NEAR(s.Freq1, 429496729.0 * 100e6 * c.mult / 4294967296.0, 1e-6);
        EXPECT_EQ(s.Bits1, 40);
        EXPECT_EQ(s.Data, 0x94);         // at the edge: the update line high
        EXPECT_EQ(s.Ticks, d.ticks - 1); // the rising edge of the update line
        EXPECT_EQ(m.DataWrites(), 83);
    }
}

TEST(PortModel, AnUpdateWithoutNewBitsKeepsTheWordAndDataAloneLoadsNothing) {
    PortModel m;
    m.Configure(sim::ChipAD9850, 125e6, sim::ChipAD9850, 125e6);
    Driver d{m};
    d.Load40(1000, 2000);
    // Data changes without a rising word clock shift nothing in.
    for (int i = 0; i < 10; ++i)
        d.Write(static_cast<uint8_t>(i & 9));
    d.Strobe();
    ASSERT_EQ(m.Strobes().size(), 2u);
    EXPECT_EQ(m.Strobes()[1].Word1, 1000u);
    EXPECT_EQ(m.Strobes()[1].Word2, 2000u);
    EXPECT_EQ(m.Strobes()[1].Bits1, 0);
}

TEST(PortModel, AD9951RegistersTakeEffectOnTheUpdateAndSurviveTheSerialReset) {
    PortModel m;
    m.Configure(sim::ChipAD9951, 35.9e6, sim::ChipAD9951, 35.9e6);
    Driver d{m, 0x10};
    d.Reset();
    d.Instruction(0);
    d.Send(32, 0, 0);
    // CFR2: 12 open bits, two sync bits, crystal out, open, multiplier, VCO range, pump.
    d.Instruction(1);
    d.Send(12, 0, 0);
    d.Send(2, 0, 0);
    d.Send(1, 1, 0);
    d.Send(1, 0, 0);
    d.Send(5, 9, 10);
    d.Send(1, 1, 1);
    d.Send(2, 0, 0);
    d.Instruction(4);
    d.Send(32, 0x11111111u, 0x22222222u);
    // Nothing is active before the update.
    EXPECT_EQ(m.Chip(0).Word, 0u);
    EXPECT_EQ(m.Chip(0).Multiplier(), 1);
    d.Strobe();
    EXPECT_EQ(m.Chip(0).Multiplier(), 9);
    EXPECT_EQ(m.Chip(1).Multiplier(), 10);
    EXPECT_TRUE(m.Chip(0).CrystalOut());
    EXPECT_FALSE(m.Chip(1).CrystalOut());
    EXPECT_EQ(m.Chip(0).Word, 0x11111111u);
    EXPECT_EQ(m.Chip(1).Word, 0x22222222u);
    EXPECT_NEAR(m.Strobes().back().Freq2, 0x22222222u * 35.9e6 * 10 / 4294967296.0, 1e-6);

    // A half-sent instruction is dropped by the reset; then only the word changes.
    d.Send(3, 0, 0);
    d.Reset();
    d.Instruction(4);
    d.Send(32, 0x33333333u, 0);
    d.Strobe();
    EXPECT_EQ(m.Chip(0).Word, 0x33333333u);
    EXPECT_EQ(m.Chip(1).Word, 0u);
    EXPECT_EQ(m.Chip(0).Multiplier(), 9);
    EXPECT_TRUE(m.Chip(0).CrystalOut());
    EXPECT_EQ(m.Resets(), 2);
}

TEST(PortModel, ARegisterReadTakesNothingIn) {
    PortModel m;
    m.Configure(sim::ChipAD9951, 20e6, sim::ChipAD9951, 20e6);
    Driver d{m};
    d.Instruction(0x80 | 4); // read FTW0
    d.Send(32, 0xFFFFFFFFu, 0xFFFFFFFFu);
    d.Instruction(4);
    d.Send(32, 7, 8);
    d.Strobe();
    EXPECT_EQ(m.Chip(0).Word, 7u);
    EXPECT_EQ(m.Chip(1).Word, 8u);
}

TEST(PortModel, ControlStatusAndCounters) {
    PortModel m;
    m.Write(2, 0x0E, 0);
    m.Write(0, 0x80, 0);
    m.SetStatus(0x78);
    EXPECT_EQ(m.Read(0), 0x80);
    EXPECT_EQ(m.Read(1), 0x78);
    EXPECT_EQ(m.Read(2), 0x0E);
    EXPECT_EQ(m.ControlWrites(), 1);
    EXPECT_EQ(m.DataWrites(), 1);
    ASSERT_EQ(m.DataLog().size(), 1u);
    m.ClearLog();
    EXPECT_EQ(m.DataWrites(), 0);
    EXPECT_TRUE(m.DataLog().empty());
    EXPECT_EQ(m.Read(0), 0x80); // the register itself stays
}

} // namespace
