#pragma once
// Waiting while the user interface stays alive.

namespace core {

// Waits until more than ms milliseconds have passed on the performance counter, processing
// the application's events meanwhile (a sweep-done message or a click may run inside the
// wait; callers guard against re-entry). The processor is released while nothing happens.
// Without an application object the thread simply sleeps.
void WaitMs(int ms);

} // namespace core
