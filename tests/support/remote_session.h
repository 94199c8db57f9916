#pragma once
// The reference client in front of zelk in remote mode, started through sim-home, driven one
// line at a time. For the whole-program tests that run under tests/support/with-sim.

#include "tests/support/sim_home_process.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace testenv {

// The reference client with zelk behind it, one line at a time: every command's reply is
// read before the next line goes out, so that the device file can change in between.
class RemoteSession {
public:
    // zelkOptions follow "-silent" ("-debug": a failed command does not end the program).
    RemoteSession(const std::string& home,
                  const std::vector<std::pair<const char*, std::string>>& simOptions,
                  const QStringList& zelkOptions = {}) {
        started_ = StartInSimHome(client_, home, RemoteClientCommand("60", "-silent") + zelkOptions,
                                  simOptions);
    }
    ~RemoteSession() {
        if (client_.state() != QProcess::NotRunning) {
            client_.kill();
            client_.waitForFinished(5000);
        }
    }
    bool started() const { return started_; }

    // Sends one client line and returns the replies it gets (count of them), "" for each
    // that did not come.
    std::vector<std::string> Send(const std::string& line, size_t count = 1) {
        client_.write((line + "\n").c_str());
        std::vector<std::string> replies;
        while (replies.size() < count) {
            const std::string r = NextReply();
            if (r.empty()) break;
            replies.push_back(r);
        }
        replies.resize(count);
        return replies;
    }
    // One command that must succeed (status 0).
    void Expect(const std::string& line) {
        EXPECT_EQ(Send(line)[0], "0x00010000 0") << line << log();
    }
    // The write and read file names: the client sends one command per character and shows
    // the last reply.
    void WriteFileName(const std::string& name) {
        ASSERT_EQ(Send("writefile " + name)[0], "0x00010000 0") << name << log();
    }
    void ReadFileName(const std::string& name) {
        ASSERT_EQ(Send("readfile " + name)[0], "0x00010000 0") << name << log();
    }
    // Command 0, the exit reply, and the end of client and program.
    void Exit() {
        EXPECT_EQ(Send("0")[0], "0x00010000 1") << log();
        client_.closeWriteChannel();
        ASSERT_TRUE(client_.waitForFinished(60000));
        EXPECT_EQ(client_.exitCode(), 0) << client_.readAllStandardError().toStdString();
    }

private:
    std::string NextReply() {
        QElapsedTimer guard; // against a hang only
        guard.start();
        while (guard.elapsed() < 90000) {
            while (client_.canReadLine()) {
                const std::string l = client_.readLine().trimmed().toStdString();
                lines_ += l + "\n";
                if (l.rfind("0x", 0) == 0) return l;
            }
            if (client_.state() == QProcess::NotRunning) return {};
            client_.waitForReadyRead(500);
        }
        return {};
    }
    std::string log() const { return "\nclient output so far:\n" + lines_; }

    QProcess client_;
    bool started_ = false;
    std::string lines_;
};

} // namespace testenv
