// Calibration files: format 6 written and read back byte for byte, the older formats, the
// refusals of a file made for another analyzer, and damaged files refused whole.

#include "cal_test_support.h"
#include "calibration/cal_file.h"
#include "calibration/port_extension.h"
#include "calibration/services.h"
#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "engine/measurement_data.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using calibration::CalFileRecord;
using calibration::FormatCalFile;
using calibration::ParseCalFile;

// Limit on the number of points handed to the parser; the damaged-file cases try 65001, one above
// it.
constexpr int kMax = 65000;

// Point i is (a + i * 0.1234567, b - i / 3). Thirds have no finite decimal form, so the written
// digits are really rounded. Ramp(n, 0.9, -0.1) gives a real part of 1.0234567 at point 1, the
// value several tests look for.
core::TComplexArray Ramp(int n, double a, double b) {
    core::TComplexArray v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = {a + i * 0.1234567, b - i / 3.0};
    return v;
}

// A record with every path section filled, from which the tests remove or change single parts. The
// frequencies are 1, 2, 3 MHz and so on, independent of FStart and FStop.
CalFileRecord Full(int n) {
    CalFileRecord r;
    r.InstrumentKind = 2;
    r.Mode = 0;
    r.TestSetAvailable = true;
    r.NPoints = n;
    r.SweepType = 1;
    r.Unit = 2;
    r.FStart = 1000;
    r.FStop = 1.3e9;
    // The model number alone, without a version. The writer adds the version in the upper 16 bits.
    r.ModelWord = 1;
    r.R_Load = 50;
    r.DelayOpen = -1e-12;
    r.CalExtModelExpr = {"1", "-1", "0"};
    r.CalExtModelType = {0, 1, 2};
    r.CalExtModelDelay = {1e-12, 2e-12, 0};
    r.Comment = "a comment";
    r.CalDelThru = 3e-11;
    r.CalTThru = 1;
    r.ThruTrans = "1";
    r.ThruRef = "0";
    r.CalStdName = "kit";
    r.CalStdComment = "its comment";
    for (calibration::CalFilePath& p : r.Paths) {
        // 63 sets six bits, one for each of the six arrays filled here. Among them 8 is the
        // isolation, 16 the thru and 32 the thru match; 1, 2 and 4 are the three reflection
        // standards.
        p.Measured = p.Active = 63;
        p.Isolation = Ramp(n, 1e-5, 2e-5);
        p.Thru = Ramp(n, 0.9, -0.1);
        p.ThruMatch = Ramp(n, 0.01, 0.02);
        p.Open = Ramp(n, 1, 0);
        p.Short = Ramp(n, -1, 0);
        p.Load = Ramp(n, 0.001, -0.002);
    }
    for (int i = 0; i < n; ++i)
        r.FreqList.push_back(1e6 * (i + 1));
    return r;
}

