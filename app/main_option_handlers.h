#pragma once
// The main window's option handlers (TFormMain methods in main_option_handlers.cpp). Below:
// the data spaces the "=>" button copies from and to.

namespace core {

// "noise" in the source list.
inline constexpr int kMemSourceNoise = -1;

// The data-space block of the source list's item i (S21 .. Mem 4, Cust1..6, s_11..s_33,
// Gate1..6), kMemSourceNoise for "noise", -2 for an index outside the list.
int MemSourceBlock(int i);

// The data-space block of the target list's item j (S21 .. Mem 4, s_11..s_33), or -(k + 1)
// for Plot k + 1 (k = 0..3), or -100 for an index outside the list.
int MemTargetBlock(int j);

} // namespace core
