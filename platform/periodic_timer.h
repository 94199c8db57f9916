#pragma once
// The periodic timer behind the 1 ms sweep timer, the Brix timers and the timing calibration:
// a thread that sleeps with clock_nanosleep to absolute deadlines on a fixed grid of
// CLOCK_MONOTONIC (start + k x period) and calls its callback at each of them. The thread runs
// at real-time priority (SCHED_FIFO) when the process may, else at normal priority.
//
// A tick that comes late is not made up in a burst: after a late callback the next deadline
// is the first grid point still ahead, so the callbacks never come closer than one period.
//
// Timers are started and killed from one controlling thread (the main thread); KillPeriodicTimer
// joins the timer's thread, so it must never be called from inside a callback (it refuses).

#include <cstdint>
#include <functional>

namespace platform {

// Called on the timer's thread with the grid deadline (CLOCK_MONOTONIC in ns) it was due at.
using PeriodicCallback = std::function<void(int64_t deadlineNs)>;

// Starts a periodic timer with the period in nanoseconds (> 0); the first call is due one
// period after the start. Returns the timer's id (>= 0), or -1 when the period is not
// positive, the callback is empty or no thread could be started.
int StartPeriodicTimer(int64_t periodNs, PeriodicCallback callback);

// Stops the timer and waits for its thread to end: no call of its callback runs or follows
// once this returns. False for an unknown id, and when called from a timer's thread (the
// timer then keeps running).
bool KillPeriodicTimer(int id);

// Whether the timer with this id runs.
bool PeriodicTimerRunning(int id);

// Whether timer threads got the real-time scheduling class (the last started timer's).
bool PeriodicTimerRealTime();

} // namespace platform
