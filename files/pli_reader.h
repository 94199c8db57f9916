#pragma once
// The PLI reader: a big-endian binary two-port file of admittances (siemens) with frequencies
// in megahertz, read into S-parameters referred to 50 ohms. Pure: reading changes nothing in
// the program.
//
// A file is a sequence of blocks: 4 bytes, a 16-byte identifier (the first block's begins
// "PLI"), a 55-character text, 20 big-endian 32-bit integers (0: the point count N), 20
// big-endian doubles (0: the first frequency, 1: the last, MHz), N points of two big-endian
// doubles (real, imaginary), 4 closing bytes. Three blocks are read: Y11, Y21 (also Y12, the
// two-port is taken as reciprocal), Y22. Every field is assembled byte by byte.

#include "core/complex.h"

#include <string>
#include <string_view>
#include <vector>

namespace files {

// The largest block the reader takes.
inline constexpr int kPliMaxPoints = 65000;
// Bytes of a block before its points.
inline constexpr size_t kPliBlockHeader = 315;

struct PliRead {
    bool Ok = false;
    std::string Error;    // why the file was refused (debug log)
    std::string InfoText; // the text of the last block read
    int N = 0;
    double FirstFreq = 0, LastFreq = 0; // MHz
    // The two-port buffer's layout: Fwd [0..N-1] S21, [N..2N-1] S11; Rev [0..N-1] S12,
    // [N..2N-1] S22.
    core::TComplexArray Fwd, Rev;
};

// The header check: True when the bytes hold a block header whose identifier begins with
// "PLI"; text := its 55-character text.
bool ReadPLIHeader(std::string_view bytes, std::string& text);

// Reads the three blocks with at most the smaller of kPliMaxPoints and maxPoints points each.
// Refused (Ok False, nothing converted): a count below 1 or above the limit, a block cut
// short, or blocks whose counts differ.
PliRead ReadPLIData(std::string_view bytes, int maxPoints);

// S of the symmetric normalized admittance matrix [[a, b], [b, d]]: S = (I + y)^-1 (I - y).
void PliYToS(const core::TComplex& a, const core::TComplex& b, const core::TComplex& d,
             core::TComplex& s11, core::TComplex& s21, core::TComplex& s22);

} // namespace files
