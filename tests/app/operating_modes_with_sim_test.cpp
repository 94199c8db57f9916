// The instrument menu's power cycle and DDS reset, the modulation stop and the system's suspend
// and resume against the simulated instrument, read from its transfer log with times. Runs
// under tests/support/with-sim (ctest's app.operating_modes_with_sim) and is skipped elsewhere.

#include "app/form_main.h"
#include "app/operating_modes.h"
#include "calibration/cal_data.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "engine/usb_identification.h"
#include "engine/usb_requests.h"
#include "platform/power_notification.h"
#include "platform/window_message.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/sim_window_sweep.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace core;

namespace {

// One line of the simulator's transfer log.
struct Logged {
    int request = 0;
    int value = 0;
    double ms = 0;
};

class ModesWithSim : public simtest::WindowSweepTest {
protected:
    void SetUp() override {
        WindowSweepTest::SetUp();
        if (IsSkipped()) return;
        testenv::UseFreshProgramFolder();
        sweeptest::ResetSweepState();
        mainWindow() = MainWindowState{};
        logFile = testenv::MakeTempFolder() + "usb.log";
        form = std::make_unique<TFormMain>();
    }
    void ResetMore() override { mainWindow() = MainWindowState{}; }

    // The simulator with its timed log and the given settings word, the instrument opened.
    void Open(std::vector<std::pair<const char*, std::string>> vars = {}) {
        vars.push_back({"ZELK_SIM_LOG", logFile});
        vars.push_back({"ZELK_SIM_LOG_TIMES", "1"});
        Configure(vars);
        ASSERT_TRUE(OpenInstrument());
        testenv::WriteFile(logFile, ""); // what the opening sent is not looked at
    }

    std::vector<Logged> Log() const {
        static const std::regex line(R"(req=(\d+) value=(\d+) .* ms=([0-9.]+))");
        std::vector<Logged> out;
        for (const std::string& l : testenv::ReadLines(logFile)) {
            std::smatch m;
            if (!std::regex_search(l, m, line)) continue;
            out.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stod(m[3])});
        }
        return out;
    }

    // The log's requests among codes, as "request/value".
    std::vector<std::string> Requests(const std::vector<int>& codes) const {
        std::vector<std::string> out;
        for (const Logged& t : Log())
            for (int c : codes)
                if (t.request == c)
                    out.push_back(std::to_string(t.request) + "/" + std::to_string(t.value));
        return out;
    }

    // The occurrence-th logged request with that value.
    std::optional<Logged> Find(int request, int value, int occurrence = 0) const {
        for (const Logged& t : Log())
            if (t.request == request && t.value == value && occurrence-- == 0) return t;
        return std::nullopt;
    }

    std::string logFile;
};

TEST_F(ModesWithSim, PowerCycleSwitchesOffWaitsAndSwitchesByTheEnergySetting) {
    struct Case {
        int energyMode;
        std::vector<std::string> requests;
    };
    const Case cases[] = {
        {1, {"113/255", "96/0", "96/1", "113/1"}},
        {2, {"113/255", "96/0", "96/1", "113/1"}},
        {0, {"113/255", "96/0", "113/255", "96/0"}},
    };
    for (const Case& c : cases) {
        Open();
        instrumentSettings().DDSPreMultN = 1;
        instrumentSettings().USB_EnergyMode = c.energyMode;
        form->PowercycleZELK1->trigger();
        EXPECT_EQ(Requests({96, 113}), c.requests) << c.energyMode;
        // Off, its own 100 ms, the 300 ms of the cycle, then the second switch.
        const std::optional<Logged> off = Find(96, 0);
        const std::optional<Logged> second =
            Find(c.energyMode ? 96 : 113, c.energyMode ? 1 : 255, c.energyMode ? 0 : 1);
        ASSERT_TRUE(off && second) << c.energyMode;
        EXPECT_GE(second->ms - off->ms, 395) << c.energyMode;
        EXPECT_LT(second->ms - off->ms, 1500) << c.energyMode;
    }
}

