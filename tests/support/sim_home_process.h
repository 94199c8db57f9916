#pragma once
// Starts a command through tests/support/sim-home in a fresh program folder: headless, with
// its own runtime folder for the remote-control sockets, and the simulator's options given.
// For the whole-program tests that run under tests/support/with-sim.

#include "tests/support/test_env.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace testenv {

// Starts sim-home HOME COMMAND... in HOME with the simulator options (name, value) added to
// the environment; True when the process started.
inline bool
StartInSimHome(QProcess& process, const std::string& home, const QStringList& command,
               const std::vector<std::pair<const char*, std::string>>& simOptions = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZELK_RUNTIME_DIR", QString::fromStdString(MakeTempFolder() + "run"));
    for (const auto& [name, value] : simOptions)
        env.insert(name, QString::fromStdString(value));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(home));
    process.start(QString(ZELK_SOURCE_DIR) + "/tests/support/sim-home",
                  QStringList{QString::fromStdString(home)} + command);
    return process.waitForStarted(5000);
}

// Prepares HOME through sim-home alone (the program's first silent run writes its settings),
// so that a test may change them before its own run. Call with ASSERT_NO_FATAL_FAILURE.
inline void PrepareSimHome(const std::string& home) {
    QProcess prepare;
    ASSERT_TRUE(StartInSimHome(prepare, home, {}));
    ASSERT_TRUE(prepare.waitForFinished(60000));
    ASSERT_EQ(prepare.exitCode(), 0) << prepare.readAllStandardError().toStdString();
}

// Replaces "key=value" of a settings file (CR LF kept). Call with ASSERT_NO_FATAL_FAILURE.
inline void SetSettingsKey(const std::string& file, const std::string& key,
                           const std::string& value) {
    std::string text = "\n" + ReadFile(file); // every key, the first too, follows a line end
    const size_t at = text.find("\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    const size_t end = text.find('\r', at + 1);
    text.replace(at + 1, end - at - 1, key + "=" + value);
    WriteFile(file, text.substr(1));
}

// The reference client in front of zelk in remote mode (zelk's own options follow "-remote").
inline QStringList RemoteClientCommand(const QString& timeoutS, const QString& zelkOption) {
    return {ZELK_REMOTE_CLIENT, "--timeout", timeoutS, "--", ZELK_BINARY, "-remote", zelkOption};
}

} // namespace testenv
