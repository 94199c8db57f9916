/*
 * Checks the writing side of the settings file: the text form of each value type, the replacement
 * of the file and the keys for window positions. A writer collects its lines in memory, and only
 * commit touches the disk, so the old file must survive both a writer that is dropped and a write
 * that fails. The window table goes through the same writer and is read back with SettingsReader,
 * which ties the two sides together.
 */
#include "core/settings_file.h"
#include "core/window_positions.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace {

using namespace core;

TEST(SettingsValueForms, FifteenHundredAndMinusAQuarter) {
    EXPECT_EQ(SettingInteger(1500), "1500");
    EXPECT_EQ(SettingInteger(-7), "-7");
    EXPECT_EQ(SettingScientific(1500), "1.50000000000000E+003");
    // This form reserves the first place for the sign, a blank for positive numbers, and has four
    // exponent digits. The length of 23 is the sign place, 16 characters of mantissa, E, the
    // exponent's sign and its four digits.
    EXPECT_EQ(SettingPlainReal(1500), " 1.50000000000000E+0003");
    EXPECT_EQ(SettingPlainReal(1500).size(), 23u);
    EXPECT_EQ(SettingFixed(1500), "1500.00");
    // 5 * 256 + 13 * 16 + 12 = 1500.
    EXPECT_EQ(SettingHex(1500), "5DC");
    EXPECT_EQ(SettingScientific(-0.25), "-2.50000000000000E-001");
    EXPECT_EQ(SettingPlainReal(-0.25), "-2.50000000000000E-0001");
    EXPECT_EQ(SettingFixed(-0.25), "-0.25");
    // Hexadecimal has at least three digits.
    EXPECT_EQ(SettingHex(0x378), "378");
    EXPECT_EQ(SettingHex(10), "00A");
    EXPECT_EQ(SettingHex(0xABCDEF), "ABCDEF");
}

TEST(SettingsValueForms, EveryRealFormReadsBack) {
    for (double v : {1500.0, -0.25, 35.9e6, 1e-300, 0.0}) {
        for (const std::string& text :
             {SettingScientific(v), SettingPlainReal(v), SettingFixed(v)}) {
            double x = 42;
            ASSERT_TRUE(ParseKeyFloat(text, x)) << text;
            // The fixed form keeps two decimals, so up to half of the last one, 0.005, is lost:
            // 1e-300 reads back as 0. The other forms carry 15 digits and must return the value
            // itself.
            if (text == SettingFixed(v))
                EXPECT_NEAR(x, v, 0.005) << text;
            else
                EXPECT_DOUBLE_EQ(x, v) << text;
        }
    }
}

class SettingsWriterTest : public testing::Test {
protected:
    // Must be declared before path, which is built from it, because members are initialized in the
    // order of their declaration.
    std::string folder = testenv::MakeTempFolder();
    std::string path = folder + "w.ini";

    // Counts the entries directly in the folder, so a temporary file left behind shows as one too
    // many.
    size_t FilesInFolder() const {
        size_t n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder))
            ++n;
        return n;
    }
};

TEST_F(SettingsWriterTest, WritesCrLfLinesAndReplacesTheOldFile) {
    testenv::WriteFile(path, "Old=1\r\nStale=2\r\n");
    SettingsWriter w(path);
    w.integer("N=", 1500);
    w.boolean("B=", true);
    // Line ends inside a value are removed; otherwise the rest of the value would become a line of
    // its own and could be taken for a key.
    w.text("T=", "two\r\nlines\n");
    w.scientific("E=", 1500);
    w.plainReal("P=", -0.25);
    w.fixed("F=", 1500);
    w.hex("H=", 0x378);
    // Nothing changes before commit.
    EXPECT_EQ(testenv::ReadFile(path), "Old=1\r\nStale=2\r\n");
    w.commit();
    EXPECT_EQ(testenv::ReadFile(path), "N=1500\r\nB=1\r\nT=twolines\r\nE=1.50000000000000E+003\r\n"
                                       "P=-2.50000000000000E-0001\r\nF=1500.00\r\nH=378\r\n");
    EXPECT_EQ(FilesInFolder(), 1u); // no temporary file left behind
}

TEST_F(SettingsWriterTest, AWriterNotCommittedLeavesTheFile) {
    testenv::WriteFile(path, "Old=1\r\n");
    {
        // The inner block ends the writer's life before the file is read, so its destructor is
        // covered too.
        SettingsWriter w(path);
        w.integer("N=", 1);
    }
    EXPECT_EQ(testenv::ReadFile(path), "Old=1\r\n");
}

