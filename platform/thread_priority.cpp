/*
 * Lowers the calling thread through one of two Linux mechanisms: the SCHED_IDLE policy for Idle, a
 * nice value for Lowest and Lower.
 */
#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

int NiceValueOf(ThreadPriority priority) {
    switch (priority) {
    case ThreadPriority::Lowest:
        return 10;
    case ThreadPriority::Lower:
        return 5;
    case ThreadPriority::Idle:
    case ThreadPriority::Normal:
        break;
    }
    return 0;
}

bool SetCurrentThreadPriority(ThreadPriority priority) {
    switch (priority) {
    case ThreadPriority::Normal:
        return true;
    case ThreadPriority::Idle: {
        // SCHED_IDLE accepts only a static priority of 0.
        sched_param param{};
        param.sched_priority = 0;
        return pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
    }
    case ThreadPriority::Lowest:
    case ThreadPriority::Lower: {
        // On Linux a nice value belongs to the thread whose id is given.
        const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
        return ::setpriority(PRIO_PROCESS, tid, NiceValueOf(priority)) == 0;
    }
    }
    // Reached only by a value outside the enumerators, since each case returns.
    return false;
}

} // namespace platform
