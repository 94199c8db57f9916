// The request layer against the simulated instrument: every request's setup packet, payload,
// open test and result handling, and the failure model.

#include "tests/engine/sim_fixture.h"

#include <cstring>
#include <functional>

using namespace engine;

namespace {

constexpr int kPrev = -1; // the request sends what the previous transfer left
constexpr int kPrevValue = 0x0123;
constexpr int kPrevIndex = 0x0456;
constexpr const char* kId = "TALVOR-ZELK";

struct RequestRow {
    const char* name;
    std::function<UsbCall()> call;
    int type;
    int request;
    int value;
    int index;
    int size;
    UsbOpenTest open;
    UsbResultUse use;
};

const uint8_t kHeader[7] = {1, 2, 3, 4, 5, 6, 7};
const uint8_t kWord5[5] = {9, 8, 7, 6, 5};
const uint8_t kWord6[6] = {1, 1, 2, 3, 5, 8};
const uint8_t kWord7[7] = {7, 6, 5, 4, 3, 2, 1};
const uint8_t kSegment[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
uint8_t gBlock[64] = {0xAA, 0xBB};

constexpr auto IN = 0xC0;
constexpr auto OUT = 0x40;
constexpr auto NONE = UsbOpenTest::None;
constexpr auto TEST = UsbOpenTest::Test;
constexpr auto RAISE = UsbOpenTest::Raise;
constexpr auto IGN = UsbResultUse::Ignore;
constexpr auto STORE = UsbResultUse::Store;
constexpr auto CHECK = UsbResultUse::Check;

std::vector<RequestRow> RequestTable() {
    return {
        {"FlashInfo", [] { return ReqFlashInfo(kId); }, IN, 0, kPrev, kPrev, 64, RAISE, CHECK},
        {"IdleSegment", [] { return ReqIdleSegment(5); }, IN, 2, 5, kPrev, 64, TEST, IGN},
        {"SetCW", [] { return ReqSetCW(3, 2); }, IN, 4, 3 + 256 * 2, kPrev, 8, TEST, IGN},
        {"StartSweep", [] { return ReqStartSweep(77); }, IN, 13, 77, kPrev, 64, TEST, IGN},
        {"StopSweep", [] { return ReqStopSweep(); }, IN, 14, 0, 0, 1, TEST, IGN},
        {"WriteEEPROM", [] { return ReqWriteEEPROM(0, 255); }, IN, 20, 0, 255, 64, TEST, IGN},
        {"ReadEEPROM", [] { return ReqReadEEPROM(7); }, IN, 21, 7, kPrev, 64, TEST, IGN},
        {"ReadTuningWord", [] { return ReqReadTuningWord(); }, IN, 53, kPrev, kPrev, 64, NONE, IGN},
        {"ReadClockMult", [] { return ReqReadClockMult(); }, IN, 58, kPrev, kPrev, 64, NONE, IGN},
        {"MaxSegments", [] { return ReqMaxSegments(); }, IN, 63, kPrev, kPrev, 64, TEST, CHECK},
        {"SweepHeader", [] { return ReqSweepHeader(kHeader); }, OUT, 64, kPrev, kPrev, 7, NONE,
         IGN},
        {"OffsetWord", [] { return ReqOffsetWord(kWord7, 7); }, OUT, 65, kPrev, kPrev, 7, NONE,
         STORE},
        {"OffsetStep", [] { return ReqOffsetStep(kWord5); }, OUT, 66, kPrev, kPrev, 5, NONE, STORE},
        {"IFWord", [] { return ReqIFWord(kWord5); }, OUT, 67, kPrev, kPrev, 5, NONE, STORE},
        {"AuxIFWord", [] { return ReqAuxIFWord(kWord5); }, OUT, 68, kPrev, kPrev, 5, NONE, STORE},
        {"WriteClock", [] { return ReqWriteClock(12e6); }, OUT, 69, kPrev, kPrev, 8, TEST, CHECK},
        {"ReadClock", [] { return ReqReadClock(); }, IN, 70, kPrev, kPrev, 64, TEST, CHECK},
        {"RatioWord", [] { return ReqRatioWord(kWord6); }, OUT, 71, kPrev, kPrev, 6, NONE, STORE},
        {"Segment", [] { return ReqSegment(3, true, kSegment, 18); }, OUT, 73, 3, 1, 18, NONE,
         STORE},
        {"RefWord", [] { return ReqRefWord(kWord7); }, OUT, 75, kPrev, kPrev, 7, NONE, IGN},
        {"CWWords", [] { return ReqCWWords(0x11223344, 0x55667788); }, OUT, 76, kPrev, kPrev, 8,
         TEST, IGN},
        {"WriteSettings", [] { return ReqWriteSettings(0x00120034); }, OUT, 78, 0x34, 0x12, 0, TEST,
         CHECK},
        {"ReadSettings", [] { return ReqReadSettings(); }, IN, 79, kPrev, kPrev, 64, TEST, CHECK},
        {"DDSLevels", [] { return ReqDDSLevels(-5, 300); }, IN, 88, 0, 300, 64, TEST, CHECK},
        {"Power", [] { return ReqPower(1); }, IN, 96, 1, kPrev, 64, TEST, IGN},
        {"S11S21Switch", [] { return ReqS11S21Switch(16); }, IN, 97, 16, kPrev, 64, TEST, IGN},
        {"Switchbox", [] { return ReqSwitchbox(4); }, IN, 98, 4, kPrev, 64, TEST, IGN},
        {"RFOff", [] { return ReqRFOff(1, 1); }, OUT, 100, 3, kPrev, 0, NONE, IGN},
        {"Switchbox2", [] { return ReqSwitchbox2(6); }, IN, 102, 6, kPrev, 64, TEST, IGN},
        {"HardReset", [] { return ReqHardReset(kId); }, IN, 112, kPrev, kPrev, 64, RAISE, IGN},
        {"SetPreMult", [] { return ReqSetPreMult(4, false, kId); }, IN, 113, 4, kPrev, 64, RAISE,
         IGN},
        {"SetPreMult power", [] { return ReqSetPreMult(255, true, kId); }, IN, 113, 255, kPrev, 64,
         TEST, IGN},
        {"ReadPreMult", [] { return ReqReadPreMult(); }, IN, 114, kPrev, kPrev, 64, NONE, STORE},
        {"PreMultOn", [] { return ReqPreMultOn(true, kId); }, IN, 115, 1, kPrev, 64, RAISE, IGN},
        {"Temperature", [] { return ReqTemperature(); }, IN, 133, kPrev, kPrev, 64, TEST, CHECK},
        {"ReadTempOffset", [] { return ReqReadTempOffset(); }, IN, 134, kPrev, kPrev, 64, TEST,
         IGN},
        {"WriteTempOffset", [] { return ReqWriteTempOffset(1234); }, IN, 135, 1234, kPrev, 64, TEST,
         IGN},
        {"ResetTempOffset", [] { return ReqResetTempOffset(); }, IN, 136, kPrev, kPrev, 64, TEST,
         IGN},
        {"ModStart", [] { return ReqModStart(2); }, IN, 144, 2, kPrev, 64, TEST, IGN},
        {"ModStop", [] { return ReqModStop(2); }, IN, 145, 2, kPrev, 64, TEST, IGN},
        {"ModFreq", [] { return ReqModFreq(999); }, IN, 146, 999, kPrev, 64, TEST, IGN},
        {"AMAmplitude", [] { return ReqAMAmplitude(512); }, IN, 147, 512, kPrev, 64, TEST, IGN},
        {"AMDegree", [] { return ReqAMDegree(0x00050006); }, IN, 148, 6, 5, 64, TEST, IGN},
        {"FMDegree", [] { return ReqFMDegree(0xABCD1234); }, IN, 149, 0x1234, 0xABCD, 64, TEST,
         IGN},
        {"Checksum", [] { return ReqChecksum(); }, IN, 151, kPrev, kPrev, 64, TEST, CHECK},
        {"StackLimit", [] { return ReqStackLimit(40); }, IN, 152, 40, kPrev, 64, TEST, IGN},
        {"ModDelay", [] { return ReqModDelay(41); }, IN, 154, 41, kPrev, 64, TEST, IGN},
        {"CWPeriod1", [] { return ReqCWPeriod(1, 42); }, IN, 156, 42, kPrev, 64, TEST, IGN},
        {"CWPeriod2", [] { return ReqCWPeriod(2, 43); }, IN, 157, 43, kPrev, 64, TEST, IGN},
        {"CWPeriod3", [] { return ReqCWPeriod(3, 44); }, IN, 158, 44, kPrev, 64, TEST, IGN},
        {"FlashRead", [] { return ReqFlashRead(0x40, true, kId); }, IN, 238, 0, 0x40, 64, RAISE,
         CHECK},
        {"FlashRead dump", [] { return ReqFlashRead(0x80, false, kId); }, IN, 238, 0, 0x80, 64,
         RAISE, IGN},
        {"FlashWrite", [] { return ReqFlashWrite(0x1000, gBlock, 64, kId); }, OUT, 238, 255, 0x1000,
         64, RAISE, IGN},
        {"FlashReadBack", [] { return ReqFlashReadBack(0x1000, gBlock, 64, kId); }, IN, 238, 238,
         0x1000, 64, RAISE, IGN},
        {"EchoTest", [] { return ReqEchoTest(0x1111, 0x2222); }, IN, 240, 0x1111, 0x2222, 64, NONE,
         IGN},
        {"DeviceText", [] { return ReqDeviceText(true); }, IN, 241, 1, kPrev, 64, NONE, IGN},
        {"Capabilities", [] { return ReqCapabilities(); }, IN, 242, kPrev, kPrev, 64, TEST, CHECK},
        {"MinTimerMult", [] { return ReqMinTimerMult(); }, IN, 243, kPrev, kPrev, 64, TEST, CHECK},
        {"SerialAddress", [] { return ReqSerialAddress(); }, IN, 247, kPrev, kPrev, 64, TEST,
         CHECK},
        {"SetSerial", [] { return ReqSetSerial(0x4241, 0x3231); }, IN, 248, 0x4241, 0x3231, 64,
         TEST, CHECK},
        {"FirmwareVersion", [] { return ReqFirmwareVersion(); }, IN, 255, kPrev, kPrev, 64, NONE,
         IGN},
    };
}

class UsbRequestTest : public simtest::SimTest {};

TEST_F(UsbRequestTest, EveryRowSendsItsSetupPacketAndUsesItsResultAsTheTableSays) {
    for (const RequestRow& row : RequestTable()) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(OpenInstrument());
        UsbState& u = usb();
        u.USBValue = kPrevValue;
        u.USBIndex = kPrevIndex;
        u.USBRequest = 999;
        ClearLog();
        const UsbCall call = row.call();
        std::vector<ZelkSimTransfer> log = Transfers();
        ASSERT_EQ(log.size(), 1u);
        const ZelkSimTransfer& t = log[0];
        EXPECT_EQ(t.requesttype, row.type);
        EXPECT_EQ(t.request, row.request);
        EXPECT_EQ(t.value, row.value == kPrev ? kPrevValue : row.value);
        EXPECT_EQ(t.index, row.index == kPrev ? kPrevIndex : row.index);
        EXPECT_EQ(t.size, row.size);
        if (row.type == OUT) {
            EXPECT_EQ(t.datalen, row.size);
        }
        EXPECT_TRUE(call.Ok());
        EXPECT_EQ(call.Result, t.result);
        EXPECT_TRUE(u.USBDeviceOpen);
        if (row.request == 14) {
            // Its own buffer: the shared request variables are untouched.
            EXPECT_EQ(u.USBRequest, 999);
            EXPECT_EQ(u.USBValue, kPrevValue);
        } else {
            EXPECT_EQ(u.USBRequest, row.request);
            const int sentValue = row.value == kPrev ? kPrevValue : row.value;
            EXPECT_EQ(u.USBValue, row.use == IGN ? sentValue : t.result);
        }

        // The open test, with the device marked closed but its handle still there.
        u.USBDeviceOpen = false;
        ClearLog();
        if (row.open == RAISE) {
            EXPECT_THROW(row.call(), EUSBDeviceNotFound);
            EXPECT_EQ(Transfers().size(), 0u);
        } else {
            const UsbCall closed = row.call();
            EXPECT_EQ(Transfers().size(), row.open == TEST ? 0u : 1u);
            EXPECT_EQ(closed.Sent, row.open == NONE);
        }
        CloseUSBDevice();
    }
}

TEST_F(UsbRequestTest, AFailingTransferClosesTheInstrumentOnlyWhereTheResultIsChecked) {
    for (const RequestRow& row : RequestTable()) {
        SCOPED_TRACE(row.name);
        Configure({{"ZELK_SIM_FAULTS", std::to_string(row.request)}});
        ASSERT_TRUE(OpenInstrument());
        usb().USBValue = 1;
        usb().USBIndex = 1;
        const UsbCall call = row.call();
        EXPECT_TRUE(call.Sent);
        EXPECT_LT(call.Result, 0);
        EXPECT_EQ(usb().USBDeviceOpen, row.use != CHECK);
        EXPECT_EQ(call.Failed, row.use == CHECK);
        if (row.use == STORE) {
            EXPECT_EQ(usb().USBValue, call.Result);
        }
        CloseUSBDevice();
    }
}

TEST_F(UsbRequestTest, OutPayloadsReachTheInstrument) {
    ASSERT_TRUE(OpenInstrument());
    ClearLog();
    ReqWriteClock(12.5e6);
    ReqCWWords(0x11223344, 0x55667788);
    ReqSegment(2, false, kSegment, 15);
    const std::vector<ZelkSimTransfer> log = Transfers();
    ASSERT_EQ(log.size(), 3u);
    double clock = 0;
    std::memcpy(&clock, log[0].data, 8);
    EXPECT_EQ(clock, 12.5e6);
    const uint8_t words[8] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
    EXPECT_EQ(std::memcmp(log[1].data, words, 8), 0);
    EXPECT_EQ(log[2].datalen, 15);
    EXPECT_EQ(log[2].index, 0);
    EXPECT_EQ(std::memcmp(log[2].data, kSegment, 15), 0);
    // The clock the instrument stored comes back.
    ASSERT_TRUE(ReqReadClock().Returned(8));
    double back = 0;
    std::memcpy(&back, usb().USBBuffer.data(), 8);
    EXPECT_EQ(back, 12.5e6);
}

TEST_F(UsbRequestTest, ARequestWithoutItsOwnValueSendsTheByteCountOfTheLastStore) {
    ASSERT_TRUE(OpenInstrument());
    usb().USBValue = 0x777;
    ClearLog();
    ASSERT_TRUE(ReqIFWord(kWord5).Ok());    // store: 5 bytes went out
    ASSERT_TRUE(ReqReadTuningWord().Ok());  // no wValue of its own
    ASSERT_TRUE(ReqRatioWord(kWord6).Ok()); // store: 6
    ASSERT_TRUE(ReqFirmwareVersion().Ok()); // ignore: USBValue stays 6
    ASSERT_TRUE(ReqChecksum().Ok());
    const std::vector<ZelkSimTransfer> log = Transfers();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].value, 0x777);
    EXPECT_EQ(log[1].value, 5);
    EXPECT_EQ(log[3].value, 6);
    EXPECT_EQ(log[4].value, 6);
    EXPECT_EQ(usb().USBValue, 4); // the checksum's four bytes
}

