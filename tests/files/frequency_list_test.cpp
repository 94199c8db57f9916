// Frequency lists as text and values: rows and their points, faulty rows, the list that rows
// build (segments, points, borders), the list-file reader and writer, the 0.1 Hz change rule
// and the rows that show a segment again.

#include "files/frequency_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace files;

namespace {

// The values come back as a copy, so a test can compare the whole list in one EXPECT_EQ and gtest
// prints both lists when they differ.
std::vector<double> Points(const FListBuild& b) {
    return b.Freqs;
}

TEST(FrequencyList, RowsAndTheirPoints) {
    // Each case is built as a list of its own. The points run evenly from start to stop with both
    // ends included: 1 to 2 MHz in 3 points gives steps of 0.5 MHz. A start above the stop counts
    // downwards, and a single point is the start alone. The unit is matched without regard to
    // case, and an empty unit means a factor of 1.
    struct Case {
        FListRow row;
        std::vector<double> points;
        double unitScale;
    } cases[] = {
        {{"1", "2", "MHz", "1"}, {1e6}, 1e6},
        {{"1", "2", "MHz", "3"}, {1e6, 1.5e6, 2e6}, 1e6},
        {{"10", "1", "kHz", "10"}, {10e3, 9e3, 8e3, 7e3, 6e3, 5e3, 4e3, 3e3, 2e3, 1e3}, 1e3},
        {{"1", "2", "MHZ", "2"}, {1e6, 2e6}, 1e6},
        {{"1", "2", "mhz", "2"}, {1e6, 2e6}, 1e6},
        {{"1500", "1500", "", "1"}, {1500}, 1},
        {{"7", "7", "hZ", "1"}, {7}, 1},
        {{"0.5", "1.5", "GHz", "3"}, {0.5e9, 1e9, 1.5e9}, 1e9},
        {{" 2.5", "3 ", "MHz", " 2 "}, {2.5e6, 3e6}, 1e6}, // blanks around numbers
        {{"1e3", "+2E3", "Hz", "+2"}, {1e3, 2e3}, 1},
        {{"3", "3", "MHz", "4"}, {3e6, 3e6, 3e6, 3e6}, 1e6},
    };
    for (const Case& c : cases) {
        const std::string what =
            c.row.Start + "," + c.row.Stop + "," + c.row.Unit + "," + c.row.Points;
        const FListBuild b = BuildFListFreqs({c.row});
        // A fault leaves the vectors empty, so the test has to stop here, before Ranges[0] is read
        // below.
        ASSERT_EQ(b.FaultyRow, 0) << what;
        EXPECT_EQ(Points(b), c.points) << what;
        ASSERT_EQ(b.Ranges.size(), 1u) << what;
        EXPECT_EQ(b.Ranges[0].UnitScale, c.unitScale) << what;
        EXPECT_EQ(b.Ranges[0].Points, static_cast<int>(c.points.size())) << what;
        // A border separates two segments, so a list of one segment has none.
        EXPECT_TRUE(b.Borders.empty()) << what;
    }
}

TEST(FrequencyList, FaultyRowsNameTheirLine) {
    const FListRow good{"1", "2", "MHz", "3"};
    // A start cell of blanks is faulty, unlike an empty one, which ends the list. Blanks are
    // accepted around numbers but not after a unit, so "kHz " fails. Other rows hold numbers that
    // are not finite, that overflow a double (1e400) or that give a count too large for the list.
    const FListRow faulty[] = {
        {"1", "2", "MHzz", "3"},      {" ", "2", "MHz", "3"},        {"1", "2", "MHz", "0"},
        {"1", "2", "MHz", "x"},       {"1", "2", "MHz", "-4"},       {"1", "2", "MHz", "1.5"},
        {"1", "", "MHz", "3"},        {"1", "2", "MHz", ""},         {"a", "2", "MHz", "3"},
        {"1", "2", "kHz ", "3"},      {"INF", "2", "Hz", "3"},       {"1", "NAN", "Hz", "3"},
        {"1e400", "2", "", "3"},      {"1", "2", "", "99999999999"}, {"  ", "2", "MHz", "3"},
        {"1", "2", "MHz", "1048577"}, // beyond the largest list
    };
    for (const FListRow& f : faulty) {
        const std::string what =
            "'" + f.Start + "','" + f.Stop + "','" + f.Unit + "','" + f.Points + "'";
        // The faulty row takes each of the three places in turn, with good rows around it. The
        // reported number counts from 1, and good rows before the fault must leave nothing behind
        // in the result: no points, segments or borders.
        for (int at = 0; at < 3; ++at) {
            FListRows rows(3, good);
            rows[static_cast<size_t>(at)] = f;
            const FListBuild b = BuildFListFreqs(rows);
            EXPECT_EQ(b.FaultyRow, at + 1) << what;
            EXPECT_TRUE(b.Freqs.empty()) << what;
            EXPECT_TRUE(b.Ranges.empty()) << what;
            EXPECT_TRUE(b.Borders.empty()) << what;
        }
    }
    EXPECT_EQ(FListErrorText(2), "Input error in Line 2!");
}

TEST(FrequencyList, AnEmptyStartCellEndsTheListSilently) {
    // The second row is wrong in every other cell and the third has a start that is no number.
    // Neither is reported, because reading stops at the empty start cell.
    const FListRows rows = {{"1", "2", "MHz", "2"}, {"", "junk", "MHzz", "x"}, {"x", "", "", ""}};
    const FListBuild b = BuildFListFreqs(rows);
    EXPECT_EQ(b.FaultyRow, 0);
    EXPECT_EQ(b.Freqs, (std::vector<double>{1e6, 2e6}));
    // No rows, or an empty first row: a valid list without any segment.
    for (const FListRows& none : {FListRows{}, FListRows{{"", "", "", ""}, {"1", "2", "", "3"}}}) {
        const FListBuild e = BuildFListFreqs(none);
        EXPECT_EQ(e.FaultyRow, 0);
        EXPECT_TRUE(e.Ranges.empty());
        EXPECT_TRUE(e.Freqs.empty());
    }
}

TEST(FrequencyList, SegmentsGiveTheirPointsAndBorders) {
    const FListRows three(3, FListRow{"1", "100", "kHz", "100"});
    FListBuild b = BuildFListFreqs(three);
    ASSERT_EQ(b.FaultyRow, 0);
    EXPECT_EQ(b.Freqs.size(), 300u);
    // A border is the index of the last point of a segment, counted from 0 over the whole list.
    // With 100 points per segment the first ends at 99 and the second at 199; the last segment
    // gets no border.
    EXPECT_EQ(b.Borders, (std::vector<int>{99, 199}));
    EXPECT_EQ(b.Ranges.size(), 3u);
    // Both sides of the first border: index 99 still holds the stop of segment one, and index 100
    // starts again at 1 kHz.
    EXPECT_EQ(b.Freqs[99], 100e3);
    EXPECT_EQ(b.Freqs[100], 1e3);

    b = BuildFListFreqs({{"1", "2", "MHz", "5"}, {"5", "5", "MHz", "1"}, {"7", "8", "MHz", "2"}});
    // Five points end at index 4, and the one-point segment takes index 5 alone, so neighbouring
    // borders may differ by just 1.
    EXPECT_EQ(b.Borders, (std::vector<int>{4, 5}));
    EXPECT_EQ(b.Freqs, (std::vector<double>{1e6, 1.25e6, 1.5e6, 1.75e6, 2e6, 5e6, 7e6, 8e6}));

    // The whole list may not pass the largest count: the row that would pass it is faulty.
    b = BuildFListFreqs({{"1", "2", "MHz", "600000"}, {"1", "2", "MHz", "448576"}});
    // 600000 + 448576 = 1048576, which is exactly the limit and still valid.
    EXPECT_EQ(b.FaultyRow, 0);
    EXPECT_EQ(b.Freqs.size(), static_cast<size_t>(kMaxFListPoints));
    b = BuildFListFreqs({{"1", "2", "MHz", "600000"}, {"1", "2", "MHz", "448577"}});
    // One point more makes 1048577. The second row gets the blame, although its own count is below
    // the limit, because the sum is what counts.
    EXPECT_EQ(b.FaultyRow, 2);
}

TEST(FrequencyList, PointsAreWorkedOutInExtendedPrecision) {
    // 1/3 steps: each point is the extended-precision value rounded once.
    engine::TFListRange r{1e6, 2e6, 4, 1e6};
    std::vector<double> f;
    // The points are added at the end of the vector, so f must start empty for the size check
    // below to hold.
    AppendFListPoints(r, f);
    ASSERT_EQ(f.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(f[static_cast<size_t>(k)], static_cast<double>(1e6L + 1e6L * k / 3)) << k;
    // The last point has to equal the stop exactly, without a rounding remainder from the steps of
    // 333333.33 Hz.
    EXPECT_EQ(f.back(), 2e6);
}

TEST(FrequencyListFile, ReaderTakesFourFieldsPerLine) {
    const FListRow plain{"1", "2", "MHz", "3"};
    // A comma with blanks or tabs around it is one separator, and so is a run of blanks or tabs
    // without a comma. Blanks at either end of the line are dropped, as are fields after the
    // fourth.
    for (const char* line :
         {"1,2,MHz,3", "1 2 MHz 3", "1\t2\tMHz\t3", "1, 2, MHz, 3", "1 ,\t 2,  MHz\t,3",
          "1,2,MHz,3,extra,fields", "  1 ,2 ,MHz ,3  ", "1  2,MHz\t\t3"}) {
        // CR LF, LF, CR and the end of the text each close a line. A closing line end must not add
        // an empty row, hence the size of 1.
        for (const char* end : {"\r\n", "\n", "\r", ""}) {
            const FListRows rows = ParseFListText(std::string(line) + end);
            ASSERT_EQ(rows.size(), 1u) << line;
            EXPECT_EQ(rows[0], plain) << line;
        }
    }
    // Two commas hold an empty cell (an empty unit is hertz); fewer fields leave cells empty
    // (the row is then faulty); an empty line is an empty row.
    const FListRows rows = ParseFListText("1,2\r\n\r\n5,6,kHz,7\n,,,\r\n5,6,,7\r\n,5,6,Hz\r\n");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (FListRow{"1", "2", "", ""}));
    EXPECT_EQ(rows[1], FListRow{});
    EXPECT_EQ(rows[2], (FListRow{"5", "6", "kHz", "7"}));
    EXPECT_EQ(rows[3], FListRow{});
    EXPECT_EQ(rows[4], (FListRow{"5", "6", "", "7"}));
    EXPECT_EQ(rows[5], (FListRow{"", "5", "6", "Hz"}));
    // The first row has no point count. It is reported before the empty start cell of the second
    // row can end the list.
    EXPECT_EQ(BuildFListFreqs(rows).FaultyRow, 1);
    EXPECT_TRUE(ParseFListText("").empty());
}

TEST(FrequencyListFile, WriterJoinsTheCellsOfTheRowsUpToAnEmptyStart) {
    // Without rows the writer still makes one line of four empty cells, and twenty empty rows give
    // the same text.
    EXPECT_EQ(FListText({}), ",,,\r\n");
    EXPECT_EQ(FListText(FListRows(20)), ",,,\r\n");
    const FListRows rows = {
        {"1", "2", "MHz", "3"}, {"10", "1", "khz", "10"}, {"", "x", "", ""}, {"5", "6", "", "1"}};
    // The empty start in row 3 ends the output, so the good row after it is not written. Units
    // keep the spelling they were typed in.
    EXPECT_EQ(FListText(rows), "1,2,MHz,3\r\n10,1,khz,10\r\n");
    // Row 1 is written even when its start is empty.
    EXPECT_EQ(FListText({{"", "2", "MHz", "3"}, {"4", "5", "MHz", "6"}, {}}),
              ",2,MHz,3\r\n4,5,MHz,6\r\n");

    // Whatever the writer makes reads back as written, empty cells included.
    for (const FListRows& written :
         {FListRows{{"1", "2", "MHz", "3"}, {"10", "1", "kHz", "10"}, {"0.5", "2.5E3", "", "1"}},
          FListRows{{"", "", "", ""}}, FListRows{{"1", "", "MHzz", ""}, {"x", "", "", "0"}}}) {
        const std::string file = FListText(written);
        EXPECT_EQ(ParseFListText(file), written) << file;
        EXPECT_EQ(FListText(ParseFListText(file)), file);
    }
}

TEST(FrequencyListFile, AnyBytesReadWithoutHarm) {
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 g(52);
    // The NUL is added as a single char, because a string literal converted to std::string would
    // end at it.
    const std::string alphabet = std::string("0123456789.,+-eE \t\r\nMHzkGx") + '\0' + "\xb5\xff";
    for (int round = 0; round < 2000; ++round) {
        std::string text(g() % 200, ' ');
        for (char& c : text)
            c = alphabet[g() % alphabet.size()];
        const FListRows rows = ParseFListText(text);
        const FListBuild b = BuildFListFreqs(rows);
        ASSERT_GE(b.FaultyRow, 0);
        ASSERT_LE(b.FaultyRow, static_cast<int>(rows.size()));
        size_t points = 0;
        for (const engine::TFListRange& r : b.Ranges) {
            ASSERT_GE(r.Points, 1);
            points += static_cast<size_t>(r.Points);
        }
        // These sums hold for faulty lists too, where points, segments and borders are all empty.
        ASSERT_EQ(points, b.Freqs.size());
        // The empty case is handled apart because size() - 1 would wrap around for an unsigned 0.
        ASSERT_EQ(b.Borders.size(), b.Ranges.empty() ? 0 : b.Ranges.size() - 1);
    }
}

TEST(FrequencyList, ChangedMeansAnotherCountOrAPointMovedByATenthOfAHertz) {
    const std::vector<double> base = {1e6, 2e6, 3e6};
    // The shifts of 0.09 and 0.2 Hz stay clear of the limit itself, since 2e6 + 0.1 has no exact
    // double value. One moved point is enough, in either direction, and a shorter or longer list
    // counts as changed even if the shared points agree.
    struct Case {
        std::vector<double> list;
        bool changed;
    } cases[] = {
        {base, false},
        {{1e6, 2e6 + 0.09, 3e6}, false},
        {{1e6, 2e6 - 0.09, 3e6}, false},
        {{1e6, 2e6 + 0.2, 3e6}, true},
        {{1e6 - 0.2, 2e6, 3e6}, true},
        {{1e6, 2e6, 3e6, 4e6}, true},
        {{1e6, 2e6}, true},
        {{}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FListChanged(c.list, base), c.changed) << c.list.size();
    EXPECT_FALSE(FListChanged({}, {}));
}

TEST(FrequencyList, SegmentsAreShownInTheirUnit) {
    // Entries hold hertz, and the factor only picks the unit shown: 2.5e6 with 1e6 becomes "2.5"
    // MHz. Factor 1 is written as "Hz", while an unknown factor leaves the unit empty.
    struct Case {
        engine::TFListRange entry;
        FListRow row;
    } cases[] = {
        {{1e6, 2.5e6, 3, 1e6}, {"1", "2.5", "MHz", "3"}},
        {{10e3, 1e3, 10, 1e3}, {"10", "1", "kHz", "10"}},
        {{1500, 1500, 1, 1}, {"1500", "1500", "Hz", "1"}},
        {{2.4e9, 2.5e9, 101, 1e9}, {"2.4", "2.5", "GHz", "101"}},
        // A factor that is no unit shows the segment in hertz, so it reads back unchanged.
        {{1e6, 2e6, 2, 100}, {"1000000", "2000000", "", "2"}},
        {{1e6, 2e6, 2, 0}, {"1000000", "2000000", "", "2"}},
        {{1e6, 2e6, 2, -1e6}, {"1000000", "2000000", "", "2"}},
    };
    for (const Case& c : cases) {
        const FListRow row = FListRowOf(c.entry);
        EXPECT_EQ(row, c.row) << c.row.Start;
        // The row is parsed again and must give the same hertz values exactly. UnitScale is not
        // compared, as a factor such as 100 cannot come back from an empty unit.
        engine::TFListRange back;
        ASSERT_TRUE(ParseFListRow(row, back)) << c.row.Start;
        EXPECT_EQ(back.Start, c.entry.Start);
        EXPECT_EQ(back.Stop, c.entry.Stop);
        EXPECT_EQ(back.Points, c.entry.Points);
    }
    EXPECT_EQ(SweepRangeRow(1e6, 60e6, 201), (FListRow{"1", "60", "MHz", "201"}));
    // The row stays in MHz even below 1 MHz, so 150 kHz reads 0.15.
    EXPECT_EQ(SweepRangeRow(150e3, 1.5e6, 1), (FListRow{"0.15", "1.5", "MHz", "1"}));
}

} // namespace
