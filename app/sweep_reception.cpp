// The main window's handlers of the capture messages: the buffers of both sound devices, a
// lost buffer and the unrecoverable audio error.

#include "app/form_main.h"
#include "core/alert_beep.h"
#include "core/debug_log.h"
#include "core/message_wait.h"
#include "core/program_state.h"
#include "core/prompt.h"
#include "engine/capture_thread.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"

#include <string>

namespace core {

void TFormMain::MainBufferReceived(platform::WPARAM count, std::vector<uint8_t> buffer) {
    engine::MainBufferReceived(count, std::move(buffer));
}

void TFormMain::AuxBufferReceived(platform::WPARAM count, std::vector<uint8_t> buffer) {
    engine::AuxBufferReceived(count, std::move(buffer));
}

void TFormMain::CaptureLost(platform::WPARAM nextCount, platform::LPARAM bufferMessage) {
    if (!engine::CaptureLost(nextCount, static_cast<unsigned>(bufferMessage))) return;
    // A remote client waits for the end of the sweep: it ended incomplete.
    ProgramState& p = program();
    if (p.RemoteMode) {
        p.RemoteStatus = 1;
        if (RemoteControlWindow) platform::postMessage(RemoteControlWindow, WM_RC_STEP_DONE, 0, 0);
    }
}

namespace {

std::string AudioErrorText(long long code, long long node) {
    return "ZELK has encountered an unrecoverable audio error.\r\nThe application will shut "
           "down automatically after closing this window.\r\nAll settings will be saved.\r\n\r\n"
           "Please report:     Error Code " +
           std::to_string(code) + " on node " + std::to_string(node);
}

} // namespace

void TFormMain::AudioError(platform::WPARAM code, platform::LPARAM node) {
    engine::SweepControl& c = engine::sweepControl();
    // A second error while the first one is reported changes nothing; buffers arriving
    // during the beeps and the box are dropped.
    if (c.AudioErrorActive) return;
    c.AudioErrorActive = true;
    const long long errorCode = static_cast<long long>(static_cast<platform::LPARAM>(code));
    const long long errorNode = static_cast<long long>(node);
    // 1.
    for (int i = 0; i < 12; ++i) {
        AlertBeep();
        WaitMs(100);
    }
    // 2.
    StatisticsLog("Error Code " + std::to_string(errorCode) + " on node " +
                  std::to_string(errorNode));
    // 3.
    c.MainCaptureActive = false;
    c.AuxCaptureActive = false;
    engine::StopCapture(3);
    engine::ShowSweepIdle();
    // 4.
    MessageBox(AudioErrorText(errorCode, errorNode), "Audio Error", mbOK, PromptIcon::Error);
    c.AudioErrorActive = false;
    // 5.
    close();
}

} // namespace core
