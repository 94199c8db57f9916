// The instrument settings over USB against the simulated instrument, open and closed: the
// transfers each routine sends (with the waits in between), the read-backs, the fixed
// frequencies and the zero-span offset, the power-up state, the modulation requests and the
// diagnostics.

#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/usb_instrument_reads.h"
#include "engine/usb_requests.h"
#include "engine/usb_settings.h"
#include "tests/engine/sim_fixture.h"
#include "tests/engine/sweep_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;

namespace {

class UsbSettingsSim : public simtest::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        core::instrumentSettings() = core::InstrumentSettings{};
        usbSettings() = UsbSettingsState{};
        instrumentReads() = InstrumentReadState{};
    }
    void TearDown() override {
        SetUsbSettingsWaitHook(nullptr);
        core::instrumentSettings() = core::InstrumentSettings{};
        usbSettings() = UsbSettingsState{};
        instrumentReads() = InstrumentReadState{};
        SimTest::TearDown();
    }
    // The requests sent since the log was cleared, as "request/value".
    std::vector<std::string> Sent() {
        std::vector<std::string> out;
        for (const ZelkSimTransfer& t : Transfers())
            out.push_back(std::to_string(t.request) + "/" + std::to_string(t.value));
        return out;
    }
    // The same with "wait/ms" where a wait of the routines came between them.
    std::vector<std::string> SentAndWaited() {
        std::vector<std::string> out = Sent();
        for (auto it = waits.rbegin(); it != waits.rend(); ++it)
            out.insert(out.begin() + it->second, "wait/" + std::to_string(it->first));
        return out;
    }
    void RecordWaits() {
        waits.clear();
        current = this;
        SetUsbSettingsWaitHook([](int ms) {
            current->waits.push_back({ms, static_cast<long>(current->Transfers().size())});
        });
    }

    std::vector<std::pair<int, long>> waits; // ms, transfers before the wait
    static inline UsbSettingsSim* current = nullptr;
};

TEST_F(UsbSettingsSim, PowerSwitchByStateAndPreMultiplier) {
    struct Case {
        int state, preMult;
        bool open;
        std::vector<std::string> sent;
        bool waits;
    };
    const Case cases[] = {
        {0, 1, true, {"113/255", "96/0"}, true},
        {1, 1, true, {"96/1", "113/1"}, true},
        {1, 10, true, {"96/1", "113/10"}, true},
        {1, -1, true, {"96/1"}, true}, // no pre-multiplier: only the power
        {0, -1, true, {"113/255", "96/0"}, true},
        {0, 1, false, {}, false}, // closed: nothing at all
        {1, 1, false, {}, false},
    };
    for (const Case& c : cases) {
        if (c.open)
            ASSERT_TRUE(OpenInstrument());
        else
            CloseUSBDevice();
        core::instrumentSettings().DDSPreMultN = c.preMult;
        ClearLog();
        QElapsedTimer t;
        t.start();
        SwitchUSBPower(c.state);
        const qint64 ms = t.elapsed();
        EXPECT_EQ(Sent(), c.sent) << c.state << " " << c.preMult << " " << c.open;
        if (c.waits)
            EXPECT_GE(ms, 100) << c.state << " " << c.preMult;
        else
            EXPECT_LT(ms, 50) << c.state << " " << c.preMult;
    }
}

