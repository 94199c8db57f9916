#pragma once
// Sound-card capture: one thread per sound device records into a fixed ring of buffers and
// posts every filled buffer to a target window as a message that owns a copy of it
// (wParam = the thread's buffer count, 0 for its first buffer). The control routines create,
// wait for, stop and free the threads of the main and the auxiliary device.

#include "engine/sample_rings.h"
#include "platform/wave_input.h"
#include "platform/window_message.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QObject;

namespace engine {

inline constexpr unsigned WM_MAIN_BUFFER = platform::WM_USER + 4;
inline constexpr unsigned WM_AUX_BUFFER = platform::WM_USER + 5;
// wParam the PulseAudio error number (-1 for a failed start), lParam the place: 1 re-queue
// prepare, 2 re-queue add, 5 start prepare, 6 start add, 7 start or unprepare.
inline constexpr unsigned WM_AUDIO_ERROR = platform::WM_USER + 6;
// Recorded audio was lost (no buffer was free, or the server overran). Posted to the
// thread's target window: wParam the count of the next buffer to be posted (the data before
// it is incomplete), lParam the thread's buffer message.
inline constexpr unsigned WM_CAPTURE_LOST = platform::WM_USER + 0x40;

// Texts raised inside the capture thread on a device failure.
inline constexpr const char* kPrepareErrorText = "In Prepare error";
inline constexpr const char* kAddBufferErrorText = "Add buffer error";
inline constexpr const char* kStartErrorText = "Error in starting logger";
inline constexpr const char* kUnprepareErrorText = "Error in UnPrepare Capture Buffers";

// How long WaitCaptureStart waits for a start before it counts the capture as failed.
inline constexpr int kCaptureStartLimitMs = 2000;

// How long a started capture waits for its device's time of the first frame.
inline constexpr int kFirstFrameLimitMs = 500;

using TimerProc = void (*)();

// The parameter record of one capture thread.
struct T_Capturesettings {
    int DeviceIndex = 0;
    int DeviceRate = 48000;
    int BitsPerSample = 16;
    int Channels = 2;
    int SamplesPerBuffer = 4096;
    int NumBuffers = 3;
    QObject* TargetWindow = nullptr;
    int MessageID = 0;
    TimerProc TimerCallback = nullptr; // called once after TimerInterval ms when set
    int TimerInterval = 0;
    std::string Name; // "Main" or "Aux"
};

class TCaptureP {
public:
    // Starts the thread at once: recording begins immediately.
    explicit TCaptureP(const T_Capturesettings& settings);
    // Stops the capture if it still runs.
    ~TCaptureP();
    TCaptureP(const TCaptureP&) = delete;
    TCaptureP& operator=(const TCaptureP&) = delete;

    // Ends buffer delivery and the thread's message loop and waits until the thread has
    // ended; the device is reset and closed by then. Safe to repeat.
    void StopCapture();

    // Performance-counter stamp of the start of recording (the time the first frame was
    // taken, where the device tells it), -1 until it has started.
    int64_t GetStartTime() const;
    void SetFailed(bool failed);
    bool HasFailed() const;
    // True once the thread body has returned (failed, stopped, or ended by an error).
    bool Finished() const { return finished_.load(); }

    const T_Capturesettings& Settings() const { return settings_; }
    const std::string& Name() const { return name_; }
    int BlockAlign() const { return blockAlign_; }
    int BufferBytes() const { return bufferBytes_; }

private:
    void Execute();
    bool OpenAndStart();
    bool OpenWaveDevice();
    int64_t PrepareAndStart(uint8_t* data, int bufferBytes, int numBuffers);
    void BufferDone();
    void BufferLost(size_t bytes);
    void ReQueueBuffer(int i);
    void ResetAndUnprepare();
    void CloseDevice();
    void PostAudioError(int code, int place);

    T_Capturesettings settings_;
    platform::ThreadMessageQueue window_; // the thread's notification queue
    TCapBuffer ring_;
    bool failed_ = false;    // guarded by CaptureLock
    int64_t startTime_ = -1; // guarded by CaptureLock
    int blockAlign_ = 0;
    int bufferBytes_ = 0;
    int ringIndex_ = 0;
    int64_t bufferCount_ = -1;
    std::atomic<bool> running_{false};
    std::atomic<bool> finished_{false};
    std::unique_ptr<platform::WaveInDevice> wave_;
    std::vector<platform::WaveHeader> headers_;
    std::string name_;
    std::thread thread_;
};

// The capture state of the measurement engine, written by the routines below. The flags are
// read by the sweep code on the main thread.
struct CaptureState {
    std::shared_ptr<TCaptureP> MainCapture;
    std::shared_ptr<TCaptureP> AuxCapture;
    std::atomic<bool> MainCaptureRunning{false};
    std::atomic<bool> AuxCaptureRunning{false};
    std::atomic<bool> CaptureStopRequest{false};
    std::atomic<bool> AuxCaptureStopRequest{false};
    // The main window: receiver of WM_AUDIO_ERROR from every capture thread.
    std::atomic<QObject*> MainWindow{nullptr};
    std::mutex Lock;              // CaptureLock()
    bool WaitingForStart = false; // WaitCaptureStart is running (main thread)
};

CaptureState& captureState();

// Guards each capture thread's start stamp and failed flag, and the Brix USB thread's state.
std::mutex& CaptureLock();

// Registers the window that receives audio errors (nullptr: none).
void SetCaptureMainWindow(QObject* window);

// Stops and frees a thread held in Thread, then creates a new one for Device with Bits per
// sample at the current mode's rate, SamplesPerBuffer frames per buffer and AudioBuffers
// buffers, posting Msg to Wnd. Sets MainCaptureRunning when Thread is MainCapture, else
// AuxCaptureRunning.
void CreateCaptureThread(std::shared_ptr<TCaptureP>& Thread, int Device, int Bits, QObject* Wnd,
                         int Msg, TimerProc TimerCallback, int TimerInterval,
                         const std::string& Name);

// Waits (messages flowing) until every given thread has started, one has failed or ended, or
// limitMs have passed. MainStart and AuxStart get the start stamps (0 without an auxiliary
// thread); the running flags follow. False unless every given thread has started and still
// runs. A thread object handed in stays alive for the whole wait, whatever runs inside it.
bool WaitCaptureStart(std::shared_ptr<TCaptureP> Main, std::shared_ptr<TCaptureP> Aux,
                      int64_t& MainStart, int64_t& AuxStart, int limitMs = kCaptureStartLimitMs);

// Stops an assigned thread (the object stays) and clears its running flag.
void StopCaptureThread(std::shared_ptr<TCaptureP>& Thread);

// Mode bit 0: stop both threads; bit 1: free both. Clears the two running flags and the two
// stop requests in every case; never throws.
void StopCapture(int mode);

// Follows the buffer counts that a receiver sees: Accept is False when count skips buffers
// (Lost then says how many) or runs backwards.
class BufferSequence {
public:
    void Restart() { next_ = 0; }
    bool Accept(uint64_t count) {
        lost_ = 0;
        if (count == next_) {
            ++next_;
            return true;
        }
        if (count > next_) lost_ = count - next_;
        next_ = count + 1;
        return false;
    }
    uint64_t Lost() const { return lost_; }

private:
    uint64_t next_ = 0;
    uint64_t lost_ = 0;
};

} // namespace engine
