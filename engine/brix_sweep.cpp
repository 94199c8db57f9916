/*
 * Sweeps the Brix analyzer point by point from a periodic timer, in one of four modes.
 * ApplyBrixSweepSettings has to set mode and phase bytes first; PrepareBrixLPTSweep then copies
 * the inputs and primes the hardware, and StartBrixLPTSweep adds the timer. A due BrixTimerStep
 * runs one step of the mode's Proc, with the progress between ticks kept in BrixSweepState and
 * sweepTimer(). Points leave through gOutput, by default as window messages whose contents
 * BrixPointReceived unpacks and BrixStorePoint files as reflection or transmission.
 */
#include "engine/brix_sweep.h"

#include "calibration/cal_data.h"
#include "core/brix_settings.h"
#include "core/main_window_state.h"
#include "engine/brix_port_driver.h"
#include "engine/brix_sweep_mode.h"
#include "engine/capture_thread.h"
#include "engine/measurement_data.h"
#include "engine/parallel_port_timer.h"
#include "engine/point_processing.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/timing_conversions.h"
#include "platform/perf_counter.h"
#include "platform/periodic_timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <thread>

namespace engine {

namespace {

// The default output: messages to the main window.
class PostedOutput : public BrixSweepOutput {
public:
    // The layout is the index and then four doubles without padding, 4 + 32 = 36 bytes;
    // BrixPointReceived drops a filled buffer of another size, so both must change together.
    void Point(int p, const core::TComplex& D1, const core::TComplex& D2) override {
        std::vector<uint8_t> buffer(sizeof(int32_t) + 4 * sizeof(double));
        const int32_t index = p;
        const double v[4] = {D1.Re, D1.Im, D2.Re, D2.Im};
        std::memcpy(buffer.data(), &index, sizeof index);
        std::memcpy(buffer.data() + sizeof index, v, sizeof v);
        platform::postMessage(Window(), WM_BRIX_POINT, 0, 0, std::move(buffer));
    }
    void Repaint() override { platform::postMessage(Window(), WM_BRIX_POINT, 1, 0); }
    void NotResponding() override { platform::postMessage(Window(), WM_BRIX_ERROR, 0, 0); }
    void Done() override {
        platform::postMessage(Window(), WM_KILL_SWEEP_TIMER, 0, 0);
        platform::postMessage(Window(), WM_SWEEP_DONE, 0, 0);
    }

private:
    static QObject* Window() { return captureState().MainWindow.load(); }
};

PostedOutput gPosted;
BrixSweepOutput* gOutput = &gPosted;

// Milliseconds as performance-counter ticks, rounded.
int64_t MsTicks(double ms) {
    return MsToTicks(ms, platform::QueryPerformanceFrequency());
}

// Wraps past the end: with 201 points, index 201 gives the first frequency again, so tuning one
// point ahead still works on the last point. Negative indices give the first frequency too.
double FreqAt(const BrixSweepState& b, int i) {
    if (b.NPoints <= 0 || b.Freq.empty()) return 0;
    const size_t n = static_cast<size_t>(std::max(i, 0) % b.NPoints);
    return n < b.Freq.size() ? b.Freq[n] : 0;
}

uint8_t Byte(const BrixSweepState& b, int i) {
    if (i < 0 || static_cast<size_t>(i) >= b.BrixSweepBytes.size())
        throw std::out_of_range("Range check error");
    return b.BrixSweepBytes[static_cast<size_t>(i)];
}

// The end of the sweep after a detector that did not answer.
void Fail(BrixSweepState& b) {
    // With the flag cleared, later ticks return at once; Done still follows the error, so the
    // sweep's end is reported on this path as well.
    b.BrixSweepRunning.store(false, std::memory_order_release);
    BrixLinesIdle();
    gOutput->NotResponding();
    gOutput->Done();
}

// On false, Fail has already ended the sweep, so the caller just returns and must not report Done
// again. DDS 2 stays at phase byte 0; only DDS 1 is stepped.
bool Measure(BrixSweepState& b, uint8_t phase, bool waitSettle, double F, int32_t& a, int32_t& c) {
    if (BrixMeasureAndTune(phase, 0, waitSettle, F, a, c)) return true;
    Fail(b);
    return false;
}

void RepaintEveryTenth() {
    if (sweepTimer().PointsStepped.load(std::memory_order_relaxed) % 10 == 0) gOutput->Repaint();
}

// Steps 5 to 7 of mode 0 (modes 1 and 3 share 5 and 6). True after the last point.
bool HandOn(BrixSweepState& b, const core::TComplex& D1, const core::TComplex& D2) {
    // A negative count marks points that are measured and counted up but not handed out. With 201
    // points, the call at 200 stores 201 and returns true.
    SweepTimerState& t = sweepTimer();
    const int stepped = t.PointsStepped.load(std::memory_order_relaxed);
    if (stepped < 0) {
        t.PointsStepped.store(stepped + 1, std::memory_order_relaxed);
        return false;
    }
    gOutput->Point(stepped, D1, D2);
    b.CurrentPoint.store(stepped, std::memory_order_relaxed);
    t.PointsStepped.store(stepped + 1, std::memory_order_release);
    return stepped + 1 >= b.NPoints;
}

// One point per call. Reads lag the loads by one word: the two Measure calls read the conversions
// taken at bytes 0 and 1 of the current point, while the words they load already carry the next
// point's frequency.
void Proc0(BrixSweepState& b, int64_t now) {
    b.NextDeadline = now + MsTicks(0.95);
    const double F = FreqAt(b, sweepTimer().PointsStepped.load(std::memory_order_relaxed) + 1);
    int32_t a0 = 0, b0 = 0, a1 = 0, b1 = 0;
    if (!Measure(b, Byte(b, 0), true, F, a0, b0)) return;
    RepaintEveryTenth();
    if (!Measure(b, Byte(b, 1), true, F, a1, b1)) return;
    if (!HandOn(b, {2.0 * a0, 2.0 * a1}, {2.0 * b0, 2.0 * b1})) return;
    BrixWriteDDS(BrixPhaseByte(0), 0, FreqAt(b, 0), FreqAt(b, 0));
    b.BrixSweepRunning.store(false, std::memory_order_release);
    gOutput->Done();
}

// One point takes two calls, told apart by BrixPhaseIndex. The conversions read were taken at
// bytes 0, 2, 1, 3, in that order, while the loads run one word ahead with 1, 3, 0, 2. The first
// call keeps the real parts in Re1 and Re2; the second adds the imaginary parts and hands the
// point on.
void Proc1(BrixSweepState& b, int64_t now) {
    b.NextDeadline = now + MsTicks(0.95);
    const int stepped = sweepTimer().PointsStepped.load(std::memory_order_relaxed);
    int32_t a = 0, c = 0, a2 = 0, c2 = 0;
    if (b.BrixPhaseIndex == 0) {
        const double F = FreqAt(b, stepped);
        if (!Measure(b, Byte(b, 1), true, F, a, c)) return;
        RepaintEveryTenth();
        if (!Measure(b, Byte(b, 3), true, F, a2, c2)) return;
        // The difference removes an offset common to both readings: 1005 and -995 give 2000.
        b.Re1 = a - static_cast<double>(a2);
        b.Re2 = c - static_cast<double>(c2);
        b.BrixPhaseIndex = 1;
        return;
    }
    const double F = FreqAt(b, stepped + 1);
    if (!Measure(b, Byte(b, 0), true, F, a, c)) return;
    RepaintEveryTenth();
    if (!Measure(b, Byte(b, 2), true, F, a2, c2)) return;
    b.BrixPhaseIndex = 0;
    const core::TComplex D1{b.Re1, a - static_cast<double>(a2)};
    const core::TComplex D2{b.Re2, c - static_cast<double>(c2)};
    if (!HandOn(b, D1, D2)) return;
    b.BrixSweepRunning.store(false, std::memory_order_release);
    BrixWriteDDS(BrixPhaseByte(0), 0, FreqAt(b, 0), FreqAt(b, 0));
    gOutput->Done();
}

// A point takes two due ticks: one reads both phases, the other only releases the detectors. The
// second Measure keeps them selected, so the new frequency, which takes effect during that read,
// can settle until the next tick before a conversion starts.
void Proc3(BrixSweepState& b, int64_t now) {
    b.NextDeadline = now + MsTicks(0.95);
    if (b.BrixConversionPending) {
        BrixLinesIdle();
        b.BrixConversionPending = false;
        return;
    }
    const double F = FreqAt(b, sweepTimer().PointsStepped.load(std::memory_order_relaxed) + 1);
    int32_t a0 = 0, b0 = 0, a1 = 0, b1 = 0;
    if (!Measure(b, Byte(b, 0), true, F, a0, b0)) return;
    RepaintEveryTenth();
    if (!Measure(b, Byte(b, 1), false, F, a1, b1)) return;
    b.BrixConversionPending = true;
    if (!HandOn(b, {2.0 * a0, 2.0 * a1}, {2.0 * b0, 2.0 * b1})) return;
    b.BrixSweepRunning.store(false, std::memory_order_release);
    BrixLinesIdle();
    BrixWriteDDS(BrixPhaseByte(0), 0, FreqAt(b, 0), FreqAt(b, 0));
    gOutput->Done();
}

// Does one small step per due tick. Each phase waits DUTSettling with the detectors selected, then
// runs Average conversions, the last of which also loads the next phase. With Average 4 and two
// phases, a point takes 2 * (1 + 4) = 10 due ticks.
void Proc2(BrixSweepState& b, int64_t now) {
    SweepTimerState& t = sweepTimer();
    const uint8_t mask = brixDriver().BrixDetectorMask;
    const uint8_t bits = brixDriver().BrixADCBits;
    const int last = b.BrixFFTCount - 1;
    if (b.BrixPhaseIndex < 0 || b.BrixPhaseIndex > 31) throw std::out_of_range("Range check error");
    // 2.
    if (b.BrixAverageCount == 0 && b.BrixPhaseIndex == 0 && b.BrixConversionPending) {
        // Must run before the pending flag is cleared below, since that flag with both counters at
        // 0 marks the start of a point.
        std::fill(std::begin(b.BrixAccA), std::end(b.BrixAccA), 0.0);
        std::fill(std::begin(b.BrixAccB), std::end(b.BrixAccB), 0.0);
    }
    const int64_t conversion = MsTicks(BrixConvTimeMs(b.ADCRate) - 0.15);
    // 3.
    if (b.BrixConversionPending) {
        BrixLinesIdle();
        b.BrixConversionPending = false;
        b.NextDeadline = now + conversion;
        return;
    }
    const size_t i = static_cast<size_t>(b.BrixPhaseIndex);
    // 4.
    if (b.BrixAverageCount < b.Average - 1) {
        // Reads without retuning; the Alt read releases the detectors, so the next conversion of
        // the same phase starts. With Average 1 this step never runs.
        uint32_t a = 0, c = 0;
        if (!BrixReadADCsAlt(mask != 0, bits, a, c)) {
            Fail(b);
            return;
        }
        b.BrixAccA[i] += a;
        b.BrixAccB[i] += c;
        b.BrixAverageCount += 1;
        b.NextDeadline = now + conversion;
        return;
    }
    const int stepped = t.PointsStepped.load(std::memory_order_relaxed);
    int32_t a = 0, c = 0;
    // 5.
    if (b.BrixPhaseIndex < last) {
        if (!Measure(b, Byte(b, b.BrixPhaseIndex + 1), false, FreqAt(b, stepped), a, c)) return;
        // Applies the word just loaded now instead of at the next read's first converter clock, so
        // the new phase settles during the DUTSettling wait, before the detectors are released.
        BrixDDSUpdatePulse();
        b.BrixAccA[i] += a;
        b.BrixAccB[i] += c;
        b.BrixAverageCount = 0;
        b.BrixPhaseIndex += 1;
        b.BrixConversionPending = true;
        b.NextDeadline = now + MsTicks(b.DUTSettling);
        return;
    }
    // 6.
    if (!Measure(b, Byte(b, 0), false, FreqAt(b, stepped + 1), a, c)) return;
    BrixDDSUpdatePulse();
    b.BrixAccA[i] += a;
    b.BrixAccB[i] += c;
    if (stepped >= 0) {
        // K brings the sums to the scale of the 24-bit modes: 31 bits are 7 more, a factor of 128.
        // With Average 4, four readings of 128 x add up to 512 x, and 2 / 512 makes that 2 x, as
        // in mode 0.
        const double K = 2.0 / (b.Average * 128.0);
        core::TComplex D1, D2;
        if (b.FFT < 1) {
            D1 = {K * b.BrixAccA[0], K * b.BrixAccA[1]};
            D2 = {K * b.BrixAccB[0], K * b.BrixAccB[1]};
        } else {
            const core::TComplex g1 = GoertzelBin(b.BrixAccA, b.BrixFFTCount, b.Harmonic);
            const core::TComplex g2 = GoertzelBin(b.BrixAccB, b.BrixFFTCount, b.Harmonic);
            D1 = {K * g1.Re, K * g1.Im};
            D2 = {K * g2.Re, K * g2.Im};
        }
        gOutput->Point(stepped, D1, D2);
    }
    // 7.
    b.BrixAverageCount = 0;
    b.BrixPhaseIndex = 0;
    if (stepped >= b.NPoints - 1) {
        b.BrixSweepRunning.store(false, std::memory_order_release);
        BrixLinesIdle();
        gOutput->Done();
        return;
    }
    t.PointsStepped.store(stepped + 1, std::memory_order_release);
    b.CurrentPoint.store(stepped + 1, std::memory_order_relaxed);
    b.BrixConversionPending = true;
    b.NextDeadline = now + MsTicks(b.DUTSettling);
}

} // namespace

BrixSweepState& brixSweep() {
    static BrixSweepState s;
    return s;
}

BrixSweepOutput& brixSweepOutput() {
    return *gOutput;
}

void SetBrixSweepOutput(BrixSweepOutput* out) {
    gOutput = out ? out : &gPosted;
}

void ApplyBrixSweepSettings() {
    // PrepareBrixLPTSweep reads the other settings itself but relies on the mode, count and bytes
    // set here, so changed settings need this call before the next sweep.
    const core::BrixSettings& s = core::brixSettings();
    BrixSweepState& b = brixSweep();
    b.BrixSweepMode = BrixSweepModeFor(s.DUTSettling, s.ADCRate, s.Average, s.FFT);
    b.BrixFFTCount = BrixFFTCountFor(s.FFT);
    b.BrixSweepBytes = BrixSweepBytesFor(s.FFT);
}

// Goertzel recurrence for one DFT bin, scaled by 2 / N. With N = 4 and h = 1, the samples 1, 0,
// -1, 0 end with s1 = 0 and s2 = -2 and give {1, 0}; the samples 0, 1, 0, -1 give {0, 1}. N must
// not be 0.
core::TComplex GoertzelBin(const double* X, int N, int h) {
    const double w = 2.0 * std::numbers::pi * h / N;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int n = 0; n < N; ++n) {
        const double s = X[n] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return {(c / 2 * s1 - s2) * 2.0 / N, -std::sin(w) * s1 * 2.0 / N};
}

void BrixStorePoint(int p, const core::TComplex& D1, const core::TComplex& D2) {
    const core::BrixSettings& s = core::brixSettings();
    const BrixSweepState& b = brixSweep();
    // With T 1, detector 1 carries transmission and detector 2 reflection; another value swaps
    // them. A lone detector is stored whatever the two BrixMeasure flags say; they count only with
    // both present.
    const int T = calibration::cal().CalDirection == 0 ? s.ThruDetF : s.ThruDetB;
    switch (brixDriver().BrixDetectorMask) {
    case 1:
        if (T == 1)
            ProcessTransmissionPoint(p, D1);
        else
            ProcessReflectionPoint(p, D1);
        break;
    case 2:
        if (T == 1)
            ProcessReflectionPoint(p, D2);
        else
            ProcessTransmissionPoint(p, D2);
        break;
    case 3: {
        const core::TComplex& refl = T == 1 ? D2 : D1;
        const core::TComplex& trans = T == 1 ? D1 : D2;
        if (b.BrixMeasureReflection) ProcessReflectionPoint(p, refl);
        if (b.BrixMeasureTransmission) ProcessTransmissionPoint(p, trans);
        break;
    }
    default:
        break;
    }
}

bool PrepareBrixLPTSweep() {
    BrixSweepState& b = brixSweep();
    b.TimerRequired = false;
    BrixDriverState& d = brixDriver();
    const core::BrixSettings& s = core::brixSettings();
    const MeasurementData& m = measurement();
    // The sweep's inputs.
    b.Freq = m.Freq;
    b.NPoints = std::min<int>(m.NPoints, static_cast<int>(m.Freq.size()));
    b.Average = std::max(1, s.Average);
    b.ADCRate = s.ADCRate;
    b.DUTSettling = s.DUTSettling;
    b.FFT = s.FFT;
    b.Harmonic = s.Harmonic;
    BrixConvTimeMs(b.ADCRate); // an ADC_Rate outside 1..10 raises the range error here
    if (b.NPoints <= 0 || b.BrixSweepBytes.size() < 2) return false;
    // 1.
    b.CurrentPoint.store(0, std::memory_order_relaxed);
    if (!BrixPortStarted()) return false;
    sweepTimer().PointsStepped.store(0, std::memory_order_relaxed);
    b.BrixPhaseIndex = 0;
    b.BrixAverageCount = 0;
    b.BrixConversionPending = false;
    b.NextDeadline = 0;
    // 2.
    BrixWriteDDS(b.BrixSweepBytes[0], 0, b.Freq[0], b.Freq[0]);
    BrixStartADCs();
    b.BrixSweepRunning.store(true, std::memory_order_release);
    // 3.
    const int64_t now = platform::QueryPerformanceCounter();
    int32_t x = 0, y = 0;
    switch (b.BrixSweepMode) {
    case 0:
        d.BrixADCBits = 24;
        // Drops the first conversion and loads byte 1, which puts the loads one word ahead of the
        // reads, as Proc0 expects.
        BrixMeasureAndTune(b.BrixSweepBytes[1], 0, true, b.Freq[0], x, y);
        b.NextDeadline = platform::QueryPerformanceCounter() + MsTicks(1);
        break;
    case 1:
        if (b.BrixSweepBytes.size() < 4) return false;
        d.BrixADCBits = 24;
        BrixMeasureAndTune(b.BrixSweepBytes[2], 0, true, b.Freq[0], x, y);
        b.NextDeadline = platform::QueryPerformanceCounter() + MsTicks(1);
        break;
    case 2: {
        uint32_t u = 0, v = 0;
        // The values are dropped; the read leaves the detectors selected, the state that the
        // pending flag stands for, so the first due tick releases them.
        BrixReadADCs(d.BrixDetectorMask != 0, d.BrixADCBits, u, v);
        b.BrixConversionPending = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        b.NextDeadline = platform::QueryPerformanceCounter() + MsTicks(b.DUTSettling);
        d.BrixADCBits = 31;
        break;
    }
    default:
        d.BrixADCBits = 24;
        BrixMeasureAndTune(b.BrixSweepBytes[1], 0, false, b.Freq[0], x, y);
        b.BrixConversionPending = true;
        b.NextDeadline = now + MsTicks(10);
        break;
    }
    return true;
}

bool StartBrixLPTSweep() {
    ShowSweepStatus("");
    if (!PrepareBrixLPTSweep()) {
        // PrepareBrixLPTSweep can fail with the flag already set, when mode 1 finds fewer than
        // four bytes, so it is cleared here.
        brixSweep().BrixSweepRunning.store(false, std::memory_order_release);
        return false;
    }
    SweepTimerState& t = sweepTimer();
    // Makes BrixTimerStep ignore ticks that arrive before MMTimerID is stored below or after it is
    // back at kNoSweepTimer.
    brixSweep().TimerRequired = true;
    const int id = platform::StartPeriodicTimer(
        1'000'000, [](int64_t) { BrixTimerStep(platform::QueryPerformanceCounter()); });
    t.MMTimerID.store(id < 0 ? kNoSweepTimer : id, std::memory_order_release);
    if (id < 0) brixSweep().BrixSweepRunning.store(false, std::memory_order_release);
    return id >= 0;
}

void BrixTimerStep(int64_t now) {
    BrixSweepState& b = brixSweep();
    if (!b.BrixSweepRunning.load(std::memory_order_acquire)) return;
    if (b.TimerRequired && sweepTimer().MMTimerID.load(std::memory_order_acquire) == kNoSweepTimer)
        return;
    if (now < b.NextDeadline) {
        sweepTimer().IdleTimerCalls.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // A range error must not leave the timer's thread: it ends the sweep.
    try {
        switch (b.BrixSweepMode) {
        case 0:
            Proc0(b, now);
            break;
        case 1:
            Proc1(b, now);
            break;
        case 2:
            Proc2(b, now);
            break;
        default:
            Proc3(b, now);
            break;
        }
    } catch (const std::exception&) {
        b.BrixSweepRunning.store(false, std::memory_order_release);
        gOutput->Done();
    }
}

void BrixPointReceived(const std::vector<uint8_t>& buffer) {
    if (buffer.empty()) {
        core::mainWindow().RedrawRequest = true;
        return;
    }
    int32_t p = 0;
    double v[4] = {};
    if (buffer.size() != sizeof p + sizeof v) return;
    std::memcpy(&p, buffer.data(), sizeof p);
    std::memcpy(v, buffer.data() + sizeof p, sizeof v);
    BrixStorePoint(p, {v[0], v[1]}, {v[2], v[3]});
    // Holds the number of points received, one past the index just stored.
    measurement().CurrentPoint = p + 1;
}

void BrixErrorReceived() {
    ShowSweepStatus(kBrixNotRespondingText);
}

} // namespace engine
