// The DDS loading of the parallel-port instrument, driven through the program's port layer
// into the simulated port's model, and the same entry points on the USB instrument.
#include "core/debug_log.h"
#include "core/fp_error.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "engine/parallel_port_dds.h"
#include "engine/point_processing.h"
#include "engine/sweep_control.h"
#include "engine/usb_requests.h"
#include "engine/usb_settings.h"
#include "platform/parallel_port.h"
#include "tests/engine/port_sim_fixture.h"
#include "tests/engine/sim_fixture.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::parallelPortDDS;
using simtest::PortSim;

// The 32-bit tuning word divides the chip clock into 2^32 steps, so clock / kTwoTo32 is the
// smallest frequency change and serves as the tolerance in the checks below.
constexpr double kTwoTo32 = 4294967296.0;

// Returns the program's shared settings by reference, so a write through S() is what the engine
// reads at its next call.
core::InstrumentSettings& S() {
    return core::instrumentSettings();
}

// Sets the port byte and its copy together, so a load carries the same upper bits whichever of the
// two it takes them from.
void SetPortByte(int b) {
    engine::sweepAnalysis().PortByte = b;
    engine::sweepControl().PortByteCopy = b;
}

// Checks the word's arithmetic on its own first, then sends two words through the port layer and
// compares what the model shifted in. 10 MHz at a 100 MHz clock is 429496729.6 steps, and the
// fraction is dropped; rounding would give 429496730.
TEST(ParallelPortDDS, TuningWordIsTruncatedAndDecodedByTheModel) {
    EXPECT_EQ(engine::DDSTuningWord(10e6, 1, 100e6, 1), 429496729);
    // Only the product of multiplier and clock counts: 6 times 100/6 MHz is again 100 MHz and
    // gives the same word.
    EXPECT_EQ(engine::DDSTuningWord(10e6, 6, 100e6 / 6, 1), 429496729);
    // A multiplier of 0 makes the effective clock 0, and the division is reported as an FpError
    // instead of yielding a word.
    EXPECT_THROW(engine::DDSTuningWord(10e6, 0, 100e6, 1), core::FpError);

    PortSim port;
    ASSERT_TRUE(port.Start("AD9851", 100e6, "AD9851", 100e6));
    S().DDS1Mult = S().DDS2Mult = 1;
    S().DDS1Freq = 10e6;
    S().DDS2Freq = 10.0125e6;
    ASSERT_TRUE(engine::SetDDSFrequencies());
    const ZelkPortStrobe st = port.LastStrobe();
    EXPECT_EQ(st.word1, 429496729u);
    EXPECT_EQ(st.word2, static_cast<unsigned>(engine::DDSTuningWord(10.0125e6, 1, 100e6, 1)));
    // Truncation loses less than one step, here 100 MHz / 2^32 or about 0.023 Hz, so the decoded
    // frequency must lie that close.
    EXPECT_NEAR(st.freq1, 10e6, 100e6 / kTwoTo32);
    EXPECT_NEAR(st.freq2, 10.0125e6, 100e6 / kTwoTo32);
    // A complete load is 32 bits of tuning word and 8 bits of control byte.
    EXPECT_EQ(st.bits1, 40);
    EXPECT_EQ(st.bits2, 40);
}

