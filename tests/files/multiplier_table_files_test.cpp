/*
 * Checks how clock multiplier tables travel between their text files and the shared
 * multiplierTables() state. Reading one file either gives a closed table, an empty one or an
 * error, and loading replaces what is unusable with the built-in table. An update mask can make
 * the load offer new tables to the user. Saving writes the tables back without the closing entry.
 * The tests write files, set the mask and queue the answers before they load, because the load
 * reads all three.
 */
#include "core/prompt.h"
#include "files/multiplier_table_files.h"
#include "tests/files/multiplier_row_print.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

using namespace core;
using namespace files;
using files::MultTableEndRatio;
using files::TMultiplierRow;
using files::TMultipliersAy;

// The last argument is the highest index to copy, hence size - 1. Going through CopyMultTable also
// fills in PreMultIdx, which the raw built-in rows do not carry, so the result can be compared
// with a loaded table.
TMultipliersAy BuiltIn(int table) {
    TMultipliersAy t;
    const auto src = files::BuiltInDefaultFor(table);
    files::CopyMultTable(t, src, static_cast<int>(src.size()) - 1);
    return t;
}

class MultiplierTableFilesTest : public testing::Test {
protected:
    // The tables are global, so they are reset for each test; otherwise rows and mask of an
    // earlier test would influence the load.
    void SetUp() override {
        folder = testenv::UseFreshProgramFolder();
        multiplierTables() = MultiplierTables{};
    }
    void write(const std::string& name, const std::string& text) {
        testenv::WriteFile(folder + name, text);
    }
    std::string folder;
    ScriptedPrompt answers;
    // Declared after answers because it refers to it; members are destroyed in reverse order, so
    // the scripted prompt outlives its use.
    ScopedPrompt scoped{answers};
};

// The first ratio, 0.5, becomes 0 so that the first range starts at zero. The closing entry
// repeats the last row with MultTableEndRatio as its ratio, which makes three entries out of two
// lines.
TEST_F(MultiplierTableFilesTest, ReaderForcesTheStartToZeroAndClosesTheTable) {
    write("ZELK.mul", "0.5 10 9 3 0\r\n3 20 19 3 0\r\n");
    // Starts with a row of its own to show that the reader replaces the contents and does not
    // append.
    TMultipliersAy table = {{1, 1, 1, 1, 1}};
    EXPECT_TRUE(ReadMultiplierTableFile("ZELK.mul", table));
    const TMultipliersAy expected = {
        {0, 10, 9, 3, 0}, {3, 20, 19, 3, 0}, {MultTableEndRatio, 20, 19, 3, 0}};
    EXPECT_EQ(table, expected);
}

TEST_F(MultiplierTableFilesTest, ReaderLineForms) {
    const struct {
        const char* text;
        TMultipliersAy rows; // without the closing entry
    } cases[] = {
        // LF only, tabs, extra blanks and a sixth field
        {"  0\t5 7\t\t8 8\n3.925   9 7 6.25 7 extra\n", {{0, 5, 7, 8, 8}, {3.925, 9, 7, 6.25, 7}}},
        // the written form, upper-case exponent, and missing fields staying 0
        {" 0.00000000000000E+0000 10 9  3.00000000000000E+0000 1\r\n 1.6E+0001 10\r\n",
         {{0, 10, 9, 3, 1}, {16, 10, 0, 0, 0}}},
        // an empty line is an entry of zeros; a quoted field counts as one token
        {"\"1\" 4 4 2 0\r\n\r\n7 4 5 3 1\r\n", {{0, 4, 4, 2, 0}, {0, 0, 0, 0, 0}, {7, 4, 5, 3, 1}}},
    };
    for (const auto& c : cases) {
        write("t.mul", c.text);
        TMultipliersAy table;
        EXPECT_TRUE(ReadMultiplierTableFile("t.mul", table)) << c.text;
        TMultipliersAy expected = c.rows;
        // Builds the closing entry as the reader does: the last row once more, with only the ratio
        // changed.
        expected.push_back(expected.back());
        expected.back().FreqRatio = MultTableEndRatio;
        EXPECT_EQ(table, expected) << c.text;
    }
}

