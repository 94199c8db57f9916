// The RF power switch, the DDS hard reset and the modulation stop against the simulated
// instrument, open and closed.

#include "core/instrument_settings.h"
#include "engine/usb_requests.h"
#include "engine/usb_settings.h"
#include "tests/engine/sim_fixture.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

class UsbSettingsSim : public simtest::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        core::instrumentSettings() = core::InstrumentSettings{};
    }
    void TearDown() override {
        core::instrumentSettings() = core::InstrumentSettings{};
        SimTest::TearDown();
    }
    // The requests sent since the log was cleared, as "request/value".
    std::vector<std::string> Sent() {
        std::vector<std::string> out;
        for (const ZelkSimTransfer& t : Transfers())
            out.push_back(std::to_string(t.request) + "/" + std::to_string(t.value));
        return out;
    }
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

TEST_F(UsbSettingsSim, HardResetOpenAndClosed) {
    ASSERT_TRUE(OpenInstrument());
    ClearLog();
    USBHardReset();
    EXPECT_EQ(Sent(), std::vector<std::string>{"112/0"});
    CloseUSBDevice();
    EXPECT_THROW(USBHardReset(), EUSBDeviceNotFound);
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

} // namespace
