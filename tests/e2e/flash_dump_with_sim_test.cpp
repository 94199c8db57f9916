// The program's start at debug level 5 against the simulated instrument (under
// tests/support/with-sim, skipped elsewhere): the debug log holds the firmware version and the
// instrument's program flash, given to the simulator as an Intel-HEX image, as a hex dump.

#include "tests/support/intel_hex.h"
#include "tests/support/sim_home_process.h"
#include "tests/support/test_env.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(FlashDumpWithSim, TheStartAtDebugLevelFiveDumpsTheFlash) {
    if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
    const std::string home = testenv::MakeTempFolder();
    ASSERT_NO_FATAL_FAILURE(testenv::PrepareSimHome(home));

    // 32 KB of flash unlike the simulator's own, with a usable boot-area marker word.
    std::vector<uint8_t> flash(0x8000);
    for (size_t a = 0; a < flash.size(); ++a)
        flash[a] = static_cast<uint8_t>((a * 29 + a / 256 + 11) & 0xFF);
    flash[0x0FFE] = 0x5A;
    flash[0x0FFF] = 0xA5;
    const std::string image = home + "image.hex";
    testenv::WriteFile(image, testenv::IntelHexFile(flash, 0, flash.size() - 1));
    testenv::WriteFile(home + "Debug.txt", "DebugLevel=5\r\n");
    testenv::WriteFile(home + "run.scr", "exitzelk\r\n");

    QProcess run;
    ASSERT_TRUE(testenv::StartInSimHome(run, home, {ZELK_BINARY, "run.scr", "-silent"},
                                        {{"ZELK_SIM_FLASH", image}, {"ZELK_SIM_AUDIO", "0"}}));
    const bool ended = run.waitForFinished(60000);
    if (!ended) run.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    const std::vector<std::string> lines = testenv::ReadLines(home + "Debug.txt");
    size_t title = 0;
    while (title < lines.size() && lines[title] != "Flash")
        ++title;
    ASSERT_LT(title, lines.size()) << "no flash dump in the debug log";
    ASSERT_GE(title, 1u);
    EXPECT_NE(lines[title - 1].find("Firmware v5.22 at "), std::string::npos) << lines[title - 1];
    ASSERT_GT(lines.size(), title + 2049);
    for (size_t row = 0; row < 2048; ++row) {
        std::string want;
        char digits[3];
        for (size_t i = 0; i < 16; ++i) {
            std::snprintf(digits, sizeof digits, "%02X", flash[row * 16 + i]);
            want += digits;
        }
        ASSERT_EQ(lines[title + 1 + row], want) << "row " << row;
    }
    EXPECT_NE(lines[title + 2049].find("END at "), std::string::npos) << lines[title + 2049];
}

} // namespace