// The same routine with its wait recorded in the transfer sequence. A failed transfer (the
// library call fails) ends it before the wait; a negative result of these unchecked requests
// is no failure.
TEST_F(UsbSettingsSim, PowerSwitchSequenceWithItsWait) {
    struct Case {
        int state, preMult;
        bool open;
        bool libraryFault; // the next library call fails
        const char* faults;
        std::vector<std::string> sequence;
        bool openAfter;
    };
    const Case cases[] = {
        {1, -1, true, false, "", {"96/1", "wait/100"}, true},
        {1, 4, true, false, "", {"96/1", "113/4", "wait/100"}, true},
        {0, 4, true, false, "", {"113/255", "96/0", "wait/100"}, true},
        {0, 4, false, false, "", {}, false},
        {1, 4, true, true, "", {}, false}, // failed 96: no pre-multiplier, no wait
        {0, 4, true, true, "", {}, false}, // failed 113: no power request, no wait
        {1, 4, true, false, "96", {"96/1", "113/4", "wait/100"}, true},
    };
    for (const Case& c : cases) {
        Configure({{"ZELK_SIM_FAULTS", c.faults}});
        if (c.open) {
            ASSERT_TRUE(OpenInstrument());
        }
        core::instrumentSettings().DDSPreMultN = c.preMult;
        ClearLog();
        RecordWaits();
        usb_dev_handle* const handle = usb().USBDeviceHandle;
        if (c.libraryFault) usb().USBDeviceHandle = nullptr;
        SwitchUSBPower(c.state);
        usb().USBDeviceHandle = handle;
        EXPECT_EQ(SentAndWaited(), c.sequence) << c.state << " " << c.preMult << " " << c.faults;
        EXPECT_EQ(usb().USBDeviceOpen, c.openAfter) << c.state << " " << c.faults;
        CloseUSBDevice();
    }
}

TEST_F(UsbSettingsSim, HardResetOpenAndClosed) {
    ASSERT_TRUE(OpenInstrument());
    ClearLog();
    USBHardReset();
    EXPECT_EQ(Sent(), std::vector<std::string>{"112/0"});
    CloseUSBDevice();
    EXPECT_THROW(USBHardReset(), EUSBDeviceNotFound);
}

// Switches, levels, RF off, settings word and clock: what goes out, and what the instrument
// keeps (read back where it answers).
TEST_F(UsbSettingsSim, SwitchesLevelsAndStoredValues) {
    ASSERT_TRUE(OpenInstrument());
    core::InstrumentSettings& s = core::instrumentSettings();

    ClearLog();
    SetUSBDDSLevelsTo(-5, 300);
    s.DDS2Amp = 1000;
    s.DDS1Amp = -1;
    SetUSBDDSLevels();
    SetUSBSwitchbox2(0x105); // a byte
    s.RF_off = 3;
    SendUSBRFOff();
    std::vector<ZelkSimTransfer> t = Transfers();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].request, USBReqDDSLevels);
    EXPECT_EQ(t[0].value, 0);
    EXPECT_EQ(t[0].index, 300);
    EXPECT_EQ(t[1].value, 1000);
    EXPECT_EQ(t[1].index, 0);
    EXPECT_EQ(Sent()[2], "102/5");
    EXPECT_EQ(Sent()[3], "100/3");
    EXPECT_EQ(t[3].requesttype, kUSBTypeOut);

    ClearLog();
    EXPECT_TRUE(WriteUSBSettingsWord(0x0014000B));
    uint32_t word = 0;
    EXPECT_TRUE(ReadUSBSettingsWord(word));
    EXPECT_EQ(word, 0x0014000Bu);
    t = Transfers();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].request, USBReqWriteSettings);
    EXPECT_EQ(t[0].value, 0x000B);
    EXPECT_EQ(t[0].index, 0x0014);
    EXPECT_EQ(t[0].size, 0);
    EXPECT_EQ(t[1].request, USBReqReadSettings);

    EXPECT_TRUE(WriteUSBClockFrequency(12.8e6));
    double clock = 0;
    EXPECT_TRUE(GetUSBClockFrequency(clock));
    EXPECT_EQ(clock, 12.8e6);

    CloseUSBDevice();
    ClearLog();
    EXPECT_FALSE(WriteUSBSettingsWord(1));
    EXPECT_FALSE(WriteUSBClockFrequency(12e6));
    SetUSBDDSLevels();
    SetUSBSwitchbox2(1);
    EXPECT_TRUE(Transfers().empty());
}

