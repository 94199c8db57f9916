// The private PulseAudio daemon of the tests, as a fixture helper and as the with-pulse
// script: it comes up with the sources asked for, and leaves nothing behind.
#include "tests/support/private_pulse.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace {

// An absolute path into the source tree, so the tests do not depend on the folder they are run
// from.
const QString kWithPulse = QStringLiteral(ZELK_SOURCE_DIR "/tests/support/with-pulse");

TEST(PrivatePulse, StartsWithTheMonitorFirstAndCleansUp) {
    // A value that leads nowhere, set only so that the test can see it replaced by Start and put
    // back at the end.
    setenv("PULSE_SERVER", "unix:/nonexistent/before", 1);
    std::string folder;
    {
        testenv::PrivatePulse pulse;
        ASSERT_TRUE(pulse.Start({{"one", "First Source", 1, 8000}, {"two", "Second", 2, 96000}}))
            << pulse.Error();
        EXPECT_TRUE(pulse.Running());
        folder = pulse.Folder();
        // The folder's name ends with a slash, so file names are appended to it directly.
        EXPECT_EQ(std::string(std::getenv("PULSE_SERVER")), "unix:" + folder + "native");
        int code = -1;
        pulse.Pactl({"list", "sources", "short"}, &code);
        EXPECT_EQ(code, 0);
        const std::string list = pulse.Pactl({"list", "sources", "short"});
        const auto monitor = list.find("zelk_out.monitor");
        const auto one = list.find("one\tmodule-null-source.c\ts16le 1ch 8000Hz");
        const auto two = list.find("two\tmodule-null-source.c\ts16le 2ch 96000Hz");
        ASSERT_NE(monitor, std::string::npos) << list;
        ASSERT_NE(one, std::string::npos) << list;
        ASSERT_NE(two, std::string::npos) << list;
        // Positions in the listing stand for the order in the daemon: the monitor of the output
        // comes before the sources asked for, and those keep the order in which they were given.
        EXPECT_LT(monitor, one);
        EXPECT_LT(one, two);
        EXPECT_NE(pulse.Pactl({"list", "sources"}).find("Description: First Source"),
                  std::string::npos);
        // Stopping twice is harmless; the destructor stops a third time.
        pulse.Stop();
        EXPECT_FALSE(pulse.Running());
        pulse.Stop();
    }
    // Checked outside the block because the destructor has to have run. The name was copied
    // before, as the object is gone by now.
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(std::string(std::getenv("PULSE_SERVER")), "unix:/nonexistent/before");
    unsetenv("PULSE_SERVER");
}

TEST(WithPulse, RunsTheCommandAgainstItsOwnDaemonAndPassesItsStatusOn) {
    struct Case {
        QStringList args;
        int status;
        const char* output; // must appear in the output
    };
    const Case cases[] = {
        {{"pactl", "list", "sources", "short"}, 0, "codec\tmodule-null-source.c\ts16le 2ch"},
        {{"pactl", "list", "sources", "short"}, 0, "mic\tmodule-null-source.c\ts16le 1ch"},
        {{"--source", "x=Only Source:1:22050", "--", "pactl", "list", "sources"},
         0,
         "Description: Only Source"},
        {{"sh", "-c", "echo \"$PULSE_SINK\"; exit 3"}, 3, "zelk_out"},
    };
    // Each case checks both what the command printed and its exit status; the last one ends with 3
    // to show that a failure is passed on unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess p;
        p.start(kWithPulse, c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const std::string out = p.readAllStandardOutput().toStdString();
        EXPECT_EQ(p.exitCode(), c.status) << p.readAllStandardError().toStdString();
        EXPECT_NE(out.find(c.output), std::string::npos) << out;
    }
}

TEST(WithPulse, RemovesItsFolderAndStopsItsDaemon) {
    QProcess p;
    // The ids are printed first and pactl runs last, so the exit status is that of pactl, and 0
    // means that the daemon did answer.
    p.start(kWithPulse,
            {"sh", "-c", "echo \"$ZELK_PULSE_PID $ZELK_PULSE_DIR\"; pactl info >/dev/null"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput().trimmed()).split(' ');
    ASSERT_EQ(out.size(), 2);
    const pid_t daemon = out[0].toInt();
    const std::string folder = out[1].toStdString();
    // toInt gives 0 for text that is no number. That must not reach kill below, where 0 stands for
    // the test's own process group and the call would succeed.
    ASSERT_GT(daemon, 0);
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(std::filesystem::exists(folder));
    // The daemon was the script's child and has been waited for: no such process now.
    EXPECT_EQ(::kill(daemon, 0), -1);
    // Signal 0 only asks whether the process exists. ESRCH rules out that it exists but belongs to
    // someone else, and a process not yet waited for would still be found.
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
