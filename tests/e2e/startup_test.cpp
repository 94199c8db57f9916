// Starts the real program headless in a fresh program folder.
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

using testenv::FileContains;
using testenv::ProgramRun;
using testenv::WaitFor;

// The old statistics file serves as the sign that start-up has got far enough: once it is gone,
// SIGTERM is sent. Without that wait the signal could arrive before the program is ready to handle
// it.
TEST(Startup, RunsAndEndsCleanlyOnSigtermWithoutDebugFile) {
    const std::string home = testenv::MakeTempFolder();
    // File names are appended straight to the folder, so MakeTempFolder must return a path that
    // ends in a separator.
    testenv::WriteFile(home + "statistics", "old\r\n");
    ProgramRun run(home);
    ASSERT_TRUE(run.proc.waitForStarted(5000));
    // The statistics file of the last run goes at start-up.
    ASSERT_TRUE(WaitFor([&] { return !testenv::FileExists(home + "statistics"); }));
    ASSERT_TRUE(run.terminate());
    // QProcess reports CrashExit for a process killed by a signal, so NormalExit with code 0 means
    // the program caught SIGTERM and returned by itself.
    EXPECT_EQ(run.proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.proc.exitCode(), 0);
    // Logging must not create Debug.txt: in this folder nobody put one there beforehand.
    EXPECT_FALSE(testenv::FileExists(home + "Debug.txt"));
}

TEST(Startup, DebugFileWithoutLevelGetsTheStartLines) {
    const std::string home = testenv::MakeTempFolder();
    testenv::WriteFile(home + "Debug.txt", "some old text\r\n");
    ProgramRun run(home);
    ASSERT_TRUE(WaitFor([&] { return FileContains(home + "Debug.txt", "Data initialized"); }));
    ASSERT_TRUE(run.terminate());
    // Read after the program has ended, so that no line is still being written.
    const auto lines = testenv::ReadLines(home + "Debug.txt");
    // One level line plus the four start lines; this also covers the fixed indexes 0 and 1 used
    // below.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "DebugLevel=0");
    const char* expected[] = {"ZELK Version 36.6.2 started", "App. initialized",
                              "All Forms created", "Data initialized"};
    // The start lines come in this order; the main window's creation logs its own lines
    // (system report, USB library) between them.
    size_t next = 1;
    for (int i = 0; i < 4; ++i) {
        // Skips foreign lines up to the wanted text followed by " at ". Since next is not reset
        // between texts, a start line that comes too early is not found and the assertion below
        // fails.
        while (next < lines.size() &&
               lines[next].find(std::string(expected[i]) + " at ") == std::string::npos)
            ++next;
        ASSERT_LT(next, lines.size()) << expected[i];
        const std::string& l = lines[next];
        EXPECT_EQ(l.substr(l.size() - 3), " ms");
        // The text must end at column 50 or later: "Data initialized" has 16 characters and so
        // must begin at index 34 or beyond.
        EXPECT_GE(l.find(expected[i]) + std::string(expected[i]).size(), 50u);
        ++next;
    }
    // The loop would accept the version line further down; this pins it directly under the level
    // line, with none of the old text between.
    EXPECT_NE(lines[1].find(expected[0]), std::string::npos);
}

TEST(Startup, SecondStartLeavesTheFirstRunningAndItsLogIntact) {
    const std::string home = testenv::MakeTempFolder();
    testenv::WriteFile(home + "Debug.txt", "DebugLevel=0\r\n");
    ProgramRun first(home);
    ASSERT_TRUE(WaitFor([&] { return FileContains(home + "Debug.txt", "Data initialized"); }));
    // Taken after the last start line, because lines the first program still had to write would
    // make the comparison below fail.
    const std::string logBefore = testenv::ReadFile(home + "Debug.txt");

    // Same folder as the first program, which is still running: this one has to end by itself,
    // with code 0 and without touching the log.
    ProgramRun second(home, {"-csweep"});
    ASSERT_TRUE(second.proc.waitForFinished(10000));
    EXPECT_EQ(second.proc.exitCode(), 0);
    EXPECT_EQ(testenv::ReadFile(home + "Debug.txt"), logBefore);
    EXPECT_EQ(first.proc.state(), QProcess::Running);

    // Another program folder is another installation: it starts on its own.
    const std::string other = testenv::MakeTempFolder();
    testenv::WriteFile(other + "Debug.txt", "DebugLevel=0\r\n");
    ProgramRun third(other);
    EXPECT_TRUE(WaitFor([&] { return FileContains(other + "Debug.txt", "Data initialized"); }));
    EXPECT_TRUE(third.terminate());
    EXPECT_TRUE(first.terminate());
    EXPECT_EQ(first.proc.exitCode(), 0);
}