// Both DDS at fixed frequencies: stop, the words, the switch; the read-backs then report them.
TEST_F(UsbSettingsSim, FixedFrequenciesAndTheirReadBacks) {
    ASSERT_TRUE(OpenInstrument());
    core::InstrumentSettings& s = core::instrumentSettings();
    s.DDS2Clock = 12e6;
    s.HWClockFactor = 1;
    ClearLog();
    EXPECT_TRUE(SetUSBDDS(20, 20, 10e6, 10.012e6));
    const std::vector<ZelkSimTransfer> t = Transfers();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].request, USBReqStopSweep);
    EXPECT_EQ(t[1].request, USBReqCWWords);
    EXPECT_EQ(sweeptest::Hex(t[1].data, t[1].datalen), "87 F1 AD 0A AB AA AA 0A");
    EXPECT_EQ(t[2].request, USBReqSetCW);
    EXPECT_EQ(t[2].value, 5140);
    EXPECT_EQ(t[2].size, 8);
    EXPECT_EQ(usbSettings().USBDDSClock, 240e6);

    EXPECT_EQ(GetUSBDDSTuningWord(), std::optional<uint32_t>(178956971u));
    EXPECT_EQ(GetUSBClockMultiplier(), std::optional<uint8_t>(20));
    EXPECT_EQ(GetUSBPreMultIndex(), std::optional<uint8_t>(0));

    // A negative frequency sends the magnitude of its word.
    ClearLog();
    EXPECT_TRUE(SetUSBDDS(20, 20, -10e6, 10.012e6));
    EXPECT_EQ(sweeptest::Hex(Transfers()[1].data, 8), "87 F1 AD 0A AB AA AA 0A");

    // The clock is kept also when nothing can be sent.
    CloseUSBDevice();
    s.HWClockFactor = 3;
    ClearLog();
    EXPECT_FALSE(SetUSBDDS(7, 1, 1e6, 1e6));
    EXPECT_TRUE(Transfers().empty());
    EXPECT_EQ(usbSettings().USBDDSClock, 7 * 36e6);
}

TEST_F(UsbSettingsSim, ReadBacksGiveNothingForAFailedOrShortAnswer) {
    const char* faults[] = {"53", "53:3", "58", "58:0", "114", "114:0"};
    for (const char* f : faults) {
        Configure({{"ZELK_SIM_FAULTS", f}});
        ASSERT_TRUE(OpenInstrument());
        const int code = std::stoi(f);
        if (code == 53) {
            EXPECT_FALSE(GetUSBDDSTuningWord()) << f;
        }
        if (code == 58) {
            EXPECT_FALSE(GetUSBClockMultiplier()) << f;
        }
        if (code == 114) {
            EXPECT_FALSE(GetUSBPreMultIndex()) << f;
        }
        CloseUSBDevice();
    }
}

class ZeroSpanOffset : public UsbSettingsSim {
protected:
    void SetUp() override {
        UsbSettingsSim::SetUp();
        ASSERT_TRUE(OpenInstrument());
        core::instrumentSettings().DDS2Clock = 12e6;
        core::instrumentSettings().HWClockFactor = 1;
        ZeroSpanAt10MHz();
    }
    // Edition 2 under USB control after start-up, FStart = FStop = 10 MHz.
    static void ZeroSpanAt10MHz() {
        core::instrumentSettings().InstrumentKind = 2;
        core::instrumentSettings().ControlMode = 2;
        core::mainWindow().FirstFormCreate = false;
        measurement().FStart = measurement().FStop = 10e6;
    }
    void TearDown() override {
        core::mainWindow().FirstFormCreate = true;
        measurement() = MeasurementData{};
        UsbSettingsSim::TearDown();
    }
};