TEST_F(SettingsWriterTest, AFullDiskLeavesTheOldFileWhole) {
    const std::string old = "Keep=1\r\nAll=2\r\n";
    testenv::WriteFile(path, old);
    SettingsWriter w(path);
    // Gives 2180 bytes, far more than the limit of 64 set below, so the write cannot succeed.
    for (int i = 0; i < 200; ++i)
        w.integer("Key" + std::to_string(i) + "=", i);

    // A file-size limit makes the write fail as a full disk does, even for root.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the limit raises this signal, whose default action ends the process. When it is
    // ignored, the write returns an error instead, which commit can report.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool thrown = false;
    try {
        w.commit();
    } catch (const SettingsWriteError& e) {
        thrown = true;
        EXPECT_EQ(e.fileName(), path);
    }
    // The limit goes back before the signal handling, so no write can meet the low limit with the
    // default action in force.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(thrown);
    EXPECT_EQ(testenv::ReadFile(path), old);
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(SettingsWriterTest, FailuresAreRaised) {
    // The folder does not exist.
    EXPECT_THROW(ReplaceFileContent(folder + "missing/x.ini", "A=1\r\n"), SettingsWriteError);
    // The name is taken by a folder that holds a file: the rename fails, the folder stays.
    std::filesystem::create_directory(path);
    // The inner file shows afterwards that the folder was neither replaced nor emptied.
    testenv::WriteFile(path + "/inner", "x");
    EXPECT_THROW(ReplaceFileContent(path, "A=1\r\n"), SettingsWriteError);
    EXPECT_EQ(testenv::ReadFile(path + "/inner"), "x");
    // The one entry is the folder itself, so the temporary file was removed after the failed
    // rename.
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST(WindowPositions, TableOrderAndKeys) {
    EXPECT_EQ(kWindowPositionTags.size(), 44u);
    // Tags serve as key prefixes and for the lookup by name, so two equal ones would make two
    // windows share their keys.
    for (size_t i = 0; i < kWindowPositionTags.size(); ++i)
        for (size_t j = i + 1; j < kWindowPositionTags.size(); ++j)
            EXPECT_STRNE(kWindowPositionTags[i], kWindowPositionTags[j]);
    EXPECT_EQ(WindowPositionIndex("MainF"), 0);
    EXPECT_EQ(WindowPositionIndex("FbxSw"), 21);
    EXPECT_EQ(WindowPositionIndex("FCS"), 22);
    EXPECT_EQ(WindowPositionIndex("FIT"), 43);
    EXPECT_EQ(WindowPositionIndex("Nope"), -1);

    WindowPositionTable t;
    EXPECT_EQ(t["MainF"].Width, 640);
    EXPECT_EQ(t["MainF"].Height, 480);
    t["FPR"] = {-8, 20, 300, 400};
    t.WasMaximized = 1;
    // Never committed, so no file of this name is created; only the collected content is examined.
    SettingsWriter w("unused");
    WriteWindowPositionKeys(w, t);
    const std::string& c = w.content();
    // The two maximized flags are not at the end but directly behind their own windows, MainF and
    // FPR.
    EXPECT_TRUE(c.starts_with("MainF.L=0\r\nMainF.T=0\r\nMainF.W=640\r\nMainF.H=480\r\n"
                              "WasMaximized=1\r\nFH.L=0\r\n"));
    EXPECT_NE(c.find("FPR.L=-8\r\nFPR.T=20\r\nFPR.W=300\r\nFPR.H=400\r\nPrintWasMaximized=0\r\n"
                     "FCH.L="),
              std::string::npos);
    EXPECT_TRUE(c.ends_with("FIT.W=0\r\nFIT.H=0\r\n"));
}

TEST(WindowPositions, ReadBackAndMissingKeys) {
    const std::string path = testenv::MakeTempFolder() + "pos.ini";
    WindowPositionTable written;
    // Each field of each window gets its own pattern, so swapped fields or shifted entries would
    // show: window 5 has 5, -5, 105 and 205.
    for (int i = 0; i < kWindowPositionCount; ++i)
        written.Entries[static_cast<size_t>(i)] = {i, -i, 100 + i, 200 + i};
    written.WasMaximized = 1;
    written.PrintWasMaximized = 1;
    SettingsWriter w(path);
    WriteWindowPositionKeys(w, written);
    w.commit();
    // 44 windows with four keys each and the two flags make 178 lines.
    EXPECT_EQ(testenv::ReadLines(path).size(), 44u * 4 + 2);

    WindowPositionTable read;
    SettingsReader f;
    ASSERT_TRUE(OpenTextForRead(f, path));
    EXPECT_TRUE(ReadWindowPositionKeys(f, read));
    for (int i = 0; i < kWindowPositionCount; ++i) {
        const auto& p = read.Entries[static_cast<size_t>(i)];
        EXPECT_EQ(p.Left, i);
        EXPECT_EQ(p.Top, -i);
        EXPECT_EQ(p.Width, 100 + i);
        EXPECT_EQ(p.Height, 200 + i);
    }
    EXPECT_EQ(read.WasMaximized, 1);
    EXPECT_EQ(read.PrintWasMaximized, 1);

    // A file with only some keys changes only those.
    testenv::WriteFile(path, "FAx.W=333\r\n");
    WindowPositionTable partial;
    SettingsReader g;
    ASSERT_TRUE(OpenTextForRead(g, path));
    // The result is false as soon as keys are absent, but those found are still taken over, and
    // the others keep their defaults, such as the width of 640.
    EXPECT_FALSE(ReadWindowPositionKeys(g, partial));
    EXPECT_EQ(partial["FAx"].Width, 333);
    EXPECT_EQ(partial["MainF"].Width, 640);
}

} // namespace
