#pragma once
// The parallel-port sweep timer: under parallel-port control the program steps the
// instrument through the sweep itself. A 1 ms periodic timer (platform/periodic_timer.h)
// calls LPTTimerProc on its own thread; once the deadline taken from the performance counter
// has passed, the step loads the next point's frequencies into the DDS chips
// (engine/parallel_port_dds.h), stamps the strobe's time in PointTimeTable and sets the next
// deadline from the strobe, so a late tick shortens no point's dwell. Control mode 1 first
// plays a sync tone (the IF moved to a quarter of the sample rate), mode 0 starts at the first
// point.
//
// Threads: the sweep start prepares everything before it starts the timer; from then on the
// step alone writes the stepping state of engine::sweepControl(), the DDS frequencies and the
// port. What the main thread reads crosses in SweepTimerState below: a point's time stamp is
// stored before PointsStepped moves past it (release), and the analysis reads the stamps only
// below PointsStepped after an acquire of it. The timer is killed on the main thread
// (KillSweepTimer), never from inside the step: after the last point the step posts
// WM_KILL_SWEEP_TIMER to the main window.
//
// The end frame of the sweep: the step stores the time of its last step (LastStepTicks); the
// main thread computes EndSample from it once the audio delay is known (UpdateLPTEndSample),
// since in mode 1 the audio delay is only known once the sync tone has been found.

#include "platform/window_message.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace engine {

// Asks the main window to kill the sweep timer (wParam 0, lParam 0).
inline constexpr unsigned WM_KILL_SWEEP_TIMER = platform::WM_USER + 1;

inline constexpr int kNoSweepTimer = -1;

struct SweepTimerState {
    std::atomic<int> MMTimerID{kNoSweepTimer}; // the periodic timer's id; -1 none
    std::atomic<int> PointsStepped{0};         // points whose frequencies are on the chips
    std::atomic<int64_t> SyncRefTicks{0};      // mode 1: capture start to the sync tone's strobe
    std::atomic<int64_t> IdleTimerCalls{0};    // calls that found the deadline not reached
    std::atomic<bool> LastStepDone{false};     // LastStepTicks holds the last point's step
    std::atomic<int64_t> LastStepTicks{0};     // counter time of the last point's step
    int64_t TimerNow = 0;                      // counter read at the last call (timer thread)
    int64_t CaptureStartTicks = 0; // start stamp of the main capture (set before the timer)
};

SweepTimerState& sweepTimer();

// PointsStepped as the main thread reads it (acquire): every stamp below it is stored.
inline int PointsSteppedNow() {
    return sweepTimer().PointsStepped.load(std::memory_order_acquire);
}

// The step of one timer call at counter time now (the timer passes the performance counter;
// tests inject theirs). Nothing once the last point is stepped or the timer was killed.
void LPTTimerStep(int64_t now);
// The timer callback: LPTTimerStep at the performance counter.
void LPTTimerProc();

// Starts the 1 ms periodic timer with LPTTimerProc; its id goes to MMTimerID. False when no
// timer could be started.
bool StartSweepTimer();
// The handler of WM_KILL_SWEEP_TIMER and every other stop of the sweep timer: kills the
// timer when one runs and sets MMTimerID := -1. Main thread only.
void KillSweepTimer();

// The step constants for a time per point of timerPeriodMs ms.
struct LPTTimerConstants {
    int64_t StepTicks = 0, MultStepTicks = 0, HalfMsTicks = 0, FirstStepTicks = 0;
};
LPTTimerConstants LPTTimerConstantsFor(int timerPeriodMs, int64_t perfFrequency);

// The end frame of a parallel-port sweep: TicksToSamples(lastStep - captureStart) +
// audioDelay + one period of frames.
int64_t LPTEndSample(int64_t lastStepTicks, int64_t captureStartTicks, int64_t audioDelay,
                     int timerPeriodMs);

// Main thread, after the sync search of a main buffer: sets EndSample once the last step is
// done and the audio delay is known (mode 0 always, mode 1 once it is no longer the waiting
// value), unless EndSample was already set (a stop sets it to 0).
void UpdateLPTEndSample();

// ---- timing logs --------------------------------------------------------------------------

// What the timing logs are written from.
struct TimingLogInputs {
    int ControlMode = 0;
    double SampleRate = 48000;
    int64_t PerfFrequency = 1'000'000'000;
    int64_t AudioDelay = 0;
    int64_t SyncRefTicks = 0;
    const int64_t* PointTimeTable = nullptr;
    size_t PointTimeCount = 0;
    double MsPerPoint = 1;              // USB control: time per point
    int NPoints = 0;                    // the grid's points
    int ExtraPoints = 1;                // USB control: points after the last
    const double* Magnitudes = nullptr; // main log: block-1 magnitudes, MagnitudeCount values
    size_t MagnitudeCount = 0;
};

// The text of "timef.dat" (aux false) or "timefa.dat" (aux true: one field less in most
// lines), lines ending in CR LF.
std::string TimingLogText(const TimingLogInputs& in, bool aux);

// Write "timef.dat" / "timefa.dat" in the program folder for the sweep just ended (through a
// temporary file and a rename); a failed write is logged.
void WriteTimingLog();
void WriteAuxTimingLog();

} // namespace engine
