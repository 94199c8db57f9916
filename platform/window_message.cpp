/*
 * Carries window-style messages over Qt events, as a WindowMessageEvent with a number, two
 * parameters and an optional byte buffer. Posting queues the event and returns, while sending runs
 * the handler before it returns and brings back its result. A table behind a mutex also gives
 * windows numeric handles, so that a message can be posted to a number whose window may be gone.
 */
#include "platform/window_message.h"

#include <QCoreApplication>
#include <QObject>

#include <map>
#include <mutex>

namespace platform {

QEvent::Type WindowMessageEvent::eventType() {
    // Registered once, on first use; a second registration would give a number that receivers do
    // not compare with.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

WindowMessageEvent::WindowMessageEvent(unsigned msg, WPARAM wParam, LPARAM lParam,
                                       std::vector<uint8_t> buffer)
    : QEvent(eventType()), msg_(msg), wParam_(wParam), lParam_(lParam), buffer_(std::move(buffer)) {
}

std::vector<uint8_t> WindowMessageEvent::takeBuffer() {
    std::vector<uint8_t> out;
    // The swap leaves the event without its bytes, so a second call returns an empty vector.
    out.swap(buffer_);
    return out;
}

bool postMessage(QObject* target, unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (!target) return false;
    // Qt's queue owns the event and deletes it after delivery, so it must come from new.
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
    // sendEvent does not take ownership, so the event can live on the stack and result is still
    // readable afterwards.
    WindowMessageEvent ev(msg, wParam, lParam);
    QCoreApplication::sendEvent(target, &ev);
    return ev.result;
}

namespace {

struct HandleTable {
    std::mutex Lock;
    std::map<uint32_t, QObject*> Windows;
    // The last handle given out; counting starts at 1, which leaves 0 to mean no window.
    uint32_t Last = 0;
};

HandleTable& handleTable() {
    static HandleTable* table = new HandleTable; // outlives every window
    return *table;
}

} // namespace

uint32_t WindowHandleOf(QObject* window) {
    if (!window) return 0;
    HandleTable& t = handleTable();
    {
        std::lock_guard<std::mutex> lock(t.Lock);
        // A window that already has a handle gets the same one again.
        for (const auto& [handle, w] : t.Windows)
            if (w == window) return handle;
    }
    uint32_t handle = 0;
    {
        std::lock_guard<std::mutex> lock(t.Lock);
        handle = ++t.Last;
        t.Windows[handle] = window;
    }
    // The entry goes when the window is destroyed, and its number is not handed to the next
    // window: if 3 was the last, the next gets 4 and posting to 3 returns false.
    QObject::connect(window, &QObject::destroyed, [handle] {
        HandleTable& table = handleTable();
        std::lock_guard<std::mutex> lock(table.Lock);
        table.Windows.erase(handle);
    });
    return handle;
}

bool postMessageToHandle(uint32_t handle, unsigned msg, WPARAM wParam, LPARAM lParam) {
    HandleTable& t = handleTable();
    // The lock is held while posting: the window cannot be destroyed meanwhile.
    std::lock_guard<std::mutex> lock(t.Lock);
    // Handle 0 is not found either, so the result for a null window can be passed in and gives
    // false.
    const auto it = t.Windows.find(handle);
    if (it == t.Windows.end()) return false;
    QCoreApplication::postEvent(it->second, new WindowMessageEvent(msg, wParam, lParam));
    return true;
}

} // namespace platform