// Follows a load write by write. Each of the 40 bits takes two writes, data with the clock low and
// then the same data with the clock high, and three writes strobe the load: 2 * 40 + 3 = 83. It
// runs with and without SlowLPT.
TEST(ParallelPortDDS, FortyBitLoadWritesAndCarriesTheUpperBits) {
    for (bool slow : {false, true}) {
        SCOPED_TRACE(slow);
        PortSim port;
        ASSERT_TRUE(port.Start("AD9850", 125e6, "AD9850", 125e6));
        parallelPortDDS().SlowLPT = slow;
        S().DDS1Mult = S().DDS2Mult = 1;
        // W1 = 1 (bit 0 set), W2 = 0.
        S().DDS1Freq = 125e6 / kTwoTo32 * 1.5;
        // Frequency 0 gives word 0, so the second chip's data never changes the bytes compared
        // below.
        S().DDS2Freq = 0;
        SetPortByte(0x90);
        ASSERT_TRUE(engine::SetDDSFrequencies());
        // SlowLPT repeats each write, which makes 166 entries in the log instead of 83.
        const int times = slow ? 2 : 1;
        EXPECT_EQ(port.dataWrites(), 83 * times);
        std::vector<uint8_t> log = port.DataLog();
        ASSERT_EQ(log.size(), static_cast<size_t>(83 * times));
        // Every write is doubled with SlowLPT; from here on each write once.
        std::vector<uint8_t> once;
        // Steps over the repeats, so i stays even with SlowLPT; the size checked above is even
        // then, which keeps i + 1 inside the log.
        for (size_t i = 0; i < log.size(); i += static_cast<size_t>(times)) {
            if (slow) {
                EXPECT_EQ(log[i], log[i + 1]) << i;
            }
            once.push_back(log[i]);
        }
        // The word goes out lowest bit first. Bit 0 of W1 is 1, so the data line on bit 0 is high
        // (0x91) and stays high while bit 1 clocks it in (0x93). The next bit is 0, which gives
        // 0x90 and 0x92.
        EXPECT_EQ(once[0], 0x91);
        EXPECT_EQ(once[1], 0x93);
        EXPECT_EQ(once[2], 0x90);
        EXPECT_EQ(once[3], 0x92);
        // The load ends with a pulse on bit 2, which makes the chips take over the shifted bits.
        EXPECT_EQ((std::vector<uint8_t>(once.end() - 3, once.end())),
                  (std::vector<uint8_t>{0x90, 0x94, 0x90}));
        // The upper four bits belong to other functions of the port, such as the switch and the
        // sweep bit, so no write of a load may disturb them.
        for (uint8_t b : once)
            EXPECT_EQ(b & 0xF0, 0x90);
        EXPECT_EQ(port.LastStrobe().word1, 1u);
        EXPECT_EQ(port.LastStrobe().word2, 0u);
        // The load builds its bytes from PortByte but leaves the stored value as it was.
        EXPECT_EQ(engine::sweepAnalysis().PortByte, 0x90);
    }
}

// Tells how the multiplier reaches the chips. Only the AD9851 has one to switch on, so control is
// 1 for it with factor 6 and 0 in the other three cases. Setting the switch also initialises the
// chips, which is where the loads come from.
TEST(ParallelPortDDS, ControlByteAndInitialisation) {
    struct Case {
        const char* type;
        int mult;
        int control; // what the model takes
        // The factor the model runs with after decoding the control byte; it stays 1 for an AD9850
        // even when the setting says 6.
        int modelMult;
    } cases[] = {
        {"AD9851", 6, 1, 6}, {"AD9851", 1, 0, 1}, {"AD9850", 6, 0, 1}, {"AD9850", 1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " x" + std::to_string(c.mult));
        EXPECT_EQ(engine::DDSControlByte(PortSim::ChipNumber(c.type), c.mult), c.control);
        PortSim port;
        ASSERT_TRUE(port.Start(c.type, 30e6, c.type, 30e6));
        S().DDS1Mult = S().DDS2Mult = c.mult;
        S().DDS1Freq = 1e6;
        S().DDS2Freq = 2e6;
        SetPortByte(0x10);
        // With this pair of chips the call sends complete loads, not just a changed switch bit.
        engine::SetS11S21Switch();
        // Two loads with multipliers 1, then two with the real ones.
        ASSERT_EQ(port.strobeCount(), 4);
        ZelkPortStrobe st[4];
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(port.strobe(i, &st[i]), 0);
        const uint32_t w1 = static_cast<uint32_t>(engine::DDSTuningWord(1e6, 1, 30e6, 1));
        // The word follows the multiplier setting and not the chip type. For 1 MHz at 30 MHz it is
        // 143165576 with factor 1 and 23860929 with factor 6, also on the AD9850.
        const uint32_t w1Real = static_cast<uint32_t>(engine::DDSTuningWord(1e6, c.mult, 30e6, 1));
        // Entries 0 and 1 are the loads with factor 1, entries 2 and 3 those with the real one, so
        // i and i + 2 cover both halves.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(st[i].control1, 0);
            EXPECT_EQ(st[i].word1, w1);
            EXPECT_EQ(st[i + 2].control1, c.control);
            EXPECT_EQ(st[i + 2].control2, c.control);
            EXPECT_EQ(st[i + 2].mult1, c.modelMult);
            EXPECT_EQ(st[i + 2].word1, w1Real);
        }
        EXPECT_EQ(port.dataWrites(), 4 * 83);
        // The switch bit went out with every write.
        EXPECT_EQ(st[3].data & 0x10, 0x10);
        // The first two loads run with factor 1, and the setting must hold the caller's value
        // again afterwards.
        EXPECT_EQ(S().DDS1Mult, c.mult);
    }
}

