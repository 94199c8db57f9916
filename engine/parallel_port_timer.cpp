/*
 * Runs a sweep as a small state machine driven by a periodic timer: StepPhase goes from -2 (sync
 * tone) through -1 (first point's frequencies) to 0, and from then on each due call moves
 * PointsStepped on. Deadlines and stamps are built from DDSUpdateTicks, so a DDS load has to come
 * before both. The call for the last point raises LastStepDone and asks for the timer to be
 * killed, after which UpdateLPTEndSample turns the stored step time into an end frame. The rest
 * turns the finished stamps into two text logs.
 */
#include "engine/parallel_port_timer.h"

#include "core/complex.h"
#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/number_format.h"
#include "core/program_state.h"
#include "core/settings_file.h"
#include "engine/capture_thread.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/parallel_port_dds.h"
#include "engine/point_processing.h"
#include "engine/sweep_control.h"
#include "engine/sweep_upload.h"
#include "engine/timing_conversions.h"
#include "platform/perf_counter.h"
#include "platform/periodic_timer.h"
#include "platform/program_folder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace engine {

SweepTimerState& sweepTimer() {
    static SweepTimerState t;
    return t;
}

// The step is set almost one timer call short of the period. With a period of 5 ms it is 4.03 ms:
// counted from a strobe slightly after its own tick, the fourth 1 ms tick is still early and the
// fifth is the first to pass, so the point gets about its full 5 ms.
LPTTimerConstants LPTTimerConstantsFor(int timerPeriodMs, int64_t perfFrequency) {
    const double stepMs = (timerPeriodMs - 1) + 0.98 - 0.95;
    LPTTimerConstants k;
    k.StepTicks = MsToTicks(stepMs, perfFrequency);
    k.MultStepTicks = MsToTicks(stepMs + 10, perfFrequency);
    k.HalfMsTicks = MsToTicks(0.5, perfFrequency);
    // The first point waits two steps but at least 10 ms: a period of 5 gives 8.06 and so 10 ms, a
    // period of 10 gives 18.06 ms.
    k.FirstStepTicks = MsToTicks(std::max(2 * stepMs, 10.0), perfFrequency);
    return k;
}

// The added period lets the last point dwell its full time. At 48000 Hz, a last step 2 s after the
// capture start, a delay of 480 frames and a 5 ms period give 96000 + 480 + 240 = 96720.
int64_t LPTEndSample(int64_t lastStepTicks, int64_t captureStartTicks, int64_t audioDelay,
                     int timerPeriodMs) {
    return TicksToSamples(lastStepTicks - captureStartTicks) + audioDelay +
           MsToSamples(timerPeriodMs);
}

namespace {

// DDS2Freq (TX) and DDS1Freq (LO) of sweep point q from the frequency plan.
void SetPointFrequencies(int q) {
    core::InstrumentSettings& s = core::instrumentSettings();
    const std::vector<double>& f = measurement().Freq;
    // A point outside the grid leaves both frequencies as they were, so TX and LO still belong
    // together.
    if (q < 0 || static_cast<size_t>(q) >= f.size()) return;
    const double y = frequencyPlan().AudioIF;
    s.DDS2Freq = PlanRFFrequency(f[static_cast<size_t>(q)], y);
    s.DDS1Freq = PlanLOFrequency(f[static_cast<size_t>(q)], y);
}

// Entries outside the table are dropped and the table is not grown here, so it must have its full
// size before the timer starts.
void Stamp(std::vector<int64_t>& table, int point, int64_t value) {
    if (point >= 0 && static_cast<size_t>(point) < table.size())
        table[static_cast<size_t>(point)] = value;
}

} // namespace

