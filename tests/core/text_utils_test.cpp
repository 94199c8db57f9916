/*
 * Runs tables of literal inputs through the text helpers and compares every result exactly. The
 * tokenizers take a string by reference and cut what they consumed off its front, so each table
 * checks both the piece taken and the rest that the next call would start from. The blank helpers
 * return a new string instead. The readers at the end work on a stream, and there the read
 * position carries the state from one call to the next.
 */
#include "core/text_utils.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace core;

struct TokenCase {
    const char* line;
    const char* token;
    const char* rest;
};

class NextTokenTable : public testing::TestWithParam<TokenCase> {};

TEST_P(NextTokenTable, TakesTokenAndLeavesRest) {
    const TokenCase c = GetParam();
    // NextToken changes its first argument, so the table's literal is copied into a string first.
    std::string line = c.line, token;
    NextToken(line, token);
    EXPECT_EQ(token, c.token);
    EXPECT_EQ(line, c.rest);
}

// Quotes keep case and inner blanks and are dropped themselves, while unquoted text is
// lower-cased. The blank that ends a token stays in the rest: "ABC def" leaves " def". A missing
// closing quote takes everything to the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextTokenTable,
    testing::Values(TokenCase{"\"My File\" rest", "My File", " rest"},
                    TokenCase{"ABC def", "abc", " def"},
                    TokenCase{"  \t\0x", "", ""}, // a character 0 counts as blank
                    TokenCase{"\t  Sweep\t10", "sweep", "\t10"}, TokenCase{"", "", ""},
                    TokenCase{"   ", "", ""}, TokenCase{"\"\" x", "", " x"},
                    TokenCase{"\"open end", "open end", ""}, TokenCase{"last", "last", ""},
                    TokenCase{"Größe X", "größe", " X"})); // only ASCII letters change case

TEST(NextTokenKeepCase, UnquotedTokenKeepsCase) {
    std::string line = "  ABC def", token;
    NextTokenKeepCase(line, token);
    EXPECT_EQ(token, "ABC");
    EXPECT_EQ(line, " def");
    // The rest still begins with the blank that ended the first token. The second call skips it as
    // a leading blank, which is why calls can be chained without trimming in between.
    NextTokenKeepCase(line, token);
    EXPECT_EQ(token, "def");
    EXPECT_EQ(line, "");
}

TEST(NextToken, CharacterZeroIsLeadingBlank) {
    // The explicit length keeps the two zeros in the string. Built from the bare literal it would
    // end at the first zero and be empty.
    std::string line("\0\0Ab c", 6), token;
    NextToken(line, token);
    EXPECT_EQ(token, "ab");
}

struct FieldCase {
    const char* line;
    const char* field;
    const char* rest;
};

class SemicolonFieldTable : public testing::TestWithParam<FieldCase> {};

TEST_P(SemicolonFieldTable, TakesFieldAndLeavesRest) {
    const FieldCase c = GetParam();
    std::string line = c.line, field;
    // Unlike NextToken, this call also removes the separator, so the rest begins with the next
    // field.
    NextSemicolonField(line, field);
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(line, c.rest);
}

// Blanks go from a field even inside quotes, but quotes still protect the case: "A b" gives "ab",
// while the quoted "Keep Case" gives "KeepCase". In ";;x" the first ';' is passed over and the
// second ends an empty field, leaving "x".
INSTANTIATE_TEST_SUITE_P(
    Cases, SemicolonFieldTable,
    testing::Values(FieldCase{";;x", "", "x"}, FieldCase{";abc;d", "abc", "d"},
                    FieldCase{"abc;d", "abc", "d"}, FieldCase{"A b ; C", "ab", "C"},
                    FieldCase{"single", "single", ""}, FieldCase{";", "", ""},
                    FieldCase{"", "", ""}, FieldCase{"\"Keep Case\";next", "KeepCase", "next"},
                    // the ';' inside quotes is left out, and the rest starts after the quote
                    FieldCase{"\"a;b\";c", "ab", "c"}, FieldCase{"\"a;;b\";c;d", "ab", "c;d"},
                    FieldCase{"\"open", "open", ""}));

