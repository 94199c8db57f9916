// The importer through the program's state: Touchstone files into the data spaces, the two-
// and three-port buffers and the plot data spaces with the file's grid taken over; refused
// files that change nothing; the dispatch by name; PLI files from an independent writer.

#include "app/form_main.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/paths_file.h"
#include "core/prompt.h"
#include "display/frequency_axis_dialog.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "files/data_import.h"
#include "files/frequency_list.h"
#include "files/frequency_list_editor.h"
#include "files/import_commands.h"
#include "files/pli_reader.h"
#include "files/services.h"
#include "files/touchstone_writer.h"
#include "setup/sweep_settings_dialog.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/files/import_fixture.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace files;
using core::TComplex;
using importtest::Import;

namespace {

// Compares the two parts separately, so a failure tells which one is off. The tolerance absorbs
// rounding from parsing and from the admittance conversion, where a result such as 1/3 has no
// exact binary form.
void ExpectNear(TComplex a, TComplex b, double tol = 1e-12) {
    EXPECT_NEAR(a.Re, b.Re, tol);
    EXPECT_NEAR(a.Im, b.Im, tol);
}

// ---- round trip ------------------------------------------------------------------------------

struct RoundTripCase {
    const char* name;
    TouchstonePorts ports;
    int format;
    // 1 is linear, 2 logarithmic and 3 listed, one more than the item number that
    // ApplySweepTypeItem takes.
    int sweepType;
    double first, last;   // MHz
    // Empty for the computed grids. A filled list makes the round trip call SetListedSweep instead
    // of UpdateSweepFrequencies.
    engine::TAFList rows; // a listed sweep's segments
};

// The main window's sweep-type commands as they act on the dialogs: a listed sweep applies the
// frequency-list editor's rows as its unattended close does.
class ListedSweepCommands : public SweepTypeCommands {
public:
    void linearsweepClick() override { display::ApplySweepTypeItem(0); }
    void logarithmicsweepClick() override { display::ApplySweepTypeItem(1); }
    void listedsweepClick() override {
        display::ApplySweepTypeItem(2);
        // Uses the editor instance, so CreateFFList has to run before an import can reach this
        // command. A failed ASSERT leaves only this function; the test is marked as failed, but
        // the import that called it carries on.
        ASSERT_TRUE(FFList()->ApplyWithoutShowing());
    }
};

// A listed sweep of the given segments as the frequency-list editor leaves it.
void SetListedSweep(const engine::TAFList& rows) {
    // rows must yield at least one point, since front and back of an empty FreqList are undefined.
    // The segments 1 to 4 MHz with 4 points and 10 to 30 MHz with 3 give 1, 2, 3, 4, 10, 20 and 30
    // MHz: the count becomes 7, FStart 1 MHz and FStop 30 MHz. The count is set before the
    // frequencies are updated because the grid is laid out for that many points.
    engine::MeasurementData& m = engine::measurement();
    m.FListRanges = rows;
    m.FreqList.clear();
    for (const engine::TFListRange& r : rows)
        AppendFListPoints(r, m.FreqList);
    m.SweepType = 3;
    engine::SetNumberOfPoints(static_cast<int>(m.FreqList.size()));
    m.FStart = m.FreqList.front();
    m.FStop = m.FreqList.back();
    engine::UpdateSweepFrequencies();
}

// The layout and data of the program's state, as the export writes them.
std::string ExportText(const RoundTripCase& c) {
    // The spans below only view the arrays of the program's state. They stay valid because the
    // text is finished before this function returns and nothing resizes the arrays in between.
    const engine::MeasurementData& m = engine::measurement();
    TouchstoneLayout l;
    l.Ports = c.ports;
    l.Format = c.format;
    l.ListType = m.SweepType;
    l.Unit = engine::sweepGrid().fUnit;
    const size_t n = static_cast<size_t>(m.NPoints);
    TouchstoneData d;
    d.Freq = std::span<const double>(m.Freq.data(), n);
    auto block = [&](int b) {
        return std::span<const TComplex>(m.DataSpaces.data() + static_cast<size_t>(b) * n, n);
    };
    if (c.ports == TouchstonePorts::One) d.Columns = {block(1)};
    // A two-port Touchstone row runs S11, S21, S12, S22, but block 0 holds S21 and block 1 holds
    // S11. Hence the order 1, 0, 2, 3; in ascending order the first two parameters would be
    // swapped in the file.
    if (c.ports == TouchstonePorts::Two) d.Columns = {block(1), block(0), block(2), block(3)};
    if (c.ports == TouchstonePorts::Three)
        for (int k = 0; k < 9; ++k)
            d.Columns.push_back(block(14 + k));
    return TouchstoneText(l, d);
}

TEST_F(Import, RoundTripGivesTheGridAndTheNumbersBack) {
    const RoundTripCase cases[] = {
        {"ri-lin", TouchstonePorts::One, tfRI, 1, 1, 5, {}},
        {"ma-log", TouchstonePorts::One, tfMA, 2, 1, 100, {}},
        {"db-lin", TouchstonePorts::One, tfDB, 1, 2, 6, {}},
        {"zero-span", TouchstonePorts::One, tfRI, 1, 3, 3, {}},
        {"s2p", TouchstonePorts::Two, tfRI, 1, 1, 9, {}},
        {"s3p", TouchstonePorts::Three, tfMA, 1, 1, 9, {}},
        {"list", TouchstonePorts::One, tfRI, 3, 1, 30, {{1e6, 4e6, 4, 1e6}, {1e7, 3e7, 3, 1e6}}},
    };
    // The editor and the commands serve the listed case, whose import goes through
    // listedsweepClick and FFList. They are set up once, outside the loop, and taken down after
    // it.
    CreateFFList();
    ListedSweepCommands commands;
    SetImportSweepCommands(&commands);
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a fixture of its own inside the one test, so that the grid and the
        // prompts of the previous case do not leak into the next.
        TearDown();
        SetUp();
        engine::MeasurementData& m = engine::measurement();
        m.SweepType = c.sweepType;
        m.FStart = c.first * 1e6;
        m.FStop = c.last * 1e6;
        if (c.rows.empty())
            engine::UpdateSweepFrequencies();
        else
            SetListedSweep(c.rows);
        // Read after the grid is set up, because the listed case changes the count to 7.
        const int points = m.NPoints;
        const std::vector<double> freq = m.Freq;
        // The real part repeats after 97 entries, but the imaginary part falls by 0.003 with each
        // entry, so no two entries are alike: entry 0 is {-0.3, 0.5} and entry 97 is {-0.3,
        // 0.209}. Exchanged blocks or shifted points would therefore show in the second export.
        for (size_t i = 0; i < m.DataSpaces.size(); ++i)
            m.DataSpaces[i] = {0.01 * static_cast<double>(i % 97) - 0.3,
                               0.5 - 0.003 * static_cast<double>(i)};
        const std::string text = ExportText(c);
        // The enumerator plus one is the port count. It gives the file extension, such as
        // "ri-lin.s1p", as well as the first argument of the import.
        const int ports = static_cast<int>(c.ports) + 1;
        const std::string name =
            Write(std::string(c.name) + ".s" + std::to_string(ports) + "p", text);
        // Another grid and cleared data spaces before the import.
        m.SweepType = c.sweepType == 2 ? 1 : 2;
        m.FStart = 10e6;
        m.FStop = 20e6;
        m.FListRanges.clear();
        m.FreqList.clear();
        engine::SetNumberOfPoints(3);
        engine::sweepGrid().fUnit = 1;
        std::fill(m.DataSpaces.begin(), m.DataSpaces.end(), TComplex{});
        ASSERT_TRUE(ImportDataFile(ports, ports == 1 ? 1 : 0, name));
        EXPECT_EQ(m.NPoints, points);
        EXPECT_EQ(m.SweepType, c.sweepType);
        EXPECT_EQ(engine::sweepGrid().fUnit, 2);
        EXPECT_DOUBLE_EQ(m.FStart, c.first * 1e6);
        EXPECT_DOUBLE_EQ(m.FStop, c.last * 1e6);
        // Compared exactly, unlike the start and stop above: the grid rebuilt from the file has to
        // match the one exported double for double.
        EXPECT_EQ(m.Freq, freq);
        // A computed grid must leave no segments, the listed one must give its two back. The
        // ASSERT guards the indexing in the loop.
        ASSERT_EQ(m.FListRanges.size(), c.rows.size());
        for (size_t k = 0; k < c.rows.size(); ++k) {
            EXPECT_DOUBLE_EQ(m.FListRanges[k].Start, c.rows[k].Start);
            EXPECT_DOUBLE_EQ(m.FListRanges[k].Stop, c.rows[k].Stop);
            EXPECT_EQ(m.FListRanges[k].Points, c.rows[k].Points);
            EXPECT_EQ(m.FListRanges[k].UnitScale, c.rows[k].UnitScale);
        }
        // This is the check of the data values. The data spaces were cleared before the import, so
        // the same text can come out only if the import restored the numbers to the precision the
        // format writes.
        EXPECT_EQ(ExportText(c), text);
    }
    // The importer holds a plain pointer to the local commands object, so it has to be withdrawn
    // before that object goes out of scope.
    SetImportSweepCommands(nullptr);
    DestroyFFList();
}

