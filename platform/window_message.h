#pragma once
// Window messages between threads. A message is posted to a QObject (a window) as a Qt
// event carrying (msg, wParam, lParam) and, optionally, a buffer that the message owns.
// The receiving window handles it in its event() override with a switch over msg.
// A buffer travels inside the event: whoever handles the event may take it; when nobody
// does (or the target is gone before delivery) Qt deletes the event and the buffer with it,
// so every buffer is freed exactly once.

#include <QEvent>

#include <cstdint>
#include <vector>

class QObject;

namespace platform {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;

inline constexpr unsigned WM_USER = 0x0400;

class WindowMessageEvent : public QEvent {
public:
    static QEvent::Type eventType();

    WindowMessageEvent(unsigned msg, WPARAM wParam, LPARAM lParam,
                       std::vector<uint8_t> buffer = {});

    unsigned msg() const { return msg_; }
    WPARAM wParam() const { return wParam_; }
    LPARAM lParam() const { return lParam_; }

    bool hasBuffer() const { return !buffer_.empty(); }
    const std::vector<uint8_t>& buffer() const { return buffer_; }
    // Moves the buffer out of the message; the message holds none afterwards.
    std::vector<uint8_t> takeBuffer();

    // Set by a handler that dealt with the message (the message's result).
    LPARAM result = 0;

private:
    unsigned msg_;
    WPARAM wParam_;
    LPARAM lParam_;
    std::vector<uint8_t> buffer_;
};

// Posts a message to target; safe from any thread. False when target is null.
bool postMessage(QObject* target, unsigned msg, WPARAM wParam, LPARAM lParam);

// Posts a message that owns buffer (e.g. one filled capture buffer).
bool postMessage(QObject* target, unsigned msg, WPARAM wParam, LPARAM lParam,
                 std::vector<uint8_t> buffer);

// Delivers a message at once on the calling (main) thread and returns its result.
LPARAM sendMessage(QObject* target, unsigned msg, WPARAM wParam, LPARAM lParam);

// 32-bit handles of windows for code that knows a window only by a number (run-time
// libraries). WindowHandleOf gives a window its handle on first use (0 for null); the handle
// is forgotten when the window is destroyed. Handles are never reused.
uint32_t WindowHandleOf(QObject* window);
// Posts to the window with that handle, from any thread; false when no window has it.
bool postMessageToHandle(uint32_t handle, unsigned msg, WPARAM wParam, LPARAM lParam);

} // namespace platform