TEST(NextSemicolonField, WalksAllFields) {
    // After a field one ';' goes, and a ';' starting the next call is passed over: so ";;"
    // between two fields separates them like ";".
    std::string line = "S21 ; \"My Name\" ;; 3.5", field;
    std::vector<std::string> fields;
    // The loop counts to four because an empty field does not prove the end of the line. The
    // fourth call runs on an empty string and must give an empty field again.
    for (int i = 0; i < 4; ++i) {
        NextSemicolonField(line, field);
        fields.push_back(field);
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"s21", "MyName", "3.5", ""}));
    EXPECT_EQ(line, "");
}

struct BlankCase {
    // The helpers under test share this signature, so a single table can hold the function next to
    // its input.
    std::string (*fn)(std::string_view);
    const char* in;
    const char* out;
};

class BlankTable : public testing::TestWithParam<BlankCase> {};

TEST_P(BlankTable, Normalises) {
    const BlankCase c = GetParam();
    // The brackets make leading and trailing blanks visible in a failure message.
    EXPECT_EQ(c.fn(c.in), c.out) << "input [" << c.in << "]";
}

// RemoveSpaces leaves tabs alone, StripBlanks does not. CollapseSpaces shortens the runs on both
// sides of a tab separately, and only NormalizeBlanks also trims the ends. SanitizeName keeps '{'
// but replaces '}', '|' and '~'. The last literal is split because "\xB5F" would be read as one
// hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlankTable,
    testing::Values(BlankCase{RemoveSpaces, " a\t b ", "a\tb"},
                    BlankCase{StripBlanks, " a\t b ", "ab"},
                    BlankCase{TabsToSpaces, "\ta\t\tb", " a  b"},
                    BlankCase{TrimLeadingBlanks, " \t x y ", "x y "},
                    BlankCase{CollapseSpaces, "a   b \t  c", "a b \t c"},
                    BlankCase{NormalizeBlanks, "\t  x", "x"},
                    BlankCase{NormalizeBlanks, " a \t b  ", "a b"},
                    BlankCase{NormalizeBlanks, " \t \t", ""}, BlankCase{NormalizeBlanks, "", ""},
                    BlankCase{SanitizeName, "09.12.2026_13:05:07 123", "09_12_2026_13_05_07_123"},
                    BlankCase{SanitizeName, "a{b}|z~", "a{b__z_"},
                    // one '_' per character, also a multi-byte one
                    BlankCase{SanitizeName, "5µF", "5_F"},
                    BlankCase{SanitizeName,
                              "5\xB5"
                              "F",
                              "5_F"}));

// Repeated line ends all go, but a '\r' in the middle of the text stays.
TEST(StripTrailingCRLF, RemovesLineEndsOnly) {
    struct Case {
        std::string in, out;
    } cases[] = {{"abc\r\n", "abc"}, {"abc\r\n\r\n", "abc"}, {"abc\n", "abc"},
                 {"abc", "abc"},     {"\r\n", ""},           {"ab\rc", "ab\rc"}};
    for (Case& c : cases) {
        std::string s = c.in;
        StripTrailingCRLF(s);
        EXPECT_EQ(s, c.out);
    }
}

// A minus is accepted only in front and a plus not at all. A lone "-" passes, so a true result
// does not promise that there is a digit to convert.
TEST(IsIntegerText, Table) {
    const std::pair<const char*, bool> cases[] = {{"0", true},   {"-12", true}, {"-", true},
                                                  {"", false},   {"1a", false}, {"+1", false},
                                                  {" 1", false}, {"1-", false}, {"1.0", false}};
    for (auto [s, expected] : cases)
        EXPECT_EQ(IsIntegerText(s), expected) << s;
}

// Both bytes are printed in decimal without padding: 0x0A02 has the low byte 2 and the high byte
// 10, which gives "2.10".
TEST(VersionText, LowByteIsMajor) {
    EXPECT_EQ(VersionText(0x0305), "5.3");
    EXPECT_EQ(VersionText(0x0A02), "2.10");
    EXPECT_EQ(VersionText(0xFF00), "0.255");
}