// ---- placement -------------------------------------------------------------------------------

const char* kOnePort = "# MHz S RI R 50\r\n1 0.5 0.25\r\n2 0.5 0.125\r\n3 0.25 0\r\n";
// The real part names the parameter in the order S11, S21, S12, S22 and the imaginary part is the
// row counted from 0. The value {0.21, 2} is thus S21 at 3 MHz, and a mix-up of column or row can
// be read off a failed check.
const char* kTwoPort = "# MHz S RI R 50\r\n"
                       "1 0.11 0 0.21 0 0.12 0 0.22 0\r\n"
                       "2 0.11 1 0.21 1 0.12 1 0.22 1\r\n"
                       "3 0.11 2 0.21 2 0.12 2 0.22 2\r\n";

TEST_F(Import, OnePortTargetsAndCalibratedS) {
    Fill();
    const std::string name = Write("a.s1p", kOnePort);
    ASSERT_TRUE(ImportDataFile(1, 1, name));
    engine::MeasurementData& m = engine::measurement();
    ASSERT_EQ(m.NPoints, 3);
    ExpectNear(Block(1, 0), {0.5, 0.25});
    ExpectNear(Block(1, 2), {0.25, 0});
    ASSERT_EQ(m.CalibratedS[1].size(), 3u);
    ExpectNear(m.CalibratedS[1][1], {0.5, 0.125});

    // A second import of the same file, now into block 5: it has to fill that block and leave the
    // CalibratedS entries as Fill left them, in contrast to block 1 above.
    Fill();
    const auto before = m.CalibratedS;
    ASSERT_TRUE(ImportDataFile(1, 5, name));
    ExpectNear(Block(5, 1), {0.5, 0.125});
    EXPECT_EQ(m.CalibratedS, before);
}

