/*
 * Runs callbacks at fixed intervals, each timer on a thread of its own. Starting a timer creates
 * the thread and files it in a locked registry under a new id; the thread then alternates between
 * sleeping to a deadline and calling back. Killing takes the timer out of the registry, raises its
 * Stop flag and joins the thread.
 */
#include "platform/periodic_timer.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

int64_t MonotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

void SleepUntil(int64_t deadline) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline / kNsPerSecond);
    ts.tv_nsec = static_cast<long>(deadline % kNsPerSecond);
    // The deadline is absolute, so a sleep cut short by a signal resumes with the same ts and does
    // not drift.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

struct Timer {
    int64_t Period = 0;
    PeriodicCallback Callback;
    std::atomic<bool> Stop{false};
    std::thread Thread;
};

struct Registry {
    std::mutex Lock;
    std::map<int, std::shared_ptr<Timer>> Timers;
    int NextId = 0;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::atomic<bool> lastRealTime{false};

// The first grid point after now; grid points are start + k x period, k >= 1.
int64_t NextGridPoint(int64_t start, int64_t period, int64_t previous, int64_t now) {
    // With start 0, period 10, previous 20 and now 47, next would be 30, already past; k = 47 / 10
    // + 1 = 5 gives 50 and skips 30 and 40.
    int64_t next = previous + period;
    if (next > now) return next;
    const int64_t k = (now - start) / period + 1;
    return start + k * period;
}

void Run(Timer* t, int64_t start) {
    int64_t deadline = start + t->Period;
    while (!t->Stop.load(std::memory_order_acquire)) {
        SleepUntil(deadline);
        // A kill during the sleep is seen here, before the callback; the join lasts up to the rest
        // of that sleep.
        if (t->Stop.load(std::memory_order_acquire)) break;
        t->Callback(deadline);
        deadline = NextGridPoint(start, t->Period, deadline, MonotonicNow());
    }
}

thread_local bool onTimerThread = false;

} // namespace

int StartPeriodicTimer(int64_t periodNs, PeriodicCallback callback) {
    if (periodNs <= 0 || !callback) return -1;
    auto t = std::make_shared<Timer>();
    t->Period = periodNs;
    t->Callback = std::move(callback);
    const int64_t start = MonotonicNow();
    Timer* raw = t.get();
    try {
        t->Thread = std::thread([raw, start] {
            onTimerThread = true;
            sched_param p{};
            p.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
            lastRealTime.store(pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0);
            Run(raw, start);
        });
    } catch (const std::system_error&) {
        return -1;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.Lock);
    const int id = r.NextId++;
    r.Timers.emplace(id, std::move(t));
    return id;
}

bool KillPeriodicTimer(int id) {
    // Refused on the thread of whichever timer: a thread cannot join itself, and two callbacks
    // killing each other would wait forever.
    if (onTimerThread) return false;
    std::shared_ptr<Timer> t;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> g(r.Lock);
        auto it = r.Timers.find(id);
        if (it == r.Timers.end()) return false;
        t = std::move(it->second);
        r.Timers.erase(it);
    }
    // The lock is released before the join, since a callback may be waiting for it in
    // PeriodicTimerRunning. t keeps the Timer alive until its thread, which holds a bare pointer,
    // has ended.
    t->Stop.store(true, std::memory_order_release);
    if (t->Thread.joinable()) t->Thread.join();
    return true;
}

bool PeriodicTimerRunning(int id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.Lock);
    return r.Timers.count(id) != 0;
}

bool PeriodicTimerRealTime() {
    return lastRealTime.load();
}

} // namespace platform
