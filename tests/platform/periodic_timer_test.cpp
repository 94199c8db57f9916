#include "platform/periodic_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

constexpr int64_t kMs = 1'000'000;

// Collects the deadlines of the calls and lets the test wait for a number of them.
struct Calls {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<int64_t> Deadlines;

    platform::PeriodicCallback Callback() {
        return [this](int64_t d) {
            std::lock_guard<std::mutex> g(Lock);
            Deadlines.push_back(d);
            Changed.notify_all();
        };
    }
    // False when the calls do not come (a generous limit; nothing here measures time).
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> g(Lock);
        return Changed.wait_for(g, std::chrono::seconds(20), [&] { return Deadlines.size() >= n; });
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(Lock);
        return Deadlines.size();
    }
};

TEST(PeriodicTimer, CallsOnAFixedGridUntilKilled) {
    Calls calls;
    const int id = platform::StartPeriodicTimer(kMs, calls.Callback());
    ASSERT_GE(id, 0);
    EXPECT_TRUE(platform::PeriodicTimerRunning(id));
    ASSERT_TRUE(calls.WaitFor(20));
    EXPECT_TRUE(platform::KillPeriodicTimer(id));
    EXPECT_FALSE(platform::PeriodicTimerRunning(id));
    const size_t n = calls.Count();
    // Every deadline lies on the grid and later than the one before; no two come in the same
    // period (a late tick is not made up).
    std::lock_guard<std::mutex> g(calls.Lock);
    for (size_t i = 1; i < calls.Deadlines.size(); ++i) {
        const int64_t step = calls.Deadlines[i] - calls.Deadlines[i - 1];
        EXPECT_GE(step, kMs);
        EXPECT_EQ(step % kMs, 0) << "call " << i;
    }
    // Killing joined the thread: no call follows.
    EXPECT_EQ(calls.Deadlines.size(), n);
}

TEST(PeriodicTimer, RefusesBadStartsAndUnknownIds) {
    Calls calls;
    EXPECT_EQ(platform::StartPeriodicTimer(0, calls.Callback()), -1);
    EXPECT_EQ(platform::StartPeriodicTimer(-kMs, calls.Callback()), -1);
    EXPECT_EQ(platform::StartPeriodicTimer(kMs, platform::PeriodicCallback{}), -1);
    EXPECT_FALSE(platform::KillPeriodicTimer(-1));
    EXPECT_FALSE(platform::KillPeriodicTimer(123456));
    EXPECT_FALSE(platform::PeriodicTimerRunning(-1));
}

TEST(PeriodicTimer, AKillFromInsideTheCallbackIsRefusedAndTheTimerGoesOn) {
    std::atomic<int> id{-1};
    std::atomic<int> refused{0};
    Calls calls;
    auto record = calls.Callback();
    id = platform::StartPeriodicTimer(kMs, [&](int64_t d) {
        if (id.load() >= 0 && !platform::KillPeriodicTimer(id.load())) refused += 1;
        record(d);
    });
    ASSERT_GE(id.load(), 0);
    ASSERT_TRUE(calls.WaitFor(5));
    EXPECT_TRUE(platform::PeriodicTimerRunning(id.load()));
    EXPECT_TRUE(platform::KillPeriodicTimer(id.load()));
    EXPECT_GE(refused.load(), 1);
}

TEST(PeriodicTimer, TwoTimersRunAndStopIndependently) {
    Calls a, b;
    const int ia = platform::StartPeriodicTimer(kMs, a.Callback());
    const int ib = platform::StartPeriodicTimer(2 * kMs, b.Callback());
    ASSERT_GE(ia, 0);
    ASSERT_GE(ib, 0);
    EXPECT_NE(ia, ib);
    ASSERT_TRUE(a.WaitFor(3));
    EXPECT_TRUE(platform::KillPeriodicTimer(ia));
    const size_t before = b.Count();
    ASSERT_TRUE(b.WaitFor(before + 2));
    EXPECT_TRUE(platform::KillPeriodicTimer(ib));
    EXPECT_FALSE(platform::KillPeriodicTimer(ia));
}

} // namespace