// This pair is loaded through registers. Initialisation writes multiplier, crystal output and
// word; a later frequency change writes the word only. The two chips get different multipliers and
// crystal settings so that a mix-up between them shows.
TEST(ParallelPortDDS, AD9951PairInitialisesAndReloadsOnlyTheWords) {
    PortSim port;
    ASSERT_TRUE(port.Start("AD9951", 35.9e6, "AD9951", 35.9e6));
    S().DDS1Mult = 9;
    S().DDS2Mult = 10;
    S().DDS1XOut = true;
    S().DDS2XOut = false;
    S().DDS1Freq = 10.012e6;
    S().DDS2Freq = 10e6;
    SetPortByte(0);
    engine::SetS11S21Switch(); // InitAD9951
    ZelkPortChip c1 = port.Chip(0), c2 = port.Chip(1);
    EXPECT_EQ(c1.mult, 9);
    EXPECT_EQ(c2.mult, 10);
    EXPECT_EQ(c1.crystalOut, 1);
    EXPECT_EQ(c2.crystalOut, 0);
    EXPECT_EQ(c1.cfr1, 0u);
    // One step of the multiplied clock, 9 * 35.9 MHz / 2^32 or about 0.075 Hz; for the second chip
    // it is about 0.084 Hz.
    EXPECT_NEAR(c1.freq, 10.012e6, 9 * 35.9e6 / kTwoTo32);
    EXPECT_NEAR(c2.freq, 10e6, 10 * 35.9e6 / kTwoTo32);
    // Kept to show that the reload leaves this register untouched.
    const unsigned cfr2 = c1.cfr2;

    // The reload sends the words alone; the multipliers and crystal bits stay as they were.
    S().DDS1Mult = 4; // not sent by a reload
    S().DDS1Freq = 20e6;
    // Drops the writes of the initialisation, so that the count at the end is the reload's alone.
    port.clearLog();
    ASSERT_TRUE(engine::SetDDSFrequencies());
    c1 = port.Chip(0);
    EXPECT_EQ(c1.cfr2, cfr2);
    EXPECT_EQ(c1.mult, 9);
    // The word is formed with the setting 4 while the chip still runs at 9, so the raw word is
    // compared here and not the decoded frequency.
    EXPECT_EQ(c1.word, static_cast<unsigned>(engine::DDSTuningWord(20e6, 4, 35.9e6, 1)));
    // Reset pulse (2), instruction and word (40 clocks), strobe (3).
    EXPECT_EQ(port.dataWrites(), 2 + 2 * 40 + 3);
}

// RF_off silences one chip by loading it with word 0 while the other keeps its frequency: 1 stops
// the second chip, 2 the first. The second half pairs an AD9951 with a 40-bit chip, which no
// single load sequence can serve.
TEST(ParallelPortDDS, OutputsOffAndMixedFamilies) {
    {
        PortSim port;
        ASSERT_TRUE(port.Start("AD9851", 180e6, "AD9851", 180e6));
        S().DDS1Mult = S().DDS2Mult = 1;
        S().DDS1Freq = 5e6;
        S().DDS2Freq = 6e6;
        S().RF_off = 1;
        ASSERT_TRUE(engine::SetDDSFrequencies());
        EXPECT_EQ(port.LastStrobe().word2, 0u);
        EXPECT_NEAR(port.LastStrobe().freq1, 5e6, 180e6 / kTwoTo32);
        // The frequency recorded for the silenced output is 0 too, not the 6 MHz of the setting.
        EXPECT_EQ(parallelPortDDS().TXFreqToSet, 0);
        S().RF_off = 2;
        ASSERT_TRUE(engine::SetDDSFrequencies());
        EXPECT_EQ(port.LastStrobe().word1, 0u);
        EXPECT_NEAR(port.LastStrobe().freq2, 6e6, 180e6 / kTwoTo32);
    }
    // Both orders are tried, so the refusal cannot depend on which of the two chips comes first.
    for (auto [t1, t2] : {std::pair{"AD9851", "AD9951"}, std::pair{"AD9951", "AD9850"}}) {
        PortSim port;
        ASSERT_TRUE(port.Start(t1, 100e6, t2, 100e6));
        S().DDS1Freq = 1e6;
        EXPECT_FALSE(engine::SetDDSFrequencies());
        EXPECT_FALSE(engine::SetDDSFrequenciesDirect());
        engine::SetS11S21Switch();
        // The pair is refused before the first write, also by the switch call, so neither chip
        // receives part of a load.
        EXPECT_EQ(port.dataWrites(), 0);
    }
}