// Every record below is written, read, and written again: the texts agree, and the values read
// back are the doubles their texts denote.
TEST(CalFile, RoundTripIsByteExact) {
    struct Case {
        const char* name;
        CalFileRecord record;
    };
    CalFileRecord llc = Full(3);
    llc.ModelWord = 2;
    llc.CalExtModelExpr = {"1/(1+j*w*c)", "-1", "50"};
    calibration::T_LLC_Pars p;
    p.Name = "10p";
    p.ESR_Expr = "0.1*c";
    p.C = 1e-11;
    p.fStart = 1e6;
    p.fStop = 1e8;
    p.on = true;
    llc.LLCStandards = {p, p};
    // Each element holds one array per LLC standard, so two standards need two arrays. The second
    // array has five values against three sweep points.
    for (auto& k : llc.CalLLC)
        k = {Ramp(3, 0.5, 0.5), Ramp(5, 0.1, 0.2)};
    // Two borders go with three row values. The borders increase and stay below the last point
    // index, 5 here, as the parser demands.
    CalFileRecord listed = Full(6);
    listed.SweepType = 3;
    listed.BorderList = {1, 3};
    listed.RowValues = {1e6, 2e6, 3e6};
    listed.PortExtOn = true;
    listed.PortExtUnit = 4;
    listed.PortExtDelay1 = 1.5e-10;
    listed.PortExtDelay3 = -2e-11;
    // A negative kind with a plug-in name stands for an analyzer driven by a plug-in; the name has
    // to survive the trip as well.
    CalFileRecord plugin = Full(2);
    plugin.InstrumentKind = -5;
    plugin.PluginName = "MyVna";
    CalFileRecord reflectionOnly = Full(4);
    // 7 leaves just the open, short and load bits, although the other arrays of the path are still
    // filled. The second path is empty, so the writer must handle one full and one empty path.
    reflectionOnly.Paths[0].Measured = 7;
    reflectionOnly.Paths[1] = {};
    const Case cases[] = {{"both paths", Full(5)},
                          {"llc and model 2", llc},
                          {"listed sweep", listed},
                          {"plug-in", plugin},
                          {"reflection only", reflectionOnly}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = FormatCalFile(c.record);
        CalFileRecord back;
        std::string error;
        ASSERT_TRUE(ParseCalFile(first, "x.cal", kMax, back, error)) << error;
        // Equal texts prove that the reader loses nothing the writer puts out. They would not show
        // a field missing from the text itself, hence the direct comparisons with the original
        // record.
        EXPECT_EQ(FormatCalFile(back), first);
        EXPECT_EQ(back.Version, 6);
        EXPECT_EQ(back.CalStdName, c.record.CalStdName);
        EXPECT_EQ(back.PluginName, c.record.PluginName);
        EXPECT_EQ(back.LLCStandards.size(), c.record.LLCStandards.size());
        for (size_t k = 0; k < 2; ++k) {
            const auto& p0 = back.Paths[k];
            // The thru is compared only where its bit is set, which skips the reflection-only
            // case. The smallest record that gets here has two points, so index 1 exists.
            if (p0.Measured & 16) {
                ASSERT_EQ(p0.Thru.size(), c.record.Paths[k].Thru.size());
                // 15 significant digits: the text's double, not the original
                EXPECT_EQ(p0.Thru[1].Re, std::stod(std::string("1.02345670000000E+0000")));
            }
        }
    }
}

// Pins the layout itself, which a round trip cannot: a change made to writer and reader alike
// would still agree with itself.
TEST(CalFile, WrittenTexts) {
    CalFileRecord r = Full(1);
    // An empty path has to leave the line "0 0" in the file, while the first path writes "63 63".
    r.Paths[1] = {};
    r.Paths[0].Measured = r.Paths[0].Active = 63;
    const std::string t = FormatCalFile(r);
    for (const char* want :
         {"2 0\r\n1\r\n3 3 1 1\r\n2  1000.0000000 1300000000.0000000\r\n",
          "\r\n393217 -1.00000000000000E-0012  0.00000000000000E+0000  5.00000000000000E+0001 "
          " 0.00000000000000E+0000 3 3\r\n",
          "\r\n0  length of borderlist\r\n0\r\n", "\r\n63 63\r\n", "\r\n0 0\r\n"}) {
        EXPECT_NE(t.find(want), std::string::npos) << want;
    }
}

// A small file of the given head (lines 1..6 and the model sections) with one point, no
// standards and the given tail after the frequency.
std::string File(const std::string& head, const std::string& tail = "0  length of borderlist\r\n") {
    // These four lines precede the model word that begins the head. After the head come the two "0
    // 0" lines of paths without measurements and one frequency, 1000. The head must bring exactly
    // the sections its version calls for, since the lines after it are not adapted.
    return "2 0\r\n0\r\n3 3 1 1\r\n0  1000.0000000  2000.0000000\r\n" + head +
           "0 0 0 0 0 0\r\n0 0\r\n0 0\r\n1000\r\n" + tail;
}

// Nine lines, three for each standard: expression, type, delay. The second group, for example, is
// -1, type 1, 1e-12.
const std::string kModel7 = "1\r\n0\r\n0\r\n-1\r\n1\r\n1e-12\r\n0\r\n2\r\n0\r\n";

