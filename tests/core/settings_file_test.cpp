/*
 * Checks the reading side of the settings file: parsing single values, finding keys in an open
 * file and exchanging decimal separators. A reader keeps its position, so a lookup continues
 * behind the last hit, wraps around once and is back at the top after a miss. The order of the
 * lookups in a test is therefore part of what it checks. Failed reads of keys leave the caller's
 * variable as it was.
 */
#include "core/program_state.h"
#include "core/settings_file.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace core;

// The expected number counts even where ok is false, because the integer parser also stores a
// value when it fails.
struct IntCase {
    const char* text;
    int expected;
    bool ok;
};

// On failure the parser leaves the digits read so far, without their sign: "-5a" gives 5, and
// 2147483648 gives 214748364, the value before the digit that would overflow. A leading blank is
// accepted, a trailing one is not. The prefixes $, x and 0x select hexadecimal, where $FFFFFFFF
// fills all 32 bits and is -1.
TEST(SettingsFile, IntegerParse) {
    const IntCase cases[] = {
        {"1500", 1500, true},
        {"-12", -12, true},
        {"  +7", 7, true},
        {"$1F", 31, true},
        {"x1f", 31, true},
        {"0X10", 16, true},
        {"1 ", 1, false},
        {"-5a", 5, false},
        {"", 0, false},
        {"-", 0, false},
        {"2147483647", 2147483647, true},
        {"-2147483648", -2147483647 - 1, true},
        {"2147483648", 214748364, false},
        {"0", 0, true},
        {"$FFFFFFFF", -1, true},
        {"42", 42, true},
        {"0x10", 16, true},
        {"x10", 16, true},
        {"12 ", 12, false},
    };
    for (const auto& c : cases) {
        // A value that no case expects, so a parser that stores nothing is noticed, even for the
        // empty text, which must give 0.
        int n = -999;
        EXPECT_EQ(ParseKeyInteger(c.text, n), c.ok) << c.text;
        EXPECT_EQ(n, c.expected) << c.text;
    }
}

// Too small a number is accepted as 0, too large a one is refused. The exception is the largest
// double rounded to 15 digits: it lies slightly above the range and is read as the largest double,
// while 1.7976931348624E+308 is refused.
TEST(SettingsFile, FloatParse) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {" 1.50000000000000E+0000", true, 1.5},
        {" 1.50000000000000E+0003", true, 1500.0},
        {"1.5e0", true, 1.5},
        {"-2.50000000000000E-001", true, -0.25},
        {"1500.00", true, 1500.0},
        {" 3 ", true, 3.0},
        {"1,5", false, 0},
        {"abc", false, 0},
        {"1.2.3", false, 0},
        {"1e", false, 0},
        {"", false, 0},
        {"1e-400", true, 0.0},
        {"1e400", false, 0},
        // Found by fuzzing: the largest double, written by the writers with 15 digits, did not
        // read back, so a file the program had written was refused at the next start.
        {" 1.79769313486232E+0308", true, std::numeric_limits<double>::max()},
        {"-1.79769313486232E+308", true, -std::numeric_limits<double>::max()},
        {"1.7976931348624E+308", false, 0},
        {"0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
         true, 0.0},
    };
    for (const auto& c : cases) {
        // Unlike the integer parser, this one must leave the variable alone on failure, so 42 has
        // to survive there.
        double x = 42.0;
        EXPECT_EQ(ParseKeyFloat(c.text, x), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(x, c.ok ? c.value : 42.0) << c.text;
    }
}

class SettingsReaderTest : public testing::Test {
protected:
    // Each test gets its own fixture object and so its own folder; the file itself exists only
    // once a test writes it.
    std::string path = testenv::MakeTempFolder() + "t.ini";
};

TEST_F(SettingsReaderTest, KeysInWriterOrderAndWrapAround) {
    // Both line ends occur, and the last line has none. "Atten=" and "BufferSize=" stand behind
    // other characters, so a key is found anywhere in a line, not just at its start.
    testenv::WriteFile(path, "ExtendBackColor=1\r\nBackColor=2\r\nnoise Atten=1\r\n"
                             "NormBufferSize=4096\nLast=9");
    SettingsReader f;
    ASSERT_TRUE(OpenTextForRead(f, path));
    int n = 0;
    // A key contained in a longer key matches the longer key's line when met first.
    EXPECT_TRUE(ReadKeyInteger(f, "BackColor=", n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(ReadKeyInteger(f, "BackColor=", n));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(ReadKeyInteger(f, "Atten=", n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(ReadKeyInteger(f, "BufferSize=", n));
    EXPECT_EQ(n, 4096);
    // The last line without a line end, then a key behind the current position.
    EXPECT_TRUE(ReadKeyInteger(f, "Last=", n));
    EXPECT_EQ(n, 9);
    EXPECT_TRUE(ReadKeyInteger(f, "ExtendBackColor=", n));
    EXPECT_EQ(n, 1);
    std::string s = "unchanged";
    EXPECT_FALSE(ReadKeyString(f, "Missing=", s));
    EXPECT_EQ(s, "unchanged");
    // After a miss the file is at its top again.
    EXPECT_TRUE(ReadKeyString(f, "BackColor=", s));
    EXPECT_EQ(s, "1");
}

TEST_F(SettingsReaderTest, ValuesAreNotTrimmedAndMalformedRealsKeepTheirVariable) {
    // Blanks around a text value are kept, and a comma is not accepted as the decimal separator of
    // a real.
    testenv::WriteFile(path, "Name=  two words \r\nX=1,5\r\nY= 1.50000000000000E+0000\r\n");
    SettingsReader f;
    ASSERT_TRUE(OpenTextForRead(f, path));
    std::string s;
    EXPECT_TRUE(ReadKeyString(f, "Name=", s));
    EXPECT_EQ(s, "  two words ");
    double x = 7;
    EXPECT_FALSE(ReadKeyFloat(f, "X=", x));
    EXPECT_EQ(x, 7);
    EXPECT_TRUE(ReadKeyFloat(f, "Y=", x));
    EXPECT_EQ(x, 1.5);
}

TEST_F(SettingsReaderTest, MissingFile) {
    SettingsReader f;
    EXPECT_FALSE(FileExistsByOpen(""));
    EXPECT_FALSE(FileExistsByOpen(path));
    EXPECT_FALSE(OpenTextForRead(f, path));
    int n = 3;
    // A reader that was never opened reports a miss and does not touch n.
    EXPECT_FALSE(ReadKeyInteger(f, "A=", n));
    EXPECT_EQ(n, 3);
}

TEST(SettingsFile, DecimalSeparators) {
    std::string r;
    // Each comma becomes a point, but points already there stay, so a number with thousands
    // separators does not become a valid one.
    NormalizeDecimal("1.234,5", r);
    EXPECT_EQ(r, "1.234.5");
    NormalizeDecimal("3.5", r);
    EXPECT_EQ(r, "3.5");
    NormalizeDecimal("3,5", r);
    EXPECT_EQ(r, "3.5");
    program().SystemDecimalSeparator = ',';
    LocalizeDecimal("1.5.5", r);
    // Only the first point is exchanged.
    EXPECT_EQ(r, "1,5.5");
    LocalizeDecimal("15", r);
    EXPECT_EQ(r, "15");
    // The separator is global, so it must be set back or later tests would write commas.
    program().SystemDecimalSeparator = '.';
}

} // namespace
