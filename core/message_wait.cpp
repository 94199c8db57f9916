#include "core/message_wait.h"

#include "core/program_state.h"
#include "platform/perf_counter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace core {

void WaitMs(int ms) {
    if (ms <= 0) {
        // Nothing to wait for: what is pending is handled once.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        return;
    }
    const int64_t start = platform::QueryPerformanceCounter();
    const int64_t frequency = platform::QueryPerformanceFrequency();
    for (;;) {
        const double elapsed = TicksToMs(platform::QueryPerformanceCounter() - start, frequency);
        if (elapsed > ms) return;
        const int remaining = std::max(1, static_cast<int>(std::ceil(ms - elapsed)));
        if (!QCoreApplication::instance()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(remaining));
            continue;
        }
        // A local event loop sleeps in the event dispatcher until an event or the timer
        // comes; it never spins.
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(remaining);
        loop.exec();
    }
}

} // namespace core
