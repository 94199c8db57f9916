#pragma once
// The calibration box's stand-in (tests/support/fake_tobrin.c) in a test's program folder,
// and what its call log says.

#include "tests/support/test_env.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testenv {

// Copies the stand-in -- "full", or "partial" (one entry missing) -- into folder as the box's
// library "Tobrin.so"; returns its path.
inline std::string InstallFakeTobrin(const std::string& folder, const char* kind = "full") {
    const std::string to = folder + "Tobrin.so";
    std::filesystem::copy_file(std::string(ZELK_BUILD_DIR) + "/fakes/" + kind + "/Tobrin.so", to,
                               std::filesystem::copy_options::overwrite_existing);
    return to;
}

// True while the process holds the library file.
inline bool LibraryResident(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return false;
    dlclose(h);
    return true;
}

// The stand-in's log (ZELK_TOBRIN_LOG): the lines that begin with entry, and the numbers
// after it ("_SetSOLT 2" gives 2; -1 for a line without one).
inline std::vector<int> LoggedCalls(const std::string& log, const std::string& entry) {
    std::vector<int> out;
    if (!FileExists(log)) return out;
    for (const std::string& line : ReadLines(log)) {
        if (line == entry)
            out.push_back(-1);
        else if (line.rfind(entry + " ", 0) == 0)
            out.push_back(std::stoi(line.substr(entry.size() + 1)));
    }
    return out;
}

} // namespace testenv
