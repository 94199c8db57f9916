/*
 * Starts a sweep: works out its timing, resets the shared sweep state, sizes the sample rings,
 * gets sound capture running and only then lets the stepping begin. InitSweep picks the route by
 * instrument kind and control mode: plug-in, Brix, parallel port or USB. The public starts run
 * under a SweepStartGuard and pass on the buffers held meanwhile once it is gone. The parallel
 * port start ends by starting its step timer, whereas the USB instrument is started separately by
 * StartDelayedUSBSweep. The functions ahead of the shared-state part only calculate from their
 * arguments.
 */
#include "engine/sweep_start.h"

#include "core/brix_settings.h"
#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/program_state.h"
#include "engine/brix_sweep.h"
#include "engine/brix_usb_thread.h"
#include "engine/capture_thread.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/parallel_port_dds.h"
#include "engine/parallel_port_timer.h"
#include "engine/plugin_management.h"
#include "engine/point_processing.h"
#include "engine/sample_rings.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/timing_conversions.h"
#include "engine/usb_requests.h"
#include "platform/perf_counter.h"
#include "platform/program_folder.h"

#include <algorithm>
#include <cmath>
#include <ios>

namespace engine {

inline constexpr const char* kCriticalTimingText = "Critical Timing! Change Samples Per Datapoint";
inline constexpr const char* kSoundSettingsText =
    "ERROR: Sound Device does not support chosen settings!";
inline constexpr const char* kUSBTransferErrorText = "USB Device Data Transfer Error!";
inline constexpr const char* kDDSTypesText = "Error: DDS1 and DDS2 must be of the same type!";

namespace {

// Frames of one second; a rate that is not a number or out of reach counts as none.
int64_t FramesPerSecond(double sampleRate) {
    if (!std::isfinite(sampleRate) || sampleRate <= 0) return 0;
    // The cap keeps the conversion and the later products with seconds well inside 64 bits.
    return static_cast<int64_t>(std::nearbyint(std::min(sampleRate, 1e7)));
}

} // namespace

// Choices 1 to 3 give 5, 10 and 15 seconds. Choice 0 takes 1.6 times the capture delay plus 0.1 s
// and one buffer, but at least a second: at 48000 Hz with 1024-frame buffers, a delay of 1000 ms
// gives 81600 + 1024 = 82624 frames, and 100 ms gives 48000.
int64_t SyncTimeoutFor(double sampleRate, int samplesPerBuffer, int captureDelayMs, int syncInf) {
    const int64_t second = FramesPerSecond(sampleRate);
    sampleRate = second == 0 ? 0.0 : std::min(sampleRate, 1e7);
    // Only the four choices of the set-up exist; anything else from a damaged settings file
    // takes the nearest one.
    syncInf = std::clamp(syncInf, 0, 3);
    if (syncInf != 0) return 5LL * syncInf * second;
    const long double span = (static_cast<long double>(captureDelayMs) / 1000 * 1.6L + 0.1L) *
                             static_cast<long double>(sampleRate);
    return std::max<int64_t>(static_cast<int64_t>(std::nearbyint(span)) + samplesPerBuffer, second);
}

// Counts the whole periods that fit between the margins: 480 frames less 50 and 30 leave 400,
// which holds 8 periods of 48. A result of 0 means that no period fits, and the USB start refuses
// it.
int PeriodsPerPointFor(int64_t framesPerPoint, int presamples, int postsamples,
                       int samplesPerPeriod) {
    if (samplesPerPeriod <= 0) return 0;
    const int64_t w = framesPerPoint - presamples - postsamples;
    if (w < 0) return 0;
    return static_cast<int>(std::min<int64_t>(w / samplesPerPeriod, 1 << 30));
}

// Rounds the frames up to whole buffers and adds one more, because a window need not begin on a
// buffer boundary. Window 1000 plus time-out 48000 at 1024 frames per buffer gives 48 + 1 = 49. A
// larger audioBuffers wins, even over the cap.
int RingBuffersFor(int64_t windowFrames, int64_t syncTimeout, int samplesPerBuffer,
                   int audioBuffers) {
    if (samplesPerBuffer <= 0) return audioBuffers;
    const int64_t frames = std::max<int64_t>(0, windowFrames) + std::max<int64_t>(0, syncTimeout);
    const int64_t needed = (frames + samplesPerBuffer - 1) / samplesPerBuffer + 1;
    return static_cast<int>(std::max<int64_t>(audioBuffers, std::min<int64_t>(needed, 1 << 20)));
}

// Example: 10 ms, 48000 Hz, margins 50 and 30, period 48. StepMs is 9.03; 9.98 ms make 479 frames,
// so W is 399 and holds 8 periods, cut to two thirds, 5. PointOffset is 399 + 50 - 240 = 209,
// which puts the measured periods at the end of the usable window and leaves the time before them
// for settling. Counts of 1 and 2 are not cut.
LPTStepValues LPTStepValuesFor(double timerPeriodMs, double sampleRate, int presamples,
                               int postsamples, int samplesPerPeriod) {
    LPTStepValues v;
    v.StepMs = (timerPeriodMs - 1) + 0.98 - 0.95;
    v.W = MsToSamples((timerPeriodMs - 1) + 0.98, sampleRate) - presamples - postsamples;
    v.PeriodsPerPoint = samplesPerPeriod > 0 && v.W > 0
                            ? static_cast<int>(std::min<int64_t>(v.W / samplesPerPeriod, 1 << 30))
                            : 0;
    if (v.PeriodsPerPoint > 2) v.PeriodsPerPoint = v.PeriodsPerPoint * 2 / 3;
    v.PointOffset = v.W + presamples - static_cast<int64_t>(samplesPerPeriod) * v.PeriodsPerPoint;
    v.Refused = v.PeriodsPerPoint < 1 || v.PointOffset < presamples;
    return v;
}

// Mode 1 waits the capture delay plus 20 ms, so 100 ms gives 120 ms after the capture start.
// Otherwise the wait is the dead zone less the audio delay, not below zero, plus one timer period.
int64_t LPTFirstDeadline(int controlMode, int64_t captureStartTicks, int deadZone, int audioDelay,
                         double timerPeriodMs, int captureDelayMs) {
    if (controlMode == 1) return captureStartTicks + MsToTicks(captureDelayMs + 20.0);
    return captureStartTicks + SamplesToTicks(std::max(0, deadZone - audioDelay)) +
           MsToTicks(timerPeriodMs);
}

LPTAlias LPTAliasFor(double dds2Freq, int dds2Mult, double dds2Clock, double hwClockFactor,
                     int loInjection) {
    LPTAlias a;
    const long double c = static_cast<long double>(dds2Mult) * dds2Clock * hwClockFactor;
    if (c <= 0) return a;
    long double alias = dds2Freq - std::trunc(dds2Freq / c) * c;
    if (0.5L * c < alias) alias = c - alias;
    a.AliasFreq = static_cast<double>(alias);
    a.DDS1Freq = static_cast<double>(loInjection * 128000.0L + alias);
    return a;
}

// ---- the sweep start on the shared state -------------------------------------------------

namespace {

SweepWindow* Window() {
    return sweepGrid().Window;
}

// Without a window the button counts as released, so the USB and parallel port starts end at their
// first test.
bool SweepButtonDown() {
    SweepWindow* w = Window();
    return w && w->SpeedButtonSweepDown();
}

// The sweep button was released while the sweep was starting. A stop held meanwhile (an
// uninterruptible sweep's) is carried out here: no sweep runs, so no sweep-done message would
// ever end it, and the held stop would refuse every later start.
void EndStartReleased() {
    core::MainWindowState& mw = core::mainWindow();
    if (!mw.DeferredStop) return;
    mw.DeferredStop = false;
    ShowSweepIdle();
    ShowSweepStatus("");
}

void StopDisplayTimer() {
    if (SweepWindow* w = Window()) w->SetTimerEnabled("Timer2", false);
}

// For refusals before the capture threads are created: it does not call StopCapture or touch held
// buffers.
void RefuseSweep(const char* text) {
    sweepControl().MainCaptureActive = false;
    ShowSweepIdle();
    ShowSweepStatus(text);
}

bool Logging(int level) {
    return core::debugLog().DebugLevel >= level;
}

void OpenDebugFiles(bool aux) {
    SweepControl& c = sweepControl();
    // Files of an earlier sweep are closed even when Debug is now off; opening truncates, so each
    // sweep overwrites the last.
    CloseDebugFiles();
    if (!core::instrumentSettings().Debug) return;
    const std::string folder = platform::ProgramFolder();
    c.MainDebugFile.open(folder + "out.dat", std::ios::binary | std::ios::trunc);
    if (aux) c.AuxDebugFile.open(folder + "outa.dat", std::ios::binary | std::ios::trunc);
}

// The rings: room for the longest point window with the sync search's time-out and one
// buffer, never less than AudioBuffers buffers.
void SizeRings(bool aux) {
    // Reads PointOffset, PeriodsPerPoint and SyncTimeout, so these must be set for the new sweep
    // before the call.
    const core::InstrumentSettings& s = core::instrumentSettings();
    SweepControl& c = sweepControl();
    SampleRings& r = sampleRings();
    const SweepAnalysis& a = sweepAnalysis();
    const int64_t window =
        a.PointOffset + static_cast<int64_t>(s.SamplesPerPeriod) * a.PeriodsPerPoint;
    // The longest sync search of the set-up is 15 s; a capture delay beyond reason in the
    // settings does not make the ring grow without bound.
    const int64_t search = std::min<int64_t>(c.SyncTimeout, 16 * FramesPerSecond(s.SampleRate));
    r.RingBuffers = RingBuffersFor(window, search, s.SamplesPerBuffer, s.AudioBuffers);
    c.BufferBytes = MainFrameBytes() * s.SamplesPerBuffer;
    // The buffer count is widened before the multiplication, so a large ring does not overflow an
    // int.
    r.MainSampleRing.assign(static_cast<size_t>(r.RingBuffers) * c.BufferBytes, 0);
    if (aux) {
        c.AuxBufferBytes = AuxFrameBytes() * s.SamplesPerBuffer;
        r.AuxSampleRing.assign(static_cast<size_t>(r.RingBuffers) * c.AuxBufferBytes, 0);
    } else {
        r.AuxSampleRing.clear();
    }
}

void ResetSweepCounters() {
    SweepControl& c = sweepControl();
    SampleRings& r = sampleRings();
    MeasurementData& m = measurement();
    ResetPointAnalysis(m.NPoints);
    sweepTimer().PointsStepped.store(0, std::memory_order_relaxed);
    r.CaptureRingIndex = 0;
    r.AuxRingIndex = 0;
    r.SamplesReceived = 0;
    r.AuxSamplesReceived = 0;
    c.BufferCount = 0;
    c.AuxBufferCount = 0;
    c.LastDrawnPoint = -1;
    c.AuxLastDrawnPoint = -1;
    c.SweepDonePosted = false;
}

} // namespace

namespace {
void InitSweepGuarded();
void InitUSBSweepGuarded();
void InitLPTSweepGuarded();
} // namespace

// The inner block ends the guard before the held buffers are handled. InitSweepGuarded calls the
// other guarded starts directly, not their public forms, so one guard covers the whole start and
// the buffers are handled once.
void InitSweep() {
    {
        SweepStartGuard guard;
        InitSweepGuarded();
    }
    HandleHeldBuffers();
}

void InitUSBSweep() {
    {
        SweepStartGuard guard;
        InitUSBSweepGuarded();
    }
    HandleHeldBuffers();
}

void InitLPTSweep() {
    {
        SweepStartGuard guard;
        InitLPTSweepGuarded();
    }
    HandleHeldBuffers();
}

namespace {

void InitSweepGuarded() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    SweepControl& c = sweepControl();
    // Plug-in devices leave here on success and failure alike; the sync, overload and ring set-up
    // below is not for them.
    if (s.InstrumentKind < -1) {
        if (sweepGrid().RangeWarning) {
            ShowSweepIdle();
            ShowSweepStatus("Error: Frequency outside instrument range.");
            // The largest int puts the count of analyzed points beyond any int number of points,
            // as after the failed start below.
            pluginManagement().DLLPointsAnalyzed = INT_MAX;
            if (SweepWindow* w = Window()) w->UpdateCalStatus();
            return;
        }
        // The status bar keeps the log's "Saving ..." while data logging is on.
        if (sweepOutputs().DataLogging == 0) ShowSweepStatus("");
        if (!StartDLLDeviceSweep(c.RemainingMask)) {
            ShowSweepIdle();
            ShowSweepStatus("Error: DLL device unable to sweep.");
            pluginManagement().DLLPointsAnalyzed = INT_MAX;
            if (SweepWindow* w = Window()) w->UpdateCalStatus();
        }
        return;
    }
    c.SweepChanged = false;
    c.SyncTimeout = SyncTimeoutFor(s.SampleRate, s.SamplesPerBuffer, s.CaptureDelay, c.SyncInf);
    if (sweepOutputs().DataLogging == 0) ShowSweepStatus("");
    SweepAnalysis& a = sweepAnalysis();
    a.OverloadFlag = false;
    a.OverloadLevel = OverloadLevelOf(s.Resolution);
    a.AuxOverloadLevel = OverloadLevelOf(s.AuxResolution);
    c.NoSyncFound = false;
    if (SweepWindow* w = Window()) {
        w->SetControlVisible("LOverload", false);
        w->SetControlVisible("LNoSync", false);
    }
    measurement().LastPoint = measurement().NPoints - 1;
    if (s.InstrumentKind == -1) {
        if (core::brixSettings().Interface == 0) {
            ApplyBrixSweepSettings();
            if (!StartBrixLPTSweep()) {
                ShowSweepIdle();
                ShowSweepStatus("Error: BRIX-VNA not found!");
            }
            return;
        }
        StartBrixUSBSweep();
        return;
    }
    // Modes 0 and 1 share the parallel port start, which tells them apart itself.
    if (s.ControlMode < 2)
        InitLPTSweepGuarded();
    else if (s.ControlMode == 2)
        InitUSBSweepGuarded();
}

void InitUSBSweepGuarded() {
    if (!SweepButtonDown()) {
        EndStartReleased();
        return;
    }
    const core::InstrumentSettings& s = core::instrumentSettings();
    SweepControl& c = sweepControl();
    SweepAnalysis& a = sweepAnalysis();
    MeasurementData& m = measurement();
    SweepUploadState& u = sweepUpload();
    CaptureState& cs = captureState();
    const bool aux = s.AuxAudioAvailable;

    // 1., 2.
    m.LastPoint = m.NPoints - 1;
    sampleRings().SamplesReceived = 0;
    sampleRings().AuxSamplesReceived = 0;
    ShowSweeping();
    // The last sweep's sync positions are kept before the current ones are marked as not searched.
    c.PrevSyncPos = c.SyncPos;
    c.PrevAuxSyncPos = c.AuxSyncPos;
    c.SyncPos = kSyncNotSearched;
    c.AuxSyncPos = kSyncNotSearched;
    a.PointOffset = s.Presamples;
    // 3.
    a.PeriodsPerPoint = PeriodsPerPointFor(MsToSamples(m.MsPerPoint), s.Presamples, s.Postsamples,
                                           s.SamplesPerPeriod);
    // Refusing before the upload leaves SweepSetupChanged as it was, so a pending change is still
    // uploaded by the next start.
    if (a.PeriodsPerPoint < 1) {
        RefuseSweep(kCriticalTimingText);
        return;
    }
    // 4.
    bool usbError = false;
    // Without a set-up change the upload is skipped and the PointTimeTable of the earlier start
    // serves again.
    if (u.SweepSetupChanged) {
        u.LeadInPoints = LeadInPointsFor(m.MsPerPoint, s.ZELK_Mode == 3);
        bool loaded = false;
        try {
            loaded = LoadUSBDevice();
        } catch (const EUSBDeviceNotFound&) {
            loaded = false;
        }
        u.SweepSetupChanged = false;
        usbError = !loaded || !BuildPointTimeTable();
    }
    // 5., 6.
    c.EndSample = kNoEndSample;
    c.AuxEndSample = kNoEndSample;
    const int64_t lastTicks = u.PointTimeTable.empty() ? 0 : u.PointTimeTable.back();
    // The time of the last table entry plus three points of reserve: 2 s and 10 ms per point at 48
    // kHz give 96000 + 1440 = 97440 frames.
    c.SweepSamples = TicksToSamples(lastTicks) + 3 * MsToSamples(m.MsPerPoint);
    // 7.
    ResetSweepCounters();
    StopDisplayTimer();
    // 8.
    c.MainCaptureActive = true;
    c.MainAudioDone = false;
    // With no auxiliary device its side counts as done, and below as flowing, so that nothing has
    // to wait for it.
    c.AuxAudioDone = !aux;
    c.AuxCaptureActive = aux;
    // 9. (widened so that every point window fits)
    SizeRings(aux);
    // 10.
    c.MainFirstBuffer = true;
    c.AuxFirstBuffer = aux;
    c.MainAudioFlowing = false;
    c.AuxAudioFlowing = !aux;
    // 11.
    SetSweepState(kSweepSetupBegun);
    // 12.
    bool started = false;
    // With a stop still requested, the existing capture is taken over: the request is withdrawn,
    // the first-buffer flags are set again and no thread is created.
    if (cs.CaptureStopRequest.load()) {
        c.MainFirstBuffer = true;
        c.AuxFirstBuffer = true;
        cs.CaptureStopRequest = false;
        cs.AuxCaptureStopRequest = false;
        started = true;
    } else {
        QObject* target = cs.MainWindow.load();
        const core::MainWindowState& mw = core::mainWindow();
        CreateCaptureThread(cs.MainCapture, mw.SoundDeviceIndex, s.Resolution, target,
                            WM_MAIN_BUFFER, nullptr, 0, "Main");
        if (aux) {
            CreateCaptureThread(cs.AuxCapture, mw.AuxSoundDeviceIndex, s.AuxResolution, target,
                                WM_AUX_BUFFER, nullptr, 0, "Aux");
            c.AuxCaptureActive = true;
        } else {
            c.AuxCaptureActive = false;
        }
        SetSweepState(kSweepThreadsCreated);
        int64_t mainStart = 0, auxStart = 0;
        started =
            WaitCaptureStart(cs.MainCapture, aux ? cs.AuxCapture : nullptr, mainStart, auxStart);
    }
    // 13.
    SetSweepState(kSweepCaptureStarted);
    // A stop during the wait (the sweep button released) has already shown the idle display.
    if (!SweepButtonDown()) {
        c.MainCaptureActive = false;
        c.AuxCaptureActive = false;
        StopCapture(3);
        // Buffers held under the guard belong to the abandoned sweep; left in place, they would be
        // handled as soon as the guard ends.
        c.HeldBuffers.clear();
        SetSweepState(kSweepIdle);
        EndStartReleased();
        return;
    }
    // 14.
    if (started) {
        // Only capture runs at this point; the instrument itself is still to be started by
        // StartDelayedUSBSweep.
        if (Logging(1)) core::DebugLog("Capture started");
        OpenDebugFiles(aux);
        return;
    }
    c.MainCaptureActive = false;
    c.AuxCaptureActive = false;
    StopCapture(3);
    c.HeldBuffers.clear();
    // Nothing runs: no sweep-done message will come to set the state back.
    SetSweepState(kSweepIdle);
    ShowSweepIdle();
    ShowSweepStatus(usbError ? kUSBTransferErrorText : kSoundSettingsText);
}

} // namespace

