#pragma once
// The real program run headless in a program folder of its own, for the whole-program tests:
// started with the first start's notices answered, ended by SIGTERM (which closes the main
// window, so its close handlers run).

#include "tests/support/test_env.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <functional>
#include <iostream>
#include <string>

namespace testenv {

class ProgramRun {
public:
    explicit ProgramRun(const std::string& home, QStringList args = {},
                        const std::string& libraryPath = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!libraryPath.empty())
            env.insert("LD_LIBRARY_PATH", QString::fromStdString(libraryPath));
        env.insert("ZELK_HOME", QString::fromStdString(home));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The first start's notices are answered without a user.
        env.insert("ZELK_UNATTENDED", "1");
        proc.setProcessEnvironment(env);
        proc.setProgram(ZELK_BINARY);
        proc.setArguments(args);
        proc.start();
        proc.waitForStarted(5000);
    }
    ~ProgramRun() {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    bool terminate() {
        ::kill(static_cast<pid_t>(proc.processId()), SIGTERM);
        const bool ended = proc.waitForFinished(30000);
        // A run that did not end cleanly leaves its own account (sanitizer reports among it).
        if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0)
            std::cerr << proc.readAllStandardError().toStdString();
        return ended;
    }
    QProcess proc;
};

// Generous: a loaded machine or a sanitizer build starts the program slowly; a met condition
// returns at once.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (cond()) return true;
        QThread::msleep(20);
    }
    return cond();
}

inline bool FileContains(const std::string& path, const std::string& text) {
    return ReadFile(path).find(text) != std::string::npos;
}

} // namespace testenv