// The measurement writes a counting byte 100000 times, or 200000 with SlowLPT. The time itself
// depends on the machine, so it is only required to be positive.
TEST(ParallelPortDDS, LPTSpeedMeasurementWritesExactlyOneHundredThousandTimes) {
    for (bool slow : {false, true}) {
        PortSim port;
        ASSERT_TRUE(port.Start("AD9850", 125e6, "AD9850", 125e6));
        parallelPortDDS().SlowLPT = slow;
        const double us = engine::MeasureLPTSpeed(0x378);
        EXPECT_EQ(port.dataWrites(), slow ? 200000 : 100000);
        EXPECT_GT(us, 0);
        const std::vector<uint8_t> log = port.DataLog();
        // The byte written is the low byte of the counter: entry 255 holds 255 and entry 256 wraps
        // to 0. With repeated writes, entry n stands at index 2n.
        EXPECT_EQ(log[slow ? 2u * 255 : 255], 255);
        EXPECT_EQ(log[slow ? 2u * 256 : 256], 0);
    }
    EXPECT_EQ(engine::LPTSpeedText(1.234), "LPT Transfer speed  =     1.23 microseconds per byte");
}

// Two loads are tried on a port that refuses access. The driver must end up marked as not started,
// no byte may reach the port, and the log must hold the refusal once although it was met by more
// than one call.
TEST(ParallelPortDDS, ARefusedPortIsLoggedOnceAndCountsAsNotStarted) {
    const std::string folder = testenv::MakeTempFolder();
    testenv::WriteFile(folder + "Debug.txt", "DebugLevel=0\r\n");
    core::DebugLogStartup(folder);
    {
        PortSim port;
        ASSERT_TRUE(port.Start("AD9850", 125e6, "AD9850", 125e6));
        port.refuse(1, EACCES);
        S().DDS1Mult = S().DDS2Mult = 1;
        S().DDS1Freq = 1e6;
        EXPECT_TRUE(engine::SetDDSFrequencies()); // the load itself has no acknowledgement
        engine::SetDDSFrequencies();
        EXPECT_FALSE(engine::identification().LPTDriverOK);
        EXPECT_FALSE(platform::parallelPort().Started());
        EXPECT_FALSE(engine::PortDriverStarted()); // not tried again at the same address
        port.refuse(0, 0);
        EXPECT_EQ(port.dataWrites(), 0);
    }
    // The log is closed before it is read back, so that its text is complete.
    core::DebugLogShutdown();
    const std::string text = testenv::ReadFile(folder + "Debug.txt");
    const std::string line = "refused: Permission denied (error 13)";
    const size_t first = text.find(line);
    EXPECT_NE(first, std::string::npos) << text;
    // The second search begins just behind the first hit, so finding nothing means the line stands
    // there once.
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
}

TEST(ParallelPortDDS, UnderUSBControlNoParallelPortIsOpened) {
    PortSim port;
    ASSERT_TRUE(port.Start("AD9850", 125e6, "AD9850", 125e6));
    // Discards the driver state left by the start above, so the answer is worked out anew under
    // control mode 2.
    engine::ResetPortDriver();
    S().ControlMode = 2;
    EXPECT_FALSE(engine::PortDriverStarted());
    EXPECT_FALSE(platform::parallelPort().Started());
}