// The instrument runs on word 178956971 with multiplier 20 at 12 MHz: 10 MHz + 0.0186 Hz.
TEST_F(ZeroSpanOffset, FixedFrequencyWordOfTheInstrument) {
    ASSERT_TRUE(SetUSBDDS(20, 20, 10e6, 10e6));
    ClearLog();
    EXPECT_NEAR(ZeroSpanDDSOffset(), 0.018626451, 1e-9);
    std::vector<int> codes;
    for (const ZelkSimTransfer& t : Transfers())
        codes.push_back(t.request);
    EXPECT_EQ(codes, (std::vector<int>{58, 53})); // edition 2: no pre-multiplier read

    // Edition 3 with the pre-multiplier index 1 (factor 3) in use: c = 20 x 12 MHz x 3.
    core::instrumentSettings().InstrumentKind = 3;
    core::instrumentSettings().HWClockFactor = 3;
    ASSERT_TRUE(SetUSBDDS(20, 20, 10e6, 10e6));
    ReqSetPreMult(1, false, "TALVOR-ZELK");
    const uint32_t w = *GetUSBDDSTuningWord();
    const long double c = 20 * 12e6L * 3;
    EXPECT_NEAR(ZeroSpanDDSOffset(), static_cast<double>(w / 4294967296.0L * c - 10e6L), 1e-9);
}

TEST_F(ZeroSpanOffset, NothingOutsideAZeroSpanUSBSweep) {
    ASSERT_TRUE(SetUSBDDS(20, 20, 10e6, 10e6));
    struct Case {
        const char* what;
        void (*set)();
    } cases[] = {
        {"span", [] { measurement().FStop = 10.1e6; }},
        {"zero", [] { measurement().FStart = measurement().FStop = 0; }},
        {"edition 1", [] { core::instrumentSettings().InstrumentKind = 1; }},
        {"parallel port", [] { core::instrumentSettings().ControlMode = 1; }},
        {"start-up", [] { core::mainWindow().FirstFormCreate = true; }},
        {"closed", [] { usb().USBDeviceOpen = false; }},
    };
    for (const Case& c : cases) {
        c.set();
        ClearLog();
        EXPECT_EQ(ZeroSpanDDSOffset(), 0.0) << c.what;
        EXPECT_TRUE(Transfers().empty()) << c.what;
        // Back to the zero-span sweep that has an offset.
        ZeroSpanAt10MHz();
        usb().USBDeviceOpen = true;
        ASSERT_NE(ZeroSpanDDSOffset(), 0.0);
    }
}

// A read that fails or comes back short gives no offset (and no value computed from an old
// answer); an index beyond the factor table is the range error.
TEST_F(ZeroSpanOffset, FailedOrShortReadsGiveNoOffset) {
    core::instrumentSettings().InstrumentKind = 3;
    for (const char* f : {"58", "58:0", "114:0", "53:2", "53"}) {
        Configure({{"ZELK_SIM_FAULTS", f}});
        ASSERT_TRUE(OpenInstrument());
        ASSERT_TRUE(SetUSBDDS(20, 20, 10e6, 10e6));
        EXPECT_EQ(ZeroSpanDDSOffset(), 0.0) << f;
    }
    Configure({});
    ASSERT_TRUE(OpenInstrument());
    ReqSetPreMult(255, true, ""); // powered down: no factor for it
    EXPECT_THROW(ZeroSpanDDSOffset(), std::out_of_range);
}

