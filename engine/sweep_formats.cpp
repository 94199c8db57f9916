/*
 * Turns the numbers of a sweep into the little-endian byte arrays sent to the instrument.
 * Frequency words are computed in long double, made an integer by RoundWord or TruncWord, and
 * stored by PutLE, which keeps the low bytes. Values that cannot be formed leave through
 * core::RaiseFpError, whereas EncodeSegment answers false for a record it refuses. No state is
 * kept between calls, so the encoders can run in any order.
 */
#include "engine/sweep_formats.h"

#include "core/fp_error.h"

#include <cmath>
#include <limits>

namespace engine {

namespace {

using LD = long double;

constexpr LD kTwo32 = 4294967296.0L;
constexpr LD kTwo40 = 1099511627776.0L;
constexpr LD kTwo48 = 281474976710656.0L;
constexpr LD kTwo63 = 9223372036854775808.0L;
constexpr uint64_t kMask48 = (uint64_t(1) << 48) - 1;

// Half to even into 64 bits; beyond the range (or not a number) is an invalid operation.
int64_t RoundWord(LD v) {
    // Written as a negated "less than" so that NaN, which fails every comparison, is caught as
    // well.
    if (!(std::fabs(v) < kTwo63)) core::RaiseFpError(core::FpFault::InvalidOperation);
    const LD r = std::rint(v); // the rounding mode is never changed: half to even
    // Rounding can reach the limit: with a 64-bit mantissa, 2^63 - 0.5 passes the first check and
    // rounds to 2^63, which the cast could not represent.
    if (!(std::fabs(r) < kTwo63)) core::RaiseFpError(core::FpFault::InvalidOperation);
    return static_cast<int64_t>(r);
}

// Toward zero, clamped to the signed 64-bit range (NaN gives the upper end).
int64_t TruncWord(LD v) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    if (!(v < kTwo63)) return kMax;
    // The lower clamp is -(2^63 - 1), one above the smallest int64_t.
    if (v <= -kTwo63) return -kMax;
    return static_cast<int64_t>(v);
}

// x / y with the checks of an unmasked division.
LD Div(LD x, LD y) {
    // A zero divisor is sorted out before dividing: 0 / 0 is invalid, anything else over 0 is a
    // division by zero. A NaN operand passes through here and is rejected by RoundWord later.
    if (y == 0)
        core::RaiseFpError(x == 0 ? core::FpFault::InvalidOperation
                                  : core::FpFault::DivisionByZero);
    const LD q = x / y;
    if (std::isinf(q)) core::RaiseFpError(core::FpFault::Overflow);
    return q;
}

// Higher bytes of v are dropped, which gives negative words in two's complement: -2 in 5 bytes is
// FE FF FF FF FF. The caller must keep at + bytes within N.
template <size_t N> void PutLE(std::array<uint8_t, N>& a, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        a[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

std::array<uint8_t, 7> SweepHeaderBytes(const SweepHeaderValues& h, uint8_t timingCode) {
    return {h.PeriodsPerPoint, 0, h.SegmentGap, h.SegmentCount, timingCode, h.LeadIn, h.LogSweep};
}

WireWord OffsetWordBytes(LD offset, bool clockCalSupported, LD normLimit) {
    WireWord w;
    // An infinite offset would stay infinite under division and keep the loop below running for
    // ever.
    if (!std::isfinite(offset)) core::RaiseFpError(core::FpFault::Overflow);
    if (!clockCalSupported) {
        std::array<uint8_t, 5> five = Word40(offset * 256);
        for (size_t i = 0; i < 5; ++i)
            w.Bytes[i] = five[i];
        w.Length = 5;
        return w;
    }
    int e = 0;
    // An offset of 1000 with limit 128 becomes 3.90625 with e = 1. normLimit must be above 0, or
    // the loop cannot end.
    while (std::fabs(offset) >= normLimit) {
        offset /= 256;
        ++e;
    }
    PutLE(w.Bytes, 0, static_cast<uint64_t>(RoundWord(offset * kTwo40)), 6);
    w.Bytes[6] = static_cast<uint8_t>(e);
    w.Length = 7;
    return w;
}

std::array<uint8_t, 5> Word40(LD value) {
    std::array<uint8_t, 5> a{};
    PutLE(a, 0, static_cast<uint64_t>(RoundWord(value)), 5);
    return a;
}

std::array<uint8_t, 5> OffsetStepBytes(LD offsetWord, int loMult, LD hwClockFactor) {
    return Word40(Div(256 * offsetWord, loMult * hwClockFactor));
}

std::array<uint8_t, 5> IFWordBytes(LD ifHz, int loMult, LD ratio, LD hwClockFactor, LD dds2Clock) {
    // With a ratio of 1 the reference term vanishes and ifHz / loMult alone remains.
    const LD f = Div(ifHz, loMult) + (1 - ratio) * static_cast<LD>(kReferenceFrequency);
    return Word40(Div(kTwo40 * f, hwClockFactor * dds2Clock));
}

std::array<uint8_t, 6> RatioWordBytes(LD ratio) {
    std::array<uint8_t, 6> a{};
    const LD magnitude = std::fabs(ratio);
    // Five bytes hold magnitudes below 256; the sign travels in the flags byte.
    PutLE(a, 0, static_cast<uint64_t>(RoundWord(magnitude * kTwo32)), 5);
    uint8_t flags = 0;
    if (ratio < 0) flags |= 0x80;
    if (magnitude == 1) flags |= 0x40;
    a[5] = flags;
    return a;
}

std::array<uint8_t, 7> RefWordBytes(int rfMult, int loMult, LD dds2Clock, LD hwClockFactor) {
    const LD q = Div(kTwo48 * static_cast<LD>(kReferenceFrequency),
                     static_cast<LD>(rfMult) * dds2Clock * hwClockFactor);
    const int64_t w = static_cast<int64_t>(static_cast<uint64_t>(TruncWord(q)) & kMask48);
    int64_t product = 0;
    // w is below 2^48, so the product can overflow only when loMult exceeds 32768 in magnitude.
    if (__builtin_mul_overflow(w, static_cast<int64_t>(loMult), &product)) throw ERefWordOverflow();
    std::array<uint8_t, 7> a{};
    PutLE(a, 0, static_cast<uint64_t>(product), 6);
    a[6] = 3;
    return a;
}

std::array<uint8_t, 7> EncodeUSBFloat(LD x) {
    std::array<uint8_t, 7> a{};
    if (!(x > 0)) return a;
    // For x = 1000, e is 1 and the mantissa is 1000 * 256^4, so bytes 4 and 5 are E8 03. For x
    // from 1/256 to 1, exclusive, truncation gives e = 0 and the top byte is 0.
    const int64_t e = TruncWord(std::log(x) / std::log(256.0L));
    const LD scaled = x * std::pow(256.0L, static_cast<LD>(5 - e));
    PutLE(a, 0, static_cast<uint64_t>(TruncWord(scaled)) & kMask48, 6);
    a[6] = static_cast<uint8_t>(static_cast<int8_t>(e));
    return a;
}

int MaxSegmentIndexFor(bool logarithmic, int maxSegmentIndex) {
    // 15 and 18 are the two record lengths in bytes, so the limit shrinks in proportion: 100
    // becomes 1500 / 18 = 83.
    return logarithmic ? maxSegmentIndex * 15 / 18 : maxSegmentIndex;
}

bool EncodeSegment(const TSegBuf& r, int index, bool logarithmic, bool preMultOn,
                   int maxSegmentIndex, std::array<uint8_t, 18>& out, int& length) {
    length = 0;
    if (index < 0 || index > MaxSegmentIndexFor(logarithmic, maxSegmentIndex)) return false;
    const LD m = static_cast<LD>(r.LOMult) * static_cast<LD>(r.RFMult);
    // A zero multiplier (or a zero pre-multiplier factor) leaves no word to send.
    const LD divisor = preMultOn ? m * static_cast<LD>(r.PreMultFactor) : m;
    if (divisor == 0 || !std::isfinite(divisor)) return false;

    out.fill(0);
    PutLE(out, 0, static_cast<uint64_t>(static_cast<uint32_t>(r.Count)), 2);
    uint32_t b2 = static_cast<uint32_t>(r.RFMult);
    uint32_t b3 = static_cast<uint32_t>(r.LOMult);
    if (preMultOn) {
        // The index is split over the top three bits of both multiplier bytes: bits 0-2 go to byte
        // 2, bits 3-5 to byte 3. Index 10 adds 0x40 and 0x20. Multipliers must stay below 32 to
        // keep clear of these bits.
        const auto pi = static_cast<uint32_t>(r.PreMultIndex);
        b2 |= pi << 5;
        b3 |= (pi << 2) & 0xE0;
    }
    out[2] = static_cast<uint8_t>(b2 & 0xFF);
    out[3] = static_cast<uint8_t>(b3 & 0xFF);

    const LD start = r.Start, stop = r.Stop;
    if (!logarithmic) {
        PutLE(out, 4, static_cast<uint64_t>(RoundWord(kTwo40 * start / divisor)), 5);
        int64_t step = 0;
        // The step has 8 more fraction bits than the start. A one-point segment keeps step 0,
        // which also avoids dividing by Count - 1 = 0.
        if (r.Count > 1) step = RoundWord(kTwo48 * (stop - start) / divisor / (r.Count - 1));
        PutLE(out, 9, static_cast<uint64_t>(step), 6);
        length = 15;
        return true;
    }
    const std::array<uint8_t, 7> s = EncodeUSBFloat(kTwo32 * start / divisor);
    LD ratio = 1;
    // Logarithmic points grow by a constant factor: from 1 to 8 in 4 points it is 8^(1/3) = 2. A
    // zero start raises an error in Div.
    if (r.Count > 1) ratio = std::pow(Div(stop, start), 1.0L / (r.Count - 1));
    const std::array<uint8_t, 7> q = EncodeUSBFloat(ratio);
    for (size_t i = 0; i < 7; ++i) {
        out[4 + i] = s[i];
        out[11 + i] = q[i];
    }
    length = 18;
    return true;
}

} // namespace engine