TEST(ParallelPortDDS, TestSetControlByteAndTheSweepBit) {
    // Codes (0, 1) and (1, 0): the other output lines high, the direction's code on bit 0.
    EXPECT_EQ(engine::TestSetControlByte(0, 1, true), 0x0E);
    EXPECT_EQ(engine::TestSetControlByte(0, 1, false), 0x0F);
    EXPECT_EQ(engine::TestSetControlByte(1, 0, true), 0x0F);
    EXPECT_EQ(engine::TestSetControlByte(1, 0, false), 0x0E);

    PortSim port;
    ASSERT_TRUE(port.Start("AD9850", 125e6, "AD9850", 125e6));
    // The two bytes differ in their low bits, which shows that each is cleared by itself: 0x96
    // becomes 0x16 and 0x90 becomes 0x10.
    engine::sweepAnalysis().PortByte = 0x96;
    engine::sweepControl().PortByteCopy = 0x90;
    engine::ClearPortSweepBit();
    EXPECT_EQ(engine::sweepAnalysis().PortByte, 0x16);
    EXPECT_EQ(engine::sweepControl().PortByteCopy, 0x10);
    // The port receives the cleared PortByte and not the copy, which would be 0x10.
    EXPECT_EQ(port.reg(0), 0x16);
}

// ---- the USB instrument -------------------------------------------------------------------

class ParallelPortDDSOnUSB : public simtest::SimTest {
protected:
    // The base fixture is set up first, and TearDown runs in the opposite order, so the settings
    // are put back while the simulated instrument still exists.
    void SetUp() override {
        simtest::SimTest::SetUp();
        saved_ = S();
        S().ControlMode = 2;
        S().DDS1Clock = S().DDS2Clock = 35.9e6;
        S().DDS1Mult = 9;
        S().DDS2Mult = 10;
        S().RF_off = 0;
        S().DDSPreMultN = 5;
        // 5.3125 has an exact binary form, so the tests can compare it with EXPECT_EQ after it was
        // replaced and put back.
        S().HWClockFactor = 5.3125;
    }
    void TearDown() override {
        S() = saved_;
        simtest::SimTest::TearDown();
    }
    // Reduces the transfer log to its request numbers in the order sent, so that a whole sequence
    // is compared at once.
    std::vector<int> Requests() {
        std::vector<int> r;
        for (const ZelkSimTransfer& t : Transfers())
            r.push_back(t.request);
        return r;
    }
    core::InstrumentSettings saved_;
};

// A load with the pre-multiplier on replaces DDSPreMultN and HWClockFactor for its duration. Each
// case, also those that throw, checks that both have their old values afterwards, and which
// requests went out before the end.
TEST_F(ParallelPortDDSOnUSB, PreMultiplierIsSentAndRestoredOnEveryPath) {
    enum Fault { None, NoWord, NotFound };
    struct Case {
        const char* name;
        bool preMultOn;
        bool open;
        int txMult; // 0: the words cannot be formed
        std::vector<int> requests;
        bool result;
        Fault fault;
    } cases[] = {
        {"pre-multiplier on", true, true, 10, {14, 76, 4, 113, 115}, true, None},
        {"pre-multiplier off", false, true, 10, {14, 76, 4}, true, None},
        {"closed, off", false, false, 10, {}, false, None},
        // The pre-multiplier request raises the missing-instrument error.
        {"closed, on", true, false, 10, {}, false, NotFound},
        {"no word", true, true, 0, {14}, false, NoWord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shared settings are written afresh in each round, so no case depends on what the one
        // before it left.
        S().PreMultOn = c.preMultOn;
        S().DDS2Mult = c.txMult;
        S().DDS1Freq = 10.012e6;
        S().DDS2Freq = 10e6;
        S().DDSPreMultN = 5;
        S().HWClockFactor = 5.3125;
        if (c.open)
            ASSERT_TRUE(engine::usb().USBDeviceOpen || OpenInstrument());
        else
            engine::CloseUSBDevice();
        // Cleared after the device was opened or closed, so the transfers of that are not counted
        // as part of the load.
        ClearLog();
        // Stays false when the call throws, which is what the table expects for those cases.
        bool result = false;
        if (c.fault == NoWord)
            EXPECT_THROW(engine::SetDDSFrequencies(), core::FpError);
        else if (c.fault == NotFound)
            EXPECT_THROW(engine::SetDDSFrequencies(), engine::EUSBDeviceNotFound);
        else
            result = engine::SetDDSFrequencies();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Requests(), c.requests);
        EXPECT_EQ(S().DDSPreMultN, 5);
        EXPECT_EQ(S().HWClockFactor, 5.3125);
        // Only a load that ran to its end with the pre-multiplier on has the fourth transfer read
        // below.
        if (c.preMultOn && c.open && c.fault == None) {
            const std::vector<ZelkSimTransfer> t = Transfers();
            EXPECT_EQ(t[3].value & 0xFF, 0); // the first factor of the table
            // The TX word was formed with that factor.
            uint32_t tx = 0;
            // The TX word is bytes 4 to 7 of the second transfer, lowest byte first.
            for (int i = 0; i < 4; ++i)
                tx |= static_cast<uint32_t>(t[1].data[4 + i]) << (8 * i);
            // Turns the word back into a frequency with the effective clock, 10 * 35.9 MHz times
            // the table factor. The tolerance is two steps of 359 MHz / 2^32, about 0.17 Hz.
            EXPECT_NEAR(tx * 10 * 35.9e6 * core::PreMultFactors[0] / kTwoTo32, 10e6,
                        10 * 35.9e6 * 2 / kTwoTo32);
        }
    }
    // The generator's factor: its index in the table during the call.
    ASSERT_TRUE(engine::usb().USBDeviceOpen || OpenInstrument());
    S().PreMultOn = true;
    // The last case above left this multiplier at 0, with which no word can be formed.
    S().DDS2Mult = 10;
    ClearLog();
    EXPECT_TRUE(engine::SetDDSFrequenciesWithPreMult(4));
    ASSERT_EQ(Requests(), (std::vector<int>{14, 76, 4, 113, 115}));
    EXPECT_EQ(Transfers()[3].value & 0xFF, core::PreMultIndex(4));
    EXPECT_EQ(S().HWClockFactor, 5.3125);
    // The direct load leaves the pre-multiplier alone.
    ClearLog();
    EXPECT_TRUE(engine::SetDDSFrequenciesDirect());
    EXPECT_EQ(Requests(), (std::vector<int>{14, 76, 4}));
}