// Found by fuzzing: a table holding the largest double was written with 15 digits, just above
// it, and the file the program had saved was refused at the next start.
TEST_F(MultiplierTableFilesTest, TheLargestValuesReadBackAfterASave) {
    // Rounded to 15 digits the largest double becomes 1.79769313486232E308, which is beyond the
    // range of a double. The value has to survive both as a ratio and as a factor.
    write("ZELK.mul", "0 10 9 3 0\r\n1.7976931348623157e308 20 19 1.7976931348623157e308 0\r\n");
    TMultipliersAy table;
    ASSERT_TRUE(ReadMultiplierTableFile("ZELK.mul", table));
    SaveMultTable("again.mul", table);
    TMultipliersAy again;
    std::string error;
    EXPECT_TRUE(ReadMultiplierTableFile("again.mul", again, &error)) << error;
    EXPECT_EQ(again, table);
}

// A missing file returns false, but an empty or one-line file returns true with an empty table. A
// caller must therefore look at the table as well as at the result.
TEST_F(MultiplierTableFilesTest, ShortOrMissingFilesGiveNoTable) {
    TMultipliersAy table = {{1, 1, 1, 1, 1}};
    EXPECT_FALSE(ReadMultiplierTableFile("ZELK3.mul", table));
    EXPECT_TRUE(table.empty());

    for (const char* text : {"", "0.5 10 9 3 0\r\n"}) {
        write("ZELK3.mul", text);
        table = {{1, 1, 1, 1, 1}};
        EXPECT_TRUE(ReadMultiplierTableFile("ZELK3.mul", table));
        EXPECT_TRUE(table.empty());
    }
}

