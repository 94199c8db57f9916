/*
 * Packs a folder of awkward files with ZipFolder, unpacks it with UnzipFile, and cross-checks the
 * archives with the system's unzip command. The fixture writes a fresh folder for each test and
 * keeps the expected contents in a map, so the same data serves for writing and for comparing. The
 * tests then cover archives placed inside their own folder, replacing older output, empty folders
 * and failures. The unzip command must be installed, since several tests read its listing.
 */
#include "core/file_utils.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

namespace {

using namespace core;

// Returns what the command writes to its standard output, or an empty string if it cannot be
// started. The exit status is dropped, so callers have to judge by the text or by the files
// produced.
std::string RunCommand(const std::string& command) {
    std::string out;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    // Appending by length keeps zero bytes, and the loop ends when fread delivers nothing more.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

class ZipFolderTest : public testing::Test {
protected:
    void SetUp() override {
        base = testenv::MakeTempFolder();
        folder = base + "debug/";
        std::filesystem::create_directories(folder + "subfolder");
        std::string all;
        // One of each byte value, including 0, CR and LF, so a text-mode read or write or a stop
        // at a zero would show.
        for (int i = 0; i < 256; ++i)
            all.push_back(static_cast<char>(i));
        // The fixed seed gives the same noise in every run. Random bytes hardly compress, so this
        // covers data that packing cannot shrink.
        std::mt19937 rng(7);
        std::string noise(300000, '\0');
        for (char& c : noise)
            c = static_cast<char>(rng());
        // The names and contents cover an empty file, a name without extension, a leading dot, a
        // space and a non-ASCII character. The listings below expect "6 files", so a new entry
        // here means changing those checks too.
        files = {{"Debug.txt", "DebugLevel=5\r\nline\r\n"},
                 {"statistics", ""},
                 {"debug.cal", all},
                 {"debug noise.bin", noise},
                 {".hidden", "h"},
                 {"mess\xC2\xB5.s2p", "# Hz S RI R 50\r\n"}};
        for (auto& [name, content] : files)
            testenv::WriteFile(folder + name, content);
        testenv::WriteFile(folder + "subfolder/inner.txt", "not packed");
    }
    std::string base, folder;
    // Expected content by file name, without the folder.
    std::map<std::string, std::string> files;
};

TEST_F(ZipFolderTest, UnzipListsEveryFileAndUnzipRestoresThemByteForByte) {
    const std::string zip = base + "debug.zip";
    std::string error;
    ASSERT_TRUE(ZipFolder(zip, folder, error)) << error;

    // The single quotes keep the shell from splitting a path at blanks.
    const std::string listing = RunCommand("unzip -l '" + zip + "'");
    for (auto& [name, content] : files)
        EXPECT_NE(listing.find(name), std::string::npos) << name;
    EXPECT_EQ(listing.find("inner.txt"), std::string::npos) << "subfolders are not packed";
    EXPECT_NE(listing.find("6 files"), std::string::npos) << listing;

    const std::string target = base + "restored/";
    ASSERT_TRUE(UnzipFile(zip, target, error)) << error;
    // Comparing inside EXPECT_TRUE makes a mismatch print the file name instead of up to 300000
    // raw bytes.
    for (auto& [name, content] : files)
        EXPECT_TRUE(testenv::ReadFile(target + name) == content) << name;
    std::vector<std::string> restored;
    // The pattern "*.*" has to match "statistics" and ".hidden" as well, or the count would fall
    // short of the six files.
    ListFiles(target, "*.*", restored);
    EXPECT_EQ(restored.size(), files.size());

    // The system's own unzip agrees on the content.
    const std::string check = base + "check/";
    RunCommand("unzip -q '" + zip + "' -d '" + check + "'");
    EXPECT_TRUE(testenv::ReadFile(check + "debug noise.bin") == files["debug noise.bin"]);
}

TEST_F(ZipFolderTest, ArchiveInsideTheFolderIsNotPackedIntoItself) {
    // The path is rewritten with backslashes, so this test also shows that ZipFolder accepts them
    // as separators.
    std::string win = folder;
    for (char& c : win)
        if (c == '/') c = '\\';
    win.pop_back(); // the folder given without its final separator
    // Zipped twice: the second run finds the first archive in the folder.
    ASSERT_TRUE(ZipFolder(win + "\\self.zip", win));
    ASSERT_TRUE(ZipFolder(win + "\\self.zip", win));
    const std::string listing = RunCommand("unzip -l '" + folder + "self.zip'");
    // The first line names the archive itself.
    EXPECT_EQ(listing.find("self.zip", listing.find('\n')), std::string::npos) << listing;
    EXPECT_NE(listing.find("6 files"), std::string::npos) << listing;
}

TEST_F(ZipFolderTest, ZipReplacesAnOlderArchive) {
    const std::string zip = base + "debug.zip";
    ASSERT_TRUE(ZipFolder(zip, folder));
    // With one file gone, an archive that was merely updated would still list it. The second run
    // has to build the archive anew.
    std::filesystem::remove(folder + "debug.cal");
    ASSERT_TRUE(ZipFolder(zip, folder));
    const std::string listing = RunCommand("unzip -l '" + zip + "'");
    EXPECT_EQ(listing.find("debug.cal"), std::string::npos) << listing;
}

TEST_F(ZipFolderTest, EmptyFolderGivesAnEmptyArchive) {
    const std::string empty = base + "empty/";
    std::filesystem::create_directory(empty);
    ASSERT_TRUE(ZipFolder(base + "empty.zip", empty));
    // Having nothing to pack is a success: the archive file is still written, and UnzipFile
    // accepts it.
    ASSERT_TRUE(testenv::FileExists(base + "empty.zip"));
    EXPECT_TRUE(UnzipFile(base + "empty.zip", base + "out/"));
}

TEST_F(ZipFolderTest, UnzipReplacesExistingFiles) {
    const std::string zip = base + "viewhlp.zip";
    ASSERT_TRUE(ZipFolder(zip, folder));
    const std::string target = base + "program/";
    std::filesystem::create_directory(target);
    testenv::WriteFile(target + "debug.cal", "old content, longer than the new one? no");
    // This name is not in the archive, so unpacking must leave the file alone.
    testenv::WriteFile(target + "other.txt", "stays");
    ASSERT_TRUE(UnzipFile(zip, target));
    EXPECT_TRUE(testenv::ReadFile(target + "debug.cal") == files["debug.cal"]);
    EXPECT_EQ(testenv::ReadFile(target + "other.txt"), "stays");
}

TEST_F(ZipFolderTest, FailuresAreReported) {
    std::string error;
    EXPECT_FALSE(UnzipFile(base + "missing.zip", base + "out/", error));
    EXPECT_FALSE(error.empty());
    // Not an archive.
    testenv::WriteFile(base + "text.zip", "this is no zip archive at all");
    EXPECT_FALSE(UnzipFile(base + "text.zip", base + "out/", error));
    // The archive cannot be written into a missing folder.
    EXPECT_FALSE(ZipFolder(base + "no/such/folder/x.zip", folder, error));
    // ZipFolder does not create missing folders for its target, and it reports the failure through
    // the text as well as the result.
    EXPECT_FALSE(error.empty());
}

} // namespace
