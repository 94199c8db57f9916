// A private session bus for tests (dbus-daemon with a session configuration of its own: its own
// socket in a temporary folder, no service activation), and a stand-in of the desktop's
// screen-saver service (org.freedesktop.ScreenSaver) that answers on it from a thread of its
// own, as the real service answers from another program.
#pragma once

#ifdef ZELK_HAVE_DBUS

#include "tests/support/test_env.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testenv {

// Answers Inhibit with cookies 41, 42, ... and UnInhibit with nothing; records every call as
// "Inhibit <application>|<reason>" or "UnInhibit <cookie>".
class ScreenSaverStandIn : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QList<QVariant> args = message.arguments();
        std::lock_guard<std::mutex> lock(mutex_);
        if (message.member() == QLatin1String("Inhibit") && args.size() == 2) {
            calls_.push_back("Inhibit " + args[0].toString().toStdString() + "|" +
                             args[1].toString().toStdString());
            connection.send(message.createReply(QVariant::fromValue<uint>(next_++)));
            return true;
        }
        if (message.member() == QLatin1String("UnInhibit") && args.size() == 1) {
            calls_.push_back("UnInhibit " + std::to_string(args[0].toUInt()));
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    QString introspect(const QString&) const override { return {}; }

    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    uint next_ = 41;
};

class PrivateSessionBus {
public:
    // Starts the daemon; Address() is empty when it did not start.
    PrivateSessionBus() {
        const std::string folder = MakeTempFolder();
        const std::string config = folder + "session.conf";
        WriteFile(config,
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                  "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig>\n"
                  "  <type>session</type>\n"
                  "  <listen>unix:path=" +
                      folder +
                      "bus</listen>\n"
                      "  <auth>EXTERNAL</auth>\n"
                      "  <policy context=\"default\">\n"
                      "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                      "    <allow eavesdrop=\"true\"/>\n"
                      "    <allow own=\"*\"/>\n"
                      "  </policy>\n"
                      "</busconfig>\n");
        daemon_.start("dbus-daemon", {QString::fromStdString("--config-file=" + config), "--nofork",
                                      "--nopidfile", "--print-address=1"});
        if (!daemon_.waitForStarted(5000)) return;
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
        }
        address_ = daemon_.readLine().trimmed().toStdString();
    }

    ~PrivateSessionBus() {
        if (standIn_) {
            QDBusConnection::disconnectFromBus(kStandInConnection);
            thread_.quit();
            thread_.wait();
            standIn_.reset();
        }
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(3000)) {
                daemon_.kill();
                daemon_.waitForFinished(3000);
            }
        }
    }

    const std::string& Address() const { return address_; }

    // Puts the screen-saver stand-in on the bus; False when it could not be registered.
    bool StartScreenSaverService() {
        if (address_.empty()) return false;
        standIn_ = std::make_unique<ScreenSaverStandIn>();
        thread_.start();
        standIn_->moveToThread(&thread_);
        QDBusConnection bus =
            QDBusConnection::connectToBus(QString::fromStdString(address_), kStandInConnection);
        return bus.isConnected() &&
               bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")) &&
               bus.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                         standIn_.get());
    }

    std::vector<std::string> ScreenSaverCalls() const {
        return standIn_ ? standIn_->Calls() : std::vector<std::string>{};
    }

private:
    inline static const QString kStandInConnection = QStringLiteral("zelk-test-screensaver");
    QProcess daemon_;
    std::string address_;
    QThread thread_;
    std::unique_ptr<ScreenSaverStandIn> standIn_;
};

// Sets DBUS_SESSION_BUS_ADDRESS (empty: unsets it) for a scope and puts the old value back.
class ScopedSessionBusAddress {
public:
    explicit ScopedSessionBusAddress(const std::string& address) {
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            had_ = true;
            old_ = old;
        }
        if (address.empty())
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~ScopedSessionBusAddress() {
        if (had_)
            setenv("DBUS_SESSION_BUS_ADDRESS", old_.c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    bool had_ = false;
    std::string old_;
};

} // namespace testenv

#endif
