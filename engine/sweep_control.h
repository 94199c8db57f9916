#pragma once
// The sweep controller's state: what a run still has to measure, the progress of the partial
// sweep that runs, the reception state of both sound devices, the limits of the running sweep
// and the re-entry guard of the main thread's waits.
//
// A run is a chain of partial sweeps: the sweep command computes the masks and calls
// InitSweep; the capture buffers of every sound device arrive as messages and are analysed;
// the last device to pass its end frame posts WM_SWEEP_DONE (exactly once per sweep); the
// sweep-done handler marks what was measured and starts the next partial sweep until nothing
// remains. Everything here is touched by the main thread only.
//
// Other parts of the sweep state stay with their owners: the point bookkeeping and audio
// delays (engine::sweepAnalysis()), the sample rings and frame counts (engine::sampleRings()),
// the current point (engine::measurement()), the upload and point times
// (engine::sweepUpload()), the capture threads and their stop requests
// (engine::captureState()), KeepCaptureRunning and ReopenInterface (engine::sweepGrid()) and
// the held stop DeferredStop (core::mainWindow()).

#include "platform/window_message.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace core {
class CommonSettings;
} // namespace core

namespace engine {

// The end of a sweep, posted to the main window. wParam: 0 every sample analysed,
// -1 stopped because the grid changed, -2 aborted on overload.
inline constexpr unsigned WM_SWEEP_DONE = platform::WM_USER;
inline constexpr platform::WPARAM kSweepDoneAll = 0;
inline constexpr platform::WPARAM kSweepDoneGridChanged = static_cast<platform::WPARAM>(-1);
inline constexpr platform::WPARAM kSweepDoneOverload = static_cast<platform::WPARAM>(-2);

inline constexpr int64_t kNoEndSample = 2147483647; // MaxInt: no end known yet
inline constexpr int64_t kSyncNotSearched = -2;
// The audio delay while the sync is still searched: every point window lies beyond the
// frames received.
inline constexpr int64_t kAudioDelayWaiting = 21474836;

// Measurement-mask bits.
inline constexpr int kMaskS11 = 1, kMaskS21 = 2, kMaskS22 = 4, kMaskS12 = 8;
inline constexpr int kForwardBits = 3, kReverseBits = 12;
inline constexpr int kReflectionBits = 5, kTransmissionBits = 10;

// Progress of a partial sweep of the own instrument on USB.
enum SweepStateCode : int {
    kSweepIdle = 0,
    kSweepSetupBegun = 1,
    kSweepThreadsCreated = 2,
    kSweepCaptureStarted = 3,
    kSweepInstrumentStarted = 4,
};

// A capture buffer that arrived while the sweep start was still waiting for the capture; it
// is handled in arrival order once the start is complete.
struct HeldBuffer {
    unsigned Msg = 0;
    platform::WPARAM Count = 0;
    std::vector<uint8_t> Bytes;
};

struct SweepControl {
    // -- progress
    int SweepState = kSweepIdle;
    // Called with every new SweepState value (diagnostics and tests); may be null.
    void (*SweepStateObserver)(int state) = nullptr;

    // -- the run: measurement masks (bits 1 S11, 2 S21, 4 S22, 8 S12) and direction
    int RemainingMask = 0;        // still to be swept in this run
    int InitialMask = 0;          // at the start of the run
    int DoneMask = 0;             // completed in this run
    int MeasureKinds = 0;         // 2 a reflection is needed, 1 a transmission (3 both)
    int SweepDir = 0;             // 0 forward (S21 to RawData[0], S11 to [1]), 2 reverse (S12, S22)
    bool TwoPortCalReady = false; // the error terms of both directions are available
    // The forward direction is chosen for the sweep controls (the calibration dialog selects
    // it when it works on the forward path).
    bool ForwardSelected = true;
    int PortByteCopy = 0;
    // Switch word of the sweep-start request: low byte this partial sweep's path and
    // direction, high byte the following one's.
    uint16_t USBStartParam = 0;

    // -- settings the sweep start reads beside the instrument settings (written by the
    // common settings reader and the hardware set-up)
    int SyncInf = 0;           // extension of the sync search: 0, 5, 25 or 125 s (index)
    bool IgnoreNosync = false; // a lost sync is logged for every buffer and not flagged

    // -- limits of the running sweep
    int64_t SyncTimeout = 0;  // frames after which a missing sync counts as lost
    int64_t SweepSamples = 0; // frames of a whole USB sweep
    int BufferBytes = 0, AuxBufferBytes = 0;
    int64_t SweepStartTicks = 0; // performance counter at the sweep-start request

