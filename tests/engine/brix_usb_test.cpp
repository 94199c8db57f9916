// The Brix USB command packets byte by byte, the read-back buffer, and the USB start-up
// against an interface whose entries answer from a small device model.

#include "core/brix_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "engine/brix_port_driver.h"
#include "engine/brix_startup.h"
#include "engine/brix_usb.h"
#include "tests/engine/brix_start_window.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::BrixPacket;

// Compares Brix USB packets with literal bytes, decodes a sample read-back buffer and runs the USB
// start-up against fake interface entries. The entries are plain functions without state of their
// own, so they share the global fake, which a test adjusts before calling Start. Start enters
// StartBrixUSBBound directly, past the loading of the library. FakeWrite logs each packet and
// FakeRead answers according to the last one, so a scan has to write its packet before it reads
// the status.
std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) {
    return {p, p + n};
}

TEST(BrixUsbPackets, PointPacketsByKind) {
    engine::BrixPointPacketSettings s;
    s.DUTSettling = 5;
    s.DetectorMask = 3;
    s.ADCRate = 1;
    s.ClockMHz = 156.25;
    BrixPacket p{};
    engine::BuildBrixPointPacket(p, 0, 0, true, 10e6, s);
    // 0x41 is 64 for both detectors plus 1 for rate 1. Bytes 5 and 10 are the phases, each
    // followed by the word for 10 MHz, highest byte first.
    const std::vector<uint8_t> first{0x55, 0x59, 0x05, 0x01, 0x41, 0x00, 0x10, 0x62,
                                     0x4D, 0xD2, 0x00, 0x10, 0x62, 0x4D, 0xD2};
    EXPECT_EQ(Bytes(p.data(), p.size()), first);

    // Another reading of the same phase: the tuning bytes of the previous packet stay.
    engine::BuildBrixPointPacket(p, 64, 2, true, 20e6, s);
    EXPECT_EQ(p[1], 24);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 1);
    // Phase 64 and 20 MHz were passed in, yet the bytes still hold phase 0 and 10 MHz. The caller
    // therefore has to keep using the same packet buffer between readings.
    EXPECT_EQ(Bytes(p.data() + 5, 10), Bytes(first.data() + 5, 10));

    engine::BuildBrixPointPacket(p, 64, 1, true, 10e6, s);
    EXPECT_EQ(p[1], 'y');
    // With DUTSettling 5, byte 2 is 5 for kind 0 but 12 for kinds 1 and 3.
    EXPECT_EQ(p[2], 12);
    EXPECT_EQ(p[5], 64);

    engine::BuildBrixPointPacket(p, 0, 3, false, 10e6, s);
    EXPECT_EQ(p[1], 'a');
    EXPECT_EQ(p[2], 12);
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(Bytes(p.data() + 5, 10), Bytes(first.data() + 5, 10));

    engine::BuildBrixPointPacket(p, 0, 0, false, 10e6, s);
    EXPECT_EQ(p[1], 'A');
    s.DUTSettling = 256;
    // Byte 2 holds at most 255; 256 is refused and does not wrap round to 0.
    EXPECT_THROW(engine::BuildBrixPointPacket(p, 0, 0, true, 10e6, s), std::out_of_range);
}

TEST(BrixUsbPackets, DetectorSelectionByte) {
    struct Case {
        uint8_t mask;
        uint8_t high; // detector selection part
    };
    // The selection is not the mask shifted up: detector 2 alone gives 128 and both give 64. Masks
    // 0 and 1 give the same byte, so it cannot show that there is no detector.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 128}, {3, 64}};
    for (const Case& c : cases) {
        EXPECT_EQ(engine::BrixUsbDetectorByte(c.mask, 1) & 0xE0, c.high) << int(c.mask);
    }
    // The rate's configuration bits, first table bit in bit 4.
    for (int rate = 1; rate <= 10; ++rate) {
        const uint8_t b = engine::BrixUsbDetectorByte(0, rate);
        // Rate 3 with its table bits 0 0 0 1 1 gives 3 in the low five bits.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ((b >> (4 - i)) & 1, engine::BrixADCConfigBitFor(rate, i)) << rate;
    }
}

