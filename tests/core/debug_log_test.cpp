/*
 * Tests the debug log and the statistics log through real files in a fresh program folder. A test
 * usually writes Debug.txt first, because its presence and its DebugLevel line decide what is
 * logged, then calls DebugLogStartup, runs the writers and compares the lines read back. The state
 * behind debugLog() outlives a single test, so the fixture shuts the log down afterwards. Two
 * tests need no folder and check only how a line is formatted.
 */
#include "app/forms.h"
#include "core/debug_log.h"
#include "core/number_format.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace {

using namespace core;

class DebugLogTest : public testing::Test {
protected:
    // File names are appended directly to this string, so it has to end with a separator.
    void SetUp() override { folder = testenv::UseFreshProgramFolder(); }
    // GoogleTest calls this even after a failed ASSERT, so an open log does not reach the next
    // test.
    void TearDown() override { DebugLogShutdown(); }
    std::vector<std::string> Lines() { return testenv::ReadLines(folder + "Debug.txt"); }
    std::string folder;
};

TEST_F(DebugLogTest, WithoutDebugFileNothingIsWritten) {
    DebugLogStartup(folder);
    EXPECT_EQ(debugLog().DebugLevel, kDebugOff);
    EXPECT_FALSE(debugLog().DebugFileOpen);
    DebugLog("hello");
    DebugLogRaw("raw");
    EXPECT_FALSE(testenv::FileExists(folder + "Debug.txt"));
}

// The old first line holds no level key, so level 0 applies, and neither old line survives the
// start-up.
TEST_F(DebugLogTest, MissingLevelKeyBecomesZeroAndFileIsRewritten) {
    testenv::WriteFile(folder + "Debug.txt", "old line 1\r\nold line 2\r\n");
    DebugLogStartup(folder);
    EXPECT_EQ(debugLog().DebugLevel, 0);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "DebugLevel=0");
    // The text has 27 characters, so 23 blanks fill the 50-column field. The time takes 11
    // characters, 7 of them before the point.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(" {23}ZELK Version 36\\.6\\.2 started at "
                                                      "[ 0-9]{7}\\.[0-9]{3} ms")))
        << lines[1];
}

struct LevelCase {
    int level;
    bool writes;     // DebugLog writes lines
    bool startLines; // the start-up lines of level >= 0
};

class DebugLevelGating : public DebugLogTest, public testing::WithParamInterface<LevelCase> {};

