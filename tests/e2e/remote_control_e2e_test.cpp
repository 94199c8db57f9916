// The whole program under remote control: the reference client starts it, receives the
// handshake and the replies; scripts given on the command line run unattended and end the
// program under -silent; nothing listens outside remote mode.
#include "tests/support/test_env.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace {

QProcessEnvironment ProgramEnvironment(const std::string& home, const std::string& runtime) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZELK_HOME", QString::fromStdString(home));
    env.insert("ZELK_RUNTIME_DIR", QString::fromStdString(runtime));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZELK_UNATTENDED", "1");
    return env;
}

struct ClientRun {
    int exitCode = -1;
    std::vector<std::string> out;
    std::string err;
};

// Runs the reference client with the program after "--" and input on its standard input.
ClientRun RunClient(const std::string& home, const std::string& runtime,
                    const QStringList& zelkArgs, const std::string& input) {
    QProcess client;
    client.setProcessEnvironment(ProgramEnvironment(home, runtime));
    QStringList args{"--timeout", "30", "--", ZELK_BINARY};
    args += zelkArgs;
    client.start(ZELK_REMOTE_CLIENT, args);
    EXPECT_TRUE(client.waitForStarted(5000));
    client.write(input.data(), static_cast<qint64>(input.size()));
    client.closeWriteChannel();
    EXPECT_TRUE(client.waitForFinished(90000));
    ClientRun r;
    r.exitCode = client.exitCode();
    const QString text = QString::fromUtf8(client.readAllStandardOutput());
    for (const QString& l : text.split('\n', Qt::SkipEmptyParts))
        r.out.push_back(l.toStdString());
    r.err = client.readAllStandardError().toStdString();
    return r;
}

// Runs the program alone until it ends by itself.
int RunProgram(const std::string& home, const std::string& runtime, const QStringList& args) {
    QProcess zelk;
    zelk.setProcessEnvironment(ProgramEnvironment(home, runtime));
    zelk.setWorkingDirectory(QString::fromStdString(home));
    zelk.start(ZELK_BINARY, args);
    EXPECT_TRUE(zelk.waitForStarted(5000));
    if (!zelk.waitForFinished(60000)) {
        zelk.kill();
        zelk.waitForFinished(5000);
        return -1;
    }
    return zelk.exitStatus() == QProcess::NormalExit ? zelk.exitCode() : -2;
}