TEST_F(Import, TwoAndThreePortsFillTheBuffers) {
    const std::string name = Write("b.s2p", kTwoPort);
    ASSERT_TRUE(ImportDataFile(2, 0, name));
    const engine::MeasurementData& m = engine::measurement();
    ASSERT_EQ(m.NPoints, 3);
    EXPECT_TRUE(m.S2PBufferValid);
    EXPECT_EQ(window_.Status, "Import successful, 3 data points read");
    // With 3 points the forward buffer holds S21 in entries 0 to 2 and S11 in 3 to 5; the reverse
    // buffer holds S12 and then S22 in the same way. Entry 4 of the forward buffer is therefore
    // S11 at the second point, {0.11, 1}.
    ExpectNear(m.S2PBufferFwd[1], {0.21, 1});
    ExpectNear(m.S2PBufferFwd[4], {0.11, 1});
    ExpectNear(m.S2PBufferRev[2], {0.12, 2});
    ExpectNear(m.S2PBufferRev[5], {0.22, 2});
    ExpectNear(Block(0, 2), {0.21, 2});
    ExpectNear(Block(1, 0), {0.11, 0});
    ExpectNear(Block(2, 1), {0.12, 1});
    ExpectNear(Block(3, 1), {0.22, 1});
    ExpectNear(m.CalibratedS[3][2], {0.22, 2});
    EXPECT_EQ(ImportInfoText(), "reading " + name);

    // Two frequencies with nine value pairs on a line. The real part is the column k and the
    // imaginary part is p, the frequency in MHz.
    std::string s3p = "# MHz S RI R 50\r\n";
    for (int p = 1; p <= 2; ++p) {
        s3p += std::to_string(p);
        for (int k = 0; k < 9; ++k)
            s3p += " " + std::to_string(k) + " " + std::to_string(p);
        s3p += "\r\n";
    }
    ASSERT_TRUE(ImportDataFile(3, 0, Write("c.s3p", s3p)));
    ASSERT_EQ(m.NPoints, 2);
    EXPECT_TRUE(m.S3PBufferValid);
    // The three-port import has to withdraw the two-port buffer filled above, whose 3 points no
    // longer go with the new grid of 2.
    EXPECT_FALSE(m.S2PBufferValid);
    for (int k = 0; k < 9; ++k)
        ExpectNear(Block(14 + k, 1), {static_cast<double>(k), 2});
    // The nine columns run row by row through the matrix, so S11, S12, S21 and S22 are columns 0,
    // 1, 3 and 4. These four also have to reach blocks 1, 2, 0 and 3, where a two-port file would
    // put them.
    ExpectNear(Block(1, 0), {0, 1}); // S11
    ExpectNear(Block(0, 0), {3, 1}); // S21
    ExpectNear(Block(2, 0), {1, 1}); // S12
    ExpectNear(Block(3, 0), {4, 1}); // S22
}