void LPTTimerStep(int64_t now) {
    SweepTimerState& t = sweepTimer();
    SweepControl& c = sweepControl();
    MeasurementData& m = measurement();
    core::InstrumentSettings& s = core::instrumentSettings();
    ParallelPortDDSState& dds = parallelPortDDS();
    std::vector<int64_t>& table = sweepUpload().PointTimeTable;
    // 1.
    int stepped = t.PointsStepped.load(std::memory_order_relaxed);
    // PointsStepped ends one past LastPoint, so calls that still arrive between the last step and
    // the kill stop here: with LastPoint 100 the final value is 101.
    if (stepped > m.LastPoint || t.MMTimerID.load(std::memory_order_acquire) == kNoSweepTimer)
        return;
    // 2.
    t.TimerNow = now;
    if (now < c.NextDeadline) {
        t.IdleTimerCalls.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // 3. The sync tone: the IF at a quarter of the sample rate.
    if (c.StepPhase == -2) {
        // The TX frequency is changed for this one load only and put back right after it.
        const double tx = s.DDS2Freq;
        if (std::fabs(c.AliasFreq) < 10000) s.DDS2Freq = 10000;
        s.DDS1Freq = s.LOInjection * s.SampleRate / 4 + c.AliasFreq;
        SetDDSFrequenciesDirect();
        s.DDS2Freq = tx;
        // Counted from the capture start like the point stamps, so the log can add the same audio
        // delay to both.
        t.SyncRefTicks.store(dds.DDSUpdateTicks - t.CaptureStartTicks, std::memory_order_release);
        c.StepPhase = -1;
        c.NextDeadline = dds.DDSUpdateTicks + c.HalfMsTicks;
        return;
    }
    // 4.
    if (c.StepPhase == -1) {
        // Neither PointsStepped nor the time table changes in this call; counting begins with the
        // next due call, after the longer first wait.
        SetPointFrequencies(0);
        SetDDSFrequencies();
        c.StepPhase = 0;
        c.NextDeadline = dds.DDSUpdateTicks + c.FirstStepTicks;
        return;
    }
    // 5.
    const int q = std::min(stepped + 1, m.NPoints - 1);
    // The point after stepped is loaded, held at the last grid point: with NPoints 101 and stepped
    // 100, q stays 100 instead of leaving the grid.
    SetPointFrequencies(q);
    const std::vector<TMultiplierSegment>& segments = frequencyPlan().MultiplierSegments;
    const size_t next = static_cast<size_t>(std::max(0, c.MultSegmentIndex));
    // The match is with the count before this step: a segment with FirstPoint 40 is taken in the
    // call that moves stepped from 40 to 41. One segment is examined per call and only on
    // equality, so the segments must ascend with distinct first points; one that was missed would
    // hold up all later ones.
    if (s.DDSAutoMult && next < segments.size() && segments[next].FirstPoint == stepped) {
        s.DDS1Mult = segments[next].NLO;
        s.DDS2Mult = segments[next].NRF;
        c.MultSegmentIndex += 1;
        stepped += 1;
        SetS11S21Switch();
        // The settling time goes into the stamp as well as the deadline, so the distance between
        // them is still StepTicks and the settling does not count as dwell.
        Stamp(table, stepped, dds.DDSUpdateTicks - t.CaptureStartTicks + c.MultStepTicks);
        c.NextDeadline = dds.DDSUpdateTicks + c.StepTicks + c.MultStepTicks;
    } else {
        stepped += 1;
        SetDDSFrequencies();
        Stamp(table, stepped, dds.DDSUpdateTicks - t.CaptureStartTicks);
        c.NextDeadline = dds.DDSUpdateTicks + c.StepTicks;
    }
    // 6. The border of a list row settles like a multiplier change.
    const std::vector<int>& borders = m.BorderList;
    // A border at 20 takes effect when stepped becomes 21. The stamp and deadline are assigned
    // afresh, not added to, so a multiplier change in the same call does not double the wait. One
    // border is used per call, which requires an ascending list.
    if (m.SweepType == 3 && c.BorderIndex < c.BorderCount &&
        static_cast<size_t>(c.BorderIndex) < borders.size() &&
        borders[static_cast<size_t>(c.BorderIndex)] < stepped) {
        Stamp(table, stepped, dds.DDSUpdateTicks - t.CaptureStartTicks + c.MultStepTicks);
        c.NextDeadline = dds.DDSUpdateTicks + c.StepTicks + c.MultStepTicks;
        c.BorderIndex += 1;
    }
    // 7.
    const bool last = stepped == m.LastPoint;
    if (last) {
        // A closing stamp one period after the last point gives that point an end; TimingLogText
        // needs it to form the last duration.
        if (static_cast<size_t>(stepped) < table.size())
            Stamp(table, stepped + 1,
                  table[static_cast<size_t>(stepped)] + MsToTicks(m.TimerPeriodMs));
        stepped += 1;
        // The time must be stored before the flag: the release on LastStepDone is what lets
        // UpdateLPTEndSample read LastStepTicks with a relaxed load.
        t.LastStepTicks.store(now, std::memory_order_relaxed);
        t.LastStepDone.store(true, std::memory_order_release);
    }
    // The stamps are stored; now the analysis may pass them.
    t.PointsStepped.store(stepped, std::memory_order_release);
    if (last) platform::postMessage(captureState().MainWindow.load(), WM_KILL_SWEEP_TIMER, 0, 0);
}

void LPTTimerProc() {
    LPTTimerStep(platform::QueryPerformanceCounter());
}

bool StartSweepTimer() {
    SweepTimerState& t = sweepTimer();
    // The period is in nanoseconds. A call may arrive before the id is stored below; LPTTimerStep
    // then finds kNoSweepTimer and returns without stepping.
    const int id = platform::StartPeriodicTimer(1'000'000, [](int64_t) { LPTTimerProc(); });
    t.MMTimerID.store(id < 0 ? kNoSweepTimer : id, std::memory_order_release);
    return id >= 0;
}

void KillSweepTimer() {
    // Taking the id and clearing it is one atomic operation, so a second call finds -1 and does
    // not kill the same timer twice.
    const int id = sweepTimer().MMTimerID.exchange(kNoSweepTimer, std::memory_order_acq_rel);
    if (id != kNoSweepTimer) platform::KillPeriodicTimer(id);
}

void UpdateLPTEndSample() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    SweepControl& c = sweepControl();
    SweepTimerState& t = sweepTimer();
    const int64_t audioDelay = sweepAnalysis().AudioDelay;
    if (s.ControlMode >= 2 || c.EndSample != kNoEndSample) return;
    if (!t.LastStepDone.load(std::memory_order_acquire)) return;
    if (s.ControlMode == 1 && audioDelay == kAudioDelayWaiting) return;
    c.EndSample = LPTEndSample(t.LastStepTicks.load(std::memory_order_relaxed), t.CaptureStartTicks,
                               audioDelay, measurement().TimerPeriodMs);
}

