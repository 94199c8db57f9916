#include "engine/usb_settings.h"

#include "core/debug_log.h"
#include "core/instrument_settings.h"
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

} // namespace engine