TEST_F(Import, PlotTargetsKeepTheFilesFrequencies) {
    const std::string logFile =
        std::string("! ListType=Log\r\n# MHz S RI R 50\r\n1 0.5 0\r\n10 0.25 0\r\n"
                    "100 0.125 0\r\n");
    // Targets -23 to -25 stand for the plot data spaces 0 to 2, so -24 fills PlotSpaces[1]. The
    // file's logarithmic type goes to PlotSweepType, while the main sweep keeps its type 1 and its
    // 5 points.
    ASSERT_TRUE(ImportDataFile(1, -24, Write("p.s1p", logFile)));
    const engine::MeasurementData& m = engine::measurement();
    EXPECT_EQ(m.SweepType, 1);
    EXPECT_EQ(m.NPoints, 5);
    EXPECT_EQ(m.PlotSweepType[1], 2);
    ASSERT_EQ(m.PlotSpaces[1].size(), 3u);
    EXPECT_DOUBLE_EQ(m.PlotSpaces[1][2].Freq, 100e6);
    ExpectNear(m.PlotSpaces[1][1].Value, {0.25, 0});
    // Without the line the grid decision switches the main sweep type.
    ASSERT_TRUE(ImportDataFile(1, -23, Write("q.s1p", logFile.substr(16))));
    EXPECT_EQ(m.SweepType, 2);
    EXPECT_EQ(m.PlotSweepType[0], 1);
}

