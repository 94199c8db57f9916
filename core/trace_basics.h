#pragma once
// What the main window's state and the display share about the traces: their number, an array
// with one element per trace, and a colour as the settings files store it.

#include <array>
#include <cstdint>

namespace core {

inline constexpr int kTraceCount = 6;

// A per-trace array, indexed by the trace number 1..6 (element 0 is unused).
template <class T> using PerTrace = std::array<T, kTraceCount + 1>;

// A colour as the settings files store it: $00BBGGRR.
using TColor = uint32_t;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clBlack = 0x000000;

} // namespace core