void StartDelayedUSBSweep() {
    SweepControl& c = sweepControl();
    SetSweepState(kSweepInstrumentStarted);
    if (Logging(1)) core::DebugLog("USB starting delayed USB sweep");
    StartUSBSweep(c.USBStartParam);
    // The clock is read after the start call has returned, so the time spent in that call is not
    // counted.
    c.SweepStartTicks = platform::QueryPerformanceCounter();
}

namespace {

void InitLPTSweepGuarded() {
    if (!SweepButtonDown()) {
        EndStartReleased();
        return;
    }
    // Not const: this start writes the multipliers and DDS frequencies it works out back into the
    // instrument settings.
    core::InstrumentSettings& s = core::instrumentSettings();
    SweepControl& c = sweepControl();
    SweepAnalysis& a = sweepAnalysis();
    MeasurementData& m = measurement();
    CaptureState& cs = captureState();
    SweepTimerState& t = sweepTimer();
    // A timer of an earlier sweep must not step into the tables prepared below.
    KillSweepTimer();
    // 1.
    sweepUpload().PointTimeTable.assign(static_cast<size_t>(std::max(0, m.NPoints) + 2), 0);
    m.LastPoint = m.NPoints - 1;
    c.EndSample = kNoEndSample;
    sampleRings().SamplesReceived = 0;
    ShowSweeping();
    // 2.
    const int timerPeriodMs = m.TimerPeriodMs;
    const LPTStepValues v = LPTStepValuesFor(timerPeriodMs, s.SampleRate, s.Presamples,
                                             s.Postsamples, s.SamplesPerPeriod);
    const LPTTimerConstants k = LPTTimerConstantsFor(timerPeriodMs, core::program().PerfFrequency);
    c.HalfMsTicks = k.HalfMsTicks;
    c.StepTicks = k.StepTicks;
    c.BorderIndex = 0;
    c.BorderCount = static_cast<int>(m.BorderList.size());
    // 3.
    c.MultStepTicks = k.MultStepTicks;
    if (s.DDSAutoMult) {
        // Segment 0 is loaded right here, so the index already names the next one. The multipliers
        // must be in place before step 10, where LPTAliasFor works with DDS2Mult.
        c.MultSegmentIndex = 1;
        BuildMultiplierSegments();
        const std::vector<TMultiplierSegment>& segments = frequencyPlan().MultiplierSegments;
        if (!segments.empty()) {
            s.DDS1Mult = segments[0].NLO;
            s.DDS2Mult = segments[0].NRF;
        }
        SetS11S21Switch();
    }
    // 4.
    c.FirstStepTicks = k.FirstStepTicks;
    // 5., 6.
    c.PrevSyncPos = c.SyncPos;
    c.SyncPos = kSyncNotSearched;
    a.PeriodsPerPoint = v.PeriodsPerPoint;
    a.PointOffset = static_cast<int>(v.PointOffset);
    // 7.
    if (v.Refused) {
        RefuseSweep(kCriticalTimingText);
        if (SweepWindow* w = Window()) w->EnableCalForm();
        return;
    }
    // 8.
    if (!PortDriverStarted()) {
        RefuseSweep("Error: Driver or connection problem!");
        return;
    }
    SetPortAccess(true);
    // 9.
    if (m.Freq.empty()) {
        // Step 9 reads the first frequency next, so an empty plan has to end here.
        RefuseSweep(kCriticalTimingText);
        return;
    }
    s.DDS2Freq = PlanRFFrequency(m.Freq[0], frequencyPlan().AudioIF);
    // 10.
    if (s.ControlMode == 0) {
        s.DDS1Freq = PlanLOFrequency(m.Freq[0], frequencyPlan().AudioIF);
    } else {
        // In mode 1 DDS1 follows the alias of DDS2, so DDS2Freq and DDS2Mult must already hold
        // this sweep's values.
        const LPTAlias alias =
            LPTAliasFor(s.DDS2Freq, s.DDS2Mult, s.DDS2Clock, s.HWClockFactor, s.LOInjection);
        c.AliasFreq = alias.AliasFreq;
        s.DDS1Freq = alias.DDS1Freq;
    }
    // 11. A pair the port cannot load ends the start before anything runs.
    a.PortByte |= 0x80;
    c.PortByteCopy = a.PortByte;
    if (!SetDDSFrequencies()) {
        // The port byte was prepared for a sweep above; as none follows, its sweep bit is taken
        // back.
        ClearPortSweepBit();
        RefuseSweep(kDDSTypesText);
        return;
    }
    // 12.
    t.PointsStepped.store(0, std::memory_order_relaxed);
    t.LastStepDone.store(false, std::memory_order_relaxed);
    t.LastStepTicks.store(0, std::memory_order_relaxed);
    t.SyncRefTicks.store(0, std::memory_order_relaxed);
    c.StepPhase = s.ControlMode == 0 ? 0 : -2;
    // Mode 0 has no sync: the point timing starts at the stored latency "AudioDelay=".
    if (s.ControlMode == 0) a.AudioDelay = s.AudioDelay < -100 ? 0 : s.AudioDelay;
    ResetSweepCounters();
    sampleRings().AuxSampleRing.clear();
    StopDisplayTimer();
    c.MainCaptureActive = true;
    // 13.
    SizeRings(false);
    c.MainAudioDone = false;
    // This start records a single device, so the auxiliary side counts as done and flowing from
    // the outset.
    c.AuxAudioDone = true;
    c.MainFirstBuffer = true;
    c.AuxFirstBuffer = false;
    c.MainAudioFlowing = false;
    c.AuxAudioFlowing = true;
    // 14.
    const core::MainWindowState& mw = core::mainWindow();
    CreateCaptureThread(cs.MainCapture, mw.SoundDeviceIndex, s.Resolution, cs.MainWindow.load(),
                        WM_MAIN_BUFFER, nullptr, 0, "Main");
    c.AuxCaptureActive = false;
    int64_t captureStart = 0, auxStart = 0;
    bool started = WaitCaptureStart(cs.MainCapture, nullptr, captureStart, auxStart);
    // A stop during the wait (the sweep button released) has already shown the idle display.
    if (!SweepButtonDown()) {
        c.MainCaptureActive = false;
        StopCapture(3);
        c.HeldBuffers.clear();
        EndStartReleased();
        return;
    }
    // 15.
    if (started) {
        if (Logging(1)) core::DebugLog("Capture started");
        OpenDebugFiles(false);
        // The first deadline is counted from the moment capture began, not from this point, so the
        // time spent waiting for it does not shift the steps.
        t.CaptureStartTicks = captureStart;
        c.NextDeadline =
            LPTFirstDeadline(s.ControlMode, captureStart, s.DeadZone,
                             static_cast<int>(a.AudioDelay), timerPeriodMs, s.CaptureDelay);
        // The timer comes last because the deadline, step constants and counters it works with
        // must be ready. If it fails, control falls through to the clean-up below.
        started = StartSweepTimer();
        if (started) return;
    }
    // Reached when either capture or the timer did not start, so capture may be running and has to
    // be stopped.
    c.MainCaptureActive = false;
    StopCapture(3);
    c.HeldBuffers.clear();
    ClearPortSweepBit();
    ShowSweepIdle();
    ShowSweepStatus(kSoundSettingsText);
}

} // namespace

} // namespace engine