// ---- timing logs --------------------------------------------------------------------------

namespace {

std::string Real(long double v) {
    return core::FloatToStr(static_cast<double>(v));
}

void Line(std::string& out, std::initializer_list<std::string> fields) {
    bool first = true;
    for (const std::string& f : fields) {
        if (!first) out += ' ';
        out += f;
        first = false;
    }
    out += "\r\n";
}

} // namespace

std::string TimingLogText(const TimingLogInputs& in, bool aux) {
    std::string out;
    const long double delayMs = SamplesToMs(in.AudioDelay, in.SampleRate);
    const bool usb = in.ControlMode == 2;
    // 1.
    if (in.ControlMode == 1) {
        // Both lines carry the same time with the level going from 1 to 0, which draws a vertical
        // edge at the sync tone's strobe.
        const std::string t = Real((delayMs + TicksToMs(in.SyncRefTicks, in.PerfFrequency)) / 1000);
        if (aux) {
            Line(out, {"-2", t, "1"});
            Line(out, {"-1", t, "0"});
        } else {
            Line(out, {"-2", t, "1", "0"});
            Line(out, {"-1", t, "0", "0"});
        }
    } else if (usb) {
        const std::string t = Real(delayMs / 1000);
        Line(out, {"-3", "0", "1", "0"});
        Line(out, {"-2", t, "1", "0"});
        Line(out, {"-1", t, "0", "0"});
    }
    // 2.
    const int64_t* table = in.PointTimeTable;
    const int64_t n = static_cast<int64_t>(in.PointTimeCount);
    // Two lines per stamp draw a square wave: for j = 0 to 5 the stamp index is 0, 0, 1, 1, 2, 2
    // and the level 0, 1, 1, 0, 0, 1, so the level flips at each stamp. The last entry only serves
    // as the end of the one before it, and a table of fewer than two entries gives no lines.
    for (int64_t j = 0; j <= 2 * n - 3; ++j) {
        const int64_t h = j / 2;
        const std::string t = Real((delayMs + TicksToMs(table[h], in.PerfFrequency)) / 1000);
        const std::string m = std::to_string(1 - (((j - 1) & 2) >> 1));
        const std::string d = Real(TicksToMs(table[h + 1] - table[h], in.PerfFrequency));
        if (aux) {
            Line(out, {std::to_string(j), t, m, d});
        } else {
            const double x = static_cast<size_t>(h) < in.MagnitudeCount ? in.Magnitudes[h] : 0.0;
            Line(out, {std::to_string(j), t, m, d, Real(x)});
        }
    }
    // 3.
    if (usb && n > 0) {
        // The end is one point time after the last stamp. At 48000 Hz, a stamp at 100 ms and 1 ms
        // per point give 4800 + 48 = 4848 frames, and a delay of 480 makes that 5328 frames or
        // 0.111 s.
        const int64_t e = TicksToSamples(table[n - 1], in.PerfFrequency, in.SampleRate) +
                          MsToSamples(in.MsPerPoint, in.SampleRate);
        const std::string t = Real(SamplesToMs(in.AudioDelay + e, in.SampleRate) / 1000);
        // The parity picks the level before the final edge: 100 points and 1 extra give 1, then 0.
        // Adding 2 keeps the remainder at 0 or 1 for a negative sum.
        const int r = ((in.NPoints + in.ExtraPoints) % 2 + 2) % 2;
        if (aux) {
            Line(out, {"-2", t, std::to_string(r), "0"});
            Line(out, {"-1", t, std::to_string(1 - r), "0"});
        } else {
            Line(out, {"-2", t, std::to_string(r), "0", "0"});
            Line(out, {"-1", t, std::to_string(1 - r), "0", "0"});
        }
    }
    return out;
}

