#pragma once
// Numbers as text. Every floating-point value the program writes into a text, a log or a
// file is formatted here, with '.' as decimal separator whatever the user's locale.

#include <string>
#include <string_view>

namespace core {

// value with exactly `decimals` digits after the point ("%.Nf"), correctly rounded.
std::string FormatFixed(double value, int decimals);

// text right-aligned in a field of at least `width` characters ("%Ns"); never cut.
std::string PadLeft(std::string_view text, int width);

// FormatFixed right-aligned in a field of `width` ("%W.Df").
std::string FormatFixedWidth(double value, int width, int decimals);

} // namespace core
