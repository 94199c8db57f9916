#include "engine/usb_settings.h"

#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/message_wait.h"
#include "core/number_format.h"
#include "engine/usb_requests.h"

#include <string>

namespace engine {

void SetUSBPreMult() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    if (s.DDSPreMultN < 0) return;
    core::DebugLog("Setting USB PreMult");
    if (!ReqSetPreMult(s.DDSPreMultN, false, s.ZELK_ID).Ok()) return;
    if (!ReqPreMultOn(s.PreMultOn, s.ZELK_ID).Ok()) return;
    core::DebugLog("USB PreMult set to n=" + std::to_string(s.DDSPreMultN) + " => " +
                   core::FloatToStr(s.HWClockFactor));
}

void SwitchUSBS11S21(int B) {
    core::DebugLog("Switching USB S11/S21 to " + std::to_string(B & 0xFF));
    ReqS11S21Switch(B & 0xFF);
}

void SetUSBSwitchbox(int B) {
    core::DebugLog("Switching USB switchbox to " + std::to_string(B & 0xFF));
    ReqSwitchbox(B & 0xFF);
}

void SwitchUSBPower(int State) {
    const core::InstrumentSettings& s = core::instrumentSettings();
    const UsbState& u = usb();
    State &= 0xFF;
    // The pre-multiplier is powered down before the RF section goes off.
    if (State == 0 && u.USBDeviceOpen && ReqSetPreMult(255, true, s.ZELK_ID).Failed) return;
    core::DebugLog("Switching USB power");
    if (!u.USBDeviceOpen) return;
    if (ReqPower(State).Failed) return;
    if (State == 1 && s.DDSPreMultN >= 0 && ReqSetPreMult(s.DDSPreMultN, true, s.ZELK_ID).Failed)
        return;
    core::WaitMs(100);
}

void USBHardReset() {
    core::DebugLog("Starting USB Hardreset");
    ReqHardReset(core::instrumentSettings().ZELK_ID);
    core::DebugLog("USB Hardreset done");
}

int StopUSBModulation(int Mode) {
    UsbState& u = usb();
    u.USBBuffer[0] = 0;
    core::DebugLog("Stopping Modulation");
    // A failed transfer reports no status, whatever the buffer holds.
    if (!ReqModStop(Mode).Ok()) return 0;
    return u.USBBuffer[0];
}

} // namespace engine
