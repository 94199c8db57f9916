// The program installed as a Linux program keeps it: "cmake --install" into a fresh prefix puts
// the programs, their run-time library, the udev rules, the desktop entry with its icon and
// file types and the documentation in their places, and nothing of the simulator or the tests;
// the installed program finds its own files from where it lies and keeps its settings in the
// user's data folder. Under tests/support/with-sim (ctest e2e.installed_program_with_sim) the
// installed zelk, found on a PATH that has nothing but the prefix's bin, measures the simulated
// instrument with a script and no display.
#include "platform/program_folder.h"
#include "tests/support/headless_env.h"
#include "tests/support/sim_home_process.h"
#include "tests/support/test_env.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <complex>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// What an installation holds, relative to its prefix.
const char* const kInstalledFiles[] = {"bin/zelk",
                                       "bin/zelk-remote",
                                       "lib/zelk/Sonvar.so",
                                       "lib/udev/rules.d/60-zelk.rules",
                                       "share/applications/zelk.desktop",
                                       "share/icons/hicolor/scalable/apps/zelk.svg",
                                       "share/mime/packages/zelk.xml",
                                       "share/doc/zelk/README.md",
                                       "share/doc/zelk/remote-control.md"};

// Installs the build into a fresh prefix (staged under destDir when given, as a package
// build does); "" when cmake failed.
std::string InstallIntoFreshPrefix(const std::string& destDir = {}) {
    const std::string prefix = testenv::MakeTempFolder() + "prefix";
    QProcess cmake;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DESTDIR");
    if (!destDir.empty()) env.insert("DESTDIR", QString::fromStdString(destDir));
    cmake.setProcessEnvironment(env);
    cmake.start("cmake", {"--install", ZELK_BUILD_DIR, "--prefix", QString::fromStdString(prefix)});
    if (!cmake.waitForFinished(120000) || cmake.exitStatus() != QProcess::NormalExit ||
        cmake.exitCode() != 0) {
        ADD_FAILURE() << cmake.readAllStandardError().toStdString();
        return {};
    }
    return prefix + "/";
}

// The keys of a desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> DesktopKeys(const std::string& path) {
    std::map<std::string, std::string> keys;
    for (const std::string& l : testenv::ReadLines(path)) {
        const auto eq = l.find('=');
        if (eq != std::string::npos && l[0] != '#' && l[0] != '[')
            keys[l.substr(0, eq)] = l.substr(eq + 1);
    }
    return keys;
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ';'))
        if (!item.empty()) out.push_back(item);
    return out;
}

TEST(InstalledProgram, EveryFileGoesWhereALinuxProgramKeepsIt) {
    const std::string prefix = InstallIntoFreshPrefix();
    ASSERT_FALSE(prefix.empty());
    for (const char* file : kInstalledFiles)
        EXPECT_TRUE(fs::is_regular_file(prefix + file)) << file;
    for (const char* program : {"bin/zelk", "bin/zelk-remote"})
        EXPECT_NE(fs::status(prefix + program).permissions() & fs::perms::owner_exec,
                  fs::perms::none);
    EXPECT_EQ(testenv::ReadFile(prefix + "lib/udev/rules.d/60-zelk.rules"),
              testenv::ReadFile(ZELK_SOURCE_DIR "/dist/linux/60-zelk.rules"));
    // Nothing of the simulator, the stand-ins or the tests.
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name, "libusb-0.1.so.4") << entry.path();
        EXPECT_NE(name.rfind("test_", 0), 0u) << entry.path();
        EXPECT_EQ(entry.path().string().find("fakes"), std::string::npos) << entry.path();
    }
    // The program knows the installation by its own place.
    EXPECT_EQ(platform::InstallPrefixOf(prefix + "bin/zelk"), prefix);
    // A direct install brings the desktop's caches of the prefix up to date.
    EXPECT_TRUE(fs::exists(prefix + "share/mime/mime.cache"));
}

TEST(InstalledProgram, AStagedInstallHasEveryFileAndLeavesTheCachesToThePackage) {
    const std::string stage = testenv::MakeTempFolder() + "stage";
    const std::string prefix = InstallIntoFreshPrefix(stage);
    ASSERT_FALSE(prefix.empty());
    for (const char* file : kInstalledFiles)
        EXPECT_TRUE(fs::is_regular_file(stage + prefix + file)) << file;
    EXPECT_FALSE(fs::exists(stage + prefix + "share/mime/mime.cache"));
    EXPECT_FALSE(fs::exists(prefix));
}

