#pragma once
// Puts the Brix USB interface stand-ins into a program folder: tervna.so from build/sim/<dir>
// ("tervna" with every entry, "tervna_lacking" without one) and the vnadll.so it needs beside
// it.

#include <filesystem>
#include <string>

namespace testenv {

inline void InstallTervna(const std::string& home, const char* dir = "tervna") {
    const std::string sim = std::string(ZELK_BUILD_DIR) + "/sim/";
    // New files, never rewritten in place: a library still mapped keeps its old contents.
    for (const char* name : {"tervna.so", "vnadll.so"})
        std::filesystem::remove(home + name);
    std::filesystem::copy_file(sim + dir + "/tervna.so", home + "tervna.so");
    std::filesystem::copy_file(sim + "tervna/vnadll.so", home + "vnadll.so");
}

} // namespace testenv
