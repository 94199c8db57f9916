// "ZKCommon.ini", the common settings file: read onto the live values of every module that
// binds keys to it, then written back. What the program writes, it reads back unchanged.

#include "app/main_window_settings.h"
#include "core/common_settings.h"
#include "fuzz/fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        core::RegisterCommonSettings();
        return true;
    }();
    (void)registered;
    core::LoadCommonSettingsText(std::string(reinterpret_cast<const char*>(data), size));
    const std::string written = core::commonSettings().Text();
    core::LoadCommonSettingsText(written);
    fuzz::Check(core::commonSettings().Text() == written,
                "a file the program wrote does not read back as written");
    return 0;
}
