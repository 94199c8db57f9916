#pragma once
// Text helpers shared by the file readers, the script language and the windows: blank
// normalisers, the tokenisers of text files and scripts, name filters, version texts and the
// reader of number records.
//
// Blanks are the space and the tab character. Texts are UTF-8; case changes touch ASCII
// letters only, so multi-byte characters pass through unchanged.

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace core {

// s without spaces (tabs stay).
std::string RemoveSpaces(std::string_view s);

// s without spaces and tabs.
std::string StripBlanks(std::string_view s);

// Every tab replaced by one space.
std::string TabsToSpaces(std::string_view s);

// s from its first character that is neither space, tab nor character 0.
std::string TrimLeadingBlanks(std::string_view s);

// Every run of spaces reduced to its first space.
std::string CollapseSpaces(std::string_view s);

// s without its leading and trailing spaces and tabs (a view into s).
std::string_view TrimBlanks(std::string_view s);

// TabsToSpaces, CollapseSpaces, then one leading and one trailing space removed; a text of
// blanks only gives the empty text.
std::string NormalizeBlanks(std::string_view s);

// Takes the next token from line. Leading blanks are dropped; a token in double quotes is
// taken up to the closing quote with its case kept and line continues after that quote;
// otherwise the token runs to the next blank, in lower case, and line continues at that
// blank. An empty line gives the empty token. A quote that is never closed takes the rest.
void NextToken(std::string& line, std::string& token);

// As NextToken, but an unquoted token keeps its case.
void NextTokenKeepCase(std::string& line, std::string& token);

// Takes the next ';'-separated field from line. Every blank of line goes first (also inside
// fields). A field in double quotes is taken up to the closing quote without the ';' inside
// it; otherwise the field runs to the next ';', in lower case, where a ';' at the very start
// is passed over (";abc;d" gives "abc", ";;x" the empty field). One ';' after the field is
// removed from line.
void NextSemicolonField(std::string& line, std::string& field);

// Every character other than 0-9, A-Z, a-z and '{' becomes one '_' (a multi-byte character
// counts as one character).
std::string SanitizeName(std::string_view s);

// Removes line ends (CR LF or LF) from the end of s.
void StripTrailingCRLF(std::string& s);

// True when the first character is '-' or a digit and all others are digits ("-" counts,
// the empty text does not).
bool IsIntegerText(std::string_view s);

// The firmware version text of a version word: the low byte (major number), ".", the high
// byte; 0x0305 gives "5.3".
std::string VersionText(uint16_t v);

// Ascii lower case.
std::string LowerCase(std::string_view s);
// Ascii upper case (only a-z change).
std::string UpperCase(std::string_view s);

// Length of the valid UTF-8 sequence starting at s[i] (1 for ASCII), 0 when there is none.
size_t Utf8SequenceLength(std::string_view s, size_t i);

// Older files carry "µ", "·" and "°" as single bytes (0xB5, 0xB7, 0xB0); these become their
// UTF-8 forms. Valid UTF-8 and every other byte pass unchanged.
std::string AcceptLegacyText(std::string_view s);

// Reads one line of a text file without its line end (CR LF or LF), with AcceptLegacyText
// applied. False at the end of the file.
bool ReadTextLine(std::istream& in, std::string& line);

inline constexpr int kNumberListMax = 19;

// Reads the LastIndex + 1 numbers of one record from in, starting at the current line:
// lines that are empty or start with '!' or '[' are skipped first; the numbers are taken with
// NextToken, continuing on the following lines when a line runs out (no comment lines there);
// each may use ',' or '.' as its decimal mark. False at the end of the file, for a token that
// is no number (the numbers read before it stay in values), for a LastIndex outside 0..18, and
// when anything follows the last number on its line. The stream is left after the record's
// last line.
bool NumberListLoad(std::istream& in, std::array<double, kNumberListMax>& values, int lastIndex);

} // namespace core