TEST(RemoteControlRun, HandshakeRepliesWriterAndExit) {
    const std::string home = testenv::MakeTempFolder();
    const std::string runtime = testenv::MakeTempFolder() + "run";
    const std::string out = home + "Out File.s1p";
    const ClientRun r = RunClient(home, runtime, {"-remote", "-silent"},
                                  "255 1234\n"
                                  "writefile " +
                                      out +
                                      "\n"
                                      "5 3\n"
                                      "0\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.out.size(), 5u) << r.err;
    EXPECT_EQ(r.out[0].substr(0, 7), "window ");
    EXPECT_EQ(r.out[1], "0x000100FF 1234");
    EXPECT_EQ(r.out[2], "0x00010000 0");
    EXPECT_EQ(r.out[3], "0x00010000 0");
    EXPECT_EQ(r.out[4], "0x00010000 1");
    const auto lines = testenv::ReadLines(out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "! ListType=Lin");
    EXPECT_EQ(lines[1], "# MHZ S RI R 50");
    // The window's socket is gone with the program.
    EXPECT_TRUE(std::filesystem::is_empty(runtime));
}

TEST(RemoteControlRun, FailureUnderSilentEndsTheProgram) {
    const std::string home = testenv::MakeTempFolder();
    const std::string runtime = testenv::MakeTempFolder() + "run";
    // The read file names no script: status 1, and -silent ends the program with exit status
    // 1 and the reason on its standard error (the client passes both on).
    const ClientRun r =
        RunClient(home, runtime, {"-remote", "-silent"}, "readfile " + home + "none.scr\n13\n");
    EXPECT_EQ(r.exitCode, 6) << r.err;
    ASSERT_EQ(r.out.size(), 3u) << r.err;
    EXPECT_EQ(r.out[2], "0x00020000 0");
    EXPECT_NE(r.err.find("zelk: remote command 13 with parameter 0 failed: no script lines in \"" +
                         home + "none.scr\""),
              std::string::npos)
        << r.err;
}

TEST(RemoteControlRun, SilentScriptEndsByItselfAndStopsAtAnError) {
    const std::string home = testenv::MakeTempFolder();
    const std::string runtime = testenv::MakeTempFolder() + "run";
    testenv::WriteFile(home + "run.scr", "; unattended\r\n"
                                         "writes1p \"" +
                                             home +
                                             "A.s1p\" s21\r\n"
                                             "writes2p \"" +
                                             home + "B.s2p\"\r\n");
    EXPECT_EQ(RunProgram(home, runtime, {"run.scr", "-silent"}), 0);
    EXPECT_TRUE(testenv::FileExists(home + "A.s1p"));
    EXPECT_TRUE(testenv::FileExists(home + "B.s2p"));

    testenv::WriteFile(home + "bad.scr", "writes1p \"" + home +
                                             "C.s1p\" s21\r\n"
                                             "no such keyword\r\n"
                                             "writes1p \"" +
                                             home + "D.s1p\" s21\r\n");
    EXPECT_EQ(RunProgram(home, runtime, {"bad.scr", "-silent"}), 1);
    EXPECT_TRUE(testenv::FileExists(home + "C.s1p"));
    EXPECT_FALSE(testenv::FileExists(home + "D.s1p"));
    // A script that cannot be read ends a silent run as well, and ran nothing.
    EXPECT_EQ(RunProgram(home, runtime, {"missing.scr", "-silent"}), 1);
}

TEST(RemoteControlRun, EchoWithoutCallbackAnswersOnTheCommandConnection) {
    const std::string home = testenv::MakeTempFolder();
    const std::string runtime = testenv::MakeTempFolder() + "run";
    QProcess zelk;
    zelk.setProcessEnvironment(ProgramEnvironment(home, runtime));
    zelk.start(ZELK_BINARY, {"-remote"});
    ASSERT_TRUE(zelk.waitForStarted(5000));
    // Without the handshake the window is found by its handle: the process id x 16.
    const std::string handle = std::to_string(zelk.processId() * 16);
    bool listening = false;
    for (int i = 0; i < 750 && !listening; ++i) {
        listening = std::filesystem::exists(runtime + "/" + handle);
        if (!listening) QThread::msleep(20);
    }
    ASSERT_TRUE(listening);
    QProcess client;
    client.setProcessEnvironment(ProgramEnvironment(home, runtime));
    client.start(ZELK_REMOTE_CLIENT,
                 {"--timeout", "30", "--window", QString::fromStdString(handle)});
    ASSERT_TRUE(client.waitForStarted(5000));
    client.write("255 1234\n255 -1\n");
    client.closeWriteChannel();
    ASSERT_TRUE(client.waitForFinished(60000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    EXPECT_EQ(client.readAllStandardOutput().toStdString(), "0x000100FF 1234\n0x000100FF -1\n");
    ::kill(static_cast<pid_t>(zelk.processId()), SIGTERM);
    EXPECT_TRUE(zelk.waitForFinished(10000));
}

TEST(RemoteControlRun, NothingListensOutsideRemoteMode) {
    const std::string home = testenv::MakeTempFolder();
    const std::string runtime = testenv::MakeTempFolder() + "run";
    testenv::WriteFile(home + "Debug.txt", "DebugLevel=0\r\n");
    QProcess zelk;
    zelk.setProcessEnvironment(ProgramEnvironment(home, runtime));
    zelk.start(ZELK_BINARY, {});
    ASSERT_TRUE(zelk.waitForStarted(5000));
    bool started = false;
    for (int i = 0; i < 750 && !started; ++i) {
        started =
            testenv::ReadFile(home + "Debug.txt").find("Data initialized") != std::string::npos;
        if (!started) QThread::msleep(20);
    }
    ASSERT_TRUE(started);
    // Let the event loop run a moment: no socket appears.
    QThread::msleep(200);
    EXPECT_FALSE(std::filesystem::exists(runtime) && !std::filesystem::is_empty(runtime));
    ::kill(static_cast<pid_t>(zelk.processId()), SIGTERM);
    EXPECT_TRUE(zelk.waitForFinished(10000));
}

} // namespace
