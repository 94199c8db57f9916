#pragma once
// Wave input: the system's capture devices (PulseAudio sources, in the server's order; a
// device's name is its source's description), format query, open with notification to a
// thread's message queue, fixed-size buffers queued in order, start, reset and close.
//
// The device fills queued buffers in queue order. Each full buffer is marked done and
// MM_WIM_DATA is posted to the notification queue with the header's address as lParam.
// Recorded data that finds no queued buffer is lost; the device then posts MM_WIM_OVERRUN
// with the number of lost bytes (0 when the server reports an overrun of unknown size).
//
// Results are 0 for success, else a PulseAudio error number (pa_error_code_t).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

inline constexpr unsigned WM_QUIT = 0x0012;
inline constexpr unsigned MM_WIM_DATA = 0x3C0;
inline constexpr unsigned MM_WIM_OVERRUN = 0x3C1;

// Error numbers of the PulseAudio client library used by the layer itself.
inline constexpr int kWaveErrInvalid = 3;       // PA_ERR_INVALID
inline constexpr int kWaveErrNoEntity = 5;      // PA_ERR_NOENTITY
inline constexpr int kWaveErrBadState = 15;     // PA_ERR_BADSTATE
inline constexpr int kWaveErrNotSupported = 19; // PA_ERR_NOTSUPPORTED

// The message queue of a thread that receives device notifications (the hidden window of
// the thread). Post is safe from any thread; Get blocks until a message is there.
class ThreadMessageQueue {
public:
    struct Message {
        unsigned msg = 0;
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
    };

    void Post(unsigned msg, uintptr_t wParam, intptr_t lParam) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back({msg, wParam, lParam});
        }
        ready_.notify_one();
    }

    Message Get() {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !messages_.empty(); });
        Message m = messages_.front();
        messages_.pop_front();
        return m;
    }

    // Like Get, but gives up at deadline: False then, and m stays as it was.
    bool GetUntil(Message& m, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ready_.wait_until(lock, deadline, [this] { return !messages_.empty(); })) return false;
        m = messages_.front();
        messages_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Message> messages_;
};

// Interleaved little-endian PCM: 8-bit unsigned, 16-bit and 24-bit packed signed, 32-bit
// signed.
struct WaveFormat {
    int Channels = 2;
    int SamplesPerSec = 48000;
    int BitsPerSample = 16;

    int BlockAlign() const { return Channels * BitsPerSample / 8; }
    int64_t AvgBytesPerSec() const { return int64_t{SamplesPerSec} * BlockAlign(); }
};

inline constexpr uint32_t WHDR_DONE = 0x01;
inline constexpr uint32_t WHDR_PREPARED = 0x02;
inline constexpr uint32_t WHDR_INQUEUE = 0x10;

// One buffer: memory of its owner, described to the device.
struct WaveHeader {
    uint8_t* Data = nullptr;
    uint32_t BufferLength = 0;
    uint32_t BytesRecorded = 0;
    uint32_t Flags = 0;
};

// An open capture device. The owner's thread calls the public operations; the recording
// side (a server thread, or a test) hands data over through Deliver and Lost.
class WaveInDevice {
public:
    explicit WaveInDevice(ThreadMessageQueue* notify) : notify_(notify) {}
    virtual ~WaveInDevice() = default;
    WaveInDevice(const WaveInDevice&) = delete;
    WaveInDevice& operator=(const WaveInDevice&) = delete;

    virtual int PrepareHeader(WaveHeader& h);
    virtual int UnprepareHeader(WaveHeader& h);
    virtual int AddBuffer(WaveHeader& h);
    // Starts recording; starting a running device does nothing.
    virtual int Start();
    // Stops recording and gives every queued buffer back, done, without notification.
    virtual int Reset();
    // Stops the device for good; no notification is posted afterwards.
    virtual void Close();

    // Bytes lost because no buffer was queued, since the open.
    uint64_t LostBytes() const;

    // The counter time (QueryPerformanceCounter) at which the first frame recorded since the
    // start was taken, as the device's own clock tells it: a device that hands its audio over
    // in blocks delivers the first frame some time after it was taken, by an amount that
    // changes from start to start. Waits up to limitMs for the answer once recording has
    // started; -1 when the device cannot tell.
    virtual int64_t FirstFrameTicks(int limitMs);

protected:
    // Fills queued buffers with data in order, notifying per full buffer; data that finds
    // no buffer is lost and reported.
    void Deliver(const uint8_t* data, size_t bytes);
    // Reports lost data (bytes 0: unknown amount).
    void Lost(size_t bytes);
    // Number of buffers in the queue.
    size_t QueuedBuffers() const;
    // Started and not reset or closed since.
    bool Recording() const;

    virtual int StartRecording() { return 0; }
    virtual void StopRecording() {}

private:
    mutable std::mutex mutex_;
    ThreadMessageQueue* notify_;
    std::deque<WaveHeader*> queue_;
    bool started_ = false;
    bool closed_ = false;
    uint64_t lost_ = 0;
};

// The system's wave input.
class WaveInput {
public:
    virtual ~WaveInput() = default;
    // The capture devices' names, device i at index i.
    virtual std::vector<std::string> DeviceNames() = 0;
    // 0 when device can record format.
    virtual int QueryFormat(int device, const WaveFormat& format) = 0;
    // Opens device for format, notifying notify; 0 and the device in out, else the error.
    virtual int Open(int device, const WaveFormat& format, ThreadMessageQueue* notify,
                     std::unique_ptr<WaveInDevice>& out) = 0;
};

// The wave input in use: PulseAudio, unless a test put another in place.
WaveInput& waveInput();
// Puts input in place (nullptr: PulseAudio again); returns the one before.
WaveInput* SetWaveInput(WaveInput* input);

// PulseAudio's wave input.
WaveInput& pulseWaveInput();

} // namespace platform
