// The Touchstone reader: option lines, records, the program's own files read back, and the
// files it refuses.

#include "core/complex.h"
#include "files/touchstone_reader.h"
#include "files/touchstone_writer.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using core::TComplex;
using namespace files;

constexpr int kLimit = 65000;

// CExpIDeg fills e with the unit phasor of an angle in degrees, which is then scaled: Polar(0.5,
// 90) is 0 + 0.5i to within rounding.
TComplex Polar(double mag, double deg) {
    TComplex e;
    core::CExpIDeg(e, deg);
    return {mag * e.Re, mag * e.Im};
}

// The tolerance is absolute and applies to each part on its own. These are EXPECT checks, so a
// mismatch is reported and the calling loop goes on.
void ExpectNear(TComplex got, TComplex want, double tol, const std::string& what) {
    EXPECT_NEAR(got.Re, want.Re, tol) << what;
    EXPECT_NEAR(got.Im, want.Im, tol) << what;
}

// ---- numbers ----------------------------------------------------------------------------

TEST(TouchstoneNumber, ReadsTheCorrectlyRoundedDoubleOfEveryDecimalText) {
    struct Case {
        const char* text;
        double want;
    };
    // A comma counts as a decimal point, and a digit may be absent on one side of the point but
    // not on both. The two ends of the range differ: 1e-400 underflows and is accepted as 0, while
    // 1e400 in the list of bad texts overflows and is refused.
    const Case cases[] = {
        {"0", 0},
        {"-0.0", -0.0},
        {"1", 1},
        {"+2.5", 2.5},
        {"1,5", 1.5},
        {",5", 0.5},
        {"5.", 5},
        {"-0,25", -0.25},
        {"1e3", 1000},
        {"1E+003", 1000},
        {"2.5e-3", 2.5e-3},
        {"1,5E2", 150},
        {"0.1", 0.1},
        {"123456789012345", 123456789012345.0},
        {"0.000000000000000000000000000001", 1e-30},
        {"12345678901234567890123", 12345678901234567890123.0},
        {"1e-400", 0},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"4.9e-324", 4.9e-324},
    };
    for (const Case& c : cases) {
        // 99 is in neither list, so a call that returns true without storing a number is caught.
        double x = 99;
        ASSERT_TRUE(ReadTouchstoneNumber(c.text, x)) << c.text;
        EXPECT_EQ(x, c.want) << c.text;
        // -0.0 == 0.0 is true, so only the sign bit shows that the minus of "-0.0" was kept.
        EXPECT_EQ(std::signbit(x), std::signbit(c.want)) << c.text;
    }
    // The whole text must be one number: trailing characters, a second separator, a doubled sign,
    // an exponent without digits, hexadecimal and the words nan and inf are all refused. On
    // refusal the output argument has to keep its old value, here 99.
    for (const char* bad :
         {"",    "+",   "-",    ".",    ",",    "e5",  "1e",  "1e+", "1.2.3", "1,2.3", "1,2,3",
          "nan", "inf", "-inf", "0x10", "1e5x", "12a", "1 2", "++1", "1e400", "--1",   "1.0d0"}) {
        double x = 99;
        EXPECT_FALSE(ReadTouchstoneNumber(bad, x)) << bad;
        EXPECT_EQ(x, 99) << bad;
    }
}

// Plain decimals take the fast path and the rest the general one: both give what the C
// library's correctly rounded conversion gives, on texts of every length.
TEST(TouchstoneNumber, AgreesWithTheCLibraryOnManyTexts) {
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200000; ++i) {
        // Up to 11 integer and 19 fraction digits make texts of up to 30 digits, far more than the
        // 15 or so that a double surely holds, so rounding is really put to the test.
        const int intDigits = static_cast<int>(rng() % 12);
        const int fracDigits = static_cast<int>(rng() % 20);
        std::string t = (rng() % 3 == 0) ? "-" : "";
        for (int k = 0; k < intDigits; ++k)
            t += static_cast<char>('0' + rng() % 10);
        // Without this zero, a text with no digits at all could arise, which the reader refuses.
        if (intDigits == 0) t += "0";
        if (fracDigits > 0) {
            t += ".";
            for (int k = 0; k < fracDigits; ++k)
                t += static_cast<char>('0' + rng() % 10);
        }
        // A quarter of the texts get an exponent from -30 to 29. With at most 11 integer digits
        // the value stays below 1e41, well inside the range of a double, so from_chars has no
        // overflow to report and its result code can be left unread.
        if (rng() % 4 == 0) t += "e" + std::to_string(static_cast<int>(rng() % 60) - 30);
        double want = 0;
        std::from_chars(t.data(), t.data() + t.size(), want);
        double got = 0;
        ASSERT_TRUE(ReadTouchstoneNumber(t, got)) << t;
        // The comparison is exact: a difference in the last bit fails.
        ASSERT_EQ(got, want) << t;
    }
}