// A zero-span sweep of edition 2 at 10 MHz: the offset is that of the word the instrument
// runs on, derived here from the simulator's own decoding of the uploaded segment.
TEST_F(ZeroSpanOffset, AfterAZeroSpanSweepOfTheSimulator) {
    sweeptest::WorkedExample(); // 12 MHz clocks, fixed multipliers
    core::instrumentSettings().DDS1Mult = 9;
    core::instrumentSettings().DDS2Mult = 20;
    ZeroSpanAt10MHz();
    ASSERT_TRUE(SetNumberOfPoints(11)); // uploads: USB control, instrument open
    ASSERT_TRUE(StartUSBSweep(125));
    const double offset = ZeroSpanDDSOffset();

    ZelkSimSegment seg{};
    ASSERT_EQ(SimEntry<zelk_sim_sweep_segment_fn>("zelk_sim_sweep_segment")(0, &seg), 0);
    EXPECT_EQ(seg.stepWord, 0);
    // The TX word: the point's 40-bit word times the LO multiplier, shifted down 8 bits.
    const uint64_t w = (static_cast<uint64_t>(seg.startWord) * seg.loMult) >> 8;
    const long double c = static_cast<long double>(seg.rfMult) * 12e6L;
    EXPECT_EQ(seg.rfMult, 20);
    EXPECT_EQ(seg.preMultIndex, 0);
    EXPECT_NEAR(offset, static_cast<double>(w / 4294967296.0L * c - 10e6L), 1e-9);
    EXPECT_LE(std::abs(offset), static_cast<double>(c / 4294967296.0L));
    EXPECT_NE(offset, 0.0);
    sweeptest::ResetSweepState();
}

TEST_F(UsbSettingsSim, PowerUpStateInTheEEPROM) {
    Configure({{"ZELK_SIM_POWERUP", "254"}});
    ASSERT_TRUE(OpenInstrument());
    bool on = true;
    EXPECT_TRUE(ReadUSBPowerSetting(on));
    EXPECT_FALSE(on);
    Configure({{"ZELK_SIM_POWERUP", "255"}});
    ASSERT_TRUE(OpenInstrument());
    EXPECT_TRUE(ReadUSBPowerSetting(on));
    EXPECT_TRUE(on);
    ClearLog();
    EXPECT_TRUE(WriteUSBPowerSetting(false));
    EXPECT_TRUE(ReadUSBPowerSetting(on));
    EXPECT_FALSE(on);
    const std::vector<ZelkSimTransfer> t = Transfers();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].request, USBReqWriteEEPROM);
    EXPECT_EQ(t[0].value, 0);
    EXPECT_EQ(t[0].index, 0);
    EXPECT_EQ(t[1].request, USBReqReadEEPROM);
    EXPECT_EQ(t[1].value, 0);

    // No answer byte, a failed read, a closed instrument: no state, PowerOn as it was.
    for (const char* f : {"21:0", "21"}) {
        Configure({{"ZELK_SIM_FAULTS", f}});
        ASSERT_TRUE(OpenInstrument());
        on = true;
        EXPECT_FALSE(ReadUSBPowerSetting(on)) << f;
        EXPECT_TRUE(on) << f;
    }
    CloseUSBDevice();
    EXPECT_FALSE(ReadUSBPowerSetting(on));
    EXPECT_FALSE(WriteUSBPowerSetting(true));
}

// ---- modulation ----

TEST_F(UsbSettingsSim, ModulationRequestsAndTheirStatus) {
    ASSERT_TRUE(OpenInstrument());
    struct Case {
        int (*call)();
        int request, value, index;
    } cases[] = {
        {[] { return StartUSBModulation(7), -1; }, 144, 7, -1},
        {[] { return SetUSBModulationFrequency(1234); }, 146, 1234, -1},
        {[] { return SetUSBAMAmplitude(16383); }, 147, 16383, -1},
        {[] { return SetUSBAMDegree(0x00050006); }, 148, 6, 5},
        {[] { return SetUSBFMDegree(0xFFFF0001); }, 149, 1, 0xFFFF},
        {[] { return SetUSBStackLimit(2150), -1; }, 152, 2150, -1},
        {[] { return SetUSBModulationDelay(3), -1; }, 154, 3, -1},
        {[] { return SetUSBCWPeriod1(11); }, 156, 11, -1},
        {[] { return SetUSBCWPeriod2(12); }, 157, 12, -1},
        {[] { return SetUSBCWPeriod3(13); }, 158, 13, -1},
    };
    for (const Case& c : cases) {
        ClearLog();
        usb().USBBuffer[0] = 99;
        const int status = c.call();
        const std::vector<ZelkSimTransfer> t = Transfers();
        ASSERT_EQ(t.size(), 1u) << c.request;
        EXPECT_EQ(t[0].request, c.request);
        EXPECT_EQ(t[0].value, c.value) << c.request;
        if (c.index >= 0) {
            EXPECT_EQ(t[0].index, c.index) << c.request;
        }
        if (status >= 0) {
            EXPECT_EQ(status, 0) << c.request; // the simulator's status
        }
    }
    // No answer byte: the cleared byte 0, never an old answer.
    Configure({{"ZELK_SIM_FAULTS", "146:0"}});
    ASSERT_TRUE(OpenInstrument());
    usb().USBBuffer[0] = 115;
    EXPECT_EQ(SetUSBModulationFrequency(1), 0);
    CloseUSBDevice();
    ClearLog();
    for (const Case& c : cases)
        EXPECT_LE(c.call(), 0);
    EXPECT_TRUE(Transfers().empty());
}

