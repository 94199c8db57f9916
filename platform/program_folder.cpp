#include "platform/program_folder.h"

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
} // namespace

std::string ExecutablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string ProgramFolder() {
    if (const char* home = std::getenv("ZELK_HOME"); home && *home) return WithSlash(home);

    const std::string exe = ExecutablePath();
    if (!exe.empty()) {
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

} // namespace platform
