#pragma once
// Conversions between texts and numbers for edit fields and hexadecimal storage, and the key
// filter of numeric edit fields.

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// Kind 0: S is hexadecimal digits (read as "$" + S, up to 8 digits, 32 bits); kind 1: S is a
// decimal 32-bit integer with an optional sign. Leading blanks are allowed. An empty text
// gives 0. Malformed text, a value beyond 32 bits or another kind raises core::ConvertError
// ("'<text>' is not a valid integer value").
int32_t TextToInt(std::string_view S, int Kind);

// The key filter of numeric edit fields: returns Key when it is carriage return (13),
// backspace (8) or a character of the kind's set, else 0 (the key is dropped). Kind 0
// "0123456789abcdefABCDEF", 1 "0123456789", 2 "0123456789.eE", 3 "0123456789.eE-"; other
// kinds let every key through.
char32_t FilterNumericKey(char32_t Key, int Kind);

// Two upper-case hexadecimal digits per byte of S, in order: "AB" gives "4142".
std::string StrToHex(std::string_view S);

// One byte per pair of hexadecimal digits of H; an odd last digit is ignored. A pair that is
// not hexadecimal raises core::ConvertError ("'$<pair>' is not a valid integer value").
std::string HexToStr(std::string_view H);

} // namespace core