TEST_F(UsbSettingsSim, ModulationStopReportsTheInstrumentsStatus) {
    Configure({{"ZELK_SIM_MODSTOP_POLLS", "1"}});
    ASSERT_TRUE(OpenInstrument());
    EXPECT_EQ(StopUSBModulation(3), 1); // still running
    EXPECT_EQ(StopUSBModulation(3), 115);
    EXPECT_EQ(Transfers().back().value, 3);
    CloseUSBDevice();
    usb().USBBuffer[0] = 115;
    EXPECT_EQ(StopUSBModulation(3), 0);
    // A refused request leaves no status either.
    Configure({{"ZELK_SIM_FAULTS", "145"}});
    ASSERT_TRUE(OpenInstrument());
    EXPECT_EQ(StopUSBModulation(3), 0);
}

TEST_F(UsbSettingsSim, WaitingForTheModulationStop) {
    struct Case {
        const char* polls;
        int result;
        size_t requests;
    } cases[] = {{"-1", -1, 501}, {"3", 4, 4}, {"0", 1, 1}};
    for (const Case& c : cases) {
        Configure({{"ZELK_SIM_MODSTOP_POLLS", c.polls}});
        ASSERT_TRUE(OpenInstrument());
        ClearLog();
        EXPECT_EQ(WaitUSBModulationStopped(2), c.result) << c.polls;
        EXPECT_EQ(Transfers().size(), c.requests) << c.polls;
        EXPECT_EQ(Transfers().back().request, USBReqModStop);
        EXPECT_EQ(Transfers().back().value, 2);
    }
}

// Messages run inside the loop; one that asks for the stop again is refused while the first
// call runs. Above debug level 10 the status bar shows the time and the count.
TEST_F(UsbSettingsSim, TheModulationStopWaitRunsMessagesAndRefusesANestedCall) {
    struct StatusWindow : SweepWindow {
        std::string status;
        void ShowStatus(const std::string& text) override { status = text; }
    } window;
    SetSweepWindow(&window);
    core::debugLog().DebugLevel = 11;
    Configure({{"ZELK_SIM_MODSTOP_POLLS", "3"}});
    ASSERT_TRUE(OpenInstrument());
    ClearLog();
    int nested = -99;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { nested = WaitUSBModulationStopped(2); },
        Qt::QueuedConnection);
    EXPECT_EQ(WaitUSBModulationStopped(2), 4);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(Transfers().size(), 4u);
    EXPECT_TRUE(std::regex_match(window.status, std::regex("[0-9]+ms  n=4"))) << window.status;
    EXPECT_FALSE(usbSettings().WaitingForModulationStop);
    core::debugLog().DebugLevel = core::kDebugOff;
    SetSweepWindow(nullptr);
}

// ---- diagnostics ----