// The version is the upper half of the model word: 65538 is 1 * 65536 + 2, 131074 is 2 * 65536 + 2
// and 327682 is 5 * 65536 + 2, each with model 2. The version then decides which sections are
// expected, and the Has flags tell the caller which of them were read.
TEST(CalFile, OlderVersionsReadAsTheirTableSays) {
    struct Case {
        const char* name;
        std::string text;
        int version;
        bool model, ext, comment, llc, thru, stdName;
    };
    // With version 0 the load resistance decides about the model: 0 means none, 50 means there is
    // one. 458754 is 7 * 65536 + 2; a version above 6 is treated like 0, and its load of 50 gives
    // it a model.
    const Case cases[] = {
        // a zero load with a word of version 1 is version 1, not 0
        {"1: zero load", File("65538 0 0 0 0 3 3\r\n" + kModel7), 1, true, true, false, false,
         false, false},
        {"0: plain word, zero load", File("2 0 0 0 0 3 3\r\n"), 0, false, false, false, false,
         false, false},
        {"1", File("65538 0 0 50 0 3 3\r\n" + kModel7), 1, true, true, false, false, false, false},
        {"2", File("131074 0 0 50 0 3 3\r\n" + kModel7 + "a\r\nb\r\nc\r\nd\r\n4 x\r\n5\r\n"), 2,
         true, true, false, false, false, false},
        {"4", File("262146 0 0 50 0 3 3\r\n" + kModel7 + "comment\r\n0\r\n"), 4, true, true, true,
         true, false, false},
        {"5",
         File("327682 0 0 50 0 3 3\r\n" + kModel7 +
              "comment\r\n0\r\n1e-11\r\n1\r\nT\r\nR\r\n0\r\n"),
         5, true, true, true, true, true, false},
        {"above 6", File("458754 0 0 50 0 3 3\r\n"), 0, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalFileRecord r;
        std::string error;
        ASSERT_TRUE(ParseCalFile(c.text, "old.cal", kMax, r, error)) << error;
        EXPECT_EQ(r.Version, c.version);
        EXPECT_EQ(r.HasModel, c.model);
        EXPECT_EQ(r.HasExtModel, c.ext);
        EXPECT_EQ(r.HasComment, c.comment);
        EXPECT_EQ(r.HasLLC, c.llc);
        EXPECT_EQ(r.HasThru, c.thru);
        EXPECT_EQ(r.HasStdName, c.stdName);
        // The last standard's expression shows that the nine model lines were assigned in step;
        // one line too many or too few would put another value here.
        if (c.ext) {
            EXPECT_EQ(r.CalExtModelExpr[2], "0");
        }
        // The thru section's texts follow its delay and its number, so "T" proves that those two
        // lines were consumed first.
        if (c.thru) {
            EXPECT_EQ(r.ThruTrans, "T");
        }
    }
}

TEST(CalFile, ListedSweepRowsFromVersionThreeAndAShortBorderList) {
    // Builds a three-point listed sweep from the one-point file. The word 196610 is 3 * 65536 + 2,
    // and version 3 needs six more lines after the model; version 1 must not have them.
    auto listed = [](const std::string& word, const std::string& tail) {
        std::string t = File(word + " 0 0 50 0 3 3\r\n" + kModel7 +
                                 (word == "196610" ? "a\r\nb\r\nc\r\nd\r\n1\r\n2\r\n" : ""),
                             tail);
        // Sets three points and sweep type 3 in the third line. The frequency list has to grow to
        // three values with it, or the parser would read the tail as frequencies.
        t.replace(t.find("3 3 1 1"), 7, "3 3 3 3");
        t.replace(t.find("1000\r\n"), 6, "1000\r\n2000\r\n3000\r\n");
        return t;
    };
    CalFileRecord r;
    std::string error;
    // The tail holds one border, 0, then the count 2 and the two row values 5 and 6.
    ASSERT_TRUE(ParseCalFile(listed("196610", "1  length of borderlist\r\n0\r\n2\r\n5\r\n6\r\n"),
                             "v3.cal", kMax, r, error))
        << error;
    EXPECT_EQ(r.BorderList, std::vector<int>{0});
    EXPECT_EQ(r.RowValues, (std::vector<double>{5, 6}));
    // The same tail under version 1: the file is accepted, but the row values are not taken.
    ASSERT_TRUE(ParseCalFile(listed("65538", "1  length of borderlist\r\n0\r\n2\r\n5\r\n6\r\n"),
                             "v1.cal", kMax, r, error))
        << error;
    EXPECT_FALSE(r.HasRows);
    // The list announces three borders and the text ends after one. This is no error; the border
    // found is kept.
    ASSERT_TRUE(ParseCalFile(listed("196610", "3  length of borderlist\r\n0\r\n"), "cut.cal", kMax,
                             r, error))
        << error;
    EXPECT_EQ(r.BorderList, std::vector<int>{0});
}

// The arguments after the file name describe the running program: kind, mode and plug-in name. An
// empty result means that the file fits. The same kind in another mode is refused, and a running
// kind of -1 is reported without a mode.
TEST(CalFile, AnotherAnalyzersFileIsRefusedWithBothNames) {
    CalFileRecord r;
    r.InstrumentKind = 2;
    r.Mode = 0;
    EXPECT_EQ(calibration::CalFileKindMismatch(r, "a.cal", 2, 3, ""),
              "Error reading Cal file!\r\nWrong VNA type or wrong mode indicated.\r\nFile = a.cal "
              "for ZELK2,    Mode = ZELK\r\nCurrently running: ZELK2,  Mode = SA");
    EXPECT_EQ(calibration::CalFileKindMismatch(r, "a.cal", 2, 0, ""), "");
    EXPECT_EQ(calibration::CalFileKindMismatch(r, "a.cal", -1, 0, ""),
              "Error reading Cal file!\r\nWrong VNA type or wrong mode indicated.\r\nFile = a.cal "
              "for ZELK2,    Mode = ZELK\r\nCurrently running: BRIX VNA");
    // Between plug-ins the name decides. Kinds -3 and -7 with different modes still fit when both
    // are "One", and do not when the names differ.
    r.InstrumentKind = -3;
    r.PluginName = "One";
    EXPECT_EQ(calibration::CalFileKindMismatch(r, "p.cal", -7, 0, "Two"),
              "Error reading Cal file!\r\nWrong VNA type or wrong mode indicated.\r\nFile = p.cal "
              "for One\r\nCurrently running: Two");
    EXPECT_EQ(calibration::CalFileKindMismatch(r, "p.cal", -7, 3, "One"), "");
}

// Each damage is refused with a message that names the file and the line.
TEST(CalFile, DamagedFilesAreRefused) {
    CalFileRecord llc = Full(2);
    calibration::T_LLC_Pars p;
    p.Name = "c";
    llc.LLCStandards = {p};
    // Starting at 0 makes the second value exactly 0.1234567, a number that no other array of this
    // record contains. The cut made at that text therefore falls inside the LLC data.
    for (auto& k : llc.CalLLC)
        k = {Ramp(2, 0, 0)};
    const std::string good = FormatCalFile(Full(3));
    const std::string withLLC = FormatCalFile(llc);
    // A text that is not found makes replace() throw, so a row that no longer matches the format
    // cannot pass unnoticed. cutBefore() would return the whole text instead, and the parser would
    // then accept it.
    auto replaced = [](std::string t, const std::string& from, const std::string& to) {
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    auto cutBefore = [](const std::string& t, const std::string& at) {
        return t.substr(0, t.find(at));
    };
    // The searched line is 9 characters long with its line ends, so the cut falls 31 characters
    // into what follows it.
    const size_t pathData = good.find("\r\n63 63\r\n") + 40;
    CalFileRecord listed = Full(4);
    listed.SweepType = 3;
    // The writer puts out border lists without checking them; refusing them is the reader's part.
    // With four points the last index is 3, so a border at 3 is already too far.
    listed.BorderList = {2, 1};
    CalFileRecord tooFar = Full(4);
    tooFar.SweepType = 3;
    tooFar.BorderList = {3};
    struct Case {
        const char* name;
        std::string text;
        // 0 means that the line number is not checked, only that one is given.
        int line;
    };
    const Case cases[] = {
        {"cut inside path data", good.substr(0, pathData), 0},
        {"cut inside LLC data", cutBefore(withLLC, " 1.23456700000000E-0001"), 0},
        {"cut inside the frequencies", cutBefore(good, " 3.00000000000000E+0006"), 0},
        {"more points than data", replaced(good, "3 3 3 1", "3 3 4 1"), 0},
        {"fewer points than data", replaced(good, "3 3 3 1", "3 3 2 1"), 0},
        {"zero points", replaced(good, "3 3 3 1", "3 3 0 1"), 3},
        {"points above the limit", replaced(good, "3 3 3 1", "3 3 65001 1"), 3},
        {"negative start", replaced(good, "2  1000.0", "2 -1000.0"), 4},
        {"logarithmic from 0", replaced(replaced(good, "3 3 3 1", "3 3 3 2"), "2  1000.0", "2 0"),
         4},
        // below the file's seven decimals: it would be written as 0
        {"logarithmic from 1e-8",
         replaced(replaced(good, "3 3 3 1", "3 3 3 2"), "2  1000.0", "2  0.00000001"), 4},
        {"unit index", replaced(good, "2  1000.0", "4  1000.0"), 4},
        {"nine LLC standards", replaced(good, "a comment\r\n0\r\n", "a comment\r\n9\r\n"), 16},
        {"border list not increasing", FormatCalFile(listed), 0},
        {"border at N-1", FormatCalFile(tooFar), 0},
        {"malformed number", replaced(good, "1.00000000000000E+0006", "1.0000000000x000E+0006"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalFileRecord r;
        std::string error;
        EXPECT_FALSE(ParseCalFile(c.text, "bad.cal", kMax, r, error));
        // rfind with position 0 finds the text only at the very beginning.
        EXPECT_EQ(error.rfind("Error reading Cal file!\r\n", 0), 0u) << error;
        EXPECT_NE(error.find("File = bad.cal, line "), std::string::npos) << error;
        if (c.line) {
            EXPECT_NE(error.find("line " + std::to_string(c.line)), std::string::npos) << error;
        }
    }
}

// The running calibration goes to the file: both paths' bits and standards, the kit and the
// port extensions, in CR LF lines; the written file reads back to the running values.
TEST(CalFile, WritesTheRunningCalibration) {
    const std::string folder = testenv::UseFreshProgramFolder();
    caltest::ResetSharedState(2);
    calibration::CalibrationData& c = calibration::cal();
    // The program's paths 0 and 2 become Paths[0] and Paths[1] of the record.
    for (int k : {0, 2}) {
        c.CalMeasured[static_cast<size_t>(k)] = c.CalActive[static_cast<size_t>(k)] = 63;
        c.CalThru[static_cast<size_t>(k)] = Ramp(2, 0.9, 0.1);
    }
    core::instrumentSettings().InstrumentKind = 2;
    calibration::kit().R_Load = 49.5;
    // The port extension is shared with other tests. It is put back only after the write, because
    // WriteCalFile takes the values in effect at that moment.
    const calibration::PortExtension savedPort = calibration::portExtension();
    calibration::portExtension().PortExtOn = true;
    calibration::portExtension().PortExtDelay2 = 1e-10;
    const std::string name = folder + "ZELK.cal";
    ASSERT_TRUE(calibration::WriteCalFile(name, "Autosave Instrument State"));
    calibration::portExtension() = savedPort;

    std::ifstream in(name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\r\nAutosave Instrument State\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n63 63\r\n"), std::string::npos);
    CalFileRecord r;
    std::string error;
    ASSERT_TRUE(ParseCalFile(text, name, kMax, r, error)) << error;
    EXPECT_EQ(r.R_Load, 49.5);
    EXPECT_TRUE(r.PortExtOn);
    EXPECT_EQ(r.PortExtDelay2, 1e-10);
    EXPECT_EQ(r.Paths[1].Thru[1].Re, std::stod("1.02345670000000E+0000"));
    // After reading, the record holds the complete word, 393217, not the model number alone.
    EXPECT_EQ(r.ModelWord, 1 + (6 << 16));
}

// A written calibration loads back into a reset program; a damaged copy is refused with its
// message and leaves the loaded calibration, grid and kit as they were.
TEST(CalFile, LoadsBackAndRefusesADamagedCopyWhole) {
    const std::string folder = testenv::UseFreshProgramFolder();
    core::ScriptedPrompt prompt;
    core::ScopedPrompt scoped(prompt);
    caltest::ResetSharedState(3);
    core::instrumentSettings().InstrumentKind = 2;
    core::instrumentSettings().ZELK_Mode = 0;
    calibration::CalibrationData& c = calibration::cal();
    for (size_t k : {0u, 2u}) {
        // 55 is 63 without 8: everything but the isolation, which is accordingly not filled here.
        c.CalMeasured[k] = c.CalActive[k] = 55;
        c.CalOpen[k] = Ramp(3, 1, 0);
        c.CalShort[k] = Ramp(3, -1, 0);
        c.CalLoad[k] = Ramp(3, 0.01, 0);
        c.CalThru[k] = Ramp(3, 0.9, 0.1);
        c.CalThruMatch[k] = Ramp(3, 0.02, 0);
    }
    engine::measurement().FStart = 2e6;
    engine::measurement().FStop = 3e8;
    calibration::kit().R_Load = 49;
    const std::string name = folder + "a.cal";
    ASSERT_TRUE(calibration::WriteCalFile(name, "first"));
    // Taken before the reset, as the text that the loaded state must reproduce.
    const std::string written = FormatCalFile(calibration::CaptureCalFile("first"));

    caltest::ResetSharedState(5);
    ASSERT_TRUE(calibration::ReadCalFileKeepTiming(name));
    EXPECT_EQ(FormatCalFile(calibration::CaptureCalFile("first")), written);
    EXPECT_EQ(engine::measurement().NPoints, 3);
    EXPECT_EQ(calibration::cal().CalMeasured[2], 55);
    EXPECT_EQ(prompt.records().size(), 0u);

    std::string damaged = written;
    // The damage sits in the start frequency, and the replacement has the same 15 characters, so
    // nothing else in the file moves.
    damaged.replace(damaged.find("2000000.0000000"), 15, "2000000.00x0000");
    {
        std::ofstream out(folder + "b.cal", std::ios::binary);
        out << damaged;
    }
    // The damaged file holds 49. A load that took over the kit before it met the error would
    // change this 51 and show in the comparison.
    calibration::kit().R_Load = 51;
    const std::string before = FormatCalFile(calibration::CaptureCalFile("first"));
    EXPECT_FALSE(calibration::ReadCalFileKeepTiming(folder + "b.cal"));
    EXPECT_EQ(FormatCalFile(calibration::CaptureCalFile("first")), before);
    ASSERT_EQ(prompt.records().size(), 1u);
    EXPECT_EQ(prompt.records()[0].message.text.rfind("Error reading Cal file!", 0), 0u);
    // A missing file also returns false, but without a message, so the count stays at 1.
    EXPECT_FALSE(calibration::ReadCalFileKeepTiming(folder + "missing.cal"));
    EXPECT_EQ(prompt.records().size(), 1u);
}

// The mode's own file in the program folder comes back with the mode; a missing file is none.
TEST(CalFile, TheModesFileIsLoadedWithTheMode) {
    const std::string folder = testenv::UseFreshProgramFolder();
    core::ScriptedPrompt prompt;
    core::ScopedPrompt scoped(prompt);
    caltest::ResetSharedState(2);
    core::instrumentSettings().InstrumentKind = 2;
    core::instrumentSettings().ZELK_Mode = 3;
    // A built-in analyzer's file is named after its mode; a plug-in's takes the library's base
    // name, without folder or extension.
    EXPECT_EQ(calibration::ModeCalFileName(2, 3, ""), "SA.cal");
    EXPECT_EQ(calibration::ModeCalFileName(-4, 0, "/x/MyVna.so"), "MyVna.cal");
    // Nothing has been written yet, so the calibration stays empty.
    calibration::LoadModeCalibration();
    EXPECT_EQ(calibration::cal().CalMeasured[0], 0);
    calibration::cal().CalMeasured[0] = calibration::cal().CalActive[0] = 16;
    calibration::cal().CalThru[0] = Ramp(2, 1, 0);
    ASSERT_TRUE(calibration::WriteCalFile(folder + "SA.cal", "Autosave Mode Change"));
    // Clears the 16 set above, so that the value checked next must come from the file.
    caltest::ResetSharedState(2);
    calibration::LoadModeCalibration();
    EXPECT_EQ(calibration::cal().CalMeasured[0], 16);
    EXPECT_EQ(prompt.records().size(), 0u);
}

} // namespace
