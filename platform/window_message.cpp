#include "platform/window_message.h"

#include <QCoreApplication>
#include <QObject>

namespace platform {

QEvent::Type WindowMessageEvent::eventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

WindowMessageEvent::WindowMessageEvent(unsigned msg, WPARAM wParam, LPARAM lParam,
                                       std::vector<uint8_t> buffer)
    : QEvent(eventType()), msg_(msg), wParam_(wParam), lParam_(lParam),
      buffer_(std::move(buffer)) {}

std::vector<uint8_t> WindowMessageEvent::takeBuffer() {
    std::vector<uint8_t> out;
    out.swap(buffer_);
    return out;
}

bool postMessage(QObject* target, unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (!target) return false;
    QCoreApplication::postEvent(target, new WindowMessageEvent(msg, wParam, lParam));
    return true;
}

bool postMessage(QObject* target, unsigned msg, WPARAM wParam, LPARAM lParam,
                 std::vector<uint8_t> buffer) {
    if (!target) return false;
    QCoreApplication::postEvent(target,
                                new WindowMessageEvent(msg, wParam, lParam, std::move(buffer)));
    return true;
}

LPARAM sendMessage(QObject* target, unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (!target) return 0;
    WindowMessageEvent ev(msg, wParam, lParam);
    QCoreApplication::sendEvent(target, &ev);
    return ev.result;
}

} // namespace platform
