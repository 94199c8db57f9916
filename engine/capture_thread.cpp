/*
 * Records from a sound device on a thread of its own and hands filled buffers on as messages. The
 * constructor sizes the ring and starts Execute, which opens the device, queues the ring's slots
 * and serves its message queue until WM_QUIT; BufferDone copies a slot, gives it back to the
 * device and posts the copy. The control routines keep a main and an auxiliary thread in the
 * shared CaptureState: CreateCaptureThread starts one, WaitCaptureStart turns start stamps and
 * failures into the running flags, and StopCapture ends both. Start stamp and failed flag cross
 * threads under CaptureLock.
 */
#include "engine/capture_thread.h"

#include "core/instrument_settings.h"
#include "core/message_wait.h"
#include "engine/timing_conversions.h"
#include "platform/perf_counter.h"

#include <QObject>

#include <chrono>
#include <limits>
#include <stdexcept>

namespace engine {

namespace {
// A ring larger than this is a settings fault, not something to allocate.
constexpr int64_t kMaxRingBytes = int64_t{1} << 30;
} // namespace

CaptureState& captureState() {
    static CaptureState state;
    return state;
}

std::mutex& CaptureLock() {
    return captureState().Lock;
}

void SetCaptureMainWindow(QObject* window) {
    captureState().MainWindow.store(window);
}

// ---- the thread ----

TCaptureP::TCaptureP(const T_Capturesettings& settings) : settings_(settings) {
    // The sizes are worked out in 64 bits so that large settings cannot overflow an int before the
    // limit check. With 2 channels of 16 bits a frame has 4 bytes, 4096 frames make 16384 bytes
    // and 3 buffers 49152.
    const int64_t blockAlign = int64_t{settings_.Channels} * settings_.BitsPerSample / 8;
    const int64_t bufferBytes = int64_t{settings_.SamplesPerBuffer} * blockAlign;
    const int64_t ringBytes = bufferBytes * settings_.NumBuffers;
    {
        std::lock_guard<std::mutex> lock(CaptureLock());
        failed_ = false;
        startTime_ = -1;
    }
    bufferCount_ = -1;
    name_ = settings_.Name;
    // Sizes that cannot be recorded leave the ring empty; the open then fails.
    if (blockAlign > 0 && bufferBytes > 0 && settings_.NumBuffers > 0 &&
        ringBytes <= kMaxRingBytes) {
        // The narrowing loses nothing here: one buffer is no larger than the whole ring, which was
        // just held to 2^30 bytes.
        blockAlign_ = static_cast<int>(blockAlign);
        bufferBytes_ = static_cast<int>(bufferBytes);
        ring_.assign(static_cast<size_t>(ringBytes), 0);
    }
    // Recording begins at once. The thread keeps its normal priority: raising it needs
    // privileges a desktop program does not have, and PulseAudio buffers for us.
    thread_ = std::thread(&TCaptureP::Execute, this);
}

TCaptureP::~TCaptureP() {
    StopCapture();
}

void TCaptureP::StopCapture() {
    // The flag makes BufferDone drop data that still arrives, and the quit message wakes a thread
    // that waits in its queue. A call from the capture thread itself skips the join, since a
    // thread cannot wait for its own end.
    running_ = false;
    window_.Post(platform::WM_QUIT, 0, 0);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

int64_t TCaptureP::GetStartTime() const {
    std::lock_guard<std::mutex> lock(CaptureLock());
    return startTime_;
}

void TCaptureP::SetFailed(bool failed) {
    std::lock_guard<std::mutex> lock(CaptureLock());
    failed_ = failed;
}

bool TCaptureP::HasFailed() const {
    std::lock_guard<std::mutex> lock(CaptureLock());
    return failed_;
}

void TCaptureP::Execute() {
    try {
        using Clock = std::chrono::steady_clock;
        bool timerPending = settings_.TimerCallback != nullptr;
        // The interval counts from before the device is opened, so a slow open uses up part of it.
        // A negative interval counts as 0.
        const Clock::time_point timerDue =
            Clock::now() + std::chrono::milliseconds(std::max(0, settings_.TimerInterval));
        if (OpenAndStart()) {
            for (;;) {
                platform::ThreadMessageQueue::Message m;
                if (timerPending) {
                    if (!window_.GetUntil(m, timerDue)) {
                        // The optional timer fires once.
                        timerPending = false;
                        // Runs on the capture thread, so buffer messages wait in the queue until
                        // the callback returns.
                        settings_.TimerCallback();
                        continue;
                    }
                } else {
                    m = window_.Get();
                }
                if (m.msg == platform::WM_QUIT) break;
                if (m.msg == platform::MM_WIM_DATA)
                    BufferDone();
                else if (m.msg == platform::MM_WIM_OVERRUN)
                    BufferLost(m.wParam);
            }
        } else {
            SetFailed(true);
        }
    } catch (...) {
        // A device error was reported to the main window before it was raised.
    }
    running_ = false;
    try {
        // A failure here is swallowed because the device must still be closed. The ring is freed
        // only after the close, as the headers point into it.
        ResetAndUnprepare();
    } catch (...) {
    }
    CloseDevice();
    TCapBuffer().swap(ring_);
    // Set last, so that Finished() implies a closed device. An exception during the start leaves
    // failed_ unset; WaitCaptureStart notices that case through this flag.
    finished_ = true;
}

bool TCaptureP::OpenAndStart() {
    {
        std::lock_guard<std::mutex> lock(CaptureLock());
        startTime_ = -1;
    }
    ringIndex_ = 0;
    running_ = true;
    if (OpenWaveDevice()) {
        int64_t start = PrepareAndStart(ring_.data(), bufferBytes_, settings_.NumBuffers);
        // The device's own time of the first frame, where it can tell, is the start: the
        // moment the start command returns lies up to a block of the device away from it.
        if (const int64_t first = wave_->FirstFrameTicks(kFirstFrameLimitMs); first >= 0)
            start = first;
        // The stamp is published only once its final value is known, so a waiting thread never
        // sees the provisional one. The wait for the first frame therefore counts against the
        // limit of WaitCaptureStart.
        std::lock_guard<std::mutex> lock(CaptureLock());
        startTime_ = start;
    }
    const bool started = GetStartTime() != -1;
    if (!started) running_ = false;
    return started;
}

bool TCaptureP::OpenWaveDevice() {
    try {
        if (ring_.empty()) return false;
        platform::WaveFormat format;
        format.Channels = settings_.Channels;
        format.SamplesPerSec = settings_.DeviceRate;
        format.BitsPerSample = settings_.BitsPerSample;
        auto& input = platform::waveInput();
        const int query = input.QueryFormat(settings_.DeviceIndex, format);
        // The real open is tried also after a refused query, as the system does.
        const int open = input.Open(settings_.DeviceIndex, format, &window_, wave_);
        // A refused query fails the start even if the open succeeded. The device then stays in
        // wave_ until Execute closes it.
        return query == 0 && open == 0 && wave_ != nullptr;
    } catch (...) {
        return false;
    }
}

void TCaptureP::PostAudioError(int code, int place) {
    platform::postMessage(captureState().MainWindow.load(), WM_AUDIO_ERROR,
                          static_cast<platform::WPARAM>(static_cast<platform::LPARAM>(code)),
                          place);
}

int64_t TCaptureP::PrepareAndStart(uint8_t* data, int bufferBytes, int numBuffers) {
    // All headers are created before the first is queued, so that none moves in memory while the
    // device works with it.
    headers_.assign(static_cast<size_t>(numBuffers), platform::WaveHeader{});
    int64_t result = -1;
    for (int i = 0; i < numBuffers; ++i) {
        platform::WaveHeader& h = headers_[static_cast<size_t>(i)];
        // Slot i begins i buffers into the ring: with 16384 bytes per buffer, slot 2 begins at
        // byte 32768.
        h.Data = data + static_cast<size_t>(i) * static_cast<size_t>(bufferBytes);
        h.BufferLength = static_cast<uint32_t>(bufferBytes);
        if (const int rc = wave_->PrepareHeader(h); rc != 0) {
            PostAudioError(rc, 5);
            throw std::runtime_error(kPrepareErrorText);
        }
        if (const int rc = wave_->AddBuffer(h); rc != 0) {
            PostAudioError(rc, 6);
            throw std::runtime_error(kAddBufferErrorText);
        }
        // Start is called after every added buffer and must succeed each time, but the stamp comes
        // from the first call, when recording begins.
        if (wave_->Start() != 0) {
            PostAudioError(-1, 7);
            throw std::runtime_error(kStartErrorText);
        }
        if (i == 0) result = platform::QueryPerformanceCounter();
    }
    return result;
}

void TCaptureP::BufferDone() {
    // A buffer that completes after StopCapture but before the quit message is handled is not
    // posted. Closing here already is harmless, because the later cleanup in Execute does nothing
    // once wave_ is empty.
    if (!running_) {
        try {
            ResetAndUnprepare();
        } catch (...) {
        }
        CloseDevice();
        return;
    }
    if (!wave_) return; // a re-queue failed: nothing more is delivered
    TCapBuffer block;
    try {
        // The device completes buffers in queue order: the slot is the thread's own index.
        const auto* slot = ring_.data() + static_cast<size_t>(ringIndex_) * bufferBytes_;
        // The copy must come before the re-queue, after which the device may overwrite the slot.
        // bufferCount_ starts at -1, so the first block gets number 0; with 3 buffers ringIndex_
        // runs 0, 1, 2, 0.
        block.assign(slot, slot + bufferBytes_);
        ++bufferCount_;
        ReQueueBuffer(ringIndex_);
        ringIndex_ = (ringIndex_ + 1) % settings_.NumBuffers;
    } catch (...) {
        // After a failed re-queue the current block is not posted either. The device is closed,
        // but the thread stays in its message loop until it is told to quit.
        try {
            ResetAndUnprepare();
        } catch (...) {
        }
        CloseDevice();
        return;
    }
    // The message owns the block from here on.
    platform::postMessage(settings_.TargetWindow, static_cast<unsigned>(settings_.MessageID),
                          static_cast<platform::WPARAM>(bufferCount_), 0, std::move(block));
}

void TCaptureP::BufferLost(size_t) {
    if (!running_ || !wave_) return;
    // If block 4 was the last one posted, the loss is reported with 5; before the first block it
    // is reported with 0. The message ID tells the receiver which capture is meant.
    platform::postMessage(settings_.TargetWindow, WM_CAPTURE_LOST,
                          static_cast<platform::WPARAM>(bufferCount_ + 1), settings_.MessageID);
}

void TCaptureP::ReQueueBuffer(int i) {
    platform::WaveHeader& h = headers_[static_cast<size_t>(i)];
    if (const int rc = wave_->PrepareHeader(h); rc != 0) {
        PostAudioError(rc, 1);
        throw std::runtime_error(kPrepareErrorText);
    }
    if (const int rc = wave_->AddBuffer(h); rc != 0) {
        PostAudioError(rc, 2);
        throw std::runtime_error(kAddBufferErrorText);
    }
}

void TCaptureP::ResetAndUnprepare() {
    if (!wave_) return;
    // The reset comes first so that the device gives up its queued buffers before their headers
    // are unprepared. The first failure leaves the remaining headers as they are, so every caller
    // goes on to CloseDevice even after an exception.
    wave_->Reset();
    for (auto& h : headers_) {
        if (const int rc = wave_->UnprepareHeader(h); rc != 0) {
            PostAudioError(rc, 7);
            throw std::runtime_error(kUnprepareErrorText);
        }
    }
    headers_.clear();
}

void TCaptureP::CloseDevice() {
    if (!wave_) return;
    wave_->Close();
    wave_.reset();
}

// ---- control routines ----

void CreateCaptureThread(std::shared_ptr<TCaptureP>& Thread, int Device, int Bits, QObject* Wnd,
                         int Msg, TimerProc TimerCallback, int TimerInterval,
                         const std::string& Name) {
    auto& state = captureState();
    // The old thread is stopped explicitly, since a running WaitCaptureStart may hold another
    // reference and resetting this one would then not end it. Its device is closed before the new
    // thread opens one.
    if (Thread) {
        Thread->StopCapture();
        Thread.reset();
    }
    const auto& s = core::instrumentSettings();
    T_Capturesettings settings;
    settings.DeviceIndex = Device;
    settings.DeviceRate = s.CurSampleRate;
    settings.BitsPerSample = Bits;
    settings.Channels = 2;
    settings.SamplesPerBuffer = s.SamplesPerBuffer;
    settings.NumBuffers = s.AudioBuffers;
    settings.TargetWindow = Wnd;
    settings.MessageID = Msg;
    settings.TimerCallback = TimerCallback;
    settings.TimerInterval = TimerInterval;
    settings.Name = Name;
    Thread = std::make_shared<TCaptureP>(settings);
    // The address of the variable decides: any variable other than MainCapture counts as
    // auxiliary. The flag only says that the thread was created; WaitCaptureStart later corrects
    // it.
    if (&Thread == &state.MainCapture)
        state.MainCaptureRunning = true;
    else
        state.AuxCaptureRunning = true;
}

bool WaitCaptureStart(std::shared_ptr<TCaptureP> Main, std::shared_ptr<TCaptureP> Aux,
                      int64_t& MainStart, int64_t& AuxStart, int limitMs) {
    MainStart = 0;
    AuxStart = 0;
    auto& state = captureState();
    // Main and Aux are our own references: a StopCapture run by a message handled during the
    // wait may free the engine's objects, never these.
    // A wait inside a wait (a message handled meanwhile started another) is refused and
    // leaves the outer wait's state alone.
    if (state.WaitingForStart) return false;
    if (!Main) {
        state.MainCaptureRunning = false;
        state.AuxCaptureRunning = false;
        return false;
    }
    state.WaitingForStart = true;
    // Clears the flag on every way out, including an exception from a message handled during the
    // wait.
    struct Guard {
        CaptureState& s;
        ~Guard() { s.WaitingForStart = false; }
    } guard{state};

    // A thread that ended counts as failed: it will never start any more.
    auto failed = [](const TCaptureP& t) { return t.HasFailed() || t.Finished(); };
    auto started = [](const TCaptureP& t) { return t.GetStartTime() >= 0; };
    const int64_t begin = platform::QueryPerformanceCounter();
    bool timedOut = false;
    for (;;) {
        if (Aux) {
            // With two threads, one start is not enough, but one failure ends the wait at once.
            if ((started(*Main) && started(*Aux)) || failed(*Main) || failed(*Aux)) break;
        } else if (started(*Main) || failed(*Main)) {
            break;
        }
        if (TicksToMs(platform::QueryPerformanceCounter() - begin,
                      platform::QueryPerformanceFrequency()) > limitMs) {
            timedOut = true;
            break;
        }
        core::WaitMs(1);
    }
    MainStart = Main->GetStartTime();
    if (Aux) AuxStart = Aux->GetStartTime();
    // A timeout counts only against a thread without a stamp. If the main thread started and the
    // auxiliary did not, the main flag stays true, the auxiliary flag becomes false and the result
    // is false; neither thread is stopped here.
    const bool mainOk = !failed(*Main) && !(timedOut && MainStart < 0);
    const bool auxOk = Aux && !failed(*Aux) && !(timedOut && AuxStart < 0);
    state.MainCaptureRunning = mainOk;
    state.AuxCaptureRunning = auxOk;
    // Without an auxiliary thread AuxStart is still 0 and passes this test.
    if (MainStart < 0 || AuxStart < 0) return false;
    return mainOk && (!Aux || auxOk);
}

void StopCaptureThread(std::shared_ptr<TCaptureP>& Thread) {
    auto& state = captureState();
    // The second comparison recognises the main thread through a copy of its pointer. The null
    // check keeps an empty auxiliary pointer from matching an empty MainCapture.
    const bool isMain = &Thread == &state.MainCapture || (Thread && Thread == state.MainCapture);
    if (Thread) Thread->StopCapture();
    if (isMain)
        state.MainCaptureRunning = false;
    else
        state.AuxCaptureRunning = false;
}

void StopCapture(int mode) {
    auto& state = captureState();
    try {
        // Mode 3 stops both threads before either object is freed. With mode 2 alone, dropping the
        // last reference stops the thread through its destructor.
        if (mode & 1) {
            if (state.MainCapture) state.MainCapture->StopCapture();
            if (state.AuxCapture) state.AuxCapture->StopCapture();
        }
        if (mode & 2) {
            state.MainCapture.reset();
            state.AuxCapture.reset();
        }
    } catch (...) {
    }
    state.MainCaptureRunning = false;
    state.AuxCaptureRunning = false;
    state.CaptureStopRequest = false;
    state.AuxCaptureStopRequest = false;
}

} // namespace engine
