/*
 * Runs a Brix sweep on its own thread, from copied inputs to finished points. Execute interleaves
 * two sets of counters: one requests the next reading, the other collects the reading before it,
 * both walking averages, then phases, then points. Readings are added to per-phase sums, which
 * become D1 and D2 after the point's last phase. The read result is shared with other threads
 * under the capture lock, while the end is requested through an atomic flag. Starting a new sweep
 * first joins the old thread.
 */
#include "engine/brix_usb_thread.h"

#include "core/brix_settings.h"
#include "engine/brix_port_driver.h"
#include "engine/brix_sweep.h"
#include "engine/capture_thread.h"
#include "engine/measurement_data.h"

#include <chrono>
#include <mutex>

namespace engine {

T_QUELL::T_QUELL(Inputs inputs) : in_(std::move(inputs)) {
    if (in_.SweepBytes.empty()) in_.SweepBytes.push_back(0);
    // The sum arrays have 32 elements, one per phase byte; a longer list would index past them.
    if (in_.SweepBytes.size() > 32) in_.SweepBytes.resize(32);
    // An Average of 0 would make the scale in Execute divide by zero.
    if (in_.Average < 1) in_.Average = 1;
    {
        const std::lock_guard<std::mutex> lock(CaptureLock());
        brixSweep().CurrentPoint = 0;
    }
    // Nothing to sweep (no grid yet): no packet is sent, but the sweep still ends through its
    // sweep-done message, so the window does not wait for it forever.
    if (in_.NPoints < 1 || static_cast<int>(in_.Freq.size()) < in_.NPoints) {
        finished_ = true;
        brixSweepOutput().Done();
        return;
    }
    thread_ = std::thread([this] { Execute(); });
}

T_QUELL::~T_QUELL() {
    // The thread works on this object's members, so it must have ended before they are destroyed.
    Terminate();
    WaitFor();
}

void T_QUELL::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

bool T_QUELL::ReadFailed() const {
    const std::lock_guard<std::mutex> lock(CaptureLock());
    return !readOK_;
}

void T_QUELL::BuildPointPacket(uint8_t phase, int kind, bool read, double F) {
    // Counts requests whose answer is not collected yet; a terminated sweep uses it to drain the
    // device.
    ++outstanding_;
    BuildBrixPointPacket(packet_, phase, kind, read, F, in_.Packet);
    BrixSendPacket(packet_.data(), packet_.size());
}

bool T_QUELL::ReadDetectors(int32_t& A, int32_t& B) {
    // Taken off even when the read fails or times out, so the draining loop in Execute is bound to
    // end.
    --outstanding_;
    const BrixUsbState& u = brixUsb();
    const auto start = std::chrono::steady_clock::now();
    bool timedOut = false;
    for (;;) {
        if (u.Entries.UsbVnaDeviceRead) u.Entries.UsbVnaDeviceRead(u.BrixUsbHandle, readBuffer_);
        const uint8_t status = readBuffer_[1];
        // Either bit ends the polling; a failure is sorted out after the loop and leaves A and B
        // untouched.
        if (status & (kBrixStatusReady | kBrixStatusFailure)) break;
        if (std::chrono::steady_clock::now() - start >
            std::chrono::milliseconds(in_.ReadTimeoutMs)) {
            timedOut = true;
            break;
        }
        std::this_thread::yield();
    }
    if (timedOut || (readBuffer_[1] & kBrixStatusFailure)) return false;
    BrixReadBack r;
    DecodeBrixReadBack(readBuffer_, sizeof readBuffer_, r);
    A = r.A;
    B = r.B;
    return true;
}

void T_QUELL::AddReading(int phase) {
    int32_t A = 0, B = 0;
    const bool ok = ReadDetectors(A, B);
    {
        const std::lock_guard<std::mutex> lock(CaptureLock());
        readOK_ = ok;
    }
    // A failed reading leaves the sums alone, and Execute's loop ends before a point could be
    // formed from them.
    if (!ok) return;
    sumsA_[phase] += A;
    sumsB_[phase] += B;
}

void T_QUELL::Execute() {
    const int N = in_.NPoints;
    const int P = static_cast<int>(in_.SweepBytes.size());
    const int M = in_.Average;
    const std::vector<uint8_t>& bytes = in_.SweepBytes;
    BrixSweepOutput& out = brixSweepOutput();
    // readAverage starts at -1 because no phase change announces the very first reading. With
    // Average 1, pass 1 reads phase 0 and pass 2 phase 1; later phases take their first reading at
    // the change and so count on from 0.
    int readAverage = -1, writeAverage = 0;
    int readPhase = 0, writePhase = 0, readPoint = 0, writePoint = 0;
    bool readDone = false, writeDone = false;
    // Sent before the loop, so that a pass can send one request and still collect the one before
    // it.
    BuildPointPacket(bytes[0], 0, true, in_.Freq[0]);
    const auto ok = [this] {
        const std::lock_guard<std::mutex> lock(CaptureLock());
        return readOK_;
    };
    while (!readDone && ok() && !terminated_) {
        if (!writeDone) {
            if (writeAverage < M - 1) {
                ++writeAverage;
                BuildPointPacket(bytes[writePhase], 2, true, in_.Freq[writePoint]);
            } else {
                writeAverage = 0;
                if (writePhase < P - 1) {
                    ++writePhase;
                    BuildPointPacket(bytes[writePhase], 1, true, in_.Freq[writePoint]);
                } else {
                    writePhase = 0;
                    if (writePoint < N - 1) {
                        ++writePoint;
                        BuildPointPacket(bytes[0], 0, true, in_.Freq[writePoint]);
                    } else {
                        writeDone = true;
                    }
                }
            }
        }
        if (readDone) continue;
        if (readAverage < M - 1) {
            ++readAverage;
            AddReading(readPhase);
            continue;
        }
        readAverage = 0;
        if (readPhase < P - 1) {
            ++readPhase;
            AddReading(readPhase);
            out.Repaint();
            continue;
        }
        core::TComplex D1, D2;
        if (P == 2) {
            D1 = {sumsA_[0], sumsA_[1]};
            D2 = {sumsB_[0], sumsB_[1]};
        } else {
            D1 = GoertzelBin(sumsA_, P, in_.Harmonic);
            D2 = GoertzelBin(sumsB_, P, in_.Harmonic);
        }
        // With Average 4, four readings of 12800 sum to 51200, and 51200 / (4 * 128) = 100.
        const double scale = 1.0 / (M * 128.0);
        D1 = {D1.Re * scale, D1.Im * scale};
        D2 = {D2.Re * scale, D2.Im * scale};
        out.Point(readPoint, D1, D2);
        brixSweep().CurrentPoint.fetch_add(1);
        readPhase = 0;
        for (int i = 0; i < 32; ++i)
            sumsA_[i] = sumsB_[i] = 0;
        if (readPoint >= N - 1) {
            readDone = true;
            out.Repaint();
        } else {
            ++readPoint;
            // The next point's first reading is taken here because readAverage is already 0, which
            // counts it as done.
            AddReading(0);
            out.Repaint();
        }
    }
    if (ok() && terminated_) {
        int32_t A = 0, B = 0;
        // Answers to requests already sent are read and thrown away, so that the next sweep does
        // not collect them as its own.
        while (outstanding_ > 0)
            ReadDetectors(A, B);
    }
    BuildPointPacket(0, 3, false, in_.Freq[0]);
    // Also reached after a failed read, so that sweep reports its end too.
    if (!terminated_) out.Done();
    finished_ = true;
}

std::unique_ptr<T_QUELL>& QuellThread() {
    static std::unique_ptr<T_QUELL> thread;
    return thread;
}

void StartBrixUSBSweep() {
    // The old thread is joined before the phase bytes are recomputed and before a second thread
    // could use the same USB handle.
    QuellThread().reset();
    ApplyBrixSweepSettings();
    const core::BrixSettings& s = core::brixSettings();
    const MeasurementData& m = measurement();
    T_QUELL::Inputs in;
    in.Freq = m.Freq;
    in.NPoints = m.NPoints;
    in.SweepBytes = brixSweep().BrixSweepBytes;
    in.Average = s.Average;
    in.Harmonic = s.Harmonic;
    in.Packet.DUTSettling = s.DUTSettling;
    in.Packet.DetectorMask = brixDriver().BrixDetectorMask;
    in.Packet.ADCRate = s.ADCRate;
    in.Packet.ClockMHz = s.Clock;
    QuellThread() = std::make_unique<T_QUELL>(std::move(in));
}

void RequestBrixUSBEnd() {
    if (QuellThread()) QuellThread()->Terminate();
}

bool BrixUSBReadFailed() {
    return QuellThread() && QuellThread()->ReadFailed();
}

} // namespace engine