TEST(Startup, WithoutTheUsbLibraryItRunsOnAndLogsTheFailure) {
    const std::string home = testenv::MakeTempFolder();
    testenv::WriteFile(home + "Debug.txt", "DebugLevel=2\r\n");
    // An unusable libusb-0.1.so.4 first on the library path hides any installed one.
    const std::string shadow = testenv::MakeTempFolder();
    testenv::WriteFile(shadow + "libusb-0.1.so.4", "");
    ProgramRun run(home, {}, shadow);
    ASSERT_TRUE(WaitFor([&] { return FileContains(home + "Debug.txt", "Data initialized"); }));
    // No further wait is needed: the USB library is loaded while the main window is created, which
    // is logged before "Data initialized".
    EXPECT_TRUE(FileContains(home + "Debug.txt", "Load LibUSB failed. Result = -1"));
    ASSERT_TRUE(run.terminate());
    EXPECT_EQ(run.proc.exitCode(), 0);
}

TEST(Startup, FindsAndOpensTheSimulatedInstrument) {
    const std::string home = testenv::MakeTempFolder();
    testenv::WriteFile(home + "Debug.txt", "DebugLevel=5\r\n");
    // The simulator's folder goes in as the library folder, the same argument that carries the
    // shadow folder in the test above.
    ProgramRun run(home, {}, std::string(ZELK_BUILD_DIR) + "/sim");
    ASSERT_TRUE(WaitFor([&] { return FileContains(home + "Debug.txt", "Data initialized"); }));
    EXPECT_TRUE(FileContains(home + "Debug.txt", "Load LibUSB result = 0"));
    EXPECT_TRUE(FileContains(home + "Debug.txt", "USB Device opened at"));
    ASSERT_TRUE(run.terminate());
    // ZELK.ini is checked after the program has ended, when its contents are final.
    EXPECT_EQ(run.proc.exitCode(), 0);
    // The identification took the instrument's edition and identity into the saved ZELK.ini.
    EXPECT_TRUE(FileContains(home + "ZELK.ini", "ZELK=3\r\n"));
    EXPECT_TRUE(FileContains(home + "ZELK.ini", "ZELK_Serial=0001\r\n"));
    EXPECT_TRUE(FileContains(home + "ZELK.ini", "ZELK_ID=TALVOR-ZELK 3+\r\n"));
}

TEST(Startup, AnInstrumentTheUserMayNotOpenIsNamedInTheDebugLogWithTheRulesFile) {
    const std::string home = testenv::MakeTempFolder();
    testenv::WriteFile(home + "Debug.txt", "DebugLevel=0\r\n");
    // The device file is readable but not writable for the user: libusb opens it read-only
    // and the kernel refuses every request.
    ::setenv("ZELK_SIM_DEVICES", "16c0,05dc,www.obdev.at,TALVOR-ZELK 3+,0001,5,003,readonly", 1);
    // The program inherits the variable when it is started here, so it must be set before this
    // line; removing it afterwards keeps it from the programs of later tests.
    ProgramRun run(home, {}, std::string(ZELK_BUILD_DIR) + "/sim");
    ::unsetenv("ZELK_SIM_DEVICES");
    ASSERT_TRUE(WaitFor([&] { return FileContains(home + "Debug.txt", "Data initialized"); }));
    // The fields 5 and 003 of the simulated device come back as 003/005, the number padded to
    // three digits and put second, and 16c0 and 05dc in upper case.
    EXPECT_TRUE(FileContains(home + "Debug.txt",
                             "No permission to open USB device 003/005 (0x16C0/0x05DC): "));
    EXPECT_TRUE(FileContains(home + "Debug.txt", "60-zelk.rules"));
    // A device that was found but refused must not be reported as a missing driver as well.
    EXPECT_FALSE(FileContains(home + "Debug.txt", "No LibUSB driver installed"));
    ASSERT_TRUE(run.terminate());
    EXPECT_EQ(run.proc.exitCode(), 0);
}

} // namespace
