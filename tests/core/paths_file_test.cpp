/*
 * Checks how the table of dialog folders is loaded from and saved to "Paths.ini". The tests share
 * the global paths() table, which the fixture clears and pairs with a fresh program folder before
 * each test. LoadPaths() fills that table from the file, or with defaults where the file or a key
 * is absent, and SavePaths() writes it back. The tests therefore load first, change a field or the
 * surroundings, then save and compare the bytes on disk.
 */
#include "core/paths_file.h"
#include "core/settings_file.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace core;

class PathsFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The folder comes back with its trailing separator, so a file name or mask can be
        // appended directly.
        folder = testenv::UseFreshProgramFolder();
        // The table outlives a test, so it is emptied here; otherwise values loaded by an earlier
        // test could pass for defaults.
        paths() = TPaths{};
    }
    std::string folder;
};

TEST_F(PathsFileTest, DefaultsAreTheProgramFolderWithEachDialogsMask) {
    LoadPaths(); // no "Paths.ini" yet
    const TPaths& p = paths();
    EXPECT_EQ(p.StateDir, folder + "*.bck_zkcom");
    EXPECT_EQ(p.S1PDir, folder + "*.s1p");
    EXPECT_EQ(p.S2PDir, folder + "*.s2p");
    EXPECT_EQ(p.S3PDir, folder + "*.s3p");
    EXPECT_EQ(p.BMPDir, folder + "*.png");
    EXPECT_EQ(p.DatDir, folder + "*.dat");
    EXPECT_EQ(p.FreqDir, folder + "*.dat");
    EXPECT_EQ(p.DLLDir, folder + "*.so");
    EXPECT_EQ(p.ModelDir, folder + "*.mod");
}

TEST_F(PathsFileTest, WritesTheKeysInTheirOrder) {
    LoadPaths();
    // LoadPaths() has given the other eight fields their defaults, so the whole file text can be
    // predicted. The blank after ".s2p" must still stand before the line end in the saved file.
    paths().S2PDir = "/data/run 7/ *.s2p "; // kept exactly, blanks included
    SavePaths();
    const std::string text = testenv::ReadFile(folder + "Paths.ini");
    EXPECT_EQ(text, "StateDir=" + folder +
                        "*.bck_zkcom\r\n"
                        "S1PDir=" +
                        folder +
                        "*.s1p\r\n"
                        "S2PDir=/data/run 7/ *.s2p \r\n"
                        "S3PDir=" +
                        folder +
                        "*.s3p\r\n"
                        "BMPDir=" +
                        folder +
                        "*.png\r\n"
                        "DatDir=" +
                        folder +
                        "*.dat\r\n"
                        "FreqDir=" +
                        folder +
                        "*.dat\r\n"
                        "DLLDir=" +
                        folder +
                        "*.so\r\n"
                        "ModelDir=" +
                        folder + "*.mod\r\n");
}

TEST_F(PathsFileTest, AFileWithOneKeyChangesOnlyThatField) {
    // The line ends in a bare "\n" although SavePaths() writes "\r\n", so this also requires the
    // reader to accept both endings.
    testenv::WriteFile(folder + "Paths.ini", "S2PDir=/home/u/meas/*.s2p\n");
    LoadPaths();
    TPaths expected = DefaultPaths();
    expected.S2PDir = "/home/u/meas/*.s2p";
    const TPaths& p = paths();
    EXPECT_EQ(p.StateDir, expected.StateDir);
    EXPECT_EQ(p.S1PDir, expected.S1PDir);
    EXPECT_EQ(p.S2PDir, expected.S2PDir);
    EXPECT_EQ(p.S3PDir, expected.S3PDir);
    EXPECT_EQ(p.BMPDir, expected.BMPDir);
    EXPECT_EQ(p.DatDir, expected.DatDir);
    EXPECT_EQ(p.FreqDir, expected.FreqDir);
    EXPECT_EQ(p.DLLDir, expected.DLLDir);
    EXPECT_EQ(p.ModelDir, expected.ModelDir);
}

TEST_F(PathsFileTest, RoundTripIsByteIdentical) {
    // DatDir and FreqDir share the default mask "*.dat"; here they get the folders /e and /f, so
    // exchanging the two keys would show in the bytes.
    const std::string original = "StateDir=/s/*.bck_zkcom\r\nS1PDir=/a/*.s1p\r\nS2PDir=/b/*.s2p\r\n"
                                 "S3PDir=/c/*.s3p\r\nBMPDir=/d/*.png\r\nDatDir=/e/*.dat\r\n"
                                 "FreqDir=/f/*.dat\r\nDLLDir=/g/*.so\r\nModelDir=/h/*.mod\r\n";
    testenv::WriteFile(folder + "Paths.ini", original);
    LoadPaths();
    EXPECT_EQ(paths().FreqDir, "/f/*.dat");
    SavePaths();
    EXPECT_EQ(testenv::ReadFile(folder + "Paths.ini"), original);
}

TEST_F(PathsFileTest, AFailedWriteIsRaised) {
    LoadPaths();
    // The folder is switched after loading, so just the save meets the directory "gone/", which
    // the test does not create. The save has to report this by an exception and must not leave a
    // file there.
    setenv("ZELK_HOME", (folder + "gone/").c_str(), 1);
    EXPECT_THROW(SavePaths(), SettingsWriteError);
    EXPECT_FALSE(testenv::FileExists(folder + "gone/Paths.ini"));
}

} // namespace
