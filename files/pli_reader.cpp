/*
 * Turns the bytes of a PLI file into S-parameters held in a PliRead. ReadPLIData checks the
 * identifier, then walks three consecutive blocks with one running offset that ReadBlock advances.
 * Conversion starts when all three blocks are accepted and their counts agree: each point is
 * decoded, scaled to 50 ohms and passed through PliYToS. A refusal returns early with Ok still
 * False and the reason in Error, while InfoText may already be filled.
 */
#include "files/pli_reader.h"

#include "core/complex_matrix.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace files {

namespace {

// The offsets follow from the field sizes: 4 + 16 = 20, 20 + 55 = 75, 75 + 20 * 4 = 155, and 155 +
// 20 * 8 = 315, which is kPliBlockHeader.
constexpr size_t kIdOffset = 4;
constexpr size_t kTextOffset = 20;
constexpr size_t kTextLength = 55;
constexpr size_t kIntsOffset = 75;
constexpr size_t kDoublesOffset = 155;

uint64_t BigEndian(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

int32_t Int32At(std::string_view b, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return static_cast<int32_t>(static_cast<uint32_t>(BigEndian(p, 4)));
}

double DoubleAt(std::string_view b, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    const uint64_t bits = BigEndian(p, 8);
    double d;
    // Copying the bits gives the double without reading an integer object through a double
    // pointer, which the language leaves undefined.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

struct Block {
    std::string Text;
    int N = 0;
    double First = 0, Last = 0;
    size_t Points = 0; // offset of the first point
};

// Reads the block at offset `at`; False with the reason in `error`.
bool ReadBlock(std::string_view b, size_t& at, int limit, Block& block, std::string& error) {
    // The subtraction cannot wrap: at starts at 0 and moves only past a block already found to
    // fit.
    if (b.size() - at < kPliBlockHeader) {
        error = "block header cut short";
        return false;
    }
    block.Text.assign(b.substr(at + kTextOffset, kTextLength));
    block.N = Int32At(b, at + kIntsOffset);
    block.First = DoubleAt(b, at + kDoublesOffset);
    block.Last = DoubleAt(b, at + kDoublesOffset + 8);
    // The count is tested before it enters the size: a negative one cast to size_t would become
    // enormous and wrap the sum. With N = 2 the block takes 315 + 32 + 4 = 351 bytes.
    if (block.N < 1 || block.N > limit) {
        error = "point count " + std::to_string(block.N) + " outside 1.." + std::to_string(limit);
        return false;
    }
    const size_t size = kPliBlockHeader + 16 * static_cast<size_t>(block.N) + 4;
    if (b.size() - at < size) {
        error = "block cut short";
        return false;
    }
    block.Points = at + kPliBlockHeader;
    at += size;
    return true;
}

core::TComplex PointAt(std::string_view b, const Block& block, int i) {
    const size_t at = block.Points + 16 * static_cast<size_t>(i);
    return core::Cmplx(DoubleAt(b, at), DoubleAt(b, at + 8));
}

// An admittance in siemens as the admittance normalized to 50 ohms.
core::TComplex Scaled50(const core::TComplex& y) {
    return core::Cmplx(50 * y.Re, 50 * y.Im);
}

} // namespace

bool ReadPLIHeader(std::string_view bytes, std::string& text) {
    if (bytes.size() < kIdOffset + 16 + kTextLength + 80) return false;
    if (bytes.substr(kIdOffset, 3) != "PLI") return false;
    text.assign(bytes.substr(kTextOffset, kTextLength));
    return true;
}

void PliYToS(const core::TComplex& a, const core::TComplex& b, const core::TComplex& d,
             core::TComplex& s11, core::TComplex& s21, core::TComplex& s22) {
    const core::TCMatrix2 y{a, b, b, d};
    core::TCMatrix2 s{};
    core::SYConvert2(y, s);
    s11 = s[0];
    s21 = s[2];
    s22 = s[3];
}

PliRead ReadPLIData(std::string_view bytes, int maxPoints) {
    PliRead r;
    // A maxPoints below 1 gives a limit that no count can meet, so the first block is refused.
    const int limit = std::min(kPliMaxPoints, maxPoints);
    std::string text;
    if (!ReadPLIHeader(bytes, text)) {
        r.Error = "no PLI identifier";
        return r;
    }
    r.InfoText = text;
    Block blocks[3];
    size_t at = 0;
    for (Block& block : blocks) {
        if (!ReadBlock(bytes, at, limit, block, r.Error)) return r;
        r.InfoText = block.Text;
    }
    if (blocks[1].N != blocks[0].N || blocks[2].N != blocks[0].N) {
        r.Error = "blocks of different point counts";
        return r;
    }
    const int n = blocks[0].N;
    r.N = n;
    // The frequencies come from the third block; those of the first two are not compared with
    // them.
    r.FirstFreq = blocks[2].First;
    r.LastFreq = blocks[2].Last;
    r.Fwd.assign(2 * static_cast<size_t>(n), core::TComplex{});
    r.Rev.assign(2 * static_cast<size_t>(n), core::TComplex{});
    for (int i = 0; i < n; ++i) {
        const core::TComplex a = Scaled50(PointAt(bytes, blocks[0], i));
        const core::TComplex b = Scaled50(PointAt(bytes, blocks[1], i));
        const core::TComplex d = Scaled50(PointAt(bytes, blocks[2], i));
        core::TComplex s11, s21, s22;
        PliYToS(a, b, d, s11, s21, s22);
        const size_t k = static_cast<size_t>(i);
        // With N = 3, point 1 puts S11 in Fwd[4], S21 in Fwd[1] and again in Rev[1] as S12, and
        // S22 in Rev[4].
        r.Fwd[static_cast<size_t>(n) + k] = s11;
        r.Fwd[k] = s21;
        r.Rev[k] = s21;
        r.Rev[static_cast<size_t>(n) + k] = s22;
    }
    r.Ok = true;
    return r;
}

} // namespace files
