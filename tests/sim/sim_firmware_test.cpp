// The simulated firmware's state: the DDS read-backs in use after power-up, a fixed frequency
// and along a sweep, and the hard reset back to the power-up state.

#include "sim/sim_firmware.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kClock = 12e6;

void PutLE(std::vector<uint8_t>& b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

int In(sim::FirmwareState& fw, int request, int value = 0, int index = 0) {
    uint8_t data[64] = {};
    return sim::HandleVendorRequest(fw, true, request, value, index, data, 64);
}

int Out(sim::FirmwareState& fw, int request, std::vector<uint8_t> payload, int value = 0,
        int index = 0) {
    return sim::HandleVendorRequest(fw, false, request, value, index, payload.data(),
                                    static_cast<int>(payload.size()));
}

// Bytes 0.. of the answer to an IN request.
std::vector<uint8_t> Answer(sim::FirmwareState& fw, int request) {
    uint8_t data[64] = {};
    const int n = sim::HandleVendorRequest(fw, true, request, 0, 0, data, 64);
    return std::vector<uint8_t>(data, data + (n > 0 ? n : 0));
}

uint32_t WordInUse(sim::FirmwareState& fw) {
    const std::vector<uint8_t> a = Answer(fw, 53);
    EXPECT_EQ(a.size(), 4u);
    return a.size() < 4 ? 0 : a[0] | a[1] << 8 | a[2] << 16 | uint32_t(a[3]) << 24;
}

// Uploads two linear segments: 3 points from 10 MHz in 1 MHz steps with LO 9, RF 20 and
// pre-multiplier index 5, then 2 points from 50 MHz with LO 3, RF 7, index 2; 10 ms a point
// (timing code 125, 15 periods), 1 lead-in point, no gap: the points are left at 20 .. 60 ms.
void UploadTwoSegments(sim::FirmwareState& fw) {
    Out(fw, 64, {15, 0, 0, 2, 125, 1, 0}, 0, 0);
    struct Seg {
        int count, lo, rf, pre;
        double start, step;
    } segs[] = {{3, 9, 20, 5, 10e6, 1e6}, {2, 3, 7, 2, 50e6, 5e6}};
    int i = 0;
    for (const Seg& s : segs) {
        std::vector<uint8_t> b;
        PutLE(b, static_cast<uint64_t>(s.count), 2);
        b.push_back(static_cast<uint8_t>(s.rf | (s.pre << 5)));
        b.push_back(static_cast<uint8_t>(s.lo | ((s.pre << 2) & 0xE0)));
        const double m = s.lo * s.rf;
        PutLE(b, static_cast<uint64_t>(std::llround(std::ldexp(s.start / kClock / m, 40))), 5);
        PutLE(b, static_cast<uint64_t>(std::llround(std::ldexp(s.step / kClock / m, 48))), 6);
        Out(fw, 73, b, i++, 0);
    }
}

TEST(SimFirmware, DDSInUseAfterPowerUpAndAFixedFrequency) {
    sim::FirmwareState fw;
    fw.Initialise("0001");
    EXPECT_EQ(WordInUse(fw), 0u);
    EXPECT_EQ(Answer(fw, 58), std::vector<uint8_t>{1});
    In(fw, 113, 4);
    EXPECT_EQ(Answer(fw, 114), std::vector<uint8_t>{4});
    // Request 76's words are applied by request 4 only.
    Out(fw, 76, {1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(WordInUse(fw), 0u);
    In(fw, 4, 20 + 256 * 9);
    EXPECT_EQ(WordInUse(fw), 0x12345678u);
    EXPECT_EQ(Answer(fw, 58), std::vector<uint8_t>{20});
    In(fw, 113, 7); // the fixed frequency runs on the index set
    EXPECT_EQ(Answer(fw, 114), std::vector<uint8_t>{7});
}

// Along a sweep the read-backs are those of the point being swept: its TX word makes its
// frequency with the segment's RF multiplier; during the lead-in the first point, after the
// end the last, after a stop the point where it stopped.
TEST(SimFirmware, DDSInUseFollowsThePointBeingSwept) {
    sim::FirmwareState fw;
    fw.Initialise("0001");
    UploadTwoSegments(fw);
    fw.NowMs = 1000;
    In(fw, 13, 1);
    struct Case {
        double atMs;
        double mhz;
        int rf, pre;
    } cases[] = {
        {0, 10, 20, 5}, {5, 10, 20, 5}, {20, 11, 20, 5}, {35, 12, 20, 5},
        {45, 50, 7, 2}, {50, 55, 7, 2}, {65, 55, 7, 2},  {500, 55, 7, 2},
    };
    for (const Case& c : cases) {
        fw.NowMs = 1000 + c.atMs;
        const uint32_t w = WordInUse(fw);
        const std::vector<uint8_t> mult = Answer(fw, 58), pre = Answer(fw, 114);
        ASSERT_EQ(mult.size(), 1u);
        EXPECT_EQ(mult[0], c.rf) << c.atMs;
        EXPECT_EQ(pre, std::vector<uint8_t>{static_cast<uint8_t>(c.pre)}) << c.atMs;
        // One step of the word is RF x clock / 2^32, about 0.06 Hz here.
        EXPECT_NEAR(w * static_cast<double>(c.rf) * kClock / 4294967296.0, c.mhz * 1e6,
                    c.rf * kClock / 4294967296.0 * 1.1)
            << c.atMs;
    }
    fw.NowMs = 1022;
    In(fw, 14);
    fw.NowMs = 5000;
    EXPECT_EQ(Answer(fw, 58), std::vector<uint8_t>{20});
    EXPECT_NEAR(WordInUse(fw) * 20 * kClock / 4294967296.0, 11e6, 0.1);
}

TEST(SimFirmware, TxWordIsThePointsWordTimesTheLOMultiplierShiftedDown) {
    EXPECT_EQ(sim::TxWordOfPoint(0x1234567890LL, 1), 0x12345678u);
    EXPECT_EQ(sim::TxWordOfPoint(256, 9), 9u);
    EXPECT_EQ(sim::TxWordOfPoint(255, 1), 0u);                      // shifted, not rounded
    EXPECT_EQ(sim::TxWordOfPoint(0xFFFFFFFFFFLL, 31), 0xFFFFFFFFu); // low 32 bits
}

// The hard reset: run-time state back to power-up, the stored values kept.
TEST(SimFirmware, HardResetReturnsToThePowerUpState) {
    sim::FirmwareState fw;
    fw.Initialise("0001");
    EXPECT_EQ(fw.Power, 1);
    In(fw, 20, 0, 0); // power-up state: off
    In(fw, 96, 1);
    In(fw, 113, 6);
    In(fw, 115, 1);
    In(fw, 97, 3);
    In(fw, 88, 100, 200);
    In(fw, 135, 164);
    Out(fw, 78, {}, 0x0B, 0x14);
    Out(fw, 76, {1, 2, 3, 4, 5, 6, 7, 8});
    In(fw, 4, 20);
    UploadTwoSegments(fw);
    In(fw, 144, 3);

    In(fw, 112);
    EXPECT_EQ(fw.Power, 0); // from EEPROM byte 0
    EXPECT_EQ(fw.PreMultIndex, 0);
    EXPECT_EQ(fw.PreMultOn, 0);
    EXPECT_EQ(fw.S11S21, 0);
    EXPECT_EQ(fw.TxLevel, 0);
    EXPECT_EQ(fw.LoLevel, 0);
    EXPECT_EQ(fw.ModulationMode, -1);
    EXPECT_TRUE(fw.Sweep.Header.empty());
    EXPECT_EQ(WordInUse(fw), 0u);
    EXPECT_EQ(Answer(fw, 58), std::vector<uint8_t>{1});
    // Kept: the EEPROM, the settings word, the temperature offset.
    EXPECT_EQ(Answer(fw, 21), std::vector<uint8_t>{0});
    EXPECT_EQ(Answer(fw, 79), (std::vector<uint8_t>{0x0B, 0, 0x14, 0}));
    EXPECT_EQ(Answer(fw, 134), (std::vector<uint8_t>{164, 0, 0, 0}));

    In(fw, 20, 0, 255);
    In(fw, 112);
    EXPECT_EQ(fw.Power, 1);
}

TEST(SimFirmware, PowerUpStateByteDecidesThePowerAtTheBuild) {
    for (int byte : {255, 254, 0}) {
        sim::FirmwareState fw;
        fw.PowerUpByte = static_cast<uint8_t>(byte);
        fw.Initialise("0001");
        EXPECT_EQ(fw.Power, byte == 255 ? 1 : 0) << byte;
        EXPECT_EQ(Answer(fw, 21), std::vector<uint8_t>{static_cast<uint8_t>(byte)});
    }
}

} // namespace