TEST(AcceptLegacyText, SingleByteSignsBecomeUtf8) {
    EXPECT_EQ(AcceptLegacyText("10 \xB5s \xB7 5\xB0"), "10 µs · 5°");
    EXPECT_EQ(AcceptLegacyText("10 µs · 5°"), "10 µs · 5°"); // UTF-8 stays as it is
    EXPECT_EQ(AcceptLegacyText("x\xB5"), "xµ");              // also at the very end
    EXPECT_EQ(AcceptLegacyText("\xFFz"), "\xFFz");           // other bytes pass unchanged
}

TEST(ReadTextLine, AcceptsCrLfAndLf) {
    // The last line has no line end and must still be delivered before the loop stops.
    std::istringstream in("a\r\nb\nc");
    std::string line;
    std::vector<std::string> lines;
    while (ReadTextLine(in, line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c"}));
}

class NumberListLoadTest : public testing::Test {
protected:
    // The tests use indices up to 18, so kNumberListMax must be at least 19.
    std::array<double, kNumberListMax> v{};
};

TEST_F(NumberListLoadTest, SkipsCommentsAndReadsRecordsOverLines) {
    // The last argument of NumberListLoad is the highest index to fill, so 2 asks for three
    // numbers. Comment, section and empty lines are skipped before a record, and "0,5" is read
    // with a decimal comma.
    std::istringstream in("! comment\r\n[Network Data]\r\n\r\n1e6 0,5 -2.5E-1\r\n"
                          "2e6\t0.25\r\n  7\r\n");
    ASSERT_TRUE(NumberListLoad(in, v, 2));
    EXPECT_DOUBLE_EQ(v[0], 1e6);
    EXPECT_DOUBLE_EQ(v[1], 0.5);
    EXPECT_DOUBLE_EQ(v[2], -0.25);
    // The next record runs over two lines.
    ASSERT_TRUE(NumberListLoad(in, v, 2));
    EXPECT_DOUBLE_EQ(v[0], 2e6);
    EXPECT_DOUBLE_EQ(v[1], 0.25);
    EXPECT_DOUBLE_EQ(v[2], 7.0);
    EXPECT_FALSE(NumberListLoad(in, v, 2)); // end of file
}

TEST_F(NumberListLoadTest, RefusesBadRecords) {
    struct Case {
        const char* text;
        int lastIndex;
    } cases[] = {
        {"1 2 3 4\n", 2},      // something follows the last number
        {"1 2 3 ! note\n", 2}, // a trailing comment too
        {"1 x 3\n", 2},        // not a number
        {"1 2\n! c\n3\n", 2},  // no comment line inside a record
        {"1 2\n", 2},          // the file ends inside the record
        {"", 0},               // empty file
        {"1\n", -1},           // no such record length
        {"1\n", 19},
    };
    for (const Case& c : cases) {
        // Every case gets its own stream, so a refused record cannot affect the next one.
        std::istringstream in(c.text);
        EXPECT_FALSE(NumberListLoad(in, v, c.lastIndex)) << c.text;
    }
}

TEST_F(NumberListLoadTest, NumbersBeforeABadTokenStay) {
    std::istringstream in("4 5 bad\n");
    v.fill(0.0);
    // The array is filled while reading, so after a false result it may hold part of the new
    // record. A caller that needs the old values must keep a copy.
    EXPECT_FALSE(NumberListLoad(in, v, 2));
    EXPECT_EQ(v[0], 4.0);
    EXPECT_EQ(v[1], 5.0);
}

TEST_F(NumberListLoadTest, ReadsFullThreePortRecord) {
    std::string text = "1e9";
    // Line breaks come before 1, 7 and 13, so the 19 numbers are spread over four lines: the
    // frequency alone, then three lines of six.
    for (int i = 1; i <= 18; ++i)
        text += (i % 6 == 1 ? "\r\n" : " ") + std::to_string(i);
    text += "\r\n";
    std::istringstream in(text);
    ASSERT_TRUE(NumberListLoad(in, v, 18));
    EXPECT_EQ(v[0], 1e9);
    EXPECT_EQ(v[18], 18.0);
}

} // namespace
