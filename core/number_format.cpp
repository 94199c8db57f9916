#include "core/number_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace core {

namespace {

// Characters of a UTF-8 text, as a field width counts them.
int CharCount(std::string_view s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A finite value as decimal digits: value = ±0.d1d2d3... · 10^exponent, without trailing zeros;
// zero has no digits.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The exact decimal expansion of a finite double.
Decimal ExactDecimal(double v) {
    Decimal r;
    r.negative = std::signbit(v);
    const double a = std::fabs(v);
    if (a == 0) return r;
    // a = m · 2^q with m odd: the expansion has -q digits after the point when q < 0.
    int e2 = 0;
    const double f = std::frexp(a, &e2);
    auto m = static_cast<uint64_t>(std::ldexp(f, 53));
    int q = e2 - 53;
    const int tz = std::countr_zero(m);
    q += tz;
    const int e10 = static_cast<int>(std::floor(std::log10(a)));
    const int significant = e10 + 1 + std::max(-q, 0) + 2;
    char buf[1200];
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific,
                                   std::clamp(significant, 1, 1100));
    std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
    const size_t epos = text.find('e');
    int exp10 = 0;
    std::from_chars(text.data() + epos + 1 + (text[epos + 1] == '+' ? 1 : 0),
                    text.data() + text.size(), exp10);
    for (char c : text.substr(0, epos))
        if (c != '.') r.digits.push_back(c);
    while (!r.digits.empty() && r.digits.back() == '0')
        r.digits.pop_back();
    r.exponent = exp10 + 1;
    return r;
}

// Keeps `keep` significant digits, rounding half away from zero.
void RoundDigits(Decimal& d, int keep) {
    if (static_cast<int>(d.digits.size()) <= keep) return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits.pop_back();
            --i;
        }
        if (i < 0) {
            d.digits = "1";
            ++d.exponent;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

char DigitAt(const Decimal& d, int i) {
    return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0';
}

std::string NonFinite(double value) {
    if (std::isnan(value)) return "NAN";
    return value > 0 ? "INF" : "-INF";
}

// Digits of d in fixed notation with `decimals` digits after the point (d already rounded).
std::string FixedText(const Decimal& d, int decimals) {
    std::string s;
    if (d.negative && !d.digits.empty()) s.push_back('-');
    if (d.exponent <= 0)
        s.push_back('0');
    else
        for (int i = 0; i < d.exponent; ++i)
            s.push_back(DigitAt(d, i));
    if (decimals > 0) {
        s.push_back('.');
        for (int i = 0; i < decimals; ++i)
            s.push_back(DigitAt(d, d.exponent + i));
    }
    return s;
}

std::string ExponentText(int exp, int minDigits, bool plusSign) {
    std::string s;
    if (exp < 0)
        s.push_back('-');
    else if (plusSign)
        s.push_back('+');
    std::string digits = std::to_string(std::abs(exp));
    if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
    return s + digits;
}

// Scientific text with `digits` significant digits, all written.
std::string ScientificText(double value, int digits, int minExpDigits, bool blankForPlus) {
    Decimal d = ExactDecimal(value);
    RoundDigits(d, digits);
    std::string s;
    if (d.negative && !d.digits.empty())
        s.push_back('-');
    else if (blankForPlus)
        s.push_back(' ');
    s.push_back(DigitAt(d, 0));
    if (digits > 1) {
        s.push_back('.');
        for (int i = 1; i < digits; ++i)
            s.push_back(DigitAt(d, i));
    }
    s.push_back('E');
    s += ExponentText(d.digits.empty() ? 0 : d.exponent - 1, minExpDigits, true);
    return s;
}

std::string FormatN(double value, int decimals) {
    std::string s = FormatFixed(value, decimals);
    if (!std::isfinite(value)) return s;
    const size_t start = s[0] == '-' ? 1 : 0;
    size_t end = s.find('.');
    if (end == std::string::npos) end = s.size();
    for (size_t pos = end; pos > start + 3; pos -= 3)
        s.insert(pos - 3, 1, ',');
    return s;
}

std::string Pad(std::string_view text, int width, bool left) {
    const int n = CharCount(text);
    if (n >= width) return std::string(text);
    std::string fill(static_cast<size_t>(width - n), ' ');
    return left ? std::string(text) + fill : fill + std::string(text);
}

// Fixed notation straight from the binary value. A finite double is m·2^e with an integer m
// below 2^53. Below 2^63 its integer part is m shifted right by −e bits, and the fraction
// bits f give the decimals: f·10^decimals shifted by the same count, where the bits shifted
// out decide the rounding exactly (half away from zero: a remainder of at least half rounds
// the magnitude up). With at most 19 decimals f·10^decimals fits in 128 bits. This is the
// rounding of the full decimal expansion, without forming it.
constexpr int kFastFixedDecimals = 19;

constexpr std::array<uint64_t, kFastFixedDecimals + 1> kPowersOf10 = [] {
    std::array<uint64_t, kFastFixedDecimals + 1> p{};
    uint64_t v = 1;
    for (auto& x : p) {
        x = v;
        v *= 10;
    }
    return p;
}();

// The eight decimal digits of v (below 10^8) as eight characters, the first in the lowest
// byte: two groups of four, each split into two pairs, each pair into two digits, every
// split done for all groups at once in the lanes of one word.
inline uint64_t EightDigits(uint64_t v) {
    const uint64_t fours = v / 10000 | (v % 10000) << 32;
    const uint64_t hundreds = (fours * 10486 >> 20) & 0x0000007F0000007Fu; // each lane / 100
    const uint64_t pairs = hundreds | (fours - hundreds * 100) << 16;
    const uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000Fu; // each lane / 10
    const uint64_t digits = tens | (pairs - tens * 10) << 8;
    return digits + 0x3030303030303030u;
}

// The `count` last decimal digits of v into out[0 .. count − 1]; up to 8 bytes beyond may be
// overwritten.
inline void WriteDigits(uint64_t v, int count, char* out) {
    if (count > 8) {
        const uint64_t low = v % 100000000;
        WriteDigits(v / 100000000, count - 8, out);
        WriteDigits(low, 8, out + count - 8);
        return;
    }
    if (count <= 0) return;
    if (count == 1) { // the integer part of most measured values
        out[0] = static_cast<char>('0' + v % 10);
        return;
    }
    const uint64_t digits = EightDigits(v % 100000000) >> (8 * (8 - count));
    std::memcpy(out, &digits, sizeof digits);
}

int DigitCount(uint64_t v) {
    int n = 1;
    while (n < 20 && v >= kPowersOf10[static_cast<size_t>(n)])
        ++n;
    return n;
}

// FormatFixedWidth's characters into out; their count, or -1 (nothing written) where the
// value lies outside the fast range and needs the full expansion.
int FixedChars(double value, int width, int decimals, char* out) {
    decimals = std::max(decimals, 0);
    if (!(std::fabs(value) < 0x1p63) || decimals > kFastFixedDecimals) return -1; // NaN too
    const auto bits = std::bit_cast<uint64_t>(value);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t m = biased == 0 ? fraction : fraction | (uint64_t{1} << 52);
    const int e = biased == 0 ? -1074 : biased - 1075;
    const uint64_t scale = kPowersOf10[static_cast<size_t>(decimals)];

    uint64_t whole = 0, part = 0; // |value| = whole + part / scale after rounding
    if (e >= 0) {
        whole = m << e; // e <= 10 below 2^63
    } else {
        const int s = -e;
        uint64_t f = m; // the fraction bits: f / 2^s
        if (s < 64) {
            whole = m >> s;
            f = m & ((uint64_t{1} << s) - 1);
        }
        if (s < 128) {
            using u128 = unsigned __int128;
            const u128 product = static_cast<u128>(f) * scale; // below 2^117
            // The bits shifted out are at least half when the highest of them is set.
            const u128 withHalf = product >> (s - 1);
            part = static_cast<uint64_t>(withHalf >> 1);
            // Without branches: the rounding of measured values is a coin toss.
            part += static_cast<uint64_t>(withHalf) & 1;
            const auto carry = static_cast<uint64_t>(part == scale);
            whole += carry;
            part -= carry * scale;
        } // else: below half a unit of the last decimal
    }

    const bool minus = std::signbit(value) && (whole | part) != 0;
    const int wholeDigits = DigitCount(whole);
    const int length = static_cast<int>(minus) + wholeDigits + (decimals > 0 ? decimals + 1 : 0);
    const int pad = std::max(width - length, 0);
    char* p = out;
    if (pad <= 16)
        std::memcpy(p, "                ", 16); // room: width + kFixedCharsRoom
    else
        std::memset(p, ' ', static_cast<size_t>(pad));
    p += pad;
    if (minus) *p++ = '-';
    WriteDigits(whole, wholeDigits, p);
    p += wholeDigits;
    if (decimals > 0) {
        *p++ = '.';
        WriteDigits(part, decimals, p);
    }
    return pad + length;
}

[[noreturn]] void FormatMismatch(std::string_view fmt) {
    throw ConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

} // namespace

std::string FormatFixedExact(double value, int decimals) {
    if (!std::isfinite(value)) return NonFinite(value);
    decimals = std::clamp(decimals, 0, 400);
    Decimal d = ExactDecimal(value);
    RoundDigits(d, d.exponent + decimals);
    return FixedText(d, decimals);
}

std::string FormatFixed(double value, int decimals) {
    char buf[kFixedCharsRoom];
    const int n = FixedChars(value, 0, decimals, buf);
    if (n < 0) return FormatFixedExact(value, decimals);
    return std::string(buf, static_cast<size_t>(n));
}

int FixedWidthChars(double value, int width, int decimals, char* out) {
    return FixedChars(value, width, decimals, out);
}

void AppendFixedWidth(std::string& out, double value, int width, int decimals) {
    char buf[2 * kFixedCharsRoom];
    const int n = width <= kFixedCharsRoom ? FixedChars(value, width, decimals, buf) : -1;
    if (n < 0)
        out += FormatFixedWidth(value, width, decimals);
    else
        out.append(buf, static_cast<size_t>(n));
}

std::string PadLeft(std::string_view text, int width) {
    return Pad(text, width, false);
}

std::string FormatFixedWidth(double value, int width, int decimals) {
    return PadLeft(FormatFixed(value, decimals), width);
}

std::string FormatF(double value, int width, int decimals) {
    return FormatFixedWidth(value, width, decimals);
}

std::string FormatE(double value, int digits) {
    if (!std::isfinite(value)) return NonFinite(value);
    return ScientificText(value, std::clamp(digits, 1, 18), 3, false);
}

namespace {

// PlainReal from the shortest text that reads back as the value. For a normal double that text
// lies within half a unit in the last place of the exact value, far closer than half a step of
// 15 digits, so rounding its digits to 15 gives the exact value's digits, unless the text
// itself ends in a 5 right after the fifteenth digit: the exact value may then lie on either
// side of that tie (or on it, rounded half up): 17 digits or the exact path decide. False
// where the exact path must decide, and for subnormal values, whose shortest text is too
// coarse.
bool FastPlainReal(double value, char* out) {
    const double a = std::fabs(value);
    if (a == 0) {
        std::memcpy(out, " 0.00000000000000E+0000", 23);
        return true;
    }
    if (a < std::numeric_limits<double>::min()) return false;
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    if (r.ec != std::errc()) return false;
    // buf: d[.ddd...]e+XX, at most 17 digits
    char d[17];
    int n = 0;
    const char* p = buf;
    d[n++] = *p++;
    if (*p == '.')
        for (++p; *p != 'e' && n < 17; ++p)
            d[n++] = *p;
    if (*p != 'e') return false;
    int exponent = 0;
    for (const char* q = p + 2; q < r.ptr; ++q)
        exponent = exponent * 10 + (*q - '0');
    if (p[1] == '-') exponent = -exponent;
    if (n > 15) {
        // The shortest text ends in no 0, so a 5 followed by more digits lies above the tie.
        bool up = d[15] >= '5';
        if (d[15] == '5' && n == 16) {
            // The text is the tie itself: 17 correctly rounded digits tell the side of the
            // value, unless they end in "50" (or do not share the first 15 digits).
            char b[40];
            const auto r17 = std::to_chars(b, b + sizeof b, a, std::chars_format::scientific, 16);
            if (r17.ec != std::errc() || b[0] != d[0] || std::memcmp(b + 2, d + 1, 14) != 0)
                return false;
            if (b[16] == '5' && b[17] != '0')
                up = true;
            else if (b[16] == '4')
                up = false;
            else
                return false;
        }
        n = 15;
        if (up) {
            int i = 14;
            while (i >= 0 && d[i] == '9')
                d[i--] = '0';
            if (i >= 0) {
                ++d[i];
            } else {
                d[0] = '1';
                ++exponent;
            }
        }
    }
    std::memset(d + n, '0', static_cast<size_t>(15 - n));
    out[0] = value < 0 ? '-' : ' ';
    out[1] = d[0];
    out[2] = '.';
    std::memcpy(out + 3, d + 1, 14);
    out[17] = 'E';
    out[18] = exponent < 0 ? '-' : '+';
    unsigned e = static_cast<unsigned>(std::abs(exponent));
    for (int i = 22; i >= 19; --i, e /= 10)
        out[i] = static_cast<char>('0' + e % 10);
    return true;
}

} // namespace

void AppendPlainReal(std::string& out, double value) {
    char buf[23];
    if (std::isfinite(value) && FastPlainReal(value, buf))
        out.append(buf, sizeof buf);
    else
        out += PlainReal(value);
}

std::string PlainReal(double value) {
    if (std::isnan(value)) return PadLeft("Nan", 23);
    if (std::isinf(value)) return PadLeft(value > 0 ? "+Inf" : "-Inf", 23);
    char buf[23];
    if (FastPlainReal(value, buf)) return std::string(buf, sizeof buf);
    return ScientificText(value, 15, 4, true);
}

std::string FormatGeneral(double value, int precision) {
    if (!std::isfinite(value)) return NonFinite(value);
    precision = std::clamp(precision, 1, 18);
    Decimal d = ExactDecimal(value);
    RoundDigits(d, precision);
    if (d.digits.empty()) return "0";
    std::string s;
    if (d.negative) s.push_back('-');
    const int n = static_cast<int>(d.digits.size());
    if (d.exponent < -4 || d.exponent > precision) {
        s.push_back(d.digits[0]);
        if (n > 1) {
            s.push_back('.');
            s.append(d.digits, 1, std::string::npos);
        }
        s.push_back('E');
        s += ExponentText(d.exponent - 1, 0, false);
        return s;
    }
    if (d.exponent <= 0) {
        s += "0.";
        s.append(static_cast<size_t>(-d.exponent), '0');
        s += d.digits;
    } else {
        for (int i = 0; i < d.exponent; ++i)
            s.push_back(DigitAt(d, i));
        if (n > d.exponent) {
            s.push_back('.');
            s.append(d.digits, static_cast<size_t>(d.exponent), std::string::npos);
        }
    }
    return s;
}

std::string FloatToStr(double value) {
    return FormatGeneral(value, 15);
}

bool TryStrToFloat(std::string_view text, double& value) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    // letters other than an exponent are only accepted as the words INF and NAN
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    double v = 0;
    if (lower == "inf" || lower == "infinity") {
        v = HUGE_VAL;
    } else if (lower == "nan") {
        v = std::nan("");
    } else {
        if (lower.find_first_not_of("0123456789.e+-") != std::string::npos) return false;
        // Read in extended precision: a value written with 15 digits at the edge of the
        // double range ("1.79769313486232E+308") lies just beyond it and is read as the
        // largest double; a value below the range reads as 0 or the nearest subnormal.
        long double x = 0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), x);
        if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
        constexpr long double kMax = std::numeric_limits<double>::max();
        if (x > kMax) {
            if (x > kMax * (1 + 1e-14L)) return false;
            x = kMax;
        }
        v = static_cast<double>(x);
    }
    value = negative ? -v : v;
    return true;
}

