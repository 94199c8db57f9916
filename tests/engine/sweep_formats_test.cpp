// Byte layouts and fixed-point encodings of the sweep description.

#include "engine/sweep_formats.h"
#include "engine/sweep_upload.h"
#include "tests/engine/sweep_test_support.h"

#include "core/fp_error.h"

#include <gtest/gtest.h>

using namespace engine;
using sweeptest::Hex;

namespace {

// Pins the bytes of the sweep description, first for the single encoders and then for a complete
// upload. Encoded words go through Hex and are compared as text, so a changed scale, byte order or
// flag bit shows up as a different byte. EncodeSegment turns one TSegBuf into a record and reports
// its length, while PrepareUpload gathers the transfers into a list in sending order. WorkedInputs
// has to run the worked example before it reads the shared sweep state, because its inputs are
// copied from that state or point into it.
TEST(SweepFormats, Base256FloatTable) {
    // Six mantissa bytes, lowest first, with 40 fraction bits, then a signed power of 256. 0.001
    // becomes 0.256 x 256^-1: 0.256 x 2^40 is 0x4189374BC6 with the remainder cut off, and the
    // exponent is FF. Zero and negative input give zero bytes.
    struct Case {
        long double x;
        const char* bytes;
    } cases[] = {
        {1.0L, "00 00 00 00 00 01 00"},   {0.001L, "C6 4B 37 89 41 00 FF"},
        {0.0L, "00 00 00 00 00 00 00"},   {-5.0L, "00 00 00 00 00 00 00"},
        {256.0L, "00 00 00 00 00 01 01"}, // e = 1
        {0.5L, "00 00 00 00 80 00 00"},   // e = 0 below 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(EncodeUSBFloat(c.x)), c.bytes) << static_cast<double>(c.x);
}

// Bytes 0 to 3 hold the fraction, byte 4 the integer part and byte 5 the flags: 0x80 for a
// negative ratio, 0x40 for a magnitude of exactly one. So -1 carries both, C0.
TEST(SweepFormats, RatioWordFlags) {
    EXPECT_EQ(Hex(RatioWordBytes(-1)), "00 00 00 00 01 C0");
    EXPECT_EQ(Hex(RatioWordBytes(0.5)), "00 00 00 80 00 00");
    EXPECT_EQ(Hex(RatioWordBytes(1)), "00 00 00 00 01 40");
    EXPECT_EQ(Hex(RatioWordBytes(-2)), "00 00 00 00 02 80");
}

// The linear limit is the argument 39, but logarithmic records stop at index 32 even so. Refused
// cases follow accepted ones, which shows that a refusal sets length back to 0.
TEST(SweepFormats, SegmentIndexLimits) {
    TSegBuf r{3, 1, 1, 0.1, 0.2, 0, 0};
    std::array<uint8_t, 18> out{};
    int length = 0;
    struct Case {
        int index;
        bool logarithmic;
        bool accepted;
    } cases[] = {{39, false, true}, {40, false, false}, {32, true, true},
                 {33, true, false}, {0, true, true},    {-1, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeSegment(r, c.index, c.logarithmic, false, 39, out, length), c.accepted)
            << c.index << (c.logarithmic ? " log" : " lin");
        EXPECT_EQ(length, c.accepted ? (c.logarithmic ? 18 : 15) : 0);
    }
    // A zero multiplier leaves no start word: refused.
    TSegBuf zero = r;
    zero.RFMult = 0;
    EXPECT_FALSE(EncodeSegment(zero, 0, false, false, 39, out, length));
    EXPECT_FALSE(EncodeSegment(zero, 0, true, false, 39, out, length));
}

// Each half of the index sits above the five multiplier bits of its byte, so 10 becomes 42 and 9
// becomes 41.
TEST(SweepFormats, PreMultiplierIndexTravelsInTwoPieces) {
    TSegBuf r{2, 9, 10, 0.1, 0.2, 6.25, 9}; // index 9 = 001 001
    std::array<uint8_t, 18> out{};
    int length = 0;
    ASSERT_TRUE(EncodeSegment(r, 0, false, true, 39, out, length));
    EXPECT_EQ(out[2], 10 | (1 << 5));
    EXPECT_EQ(out[3], 9 | (1 << 5));
    // Without the pre-multiplier the bytes carry the multipliers alone and the start word is
    // not divided by the factor.
    std::array<uint8_t, 18> plain{};
    ASSERT_TRUE(EncodeSegment(r, 0, false, false, 39, plain, length));
    EXPECT_EQ(plain[2], 10);
    EXPECT_EQ(plain[3], 9);
    // Reads the five-byte start word at offset 4, from its highest byte down.
    auto word = [](const std::array<uint8_t, 18>& a) {
        uint64_t v = 0;
        for (int i = 4; i >= 0; --i)
            v = (v << 8) | a[static_cast<size_t>(4 + i)];
        return v;
    };
    // Both words are whole numbers, so their quotient only comes close to 6.25.
    EXPECT_NEAR(static_cast<double>(word(plain)) / static_cast<double>(word(out)), 6.25, 1e-7);
}

// One point has no interval to divide the span by. The linear step is six zero bytes from offset
// 9; the logarithmic ratio is 1.0 in the base-256 form from offset 11.
TEST(SweepFormats, OnePointSegmentsSendNoStepAndRatioOne) {
    std::array<uint8_t, 18> out{};
    int length = 0;
    TSegBuf r{1, 1, 1, 0.25, 0.25, 0, 0};
    ASSERT_TRUE(EncodeSegment(r, 0, false, false, 39, out, length));
    EXPECT_EQ(Hex(out.data() + 9, 6), "00 00 00 00 00 00");
    ASSERT_TRUE(EncodeSegment(r, 0, true, false, 39, out, length));
    EXPECT_EQ(Hex(out.data() + 11, 7), "00 00 00 00 00 01 00");
}

TEST(SweepFormats, RefWordOverflowAndDivisionFaults) {
    // 2^48 * 5e6 / 1 Hz is far beyond 48 bits: the low 48 bits times a large multiplier
    // overflow 64 bits.
    EXPECT_THROW(RefWordBytes(1, 1 << 20, 1, 1), ERefWordOverflow);
    EXPECT_THROW(RefWordBytes(0, 1, 12e6, 1), core::FpError);
    // 2^48 x 5e6 / 12e6 is 0x6AAAAAAAAAAA, which fills the first six bytes, lowest first.
    EXPECT_EQ(Hex(RefWordBytes(1, 1, 12e6, 1)), "AA AA AA AA AA 6A 03");
}

TEST(SweepFormats, OffsetWordNormalisation) {
    // The rate-calibration form normalises while |O| >= 256: 200 stays, with exponent 0.
    EXPECT_EQ(OffsetWordBytes(200, true, 256).Bytes[6], 0);
    // 200 has reached the limit of 128, so it is divided by 256 once. The next value needs two
    // divisions: 6442450.944 / 65536 is about 98.3.
    EXPECT_EQ(OffsetWordBytes(200, true, 128).Bytes[6], 1);
    EXPECT_EQ(OffsetWordBytes(-6442450.944L, true, 128).Bytes[6], 2);
    EXPECT_THROW(OffsetWordBytes(INFINITY, true, 128), core::FpError);
}

// The worked example's transfers, prepared without an instrument.
struct Expected {
    int request;
    const char* bytes;
};

// A null bytes entry checks only the request number and its place in the order. A size mismatch
// ends this helper before any indexing, but the calling test continues.
void ExpectTransfers(const std::vector<UploadTransfer>& t, const std::vector<Expected>& e) {
    ASSERT_EQ(t.size(), e.size());
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(t[i].Request, e[i].request) << i;
        if (e[i].bytes) {
            EXPECT_EQ(Hex(t[i].Bytes.data(), t[i].Length), e[i].bytes) << i;
        }
    }
}

UploadInputs WorkedInputs() {
    sweeptest::WorkedExample();
    const SweepUploadState& u = sweepUpload();
    UploadInputs in;
    in.Segments = &u.USBSegments;
    in.Header = u.Header;
    in.Header.LeadIn = u.LeadInPoints;
    in.Header.PeriodsPerPoint = u.TimerMult;
    in.TimingCode = u.USBTimingCode;
    in.OffsetWord = frequencyPlan().FreqPlan.OffsetWord;
    in.Ratio = frequencyPlan().FreqPlan.Ratio;
    in.IFFrequency = 18000;
    in.DDS2Clock = 12e6;
    in.HWClockFactor = 1;
    return in;
}

TEST(SweepFormats, WorkedUploadBytes) {
    UploadInputs in = WorkedInputs();
    std::vector<UploadTransfer> t;
    ASSERT_EQ(PrepareUpload(in, t), UploadCheck::Ok);
    ExpectTransfers(t, {{64, "03 00 06 01 7D 06 00"},
                        {65, "F2 D2 4D 62 00"},
                        {66, "F2 D2 4D 62 00"},
                        {67, "F2 D2 4D 62 00"},
                        {68, "66 66 66 66 06"},
                        {75, "AA AA AA AA AA 6A 03"},
                        {73, "04 00 01 01 55 55 55 55 15 AB AA AA AA AA 0A"},
                        {100, ""}});
    EXPECT_EQ(t[6].Value, 0);
    EXPECT_EQ(t[6].Index, 0);
    EXPECT_EQ(t[7].Value, 0);

    // Clock calibration widens request 65 to seven bytes, with exponent 2 in the last, and inserts
    // the ratio word as request 71.
    in.ClockCalSupported = true;
    ASSERT_EQ(PrepareUpload(in, t), UploadCheck::Ok);
    ExpectTransfers(t, {{64, nullptr},
                        {65, "FC A9 F1 D2 4D 62 02"},
                        {66, "F2 D2 4D 62 00"},
                        {67, nullptr},
                        {68, nullptr},
                        {71, "00 00 00 00 01 40"},
                        {75, nullptr},
                        {73, nullptr},
                        {100, nullptr}});

    // Blocked traffic sends no frequency-plan words; RF off carries both bits.
    in.ClockCalSupported = false;
    in.TrafficBlocked = true;
    in.RFOff = 3;
    ASSERT_EQ(PrepareUpload(in, t), UploadCheck::Ok);
    ExpectTransfers(t, {{64, nullptr}, {75, nullptr}, {73, nullptr}, {100, nullptr}});
    EXPECT_EQ(t.back().Value, 3);
}

TEST(SweepFormats, TooManySegmentsPreparesNothing) {
    UploadInputs in = WorkedInputs();
    taSegBuf many(41, sweepUpload().USBSegments.front());
    in.Segments = &many;
    std::vector<UploadTransfer> t;
    EXPECT_EQ(PrepareUpload(in, t), UploadCheck::TooManySegments);
    EXPECT_TRUE(t.empty());
    // Segments points to the vector itself, so resizing it here changes the next upload without
    // setting the pointer again.
    many.resize(40);
    EXPECT_EQ(PrepareUpload(in, t), UploadCheck::Ok);
    // Logarithmic records hold fewer: 33 records (index 32) fit, 34 do not.
    in.Header.LogSweep = 1;
    many.resize(34);
    EXPECT_EQ(PrepareUpload(in, t), UploadCheck::TooManySegments);
    many.resize(33);
    EXPECT_EQ(PrepareUpload(in, t), UploadCheck::Ok);
    // A record that cannot be encoded refuses the whole upload.
    many[5].LOMult = 0;
    EXPECT_EQ(PrepareUpload(in, t), UploadCheck::SegmentRefused);
    EXPECT_TRUE(t.empty());
}

} // namespace