TEST_F(UsbRequestTest, FieldsOutOfRangeAreNeverSentAndLeaveTheInstrumentClosed) {
    struct Case {
        const char* name;
        std::function<UsbCall()> call;
    };
    const Case cases[] = {
        {"negative wValue", [] { return ReqIdleSegment(-1); }},
        {"negative wIndex", [] { return ReqWriteEEPROM(0, -2); }},
        {"wValue above 16 bits", [] { return ReqStartSweep(0x10000); }},
        {"negative address", [] { return ReqEchoTest(1, -5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OpenInstrument());
        ClearLog();
        const UsbCall call = c.call();
        EXPECT_FALSE(call.Sent);
        EXPECT_TRUE(call.Failed);
        EXPECT_FALSE(usb().USBDeviceOpen);
        // The very next tested request sends nothing.
        EXPECT_FALSE(ReqCapabilities().Sent);
        EXPECT_EQ(Transfers().size(), 0u);
        CloseUSBDevice();
    }
}

TEST_F(UsbRequestTest, AFailedCheckRowClearsTheOpenFlagAndLaterRequestsSendNothing) {
    Configure({{"ZELK_SIM_FAULTS", "70"}});
    ASSERT_TRUE(OpenInstrument());
    ClearLog();
    EXPECT_TRUE(ReqReadClock().Failed);
    EXPECT_FALSE(usb().USBDeviceOpen);
    EXPECT_FALSE(ReqReadSettings().Sent);
    EXPECT_THROW(ReqFlashInfo(kId), EUSBDeviceNotFound);
    EXPECT_EQ(Transfers().size(), 1u);
}

TEST_F(UsbRequestTest, ANullHandleCountsAsAFailedTransferAndIsNeverPassedToTheLibrary) {
    ASSERT_TRUE(OpenInstrument());
    CloseUSBDevice();
    usb().USBDeviceOpen = true; // as if the flag were stale
    ClearLog();
    const UsbCall call = ReqFirmwareVersion();
    EXPECT_FALSE(call.Sent);
    EXPECT_TRUE(call.Failed);
    EXPECT_FALSE(usb().USBDeviceOpen);
    EXPECT_EQ(Transfers().size(), 0u);
}

TEST_F(UsbRequestTest, ShortAndOverlongAnswersAreReportedAsTheirLength) {
    Configure({{"ZELK_SIM_FAULTS", "151:3,242:64"}});
    ASSERT_TRUE(OpenInstrument());
    const UsbCall sum = ReqChecksum();
    EXPECT_TRUE(sum.Ok());
    EXPECT_FALSE(sum.Returned(4));
    EXPECT_EQ(sum.Result, 3);
    EXPECT_TRUE(ReqCapabilities().Returned(64));
}

TEST_F(UsbRequestTest, TheNotFoundErrorNamesProductAndIds) {
    usb().USBDeviceOpen = false;
    usb().USBVendorID = 0x16C0;
    usb().USBProductID = 0x05DC;
    try {
        ReqHardReset("TALVOR-ZELK");
        FAIL() << "no error raised";
    } catch (const EUSBDeviceNotFound& e) {
        EXPECT_STREQ(e.what(),
                     "Could not find USB device TALVOR-ZELK with vid=$16c0 and pid=$5dc !");
    }
    try {
        ReqFlashWrite(0x1000, gBlock, 64, "TALVOR-ZELK");
        FAIL() << "no error raised";
    } catch (const EUSBDeviceNotFound& e) {
        EXPECT_STREQ(e.what(),
                     "Could not find USB device \"TALVOR-ZELK\" with vid=$16c0 and pid=$5dc !");
    }
}

TEST_F(UsbRequestTest, FlashBlocksAreWrittenAndReadBack) {
    ASSERT_TRUE(OpenInstrument());
    uint8_t block[64];
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<uint8_t>(0xF0 ^ i);
    ASSERT_TRUE(ReqFlashWrite(0x2000, block, 64, kId).Returned(64));
    uint8_t back[64] = {};
    ASSERT_TRUE(ReqFlashReadBack(0x2000, back, 64, kId).Returned(64));
    EXPECT_EQ(std::memcmp(block, back, 64), 0);
    ASSERT_TRUE(ReqFlashRead(0x2000, true, kId).Returned(64));
    EXPECT_EQ(std::memcmp(usb().USBBuffer.data(), block, 64), 0);
    // A block larger than the writer's buffer is refused without a transfer.
    ClearLog();
    uint8_t big[129] = {};
    EXPECT_TRUE(ReqFlashWrite(0x2000, big, 129, kId).Failed);
    EXPECT_EQ(Transfers().size(), 0u);
}

// Without the library.
class UsbLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { usb() = UsbState{}; }
    void TearDown() override { UnloadLibUSB(); }
};

TEST_F(UsbLibraryTest, AMissingLibraryOrEntryLeavesUsbOff) {
    EXPECT_EQ(LoadLibUSB("/nonexistent/folder/libusb-0.1.so.4"), -1);
    EXPECT_FALSE(libUsb().LibUSBLoaded);
    EXPECT_EQ(LoadLibUSB("libm.so.6"), -2);
    EXPECT_FALSE(libUsb().LibUSBLoaded);
    EXPECT_FALSE(libUsb().Library.IsLoaded());

    UsbIdentity id{"www.obdev.at", "TALVOR-ZELK", "NONE", 1};
    std::string status = "unchanged";
    EXPECT_FALSE(Find_USB_Devices(id, &status));
    EXPECT_EQ(status, "unchanged");
    EXPECT_FALSE(OpenUSBDevice(id));
    EXPECT_EQ(ClaimUSBInterface(), -99);
    // Requests fail quietly.
    usb().USBDeviceOpen = true;
    EXPECT_TRUE(ReqFirmwareVersion().Failed);
    EXPECT_FALSE(usb().USBDeviceOpen);
}

} // namespace

namespace {

TEST_F(UsbRequestTest, AHandleTheLibraryNoLongerKnowsGivesAFailedTransfer) {
    ASSERT_TRUE(OpenInstrument());
    libUsb().Api.usb_close(usb().USBDeviceHandle); // closed behind the program's back
    const UsbCall version = ReqFirmwareVersion();  // result ignored: the buffer stays
    EXPECT_TRUE(version.Sent);
    EXPECT_LT(version.Result, 0);
    EXPECT_TRUE(usb().USBDeviceOpen);
    EXPECT_TRUE(ReqCapabilities().Failed); // a checked result closes the instrument
    EXPECT_FALSE(usb().USBDeviceOpen);
    usb().USBDeviceHandle = nullptr;
}

} // namespace