double StrToFloat(std::string_view text) {
    double v = 0;
    if (!TryStrToFloat(text, v))
        throw ConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return v;
}

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
    std::vector<FormatArg> list(args);
    size_t next = 0;
    std::string out;
    size_t i = 0;
    auto takeArg = [&](std::string_view spec) -> const FormatArg& {
        if (next >= list.size()) FormatMismatch(spec);
        return list[next++];
    };
    while (i < fmt.size()) {
        const char c = fmt[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        const size_t start = i++;
        if (i < fmt.size() && fmt[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        auto readNumber = [&](std::string_view spec) -> int {
            if (i < fmt.size() && fmt[i] == '*') {
                ++i;
                const FormatArg& a = takeArg(spec);
                if (a.kind != FormatArg::Kind::Int) FormatMismatch(spec);
                return static_cast<int>(std::clamp<int64_t>(a.i, -1000000, 1000000));
            }
            int n = -1;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
                n = (n < 0 ? 0 : n) * 10 + (fmt[i] - '0');
                if (n > 1000000) n = 1000000;
                ++i;
            }
            return n;
        };
        std::string_view rest = fmt.substr(start);
        // optional argument index "n:"
        {
            size_t j = i;
            while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9')
                ++j;
            if (j > i && j < fmt.size() && fmt[j] == ':') {
                int idx = 0;
                std::from_chars(fmt.data() + i, fmt.data() + j, idx);
                next = static_cast<size_t>(idx);
                i = j + 1;
            }
        }
        bool left = false;
        if (i < fmt.size() && fmt[i] == '-') {
            left = true;
            ++i;
        }
        int width = readNumber(rest);
        if (width < 0) {
            if (width != -1) left = true;
            width = width == -1 ? 0 : -width;
        }
        int precision = -1;
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            precision = std::max(readNumber(rest), 0);
        }
        if (i >= fmt.size()) FormatMismatch(rest);
        const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[i])));
        const std::string_view spec = fmt.substr(start, i + 1 - start);
        ++i;
        const FormatArg& a = takeArg(spec);
        std::string text;
        switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            if (a.kind != FormatArg::Kind::Int) FormatMismatch(spec);
            int64_t v = a.i;
            bool neg = false;
            std::string digits;
            if (type == 'x') {
                char buf[32];
                const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(v), 16);
                digits.assign(buf, r.ptr);
                for (char& ch : digits)
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            } else if (type == 'u') {
                digits = std::to_string(static_cast<uint32_t>(v));
            } else {
                neg = v < 0;
                digits = std::to_string(v);
                if (neg) digits.erase(0, 1);
            }
            if (precision > static_cast<int>(digits.size()))
                digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
            text = (neg ? "-" : "") + digits;
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            if (a.kind != FormatArg::Kind::Float) FormatMismatch(spec);
            if (type == 'e')
                text = FormatE(a.d, precision < 0 ? 15 : std::max(precision, 1));
            else if (type == 'g')
                text = FormatGeneral(a.d, precision < 0 ? 15 : std::max(precision, 1));
            else if (type == 'n')
                text = FormatN(a.d, precision < 0 ? 2 : precision);
            else
                text = FormatFixed(a.d, precision < 0 ? 2 : precision);
            break;
        }
        case 's': {
            if (a.kind != FormatArg::Kind::Text) FormatMismatch(spec);
            text = std::string(a.s);
            if (precision >= 0 && static_cast<int>(text.size()) > precision)
                text.resize(static_cast<size_t>(precision));
            break;
        }
        default:
            FormatMismatch(spec);
        }
        out += Pad(text, width, left);
    }
    return out;
}

} // namespace core
