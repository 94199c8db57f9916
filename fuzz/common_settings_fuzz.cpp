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
    const std::string again = core::commonSettings().Text();
    if (again != written) {
        // Name the first line that changed, so a finding says which key does not hold.
        size_t at = 0;
        while (at < written.size() && at < again.size() && written[at] == again[at])
            ++at;
        const size_t from = written.rfind('\n', at == 0 ? 0 : at - 1);
        const size_t start = from == std::string::npos ? 0 : from + 1;
        const auto line = [start](const std::string& t) {
            return t.substr(start, t.find('\n', start) - start);
        };
        fuzz::Fail("a file the program wrote does not read back as written: \"" + line(written) +
                   "\" became \"" + line(again) + "\"");
    }
    return 0;
}
