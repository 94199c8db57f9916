/*
 * Pins how real numbers become integers, coordinates and values with few digits, above all at
 * ties, range ends and values that are not finite. Two families are set against each other: the
 * clamping functions always yield a number, while the strict ones throw FpError. The upper
 * coordinate bound is shared state that one test changes and must put back.
 */
#include "core/fp_error.h"
#include "core/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace core;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Ties go to the even neighbour, and not a number lands on the upper limit. The value just below
// 0.5 must give 0: adding 0.5 and truncating would give 1. The limits returned lie inside the
// range still converted normally, so 2147483646.4 gives 2147483646 while 2147483647.0 jumps back
// to 2147418111.
TEST(ClampedConversions, SafeRoundAndClampCoord) {
    struct Case {
        double x;
        int32_t safeRound;
        int coord;
    } cases[] = {
        {2.5, 2, 2},
        {3.5, 4, 4},
        {-2.5, -2, -2},
        {0.49999999999999994, 0, 0},
        {3e9, 2147418111, 10000},
        {-3e9, -2147418111, -100},
        {kNaN, 2147418111, 10000},
        {kInf, 2147418111, 10000},
        {-kInf, -2147418111, -100},
        {2147483647.0, 2147418111, 10000},
        {2147483646.4, 2147483646, 10000},
        {-2147483646.0, -2147418111, -100},
        {-2147483645.6, -2147483646, -100},
        {1e6, 1000000, 10000},
        {-1e6, -1000000, -100},
        {9999.5, 10000, 10000},
        {9998.5, 9998, 9998},
        {-99.5, -100, -100},
        {-100.5, -100, -100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeRound(c.x), c.safeRound) << c.x;
        EXPECT_EQ(ClampCoord(c.x), c.coord) << c.x;
    }
    EXPECT_EQ(CoordMin, -100);
    EXPECT_EQ(CoordMax(), 10000);
}

TEST(ClampedConversions, ClampCoordFollowsTheLayoutsUpperBound) {
    SetCoordMax(1124); // a window of 1024 x 768
    EXPECT_EQ(ClampCoord(1123.6), 1124);
    EXPECT_EQ(ClampCoord(5000), 1124);
    EXPECT_EQ(ClampCoord(std::nan("")), 1124);
    EXPECT_EQ(ClampCoord(-500), CoordMin);
    // The bound outlives this test, so without the reset the table above, which expects 10000,
    // would fail if it ran later in the same process.
    SetCoordMax(kCoordMaxDefault);
    EXPECT_EQ(ClampCoord(5000), 5000);
}

TEST(ClampedConversions, SafeTrunc64AndRound) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(SafeTrunc64(2.9), 2);
    EXPECT_EQ(SafeTrunc64(-2.9), -2);
    EXPECT_EQ(SafeTrunc64(9.3e18), kMax);
    EXPECT_EQ(SafeTrunc64(kNaN), kMax);
    // The lower limit is -kMax, one above the smallest int64_t, so the result can be negated
    // without overflow.
    EXPECT_EQ(SafeTrunc64(-9.3e18), -kMax); // $8000000000000001
    EXPECT_EQ(SafeTrunc64(-9223372036854775808.0), -kMax);
    // This is 2^63 - 1024, the largest double below 2^63, and it must still convert exactly.
    EXPECT_EQ(SafeTrunc64(9223372036854774784.0), 9223372036854774784);
    EXPECT_EQ(Round(2.5), 2);
    EXPECT_EQ(Round(-3.5), -4);
    EXPECT_EQ(Round(1e15 + 0.5), 1000000000000000);
    // Round has no substitute value to offer: what SafeTrunc64 clamps is an error here.
    EXPECT_THROW(Round(kNaN), FpError);
    EXPECT_THROW(Round(1e19), FpError);
}

TEST(ClampedConversions, FloorLog) {
    struct Case {
        double x;
        int floor;
    } cases[] = {{-2.5, -3}, {-2, -3}, {2.9, 2},           {0, 0},
                 {-0.5, -1}, {3, 3},   {1e30, 2147483647}, {-1e30, -2147483648}};
    for (const Case& c : cases)
        EXPECT_EQ(FloorLog(c.x), c.floor) << c.x;
}

