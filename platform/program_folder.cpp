/*
 * Works out, from environment variables and the executable's location, the folder for the
 * program's data and the places of its run-time libraries. InstallPrefixOf tells an installed
 * program from a build folder, and both the library folder and the default data folder depend on
 * its answer. Folder results that are not empty end in '/', because file names are appended to
 * them directly.
 */
#include "platform/program_folder.h"

#include "platform/dynamic_library.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {
std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s.push_back('/');
    return s;
}

bool IsFolder(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}
} // namespace

std::string ExecutablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string ProgramFolder() {
    if (const char* home = std::getenv("ZELK_HOME"); home && *home) return WithSlash(home);

    // An installed program's folder holds programs only, also where it could be written (a
    // prefix of the user's own, or root).
    const std::string exe = ExecutablePath();
    // The executable's own folder serves a build that can write there; an unknown executable path
    // or a read-only folder falls through to the user's data folder.
    if (!exe.empty() && InstallPrefixOf(exe).empty()) {
        const std::string dir = std::filesystem::path(exe).parent_path().string();
        if (!dir.empty() && ::access(dir.c_str(), W_OK) == 0) return WithSlash(dir);
    }

    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.local/share";
    else
        base = "/tmp";
    std::string folder = base + "/zelk";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return WithSlash(folder);
}

// /usr/bin/zelk gives "/usr/" when /usr/lib/zelk is a folder. Both conditions must hold, so a
// build folder that happens to be called bin does not pass for an installation.
std::string InstallPrefixOf(const std::string& executable) {
    if (executable.empty()) return {};
    const std::filesystem::path bin = std::filesystem::path(executable).parent_path();
    if (bin.filename() != "bin") return {};
    const std::filesystem::path prefix = bin.parent_path();
    if (!IsFolder(prefix / "lib" / "zelk")) return {};
    return WithSlash(prefix.string());
}

std::string InstallPrefix() {
    return InstallPrefixOf(ExecutablePath());
}

std::string RuntimeLibraryFolder() {
    const std::string exe = ExecutablePath();
    const std::string prefix = InstallPrefixOf(exe);
    if (!prefix.empty()) return prefix + "lib/zelk/";
    return exe.empty() ? std::string()
                       : WithSlash(std::filesystem::path(exe).parent_path().string());
}

std::string ProgramLibraryFile(const std::string& name, const std::string& programFolder,
                               const std::string& runtimeFolder) {
    const std::string file = LibraryFileName(name);
    // The test uses the mapped file name but the result keeps the name as given, since
    // DynamicLibrary maps ".dll" itself when loading: "X.dll" found as X.so returns programFolder
    // + "X.dll".
    if (IsFile(programFolder + file)) return programFolder + name;
    if (!runtimeFolder.empty() && IsFile(runtimeFolder + file)) return runtimeFolder + name;
    return programFolder + name;
}

std::string ProgramLibraryFile(const std::string& name) {
    return ProgramLibraryFile(name, ProgramFolder(), RuntimeLibraryFolder());
}

} // namespace platform
