#pragma once
// Sweeps of the Brix hardware over the parallel port, stepped by the 1 ms periodic timer
// (platform/periodic_timer.h) whose id is the parallel-port sweep's MMTimerID
// (engine/parallel_port_timer.h), so every stop of the sweep timer stops a Brix sweep too.
//
// Four steps, one per Brix sweep mode; each timer call performs at most one measuring step
// with the driver (engine/brix_port_driver.h) once its deadline has passed:
// - mode 0 (ultrafast): two pipelined reads per tick at 0 and 90 degrees, one point per tick;
// - mode 1 (fast): four phases in two ticks, Re = 0 - 180 degrees, Im = 90 - 270 degrees;
// - mode 2 (normal): BrixFFTCount phases of Average readings each, with the settling and
//   conversion times as deadlines of later ticks; the point is the harmonic's bin of the phase
//   sums (or the sums of 0 and 90 degrees in basic mode);
// - mode 3 (alternative fast): two reads at 0 and 90 degrees, the conversion started by the
//   tick after them.
//
// Threads: the sweep start prepares everything before it starts the timer; the step runs on
// the timer's thread and owns the driver and the step state. It never touches the measurement
// arrays: every finished point (index, D1, D2) is posted to the main window, which stores it
// with BrixStorePoint (BrixPointReceived); after the last point it posts WM_KILL_SWEEP_TIMER
// and then the sweep-done, so the points arrive first and in order. A converter that does not
// become ready within 1000 ms ends the sweep: that reading is not stored, WM_BRIX_ERROR asks
// the main window to show "Error: BRIX detector not responding!", and the sweep-done follows.

#include "core/complex.h"
#include "platform/window_message.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace engine {

// A finished point (buffer: index, D1, D2) and a detector that did not answer.
inline constexpr unsigned WM_BRIX_POINT = platform::WM_USER + 0x41;
inline constexpr unsigned WM_BRIX_ERROR = platform::WM_USER + 0x42;

inline constexpr const char* kBrixNotRespondingText = "Error: BRIX detector not responding!";

struct BrixSweepState {
    // -- derived from the Brix settings (ApplyBrixSweepSettings)
    int BrixSweepMode = 0;
    std::vector<uint8_t> BrixSweepBytes{0, 64};
    int BrixFFTCount = 2;
    // -- store flags set by the sweep command
    bool BrixMeasureReflection = true;
    bool BrixMeasureTransmission = true;

    // -- the running sweep (the step's; the main thread reads the atomics)
    std::atomic<bool> BrixSweepRunning{false};
    std::atomic<int> CurrentPoint{0};
    int64_t NextDeadline = 0;
    int BrixPhaseIndex = 0;
    int BrixAverageCount = 0;
    bool BrixConversionPending = false;
    double BrixAccA[32] = {}, BrixAccB[32] = {};
    double Re1 = 0, Re2 = 0;
    // The sweep's inputs, copied at the start.
    std::vector<double> Freq;
    int NPoints = 0;
    int Average = 1;
    int ADCRate = 1;
    int DUTSettling = 0;
    int FFT = 0;
    int Harmonic = 1;
    // Set by StartBrixLPTSweep: a step does nothing once the timer is killed (a stopped sweep).
    bool TimerRequired = false;
};

BrixSweepState& brixSweep();

// Where the step hands its results; the default posts them to the main window. Tests and
// benchmarks put their own in (nullptr: the default again).
class BrixSweepOutput {
public:
    virtual ~BrixSweepOutput() = default;
    virtual void Point(int p, const core::TComplex& D1, const core::TComplex& D2) = 0;
    virtual void Repaint() = 0;
    virtual void NotResponding() = 0;
    virtual void Done() = 0;
};
void SetBrixSweepOutput(BrixSweepOutput* out);
// The output in use (also the Brix USB sweep's).
BrixSweepOutput& brixSweepOutput();

// BrixSweepMode, BrixFFTCount and BrixSweepBytes from the Brix settings.
void ApplyBrixSweepSettings();

// The single-bin DFT of X[0..N-1] at bin h by the Goertzel recurrence.
core::TComplex GoertzelBin(const double* X, int N, int h);

// Stores D1 / D2 of point p as reflection and transmission by the detector mask, the thru
// detector of the direction (ThruDetF / ThruDetB) and the store flags. Main thread.
void BrixStorePoint(int p, const core::TComplex& D1, const core::TComplex& D2);

// Steps 1 to 3 of the sweep start without the timer: the DDS loaded, the converters started,
// the pipeline filled; false when the port cannot be used.
bool PrepareBrixLPTSweep();
// PrepareBrixLPTSweep, then the periodic timer; false, with nothing running, when either fails.
bool StartBrixLPTSweep();

// One timer call at counter time now (the timer passes the performance counter).
void BrixTimerStep(int64_t now);

// Main thread: a WM_BRIX_POINT message's buffer (stored with BrixStorePoint), WM_BRIX_ERROR.
void BrixPointReceived(const std::vector<uint8_t>& buffer);
void BrixErrorReceived();

} // namespace engine
