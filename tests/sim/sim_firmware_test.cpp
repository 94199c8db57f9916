// The simulated firmware's state: the DDS read-backs in use after power-up, a fixed frequency
// and along a sweep, and the hard reset back to the power-up state.

#include "sim/sim_firmware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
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
// frequency with the segment's RF multiplier, and with the automatic pre-multiplier on the
// index is the segment's; during the lead-in the first point, after the end the last, after
// a stop the point where it stopped.
TEST(SimFirmware, DDSInUseFollowsThePointBeingSwept) {
    sim::FirmwareState fw;
    fw.Initialise("0001");
    In(fw, 115, 1);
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

// The clock stage of an instrument with a pre-multiplier multiplies the reference clock by the
// factor of the index in use, also while the automatic pre-multiplier is off: then the index
// is the one set by request 113, not the segment's. Without the stage, or before an index is
// set, the clock passes unchanged.
TEST(SimFirmware, ClockStageMultipliesByTheIndexInUse) {
    struct Case {
        bool stage;
        int set; // request 113's index; -1 none since power-up
        bool automatic;
        int index; // answer of request 114 at the first point
        double factor;
    } cases[] = {
        {true, -1, false, 0, 1},    {true, 1, false, 1, 3},  {true, 8, false, 8, 8},
        {true, 1, true, 5, 5.3125}, {false, 1, false, 1, 1}, {true, 255, false, 255, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.set << (c.automatic ? " auto" : "") << (c.stage ? "" : " no stage"));
        sim::FirmwareState fw;
        fw.Initialise("0001");
        fw.HasPreMult = c.stage;
        if (c.set >= 0) In(fw, 113, c.set);
        In(fw, 115, c.automatic ? 1 : 0);
        UploadTwoSegments(fw);
        fw.NowMs = 1000;
        In(fw, 13, 1);
        EXPECT_EQ(Answer(fw, 114), std::vector<uint8_t>{static_cast<uint8_t>(c.index)});
        std::vector<sim::DecodedPoint> points;
        ASSERT_TRUE(sim::DecodeSweepPoints(fw, points));
        ASSERT_EQ(points.size(), 5u);
        EXPECT_NEAR(points[0].Normalised * kClock, 10e6 * c.factor, 1e-3 * c.factor);
        EXPECT_NEAR(sim::TxFrequencyOfPoint(fw, points[0], kClock), 10e6 * c.factor,
                    20 * kClock / 4294967296.0 * c.factor);
    }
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

// ---- the boot loader's flash ----

std::vector<uint8_t> FlashRead(sim::FirmwareState& fw, int address, int value = 0, int size = 64) {
    uint8_t data[128] = {};
    const int n = sim::HandleVendorRequest(fw, true, 238, value, address, data, size);
    return std::vector<uint8_t>(data, data + (n > 0 ? n : 0));
}

TEST(SimFirmware, BlocksAreWrittenIntoTheProgramAreaOnly) {
    sim::FirmwareState fw;
    fw.Initialise("0001");
    const auto before = fw.Flash;
    const uint32_t release = fw.Checksum();
    // The boot area protects itself.
    EXPECT_EQ(Out(fw, 238, std::vector<uint8_t>(64, 0x11), 255, 0x0FC0), -32);
    EXPECT_EQ(Out(fw, 238, std::vector<uint8_t>(64, 0x11), 0, 0x1000), -32); // not a write
    EXPECT_EQ(fw.Flash, before);
    EXPECT_EQ(fw.Checksum(), release);
    // A block at First erases the program area before it is written.
    EXPECT_EQ(Out(fw, 238, std::vector<uint8_t>(128, 0x22), 255, 0x1000), 128);
    EXPECT_EQ(FlashRead(fw, 0x1000, 238, 128), std::vector<uint8_t>(128, 0x22));
    EXPECT_EQ(FlashRead(fw, 0x1080), std::vector<uint8_t>(64, 0xFF));
    EXPECT_TRUE(std::equal(fw.Flash.begin(), fw.Flash.begin() + 0x1000, before.begin()));
    // Later blocks keep what is written; nothing lands beyond Last.
    EXPECT_EQ(Out(fw, 238, std::vector<uint8_t>(64, 0x33), 255, 0x7FE0), 64);
    std::vector<uint8_t> tail(32, 0xFF);
    tail.resize(64, 0x33);
    EXPECT_EQ(FlashRead(fw, 0x7FC0), tail);
    EXPECT_EQ(fw.Flash[0x8000], before[0x8000]);
    EXPECT_EQ(FlashRead(fw, 0x1000).size(), 64u);
    // The checksum is now the program area's sum.
    uint32_t sum = 0;
    for (size_t a = 0x1000; a <= 0x7FFF; ++a)
        sum += fw.Flash[a];
    EXPECT_EQ(fw.Checksum(), sum);
    EXPECT_EQ(sum, 128u * 0x22 + 32u * 0x33 + (0x7000u - 160u) * 0xFF);
}

TEST(SimFirmware, FlashImagesReadAndWrittenAsIntelHex) {
    sim::FirmwareState fw;
    fw.Initialise("0001");
    const std::string text = sim::IntelHexText(fw.Flash, 0, 0x7FFF);
    EXPECT_EQ(text.substr(0, 45), ":10000000030A11181F262D343B424950575E656C78\r\n");
    EXPECT_EQ(text.substr(text.size() - 13), ":00000001FF\r\n");
    std::array<uint8_t, 65536> flash;
    flash.fill(0xFF);
    std::string error;
    ASSERT_TRUE(sim::ReadIntelHex(text, flash, error)) << error;
    EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + 0x8000, fw.Flash.begin()));
    EXPECT_EQ(flash[0x8000], 0xFF);
    // A range, and LF line ends.
    std::string range = sim::IntelHexText(fw.Flash, 0x1005, 0x1014);
    EXPECT_EQ(std::count(range.begin(), range.end(), '\n'), 2);
    range.erase(std::remove(range.begin(), range.end(), '\r'), range.end());
    flash.fill(0xFF);
    ASSERT_TRUE(sim::ReadIntelHex(range, flash, error)) << error;
    EXPECT_TRUE(
        std::equal(flash.begin() + 0x1005, flash.begin() + 0x1015, fw.Flash.begin() + 0x1005));
    EXPECT_EQ(flash[0x1004], 0xFF);
    EXPECT_EQ(flash[0x1015], 0xFF);

    const struct {
        const char* text;
        const char* error;
    } bad[] = {{":0400100001020304E3\n:00000001FF\n", "line 1: checksum error"},
               {":020000040000FA\n", "line 1: record type 4 not supported"},
               {":0400100001020304E2\n", "no end record"},
               {":04FFFE0001020304F5\n:00000001FF\n", "line 1: data beyond the flash"},
               {":0400100001020304E2\n\n", "line 2: not a record"},
               {":04001000010G0304E2\n", "line 1: not a record"}};
    for (const auto& b : bad) {
        EXPECT_FALSE(sim::ReadIntelHex(b.text, flash, error)) << b.text;
        EXPECT_EQ(error, b.error);
    }
}

TEST(SimFirmware, TheMemoryFileKeepsFlashEEPROMAndTheWrittenMark) {
    sim::FirmwareState fw;
    fw.Initialise("0001");
    Out(fw, 238, std::vector<uint8_t>(64, 0x44), 255, 0x1000);
    In(fw, 20, 7, 0x99);
    const std::string bytes = sim::MemoryFileBytes(fw);
    EXPECT_EQ(bytes.size(), 17u + 65536u + 512u + 1u);

    sim::FirmwareState other;
    other.Initialise("0002");
    ASSERT_TRUE(sim::RestoreMemory(other, bytes));
    EXPECT_EQ(other.Flash, fw.Flash);
    EXPECT_EQ(other.EEPROM, fw.EEPROM);
    EXPECT_EQ(other.Checksum(), fw.Checksum());

    sim::FirmwareState untouched;
    untouched.Initialise("0003");
    const auto flash = untouched.Flash;
    for (const std::string& wrong :
         {bytes.substr(1), std::string("ZELKSIM-MEMORY 2") + bytes.substr(16), std::string()})
        EXPECT_FALSE(sim::RestoreMemory(untouched, wrong));
    EXPECT_EQ(untouched.Flash, flash);
}

} // namespace