    // -- flags
    bool SweepChanged = false; // the grid changed during the sweep; the handler aborts it
    bool NoSyncFound = false;

    // -- reception, per device (main / auxiliary)
    bool MainCaptureActive = false, AuxCaptureActive = false; // buffers are analysed
    bool MainAudioDone = false, AuxAudioDone = true;          // passed the last frame
    bool MainFirstBuffer = false, AuxFirstBuffer = false;     // next buffer is the first
    bool MainAudioFlowing = false, AuxAudioFlowing = false;   // delivered in this sweep
    int BufferCount = 0, AuxBufferCount = 0; // buffers of this sweep, 0 for the first
    int LastDrawnPoint = -1, AuxLastDrawnPoint = -1;
    int64_t SyncPos = kSyncNotSearched, AuxSyncPos = kSyncNotSearched;
    int64_t PrevSyncPos = 0, PrevAuxSyncPos = 0;
    int64_t EndSample = kNoEndSample, AuxEndSample = kNoEndSample;
    int64_t SyncDelayMax = 0, SyncDelayMin = kNoEndSample; // main sync positions of the run

    // -- sweep-done bookkeeping: the message goes out once per sweep
    bool SweepDonePosted = false;

    // -- parallel-port sweeps: written by the sweep start before the timer starts, then by the
    // timer's thread alone (engine/parallel_port_timer.h holds what the main thread reads)
    int64_t StepTicks = 0, HalfMsTicks = 0, FirstStepTicks = 0, MultStepTicks = 0;
    int64_t NextDeadline = 0;
    int StepPhase = 0;
    int MultSegmentIndex = 0, BorderIndex = 0, BorderCount = 0;
    double AliasFreq = 0;

    // -- re-entry guard: set while the sweep start waits with messages flowing
    int StartDepth = 0;
    std::vector<HeldBuffer> HeldBuffers;
    bool AudioErrorActive = false; // the audio-error handler runs

    // -- raw-sample debug files "out.dat" and "outa.dat"
    std::ofstream MainDebugFile, AuxDebugFile;
};

SweepControl& sweepControl();

// Binds "SyncInf=" (0 to 3) of the common settings file.
void RegisterSweepControlSettings(core::CommonSettings& c);

// Sets SweepState and tells the observer.
void SetSweepState(int state);

// Holds the re-entry guard for its lifetime.
class SweepStartGuard {
public:
    SweepStartGuard();
    ~SweepStartGuard();
    SweepStartGuard(const SweepStartGuard&) = delete;
    SweepStartGuard& operator=(const SweepStartGuard&) = delete;
};
bool SweepStartRunning();
// Handles the buffers held while a guard was set, once no guard is left.
void HandleHeldBuffers();

// Posts WM_SWEEP_DONE with wParam to the main window unless this sweep has posted already.
// True when posted.
bool PostSweepDone(platform::WPARAM wParam);

// The sweep cannot be cut short: own instrument on USB with a timing code below 125 or
// NoUSBAbort.
bool UninterruptibleSweep();

// Closes the raw-sample debug files.
void CloseDebugFiles();

// ---- sweep start (engine/sweep_start.cpp) ----

// Starts one partial sweep with the settings in force.
void InitSweep();
// Set-up of the own instrument's sweep; nothing unless the sweep button is down.
void InitUSBSweep();
void InitLPTSweep();
// Sends the sweep-start request with USBStartParam (the first buffer of every device is in).
void StartDelayedUSBSweep();

// ---- measurement masks and direction switching (engine/sweep_masks.cpp) ----

int NeededMeasurements();
void SelectSweepDirection();
void PrepareSwitches();
void SetUSBSwitchWord();
// Throws std::runtime_error("Error: zero sweeps done???") on an empty RemainingMask.
void MarkMeasurementsDone();
void SetSwitchForNextMeasurement();
void SelectNextDirection();
void WaitTestSetSwitch();
bool AutoTestSet();
bool HasAutoTestSet();
bool IsSinglePathDevice();

// ---- buffer reception (engine/buffer_reception.cpp) ----

// The message handlers' work: count is the thread's buffer count, buffer the posted copy.
void MainBufferReceived(platform::WPARAM count, std::vector<uint8_t> buffer);
void AuxBufferReceived(platform::WPARAM count, std::vector<uint8_t> buffer);
// The capture layer lost recorded audio of the thread whose buffer message is msg. True when
// this ended a running sweep (status text, idle display; no sweep-done message).
bool CaptureLost(platform::WPARAM nextCount, unsigned msg);

} // namespace engine
