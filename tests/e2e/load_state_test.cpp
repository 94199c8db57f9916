// The program started with "-loadstate": the state is restored without a dialog, the
// instrument settings files only with "-full" after the name.
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

using testenv::ProgramRun;
using testenv::WaitFor;

// Each pass starts the program on fresh folders holding the same files, so nothing restored with
// "-full" can carry over from the pass without it.
TEST(LoadState, RestoresWithoutADialogAndTheHardwareFilesOnlyWhenFull) {
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        const std::string home = testenv::MakeTempFolder();
        const std::string states = testenv::MakeTempFolder();
        // The argument names only this file; the others are found beside it by the shared stem
        // "bench" and their own extensions.
        const std::string state = states + "bench.bck_zkcom";
        testenv::WriteFile(state, "MemAuto=0\r\nDebugLevel=0\r\n");
        testenv::WriteFile(states + "bench.bck_zelk", "TestSetDelay=321\r\n");
        testenv::WriteFile(states + "bench.bck_mul", "restored multipliers\r\n");
        testenv::WriteFile(states + "bench.bck_s", "restored picture\r\n");
        // The home folder starts at 123 and the saved state holds 321, so the value found later
        // tells which one won.
        testenv::WriteFile(home + "ZELK.ini", "TestSetDelay=123\r\n");
        QStringList args{"-loadstate", QString::fromStdString(state)};
        if (full) args << "-full";
        ProgramRun run(home, args);
        ASSERT_TRUE(run.proc.waitForStarted(5000));
        // The picture's content is compared too, as the file may exist before it is fully written.
        // The checks below read once without waiting, so they rely on the picture being restored
        // last.
        ASSERT_TRUE(WaitFor([&] {
            return testenv::FileExists(home + "s.bmp") &&
                   testenv::ReadFile(home + "s.bmp") == "restored picture\r\n";
        }));
        // Expected in both passes: the multipliers do not depend on "-full".
        EXPECT_EQ(testenv::ReadFile(home + "ZELK.mul"), "restored multipliers\r\n");
        EXPECT_TRUE(testenv::FileContains(home + "ZKCommon.ini", "MemAuto=0"));
        EXPECT_TRUE(testenv::FileContains(home + "ZELK.ini",
                                          full ? "TestSetDelay=321" : "TestSetDelay=123"));
        ASSERT_TRUE(run.terminate());
        EXPECT_EQ(run.proc.exitCode(), 0);
        // The restored settings were taken over: they are written back at the end.
        EXPECT_TRUE(testenv::FileContains(home + "ZELK.ini",
                                          full ? "TestSetDelay=321" : "TestSetDelay=123"));
    }
}

} // namespace