TEST(BrixUsbPackets, SetFrequencyScanAndSwitch) {
    const BrixPacket c0 = engine::BrixDDSPacketC0(0, 0, 10e6, 10e6, 156.25);
    EXPECT_EQ(Bytes(c0.data(), c0.size()),
              (std::vector<uint8_t>{0x55, 0xC0, 0, 0, 0, 0, 0x10, 0x62, 0x4D, 0xD2, 0, 0x10, 0x62,
                                    0x4D, 0xD2}));
    const BrixPacket phased = engine::BrixDDSPacketC0(3, 31, 10e6, 10e6, 156.25);
    // Here phases are passed as step numbers and multiplied by 8, 3 to 24 and 31 to 248, whereas
    // the point packet takes the finished byte.
    EXPECT_EQ(phased[5], 24);
    EXPECT_EQ(phased[10], 248);

    EXPECT_EQ(engine::BrixDetectorScanPacket(1)[4], 0);
    EXPECT_EQ(engine::BrixDetectorScanPacket(2)[4], 128);
    EXPECT_EQ(engine::BrixDetectorScanPacket(2)[3], 1);

    struct Case {
        int N, switchNum, alt;
        uint8_t value;
    };
    // Switch 1 is bit 0 and switch 2 is bit 1, and alt supplies the state of the other one. N 0
    // with alt 1 therefore gives 2 for switch 1 and 1 for switch 2.
    const Case cases[] = {{1, 1, 1, 3}, {0, 1, 1, 2}, {1, 1, 0, 1}, {1, 2, 1, 3}, {0, 2, 1, 1}};
    for (const Case& c : cases) {
        const engine::BrixSwitchPacketBytes z = engine::BrixSwitchPacketOf(c.N, c.switchNum, c.alt);
        EXPECT_EQ(Bytes(z.data(), z.size()), (std::vector<uint8_t>{0x5A, 8, 0, 0, 0, 0, c.value}))
            << c.N << " " << c.switchNum << " " << c.alt;
    }
    // On switch 2 N counts double, and 400 does not fit the value byte.
    EXPECT_THROW(engine::BrixSwitchPacketOf(200, 2, 0), std::out_of_range);
}

TEST(BrixUsbReadBack, ReadingsAndBuffer) {
    struct Case {
        uint32_t word;
        int32_t reading;
    };
    // The low 30 bits count from an offset of 2^29, so 0x20000000 reads as 0 and 1 as 1 -
    // 536870912. The top two bits are ignored: 0xC0000001 reads the same as 1.
    const Case cases[] = {
        {0x00000001u, -536870911}, {0x20000001u, 1},          {0x20000000u, 0},
        {0x1FFFFFFFu, -1},         {0x3FFFFFFFu, 0x1FFFFFFF}, {0xC0000001u, -536870911},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::BrixUsbReading(c.word), c.reading) << c.word;

    // Five single bytes, then two words with the highest byte first: 0x20000005 decodes to 5 and
    // 0x00000001 to -536870911.
    const uint8_t buffer[13] = {'Y', 0x20, 7, 9, 8, 0x20, 0, 0, 5, 0x00, 0, 0, 1};
    engine::BrixReadBack r;
    ASSERT_TRUE(engine::DecodeBrixReadBack(buffer, sizeof buffer, r));
    EXPECT_EQ(r.LastCommand, 'Y');
    EXPECT_EQ(r.Status, 0x20);
    EXPECT_EQ(r.PortA, 7);
    EXPECT_EQ(r.PortB, 9);
    EXPECT_EQ(r.Count, 8);
    EXPECT_EQ(r.A, 5);
    EXPECT_EQ(r.B, -536870911);
    engine::BrixReadBack untouched;
    untouched.A = 42;
    // One byte short of the 13 needed: the decoder refuses the buffer before it changes any part
    // of the result.
    EXPECT_FALSE(engine::DecodeBrixReadBack(buffer, 12, untouched));
    EXPECT_EQ(untouched.A, 42);
}

// ---- the USB start-up --------------------------------------------------------------------

struct FakeInterface {
    int32_t Handle = 7;
    // The start-up accepts 0x0101 but reports 0x0100, with a zero low byte, as an unreadable
    // firmware string.
    int32_t Versions = 0x0101;
    int32_t State = 0;
    bool SwitchedOff = false;
    // A bit mask, not a count: 1 is detector 1, 2 is detector 2 and 3 is both.
    int Detectors = 3;
    int Reads = 0;
    std::vector<std::vector<uint8_t>> Written;
};
FakeInterface fake;

void FakeInit(int32_t) {}
int32_t FakeVersions(int32_t) {
    return fake.Versions;
}
int32_t FakeState(int32_t) {
    return fake.State;
}
void FakeWrite(int32_t, const uint8_t* p, int32_t n) {
    fake.Written.emplace_back(p, p + n);
}
int32_t FakeRead(int32_t, uint8_t* buffer) {
    ++fake.Reads;
    uint8_t status = fake.SwitchedOff ? 0x40 : 0;
    // The length separates the 15-byte packets from the 7-byte switch packets. With Detectors 1, a
    // scan of detector 2 (byte 4 is 128) is answered with 0x20 + 0x08 = 0x28, not found.
    if (!fake.Written.empty() && fake.Written.back().size() == 15) {
        const std::vector<uint8_t>& last = fake.Written.back();
        const int detector = last[4] == 128 ? 2 : 1;
        status |= 0x20;
        if (!(fake.Detectors & detector)) status |= 0x08;
    }
    buffer[1] = status;
    return 0;
}

