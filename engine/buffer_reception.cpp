/*
 * Takes the captured sound buffers of the main and aux devices through one shared routine and
 * decides when the sweep is over. A buffer is dropped, held back while a sweep start runs, or
 * counted and passed to ProcessBuffer, which copies it into the ring, looks for the sync, runs the
 * analysis and redraws. Device bundles references to one device's counters and flags, so both use
 * the same code on separate state. The order matters: ring copy, sync search, end frame, analysis,
 * completion test. In normal completion the device that finishes second posts the sweep-done.
 */
#include "engine/buffer_reception.h"

#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "engine/capture_thread.h"
#include "engine/demodulation.h"
#include "engine/measurement_data.h"
#include "engine/parallel_port_timer.h"
#include "engine/point_processing.h"
#include "engine/sample_rings.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/timing_conversions.h"

#include <algorithm>
#include <cstring>

namespace engine {

std::string DebugSampleLine(int64_t frame, double sampleRate, int left, int right) {
    // Frame 480 at 48000 frames per second gives 0.01 s; a rate of 0 gives time 0 instead of a
    // division by zero.
    const double t = sampleRate > 0 ? static_cast<double>(frame) / sampleRate : 0.0;
    return core::FloatToStr(t) + " " + std::to_string(left) + " " + std::to_string(right) + "\r\n";
}

namespace {

// One sound device's view of the reception state.
struct Device {
    // The reference members reach the shared state even through a copy of Device; the plain values
    // are a snapshot, so a Device is built anew for each buffer.
    bool isMain;
    bool& CaptureActive;
    bool& AudioDone;
    bool& OtherAudioDone;
    bool& FirstBuffer;
    bool& AudioFlowing;
    bool& OtherAudioFlowing;
    int& BufferCount;
    int& LastDrawnPoint;
    int& SamplesReceived;
    int& RingIndex;
    int64_t& SyncPos;
    int64_t& PrevSyncPos;
    int64_t& AudioDelay;
    int64_t& EndSample;
    TCapBuffer& Ring;
    int BufferBytes;
    int Bits;
    double SampleRate;
    std::ofstream& DebugFile;
    std::atomic<bool>& StopRequest;
    std::shared_ptr<TCaptureP>& Thread;
};

Device MainDevice() {
    SweepControl& c = sweepControl();
    SampleRings& r = sampleRings();
    CaptureState& cs = captureState();
    const core::InstrumentSettings& s = core::instrumentSettings();
    // The values are matched to the members by position alone, so this list and the one in
    // AuxDevice must follow any change of their order.
    return Device{true,
                  c.MainCaptureActive,
                  c.MainAudioDone,
                  c.AuxAudioDone,
                  c.MainFirstBuffer,
                  c.MainAudioFlowing,
                  c.AuxAudioFlowing,
                  c.BufferCount,
                  c.LastDrawnPoint,
                  r.SamplesReceived,
                  r.CaptureRingIndex,
                  c.SyncPos,
                  c.PrevSyncPos,
                  sweepAnalysis().AudioDelay,
                  c.EndSample,
                  r.MainSampleRing,
                  c.BufferBytes,
                  s.Resolution,
                  s.SampleRate,
                  c.MainDebugFile,
                  cs.CaptureStopRequest,
                  cs.MainCapture};
}

Device AuxDevice() {
    SweepControl& c = sweepControl();
    SampleRings& r = sampleRings();
    CaptureState& cs = captureState();
    const core::InstrumentSettings& s = core::instrumentSettings();
    // The done and flowing flags are crossed over against MainDevice: the aux device's own come
    // first, the main device's stand as the other's.
    return Device{false,
                  c.AuxCaptureActive,
                  c.AuxAudioDone,
                  c.MainAudioDone,
                  c.AuxFirstBuffer,
                  c.AuxAudioFlowing,
                  c.MainAudioFlowing,
                  c.AuxBufferCount,
                  c.AuxLastDrawnPoint,
                  r.AuxSamplesReceived,
                  r.AuxRingIndex,
                  c.AuxSyncPos,
                  c.PrevAuxSyncPos,
                  sweepAnalysis().AuxAudioDelay,
                  c.AuxEndSample,
                  r.AuxSampleRing,
                  c.AuxBufferBytes,
                  s.AuxResolution,
                  s.AuxSampleRate,
                  c.AuxDebugFile,
                  cs.AuxCaptureStopRequest,
                  cs.AuxCapture};
}

bool Logging(int level) {
    return core::debugLog().DebugLevel >= level;
}

bool LoggingExactly(int level) {
    // Lines logged at one exact level do not appear at higher levels, unlike those that use
    // Logging.
    return core::debugLog().DebugLevel == level;
}

int RingBufferCount() {
    const int n = sampleRings().RingBuffers;
    // Never below 1, because ProcessBuffer takes the ring index modulo this count.
    return n > 0 ? n : std::max(1, core::instrumentSettings().AudioBuffers);
}

void UpdateWindow() {
    if (SweepWindow* w = sweepGrid().Window) w->UpdateWindow();
}

void UpdateDisplay(Device& d, int current) {
    // Redraws only when the analysis has passed the last drawn point, so buffers that complete no
    // point cost no repaint.
    if (current <= d.LastDrawnPoint) return;
    UpdateSweepProgress();
    UpdateWindow();
    if (Logging(22)) core::DebugLog("updating marker captions");
    // pending: UpdateMarkerCaptions of the markers.
    if (Logging(22)) core::DebugLog("marker captions updated");
    d.LastDrawnPoint = current;
}

// The sync search of the new buffer and its fallbacks.
void SearchSync(Device& d) {
    SweepControl& c = sweepControl();
    const core::InstrumentSettings& s = core::instrumentSettings();
    const int spb = s.SamplesPerBuffer;
    // SamplesReceived already includes this buffer. With 1024 frames per buffer the third one
    // starts at 3072 - 1024 = 2048, and a sync found at offset 100 lies at frame 2148.
    const int bufferStart = d.SamplesReceived - spb;
    const int p = d.isMain ? FindSync(bufferStart) : FindAuxSync(bufferStart);
    if (p >= 0) {
        // Lets point 0 count as not yet drawn.
        d.LastDrawnPoint = -1;
        d.SyncPos = static_cast<int64_t>(p) + bufferStart;
        int L = 0, R = 0;
        if (d.isMain) {
            c.SyncDelayMax = std::max(c.SyncDelayMax, d.SyncPos);
            c.SyncDelayMin = std::min(c.SyncDelayMin, d.SyncPos);
            GetSamplePair(L, R, static_cast<int>(d.SyncPos));
        } else {
            GetAuxSamplePair(L, R, static_cast<int>(d.SyncPos));
        }
        if (Logging(15))
            core::DebugLog(std::string(d.isMain ? "Sync = sample " : "AuxSync = sample ") +
                           std::to_string(d.SyncPos) + " found, ADC values: L=" +
                           std::to_string(L) + " R=" + std::to_string(R));
        if (s.ControlMode == 1 && d.isMain) {
            // The delay is how much later the sync was heard than its reference time: heard at
            // frame 2148 with the reference at 2000, it is 148.
            d.AudioDelay = d.SyncPos - TicksToSamples(sweepTimer().SyncRefTicks.load());
        } else if (s.ControlMode == 2) {
            d.AudioDelay = d.SyncPos;
            // The sweep's length counts from the sync: 2148 + 48000 frames ends at 50148.
            d.EndSample = d.AudioDelay + c.SweepSamples;
        }
        return;
    }
    if (d.SamplesReceived < c.SyncTimeout) {
        // Until the timeout a missing sync is no error. SyncPos is left as it is here, so the next
        // buffer is searched in turn.
        d.AudioDelay = kAudioDelayWaiting;
        return;
    }
    // Once NoSyncFound is set, further failures on either device add no statistics line; with
    // IgnoreNosync it stays clear.
    if (!c.NoSyncFound) {
        core::StatisticsLog(d.isMain ? "No Sync Found: Main" : "No Sync Found: Aux");
        if (!c.IgnoreNosync) c.NoSyncFound = true;
    }
    if (s.StopOnNosync && UninterruptibleSweep()) {
        // This sweep may not be cut short, so it carries on with the previous sync position and
        // the stop is left pending in DeferredStop.
        d.AudioDelay = d.PrevSyncPos;
        d.EndSample = d.AudioDelay + c.SweepSamples;
        core::mainWindow().DeferredStop = true;
    } else if (s.StopOnNosync) {
        // An end frame of 0 lies behind what has been received, which is what the completion test
        // in ProcessBuffer looks for.
        d.EndSample = 0;
        if (d.isMain) {
            if (s.ControlMode == 1) KillSweepTimer();
            if (s.ControlMode == 2) StopUSBSweep();
        } else if (s.ControlMode == 2 && (s.StopOnNosync || s.RestartOnNosync != 0)) {
            StopUSBSweep();
            // The main device shares the stopped sweep, so its end frame is cleared as well.
            c.EndSample = 0;
        }
    } else if (d.isMain && s.ControlMode == 1) {
        // Without a stop the previous sync position stands in for the missing one, through the
        // same formula as a found sync.
        d.AudioDelay = d.PrevSyncPos - TicksToSamples(sweepTimer().SyncRefTicks.load());
    } else if (d.isMain || s.ControlMode == 2) {
        d.AudioDelay = d.PrevSyncPos;
        d.EndSample = d.AudioDelay + c.SweepSamples;
    }
}

void WriteDebugLines(Device& d, const std::vector<uint8_t>& buffer) {
    if (!core::instrumentSettings().Debug || !d.DebugFile.is_open()) return;
    const int frameBytes = FrameBytesOf(d.Bits);
    if (frameBytes <= 0) return;
    const int frames = static_cast<int>(buffer.size() / static_cast<size_t>(frameBytes));
    // Numbers the frames across buffers: buffer 3 of 1024 frames starts at frame 3072.
    const int64_t first =
        static_cast<int64_t>(d.BufferCount) * core::instrumentSettings().SamplesPerBuffer;
    std::string text;
    for (int f = 0; f < frames; ++f) {
        int L = 0, R = 0;
        GetBufferPair(buffer.data(), f, L, R, d.Bits);
        text += DebugSampleLine(first + f, d.SampleRate, L, R);
    }
    d.DebugFile << text;
}

// Ends the sweep at once on both devices (grid change, overload).
void AbortSweep(platform::WPARAM reason) {
    SweepControl& c = sweepControl();
    CaptureState& cs = captureState();
    StopCapture(3);
    // A request left set would make BufferReceived throw away the buffers of the next sweep.
    cs.CaptureStopRequest = false;
    cs.AuxCaptureStopRequest = false;
    c.EndSample = 0;
    // Buffers still on their way find their device inactive and are ignored by ProcessBuffer.
    c.MainCaptureActive = false;
    c.AuxCaptureActive = false;
    CloseDebugFiles();
    PostSweepDone(reason);
}

void ProcessBuffer(Device& d, const std::vector<uint8_t>& buffer) {
    if (!d.CaptureActive) return;
    SweepControl& c = sweepControl();
    const core::InstrumentSettings& s = core::instrumentSettings();
    MeasurementData& m = measurement();
    const char* name = d.isMain ? "Main" : "Aux";
    // 1.
    if (Logging(15))
        core::DebugLog(std::string(d.isMain ? "Buffer " : "AuxBuffer ") +
                       std::to_string(d.BufferCount) + " received");
    // 2. A buffer of another length than the sweep's is copied as far as it goes.
    d.SamplesReceived += s.SamplesPerBuffer;
    // Slot 2 with 4096 bytes per buffer starts at byte 8192. If the slot does not fit in the ring,
    // nothing is copied.
    const size_t at = static_cast<size_t>(d.RingIndex) * static_cast<size_t>(d.BufferBytes);
    if (d.BufferBytes > 0 && at + static_cast<size_t>(d.BufferBytes) <= d.Ring.size()) {
        const size_t n = std::min(buffer.size(), static_cast<size_t>(d.BufferBytes));
        std::memcpy(d.Ring.data() + at, buffer.data(), n);
        // The rest of a short buffer's slot is zeroed, so the analysis does not meet samples from
        // an earlier turn of the ring.
        std::fill(d.Ring.begin() + static_cast<long>(at + n),
                  d.Ring.begin() + static_cast<long>(at + static_cast<size_t>(d.BufferBytes)), 0);
    }
    // 3.
    WriteDebugLines(d, buffer);
    // 4.
    if (c.SweepChanged && s.ControlMode == 2) {
        if (!d.isMain) sweepGrid().ReopenInterface = true;
        // Cleared before the abort, so that the same change does not end the next sweep too.
        c.SweepChanged = false;
        AbortSweep(kSweepDoneGridChanged);
        return;
    }
    // 5.
    if (s.ControlMode > 0 && d.SyncPos == kSyncNotSearched) SearchSync(d);
    // 6.
    // (point 1's stamp is read only once the timer has published it)
    auto& times = sweepUpload().PointTimeTable;
    // Point 0 is placed one timer period before point 1: with a 2 ms period and point 1 at 10 ms
    // it gets 8 ms.
    if (s.ControlMode < 2 && d.isMain && times.size() >= 2 && PointsSteppedNow() >= 1)
        times[0] = times[1] - MsToTicks(m.TimerPeriodMs);
    // The end frame, once the last step is done and the audio delay known.
    if (s.ControlMode < 2 && d.isMain) UpdateLPTEndSample();
    // 7.
    if (d.isMain) {
        if (s.ZELK_Mode == 3)
            AnalyzeLevels();
        else
            AnalyzeMainAudio();
    } else {
        if (s.ZELK_Mode == 3)
            AnalyzeAuxLevels();
        else
            AnalyzeAuxAudio();
    }
    // Read after the analysis, so the log and the redraw below use the progress made with this
    // buffer.
    const int current = d.isMain ? m.CurrentPoint : sweepAnalysis().AuxCurrentPoint;
    if (LoggingExactly(16))
        core::DebugLog(std::to_string(d.SamplesReceived) + "--> " + name +
                       " Audio analyzed to sample " + std::to_string(current));
    // 8.
    if (d.isMain && (s.StopOnOvld & 2) != 0 && sweepAnalysis().OverloadFlag) {
        // An uninterruptible sweep only notes the stop and goes on with the steps below; otherwise
        // the stepping is stopped first and then the capture.
        if (UninterruptibleSweep()) {
            core::mainWindow().DeferredStop = true;
        } else {
            if (s.ControlMode == 1) KillSweepTimer();
            if (s.ControlMode == 2) StopUSBSweep();
            if (Logging(2)) core::DebugLog("Overlaod");
            AbortSweep(kSweepDoneOverload);
            return;
        }
    }
    // 9.
    if (Logging(15)) {
        const auto& t = sweepUpload().PointTimeTable;
        // Before the first point is complete, current - 1 would be negative, so point 0 is used.
        const size_t k = static_cast<size_t>(std::max(0, current - 1));
        const int64_t stamp = k < t.size() ? TicksToSamples(t[k]) : 0;
        // A stamp of 4800 frames, an offset of 100 and a delay of 148 give frame 5048, or 4.930
        // buffers of 1024.
        const int64_t sample = stamp + sweepAnalysis().PointOffset + d.AudioDelay;
        core::DebugLog(
            std::string(d.isMain ? "Analyzed up to point " : "AuxAnalyzed up to point ") +
            std::to_string(current - 1) + " = " + std::to_string(sample) + " sample = " +
            core::Format("%5.3f buffers",
                         {static_cast<double>(sample) / std::max(1, s.SamplesPerBuffer)}));
    }
    // 10.
    if (!sweepGrid().NoGraphUpdate && (!d.isMain || !s.AuxAudioAvailable))
        UpdateDisplay(d, current);
    // 11.
    d.RingIndex = (d.RingIndex + 1) % RingBufferCount();
    // 12.
    if (d.SamplesReceived > d.EndSample) {
        // The end is noticed at buffer granularity: with an end frame of 50148 and 1024 frames per
        // buffer, the 49th buffer (50176) completes the sweep. Clearing the flag makes later
        // buffers do nothing.
        d.CaptureActive = false;
        UpdateSweepProgress();
        UpdateWindow();
        // A larger delay is replaced by 0 before the timing log is written.
        if (d.AudioDelay > 30000) d.AudioDelay = 0;
        if (s.Debug) {
            if (d.isMain)
                WriteTimingLog();
            else
                WriteAuxTimingLog();
            if (d.DebugFile.is_open()) d.DebugFile.close();
        }
        // The first device to finish only marks itself done; the second sees the mark and posts.
        // With a single device the other's flag must already be set, or no sweep-done is posted
        // here.
        if (d.OtherAudioDone)
            PostSweepDone(kSweepDoneAll);
        else
            d.AudioDone = true;
        if (d.Thread) {
            // A capture kept running between USB sweeps is not stopped; the request makes
            // BufferReceived discard its buffers instead.
            if (sweepGrid().KeepCaptureRunning && s.ControlMode == 2)
                d.StopRequest = true;
            else
                StopCaptureThread(d.Thread);
        }
        if (LoggingExactly(16)) core::DebugLog(std::string("--> ") + name + " Audio terminated");
    }
}

void BufferReceived(Device d, platform::WPARAM count, std::vector<uint8_t> buffer) {
    SweepControl& c = sweepControl();
    if (c.AudioErrorActive) return;
    // A buffer that arrives while the sweep start waits is handled once the start is done.
    if (SweepStartRunning()) {
        // The message id is kept along with the data, since it tells which device the buffer
        // belongs to.
        c.HeldBuffers.push_back(
            HeldBuffer{d.isMain ? WM_MAIN_BUFFER : WM_AUX_BUFFER, count, std::move(buffer)});
        return;
    }
    const core::InstrumentSettings& s = core::instrumentSettings();
    // 1.
    if (d.isMain && s.ControlMode == 0 && measurement().CurrentPoint == 0) d.LastDrawnPoint = -1;
    // 2.
    if (d.StopRequest.load()) {
        d.BufferCount = 0;
        // While capture is kept running the request stays set and buffers go on being dropped;
        // otherwise the thread is stopped and the request is used up.
        if (!sweepGrid().KeepCaptureRunning) {
            StopCaptureThread(d.Thread);
            d.StopRequest = false;
        }
        return;
    }
    // 3.
    d.AudioFlowing = true;
    // Buffers are numbered here from 0; the count that came with the message is only passed on
    // with held buffers.
    d.BufferCount = d.FirstBuffer ? 0 : d.BufferCount + 1;
    // The USB sweep waits until both devices deliver: the first to arrive finds the other not
    // flowing, and the second starts the sweep. The state test prevents a second start.
    if (s.ControlMode == 2 && d.BufferCount == 0 && d.OtherAudioFlowing &&
        c.SweepState != kSweepInstrumentStarted)
        StartDelayedUSBSweep();
    d.FirstBuffer = false;
    ProcessBuffer(d, buffer);
    // 4. The buffer goes with this call.
}

} // namespace

void MainBufferReceived(platform::WPARAM count, std::vector<uint8_t> buffer) {
    BufferReceived(MainDevice(), count, std::move(buffer));
}

void AuxBufferReceived(platform::WPARAM count, std::vector<uint8_t> buffer) {
    BufferReceived(AuxDevice(), count, std::move(buffer));
}

bool CaptureLost(platform::WPARAM /*nextCount*/, unsigned msg) {
    SweepControl& c = sweepControl();
    const bool active = msg == WM_AUX_BUFFER ? c.AuxCaptureActive : c.MainCaptureActive;
    // True tells the caller that a sweep was ended by the loss, false that nothing was changed.
    if (!active) return false; // between sweeps nothing is analysed
    core::DebugLog(msg == WM_AUX_BUFFER ? "Aux audio buffer lost" : "Main audio buffer lost");
    core::StatisticsLog(kAudioBufferLostText);
    if (core::instrumentSettings().ControlMode == 2 && c.SweepState == kSweepInstrumentStarted)
        StopUSBSweep();
    // Both devices end even if only one lost a buffer. Positions are counted in whole buffers, so
    // a gap would shift every later frame of that device.
    c.MainCaptureActive = false;
    c.AuxCaptureActive = false;
    c.EndSample = 0;
    c.AuxEndSample = 0;
    c.SweepDonePosted = true; // this sweep ends here, without a sweep-done message
    // Buffers held during a sweep start belong to the sweep that just ended and must not be
    // replayed.
    c.HeldBuffers.clear();
    StopCapture(3);
    CloseDebugFiles();
    // A stop deferred during this sweep has nothing left to stop.
    core::mainWindow().DeferredStop = false;
    SetSweepState(kSweepIdle);
    ShowSweepIdle();
    ShowSweepStatus(kAudioBufferLostText);
    return true;
}

} // namespace engine
