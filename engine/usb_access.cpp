/*
 * Recognises permission failures on device access and composes the messages that tell the user how
 * to cure them. The one-argument UsbPermissionText looks for the udev rules file in the system's
 * folders and in the program's installation, then hands both paths to the three-argument form,
 * which picks the advice.
 */
#include "engine/usb_access.h"

#include "platform/program_folder.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace engine {

bool IsPermissionError(int err) {
    // Folds both conventions into one: errno 13 and a returned -13 both mean EACCES on Linux.
    if (err < 0) err = -err;
    return err == EACCES || err == EPERM;
}

const std::vector<std::string>& UdevRulesFolders() {
    static const std::vector<std::string> folders = {
        kUdevRulesFolder, "/run/udev/rules.d/", "/usr/lib/udev/rules.d/", "/lib/udev/rules.d/"};
    return folders;
}

std::string FindUdevRulesFile(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        const std::string path = folder + kUdevRulesFileName;
        std::error_code ec;
        // The error_code overload does not throw, so a missing or unreadable folder just moves the
        // search on to the next one.
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return {};
}

std::string InstalledUdevRulesFile() {
    const std::string prefix = platform::InstallPrefix();
    // An empty prefix must stop here, or the search would use a path relative to the working
    // directory.
    if (prefix.empty()) return {};
    return FindUdevRulesFile({prefix + "lib/udev/rules.d/"});
}

std::string UsbPermissionText(const std::string& device, const std::string& active,
                              const std::string& installed) {
    const std::string head = "No permission to open USB device " + device + ": ";
    // With an active rules file the copy is already in place, so the installed path is ignored.
    if (!active.empty())
        return head + "the udev rules file " + active +
               " is installed; unplug the instrument and plug it in again, or log in again";
    const std::string file = installed.empty()
                                 ? std::string("Zelk's udev rules file ") + kUdevRulesFileName
                                 : "the udev rules file " + installed;
    return head + "copy " + file + " to " + kUdevRulesFolder +
           " (as root), then unplug the instrument and plug it in again";
}

std::string UsbPermissionText(const std::string& device) {
    return UsbPermissionText(device, FindUdevRulesFile(UdevRulesFolders()),
                             InstalledUdevRulesFile());
}

std::string ParallelPortPermissionText(const std::string& port, const std::string& user) {
    return "No permission to open " + port + ": the user " + user +
           " must be a member of group lp (as root: adduser " + user + " lp), then log in again";
}

} // namespace engine
