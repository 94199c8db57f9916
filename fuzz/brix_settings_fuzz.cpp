// The reader of the Brix hardware's settings file "BRIX.ini". Bit 0 of the first byte says
// whether the Brix hardware is the instrument in use; the whole input is the file.

#include "core/brix_settings.h"
#include "core/instrument_settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteFile(core::kBrixSettingsFileName,
                    std::string_view(reinterpret_cast<const char*>(data), size));
    core::brixSettings() = core::BrixSettings{};
    core::instrumentSettings() = core::InstrumentSettings{};
    core::instrumentSettings().InstrumentKind = (size > 0 && (data[0] & 1)) ? -1 : 2;
    const bool complete = core::LoadBrixSettings();
    fuzz::Check(complete == core::instrumentSettings().IniComplete,
                "the result and IniComplete disagree");
    const core::BrixSettings& b = core::brixSettings();
    fuzz::Check(b.LPTAddress >= 0, "a negative port address");
    fuzz::Check(!b.TestBoxAuto || b.SParTestbox, "automatic switching without a test box");
    return 0;
}