class BrixUsbStartUp : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::UseFreshProgramFolder();
        fake = FakeInterface{};
        engine::BrixUsbState& u = engine::brixUsb();
        u.Entries = engine::TervnaEntries{};
        u.Entries.UsbVnaInit = FakeInit;
        u.Entries.UsbVnaGetVersions = FakeVersions;
        u.Entries.UsbVnaGetState = FakeState;
        u.Entries.UsbVnaDeviceWrite = FakeWrite;
        u.Entries.UsbVnaDeviceRead = FakeRead;
        // Stands for a library already loaded; without the flag the senders write nothing.
        u.BrixUsbActive = true;
        core::brixSettings() = core::BrixSettings{};
        engine::brixDriver().BrixDetectorMask = 0;
    }
    void TearDown() override {
        engine::brixUsb() = engine::BrixUsbState{};
        engine::brixDriver().BrixDetectorMask = 0;
    }
    int Start() {
        // Copied at each start and not in SetUp, because a test may change fake.Handle in between.
        engine::brixUsb().BrixUsbHandle = fake.Handle;
        return engine::StartBrixUSBBound(window);
    }
    core::ScriptedPrompt prompt;
    core::ScopedPrompt scoped{prompt};
    testbrix::StartWindow window;
};

TEST_F(BrixUsbStartUp, EachFailureInTurn) {
    struct Case {
        // A lambda without captures converts to this pointer; it can reach fake because that is a
        // global.
        void (*arrange)();
        int result;
        const char* status;
    };
    const Case cases[] = {
        {[] { fake.Handle = 0; }, -3, "Error: Could not initialize Quell USB-interface!"},
        {[] { fake.Versions = 0x0100; }, -3,
         "Error: Firmware string could not be read. Powercycle USB interface!"},
        {[] { fake.State = -1; }, -4, "Error: Quell USB-interface not plugged in!"},
        {[] { fake.SwitchedOff = true; }, -5, "Error: BRIX VNA appears to be switched off!"},
        {[] { fake.Detectors = 0; }, -6, "Error: No BRIX-detectors found in USB mode!"},
        {[] {}, 0, "BRIX VNA USB mode support started, 2 detectors found!"},
    };
    for (const Case& c : cases) {
        fake = FakeInterface{};
        c.arrange();
        window.Status.clear();
        EXPECT_EQ(Start(), c.result) << c.status;
        EXPECT_EQ(window.Status, c.status);
    }
    // Success: both detectors, the set-frequency packet, then forward.
    EXPECT_EQ(engine::brixDriver().BrixDetectorMask, 3);
    ASSERT_FALSE(fake.Written.empty());
    EXPECT_EQ(fake.Written.back()[1], 0xC0);
    // Directions is not cleared between the rows, so a single F also shows that the failed starts
    // selected no direction.
    EXPECT_EQ(window.Directions, "F");
}

TEST_F(BrixUsbStartUp, LibraryMissingAndModeSuffix) {
    EXPECT_EQ(engine::StartBrixUSB(window), -1);
    EXPECT_EQ(window.Status, "Error loading tervna.dll or vnadll.dll");
    EXPECT_FALSE(engine::brixUsb().BrixUsbActive);
    // The title suffix is set even though the start failed.
    EXPECT_EQ(core::mainWindow().ModeTitleSuffix, " - BRIX - USB Mode");
}

TEST_F(BrixUsbStartUp, FewerDetectorsThanExpectedAsksForRescan) {
    fake.Detectors = 1;
    prompt.queueAnswer(core::mrCancel);
    EXPECT_EQ(Start(), 0);
    ASSERT_EQ(prompt.records().size(), 1u);
    EXPECT_EQ(prompt.records()[0].message.text,
              "Found 1 detectors, not number of expected detectors ( 2 )! Rescan?");
    EXPECT_EQ(prompt.records()[0].message.caption, "ZELK: Available BRIX detectors");
    EXPECT_EQ(engine::brixDriver().BrixDetectorMask, 1);
    EXPECT_EQ(window.Status, "BRIX VNA USB mode support started, 1 detectors found!");
    // Cancel: two scans only (each scan writes one packet per detector).
    int scans = 0;
    // Byte 1 is 0 in a scan packet and 0xC0 in the set-frequency packet, which has the same
    // length.
    for (const auto& p : fake.Written)
        if (p.size() == 15 && p[1] == 0) ++scans;
    EXPECT_EQ(scans, 4);

    // OK scans twice more; the mismatch is not asked about again.
    fake.Written.clear();
    // Drops the first start's record, so the count below covers the second start alone.
    prompt.clear();
    prompt.queueAnswer(core::mrOk);
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(prompt.records().size(), 1u);
    scans = 0;
    for (const auto& p : fake.Written)
        if (p.size() == 15 && p[1] == 0) ++scans;
    // Four scans of two packets: the two of the first attempt and the two after OK.
    EXPECT_EQ(scans, 8);
}

TEST_F(BrixUsbStartUp, NothingIsSentWhileInactive) {
    // Clears the flag alone: the entries stay bound, so a packet sent in spite of it would appear
    // in fake.Written.
    engine::brixUsb().BrixUsbActive = false;
    engine::BrixSwitchPacket(1);
    engine::BrixSetDDSPacketC0(0, 0, 1e6, 1e6);
    EXPECT_EQ(engine::BrixScanDetectorsUSB(), 0);
    EXPECT_TRUE(fake.Written.empty());
}

} // namespace
