/*
 * Holds the single state object of the sweep controller and the helpers that guard it. While a
 * SweepStartGuard lives, StartDepth is above zero and HandleHeldBuffers leaves the queue alone, so
 * it has to be called after the last guard is gone. PostSweepDone uses a flag in the same state to
 * limit the end message to one per sweep.
 */
#include "engine/sweep_control.h"

#include "core/common_settings.h"
#include "core/instrument_settings.h"
#include "core/os_info.h"
#include "engine/capture_thread.h"
#include "engine/sweep_upload.h"

namespace engine {

SweepControl& sweepControl() {
    static SweepControl state;
    return state;
}

void RegisterSweepControlSettings(core::CommonSettings& c) {
    c.Bind("SyncInf=", core::IntSetting(sweepControl().SyncInf, core::InRange(0, 3)));
}

void SetSweepState(int state) {
    SweepControl& c = sweepControl();
    c.SweepState = state;
    if (c.SweepStateObserver) c.SweepStateObserver(state);
}

SweepStartGuard::SweepStartGuard() {
    // A count instead of a flag lets guards nest: releasing the inner of two leaves 1, still
    // guarded.
    sweepControl().StartDepth += 1;
}

SweepStartGuard::~SweepStartGuard() {
    sweepControl().StartDepth -= 1;
}

void HandleHeldBuffers() {
    SweepControl& c = sweepControl();
    // The buffers that arrived meanwhile, in their order.
    while (!c.HeldBuffers.empty() && c.StartDepth == 0) {
        HeldBuffer b = std::move(c.HeldBuffers.front());
        // Removed before it is handled, so a handler that re-enters or adds buffers finds a
        // consistent queue.
        c.HeldBuffers.erase(c.HeldBuffers.begin());
        if (b.Msg == WM_AUX_BUFFER)
            AuxBufferReceived(b.Count, std::move(b.Bytes));
        else
            MainBufferReceived(b.Count, std::move(b.Bytes));
    }
}

bool SweepStartRunning() {
    return sweepControl().StartDepth > 0;
}

bool PostSweepDone(platform::WPARAM wParam) {
    SweepControl& c = sweepControl();
    if (c.SweepDonePosted) return false;
    // Set before posting; further calls return false until the flag is cleared.
    c.SweepDonePosted = true;
    return platform::postMessage(captureState().MainWindow.load(), WM_SWEEP_DONE, wParam, 0);
}

bool UninterruptibleSweep() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    // Timing code 124 qualifies, 125 only with NoUSBAbort.
    return s.InstrumentKind > 0 && s.ControlMode == 2 &&
           (sweepUpload().USBTimingCode < 125 || core::osInfo().NoUSBAbort);
}

void CloseDebugFiles() {
    SweepControl& c = sweepControl();
    if (c.MainDebugFile.is_open()) c.MainDebugFile.close();
    if (c.AuxDebugFile.is_open()) c.AuxDebugFile.close();
}

} // namespace engine
