/*
 * Cleans up and splits text lines, and loads lists of numbers from a stream. The token functions
 * consume their line argument: each call cuts one piece off the front and leaves the rest for the
 * next call. NumberListLoad() joins the parts: ReadTextLine() delivers a line without its line
 * end, NextToken() splits it, and the settings parser converts each token. Case changes touch
 * ASCII letters only, so UTF-8 sequences pass through intact.
 */
#include "core/text_utils.h"

#include "core/settings_file.h"

#include <algorithm>

namespace core {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsNameChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= '{');
}

// A quoted token keeps its blanks and case whatever lower says: from "A b" C with the quotes
// around A b, the token is A b and the line keeps the blank and C. A missing closing quote takes
// the rest of the line. An empty token is also how callers learn that the line is used up.
void TakeToken(std::string& line, std::string& token, bool lower) {
    line = TrimLeadingBlanks(line);
    token.clear();
    if (line.empty()) return;
    if (line[0] == '"') {
        const size_t close = line.find('"', 1);
        if (close == std::string::npos) {
            token = line.substr(1);
            line.clear();
        } else {
            token = line.substr(1, close - 1);
            line.erase(0, close + 1);
        }
        return;
    }
    size_t end = 0;
    while (end < line.size() && !IsBlank(line[end]))
        ++end;
    token = line.substr(0, end);
    if (lower) token = LowerCase(token);
    line.erase(0, end);
}

} // namespace

std::string RemoveSpaces(std::string_view s) {
    std::string r;
    for (char c : s)
        if (c != ' ') r.push_back(c);
    return r;
}

std::string StripBlanks(std::string_view s) {
    std::string r;
    for (char c : s)
        if (!IsBlank(c)) r.push_back(c);
    return r;
}

std::string TabsToSpaces(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c == '\t') c = ' ';
    return r;
}

// Also skips zero bytes, which TrimBlanks() does not.
std::string TrimLeadingBlanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (IsBlank(s[i]) || s[i] == '\0'))
        ++i;
    return std::string(s.substr(i));
}

std::string CollapseSpaces(std::string_view s) {
    std::string r;
    for (char c : s)
        if (c != ' ' || r.empty() || r.back() != ' ') r.push_back(c);
    return r;
}

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Tabs must become spaces first, because CollapseSpaces() joins only spaces. After it at most one
// space is left at each end, so removing one is enough: "\t a  b " becomes "a b".
std::string NormalizeBlanks(std::string_view s) {
    std::string r = CollapseSpaces(TabsToSpaces(s));
    if (!r.empty() && r.front() == ' ') r.erase(0, 1);
    if (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

void NextToken(std::string& line, std::string& token) {
    TakeToken(line, token, true);
}

void NextTokenKeepCase(std::string& line, std::string& token) {
    TakeToken(line, token, false);
}

// Blanks are removed from the whole line first, also inside quotes. Unquoted fields are put in
// lower case, quoted ones keep theirs: "A b;C" gives "ab" and leaves "C".
void NextSemicolonField(std::string& line, std::string& field) {
    line = StripBlanks(line);
    field.clear();
    if (line.empty()) return;
    if (line[0] == '"') {
        // The rest of the line starts after the closing quote, also when the field held
        // a ';' that is left out of it.
        size_t close = line.find('"', 1);
        if (close == std::string::npos) close = line.size();
        for (size_t i = 1; i < close; ++i)
            if (line[i] != ';') field.push_back(line[i]);
        line.erase(0, std::min(close + 1, line.size()));
    } else {
        // The search starts at 1 so that a leading ';' is skipped as part of this field. With
        // "A;;B" the first call leaves ";B" and the second gives "b".
        size_t end = line.find(';', 1);
        if (end == std::string::npos) end = line.size();
        const size_t start = line[0] == ';' ? 1 : 0;
        field = LowerCase(std::string_view(line).substr(start, end - start));
        line.erase(0, end);
    }
    if (!line.empty() && line[0] == ';') line.erase(0, 1);
}

std::string SanitizeName(std::string_view s) {
    std::string r;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (IsNameChar(c)) {
            r.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        r.push_back('_');
        const size_t n = Utf8SequenceLength(s, i);
        // A whole UTF-8 character becomes a single '_'. The length is 0 for a malformed byte, so a
        // step of 1 is needed for the loop to move on.
        i += n ? n : 1;
    }
    return r;
}

// Removes all line ends at the back, so "a\r\n\n" becomes "a". A CR goes only together with the LF
// behind it.
void StripTrailingCRLF(std::string& s) {
    while (!s.empty() && s.back() == '\n') {
        s.pop_back();
        if (!s.empty() && s.back() == '\r') s.pop_back();
    }
}

// Checks the form only: a leading '+' is refused, and digits beyond the range of an int still
// pass.
bool IsIntegerText(std::string_view s) {
    if (s.empty()) return false;
    if (s[0] != '-' && (s[0] < '0' || s[0] > '9')) return false;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The low byte is the first number: 0x0201 gives "1.2".
std::string VersionText(uint16_t v) {
    return std::to_string(v & 0xFF) + "." + std::to_string(v >> 8);
}

// i must be less than the size of s. The result is 0 when no well-formed sequence starts at i;
// callers then treat that byte on its own.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n;
    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms; lead bytes above
    // 0xF4 would lie beyond the Unicode range.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    else
        return 0;
    // Must precede the loop, which would otherwise read past the end when a sequence is cut short.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = AsciiLower(c);
    return r;
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string AcceptLegacyText(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8SequenceLength(s, i);
        // Valid sequences are copied first, so a 0xB5 that already follows 0xC2 does not get a
        // second prefix.
        if (n) {
            r.append(s.substr(i, n));
            i += n;
            continue;
        }
        const auto c = static_cast<unsigned char>(s[i]);
        // These single Latin-1 bytes (micro sign, middle dot, degree sign) become UTF-8 by putting
        // 0xC2 in front. Other malformed bytes are kept unchanged.
        if (c == 0xB5 || c == 0xB7 || c == 0xB0) {
            r.push_back(static_cast<char>(0xC2));
            r.push_back(static_cast<char>(c));
        } else {
            r.push_back(static_cast<char>(c));
        }
        ++i;
    }
    return r;
}

bool ReadTextLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = AcceptLegacyText(line);
    return true;
}

// Fills slots 0 to lastIndex with numbers that may be spread over several lines, and leaves later
// slots alone. On failure the slots already read keep their new values.
bool NumberListLoad(std::istream& in, std::array<double, kNumberListMax>& values, int lastIndex) {
    if (lastIndex < 0 || lastIndex >= kNumberListMax) return false;
    std::string line;
    do {
        // Comment and header lines are skipped only before the first number; later on, such a line
        // fails as a number.
        if (!ReadTextLine(in, line)) return false;
    } while (line.empty() || line[0] == '!' || line[0] == '[');

    std::string token, number;
    for (int i = 0; i <= lastIndex; ++i) {
        NextToken(line, token);
        // Moves on to the next line once the current one is used up, passing over blank lines.
        while (token.empty()) {
            if (!ReadTextLine(in, line)) return false;
            NextToken(line, token);
        }
        NormalizeDecimal(token, number);
        double x = 0.0;
        if (!ParseKeyFloat(number, x)) return false;
        values[static_cast<size_t>(i)] = x;
    }
    // Nothing may follow the last number on its line: "1 2 3" with lastIndex 1 stores 1 and 2 but
    // returns false.
    NextToken(line, token);
    return token.empty();
}

} // namespace core