namespace {

void WriteLog(bool aux) {
    const core::InstrumentSettings& s = core::instrumentSettings();
    const MeasurementData& m = measurement();
    const SweepUploadState& u = sweepUpload();
    TimingLogInputs in;
    in.ControlMode = s.ControlMode;
    // The auxiliary log has its own sample rate and audio delay but shares the point stamps with
    // the main log.
    in.SampleRate = aux ? s.AuxSampleRate : s.SampleRate;
    in.PerfFrequency = core::program().PerfFrequency;
    in.AudioDelay = aux ? sweepAnalysis().AuxAudioDelay : sweepAnalysis().AudioDelay;
    in.SyncRefTicks = sweepTimer().SyncRefTicks.load(std::memory_order_acquire);
    in.PointTimeTable = u.PointTimeTable.data();
    in.PointTimeCount = u.PointTimeTable.size();
    in.MsPerPoint = m.MsPerPoint;
    in.NPoints = m.NPoints;
    in.ExtraPoints = u.ExtraPoints;
    std::vector<double> magnitudes;
    if (!aux) {
        // Block 1 of the data spaces, point by point (the entry after the last point reads on
        // into the next block, as the blocks lie one after the other).
        const size_t base = static_cast<size_t>(std::max(0, m.NPoints));
        for (size_t h = 0; h + 1 < in.PointTimeCount; ++h)
            magnitudes.push_back(base + h < m.DataSpaces.size() ? core::CAbs(m.DataSpaces[base + h])
                                                                : 0.0);
        // The inputs only point into this local vector, so it must stay alive and unchanged until
        // the text has been built.
        in.Magnitudes = magnitudes.data();
        in.MagnitudeCount = magnitudes.size();
    }
    const std::string name = platform::ProgramFolder() + (aux ? "timefa.dat" : "timef.dat");
    try {
        core::ReplaceFileContent(name, TimingLogText(in, aux));
    } catch (const std::exception& e) {
        core::DebugLog(std::string("Timing log not written: ") + e.what());
    }
}

} // namespace

void WriteTimingLog() {
    WriteLog(false);
}
void WriteAuxTimingLog() {
    WriteLog(true);
}

} // namespace engine
