/*
 * Turns logind's sleep signal into window messages: the constructor connects PrepareForSleep to
 * the system bus, and each signal then posts one message to target_. Without ZELK_HAVE_DBUS, or
 * when the bus is not connected, watching_ stays false.
 */
#include "platform/power_notification.h"

#include "platform/window_message.h"

#ifdef ZELK_HAVE_DBUS
#include <QDBusConnection>
#endif

namespace platform {

PowerNotifier::PowerNotifier(QObject* target) : QObject(target), target_(target) {
#ifdef ZELK_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        watching_ = bus.connect(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
            this, SLOT(PrepareForSleep(bool)));
#endif
}

void PowerNotifier::PrepareForSleep(bool goingToSleep) {
    postMessage(target_, WM_POWERBROADCAST, static_cast<WPARAM>(PowerEventForSleep(goingToSleep)),
                0);
}

} // namespace platform