// Under USB control the switch is one request whose value is 1 or 0 instead of a port write. The
// value is 1 exactly when reflection and s11High are equal.
TEST_F(ParallelPortDDSOnUSB, SwitchSendsBitFourOfThePortByte) {
    ASSERT_TRUE(OpenInstrument());
    // Both polarities of the path control, both paths: the value sent follows the port
    // byte's switch bit, so reflection and transmission always differ.
    struct Case {
        bool s11High;
        bool reflection;
        int sent;
    } cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}, {false, false, 1}};
    // A copy and not a reference, because SetPathControlBits changes the shared state in every
    // round.
    const core::PathControlState keep = core::pathControl();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.s11High) + std::to_string(c.reflection));
        core::SetPathControlBits(0, c.s11High);
        const core::PathControlState& p = core::pathControl();
        engine::sweepAnalysis().PortByte =
            (c.reflection ? p.SwitchRefl : p.SwitchTrans) + p.ExtraPortBits;
        ClearLog();
        engine::SetS11S21Switch();
        const std::vector<ZelkSimTransfer> t = Transfers();
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].request, engine::USBReqS11S21Switch);
        EXPECT_EQ(t[0].value, c.sent);
    }
    core::pathControl() = keep;
}

// The same rule as on the USB instrument, read from the port: bit 4 is high when path and polarity
// agree. The chips are loaded during the call, so the bit must hold through all those writes and
// not just at the strobe.
TEST(ParallelPortDDSSwitch, ParallelPortCarriesTheSwitchBitForBothPolarities) {
    const core::PathControlState keep = core::pathControl();
    for (bool s11High : {true, false}) {
        for (bool reflection : {true, false}) {
            SCOPED_TRACE(std::to_string(s11High) + std::to_string(reflection));
            // A new port for each combination, so the log examined below holds the writes of this
            // one only.
            PortSim port;
            ASSERT_TRUE(port.Start("AD9851", 30e6, "AD9851", 30e6));
            core::SetPathControlBits(0, s11High);
            const core::PathControlState& p = core::pathControl();
            SetPortByte((reflection ? p.SwitchRefl : p.SwitchTrans) + p.ExtraPortBits);
            S().DDS1Mult = S().DDS2Mult = 1;
            engine::SetS11S21Switch();
            const int expected = (reflection == s11High) ? 0x10 : 0;
            EXPECT_EQ(port.LastStrobe().data & 0x10, expected);
            for (uint8_t b : port.DataLog())
                ASSERT_EQ(b & 0x10, expected);
        }
    }
    core::pathControl() = keep;
}

} // namespace