TEST_P(DebugLevelGating, WritersFollowTheLevel) {
    const LevelCase c = GetParam();
    testenv::WriteFile(folder + "Debug.txt", "DebugLevel=" + std::to_string(c.level) + "\r\n");
    DebugLogStartup(folder);
    EXPECT_EQ(debugLog().DebugLevel, c.level);
    DebugLog("probe");
    CreateForms();
    DestroyForms();
    const auto lines = Lines();
    // Even at level -100, where the writers stay silent, the file keeps its level line.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "DebugLevel=" + std::to_string(c.level));
    auto has = [&](const std::string& text) {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_EQ(has("probe at"), c.writes);
    EXPECT_EQ(has("ZELK Version 36.6.2 started"), c.startLines);
    EXPECT_EQ(has("All Forms created"), c.startLines);
    // Window-count lines only at level 5 exactly, and only for windows that exist.
    for (const auto& l : lines) {
        // "All Forms created" is also written at levels 4 and 6, so it must not count as a window
        // line.
        if (l.find(" created at") != std::string::npos &&
            l.find("All Forms") == std::string::npos) {
            EXPECT_EQ(c.level, 5) << l;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, DebugLevelGating,
                         testing::Values(LevelCase{-100, false, false}, LevelCase{-99, true, false},
                                         LevelCase{4, true, true}, LevelCase{5, true, true},
                                         LevelCase{6, true, true}),
                         [](const auto& i) {
                             // Test names may hold no minus sign, so -99 becomes "LevelMinus99".
                             return "Level" + std::string(i.param.level < 0 ? "Minus" : "") +
                                    std::to_string(std::abs(i.param.level));
                         });

TEST(DebugLogLine, FieldWidths) {
    // Three characters and 47 blanks make the 50-column field; the number is right-aligned in 11
    // columns with three decimals.
    EXPECT_EQ(DebugLogLine("abc", 1.5), std::string(47, ' ') + "abc at       1.500 ms");
    const std::string sixty(60, 'x');
    // Text longer than 50 characters is kept whole. In the next case the number needs 13
    // characters and widens its field instead of being cut.
    EXPECT_EQ(DebugLogLine(sixty, 12345.6789), sixty + " at   12345.679 ms");
    EXPECT_EQ(DebugLogLine("t", 123456789.0), std::string(49, ' ') + "t at 123456789.000 ms");
}

TEST_F(DebugLogTest, TimeResetWritesTwoLines) {
    testenv::WriteFile(folder + "Debug.txt", "DebugLevel=-99\r\n");
    DebugLogStartup(folder);
    DebugLogTimeReset("Sweep start");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("Time reset at "), std::string::npos);
    EXPECT_EQ(lines[2], PadLeft("Sweep start", 50) + " at       0.000 ms");
}

TEST_F(DebugLogTest, HexDumpSixteenBytesToALine) {
    testenv::WriteFile(folder + "Debug.txt", "DebugLevel=1\r\n");
    DebugLogStartup(folder);
    // Seventeen bytes are one more than a row holds, so the last byte, 0xA0 + 16 = 0xB0, has to
    // start a second row.
    for (int i = 0; i < 17; ++i)
        debugLog().USBDumpBuffer[i] = static_cast<uint8_t>(0xA0 + i);
    DebugLogHexDump(17, "Flash");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "Flash");
    EXPECT_EQ(lines[3], "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
    EXPECT_EQ(lines[4], "B0");
}

TEST_F(DebugLogTest, FailedWriteSwitchesLoggingOffWithoutThrowing) {
    // /dev/full opens normally but refuses data with "no space left", so the error appears only
    // when the log writes. The state is set by hand because DebugLogStartup would open the file in
    // the folder.
    debugLog().DebugFile = std::fopen("/dev/full", "wb");
    ASSERT_NE(debugLog().DebugFile, nullptr);
    debugLog().DebugFileOpen = true;
    debugLog().DebugLevel = 0;
    EXPECT_NO_THROW(DebugLog("does not fit"));
    EXPECT_EQ(debugLog().DebugLevel, kDebugOff);
    EXPECT_FALSE(debugLog().DebugFileOpen);
    EXPECT_TRUE(debugLog().WriteFailed);
    // After the failure the level is off, so a further call has to return quietly.
    EXPECT_NO_THROW(DebugLog("again"));
}

// The arguments run day, month, year, then the time; the last one is milliseconds, so 45 is padded
// to "045".
TEST(StatisticsLog, LineFormat) {
    EXPECT_EQ(StatisticsLine("Sync lost", 5, 3, 2026, 7, 8, 9, 45),
              "05.03.2026 07:08:09.045  Sync lost");
}

TEST_F(DebugLogTest, StatisticsAppendsFromManyThreadsWithoutLosingLines) {
    testenv::WriteFile(folder + "statistics", "earlier\r\n");
    constexpr int kThreads = 8, kLines = 50;
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while the threads are running.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                StatisticsLog("t" + std::to_string(t) + " n" + std::to_string(i));
        });
    // All threads must be joined before the file is read, and before the vector destroys them,
    // which would end the program for a joinable thread.
    for (auto& th : threads)
        th.join();
    const auto lines = testenv::ReadLines(folder + "statistics");
    // One earlier line and 8 * 50 new ones make 401. The order among threads is left open; the
    // pattern below catches lines that were mixed together.
    ASSERT_EQ(lines.size(), 1u + kThreads * kLines);
    EXPECT_EQ(lines[0], "earlier");
    const std::regex form("\\d{2}\\.\\d{2}\\.\\d{4} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}  t\\d n\\d+");
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], form)) << lines[i];
}

} // namespace
