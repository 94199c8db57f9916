/*
 * Checks that a blocking wait still serves the Qt event loop, lasts as long as asked and uses
 * little processor time. Timers and queued calls are posted to the application object before the
 * wait, and flags they set are read after it. The tests therefore need a running QCoreApplication.
 */
#include "core/message_wait.h"
#include "engine/timing_conversions.h"
#include "platform/perf_counter.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// Counts the time of all threads in the process, so a busy background thread would also add to the
// figure.
double ProcessCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double ElapsedMs(int64_t since) {
    return engine::TicksToMs(platform::QueryPerformanceCounter() - since,
                             platform::QueryPerformanceFrequency());
}

TEST(WaitMs, KeepsTheEventLoopRunningWithoutSpinning) {
    bool timerFired = false, queuedRan = false;
    QTimer::singleShot(30, qApp, [&] { timerFired = true; });
    QMetaObject::invokeMethod(
        qApp, [&] { queuedRan = true; }, Qt::QueuedConnection);

    const double cpuBefore = ProcessCpuMs();
    const int64_t start = platform::QueryPerformanceCounter();
    core::WaitMs(300);
    const double elapsed = ElapsedMs(start);
    const double cpu = ProcessCpuMs() - cpuBefore;

    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(queuedRan);
    EXPECT_GT(elapsed, 300.0);
    // A loop that spins would burn about the whole 300 ms.
    EXPECT_LT(cpu, 100.0) << "processor time used while waiting";
}

// The inner wait starts at about 10 ms and ends at about 60, past the outer wait's 30.
TEST(WaitMs, NestedWaitsBothEnd) {
    bool innerDone = false;
    QTimer::singleShot(10, qApp, [&] {
        core::WaitMs(50);
        innerDone = true;
    });
    const int64_t start = platform::QueryPerformanceCounter();
    core::WaitMs(30);
    // The outer wait may only return once the inner one (running inside it) has ended.
    EXPECT_TRUE(innerDone);
    EXPECT_GT(ElapsedMs(start), 30.0);
}

TEST(WaitMs, ZeroHandlesWhatIsPending) {
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&] { ran = true; }, Qt::QueuedConnection);
    core::WaitMs(0);
    EXPECT_TRUE(ran);
}

} // namespace
