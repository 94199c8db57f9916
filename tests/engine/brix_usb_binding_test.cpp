// The Brix USB start-up through the stand-in interface library in the program folder: each
// failure's text in turn, and the packets of a successful start as the stand-in logged them.

#include "core/brix_settings.h"
#include "core/prompt.h"
#include "engine/brix_port_driver.h"
#include "engine/brix_startup.h"
#include "engine/brix_usb.h"
#include "tests/engine/brix_start_window.h"
#include "tests/support/tervna_stand_in.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Starts the Brix USB support through an interface library loaded from a fresh program folder, and
// checks result codes, status texts and logged packets. Install puts a library variant in the
// folder. Start passes the library its behaviour in an environment variable, runs StartBrixUSB and
// unloads the library if it is active, so the next call loads it afresh. TearDown also clears the
// variables, because the environment outlives a test.
class BrixUsbBinding : public ::testing::Test {
protected:
    void SetUp() override {
        home = testenv::UseFreshProgramFolder();
        core::brixSettings() = core::BrixSettings{};
        engine::brixDriver() = engine::BrixDriverState{};
    }
    void TearDown() override {
        // Has to come before the state is replaced, since a fresh BrixUsbState no longer records
        // that a library is loaded.
        if (engine::brixUsb().BrixUsbActive) engine::UnloadTervna();
        engine::brixUsb() = engine::BrixUsbState{};
        engine::brixDriver() = engine::BrixDriverState{};
        unsetenv("ZELK_SIM_TERVNA");
        unsetenv("ZELK_SIM_TERVNA_LOG");
    }
    void Install(const char* dir) { testenv::InstallTervna(home, dir); }
    int Start(const char* options) {
        // Set before the library is loaded; the final 1 overwrites the options left by the
        // previous call.
        setenv("ZELK_SIM_TERVNA", options, 1);
        window = testbrix::StartWindow{};
        const int r = engine::StartBrixUSB(window);
        if (engine::brixUsb().BrixUsbActive) engine::UnloadTervna();
        return r;
    }
    std::string home;
    core::ScriptedPrompt prompt;
    // Declared after prompt and therefore destroyed before it, so the scope never outlasts the
    // prompt it refers to.
    core::ScopedPrompt scoped{prompt};
    testbrix::StartWindow window;
};

TEST_F(BrixUsbBinding, EachFailureOfTheStandInInTurn) {
    EXPECT_EQ(Start(""), -1);
    EXPECT_EQ(window.Status, "Error loading tervna.dll or vnadll.dll");
    // The interface library does not load without the library it needs beside it.
    Install("tervna");
    std::filesystem::remove(home + "vnadll.so");
    EXPECT_EQ(Start(""), -1);
    EXPECT_EQ(window.Status, "Error loading tervna.dll or vnadll.dll");
    Install("tervna_lacking");
    EXPECT_EQ(Start(""), -2);
    EXPECT_EQ(window.Status, "Error: Wrong tervna.dll, function not found!");
    EXPECT_FALSE(engine::brixUsb().BrixUsbActive);

    Install("tervna");
    struct Case {
        const char* options;
        // Two different failures share -3, so the status text is needed to tell them apart.
        int result;
        const char* status;
    };
    const Case cases[] = {
        {"handle0", -3, "Error: Could not initialize Quell USB-interface!"},
        {"version0", -3, "Error: Firmware string could not be read. Powercycle USB interface!"},
        {"unplugged", -4, "Error: Quell USB-interface not plugged in!"},
        {"off", -5, "Error: BRIX VNA appears to be switched off!"},
        {"nodetectors", -6, "Error: No BRIX-detectors found in USB mode!"},
        {"", 0, "BRIX VNA USB mode support started, 2 detectors found!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Start(c.options), c.result) << c.options;
        EXPECT_EQ(window.Status, c.status);
    }
}

TEST_F(BrixUsbBinding, SuccessfulStartLogsItsPackets) {
    Install("tervna");
    const std::string log = home + "tervna.log";
    setenv("ZELK_SIM_TERVNA_LOG", log.c_str(), 1);
    core::brixSettings().LPTAddress = 0x378;
    EXPECT_EQ(Start(""), 0);
    std::ifstream in(log);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        // getline removes the line feed only; a carriage return left at the end would break the
        // comparisons.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // Two scans of both detectors, then the set-frequency packet (1 MHz at 156.25 MHz).
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "55 00 00 01 00 00 00 00 00 00 00 00 00 00 00");
    // Byte 4 selects the detector: 00 for the first, 80 (128) for the second.
    EXPECT_EQ(lines[1], "55 00 00 01 80 00 00 00 00 00 00 00 00 00 00");
    // 1 / 156.25 x 2^32 is 27487790.7, cut to 01 A3 6E 2E. It appears twice, once per synthesizer,
    // each time after a zero phase byte.
    EXPECT_EQ(lines[4], "55 C0 00 00 00 00 01 A3 6E 2E 00 01 A3 6E 2E");
}

} // namespace
