// Foreign csv files through the importer: the three dialects, the grid and sweep type taken
// over, and refused files that change nothing.

#include "core/instrument_settings.h"
#include "display/frequency_axis_dialog.h"
#include "engine/measurement_data.h"
#include "files/csv_import.h"
#include "files/services.h"
#include "tests/files/import_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <string>

using namespace files;
using core::TComplex;
using importtest::Import;

namespace {

// Rows start at 1 MHz and the real part repeats with the last digit of the row number, while the
// imaginary part is constant. With step 10000, row 200 reads "3000000;0.0;-0.25", which is why the
// 201-row case ends at 3 MHz with {0.0, -0.25}. The cast drops a fraction of step and keeps the
// frequency text free of a decimal point.
std::string SemicolonFile(int rows, double step) {
    std::string t = "\"frequency\";\"real\";\"imag\"\r\n";
    for (int i = 0; i < rows; ++i)
        t += std::to_string(1000000 + static_cast<int>(step) * i) + ";0." + std::to_string(i % 10) +
             ";-0.25\r\n";
    return t;
}

TEST_F(Import, CsvDialects) {
    struct Case {
        const char* name;
        std::string text;
        int target;
        int points;
        int sweepType;              // after the import (the keyword file keeps 2, set before)
        double firstEdit, lastEdit; // the axis dialog's edits in MHz
        TComplex last;              // the last point's value
    };
    // Four decades from 1e6 to 1e9 still fit an int. The row number is the imaginary part, so the
    // last value is {0.5, 3}, and the spacing by a factor of 10 goes with the expected sweep type
    // 2. The fourth column has to be ignored.
    std::string logRows = "\"myVNA - exported\"\r\nFrequency,Re,Im,dB\r\n";
    for (int k = 0; k < 4; ++k)
        logRows += std::to_string(static_cast<int>(1e6 * std::pow(10.0, k))) + ",0.5," +
                   std::to_string(k) + ",-6\r\n";
    // Blank lines behind the semicolon rows and a line of text behind the keyword rows must not
    // spoil the import. In the keyword file NPoints tells where the rows end.
    const Case cases[] = {
        {"semicolon", SemicolonFile(201, 10000) + "\r\n\r\n", 1, 201, 1, 1, 3, {0.0, -0.25}},
        {"comma, logarithmic", logRows, 5, 4, 2, 1, 1000, {0.5, 3}},
        {"keyword",
         "Exeter test\r\ncomment\r\nNPoints, 3\r\nFreq,Re,Im\r\n1000000,0.5,-0.1\r\n"
         "2000000,0.25,-0.2\r\n3000000,0.125,-0.3\r\nanything after the rows\r\n",
         2,
         3,
         2,
         1,
         3,
         {0.125, -0.3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Item 1 gives sweep type 2, so the evenly spaced semicolon file has to switch the type to
        // 1 while the keyword file leaves it alone.
        display::ApplySweepTypeItem(1); // logarithmic before
        Fill();
        engine::MeasurementData& m = engine::measurement();
        ASSERT_TRUE(ImportDataFile(1, c.target, Write("a.csv", c.text))) << window_.Status;
        ASSERT_EQ(m.NPoints, c.points);
        EXPECT_EQ(m.SweepType, c.sweepType);
        // Unit 2 is MHz: a file running from 1e6 to 3e6 Hz has to leave "1" and "3" in the axis
        // edits.
        EXPECT_EQ(engine::sweepGrid().fUnit, 2);
        EXPECT_EQ(display::FormAx()->EditL->text().toDouble(), c.firstEdit);
        EXPECT_EQ(display::FormAx()->EditR->text().toDouble(), c.lastEdit);
        EXPECT_DOUBLE_EQ(m.FStart, c.firstEdit * 1e6);
        EXPECT_DOUBLE_EQ(m.FStop, c.lastEdit * 1e6);
        // DataSpaces is one flat array with NPoints entries per block, so the last point of block
        // 5 with 4 points is entry 5 * 4 + 3 = 23. The count is asserted first because a wrong one
        // would make this index hit another entry or run past the end.
        const TComplex last = m.DataSpaces[static_cast<size_t>(c.target * c.points + c.points - 1)];
        EXPECT_EQ(last, c.last);
        // For targets 0 to 3 CalibratedS has to follow the import in size and value. The
        // logarithmic case goes to block 5 and skips this.
        if (c.target < 4) {
            ASSERT_EQ(m.CalibratedS[static_cast<size_t>(c.target)].size(),
                      static_cast<size_t>(c.points));
            EXPECT_EQ(m.CalibratedS[static_cast<size_t>(c.target)].back(), c.last);
        }
        EXPECT_TRUE(core::mainWindow().RedrawRequest);
    }
}

TEST_F(Import, RefusedCsvFilesChangeNothing) {
    core::instrumentSettings().InstrumentKind = -1; // at most 8192 points
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    // The keyword file announcing 8193 points holds no rows, yet the expected reason is the count
    // and not a missing row, so the limit has to be checked before the rows. The quoted file
    // announces nothing and exceeds the limit by its rows.
    const Case cases[] = {
        {"no quote", "frequency;re;im\r\n1;2;3\r\n", "line 1: unknown dialect"},
        {"decimal commas", "\"frequency\";x\r\n1000000;0,5;0,1\r\n", "line 2: no number"},
        {"empty line between rows", "\"frequency\";x\r\n1;0.5;0\r\n\r\n3;0.5;0\r\n",
         "line 3: empty line"},
        {"no number", "\"myVNA\"\r\nh\r\n1,0.5,0\r\n2,x,0\r\n", "line 4: no number"},
        {"keyword, a row missing", "Exeter\r\nNPoints, 3\r\nh\r\n1,0,0\r\n2,0,0\r\n",
         "line 6: row missing"},
        {"keyword, no count", "Exeter\r\nNPoints, three\r\nh\r\n",
         "line 2: the point count is no integer"},
        {"keyword, count 0", "Exeter\r\nNPoints, 0\r\nh\r\n", "line 2: no points"},
        {"keyword, too many", "Exeter\r\nNPoints, 8193\r\nh\r\n", kCsvTooManyPointsText},
        {"quoted, too many", SemicolonFile(8193, 1000), kCsvTooManyPointsText},
        {"empty", "", "empty file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill();
        engine::MeasurementData& m = engine::measurement();
        // A copy, while m refers to the live state. It is taken after Fill, so a difference found
        // below comes from the import.
        const engine::MeasurementData before = m;
        const QString left = display::FormAx()->EditL->text();
        EXPECT_FALSE(ImportDataFile(1, 1, Write("bad.csv", c.text)));
        EXPECT_EQ(window_.Status, std::string("csv file load error! (") + c.reason + ")");
        EXPECT_EQ(m.DataSpaces, before.DataSpaces);
        EXPECT_EQ(m.CalibratedS, before.CalibratedS);
        EXPECT_EQ(m.NPoints, before.NPoints);
        EXPECT_EQ(m.SweepType, before.SweepType);
        EXPECT_EQ(m.Freq, before.Freq);
        EXPECT_EQ(m.FStart, before.FStart);
        EXPECT_EQ(display::FormAx()->EditL->text(), left);
    }
    EXPECT_FALSE(ImportDataFile(1, 1, dir_ + "missing.csv"));
    EXPECT_EQ(window_.Status, "csv file load error! (file open error)");
}

TEST_F(Import, InTheSpectrumModeTheRowsMustFitTheSweep) {
    // The network-analyser dialog's edit gets the count in every mode; in the spectrum mode
    // that edit does not change the sweep, so only a file of the sweep's count is read.
    core::instrumentSettings().ZELK_Mode = 3;
    const auto keyword = [](int rows) {
        std::string t = "Exeter\r\nNPoints, " + std::to_string(rows) + "\r\nFreq,Re,Im\r\n";
        for (int i = 0; i < rows; ++i)
            t += std::to_string(1000000 * (i + 1)) + ",0.5,-0.1\r\n";
        return t;
    };
    Fill();
    engine::MeasurementData& m = engine::measurement();
    const engine::MeasurementData before = m;
    // One count above and one below the sweep's 5 points, the first announced in the file, the
    // second found by counting rows.
    for (const std::string& text : {keyword(7), SemicolonFile(3, 1000)}) {
        EXPECT_FALSE(ImportDataFile(1, 4, Write("sa.csv", text)));
        // rfind with position 0 can match only at the start, so a result of 0 means that the
        // status begins with this text. The count behind it is not compared.
        EXPECT_EQ(window_.Status.rfind("csv file load error! (the spectrum analyser sweeps 5 "
                                       "points, the file holds ",
                                       0),
                  0u)
            << window_.Status;
        EXPECT_EQ(m.NPoints, 5);
        EXPECT_EQ(m.DataSpaces, before.DataSpaces);
        EXPECT_EQ(m.FStart, before.FStart);
    }
    // Puts 9 into the edit while the sweep stays at 5, so the "5" read back later shows that the
    // import wrote the edit.
    setup::FormSettings()->SetPointsText(9); // changes nothing in this mode
    ASSERT_EQ(m.NPoints, 5);
    ASSERT_TRUE(ImportDataFile(1, 4, Write("sa.csv", keyword(5)))) << window_.Status;
    EXPECT_EQ(m.NPoints, 5);
    EXPECT_EQ(Block(4, 4), (TComplex{0.5, -0.1}));
    EXPECT_EQ(setup::FormSettings()->findChild<QLineEdit*>("EditNPts")->text(), "5");
    EXPECT_DOUBLE_EQ(m.FStop, 5e6);
    core::instrumentSettings().ZELK_Mode = 0;
}

// The comparison respects case and the opening quote, and text may follow the keyword, as in
// "myVNA v1". An empty line gives None.
TEST(CsvText, DialectsAreChosenByTheFirstLine) {
    struct Case {
        const char* line;
        CsvDialect dialect;
    };
    const Case cases[] = {
        {"Exeter", CsvDialect::Exeter},
        {"exeter", CsvDialect::None},
        {"\"frequency\";", CsvDialect::Semicolon},
        {"frequency", CsvDialect::None},
        {"\"myVNA v1\"", CsvDialect::Comma},
        {"\"MYVNA", CsvDialect::None},
        {"", CsvDialect::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvDialectOf(c.line), c.dialect) << c.line;
    // LF line ends read as CR LF ones; the keyword dialect takes the rest of the line as the
    // imaginary part, the quoted ones cut it at the next separator.
    const CsvRead r = ReadCsvText("\"myVNA\"\nh\n1e6,0.5,0.25,junk\n2e6,0.5,0.5\n", 10);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Values.size(), 2u);
    EXPECT_EQ(r.Values[0], (TComplex{0.5, 0.25}));
    EXPECT_FALSE(ReadCsvText("Exeter\nNPoints, 1\nh\n1e6,0.5,0.25,junk\n", 10).Ok);
}

} // namespace
