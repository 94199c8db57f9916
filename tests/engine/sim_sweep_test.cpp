// The simulated firmware keeps an uploaded sweep and decodes header and segment records the
// way the instrument reads them.

#include "tests/engine/sim_fixture.h"

#include <cmath>

using namespace engine;

namespace {

class SimSweepTest : public simtest::SimTest {
protected:
    int Header(ZelkSimSweepHeader& h) {
        return SimEntry<zelk_sim_sweep_header_fn>("zelk_sim_sweep_header")(&h);
    }
    int SegmentCount() {
        return SimEntry<zelk_sim_sweep_segment_count_fn>("zelk_sim_sweep_segment_count")();
    }
    int Segment(int i, ZelkSimSegment& s) {
        return SimEntry<zelk_sim_sweep_segment_fn>("zelk_sim_sweep_segment")(i, &s);
    }
};

void PutLE(uint8_t* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(SimSweepTest, HeaderAndSegmentsAreDecodedAsTheFirmwareReadsThem) {
    ASSERT_TRUE(OpenInstrument());
    ZelkSimSweepHeader h{};
    EXPECT_EQ(Header(h), -1); // nothing uploaded yet

    const uint8_t header[7] = {3, 0, 2, 2, 125, 4, 1};
    ASSERT_TRUE(ReqSweepHeader(header).Ok());

    // Linear: 201 points, RF multiplier 10, LO multiplier 9, pre-multiplier index 9 (bits
    // 001 in byte 2, 001 in byte 3), start word 0x12_3456_789A, a negative step.
    uint8_t linear[15] = {};
    PutLE(linear, 201, 2);
    linear[2] = static_cast<uint8_t>(10 | (9 << 5));
    linear[3] = static_cast<uint8_t>(9 | ((9 << 2) & 0xE0));
    PutLE(linear + 4, 0x123456789AULL, 5);
    PutLE(linear + 9, static_cast<uint64_t>(-1000LL), 6);
    ASSERT_TRUE(ReqSegment(0, false, linear, 15).Ok());

    // Logarithmic: start 1.0 (e = 0, bytes 00 00 00 00 00 01), ratio 0.001 (e = -1).
    uint8_t logarithmic[18] = {};
    PutLE(logarithmic, 1, 2);
    logarithmic[2] = 1;
    logarithmic[3] = 1;
    const uint8_t one[7] = {0, 0, 0, 0, 0, 1, 0}; // 256^5 x 256^(0 - 5)
    // 0.001 = mantissa x 256^(-1 - 5): Trunc(0.001 x 256^6).
    const uint64_t m = static_cast<uint64_t>(0.001 * std::pow(256.0, 6));
    uint8_t small[7] = {};
    PutLE(small, m, 6);
    small[6] = 0xFF;
    std::copy(one, one + 7, logarithmic + 4);
    std::copy(small, small + 7, logarithmic + 11);
    ASSERT_TRUE(ReqSegment(1, true, logarithmic, 18).Ok());
    ASSERT_TRUE(ReqStartSweep(125).Ok());

    ASSERT_EQ(Header(h), 0);
    EXPECT_EQ(h.devnum, 2);
    EXPECT_EQ(h.periodsPerPoint, 3);
    EXPECT_EQ(h.segmentGap, 2);
    EXPECT_EQ(h.segmentCount, 2);
    EXPECT_EQ(h.timingCode, 125);
    EXPECT_EQ(h.leadIn, 4);
    EXPECT_EQ(h.logSweep, 1);
    EXPECT_EQ(h.starts, 1);
    EXPECT_EQ(h.startParameter, 125);

    ASSERT_EQ(SegmentCount(), 2);
    ZelkSimSegment s{};
    ASSERT_EQ(Segment(0, s), 0);
    EXPECT_EQ(s.index, 0);
    EXPECT_EQ(s.logarithmic, 0);
    EXPECT_EQ(s.count, 201);
    EXPECT_EQ(s.rfMult, 10);
    EXPECT_EQ(s.loMult, 9);
    EXPECT_EQ(s.preMultIndex, 9);
    EXPECT_EQ(s.startWord, 0x123456789ALL);
    EXPECT_EQ(s.stepWord, -1000);
    ASSERT_EQ(Segment(1, s), 0);
    EXPECT_EQ(s.logarithmic, 1);
    EXPECT_EQ(s.index, 1);
    EXPECT_EQ(s.start, 1.0);
    EXPECT_NEAR(s.ratio, 0.001, 1e-12);
    EXPECT_EQ(Segment(2, s), -1);

    // A new header starts a new sweep.
    ASSERT_TRUE(ReqSweepHeader(header).Ok());
    EXPECT_EQ(SegmentCount(), 0);
    ASSERT_EQ(Header(h), 0);
    EXPECT_EQ(h.starts, 0);
}

} // namespace
