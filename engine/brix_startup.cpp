#include "engine/brix_startup.h"

#include "core/brix_settings.h"
#include "core/settings_file.h"
#include "platform/program_folder.h"

#include <filesystem>
#include <system_error>

namespace engine {

bool BrixAvailable() {
    const std::string folder = platform::ProgramFolder();
    if (core::FileExistsByOpen(folder + core::kBrixSettingsFileName)) return true;
    std::error_code ignored;
    return std::filesystem::exists(folder + kBrixInterfaceLibraryName, ignored);
}

} // namespace engine