// ---- option lines -----------------------------------------------------------------------

struct OptionCase {
    const char* name;
    int ports;
    std::string text;
    bool ok;
    // The power of 1000 that takes the file's unit to Hz: 0 for Hz, 1 for kHz, 2 for MHz, 3 for
    // GHz. The default is what a bare # gives.
    int unitExp = 3;
    // The reader's format codes: 0 for DB, 1 for MA, 2 for RI. They are not the writer's tf
    // constants.
    int format = 1;
    double r1 = 50, r2 = 50;
    TComplex s11{};
};

// Builds one record at frequency 1 with ports * ports zero pairs, all on one line: two ports give
// 9 numbers, three ports 19.
std::string Zeros(int ports) {
    std::string s = "1";
    for (int k = 0; k < ports * ports; ++k)
        s += " 0 0";
    return s + "\n";
}

TEST(TouchstoneOptionLine, FieldsDefaultsAndRefusals) {
    const std::string s2 = Zeros(2), s3 = Zeros(3);
    // Values are re-referred to 50 ohms while the header keeps the file's references. A reflection
    // of 0 at 75 ohms is an impedance of 75, so S11 becomes (75 - 50) / (75 + 50) = 0.2. Tokens
    // have a fixed order: the unit comes before the format, and the S may be absent. After "n"
    // both port lines are required, even for a one-port file, and the second one sets R2.
    // Three-port files are accepted with 50 ohms only, on the option line and in the port block
    // alike.
    const std::vector<OptionCase> cases = {
        {"hash alone", 1, "#\n1 0.5 90\n", true, 3, 1, 50, 50, Polar(0.5, 90)},
        {"hash glued to unit", 1, "#MHz S RI R 50\n1 0.5 0.25\n", true, 2, 2, 50, 50, {0.5, 0.25}},
        {"75 ohms", 1, "# MHz S RI R 75\n1 0 0\n", true, 2, 2, 75, 75, {0.2, 0}},
        {"50.0", 1, "# MHz S RI R 50.0\n1 0.3 0.1\n", true, 2, 2, 50, 50, {0.3, 0.1}},
        {"50,0", 1, "# MHz S RI R 50,0\n1 0.3 0.1\n", true, 2, 2, 50, 50, {0.3, 0.1}},
        {"upper case", 1, "# KHZ S DB R 50\n1 0 0\n", true, 1, 0, 50, 50, {1, 0}},
        {"only unit", 1, "# hz\n1 1 0\n", true, 0, 1, 50, 50, {1, 0}},
        {"no kind", 1, "# MHz RI R 50\n1 0.5 0\n", true, 2, 2, 50, 50, {0.5, 0}},
        {"Y", 1, "# MHz Y RI R 50\n1 0 0\n", false},
        {"Z", 2, "# MHz Z RI R 50\n" + s2, false},
        {"G", 3, "# MHz G RI R 50\n" + s3, false},
        {"H", 2, "# MHz H RI R 50\n" + s2, false},
        {"format before unit", 1, "# RI MHz S R 50\n1 0 0\n", false},
        {"comment after reference", 2, "# MHz S RI R 50 ! made here\n" + s2, false},
        {"R without value", 1, "# MHz S RI R\n1 0 0\n", false},
        {"reference no number", 1, "# MHz S RI R fifty\n1 0 0\n", false},
        {"unknown token", 1, "# MHz S RI X 50\n1 0 0\n", false},
        {"zero reference", 1, "# MHz S RI R 0\n1 0 0\n", false},
        {"negative reference", 2, "# MHz S RI R -50\n" + s2, false},
        {"port block",
         2,
         "# MHz S RI R 50 n 2\n# port 1 75 0\n# port 2 50 0\n" + s2,
         true,
         2,
         2,
         75,
         50,
         {0.2, 0}},
        {"port block with comments",
         2,
         "# MHz S RI R 50 n 2\n\n !\n# port 1 75 0 extra\n[ x\n# port 2 50,0 0\n" + s2,
         true,
         2,
         2,
         75,
         50,
         {0.2, 0}},
        {"port-2 reactance", 2, "# MHz S RI R 50 n 2\n# port 1 75 0\n# port 2 50 10\n" + s2, false},
        {"wrong port count", 2, "# MHz S RI R 50 n 1\n# port 1 75 0\n# port 2 50 0\n" + s2, false},
        {"one port needs port 2", 1, "# MHz S RI R 50 n 1\n# port 1 75 0\n1 0 0\n", false},
        {"one port with port 2",
         1,
         "# MHz S RI R 50 n 1\n# port 1 75 0\n# port 2 50 0\n1 0 0\n",
         true,
         2,
         2,
         75,
         50,
         {0.2, 0}},
        {"port line glued", 1, "# MHz S RI R 50 n 1\n#port 1 75 0\n# port 2 50 0\n1 0 0\n", false},
        {"three-port 75", 3, "# MHz S RI R 75\n" + s3, false},
        {"three-port 75 with block", 3, "# MHz S RI R 75 n 3\n# port 1 50 0\n# port 2 50 0\n" + s3,
         false},
        {"three-port block 75", 3, "# MHz S RI R 50 n 3\n# port 1 75 0\n# port 2 50 0\n" + s3,
         false},
        {"three-port 50", 3, "# MHz S RI R 50\n" + s3, true, 2, 2, 50, 50, {0, 0}},
    };
    for (const OptionCase& c : cases) {
        const TouchstoneRead r = ReadTouchstone(c.text, c.ports, kLimit);
        // This must stop the test on a mismatch, since the branches below read different fields
        // for accepted and refused texts.
        ASSERT_EQ(r.ok(), c.ok) << c.name << ": " << r.Reason;
        if (!c.ok) {
            // Whatever is wrong in the option line, the refusal is the same: one failure kind, a
            // text and caption that depend only on the port count, and no data.
            EXPECT_EQ(r.Failure, TouchstoneFailure::OptionLine) << c.name;
            EXPECT_EQ(r.Message, OptionLineRefusalText(c.ports)) << c.name;
            EXPECT_EQ(r.Caption, OptionLineRefusalCaption(c.ports)) << c.name;
            EXPECT_EQ(r.PointCount, 0) << c.name;
            EXPECT_TRUE(r.Values.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(r.Header.UnitExp, c.unitExp) << c.name;
        EXPECT_EQ(r.Header.DataFormat, c.format) << c.name;
        EXPECT_EQ(r.Header.R1, c.r1) << c.name;
        EXPECT_EQ(r.Header.R2, c.r2) << c.name;
        // Record 0 is enough, as each text holds one record. The tolerance leaves room for the
        // rounding of the re-reference and of the polar conversion.
        ExpectNear(r.S(0, 1, 1), c.s11, 1e-15, c.name);
        // Port 2 of the re-referred two-port stays at 50 ohms: nothing comes through.
        if (c.ports == 2)
            for (auto [i, j] : {std::pair{1, 2}, {2, 1}, {2, 2}})
                ExpectNear(r.S(0, i, j), {0, 0}, 1e-15, c.name);
    }
    // The texts are compared to the last character: the one-port text ends in a space and the
    // two-port text does not.
    EXPECT_EQ(OptionLineRefusalText(1), "Data format not supported! ");
    EXPECT_EQ(OptionLineRefusalText(2), "Data format not supported!");
    EXPECT_EQ(OptionLineRefusalText(3), "Need S-parameters normalized to 50 Ohms.");
    EXPECT_EQ(OptionLineRefusalCaption(3), "ERROR: Data not supported! ");
}

TEST(TouchstoneOptionLine, ListTypeLinesBeforeTheOptionLine) {
    struct Case {
        std::string head;
        int listType;
        bool known;
    };
    // The codes are 1 for Lin, 2 for Log and 3 for List. The name is matched with its case and
    // needs white space between the exclamation mark and itself. Of two such lines the later one
    // wins. Without a match the type stays 1, and ListTypeKnown tells this default from a real
    // Lin.
    const Case cases[] = {
        {"", 1, false},
        {"! ListType=Lin\n", 1, true},
        {"!   ListType=Log \n", 2, true},
        {"\t! ListType=List\r\n", 3, true},
        {"! ListType=Log\n! ListType=List\n", 3, true},
        {"! listtype=log\n", 1, false},
        {"!ListType=Log\n", 1, false},
    };
    for (const Case& c : cases) {
        const TouchstoneRead r = ReadTouchstone(c.head + "# MHz S RI R 50\n1 0 0\n", 1, kLimit);
        ASSERT_TRUE(r.ok()) << c.head;
        EXPECT_EQ(r.ListType, c.listType) << c.head;
        EXPECT_EQ(r.ListTypeKnown, c.known) << c.head;
    }
}

// ---- records ----------------------------------------------------------------------------

struct RecordCase {
    const char* name;
    int ports;
    std::string text;
    // Frequencies as they stand in the file, in its own unit; freqHz holds the same points after
    // scaling.
    std::vector<double> freqWritten;
    std::vector<double> freqHz;
    TComplex first; // value 1 of record 0
    TComplex last;  // the last value of the last record
};

TEST(TouchstoneRecords, FormatsUnitsLineEndsAndComments) {
    // One three-port record is 1 + 2 * 9 = 19 numbers, here split 7, 6 and 6 over the lines.
    std::string s3 = "# MHz S RI R 50\n1 0.11 0 0.12 0 0.13 0\n  0.21 0 0.22 0 0.23 0\n"
                     "\t0.31 0 0.32 0 0.33 0.5\n";
    // A record is gathered by its count of numbers, not by its lines, so comments and blank lines
    // may stand inside it. DB values turn into magnitudes by 10^(dB / 20): 20 dB at 180 degrees is
    // -10. In the two noise cases, a five-number line whose frequency is not above the last
    // record's ends the data: 1 after 2, and also 5 after 5. Those lines add no points and cause
    // no refusal.
    const std::vector<RecordCase> cases = {
        {"RI MHz",
         1,
         "# MHz S RI R 50\n1 0.5 -0.25\n2 0.1 0.2\n",
         {1, 2},
         {1e6, 2e6},
         {0.5, -0.25},
         {0.1, 0.2}},
        {"MA kHz", 1, "# kHz S MA R 50\n1 2 90\n", {1}, {1e3}, Polar(2, 90), Polar(2, 90)},
        {"DB Hz", 1, "# Hz S DB R 50\n10 20 180\n", {10}, {10}, Polar(10, 180), Polar(10, 180)},
        {"GHz", 1, "# GHz S RI R 50\n1.5 1 0\n", {1.5}, {1.5e9}, {1, 0}, {1, 0}},
        {"tabs",
         1,
         "#\tMHz\tS\tRI\tR\t50\n1\t0.5\t0.25\n\t2 \t0.5\t\t0.75\t\n",
         {1, 2},
         {1e6, 2e6},
         {0.5, 0.25},
         {0.5, 0.75}},
        {"CR LF",
         1,
         "# MHz S RI R 50\r\n1 0.5 0.25\r\n2 0.5 0.75\r\n",
         {1, 2},
         {1e6, 2e6},
         {0.5, 0.25},
         {0.5, 0.75}},
        {"no last line end",
         1,
         "# MHz S RI R 50\r\n1 0.5 0.25\r\n2 0.5 0.75",
         {1, 2},
         {1e6, 2e6},
         {0.5, 0.25},
         {0.5, 0.75}},
        {"CR alone",
         1,
         "# MHz S RI R 50\r1 0.5 0.25\r2 0.5 0.75\r",
         {1, 2},
         {1e6, 2e6},
         {0.5, 0.25},
         {0.5, 0.75}},
        {"decimal commas",
         1,
         "# MHz S RI R 50\n1,5 0,25 0,1\n",
         {1.5},
         {1.5e6},
         {0.25, 0.1},
         {0.25, 0.1}},
        {"exponents and plus",
         1,
         "# MHz S RI R 50\n+1.0E+01 +2.5e-1 -1E-3\n",
         {10},
         {1e7},
         {0.25, -1e-3},
         {0.25, -1e-3}},
        {"three-port over three lines", 3, s3, {1}, {1e6}, {0.11, 0}, {0.33, 0.5}},
        {"lines between records",
         1,
         "# MHz S RI R 50\n\n! a comment\n[Number of Ports] 1\n   \n1 0.5 0\n\n!\n[x]\n2 0.6 0\n",
         {1, 2},
         {1e6, 2e6},
         {0.5, 0},
         {0.6, 0}},
        {"comment after numbers",
         1,
         "# MHz S RI R 50\n1 0.5 0 ! first\n2 0.6 0!second\n",
         {1, 2},
         {1e6, 2e6},
         {0.5, 0},
         {0.6, 0}},
        {"comment lines in a record",
         3,
         "# MHz S RI R 50\n1 0.11 0 0.12 0 0.13 0 ! row 1\n! between\n\n0.21 0 0.22 0 0.23 0\n"
         "  ! again\n0.31 0 0.32 0 0.33 0.5\n",
         {1},
         {1e6},
         {0.11, 0},
         {0.33, 0.5}},
        {"two-port over two lines",
         2,
         "# MHz S RI R 50\n1 0.11 0 0.21 0\n0.12 0 0.22 0\n2 0.11 0 0.21 0\n0.12 0 0.22 0.5\n",
         {1, 2},
         {1e6, 2e6},
         {0.11, 0},
         {0.22, 0.5}},
        {"noise parameters end the data",
         2,
         "# GHz S RI R 50\n1 0.1 0 0.2 0 0.3 0 0.4 0\n2 0.1 0 0.2 0 0.3 0 0.4 0.5\n"
         "! noise\n1 0.5 10 0.3 0.2\n2 0.6 20 0.3 0.2\n",
         {1, 2},
         {1e9, 2e9},
         {0.1, 0},
         {0.4, 0.5}},
        {"noise parameters right after the records",
         2,
         "# GHz S RI R 50\n5 0.1 0 0.2 0 0.3 0 0.4 0.5\n5 0.5 10 0.3 0.2\n",
         {5},
         {5e9},
         {0.1, 0},
         {0.4, 0.5}},
    };
    for (const RecordCase& c : cases) {
        const TouchstoneRead r = ReadTouchstone(c.text, c.ports, kLimit);
        // The checks below call front() and back() on the values, which need at least one record.
        ASSERT_TRUE(r.ok()) << c.name << ": line " << r.FailLine << " " << r.Reason;
        EXPECT_EQ(r.FreqWritten, c.freqWritten) << c.name;
        // The Hz values are compared exactly, so scaling by the unit may add no rounding error:
        // 1.5 GHz has to be 1.5e9 to the last bit.
        EXPECT_EQ(r.FreqHz, c.freqHz) << c.name;
        ASSERT_EQ(r.PointCount, static_cast<int>(c.freqWritten.size())) << c.name;
        // Values is one flat vector with ports * ports entries for each record, which is why
        // front() and back() below are the first value of the first record and the last of the
        // last.
        ASSERT_EQ(r.Values.size(), c.freqWritten.size() * static_cast<size_t>(c.ports * c.ports))
            << c.name;
        // FirstFreq and LastFreq stay in the file's unit, not in Hz.
        EXPECT_EQ(r.FirstFreq, c.freqWritten.front()) << c.name;
        EXPECT_EQ(r.LastFreq, c.freqWritten.back()) << c.name;
        ExpectNear(r.Values.front(), c.first, 1e-14, c.name);
        ExpectNear(r.Values.back(), c.last, 1e-14, c.name);
        EXPECT_EQ(r.Grid.n, r.PointCount) << c.name;
    }
}

TEST(TouchstoneRecords, ThreePortValuesKeepTheirRowsAndTwoPortsTheTouchstoneOrder) {
    // Each value spells its own indices, 10 * i + j, so a transposed matrix shows at once: S12
    // would read 21.
    const TouchstoneRead r3 = ReadTouchstone(
        "# MHz S RI R 50\n1 11 0 12 0 13 0\n21 0 22 0 23 0\n31 0 32 0 33 0\n", 3, kLimit);
    ASSERT_TRUE(r3.ok());
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            EXPECT_EQ(r3.S(0, i, j).Re, 10 * i + j);
    // In a two-port record S21 comes before S12, so the second pair is the 21 here. S() takes port
    // numbers and has to undo that order.
    const TouchstoneRead r2 = ReadTouchstone("# MHz S RI R 50\n1 11 0 21 0 12 0 22 0\n", 2, kLimit);
    ASSERT_TRUE(r2.ok());
    EXPECT_EQ(r2.S(0, 2, 1).Re, 21);
    EXPECT_EQ(r2.S(0, 1, 2).Re, 12);
    // The text has two lines, the option line and one record, and the count is 1.
    EXPECT_EQ(r2.LineCount, 1);
}

// ---- refusals ---------------------------------------------------------------------------

TEST(TouchstoneRecords, MalformedFilesAreRefusedAtTheirLine) {
    struct Case {
        const char* name;
        int ports;
        std::string text;
        TouchstoneFailure failure;
        // The expected FailLine, counted from 1 with the option line included; 0 is for an empty
        // text.
        int line;
        // It stands last with a default so that only the case about the record limit has to give
        // it.
        int limit = kLimit;
    };
    static constexpr char kBinary[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0";
    static constexpr char kBinaryWithHash[] = "\0\x01\x02\n# MHz\n\x7f\xff\xfe\0 1 2\n";
    // These arrays hold zero bytes, at which a string made from a plain pointer would end. The
    // explicit length keeps them and leaves out only the closing terminator.
    const std::string binary(kBinary, sizeof kBinary - 1);
    const std::string binaryWithHash(kBinaryWithHash, sizeof kBinaryWithHash - 1);
    const std::string opt = "# MHz S RI R 50\n";
    const std::vector<Case> cases = {
        {"record cut short", 1, opt + "1 0.5 0.5\n2 0.5\n", TouchstoneFailure::Unreadable, 3},
        {"cut short without line end", 3, opt + "1 0 0 0 0 0 0\n0 0 0 0 0 0\n0 0",
         TouchstoneFailure::Unreadable, 4},
        {"no number", 1, opt + "1 0.5 0.5\n2 0.5 abc\n", TouchstoneFailure::Unreadable, 3},
        {"nan", 1, opt + "1 nan 0.5\n", TouchstoneFailure::Unreadable, 2},
        {"inf", 2, opt + "1 0 0 0 0 0 0 0 inf\n", TouchstoneFailure::Unreadable, 2},
        {"number too many", 1, opt + "1 0.5 0.5\n2 0.5 0.5 7\n3 0 0\n",
         TouchstoneFailure::Unreadable, 3},
        {"text after the record", 1, opt + "1 0.5 0.5 end\n", TouchstoneFailure::Unreadable, 2},
        {"number too few", 1, opt + "1 0.5\n2 0.5 0.5\n", TouchstoneFailure::Unreadable, 3},
        {"keyword inside a record", 2, opt + "1 0 0 0 0\n[x]\n0 0 0 0\n",
         TouchstoneFailure::Unreadable, 3},
        {"no option line", 1, "! comment\n1 0.5 0.5\n", TouchstoneFailure::OptionLine, 2},
        {"empty file", 2, "", TouchstoneFailure::OptionLine, 0},
        {"option line and no record", 1, opt + "! nothing\n\n", TouchstoneFailure::NoData, 3},
        {"binary", 1, binary, TouchstoneFailure::OptionLine, 4},
        {"binary with a hash line", 2, binaryWithHash, TouchstoneFailure::Unreadable, 3},
        {"value out of range", 1, "# MHz S DB R 50\n1 0 0\n2 7000 0\n",
         TouchstoneFailure::Unreadable, 3},
        {"frequency out of range", 1, "# GHz S RI R 50\n1e300 0 0\n", TouchstoneFailure::Unreadable,
         2},
        {"limit + 1", 1, opt + "1 0 0\n2 0 0\n3 0 0\n", TouchstoneFailure::TooManyRecords, 4, 2},
        {"s2p noise line of four", 2, opt + "2 0 0 0 0 0 0 0 0\n1 0.5 10 0.3\n",
         TouchstoneFailure::Unreadable, 3},
    };
    for (const Case& c : cases) {
        const TouchstoneRead r = ReadTouchstone(c.text, c.ports, c.limit);
        EXPECT_EQ(r.Failure, c.failure) << c.name << ": " << r.Reason;
        EXPECT_EQ(r.FailLine, c.line) << c.name << ": " << r.Reason;
        EXPECT_EQ(r.PointCount, 0) << c.name;
        EXPECT_TRUE(r.Values.empty() && r.FreqHz.empty() && r.FreqWritten.empty()) << c.name;
        EXPECT_EQ(r.Grid.n, 0) << c.name;
        EXPECT_FALSE(r.Message.empty()) << c.name;
        if (c.failure == TouchstoneFailure::Unreadable) {
            // Only Unreadable promises the line number in its message; the other failures have
            // texts of their own.
            EXPECT_NE(r.Message.find("line " + std::to_string(c.line)), std::string::npos)
                << r.Message;
        }
    }
    // The limit itself is still allowed: two records pass with a limit of 2, and a third is
    // refused.
    const TouchstoneRead atLimit = ReadTouchstone(opt + "1 0 0\n2 0 0\n", 1, 2);
    EXPECT_TRUE(atLimit.ok());
    EXPECT_EQ(atLimit.PointCount, 2);
    const TouchstoneRead over = ReadTouchstone(opt + "1 0 0\n2 0 0\n3 0 0\n", 1, 2);
    EXPECT_EQ(over.Message, "Max. allowed number of Datapoints = 2");
    EXPECT_EQ(over.Caption, "ERROR: Too many Datapoints! ");
}

TEST(TouchstoneRecords, AMissingFileIsNotFound) {
    // The folder is newly made and nothing is written to it, so the name cannot exist. The failure
    // kind alone reports this; the message stays empty.
    const TouchstoneRead r =
        ReadTouchstoneFile(testenv::MakeTempFolder() + "missing.s1p", 1, kLimit);
    EXPECT_EQ(r.Failure, TouchstoneFailure::FileNotFound);
    EXPECT_TRUE(r.Message.empty());
}

// ---- the program's own files --------------------------------------------------------------

TComplex Value(int col, int p) {
    // The magnitude runs from 0.05 to 1.55 and is never 0, so its dB value is finite. The column
    // number enters both the magnitude and the phase step, so exchanged columns do not match.
    const double mag = 0.05 + 1.5 * std::fabs(std::sin(0.37 * (p + 1) + col));
    const double r = (-137.0 * p * (col + 1) + 11.0 * col) * std::numbers::pi / 180;
    return {mag * std::cos(r), mag * std::sin(r)};
}

TEST(TouchstoneRecords, EveryLayoutOfTheWriterReadsBackAsWritten) {
    struct Case {
        const char* name;
        TouchstonePorts ports;
        int format;
        int unit;
        int listType;
        bool zeroSpan;
        // Both in Hz, whatever unit the file is written in.
        double start, step;
    };
    // The unit is again a power of 1000. The cases cover each format with each port count.
    // wide.s1p holds very small numbers: 100 Hz with steps of 40 Hz in GHz is 1e-7 with steps of
    // 4e-8.
    const Case cases[] = {
        {"ri.s1p", TouchstonePorts::One, tfRI, 2, 1, false, 1e6, 2e6},
        {"ma.s1p", TouchstonePorts::One, tfMA, 2, 2, false, 1e6, 2e6},
        {"db.s1p", TouchstonePorts::One, tfDB, 1, 3, false, 1e5, 3e5},
        {"zero.s1p", TouchstonePorts::One, tfRI, 2, 1, true, 10e6, 1e-3},
        {"wide.s1p", TouchstonePorts::One, tfMA, 3, 1, false, 100, 40},
        {"ri.s2p", TouchstonePorts::Two, tfRI, 2, 1, false, 1e6, 2e6},
        {"ma.s2p", TouchstonePorts::Two, tfMA, 3, 2, false, 1e9, 0.1e9},
        {"db.s2p", TouchstonePorts::Two, tfDB, 0, 1, false, 1.3e9, 1e6},
        {"ri.s3p", TouchstonePorts::Three, tfRI, 2, 1, false, 1e6, 2e6},
        {"ma.s3p", TouchstonePorts::Three, tfMA, 1, 1, false, 5e3, 5e3},
        {"db.s3p", TouchstonePorts::Three, tfDB, 2, 3, false, 1e6, 2e6},
    };
    const std::string dir = testenv::MakeTempFolder();
    for (const Case& c : cases) {
        const int n = 30;
        const int ports =
            c.ports == TouchstonePorts::One ? 1 : (c.ports == TouchstonePorts::Two ? 2 : 3);
        const int cols = TouchstoneColumnCount(c.ports);
        std::vector<double> freq;
        for (int p = 0; p < n; ++p)
            freq.push_back(c.start + c.step * p);
        // One vector per S-parameter, each with n points, while the reader returns the values
        // record by record.
        std::vector<std::vector<TComplex>> values(static_cast<size_t>(cols));
        for (int k = 0; k < cols; ++k)
            for (int p = 0; p < n; ++p)
                values[static_cast<size_t>(k)].push_back(Value(k, p));
        TouchstoneLayout l;
        l.Ports = c.ports;
        l.Format = c.format;
        l.Unit = c.unit;
        l.ListType = c.listType;
        l.Comment = "written here";
        if (c.zeroSpan) l.ZeroSpan = ZeroSpanInfo{n, 5, 12e6, 9, 10, 1};
        TouchstoneData d{freq, {}};
        for (const auto& v : values)
            d.Columns.push_back(v);
        WriteTouchstoneFile(dir + c.name, l, d);

        const TouchstoneRead r = ReadTouchstoneFile(dir + c.name, ports, kLimit);
        ASSERT_TRUE(r.ok()) << c.name << ": line " << r.FailLine << " " << r.Reason;
        EXPECT_EQ(r.ListType, c.listType) << c.name;
        EXPECT_TRUE(r.ListTypeKnown) << c.name;
        EXPECT_EQ(r.Header.UnitExp, c.unit) << c.name;
        // Translates the writer's format constants to the reader's codes.
        EXPECT_EQ(r.Header.DataFormat, c.format == tfRI ? 2 : (c.format == tfMA ? 1 : 0)) << c.name;
        ASSERT_EQ(r.PointCount, n) << c.name;
        // The numbers of the file, as the C library reads them: three-port records take
        // three lines.
        std::vector<double> numbers;
        // Joining all rows makes the record length independent of line breaks, so the index
        // arithmetic below is the same for each port count.
        for (const auto& row : testenv::ReadTouchstoneRows(dir + c.name))
            numbers.insert(numbers.end(), row.begin(), row.end());
        ASSERT_EQ(numbers.size(), static_cast<size_t>(n * (1 + 2 * cols))) << c.name;
        // The Hz per unit: unit 2 gives 10^6.
        const double factor = std::pow(10.0, 3 * c.unit);
        for (int p = 0; p < n; ++p) {
            const double* rec = &numbers[static_cast<size_t>(p * (1 + 2 * cols))];
            // Both sides convert the same text with correct rounding, so they must be equal
            // without a tolerance. The comparison with freq further down needs one, because the
            // writer rounds to a limited number of digits.
            EXPECT_EQ(r.FreqWritten[static_cast<size_t>(p)], rec[0]) << c.name << " " << p;
            EXPECT_EQ(r.FreqHz[static_cast<size_t>(p)], rec[0] * factor) << c.name;
            EXPECT_NEAR(r.FreqHz[static_cast<size_t>(p)], freq[static_cast<size_t>(p)],
                        1e-6 * factor)
                << c.name;
            // The writer's two-port columns are S11 S21 S12 S22, the file order.
            for (int k = 0; k < cols; ++k) {
                // Values lie record after record: with 9 columns, point 2 and column 4 is entry
                // 22.
                const TComplex got = r.Values[static_cast<size_t>(p * cols + k)];
                // Only RI files hold the real and imaginary parts themselves. MA and DB values go
                // through a conversion first, so an exact comparison with the text makes no sense
                // there.
                if (c.format == tfRI) {
                    EXPECT_EQ(got.Re, rec[1 + 2 * k]) << c.name;
                    EXPECT_EQ(got.Im, rec[2 + 2 * k]) << c.name;
                }
                const TComplex want = values[static_cast<size_t>(k)][static_cast<size_t>(p)];
                // An error in dB changes the magnitude in proportion to it, so the DB tolerance
                // grows with the value: 3e-7 at magnitude 1. The small constant covers values near
                // zero.
                const double tol =
                    c.format == tfDB ? 2e-7 * std::hypot(want.Re, want.Im) + 1e-7 : 1e-6;
                ExpectNear(got, want, tol, std::string(c.name) + " point " + std::to_string(p));
            }
        }
    }
}

} // namespace
