#include "core/main_locks.h"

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

int PostThreadsActive() {
    MainLocks& l = mainLocks();
    const std::lock_guard<std::mutex> guard(l.PostProcessLock);
    return l.PostThreadsActive;
}

} // namespace core
