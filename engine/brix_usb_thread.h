#pragma once
// T_QUELL: the thread that runs one whole Brix sweep over the USB interface. Its write side
// stays one request ahead of its read side, so the device always has the next reading queued
// while the previous one is collected. Readings are summed per phase; a point is formed as in
// the parallel-port normal mode (two phases: the sums; more: the Goertzel bin), scaled by
// 1 / (Average 128), and handed to the sweep output (BrixStorePoint on the main thread).

#include "engine/brix_usb.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace engine {

class T_QUELL {
public:
    struct Inputs {
        std::vector<double> Freq;
        int NPoints = 0;
        std::vector<uint8_t> SweepBytes{0, 64}; // phase byte of every reading of a point
        int Average = 1;
        int Harmonic = 1;
        BrixPointPacketSettings Packet;
        int ReadTimeoutMs = 5000;
    };

    // Resets CurrentPoint under the capture lock and starts the sweep.
    explicit T_QUELL(Inputs inputs);
    // Requests the end and waits for it.
    ~T_QUELL();
    T_QUELL(const T_QUELL&) = delete;
    T_QUELL& operator=(const T_QUELL&) = delete;

    // The sweep ends after the current reading; the final packet is still sent, but no
    // sweep-done message is posted.
    void Terminate() { terminated_ = true; }
    void WaitFor();
    bool Finished() const { return finished_; }
    // The last detector read failed (timed out or reported failure); under the capture lock.
    bool ReadFailed() const;

private:
    void Execute();
    bool ReadDetectors(int32_t& A, int32_t& B);
    void BuildPointPacket(uint8_t phase, int kind, bool read, double F);
    void AddReading(int phase);

    Inputs in_;
    uint8_t readBuffer_[kBrixReadBufferSize] = {};
    BrixPacket packet_{};
    double sumsA_[32] = {}, sumsB_[32] = {};
    int outstanding_ = 0;
    bool readOK_ = true; // guarded by CaptureLock
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// The Brix USB sweep's thread of the current or last sweep (null before the first).
std::unique_ptr<T_QUELL>& QuellThread();
// Terminates and frees a previous thread, then starts a sweep with the Brix sweep settings,
// the sweep's frequencies and the detectors found.
void StartBrixUSBSweep();
// Asks a running Brix USB sweep to end (the sweep stop, the program's close).
void RequestBrixUSBEnd();
// The Brix USB sweep's last read failed.
bool BrixUSBReadFailed();

} // namespace engine
