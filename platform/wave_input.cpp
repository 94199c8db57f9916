/*
 * Keeps the buffer queue shared by every capture device and picks the wave input in use. The owner
 * prepares headers and queues them with AddBuffer(); the recording side copies data into them
 * through Deliver(), which hands each full one back by a posted message. One mutex guards the
 * queue, the header flags and the started and closed state, and it is released around the
 * StartRecording() and StopRecording() hooks.
 */
#include "platform/wave_input.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {

int WaveInDevice::PrepareHeader(WaveHeader& h) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!h.Data || h.BufferLength == 0) return kWaveErrInvalid;
    if (h.Flags & WHDR_INQUEUE) return kWaveErrBadState;
    h.Flags |= WHDR_PREPARED;
    return 0;
}

int WaveInDevice::UnprepareHeader(WaveHeader& h) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (h.Flags & WHDR_INQUEUE) return kWaveErrBadState;
    h.Flags &= ~WHDR_PREPARED;
    return 0;
}

// The queue holds the header's address, so header and data must stay in place until WHDR_DONE is
// set.
int WaveInDevice::AddBuffer(WaveHeader& h) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return kWaveErrBadState;
    if (!(h.Flags & WHDR_PREPARED) || (h.Flags & WHDR_INQUEUE)) return kWaveErrBadState;
    h.Flags = (h.Flags & ~WHDR_DONE) | WHDR_INQUEUE;
    h.BytesRecorded = 0;
    queue_.push_back(&h);
    return 0;
}

int WaveInDevice::Start() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return kWaveErrBadState;
        if (started_) return 0;
    }
    const int rc = StartRecording();
    if (rc == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
    }
    return rc;
}

int64_t WaveInDevice::FirstFrameTicks(int) {
    return -1;
}

int WaveInDevice::Reset() {
    // Called without the mutex, so a Deliver() running on another thread can finish while
    // recording stops.
    StopRecording();
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = false;
    for (WaveHeader* h : queue_)
        h->Flags = (h->Flags & ~WHDR_INQUEUE) | WHDR_DONE;
    queue_.clear();
    return 0;
}

void WaveInDevice::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
    }
    // Reset() locks the mutex itself, so the check above must have released it.
    Reset();
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
}

uint64_t WaveInDevice::LostBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lost_;
}

size_t WaveInDevice::QueuedBuffers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

bool WaveInDevice::Recording() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_ && !closed_;
}

// A partly filled buffer stays at the front and the next call continues at BytesRecorded. With two
// empty 4-byte buffers queued, 10 bytes fill and post both, and the last 2 count as lost.
void WaveInDevice::Deliver(const uint8_t* data, size_t bytes) {
    size_t lost = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_ || !started_) return;
        while (bytes > 0) {
            if (queue_.empty()) {
                lost = bytes;
                break;
            }
            WaveHeader* h = queue_.front();
            const size_t n = std::min<size_t>(bytes, h->BufferLength - h->BytesRecorded);
            std::memcpy(h->Data + h->BytesRecorded, data, n);
            h->BytesRecorded += static_cast<uint32_t>(n);
            data += n;
            bytes -= n;
            if (h->BytesRecorded == h->BufferLength) {
                queue_.pop_front();
                h->Flags = (h->Flags & ~WHDR_INQUEUE) | WHDR_DONE;
                notify_->Post(MM_WIM_DATA, 0, reinterpret_cast<intptr_t>(h));
            }
        }
        lost_ += lost;
    }
    // Lost() takes the same non-recursive mutex, so it is called after the block ends.
    if (lost > 0) Lost(lost);
}

void WaveInDevice::Lost(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || !started_) return;
    notify_->Post(MM_WIM_OVERRUN, bytes, 0);
}

namespace {
std::atomic<WaveInput*>& replacement() {
    static std::atomic<WaveInput*> input{nullptr};
    return input;
}
} // namespace

WaveInput& waveInput() {
    WaveInput* input = replacement().load();
    return input ? *input : pulseWaveInput();
}

// The caller keeps ownership of input; a null result means PulseAudio was in use.
WaveInput* SetWaveInput(WaveInput* input) {
    return replacement().exchange(input);
}

} // namespace platform
