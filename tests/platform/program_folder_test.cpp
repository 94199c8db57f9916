// Where the program finds its own run-time files: an installation P/bin + P/lib/zelk or a
// build folder, and a run-time library in the program folder or beside the program.
#include "platform/program_folder.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

void MakeFolder(const std::string& path) {
    std::filesystem::create_directories(path);
}

TEST(InstallPrefix, AProgramInBinWithLibZelkBesideItIsInstalled) {
    const std::string root = testenv::MakeTempFolder();
    MakeFolder(root + "inst/bin");
    MakeFolder(root + "inst/lib/zelk");
    MakeFolder(root + "bare/bin");       // no lib/zelk
    MakeFolder(root + "build/lib/zelk"); // lib/zelk, but the program is not in bin
    struct Case {
        std::string executable;
        std::string prefix;
    };
    const Case cases[] = {
        {root + "inst/bin/zelk", root + "inst/"},
        {root + "inst/bin/zelk-remote", root + "inst/"},
        {root + "bare/bin/zelk", ""},
        {root + "build/zelk", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::InstallPrefixOf(c.executable), c.prefix) << c.executable;
}

TEST(InstallPrefix, TheTestProgramRunsFromItsBuildFolder) {
    // A test program lies in build/tests: no installation, its own folder holds its files.
    EXPECT_EQ(platform::InstallPrefix(), "");
    const std::string exe = platform::ExecutablePath();
    EXPECT_EQ(platform::RuntimeLibraryFolder(),
              std::filesystem::path(exe).parent_path().string() + "/");
}

TEST(ProgramLibraryFile, TheUsersCopyWinsThenTheProgramsOwn) {
    const std::string program = testenv::MakeTempFolder();
    const std::string runtime = testenv::MakeTempFolder();
    // Neither has it: the name in the program folder, which fails to load as a missing one.
    EXPECT_EQ(platform::ProgramLibraryFile("Sonvar.dll", program, runtime), program + "Sonvar.dll");
    EXPECT_EQ(platform::ProgramLibraryFile("Sonvar.dll", program, ""), program + "Sonvar.dll");
    // Beside the program (an installation's lib/zelk, or the build folder).
    testenv::WriteFile(runtime + "Sonvar.so", "");
    EXPECT_EQ(platform::ProgramLibraryFile("Sonvar.dll", program, runtime), runtime + "Sonvar.dll");
    // A folder of that name is no library.
    MakeFolder(program + "Sonvar.so");
    EXPECT_EQ(platform::ProgramLibraryFile("Sonvar.dll", program, runtime), runtime + "Sonvar.dll");
    std::filesystem::remove(program + "Sonvar.so");
    // The user's own copy in the program folder.
    testenv::WriteFile(program + "Sonvar.so", "");
    EXPECT_EQ(platform::ProgramLibraryFile("Sonvar.dll", program, runtime), program + "Sonvar.dll");
}

} // namespace