TEST(InstalledProgram, TheDesktopEntryStartsTheProgramForItsFileTypes) {
    const std::string prefix = InstallIntoFreshPrefix();
    ASSERT_FALSE(prefix.empty());
    const std::string entry = prefix + "share/applications/zelk.desktop";
    auto keys = DesktopKeys(entry);
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Exec"], "zelk %f");
    EXPECT_EQ(keys["Icon"], "zelk");
    EXPECT_TRUE(fs::exists(prefix + "share/icons/hicolor/scalable/apps/" + keys["Icon"] + ".svg"));
    // Every file type the entry declares is defined by the installed types, with the globs of
    // the files the program opens.
    const std::string types = testenv::ReadFile(prefix + "share/mime/packages/zelk.xml");
    const std::vector<std::string> declared = Split(keys["MimeType"]);
    EXPECT_EQ(declared.size(), 2u);
    for (const std::string& type : declared)
        EXPECT_NE(types.find("<mime-type type=\"" + type + "\">"), std::string::npos) << type;
    for (const char* glob : {"*.s1p", "*.s2p", "*.s3p", "*.scr"})
        EXPECT_NE(types.find(std::string("<glob pattern=\"") + glob + "\"/>"), std::string::npos)
            << glob;
    // The desktop's own checker, where the machine has it.
    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validate.isEmpty()) {
        QProcess check;
        check.start(validate, {QString::fromStdString(entry)});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }
}

TEST(InstalledProgram, KeepsItsSettingsInTheUsersDataFolderAndNotBesideItself) {
    const std::string prefix = InstallIntoFreshPrefix();
    ASSERT_FALSE(prefix.empty());
    const std::string user = testenv::MakeTempFolder();
    testenv::WriteFile(user + "run.scr", "exitzelk\r\n");
    QProcessEnvironment env = testenv::HeadlessEnvironment();
    env.remove("ZELK_HOME");
    env.remove("XDG_DATA_HOME");
    env.insert("HOME", QString::fromStdString(user));
    // The loader tells which file of a library it loads.
    env.insert("LD_DEBUG", "files");
    QProcess zelk;
    zelk.setProcessEnvironment(env);
    zelk.setWorkingDirectory(QString::fromStdString(user));
    zelk.start(QString::fromStdString(prefix + "bin/zelk"), {"run.scr", "-silent"});
    ASSERT_TRUE(zelk.waitForFinished(60000));
    const std::string err = zelk.readAllStandardError().toStdString();
    EXPECT_EQ(zelk.exitCode(), 0);
    EXPECT_TRUE(fs::exists(user + ".local/share/zelk/ZELK.ini"));
    EXPECT_FALSE(fs::exists(prefix + "bin/ZELK.ini"));
    // Its own run-time library comes from the installation, found from the program's place.
    EXPECT_NE(err.find("file=" + prefix + "lib/zelk/Sonvar.so"), std::string::npos);
}

TEST(InstalledProgramWithSim, MeasuresWithAScriptFromItsBinAndNoDisplay) {
    if (!std::getenv("ZELK_SIM_SINK")) GTEST_SKIP() << "runs under tests/support/with-sim";
    const std::string prefix = InstallIntoFreshPrefix();
    ASSERT_FALSE(prefix.empty());
    const std::string home = testenv::MakeTempFolder();
    testenv::WriteFile(home + "run.scr", "range 2e6 7e6\r\n"
                                         "frame 11 lin\r\n"
                                         "sweep s11 s21 s12 s22\r\n"
                                         "writes2p out.s2p\r\n");
    // The installed program prepares the program folder too; the run itself finds zelk on a
    // PATH of the prefix's bin alone, and has no display.
    QProcess run;
    ASSERT_TRUE(testenv::StartInSimHome(
        run, home,
        {"/usr/bin/env", "-u", "QT_QPA_PLATFORM", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
         QString::fromStdString("PATH=" + prefix + "bin"), "zelk", "run.scr", "-silent"},
        {{"ZELK_PROGRAM", prefix + "bin/zelk"}, {"ZELK_SIM_DUT", "thru"}}));
    const bool ended = run.waitForFinished(120000);
    if (!ended) run.kill();
    ASSERT_TRUE(ended) << "the program did not end by itself";
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    // A thru: transmission 1 both ways, no reflection.
    const auto rows = testenv::ReadTouchstoneRows(home + "out.s2p");
    ASSERT_EQ(rows.size(), 11u);
    for (const std::vector<double>& r : rows) {
        ASSERT_EQ(r.size(), 9u);
        const std::complex<double> s11{r[1], r[2]}, s21{r[3], r[4]}, s12{r[5], r[6]},
            s22{r[7], r[8]};
        EXPECT_NEAR(std::abs(s11), 0.0, 1e-3);
        EXPECT_NEAR(std::abs(s21 - 1.0), 0.0, 2e-3);
        EXPECT_NEAR(std::abs(s12 - 1.0), 0.0, 2e-3);
        EXPECT_NEAR(std::abs(s22), 0.0, 1e-3);
    }
}

} // namespace
