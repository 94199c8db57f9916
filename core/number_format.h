#pragma once
// Numbers as text. Every floating-point value the program writes into a text, a log or a
// file is formatted here, with '.' as decimal separator whatever the user's locale.
//
// The forms follow the class library the system's texts and files were defined with:
// - decimals are rounded half away from zero on the exact binary value (2.5 -> "3",
//   0.125 with two decimals -> "0.13"), and a value that rounds to zero loses its minus sign;
// - "%f" without a precision has 2 decimals ("%7f" of 30 is "  30.00");
// - "%e" has 15 significant digits, an upper-case E, the exponent's sign and at least three
//   exponent digits ("1.50000000000000E+003");
// - the plain real of text files is 23 characters: a blank or '-', one digit, the point,
//   14 digits, "E", the exponent's sign and four digits (" 1.50000000000000E+0003");
// - the general number text (FloatToStr) has at most 15 significant digits, no trailing
//   zeros, and the exponent form ("1.5E-6", "1E15") below 0.00001 or beyond 15 digits;
// - not-a-number and infinities are written "NAN", "INF" and "-INF".

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace core {

// The conversion error of the class library: malformed text, or a format that does not fit
// its argument. The message is the one the user sees.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// value with exactly `decimals` digits after the point ("%.Nf").
std::string FormatFixed(double value, int decimals);

// The same text through the value's full decimal expansion: the reference that FormatFixed
// reproduces with integer arithmetic (and falls back on beyond 2^63 or 19 decimals).
std::string FormatFixedExact(double value, int decimals);

// Appends FormatFixedWidth(value, width, decimals) to out without a string of its own (the
// writers of long files).
void AppendFixedWidth(std::string& out, double value, int width, int decimals);

// Room FixedWidthChars needs beyond the field width: sign, 19 integer digits, point and 19
// decimals.
inline constexpr int kFixedCharsRoom = 64;

// FormatFixedWidth's characters written to out, which has room for width + kFixedCharsRoom
// characters; their count. -1, with nothing written, for a value that needs the full
// expansion (not finite, 2^63 or more, more than 19 decimals): use FormatFixedWidth then.
int FixedWidthChars(double value, int width, int decimals, char* out);

// text right-aligned in a field of at least `width` characters ("%Ns"); never cut.
std::string PadLeft(std::string_view text, int width);

// FormatFixed right-aligned in a field of `width` ("%W.Df").
std::string FormatFixedWidth(double value, int width, int decimals);

// "%W.Df" with the class library's default of 2 decimals: FormatF(30, 7) is "  30.00".
std::string FormatF(double value, int width = 0, int decimals = 2);

// "%e": FormatE(1500) is "1.50000000000000E+003"; `digits` significant digits (1..18).
std::string FormatE(double value, int digits = 15);

// The 23-character plain real: PlainReal(1500) is " 1.50000000000000E+0003".
std::string PlainReal(double value);
// PlainReal appended to out, without a string of its own (long files of reals).
void AppendPlainReal(std::string& out, double value);

// The general number text: FloatToStr(0.1 + 0.2) is "0.3", FloatToStr(1e-6) is "1E-6".
std::string FloatToStr(double value);

// General text with `precision` significant digits (1..18): the exponent form is used below
// 0.00001 or when the value needs more than `precision` digits before the point.
std::string FormatGeneral(double value, int precision);

// Reads a number written with '.' (fixed or exponent form, leading and trailing blanks
// allowed, "INF"/"NAN" accepted). False for anything else, `value` unchanged.
bool TryStrToFloat(std::string_view text, double& value);
// As TryStrToFloat, but malformed text raises ConvertError
// ("'<text>' is not a valid floating point value").
double StrToFloat(std::string_view text);

// One argument of Format.
struct FormatArg {
    enum class Kind { Int, Float, Text } kind;
    int64_t i = 0;
    double d = 0;
    std::string_view s;

    template <typename T>
    requires std::is_integral_v<T> FormatArg(T v) : kind(Kind::Int), i(static_cast<int64_t>(v)) {}
    FormatArg(double v) : kind(Kind::Float), d(v) {}
    FormatArg(float v) : kind(Kind::Float), d(v) {}
    FormatArg(long double v) : kind(Kind::Float), d(static_cast<double>(v)) {}
    FormatArg(const char* v) : kind(Kind::Text), s(v) {}
    FormatArg(std::string_view v) : kind(Kind::Text), s(v) {}
    FormatArg(const std::string& v) : kind(Kind::Text), s(v) {}
};

// The class library's Format: "%" ["index:"] ["-"] [width or "*"] ["." precision or "*"] and
// one of d u x (upper-case hex) e f g n m s, "%%" for the percent sign. Floating-point
// precision defaults: 2 decimals for f, n and m, 15 significant digits for e and g. A
// format that does not fit its argument raises ConvertError.
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args);

} // namespace core