TEST_F(UsbSettingsSim, TemperatureOffsetWrittenReadBackAndApplied) {
    ASSERT_TRUE(OpenInstrument());
    InstrumentReadState& r = instrumentReads();
    r.TemperatureOffset = 2.5;
    ClearLog();
    EXPECT_TRUE(SetUSBTemperatureOffset());
    ASSERT_EQ(Sent(), std::vector<std::string>{"135/164"});
    r.TemperatureOffset = 0;
    EXPECT_TRUE(GetUSBTemperatureOffset());
    EXPECT_DOUBLE_EQ(r.TemperatureOffset, 164 * 1000.0 / 65536);
    EXPECT_EQ(GetUSBTemperatureCelsius(), 22.5); // raw 328
    // Cleared: the instrument reports no offset, the program's stays.
    ResetUSBTemperatureOffset();
    EXPECT_EQ(Transfers().back().request, USBReqResetTempOffset);
    EXPECT_TRUE(GetUSBTemperatureOffset());
    EXPECT_DOUBLE_EQ(r.TemperatureOffset, 164 * 1000.0 / 65536);
}

// Offsets whose word does not fit 16 bits are refused: nothing sent, the instrument open.
TEST_F(UsbSettingsSim, TemperatureOffsetOutsideTheWordIsRefused) {
    ASSERT_TRUE(OpenInstrument());
    struct Case {
        double offset;
        int sent; // wValue, -1 refused
    } cases[] = {{-0.1, -1},
                 {-1e99, -1},
                 {1000, -1},
                 {999.99, 65535},
                 {-0.001, 0},
                 {0, 0},
                 {std::numeric_limits<double>::quiet_NaN(), -1}};
    for (const Case& c : cases) {
        instrumentReads().TemperatureOffset = c.offset;
        ClearLog();
        EXPECT_EQ(SetUSBTemperatureOffset(), c.sent >= 0) << c.offset;
        EXPECT_TRUE(usb().USBDeviceOpen) << c.offset;
        if (c.sent < 0)
            EXPECT_TRUE(Transfers().empty()) << c.offset;
        else
            EXPECT_EQ(Sent(), std::vector<std::string>{"135/" + std::to_string(c.sent)});
    }
    CloseUSBDevice();
    instrumentReads().TemperatureOffset = 1;
    ClearLog();
    EXPECT_FALSE(SetUSBTemperatureOffset());
    ResetUSBTemperatureOffset();
    EXPECT_TRUE(Transfers().empty());
}

TEST_F(UsbSettingsSim, SerialNumberOfFourCharacters) {
    ASSERT_TRUE(OpenInstrument());
    ClearLog();
    EXPECT_TRUE(SetUSBSerial("AB12"));
    const std::vector<ZelkSimTransfer> t = Transfers();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].request, USBReqSetSerial);
    EXPECT_EQ(t[0].value, 0x4241);
    EXPECT_EQ(t[0].index, 0x3231);
    for (const char* other : {"AB1", "AB123", ""}) {
        ClearLog();
        EXPECT_FALSE(SetUSBSerial(other)) << other;
        EXPECT_TRUE(Transfers().empty()) << other;
    }
    CloseUSBDevice();
    EXPECT_FALSE(SetUSBSerial("AB12"));
}

TEST_F(UsbSettingsSim, DeviceTextByTheSweepTypeAndKeptOnAFailure) {
    ASSERT_TRUE(OpenInstrument());
    std::string text = "before";
    sweepUpload().Header.LogSweep = 0;
    EXPECT_TRUE(GetUSBDeviceText(text));
    EXPECT_EQ(text, "ZSIMLN");
    sweepUpload().Header.LogSweep = 1;
    EXPECT_TRUE(GetUSBDeviceText(text));
    EXPECT_EQ(text, "ZSIMLG");
    EXPECT_EQ(Transfers().back().value, 1);
    for (const char* f : {"241", "241:5"}) {
        Configure({{"ZELK_SIM_FAULTS", f}});
        ASSERT_TRUE(OpenInstrument());
        text = "before";
        EXPECT_FALSE(GetUSBDeviceText(text)) << f;
        EXPECT_EQ(text, "before") << f;
    }
    sweepUpload() = SweepUploadState{};
}

} // namespace
