// Unattended runs on a machine without a display: a silent script or remote run draws off
// screen by itself, any other run says in one line that it needs a display; a silent run that
// ends on a failure exits with status 1 and says why on standard error, one that completes
// exits with 0.
#include "app/command_line.h"
#include "tests/support/headless_env.h"
#include "tests/support/test_env.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

struct RunResult {
    int exitCode = -1;
    std::string err;
};

// The program in the program folder home, with no display at all and no instrument.
RunResult RunHeadless(const std::string& home, const QStringList& args) {
    QProcessEnvironment env = testenv::HeadlessEnvironment();
    env.insert("ZELK_HOME", QString::fromStdString(home));
    QProcess zelk;
    zelk.setProcessEnvironment(env);
    zelk.setWorkingDirectory(QString::fromStdString(home));
    zelk.start(ZELK_BINARY, args);
    EXPECT_TRUE(zelk.waitForStarted(5000));
    RunResult r;
    if (!zelk.waitForFinished(60000)) {
        zelk.kill();
        zelk.waitForFinished(5000);
        return r;
    }
    r.exitCode = zelk.exitStatus() == QProcess::NormalExit ? zelk.exitCode() : -2;
    r.err = zelk.readAllStandardError().toStdString();
    return r;
}

TEST(Headless, ASilentScriptRunsOffScreenAndAnyOtherRunSaysItNeedsADisplay) {
    const std::string home = testenv::MakeTempFolder();
    testenv::WriteFile(home + "run.scr", "range 2e6 7e6\r\nframe 11 lin\r\nwrites2p out.s2p\r\n");
    const RunResult silent = RunHeadless(home, {"run.scr", "-silent"});
    EXPECT_EQ(silent.exitCode, 0) << silent.err;
    EXPECT_EQ(testenv::ReadTouchstoneRows(home + "out.s2p").size(), 11u);

    const std::string other = testenv::MakeTempFolder();
    testenv::WriteFile(other + "run.scr", "writes2p out.s2p\r\n");
    for (const QStringList& args :
         {QStringList{"run.scr"}, QStringList{"-remote"}, QStringList{}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const RunResult r = RunHeadless(other, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, std::string(core::kNoDisplayText) + "\n");
        // It ended before it touched anything.
        EXPECT_FALSE(testenv::FileExists(other + "out.s2p"));
        EXPECT_FALSE(testenv::FileExists(other + "ZELK.ini"));
    }
}

TEST(Headless, ASilentScriptThatFailsExitsWithOneAndSaysWhy) {
    struct Case {
        const char* name;
        std::string script;
        std::string account; // "" when it succeeds
    };
    const Case cases[] = {
        {"unknown keyword", "range 2e6 7e6\r\nmeasure everything\r\nwrites2p out.s2p\r\n",
         "zelk: run.scr: line 2 \"measure everything\" failed: unknown keyword \"measure\""},
        {"missing folder", "range 2e6 7e6\r\nwrites2p nowhere/out.s2p\r\n",
         "zelk: run.scr: line 2 \"writes2p nowhere/out.s2p\" failed: the folder \"nowhere\" does "
         "not exist"},
        {"fixed", "range 2e6 7e6\r\nwrites2p out.s2p\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = testenv::MakeTempFolder();
        testenv::WriteFile(home + "run.scr", c.script);
        const RunResult r = RunHeadless(home, {"run.scr", "-silent"});
        EXPECT_EQ(r.exitCode, c.account.empty() ? 0 : 1) << r.err;
        if (c.account.empty())
            EXPECT_EQ(r.err.find("zelk: "), std::string::npos) << r.err;
        else
            EXPECT_NE(r.err.find(c.account + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(testenv::FileExists(home + "out.s2p"), c.account.empty());
    }
}

} // namespace
