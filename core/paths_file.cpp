/*
 * Keeps the program's last-used folders in one shared TPaths object and stores them as key lines
 * in a file in the program folder. Loading and saving walk the same table, so both use identical
 * keys in identical order. LoadPaths should run before SavePaths; otherwise the file receives
 * whatever a freshly constructed TPaths holds.
 */
#include "core/paths_file.h"

#include "core/settings_file.h"
#include "platform/program_folder.h"

#include <array>
#include <string_view>

namespace core {

namespace {

constexpr const char* kPathsFileName = "Paths.ini";

// Pairs a key, including its '=', with a pointer to the TPaths member it fills. A new path needs
// an entry here and a default in DefaultPaths.
struct PathKey {
    std::string_view key;
    std::string TPaths::*field;
};

// The file's keys, in the writer's order.
constexpr std::array<PathKey, 9> kPathKeys = {{
    {"StateDir=", &TPaths::StateDir},
    {"S1PDir=", &TPaths::S1PDir},
    {"S2PDir=", &TPaths::S2PDir},
    {"S3PDir=", &TPaths::S3PDir},
    {"BMPDir=", &TPaths::BMPDir},
    {"DatDir=", &TPaths::DatDir},
    {"FreqDir=", &TPaths::FreqDir},
    {"DLLDir=", &TPaths::DLLDir},
    {"ModelDir=", &TPaths::ModelDir},
}};

} // namespace

TPaths& paths() {
    static TPaths instance;
    return instance;
}

TPaths DefaultPaths() {
    // Patterns and file name are appended without a separator, so the folder text has to end with
    // one.
    const std::string folder = platform::ProgramFolder();
    TPaths p;
    p.StateDir = folder + "*.bck_zkcom";
    p.S1PDir = folder + "*.s1p";
    p.S2PDir = folder + "*.s2p";
    p.S3PDir = folder + "*.s3p";
    p.BMPDir = folder + "*.png";
    p.DatDir = folder + "*.dat";
    p.FreqDir = folder + "*.dat";
    p.DLLDir = folder + "*.so"; // run-time libraries are shared objects here
    p.ModelDir = folder + "*.mod";
    return p;
}

void LoadPaths() {
    TPaths& p = paths();
    // Defaults go in first, so a file that can't be opened leaves usable paths and discards
    // earlier changes.
    p = DefaultPaths();
    SettingsReader f;
    if (!OpenTextForRead(f, platform::ProgramFolder() + kPathsFileName)) return;
    for (const auto& k : kPathKeys)
        ReadKeyString(f, k.key, p.*k.field);
    f.close();
}

void SavePaths() {
    SettingsWriter w(platform::ProgramFolder() + kPathsFileName);
    const TPaths& p = paths();
    for (const auto& k : kPathKeys)
        w.text(k.key, p.*k.field);
    w.commit();
}

} // namespace core