// The main sweep type goes from 2 to 1 in both rounds, since the points 1, 2 and 3 MHz are evenly
// spaced. What differs is the way: a ListType line that changes the type also clears the memories,
// here block 6, whereas a type found from the grid leaves them filled.
TEST_F(Import, AListTypeLineClearsTheMemoriesOnlyWhenItChangesTheType) {
    engine::MeasurementData& m = engine::measurement();
    const std::string body = "# MHz S RI R 50\r\n1 0.5 0\r\n2 0.25 0\r\n3 0.125 0\r\n";
    for (const bool withLine : {true, false}) {
        SCOPED_TRACE(withLine);
        display::ApplySweepTypeItem(1);
        ASSERT_EQ(m.SweepType, 2);
        Fill();
        const std::string name =
            Write("l.s1p", (withLine ? std::string("! ListType=Lin\r\n") : std::string()) + body);
        ASSERT_TRUE(ImportDataFile(1, 1, name));
        EXPECT_EQ(m.SweepType, 1);
        EXPECT_EQ(m.PlotSpaces[1].size(), 2u);
        const TComplex memory = Block(6, 1);
        if (withLine)
            EXPECT_EQ(memory, TComplex{});
        else
            EXPECT_NE(memory, TComplex{});
    }
}

// ---- refused files ---------------------------------------------------------------------------

TEST_F(Import, RefusedFilesChangeNothing) {
    struct Case {
        int ports;
        const char* text;
        const char* expectInMessage;
    };
    // One row more than the limit of 8192. The string has to outlive cases and stay unchanged,
    // because the last case keeps a pointer to its characters.
    std::string tooMany = "! ListType=Log\r\n# MHz S RI R 50\r\n";
    for (int i = 1; i <= 8193; ++i)
        tooMany += std::to_string(i) + " 0.5 0\r\n";
    // Most of these texts open with a logarithmic ListType line. A reader that applied the line
    // before it had checked the rest would change the sweep type, and the comparison with the copy
    // would show it.
    const Case cases[] = {
        {1, "! ListType=Log\r\n1 0.5 0\r\n", "Data format not supported! "},
        {1, "! ListType=Log\r\n# MHz Y RI R 50\r\n1 0.5 0\r\n", "Data format not supported! "},
        {2, "! ListType=Log\r\n# RI MHz\r\n1 0 0 0 0 0 0 0 0\r\n", "Data format not supported!"},
        {3, "# MHz S RI R 75\r\n", "Need S-parameters normalized to 50 Ohms."},
        {1, "! ListType=Log\r\n# MHz S RI R 50\r\n1 0.5 0\r\n2 x 0\r\n", "line 4"},
        {1, "! ListType=Log\r\n# MHz S RI R 50\r\n", "no data"},
        {1, tooMany.c_str(), "Max. allowed number of Datapoints = 8192"},
    };
    core::instrumentSettings().InstrumentKind = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectInMessage);
        Fill();
        engine::MeasurementData& m = engine::measurement();
        const engine::MeasurementData before = m;
        // The display unit belongs to the sweep grid and not to the measurement data, so the copy
        // above does not cover it.
        const int unit = engine::sweepGrid().fUnit;
        const std::string name = Write("bad.s" + std::to_string(c.ports) + "p", c.text);
        EXPECT_FALSE(ImportDataFile(c.ports, c.ports == 1 ? 5 : 0, name));
        ASSERT_FALSE(prompt_.records().empty());
        EXPECT_NE(prompt_.records().back().message.text.find(c.expectInMessage), std::string::npos)
            << prompt_.records().back().message.text;
        EXPECT_EQ(m.DataSpaces, before.DataSpaces);
        EXPECT_EQ(m.CalibratedS, before.CalibratedS);
        EXPECT_EQ(m.S2PBufferFwd, before.S2PBufferFwd);
        EXPECT_EQ(m.S2PBufferValid, before.S2PBufferValid);
        EXPECT_EQ(m.S3PBufferValid, before.S3PBufferValid);
        EXPECT_EQ(m.NPoints, before.NPoints);
        EXPECT_EQ(m.SweepType, before.SweepType);
        EXPECT_EQ(m.Freq, before.Freq);
        EXPECT_EQ(m.PlotSpaces[1].size(), before.PlotSpaces[1].size());
        EXPECT_EQ(engine::sweepGrid().fUnit, unit);
    }
}

// ---- dispatch --------------------------------------------------------------------------------

