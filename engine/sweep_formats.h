#pragma once
// Byte layouts of the sweep description the instrument receives: the sweep header, the offset,
// IF, ratio and reference words of the frequency plan, one record per frequency segment, and
// the base-256 float of logarithmic segments. All words are little-endian; every word is
// computed in extended precision and rounded half to even (or truncated toward zero where
// stated), and a word of k bytes is the low k bytes of that integer in two's complement.
//
// Pure functions: every input comes in as a parameter.

#include <array>
#include <cstdint>
#include <stdexcept>

namespace engine {

// One frequency segment of the instrument's sweep. Start and Stop are normalised
// frequencies: the RF synthesizer's frequency divided by the effective DDS clock.
struct TSegBuf {
    int32_t Count = 0;  // points of the segment
    int32_t LOMult = 0; // clock multiplier of the LO DDS (DDS 1)
    int32_t RFMult = 0; // clock multiplier of the RF DDS (DDS 2)
    double Start = 0;   // first point
    double Stop = 0;    // last point
    double PreMultFactor = 0;
    int32_t PreMultIndex = 0;
};

// The header's one-byte values.
struct SweepHeaderValues {
    uint8_t PeriodsPerPoint = 1; // timer multiplier of the sweep time
    uint8_t SegmentGap = 10;     // idle points after every segment
    uint8_t SegmentCount = 0;
    uint8_t LeadIn = 0; // points before the first point
    uint8_t LogSweep = 0;
};

// Auxiliary frequency of the second IF word, Hz.
inline constexpr double kAuxIFFrequency = 300000.0;
// The fixed reference frequency of the reference word and the IF words, Hz.
inline constexpr double kReferenceFrequency = 5000000.0;

// The reference word's product does not fit 64 bits.
class ERefWordOverflow : public std::overflow_error {
public:
    ERefWordOverflow() : std::overflow_error("Integer overflow") {}
};

// A variable-length transfer of at most 7 bytes.
struct WireWord {
    std::array<uint8_t, 7> Bytes{};
    int Length = 0;
};

// Request 64.
std::array<uint8_t, 7> SweepHeaderBytes(const SweepHeaderValues& h, uint8_t timingCode);

// Request 65. offset: the offset word as sent (already divided by the clock factor where the
// sweep asks for it). Without clock calibration 5 bytes, Round(offset * 256); with it the
// value is divided by 256 while its magnitude is at least normLimit (128 for sweeps, 256 for
// the rate calibration) and sent as 6 bytes Round(o * 2^40) plus the count of divisions.
WireWord OffsetWordBytes(long double offset, bool clockCalSupported, long double normLimit = 128);

// A 5-byte word Round(value) (requests 66, 67, 68).
std::array<uint8_t, 5> Word40(long double value);

// Request 66: Round(256 * offsetWord / (loMult * hwClockFactor)).
std::array<uint8_t, 5> OffsetStepBytes(long double offsetWord, int loMult,
                                       long double hwClockFactor);

// Requests 67 and 68: Round(2^40 * (ifHz / loMult + (1 - ratio) * 5e6) /
// (hwClockFactor * dds2Clock)).
std::array<uint8_t, 5> IFWordBytes(long double ifHz, int loMult, long double ratio,
                                   long double hwClockFactor, long double dds2Clock);

// Request 71: bytes 0-4 Round(|ratio| * 2^32); byte 5 $80 for a negative ratio, $40 for a
// magnitude of exactly 1.
std::array<uint8_t, 6> RatioWordBytes(long double ratio);

// Request 75: Trunc(2^48 * 5e6 / (rfMult * dds2Clock * hwClockFactor)) kept to 48 bits, times
// loMult, kept to 48 bits; byte 6 = 3. Throws ERefWordOverflow when the product exceeds 64
// bits and core::FpError when the quotient cannot be formed.
std::array<uint8_t, 7> RefWordBytes(int rfMult, int loMult, long double dds2Clock,
                                    long double hwClockFactor);

// The base-256 float: zero bytes for x <= 0; else e = Trunc(ln x / ln 256), byte 6 = e,
// bytes 0-5 the low 48 bits of Trunc(x * 256^(5 - e)).
std::array<uint8_t, 7> EncodeUSBFloat(long double x);

// The highest segment index the firmware accepts for a record kind.
int MaxSegmentIndexFor(bool logarithmic, int maxSegmentIndex);

// Request 73 for record r at index: fills out (15 bytes linear, 18 logarithmic) and its
// length. False when the record is refused: its index is beyond the firmware's limit, or a
// linear record has a multiplier of 0.
bool EncodeSegment(const TSegBuf& r, int index, bool logarithmic, bool preMultOn,
                   int maxSegmentIndex, std::array<uint8_t, 18>& out, int& length);

} // namespace engine
