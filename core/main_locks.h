#pragma once
// The three locks of the main window's unit, created before any window exists and kept until
// the program ends, and the counters they guard.

#include <chrono>
#include <mutex>

namespace core {

// CaptureLock guards the capture start/stop state and the Brix USB thread's state,
// DiskWriteLock the count of running disk writers (DiskWritersActive), PostProcessLock the
// count of running post-processing threads.
struct MainLocks {
    std::mutex CaptureLock;
    std::mutex DiskWriteLock;
    std::mutex PostProcessLock;
    int DiskWritersActive = 0; // only under DiskWriteLock
    int PostThreadsActive = 0; // only under PostProcessLock
};

MainLocks& mainLocks();

// DiskWritersActive read under its lock.
int DiskWritersActive();

// Waits until no disk writer runs, at most `limit`; True when none runs any more. The program
// calls it after its last window is gone, so a file chosen just before the exit is written
// whole and no writer outlives the data it reports to.
bool WaitForDiskWriters(std::chrono::milliseconds limit);

// PostThreadsActive read under its lock.
int PostThreadsActive();

} // namespace core
