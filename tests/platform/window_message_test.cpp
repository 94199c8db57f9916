/*
 * Exercises delivery of window messages as Qt events, the nanosecond counter and the choice of the
 * program folder. Receiver notes what its event handler is given: a posted message reaches it when
 * processEvents runs, a sent one before sendMessage returns. Buffers travel inside the event and
 * are either taken by the handler or freed with it. The folder test works on the process
 * environment, which other code in the same process also sees.
 */
#include "platform/perf_counter.h"
#include "platform/program_folder.h"
#include "platform/window_message.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

using platform::WindowMessageEvent;

class Receiver : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != WindowMessageEvent::eventType()) return QObject::event(e);
        auto* m = static_cast<WindowMessageEvent*>(e);
        msgs.push_back(m->msg());
        wparams.push_back(m->wParam());
        lparams.push_back(m->lParam());
        if (takeBuffers && m->hasBuffer()) taken.push_back(m->takeBuffer());
        // The send test expects this number back from sendMessage, so the result has to travel
        // from the handler to the caller.
        m->result = 77;
        return true;
    }
    bool takeBuffers = true;
    std::vector<unsigned> msgs;
    std::vector<platform::WPARAM> wparams;
    std::vector<platform::LPARAM> lparams;
    std::vector<std::vector<uint8_t>> taken;
};

TEST(WindowMessage, PostedFromAnotherThreadArriveInOrderWithTheirBuffers) {
    Receiver r;
    std::thread t([&] {
        for (unsigned i = 0; i < 5; ++i)
            platform::postMessage(&r, platform::WM_USER + 4, i, -static_cast<int>(i),
                                  std::vector<uint8_t>(16, static_cast<uint8_t>(i)));
    });
    // After the join the five posts are in the queue, so one processEvents call on the receiver's
    // thread delivers them.
    t.join();
    QCoreApplication::processEvents();
    ASSERT_EQ(r.msgs.size(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(r.msgs[i], platform::WM_USER + 4);
        EXPECT_EQ(r.wparams[i], i);
        EXPECT_EQ(r.lparams[i], -static_cast<int>(i));
        ASSERT_EQ(r.taken[i].size(), 16u);
        EXPECT_EQ(r.taken[i][0], i);
    }
    EXPECT_FALSE(platform::postMessage(nullptr, 1, 0, 0));
}

TEST(WindowMessage, BufferOfADeletedTargetIsFreedWithTheEvent) {
    // Run under AddressSanitizer this catches a leak or a double free.
    auto* r = new Receiver;
    // The event is still queued when its target dies, so no handler takes the 1024 bytes.
    platform::postMessage(r, platform::WM_USER + 5, 0, 0, std::vector<uint8_t>(1024, 1));
    delete r;
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST(WindowMessage, SendDeliversAtOnceAndReturnsTheResult) {
    Receiver r;
    EXPECT_EQ(platform::sendMessage(&r, platform::WM_USER, 1, 2), 77);
    ASSERT_EQ(r.msgs.size(), 1u);
}

TEST(PerfCounter, MonotonicNanoseconds) {
    EXPECT_EQ(platform::QueryPerformanceFrequency(), 1000000000);
    const int64_t a = platform::QueryPerformanceCounter();
    const int64_t b = platform::QueryPerformanceCounter();
    // Two readings may fall on the same tick, so equality is allowed.
    EXPECT_GE(b, a);
}

TEST(ProgramFolder, FromZelkHomeWithTrailingSlash) {
    const char* saved = std::getenv("ZELK_HOME");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    const std::string keep = saved ? saved : "";
    setenv("ZELK_HOME", "/tmp/some-folder", 1);
    EXPECT_EQ(platform::ProgramFolder(), "/tmp/some-folder/");
    setenv("ZELK_HOME", "", 1);
    // The test binary's folder is writable here, so it becomes the program folder.
    const std::string exeDir = platform::ExecutablePath().substr(
        0, platform::ExecutablePath().rfind('/') + 1);
    EXPECT_EQ(platform::ProgramFolder(), exeDir);
    setenv("ZELK_HOME", keep.c_str(), 1);
}

} // namespace