TEST_F(ModesWithSim, HardResetSendsItsRequest) {
    Open();
    form->HardresetDDS1->trigger();
    EXPECT_EQ(Requests({112}), std::vector<std::string>{"112/0"});
}

TEST_F(ModesWithSim, WaitForDeviceReplyCountsTheStopRequests) {
    struct Case {
        const char* polls;
        int result;
        size_t requests;
    };
    // The 501st and 502nd answers count too; an instrument that never stops gets 502.
    const Case cases[] = {
        {"0", 1, 1}, {"2", 3, 3}, {"500", 501, 501}, {"501", 502, 502}, {"-1", -1, 502}};
    for (const Case& c : cases) {
        Open({{"ZELK_SIM_MODSTOP_POLLS", c.polls}});
        EXPECT_EQ(WaitForDeviceReply(0), c.result) << c.polls;
        EXPECT_EQ(Requests({145}).size(), c.requests) << c.polls;
    }
}

TEST_F(ModesWithSim, SuspendSwitchesTheRFOff) {
    Open();
    instrumentSettings().USB_EnergyMode = 1;
    platform::postMessage(form.get(), WM_POWERBROADCAST, platform::PBT_APMSUSPEND, 0);
    ASSERT_TRUE(RunUntil([&] { return Find(96, 0).has_value(); }, 5000));
    EXPECT_EQ(Requests({96, 113}), (std::vector<std::string>{"113/255", "96/0"}));
}

TEST_F(ModesWithSim, ResumeReopensSwitchesTheRFAndDrivesTheTestSetAnew) {
    // An instrument with an automatic test set, "forward = high": forward byte 2, reverse 0.
    Open({{"ZELK_SIM_SETTINGS", std::to_string((20 << 16) | 11)}});
    InstrumentSettings& s = instrumentSettings();
    s.USB_EnergyMode = 1;
    s.DDSPreMultN = -1;
    form->ForwdClick();
    engine::CloseUSBDevice(); // the instrument was gone while the system slept
    testenv::WriteFile(logFile, "");
    ASSERT_FALSE(engine::usb().USBDeviceOpen);

    platform::postMessage(form.get(), WM_POWERBROADCAST, platform::PBT_APMRESUMEAUTOMATIC, 0);
    ASSERT_TRUE(RunUntil([&] { return Requests({98}).size() >= 2; }, 10000));
    EXPECT_TRUE(engine::usb().USBDeviceOpen);
    EXPECT_TRUE(s.TestSetAvailable); // read from the instrument again
    // Identified again (firmware version), powered by the energy setting, reverse then forward.
    EXPECT_FALSE(Requests({255}).empty());
    EXPECT_EQ(Requests({96, 98}), (std::vector<std::string>{"96/1", "98/0", "98/2"}));
    const std::optional<Logged> reverse = Find(98, 0);
    const std::optional<Logged> forward = Find(98, 2);
    ASSERT_TRUE(reverse && forward);
    EXPECT_GE(forward->ms - reverse->ms, 495);
    EXPECT_EQ(calibration::cal().CalDirection, 0);
    EXPECT_TRUE(form->Forwd->isChecked());
}

TEST_F(ModesWithSim, ResumeInReverseEndsInReverse) {
    Open({{"ZELK_SIM_SETTINGS", std::to_string((20 << 16) | 11)}});
    instrumentSettings().USB_EnergyMode = 0;
    form->BackwdClick();
    testenv::WriteFile(logFile, "");
    form->PowerBroadcast(platform::PBT_APMRESUMEAUTOMATIC);
    EXPECT_EQ(Requests({96, 98}), (std::vector<std::string>{"96/0", "98/2", "98/0"}));
    EXPECT_EQ(calibration::cal().CalDirection, 2);
}

} // namespace
