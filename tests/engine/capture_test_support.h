#pragma once
// A window that collects the messages of capture threads, for the capture tests.

#include "core/message_wait.h"
#include "platform/window_message.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace capturetest {

struct Received {
    unsigned msg;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
    std::vector<uint8_t> buffer;
};

class MessageWindow : public QObject {
public:
    std::vector<Received> messages;
    std::function<void(const Received&)> onMessage;

    bool event(QEvent* e) override {
        if (e->type() != platform::WindowMessageEvent::eventType()) return QObject::event(e);
        auto* m = static_cast<platform::WindowMessageEvent*>(e);
        messages.push_back({m->msg(), m->wParam(), m->lParam(), m->takeBuffer()});
        if (onMessage) onMessage(messages.back());
        return true;
    }

    size_t Count(unsigned msg) const {
        size_t n = 0;
        for (const auto& r : messages)
            n += r.msg == msg;
        return n;
    }

    // Handles events until pred holds; False when it still does not after a generous while
    // (a guard against a hang, not a timing requirement).
    template <class Pred> bool WaitFor(Pred pred, int guardMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            core::WaitMs(1);
        }
        return true;
    }
};

} // namespace capturetest
