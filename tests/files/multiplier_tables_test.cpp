/*
 * Checks the multiplier tables in memory and the text they are saved as. Built-in rows are copied
 * into a working table, which gives each row the index of its pre-multiplier factor. A choice
 * function picks the table from the instrument kind, the pre-multiplier switch and the factor. The
 * text form then leaves out the closing entry, which only ends the last range, and saving puts
 * that text into the program folder or throws.
 */
#include "core/settings_file.h"
#include "files/multiplier_tables.h"
#include "tests/files/multiplier_row_print.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace {

using namespace files;

// Returns the position in the list of factors, or -1 for a value that is not in it. No tolerance
// applies, so 3 gives 1 but 3.0000001 gives -1.
TEST(MultiplierTables, PreMultiplierIndexByExactComparison) {
    const struct {
        double factor;
        int index;
    } cases[] = {{2, 0},
                 {3, 1},
                 {3.125, 2},
                 {5.3125, 5},
                 {6.25, 7},
                 {8, 8},
                 // 1 is the external and the automatic choice, which are not table factors
                 {1, -1},
                 {5.5, -1},
                 {0, -1},
                 {3.0000001, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(PreMultIndexOf(c.factor), c.index) << c.factor;
}

// A table must start at ratio 0, rise strictly and end at MultTableEndRatio, so that the ranges
// have no gap or overlap.
TEST(MultiplierTables, BuiltInTablesAreOrderedAndClosed) {
    const struct {
        std::span<const TMultiplierRow> table;
        std::size_t size;
    } cases[] = {{BuiltInMultTable(), 13}, {BuiltInMultTablePre(), 59}};
    for (const auto& c : cases) {
        ASSERT_EQ(c.table.size(), c.size);
        EXPECT_EQ(c.table.front().FreqRatio, 0.0);
        EXPECT_EQ(c.table.back().FreqRatio, MultTableEndRatio);
        // Starts at 1 because each entry is compared with the one before it; the first entry was
        // checked above by its ratio.
        for (std::size_t i = 1; i < c.table.size(); ++i) {
            EXPECT_LT(c.table[i - 1].FreqRatio, c.table[i].FreqRatio) << i;
            // every factor of a built-in table is one the instrument offers
            EXPECT_GE(PreMultIndexOf(c.table[i].PreMult), 0) << i;
        }
    }
    EXPECT_EQ(BuiltInDefaultFor(0).size(), 13u);
    EXPECT_EQ(BuiltInDefaultFor(1).size(), 13u);
    EXPECT_EQ(BuiltInDefaultFor(2).size(), 59u);
    EXPECT_EQ(BuiltInDefaultFor(3).size(), 13u);
    // spot checks against the published rows
    EXPECT_EQ(BuiltInMultTable()[4], (TMultiplierRow{18.5, 14, 13, 3, 0}));
    // The built-in row carries index 0 although the factor 6.25 has index 7; the right index is
    // set only when the row is copied.
    EXPECT_EQ(BuiltInMultTablePre()[1], (TMultiplierRow{3.925, 9, 7, 6.25, 0}));
    EXPECT_EQ(BuiltInMultTablePre()[57], (TMultiplierRow{143.466667, 20, 19, 3.125, 0}));
}

TEST(MultiplierTables, CopyMultTableRecomputesThePreMultiplierIndex) {
    TMultipliersAy dest = {{7, 7, 7, 7, 7}};
    const auto src = BuiltInMultTablePre();
    // The third argument is the highest index to copy and not a count, so size - 1 takes the whole
    // table including its closing entry.
    CopyMultTable(dest, src, static_cast<int>(src.size()) - 1);
    ASSERT_EQ(dest.size(), src.size());
    EXPECT_EQ(dest[0].PreMultIdx, 8);  // factor 8
    EXPECT_EQ(dest[1].PreMultIdx, 7);  // 6.25
    EXPECT_EQ(dest[2].PreMultIdx, 5);  // 5.3125
    EXPECT_EQ(dest[58].PreMultIdx, 1); // 3
    EXPECT_EQ(dest[58].FreqRatio, MultTableEndRatio);

    // a stale or foreign index is replaced, an unknown factor gives -1
    const TMultiplierRow odd[] = {{0, 10, 9, 3, 99}, {5, 4, 4, 5.5, 3}, {9, 4, 4, 1, 9}};
    // The stored 99 becomes 1 for factor 3. The factors 5.5 and 1 are not in the list, so their
    // plausible-looking indexes 3 and 9 both turn into -1.
    CopyMultTable(dest, odd, 2);
    ASSERT_EQ(dest.size(), 3u);
    EXPECT_EQ(dest[0].PreMultIdx, 1);
    EXPECT_EQ(dest[1].PreMultIdx, -1);
    EXPECT_EQ(dest[2].PreMultIdx, -1);

    // High counts entries from 0; it never reads beyond the source
    CopyMultTable(dest, odd, 0);
    // High 0 copies one entry, 10 is cut to the three that exist, and -1 copies none and empties
    // the destination.
    EXPECT_EQ(dest.size(), 1u);
    CopyMultTable(dest, odd, 10);
    EXPECT_EQ(dest.size(), 3u);
    CopyMultTable(dest, odd, -1);
    EXPECT_TRUE(dest.empty());
}

// Kinds 1 and 2 use table 0 whatever the factor. Kind 3 uses table 2 with the pre-multiplier on;
// with it off, exactly 1 gives table 3 and other factors table 1. The remaining kinds have no
// table and give -1.
TEST(MultiplierTables, TableChoiceFollowsTheInstrumentSetUp) {
    const struct {
        int kind;
        bool preMultOn;
        double factor;
        int table;
    } cases[] = {
        {1, false, 3, 0},    {2, true, 1, 0},          {3, true, 1, 2},
        {3, true, 3, 2},     {3, false, 1, 3},         {3, false, 3, 1},
        {3, false, 6.25, 1}, {3, false, 1.0000001, 1}, // only exactly 1 is the external clock
        {0, false, 3, -1},   {-1, false, 3, -1},       {-2, true, 1, -1},
        {4, false, 3, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MultTableChoice(c.kind, c.preMultOn, c.factor), c.table)
            << c.kind << " " << c.preMultOn << " " << c.factor;
}

TEST(MultiplierTables, FileTextHasOneLinePerEntryButTheClosingOne) {
    const TMultipliersAy table = {{0, 5, 7, 8, 8},
                                  {3.925, 9, 7, 6.25, 7},
                                  {-1.5, 20, 19, 3, -1},
                                  {MultTableEndRatio, 20, 19, 3, -1}};
    // Ratio and factor are written with 14 decimals and a four-digit exponent, with a blank in
    // place of a plus sign; the other fields are plain integers.
    EXPECT_EQ(MultTableFileText(table),
              " 0.00000000000000E+0000 5 7  8.00000000000000E+0000 8\r\n"
              " 3.92500000000000E+0000 9 7  6.25000000000000E+0000 7\r\n"
              "-1.50000000000000E+0000 20 19  3.00000000000000E+0000 -1\r\n");
    EXPECT_EQ(MultTableFileText({}), "");
    // A single entry counts as the closing one, so no line is left to write.
    EXPECT_EQ(MultTableFileText({{0, 10, 9, 3, 1}}), "");
}

TEST(MultiplierTables, SaveMultTableWritesIntoTheProgramFolder) {
    const std::string folder = testenv::UseFreshProgramFolder();
    TMultipliersAy table;
    // Highest index 12 means 13 entries, of which 12 reach the file.
    CopyMultTable(table, BuiltInMultTable(), 12);
    SaveMultTable("ZELK.mul", table);
    const auto lines = testenv::ReadLines(folder + "ZELK.mul");
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], " 0.00000000000000E+0000 10 9  3.00000000000000E+0000 1");
    EXPECT_EQ(lines[11], " 3.60000000000000E+0001 14 15  3.00000000000000E+0000 1");
    EXPECT_EQ(testenv::ReadFile(folder + "ZELK.mul"), MultTableFileText(table));

    // a table too short to hold a range empties the file
    SaveMultTable("ZELK.mul", {});
    // The file is kept but emptied, so no rows of the earlier save remain to be read back.
    EXPECT_EQ(testenv::ReadFile(folder + "ZELK.mul"), "");
}

TEST(MultiplierTables, SaveFailureIsRaisedAndKeepsNoHalfFile) {
    const std::string folder = testenv::UseFreshProgramFolder();
    // Points the program folder at a directory that was not created, so the file cannot be opened
    // for writing.
    setenv("ZELK_HOME", (folder + "missing/").c_str(), 1);
    TMultipliersAy table;
    CopyMultTable(table, BuiltInMultTable(), 12);
    // The failure reaches the caller as an exception, so code that saves tables has to be ready to
    // catch it.
    EXPECT_THROW(SaveMultTable("ZELK.mul", table), core::SettingsWriteError);
    EXPECT_FALSE(testenv::FileExists(folder + "missing/ZELK.mul"));
}

} // namespace
