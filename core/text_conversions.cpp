/*
 * Converts edit-field text to integers, filters typed keys and turns bytes into hexadecimal text
 * and back. The functions share no state; malformed text ends in a ConvertError that quotes it,
 * while an unwanted key just becomes 0.
 */
#include "core/text_conversions.h"

#include "core/number_format.h"

#include <charconv>

namespace core {

namespace {

[[noreturn]] void NotAnInteger(std::string_view text) {
    throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// In kind 0 the digits fill all 32 bits, so "FFFFFFFF" gives -1. Text made only of blanks raises
// the error, unlike empty text.
int32_t TextToInt(std::string_view S, int Kind) {
    if (S.empty()) return 0;
    const std::string shown = Kind == 0 ? "$" + std::string(S) : std::string(S);
    std::string_view t = S;
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    if (t.empty()) NotAnInteger(shown);
    if (Kind == 0) {
        // Eight digits fill v exactly, so the loop cannot overflow. Leading zeros count towards
        // the limit.
        if (t.size() > 8) NotAnInteger(shown);
        uint32_t v = 0;
        for (char c : t) {
            const int d = HexDigit(c);
            if (d < 0) NotAnInteger(shown);
            v = v * 16 + static_cast<uint32_t>(d);
        }
        return static_cast<int32_t>(v);
    }
    if (Kind == 1) {
        // from_chars accepts '-' but not '+', so a plus is removed first.
        if (t.front() == '+') t.remove_prefix(1);
        if (t.empty() || t.front() == '+') NotAnInteger(shown);
        int32_t v = 0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        // The end check rejects trailing characters, blanks included.
        if (r.ec != std::errc() || r.ptr != t.data() + t.size()) NotAnInteger(shown);
        return v;
    }
    NotAnInteger(shown);
}

char32_t FilterNumericKey(char32_t Key, int Kind) {
    static constexpr std::string_view kSets[] = {"0123456789abcdefABCDEF", "0123456789",
                                                 "0123456789.eE", "0123456789.eE-"};
    if (Kind < 0 || Kind > 3) return Key;
    if (Key == 13 || Key == 8) return Key;
    // The range test must come before the cast, which would otherwise narrow 0x130 to '0' and let
    // it pass.
    if (Key < 128 && kSets[Kind].find(static_cast<char>(Key)) != std::string_view::npos) return Key;
    return 0;
}

std::string StrToHex(std::string_view S) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string h;
    h.reserve(S.size() * 2);
    // unsigned char keeps the shifted value between 0 and 15 for bytes above 0x7F.
    for (unsigned char c : S) {
        h.push_back(kDigits[c >> 4]);
        h.push_back(kDigits[c & 15]);
    }
    return h;
}

std::string HexToStr(std::string_view H) {
    std::string s;
    s.reserve(H.size() / 2);
    for (size_t i = 0; i + 1 < H.size(); i += 2) {
        const int hi = HexDigit(H[i]);
        const int lo = HexDigit(H[i + 1]);
        if (hi < 0 || lo < 0) NotAnInteger("$" + std::string(H.substr(i, 2)));
        s.push_back(static_cast<char>(hi * 16 + lo));
    }
    return s;
}

} // namespace core
