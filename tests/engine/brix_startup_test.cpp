// Whether the Brix hardware can be chosen, by the files in the program folder.

#include "core/brix_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "engine/brix_port_driver.h"
#include "engine/brix_startup.h"
#include "tests/engine/brix_model_port.h"
#include "tests/engine/brix_start_window.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

TEST(BrixAvailable, ItsSettingsFileOrItsInterfaceLibrary) {
    struct Case {
        const char* file; // written into a fresh program folder; null: none
        bool available;
    };
    const Case cases[] = {
        {nullptr, false},
        {"BRIX.ini", true},
        {"vnadll.so", true},
        {"brix.ini.bak", false},
    };
    for (const Case& c : cases) {
        const std::string home = testenv::UseFreshProgramFolder();
        if (c.file) testenv::WriteFile(home + c.file, "");
        EXPECT_EQ(engine::BrixAvailable(), c.available) << (c.file ? c.file : "nothing");
    }
}

// Over the simulated port: the detectors the model has, the rescan question when they are not
// the expected ones, and the direction left forward.
TEST(BrixStartLPT, CountsTheDetectorsOfThePort) {
    struct Case {
        int path2;  // -1: detector 2 absent
        int answer; // to the rescan question (none asked: mrNone)
        int mask;
        const char* status;
    };
    const Case cases[] = {
        {1, core::mrNone, 3, "BRIX VNA support started, 2 detectors found!"},
        {-1, core::mrCancel, 1, "BRIX VNA support started, 1 detectors found!"},
    };
    for (const Case& c : cases) {
        testenv::UseFreshProgramFolder();
        core::brixSettings() = core::BrixSettings{};
        engine::brixDriver() = engine::BrixDriverState{};
        sim::BrixModelConfig config = testbrix::ModelPort::DefaultConfig();
        config.Path2 = c.path2;
        testbrix::ModelPort port(config);
        core::ScriptedPrompt prompt;
        core::ScopedPrompt scoped(prompt);
        if (c.answer != core::mrNone) prompt.queueAnswer(c.answer);
        testbrix::StartWindow window;
        engine::StartBrixLPT(window);
        EXPECT_EQ(engine::brixDriver().BrixDetectorMask, c.mask);
        EXPECT_EQ(window.Status, c.status);
        EXPECT_EQ(window.Directions, "BF");
        EXPECT_EQ(core::mainWindow().ModeTitleSuffix, " - BRIX - LPT Mode");
        if (c.answer == core::mrNone) {
            EXPECT_TRUE(prompt.records().empty());
        } else {
            ASSERT_EQ(prompt.records().size(), 1u);
            EXPECT_EQ(prompt.records()[0].message.text,
                      "Found 1 detectors, not number of expected detectors ( 2 )! Rescan?");
        }
        // The synthesizers were reset and tuned to the start frequency.
        EXPECT_GE(port.model().Resets(), 1);
        engine::brixDriver() = engine::BrixDriverState{};
    }
}

} // namespace
