#include "platform/screen_saver.h"

#include <QCoreApplication>
#include <QString>

#ifdef ZELK_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>
#endif

namespace platform {

#ifdef ZELK_HAVE_DBUS
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// The service answers at once or not at all; a sweep start never waits long for it.
constexpr int kCallTimeoutMs = 2000;

// The session bus that the environment names now; nothing without one. The connection stays
// open under its name: the service drops an inhibition when its owner's connection closes.
bool SessionBus(QDBusConnection& bus) {
    if (!QCoreApplication::instance()) return false;
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) return false;
    const QString name = QStringLiteral("zelk-screensaver ") + address;
    bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected()) {
        // A bus that went away leaves a dead connection under the name: try once anew.
        QDBusConnection::disconnectFromBus(name);
        bus = QDBusConnection::connectToBus(address, name);
    }
    if (bus.isConnected()) return true;
    QDBusConnection::disconnectFromBus(name);
    return false;
}

bool Call(const QString& method, const QList<QVariant>& arguments, QDBusMessage& reply) {
    QDBusConnection bus(QString{});
    if (!SessionBus(bus)) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, method);
    call.setArguments(arguments);
    reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

std::optional<uint32_t> InhibitScreenSaver(const std::string& application,
                                           const std::string& reason) {
    QDBusMessage reply;
    if (!Call(QStringLiteral("Inhibit"),
              {QString::fromStdString(application), QString::fromStdString(reason)}, reply))
        return std::nullopt;
    const QList<QVariant> values = reply.arguments();
    if (values.isEmpty() || !values.front().canConvert<uint>()) return std::nullopt;
    return values.front().toUInt();
}

bool UnInhibitScreenSaver(uint32_t cookie) {
    QDBusMessage reply;
    return Call(QStringLiteral("UnInhibit"), {QVariant::fromValue<uint>(cookie)}, reply);
}

#else

std::optional<uint32_t> InhibitScreenSaver(const std::string&, const std::string&) {
    return std::nullopt;
}

bool UnInhibitScreenSaver(uint32_t) {
    return false;
}

#endif

} // namespace platform
