#pragma once
// Thread priorities of worker threads. Linux gives an unprivileged process no way to raise a
// thread above the others, so only the lower priorities act:
//   Idle            -> the thread runs under SCHED_IDLE (only when nothing else wants the CPU);
//   Lowest, Lower   -> a positive nice value of that thread alone (10, 5);
//   Normal          -> the thread stays as it was started.

namespace platform {

enum class ThreadPriority { Idle, Lowest, Lower, Normal };

// Applies a priority to the calling thread. False when the system refused it (the thread then
// runs on at its old priority).
bool SetCurrentThreadPriority(ThreadPriority priority);

// The nice value that priority gives a thread (0 for Normal and Idle).
int NiceValueOf(ThreadPriority priority);

} // namespace platform
