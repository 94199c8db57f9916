// The whole program under remote control: the reference client starts it, receives the
// handshake and the replies; scripts given on the command line run unattended and end the
// program under -silent; nothing listens outside remote mode.
#include "tests/support/test_env.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace {

// unattended: every question and message box is answered without a user; without it a window
// that waits for one stops the run.
QProcessEnvironment ProgramEnvironment(const std::string& home, const std::string& runtime,
                                       bool unattended = true) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZELK_HOME", QString::fromStdString(home));
    env.insert("ZELK_RUNTIME_DIR", QString::fromStdString(runtime));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (unattended)
        env.insert("ZELK_UNATTENDED", "1");
    else
        env.remove("ZELK_UNATTENDED");
    return env;
}

struct ClientRun {
    int exitCode = -1;
    std::vector<std::string> out;
    std::string err;
};

// Runs the reference client with the program after "--" and input on its standard input.
ClientRun RunClient(const std::string& home, const std::string& runtime,
                    const QStringList& zelkArgs, const std::string& input, bool unattended = true) {
    QProcess client;
    client.setProcessEnvironment(ProgramEnvironment(home, runtime, unattended));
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

// Imports through command 22: a two-port file written by scikit-rf and a one-port file of a
// listed sweep answer 0 with nothing left waiting for a user; a malformed file answers 1 and
// leaves the data as they were. The two-port file comes back unchanged through the program's
// writer (to its seven decimals), read by scikit-rf again.
TEST(RemoteControlRun, ImportsDataFilesAndRefusesAMalformedOne) {
    const std::string home = testenv::MakeTempFolder();
    const std::string runtime = testenv::MakeTempFolder() + "run";
    testenv::WriteFile(home + "make.py", R"PY(
import sys
import numpy
numpy.complex = complex
import skrf
f = skrf.Frequency(1, 100, 11, 'mhz')
s = numpy.zeros((11, 2, 2), dtype=complex)
for p in range(11):
    for i in range(2):
        for j in range(2):
            s[p, i, j] = (0.1 + 0.2 * i + 0.05 * j + 0.01 * p) * numpy.exp(-0.3j * p * (i + j + 1))
skrf.Network(frequency=f, s=s, name='dut').write_touchstone('dut', dir=sys.argv[1])
if len(sys.argv) > 2:
    a = skrf.Network(sys.argv[1] + 'dut.s2p')
    for name in sys.argv[2:]:
        b = skrf.Network(name)
        if b.s.shape != a.s.shape or numpy.max(numpy.abs(b.f - a.f)) > 1 or \
                numpy.max(numpy.abs(b.s - a.s)) > 1e-7:
            print(name, 'differs from the scikit-rf file'); sys.exit(1)
)PY");
    const std::string py = std::string(testenv::kPython) + " " + home + "make.py " + home;
    ASSERT_EQ(std::system((py + " > " + home + "make.log 2>&1").c_str()), 0)
        << testenv::ReadFile(home + "make.log");
    // A listed sweep of two segments, 1 to 4 MHz and 10 to 30 MHz.
    std::string list = "! ListType=List\r\n# MHZ S RI R 50\r\n";
    for (const char* mhz : {"1", "2", "3", "4", "10", "20", "30"})
        list += std::string(mhz) + " 0.5 -0.25\r\n";
    testenv::WriteFile(home + "list.s1p", list);
    testenv::WriteFile(home + "bad.s2p", "# MHz S RI R 50\r\n1 0.1 0 0.2 0 0.3 0 0.4 0\r\n"
                                         "2 0.1 0 x 0 0.3 0 0.4 0\r\n");

    // The first start's notices are answered in a run of its own; the imports then run with
    // no answers at hand: a window waiting for one would leave a reply missing.
    ASSERT_EQ(RunClient(home, runtime, {"-remote", "-silent"}, "0\n").exitCode, 0);
    const ClientRun good = RunClient(home, runtime, {"-remote", "-silent"},
                                     "readfile " + home +
                                         "dut.s2p\n"
                                         "22 0x20\n"
                                         "writefile " +
                                         home +
                                         "a.s2p\n"
                                         "4\n"
                                         "readfile " +
                                         home +
                                         "list.s1p\n"
                                         "22 0x11\n"
                                         "writefile " +
                                         home +
                                         "list out.s1p\n"
                                         "5 1\n"
                                         "0\n",
                                     false);
    EXPECT_EQ(good.exitCode, 0) << good.err;
    ASSERT_EQ(good.out.size(), 10u) << good.err;
    for (const size_t reply : {2u, 4u, 6u, 8u})
        EXPECT_EQ(good.out[reply], "0x00010000 0") << reply;
    const auto listed = testenv::ReadLines(home + "list out.s1p");
    ASSERT_EQ(listed.size(), 9u);
    EXPECT_EQ(listed[0], "! ListType=List");
    EXPECT_EQ(listed[1], "# MHZ S RI R 50");

    const ClientRun bad = RunClient(home, runtime, {"-remote"},
                                    "readfile " + home +
                                        "dut.s2p\n"
                                        "22 0x20\n"
                                        "readfile " +
                                        home +
                                        "bad.s2p\n"
                                        "22 0x20\n"
                                        "writefile " +
                                        home +
                                        "b.s2p\n"
                                        "4\n"
                                        "0\n");
    EXPECT_EQ(bad.exitCode, 0) << bad.err;
    ASSERT_EQ(bad.out.size(), 8u) << bad.err;
    EXPECT_EQ(bad.out[2], "0x00010000 0");
    EXPECT_EQ(bad.out[4], "0x00020000 0");
    EXPECT_EQ(bad.out[6], "0x00010000 0");
    EXPECT_EQ(
        std::system(
            (py + " " + home + "a.s2p " + home + "b.s2p > " + home + "check.log 2>&1").c_str()),
        0)
        << testenv::ReadFile(home + "check.log");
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
