/*
 * Hands out one shared set of locks and reads its two counters, each under its own mutex. The exit
 * path can wait for disk writers by polling that count.
 */
#include "core/main_locks.h"

#include <thread>

namespace core {

MainLocks& mainLocks() {
    static MainLocks locks;
    return locks;
}

int DiskWritersActive() {
    MainLocks& l = mainLocks();
    const std::lock_guard<std::mutex> guard(l.DiskWriteLock);
    return l.DiskWritersActive;
}

bool WaitForDiskWriters(std::chrono::milliseconds limit) {
    // The writers only count themselves (they signal nothing), so the count is polled.
    const auto end = std::chrono::steady_clock::now() + limit;
    // Each poll takes DiskWriteLock only briefly, so a writer can still count itself out between
    // polls. The count is tested before the time, so a zero limit succeeds when nothing runs.
    while (DiskWritersActive() > 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int PostThreadsActive() {
    MainLocks& l = mainLocks();
    const std::lock_guard<std::mutex> guard(l.PostProcessLock);
    return l.PostThreadsActive;
}

} // namespace core
