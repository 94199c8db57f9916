#include "core/number_format.h"

#include <charconv>
#include <cmath>

namespace core {

namespace {
// Characters of a UTF-8 text, as a field width counts them.
int CharCount(std::string_view s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
} // namespace

std::string FormatFixed(double value, int decimals) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buf[400];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return {};
    std::string s(buf, ptr);
    // "-0.000" is written without its sign.
    if (s.size() > 1 && s[0] == '-' && s.find_first_of("123456789") == std::string::npos)
        s.erase(0, 1);
    return s;
}

std::string PadLeft(std::string_view text, int width) {
    const int n = CharCount(text);
    std::string out;
    if (n < width) out.assign(static_cast<size_t>(width - n), ' ');
    out.append(text);
    return out;
}

std::string FormatFixedWidth(double value, int width, int decimals) {
    return PadLeft(FormatFixed(value, decimals), width);
}

} // namespace core