// Truncation forgives a tiny shortfall, since 0.3 is stored slightly too low and would otherwise
// be cut to 0.299. The two cases near it bracket the tolerance: a value 1e-13 below 0.3 still
// counts as 0.3, one 1e-11 below does not.
TEST(SignificantDigits, TruncAndRound) {
    struct Case {
        int d;
        double x, trunc, round;
    } cases[] = {
        {3, 0.12345, 0.123, 0.123},
        {3, -98765, -98700, -98800},
        {3, 0.12355, 0.123, 0.124}, // the quotient 123.55 rounds up
        {3, 0.3, 0.3, 0.3},         // the double lies just below 0.3
        {3, 0.2999999999999, 0.3, 0.3},
        {3, 0.29999999999, 0.299, 0.3},
        {2, 0.3, 0.3, 0.3},
        {1, 0.7, 0.7, 0.7},
        {3, 1000, 1000, 1000},
        {3, 0.001, 0.001, 0.001},
        {6, 299792.458, 299792, 299792},
        {6, 1.0 / 3, 0.333333, 0.333333},
        {4, 12345, 12340, 12340}, // 1234.5 rounds to the even 1234
        {4, 12355, 12350, 12360},
        {3, 0, 0, 0},
        {3, 1e-300, 1e-300, 1e-300},
        {2, 6.02e23, 6e23, 6e23},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(TruncToDigits(c.d, c.x), c.trunc) << c.d << " " << c.x;
        EXPECT_DOUBLE_EQ(RoundToDigits(c.d, c.x), c.round) << c.d << " " << c.x;
        EXPECT_DOUBLE_EQ(RoundToDigits64(c.d, c.x), c.round) << c.d << " " << c.x;
    }
    EXPECT_DOUBLE_EQ(RoundToDigits64(15, 0.1 + 0.2), 0.3);
    EXPECT_DOUBLE_EQ(RoundToDigits64(12, 123456789012.5), 123456789012);
    // Eleven digits scale the value to 12345678901.25, which rounds to 12345678901 and is
    // multiplied back by 10.
    EXPECT_DOUBLE_EQ(RoundToDigits64(11, 123456789012.5), 123456789010);
}

TEST(SignificantDigits, TruncFaultsReturnTheValue) {
    struct Case {
        int d;
        double x;
    } cases[] = {
        {17, 1.7976931348623157e308}, // the cut value lies beyond the double range
        {3, 5e-324},                  // 10^-326 is 0
        {3, kInf},
        {3, kNaN},
    };
    for (const Case& c : cases) {
        bool faulted = false;
        const double r = TruncToDigits(c.d, c.x, &faulted);
        EXPECT_TRUE(faulted) << c.x;
        // Not a number is unequal to itself, so it needs its own check.
        if (std::isnan(c.x))
            EXPECT_TRUE(std::isnan(r));
        else
            EXPECT_EQ(r, c.x);
    }
    // Starts as true to show that a successful call clears the flag.
    bool faulted = true;
    EXPECT_DOUBLE_EQ(TruncToDigits(3, 1.7976931348623157e308, &faulted), 1.79e308);
    EXPECT_FALSE(faulted);
}

TEST(SignificantDigits, RoundFaultsPropagate) {
    EXPECT_THROW(RoundToDigits(3, kNaN), FpError);
    EXPECT_THROW(RoundToDigits(3, kInf), FpError);
    EXPECT_THROW(RoundToDigits(3, 5e-324), FpError);
    // Twenty digits of 5e18 need the quotient 5e19, which is beyond the 64-bit range of about
    // 9.22e18.
    EXPECT_THROW(RoundToDigits64(20, 5e18), FpError);
    // beyond 9 digits the 32-bit rounding clamps
    EXPECT_DOUBLE_EQ(RoundToDigits(12, 123456789012.0), 2147418111);
}

TEST(Decades, RoundToDecadeOfAndAtDecade) {
    // 50 lies in the decade of 10, so 1234 is rounded to a multiple of 10.
    EXPECT_DOUBLE_EQ(RoundToDecadeOf(1234, 50), 1230);
    EXPECT_DOUBLE_EQ(RoundToDecadeOf(1234, 0.05), 1234);   // p = 10^0
    EXPECT_DOUBLE_EQ(RoundToDecadeOf(1234.56, 0.5), 1235); // p = 10^0
    EXPECT_DOUBLE_EQ(RoundToDecadeOf(-1250, 100), -1200);  // halves to even
    EXPECT_DOUBLE_EQ(RoundToDecadeOf(0, 100), 0);
    EXPECT_DOUBLE_EQ(RoundToDecadeOf(1234, 0), 1234); // p cannot be computed
    EXPECT_DOUBLE_EQ(RoundToDecadeOf(1234, kNaN), 1234);
    // The first argument is relative to the value's own decade: log10(1234) truncates to 3, and -1
    // + 3 = 2 rounds to hundreds.
    EXPECT_DOUBLE_EQ(RoundAtDecade(-1, 1234), 1200);
    EXPECT_DOUBLE_EQ(RoundAtDecade(-2, 1234), 1230);
    EXPECT_DOUBLE_EQ(RoundAtDecade(0, 1234), 1000);
    EXPECT_DOUBLE_EQ(RoundAtDecade(-3, 0.012345), 0.0123); // log10 truncates to -1
    EXPECT_DOUBLE_EQ(RoundAtDecade(0, 0), 0);
    EXPECT_DOUBLE_EQ(RoundAtDecade(400, 1234), 1234); // 10^403 overflows
    EXPECT_TRUE(std::isinf(RoundAtDecade(0, kInf)));
    EXPECT_THROW(RoundAtDecade(-400, 1), FpError); // p underflows to 0
}

// Compared without tolerance, so the powers must be the nearest doubles. 10^-324 is less than half
// the smallest positive double and becomes 0.
TEST(Decades, Pow10) {
    EXPECT_EQ(Pow10(0), 1);
    EXPECT_EQ(Pow10(-3), 0.001);
    EXPECT_EQ(Pow10(22), 1e22);
    EXPECT_EQ(Pow10(-300), 1e-300);
    EXPECT_EQ(Pow10(308), 1e308);
    EXPECT_TRUE(std::isinf(Pow10(309)));
    EXPECT_EQ(Pow10(-324), 0);
}

} // namespace