// Covers a word, a decimal comma, a fraction in the integer last field and a letter before a
// number. The sound first line is not kept either, and the error names the file and the line.
TEST_F(MultiplierTableFilesTest, AFieldThatIsNoNumberRejectsTheFile) {
    const char* texts[] = {"0 10 9 3 0\r\n3 20 abc 3 0\r\n", "0 10 9 3 0\r\n3,5 20 19 3 0\r\n",
                           "0 10 9 3 0\r\n3 20 19 3 1.5\r\n", "0 10 9 3 0\r\n3 20 19 x3 0\r\n"};
    for (const char* text : texts) {
        write("ZELK3A.mul", text);
        TMultipliersAy table;
        std::string error;
        EXPECT_FALSE(ReadMultiplierTableFile("ZELK3A.mul", table, &error)) << text;
        EXPECT_TRUE(table.empty()) << text;
        EXPECT_NE(error.find("ZELK3A.mul"), std::string::npos) << error;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

TEST_F(MultiplierTableFilesTest, LoadFillsMissingAndShortTablesFromTheBuiltInOnes) {
    write("ZELK.mul", "0.5 10 9 3 0\r\n3 20 19 3 0\r\n");
    write("ZELK3.mul", "0 10 9 3 1\r\n"); // one line only
    // ZELK3A.mul is missing; ZELK3E.mul holds a field that is no number
    write("ZELK3E.mul", "0 10 9 3 1\r\n4 4 four 3 1\r\n");
    LoadMultiplierTables();

    const auto& t = multiplierTables().DefaultMultipliers;
    // Two lines from the file plus the closing entry.
    EXPECT_EQ(t[0].size(), 3u);
    EXPECT_EQ(t[0][1], (TMultiplierRow{3, 20, 19, 3, 0}));
    // Table 1 had one line, table 2 no file and table 3 a bad field; all three end up with the
    // built-in rows, but only the last leads to a message.
    EXPECT_EQ(t[1], BuiltIn(1));
    EXPECT_EQ(t[2], BuiltIn(2));
    EXPECT_EQ(t[3], BuiltIn(3));
    EXPECT_EQ(t[2].size(), 59u);
    EXPECT_EQ(t[3].size(), 13u);

    // the rejected file was named to the user, once, and nothing was asked
    ASSERT_EQ(answers.records().size(), 1u);
    EXPECT_NE(answers.records()[0].message.text.find("ZELK3E.mul"), std::string::npos);
    // A plain notice with one button, since there is nothing to decide.
    EXPECT_EQ(answers.records()[0].message.buttons, unsigned(mbOK));
    // the file itself is left for the user to mend
    EXPECT_EQ(testenv::ReadFile(folder + "ZELK3E.mul"), "0 10 9 3 1\r\n4 4 four 3 1\r\n");
}

// Loading puts the built-in rows in memory in place of the rejected file. Saving must not write
// them over the user's text as long as that table is unchanged.
TEST_F(MultiplierTableFilesTest, ARejectedFileIsNotOverwrittenWithTheBuiltInTable) {
    const std::string bad = "0 10 9 3 1\r\n4 4 four 3 1\r\n";
    write("ZELK3.mul", bad);
    LoadMultiplierTables();
    EXPECT_EQ(multiplierTables().DefaultMultipliers[1], BuiltIn(1));
    SaveMultiplierTables();
    EXPECT_EQ(testenv::ReadFile(folder + "ZELK3.mul"), bad);
    // The built-in table has 13 entries and the closing one is not written, which leaves 12 lines.
    EXPECT_EQ(testenv::ReadLines(folder + "ZELK.mul").size(), 12u); // the others are written

    // once the table is changed, the new rows are saved
    multiplierTables().DefaultMultipliers[1][1].LOMult = 5;
    SaveMultiplierTables();
    // The edited row is written in full, with 5 in place of the old second field, so the rejected
    // text is gone from this point on.
    EXPECT_EQ(testenv::ReadLines(folder + "ZELK3.mul")[1],
              " 3.00000000000000E+0000 5 19  3.00000000000000E+0000 1");
}

// Provides a valid file for each table and flags one of them for renewal. The last field of the
// first row holds the table number, which tells later whether a table came from its file.
class UpdateOfferTest : public MultiplierTableFilesTest {
protected:
    void SetUp() override {
        MultiplierTableFilesTest::SetUp();
        for (int i = 0; i < files::MultTableCount; ++i) {
            texts[i] = "0 4 5 3 " + std::to_string(i) + "\r\n2 6 7 3 0\r\n";
            write(files::MultTableFileNames[i], texts[i]);
        }
        // Bit 2, so table 2 is flagged. It has to follow the base SetUp, which resets the whole
        // state including this mask.
        multiplierTables().MulTableUpdateMask = 4;
    }
    void expectFilesUnchanged() {
        for (int i = 0; i < files::MultTableCount; ++i)
            EXPECT_EQ(testenv::ReadFile(folder + files::MultTableFileNames[i]), texts[i]);
    }
    std::string texts[files::MultTableCount];
};

TEST_F(UpdateOfferTest, CancelKeepsTheTablesOfTheFiles) {
    answers.queueAnswer(mrCancel);
    LoadMultiplierTables();
    ASSERT_EQ(answers.records().size(), 1u);
    const auto& asked = answers.records()[0].message;
    EXPECT_EQ(asked.caption, "Announcement: (will only show once)");
    EXPECT_EQ(asked.text, "This software version offers updated clock multiplier tables.\n\r"
                          "Do you want to update them?");
    EXPECT_EQ(asked.buttons, unsigned(mbOKCancel));
    // The table number in the first row shows that each table still comes from its own file, the
    // flagged one included.
    for (int i = 0; i < files::MultTableCount; ++i)
        EXPECT_EQ(multiplierTables().DefaultMultipliers[i][0].PreMultIdx, i) << i;
    // The mask is cleared on Cancel too, and that is what keeps the second load from asking again.
    EXPECT_EQ(multiplierTables().MulTableUpdateMask, 0);
    expectFilesUnchanged();

    LoadMultiplierTables(); // offered once only
    EXPECT_EQ(answers.records().size(), 1u);
}

// Mask 4 selects table 2 alone; the other three keep the rows of their files, recognised by the
// table number in the first row.
TEST_F(UpdateOfferTest, OkRenewsExactlyTheFlaggedTable) {
    answers.queueAnswer(mrOk);
    LoadMultiplierTables();
    const auto& t = multiplierTables().DefaultMultipliers;
    EXPECT_EQ(t[2], BuiltIn(2));
    EXPECT_EQ(t[0][0].PreMultIdx, 0);
    EXPECT_EQ(t[1][0].PreMultIdx, 1);
    EXPECT_EQ(t[3][0].PreMultIdx, 3);
    EXPECT_EQ(multiplierTables().MulTableUpdateMask, 0);
    expectFilesUnchanged(); // loading never writes; the tables are saved with the settings

    LoadMultiplierTables();
    EXPECT_EQ(answers.records().size(), 1u);
}

// Once a table has been loaded, a later load leaves its rows alone. Neither the rewritten file nor
// the built-in table may replace them, even with the table flagged and OK queued.
TEST_F(UpdateOfferTest, AFlaggedTableThatWasLoadedBeforeKeepsItsRows) {
    LoadMultiplierTables(); // no answer queued: closed like Cancel
    ASSERT_EQ(answers.records().size(), 1u);
    // Bit 1, so this time table 1 is flagged, the one whose file is rewritten below.
    multiplierTables().MulTableUpdateMask = 2;
    const TMultipliersAy before = multiplierTables().DefaultMultipliers[1];
    write("ZELK3.mul", "0 14 15 3 9\r\n8 14 15 3 9\r\n");
    answers.queueAnswer(mrOk);
    LoadMultiplierTables();
    EXPECT_EQ(multiplierTables().DefaultMultipliers[1], before);
}

// Only ZELK.mul exists at first, so the other three files are written from the built-in tables.
TEST_F(MultiplierTableFilesTest, SavedTablesRoundTripByteIdentically) {
    write("ZELK.mul", " 0.00000000000000E+0000 10 9  3.00000000000000E+0000 0\r\n"
                      " 3.00000000000000E+0000 20 19  3.00000000000000E+0000 0\r\n");
    LoadMultiplierTables();
    SaveMultiplierTables();
    const std::string first[] = {
        testenv::ReadFile(folder + "ZELK.mul"), testenv::ReadFile(folder + "ZELK3.mul"),
        testenv::ReadFile(folder + "ZELK3A.mul"), testenv::ReadFile(folder + "ZELK3E.mul")};
    EXPECT_EQ(first[0], " 0.00000000000000E+0000 10 9  3.00000000000000E+0000 0\r\n"
                        " 3.00000000000000E+0000 20 19  3.00000000000000E+0000 0\r\n");
    EXPECT_EQ(testenv::ReadLines(folder + "ZELK3A.mul")[1],
              " 3.92500000000000E+0000 9 7  6.25000000000000E+0000 7");

    const auto tables = multiplierTables().DefaultMultipliers;
    // Without this reset the next load would keep the rows already in memory and the files would
    // not be put to the test.
    multiplierTables() = MultiplierTables{};
    LoadMultiplierTables();
    // every entry reads back; the closing entry is rebuilt from the last one written
    for (int i = 0; i < files::MultTableCount; ++i) {
        const auto& back = multiplierTables().DefaultMultipliers[i];
        ASSERT_EQ(back.size(), tables[i].size()) << i;
        // The last entry is left out because the closing row is not in the file. A built-in
        // closing row may differ from the row before it, while one read back repeats it.
        EXPECT_TRUE(std::equal(back.begin(), back.end() - 1, tables[i].begin())) << i;
        // The second to last entry is the last line of the file, from which the reader builds the
        // closing one.
        TMultiplierRow closing = back[back.size() - 2];
        closing.FreqRatio = MultTableEndRatio;
        EXPECT_EQ(back.back(), closing) << i;
    }
    SaveMultiplierTables();
    for (int i = 0; i < files::MultTableCount; ++i)
        EXPECT_EQ(testenv::ReadFile(folder + files::MultTableFileNames[i]), first[i]) << i;
}

} // namespace