TEST(ImportDispatch, NamesChooseTheReader) {
    struct Case {
        int ports;
        const char* name;
        ImportFileKind kind;
    };
    // The last extension counts, in either case: "a.v1b.s1p" is Touchstone and "A.V1B" binary. For
    // unknown names the port count decides, Touchstone for one and three ports, PLI for two. A dot
    // in a folder name does not count, as "/d.s2p/a" shows, and four ports have no reader.
    const Case cases[] = {
        {1, "/d/a.v1b.s1p", ImportFileKind::Touchstone},
        {1, "/d/A.V1B", ImportFileKind::Binary},
        {1, "/d/a.csv", ImportFileKind::Csv},
        {1, "/d/a.txt", ImportFileKind::Touchstone},
        {2, "/d/A.S2P", ImportFileKind::Touchstone},
        {2, "/d/a.v2b", ImportFileKind::Binary},
        {2, "/d/a.dat", ImportFileKind::Pli},
        {2, "/d.s2p/a", ImportFileKind::Pli},
        {3, "/d/a.x", ImportFileKind::Touchstone},
        {4, "/d/a.s1p", ImportFileKind::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportKindOf(c.ports, c.name), c.kind) << c.name;
}

// The test writes neither file. That the status names the plot target and not a missing file shows
// that the refusal comes before the file is opened.
TEST_F(Import, PlotTargetsRefuseBinaryAndCsvFiles) {
    EXPECT_FALSE(ImportDataFile(1, -25, dir_ + "a.v1b"));
    EXPECT_EQ(window_.Status, "binary-import to Plot fields not implemented!");
    EXPECT_FALSE(ImportDataFile(1, -25, dir_ + "a.csv"));
    EXPECT_EQ(window_.Status, "csv-import to Plot fields not implemented!");
}

TEST_F(Import, AnEmptyNameAsksWithTheDialogOfThePortCount) {
    // No answer is queued, so the request ends without a file and the import fails. The request
    // itself is recorded and can be examined.
    EXPECT_FALSE(ImportDataFile(2, 0, ""));
    ASSERT_EQ(prompt_.records().size(), 1u);
    const core::FileRequest& r = prompt_.records()[0].file;
    EXPECT_EQ(r.filter,
              "Touchstone files (*.s2p)|*.s2p|ZELK binary files (*.v2b)|*.v2b|all files|*.*");
    EXPECT_EQ(r.fileName, dir_ + "*.s2p");
    EXPECT_EQ(ImportInfoText(), "Error: File not found!");
    const std::string name = Write("chosen.s1p", kOnePort);
    prompt_.queueFile(name);
    EXPECT_TRUE(ImportDataFile(1, 4, ""));
    // The chosen file's folder is remembered together with the mask "*.s1p", not with the file's
    // own name.
    EXPECT_EQ(core::paths().S1PDir, dir_ + "*.s1p");
}

// ---- PLI -------------------------------------------------------------------------------------

// An independent big-endian writer of PLI blocks.
void PutBE(std::string& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void PutDouble(std::string& out, double d) {
    // memcpy takes over the bit pattern unchanged. A cast would convert the number, and reading it
    // through a pointer to another type is undefined in C++.
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    PutBE(out, bits, 8);
}
// Lays out one block: 4 zero bytes, a 16-byte identifier, 55 bytes of text, 20 integers, 20
// doubles, n pairs of doubles and 4 zero bytes. That is 319 + 16 n bytes, or 367 for 3 points. The
// count is the first integer, and the first two doubles are the start and stop in MHz.
std::string PliBlock(int n, double y, double firstMHz, double lastMHz, int countField = -1) {
    std::string b(4, '\0');
    std::string id = "PLI-TEST";
    id.resize(16, ' ');
    b += id;
    std::string text = "block text";
    text.resize(55, ' ');
    b += text;
    PutBE(b, static_cast<uint32_t>(countField < 0 ? n : countField), 4);
    for (int i = 1; i < 20; ++i)
        PutBE(b, 0, 4);
    PutDouble(b, firstMHz);
    PutDouble(b, lastMHz);
    for (int i = 2; i < 20; ++i)
        PutDouble(b, 0);
    for (int i = 0; i < n; ++i) {
        PutDouble(b, y);
        PutDouble(b, 0);
    }
    return b + std::string(4, '\0');
}
// A file has blocks for y11, y21 and y22 but none for y12, so the reader has to take the network
// as reciprocal.
std::string PliFile(int n, double y11, double y21, double y22) {
    return PliBlock(n, y11, 1, 3) + PliBlock(n, y21, 1, 3) + PliBlock(n, y22, 1, 3);
}

TEST_F(Import, PliFilesConvertAdmittancesToS) {
    struct Case {
        const char* name;
        double y11, y21, y22;
        TComplex s11, s21;
    };
    // At 50 Ohms 0.02 S is a normalized admittance of 1. The first case then has y11 = y22 = 1 and
    // y21 = y12 = -1, the denominator (1 + 1)(1 + 1) - 1 = 3, and so S11 = 1/3 and S21 = 2/3. In
    // the second case the ports are matched and not coupled, which makes the four parameters zero.
    const Case cases[] = {
        {"series", 0.02, -0.02, 0.02, {1.0 / 3, 0}, {2.0 / 3, 0}},
        {"shunt", 0.02, 0, 0.02, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::MeasurementData& m = engine::measurement();
        const int sweepType = m.SweepType;
        ASSERT_TRUE(ImportDataFile(2, 0, Write("y.dat", PliFile(3, c.y11, c.y21, c.y22))));
        ASSERT_EQ(m.NPoints, 3);
        for (int i = 0; i < 3; ++i) {
            ExpectNear(Block(1, i), c.s11);
            // S22 equals S11 because both cases have y22 = y11, and S12 equals S21 because the
            // file has no y12.
            ExpectNear(Block(3, i), c.s11);
            ExpectNear(Block(0, i), c.s21);
            ExpectNear(Block(2, i), c.s21);
            ExpectNear(m.CalibratedS[1][static_cast<size_t>(i)], c.s11);
        }
        EXPECT_TRUE(m.S2PBufferValid);
        EXPECT_EQ(engine::sweepGrid().fUnit, 2);
        EXPECT_EQ(display::FormAx()->EditL->text().toStdString(), "1");
        EXPECT_EQ(display::FormAx()->EditR->text().toStdString(), "3");
        EXPECT_EQ(m.SweepType, sweepType);
        EXPECT_EQ(window_.Status, "Import successful, 3 data points read");
        // The length of the text field in a block, to which PliBlock pads "block text" with
        // blanks.
        EXPECT_EQ(ImportInfoText().size(), 55u);
    }
}

TEST_F(Import, FaultyPliFilesChangeNothing) {
    std::string noId = PliFile(2, 0.02, 0, 0.02);
    // Byte 4 is the first character of the identifier, behind the four leading zero bytes.
    noId[4] = 'X';
    const std::string full = PliFile(2, 0.02, 0, 0.02);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Cutting 20 bytes removes the last block's 4 closing bytes and its last pair of doubles, so
    // its count promises a point that is not there. The differing counts 2, 3 and 2 have to be
    // refused because the three blocks share one frequency grid.
    const Case cases[] = {
        {"no identifier", noId},
        {"cut short", full.substr(0, full.size() - 20)},
        {"different counts", PliBlock(2, 0.02, 1, 3) + PliBlock(3, 0, 1, 3) + PliBlock(2, 0, 1, 3)},
        {"count 0", PliBlock(0, 0.02, 1, 3) + PliBlock(0, 0, 1, 3) + PliBlock(0, 0, 1, 3)},
        {"negative count", PliBlock(0, 0.02, 1, 3, 0x80000000u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill();
        const engine::MeasurementData before = engine::measurement();
        const std::string name = Write("f.dat", c.bytes);
        EXPECT_FALSE(ImportDataFile(2, 0, name));
        EXPECT_EQ(window_.Status, "Error: " + name + " does not contain 2 port data!");
        const engine::MeasurementData& m = engine::measurement();
        EXPECT_EQ(m.DataSpaces, before.DataSpaces);
        EXPECT_EQ(m.CalibratedS, before.CalibratedS);
        EXPECT_EQ(m.S2PBufferFwd, before.S2PBufferFwd);
        EXPECT_EQ(m.NPoints, before.NPoints);
    }
}

// The limit is passed in and depends on the instrument kind: kind 2 takes 65000 points, kind -1
// takes 8192. The pair 8192 and 8193 tests the exact edge.
TEST(PliReader, PointLimitsFollowTheInstrument) {
    const std::string big = PliFile(65000, 0.02, 0, 0.02);
    EXPECT_TRUE(ReadPLIData(big, engine::MaxPointsForDevice(2)).Ok);
    const std::string over = PliFile(8193, 0.02, 0, 0.02);
    EXPECT_FALSE(ReadPLIData(over, engine::MaxPointsForDevice(-1)).Ok);
    EXPECT_TRUE(ReadPLIData(PliFile(8192, 0.02, 0, 0.02), engine::MaxPointsForDevice(-1)).Ok);
}

} // namespace

// ---- commands --------------------------------------------------------------------------------

namespace {

TEST_F(Import, DropAndTraceCommands) {
    const std::string name = Write("drop.s1p", kOnePort);
    // A dropped file brings its name along, so no dialog may be recorded. "Mem 2" is block 5; if
    // the menu lost this caption, no item would run and the status check would fail.
    for (const DropMenuItem& d : DropMenu())
        if (d.Caption == "Mem 2") RunDropMenuItem(d, name);
    EXPECT_EQ(window_.Status, "   File \"" + name + "\" loaded to Memory 2.");
    EXPECT_TRUE(prompt_.records().empty());
    ExpectNear(Block(5, 2), {0.25, 0});

    // The target is refused before a file is asked for, hence no record in the prompt.
    Imports1p1Click(40); // a custom trace
    EXPECT_EQ(window_.Status, "Error: Not allowed to load this data space from file!");
    EXPECT_TRUE(prompt_.records().empty());

    // Here the command does ask, and the queued name answers. Trace 25 corresponds to import
    // target -25 and therefore to PlotSpaces[2].
    prompt_.queueFile(name);
    Imports1p1Click(25); // Plot 3
    EXPECT_EQ(engine::measurement().PlotSpaces[2].size(), 3u);
}

// Negative targets with one port are the plot data spaces, one item for each of the four. Counting
// "Imports2p1" catches a missing item, for which the checks inside the branch would not run at
// all.
TEST(ImportMenu, ItemsCallTheImporterWithTheirTargets) {
    int plots = 0, twoPort = 0;
    for (const ImportMenuItem& item : ImportDataMenu()) {
        if (item.NPorts == 1 && item.Target < 0) ++plots;
        if (item.Name == "Imports2p1") {
            ++twoPort;
            EXPECT_EQ(item.Shortcut, "Ctrl+2");
            EXPECT_EQ(item.NPorts, 2);
        }
    }
    EXPECT_EQ(plots, 4);
    EXPECT_EQ(twoPort, 1);
}

} // namespace

namespace {

// findChild looks up the Qt object names, so the test depends on the main window naming its
// actions after the menu tables. Triggering the action with no file queued leaves exactly one
// recorded request, whose filter tells which dialog was asked.
TEST_F(Import, CtrlTwoAsksWithTheTwoPortDialog) {
    core::TFormMain form;
    auto* item = form.findChild<QAction*>(QStringLiteral("Imports2p1"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+2")));
    ASSERT_NE(form.findChild<QMenu*>(QStringLiteral("Impo1")), nullptr);
    auto* drop = form.findChild<QAction*>(QStringLiteral("N41"));
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->text().toStdString(), "Mem 2");
    item->trigger();
    ASSERT_EQ(prompt_.records().size(), 1u);
    EXPECT_EQ(prompt_.records()[0].file.filter,
              "Touchstone files (*.s2p)|*.s2p|ZELK binary files (*.v2b)|*.v2b|all files|*.*");
}

} // namespace
