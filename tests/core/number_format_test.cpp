#include "core/number_format.h"
#include "tests/support/random_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include <cmath>
#include <cstring>
#include <ios>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace core;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumberFormat, ExponentForms) {
    struct Case {
        double v;
        const char* e;
        const char* plain;
    } cases[] = {
        {1500, "1.50000000000000E+003", " 1.50000000000000E+0003"},
        {1.5, "1.50000000000000E+000", " 1.50000000000000E+0000"},
        {-3.925, "-3.92500000000000E+000", "-3.92500000000000E+0000"},
        {0, "0.00000000000000E+000", " 0.00000000000000E+0000"},
        {1e-5, "1.00000000000000E-005", " 1.00000000000000E-0005"},
        {1.7976931348623157e308, "1.79769313486232E+308", " 1.79769313486232E+0308"},
        {4.9406564584124654e-324, "4.94065645841247E-324", " 4.94065645841247E-0324"},
        {0.1 + 0.2, "3.00000000000000E-001", " 3.00000000000000E-0001"},
        {9.999999999999999, "1.00000000000000E+001", " 1.00000000000000E+0001"},
        {1e100, "1.00000000000000E+100", " 1.00000000000000E+0100"},
        // an exact tie after the fifteenth digit rounds away from zero
        {1000000000000005, "1.00000000000001E+015", " 1.00000000000001E+0015"},
        {-1000000000000005, "-1.00000000000001E+015", "-1.00000000000001E+0015"},
        {-0.0, "0.00000000000000E+000", " 0.00000000000000E+0000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatE(c.v), c.e);
        EXPECT_EQ(PlainReal(c.v), c.plain);
        EXPECT_EQ(PlainReal(c.v).size(), 23u);
        EXPECT_EQ(Format("%e", {c.v}), c.e);
    }
    EXPECT_EQ(FormatE(kInf), "INF");
    EXPECT_EQ(FormatE(kNaN), "NAN");
    EXPECT_EQ(PlainReal(-kInf).size(), 23u);
}

// The plain real's digits are the exact expansion's, rounded half up, over doubles of every
// magnitude (FormatE takes the exact path throughout).
TEST(NumberFormat, PlainRealDigitsAgreeWithTheExactExpansion) {
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 100000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        double v = std::bit_cast<double>(x);
        if (!std::isfinite(v)) continue;
        if (i % 2) v = std::ldexp(static_cast<double>(x >> 11), -20); // values near 1e9
        const std::string e = FormatE(v);
        const std::string p = PlainReal(v);
        const size_t mantissa = e[0] == '-' ? 17 : 16;
        ASSERT_EQ(p.substr(p[0] == '-' ? 0 : 1, mantissa), e.substr(0, mantissa)) << v;
    }
}

// The 23-character text of the exact expansion: FormatE's digits (exact throughout) with the
// sign position and four exponent digits.
std::string ExactPlainReal(double v) {
    const std::string e = FormatE(v);
    const size_t at = e.find('E');
    const std::string mantissa = e.substr(0, at);
    std::string exponent = e.substr(at + 2);
    exponent.insert(0, 4 - exponent.size(), '0');
    return (mantissa[0] == '-' ? "" : " ") + mantissa + "E" + e[at + 1] + exponent;
}

// The whole text of every kind of value agrees with the exact one (and AppendPlainReal with
// PlainReal): random bit patterns, subnormals, values near 1e9, decimal texts of 16 and 17
// digits that end on or around a tie after the fifteenth digit, carries into a new decade,
// exact ties, powers of ten.
TEST(NumberFormat, PlainRealEqualsTheExactTextOverATableOfValues) {
    std::vector<double> values = {1e-308,
                                  2.2250738585072014e-308,
                                  4.9406564584124654e-324,
                                  9.9999999999999995e22,
                                  9.999999999999995,
                                  9.9999999999999949,
                                  1000000000000005,
                                  1000000000000015,
                                  0.5,
                                  1.0000000000000051};
    for (int e = -300; e <= 300; e += 7)
        values.push_back(std::pow(10.0, e));
    uint64_t x = 0x2545F4914F6CDD1Dull;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (int i = 0; i < 100000; ++i) {
        const uint64_t r = next();
        values.push_back(std::bit_cast<double>(r));
        values.push_back(std::ldexp(static_cast<double>(r >> 11), -20));
        values.push_back(std::bit_cast<double>(r >> 12)); // subnormal
        // d.dddddddddddddd5[d] e±k: on and beside the tie of the fifteenth digit
        std::string text = std::to_string(1 + r % 9) + ".";
        for (int k = 0; k < 14; ++k)
            text += static_cast<char>('0' + (r >> (k * 3)) % 10);
        text += '5';
        if (i % 2) text += static_cast<char>('0' + (r >> 50) % 10);
        text += "e" + std::to_string(static_cast<int>((r >> 40) % 600) - 300);
        values.push_back(std::stod(text));
    }
    for (double v : values) {
        for (double signed_ : {v, -v}) {
            if (!std::isfinite(signed_) || signed_ == 0) continue;
            const std::string want = ExactPlainReal(signed_);
            ASSERT_EQ(PlainReal(signed_), want) << std::hexfloat << signed_;
            std::string appended = "x";
            AppendPlainReal(appended, signed_);
            ASSERT_EQ(appended, "x" + want) << std::hexfloat << signed_;
        }
    }
}

TEST(NumberFormat, GeneralText) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
        {35.905706, "35.905706"},
        {29.970703125, "29.970703125"},
        {3.125, "3.125"},
        {0.00001, "0.00001"},
        {0.0000099, "9.9E-6"},
        {1.5e-20, "1.5E-20"},
        {123456789012345, "123456789012345"},
        {999999999999999, "999999999999999"},
        {1e15, "1E15"},
        {1234567890123456, "1.23456789012346E15"},
        {2.5e300, "2.5E300"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {100, "100"},
        {kInf, "INF"},
        {-kInf, "-INF"},
        {kNaN, "NAN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.v), c.text) << c.text;
    EXPECT_EQ(FormatGeneral(1.5, 4), "1.5");
    EXPECT_EQ(FormatGeneral(1234.56, 4), "1235");
    EXPECT_EQ(FormatGeneral(12345.6, 4), "1.235E4");
    EXPECT_EQ(FormatGeneral(0.000123456, 4), "0.0001235");
}

TEST(NumberFormat, FixedDecimalsRoundHalfAwayFromZero) {
    struct Case {
        double v;
        int width, decimals;
        const char* text;
    } cases[] = {
        {30, 7, 2, "  30.00"},        {83.333333, 7, 2, "  83.33"},
        {-2.546, 7, 2, "  -2.55"},    {0.125, 0, 2, "0.13"},
        {-0.125, 0, 2, "-0.13"},      {2.5, 0, 0, "3"},
        {2.675, 0, 2, "2.67"}, // the double is 2.67499999...
        {-0.001, 0, 2, "0.00"},       {1.5, 8, 3, "   1.500"},
        {123456.5, 3, 1, "123456.5"}, {1e20, 0, 1, "100000000000000000000.0"},
        {kNaN, 5, 2, "  NAN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatF(c.v, c.width, c.decimals), c.text) << c.text;
        EXPECT_EQ(Format("%*.*f", {c.width, c.decimals, c.v}), c.text) << c.text;
    }
    EXPECT_EQ(Format("%7f", {30.0}), "  30.00");
    EXPECT_EQ(Format("%11.3f", {0.0}), "      0.000");
    EXPECT_EQ(FormatFixedWidth(1234.5678, 11, 3), "   1234.568");
}

TEST(NumberFormat, FormatSpecifiers) {
    EXPECT_EQ(Format("%-22s : %s", {"IsWin9x", "False"}), "IsWin9x                : False");
    EXPECT_EQ(Format("%d.%d", {5, 1}), "5.1");
    EXPECT_EQ(Format("%5d|%-5d|%.3d", {42, -7, 5}), "   42|-7   |005");
    EXPECT_EQ(Format("%x %.4x", {255, 10}), "FF 000A");
    EXPECT_EQ(Format("%.3e", {1234.5}), "1.23E+003");
    EXPECT_EQ(Format("%g", {0.1}), "0.1");
    EXPECT_EQ(Format("%n", {1234567.891}), "1,234,567.89");
    EXPECT_EQ(Format("100%% %s", {"done"}), "100% done");
    EXPECT_EQ(Format("%1:s %0:s", {"a", "b"}), "b a");
    EXPECT_EQ(Format("%.2s", {"abc"}), "ab");
    // a format that does not fit its argument
    EXPECT_THROW(Format("%d", {1.5}), ConvertError);
    EXPECT_THROW(Format("%f", {3}), ConvertError);
    EXPECT_THROW(Format("%s %s", {"one"}), ConvertError);
    EXPECT_THROW(Format("%q", {1}), ConvertError);
    EXPECT_THROW(Format("%", {}), ConvertError);
}

TEST(NumberFormat, ReadingNumbers) {
    struct Case {
        const char* text;
        bool ok;
        double v;
    } cases[] = {
        {"1.5", true, 1.5},
        {" 1.50000000000000E+0003", true, 1500},
        {"-3.92500000000000E+000", true, -3.925},
        {"  +2e-3\t", true, 0.002},
        {".5", true, 0.5},
        {"5.", true, 5},
        {"1E15", true, 1e15},
        {"INF", true, kInf},
        {"-inf", true, -kInf},
        {"", false, 0},
        {"   ", false, 0},
        {"1,5", false, 0},
        {"0x10", false, 0},
        {"1.5.2", false, 0},
        {"--1", false, 0},
        {"1e400", false, 0},
        {"1.79769313486232E+308", true, std::numeric_limits<double>::max()},
        {"1.7976931348624E+308", false, 0},
        {"1e-400", true, 0},
        {"12abc", false, 0},
    };
    for (const Case& c : cases) {
        double v = -77;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.v : -77) << c.text;
    }
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(PlainReal(-kInf), v));
    EXPECT_EQ(v, -kInf);
    EXPECT_TRUE(TryStrToFloat(PlainReal(kNaN), v));
    EXPECT_TRUE(std::isnan(v));
    EXPECT_TRUE(TryStrToFloat("NAN", v));
    EXPECT_TRUE(std::isnan(v));
    try {
        StrToFloat("abc");
        ADD_FAILURE() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
    }
}

// Text written in the plain-real or "%e" form, read back and written again, is the same text.
TEST(NumberFormat, WrittenTextIsStable) {
    const double values[] = {1.5,
                             -3.925,
                             0.1 + 0.2,
                             1.0 / 3,
                             2.0 / 3,
                             1e-300,
                             -1e300,
                             6.02e23,
                             299792458,
                             0,
                             1e-5,
                             123.456789012345678,
                             5e-324,
                             1.7976931348623157e308,
                             -0.000123456789};
    for (double v : values) {
        for (auto form : {&PlainReal, +[](double x) { return FormatE(x); }, &FloatToStr}) {
            const std::string text = form(v);
            const std::string again = form(StrToFloat(text));
            EXPECT_EQ(again, text);
        }
    }
}

} // namespace

namespace {

// Random doubles over the whole exponent range: every form written, read and written again
// gives the same text, and the value read back is within the form's rounding of the original.
TEST(NumberFormat, RandomValuesRoundTripThroughText) {
    testenv::XorShift next{0x9E3779B97F4A7C15u};
    for (int i = 0; i < 20000; ++i) {
        double v;
        const uint64_t bits = next();
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        for (auto form :
             {&core::PlainReal, +[](double x) { return core::FormatE(x); }, &core::FloatToStr}) {
            const std::string text = form(v);
            double back = 0;
            ASSERT_TRUE(core::TryStrToFloat(text, back)) << text;
            EXPECT_EQ(form(back), text);
            if (std::fabs(v) > 1e-300 && std::fabs(v) < 1e300) {
                EXPECT_NEAR(back / v, 1.0, 1e-14) << text;
            }
        }
    }
}

} // namespace

namespace {

// The fixed-notation text comes from integer arithmetic on the binary value; it must be the
// text of the full decimal expansion for every value: random values of every magnitude, exact
// ties at every number of decimals and their neighbours, signed zeros, the edges of the fast
// range, the extremes of the double range and the non-finite values.
TEST(NumberFormat, FixedTextEqualsTheDecimalExpansion) {
    testenv::XorShift next{0x2545F4914F6CDD1Du};
    std::vector<double> values = {0.0,
                                  -0.0,
                                  kNaN,
                                  -kNaN,
                                  kInf,
                                  -kInf,
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  0x1p63,
                                  std::nextafter(0x1p63, 0.0),
                                  -std::nextafter(0x1p63, 0.0),
                                  0x1p64,
                                  0.5,
                                  -0.5,
                                  1.5,
                                  -2.5,
                                  0.05,
                                  0.95,
                                  9.9999999999999995,
                                  999999.99999999,
                                  -999999.99999995,
                                  1e-7,
                                  5e-8,
                                  -5e-8,
                                  4.9999999999999998e-8};
    // Random bit patterns (mostly huge and tiny), and random values with binary exponents
    // across and beyond the range of the fast path.
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = next();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        const int exponent = static_cast<int>(next() % 220) - 140;
        const double mantissa = static_cast<double>(next() >> 11) * 0x1p-53;
        values.push_back((next() & 1 ? -1 : 1) * std::ldexp(1 + mantissa, exponent));
    }
    // Exact ties at d decimals are odd multiples of 2^-(d + 1); with their neighbours, and ties
    // of the last integer digit (odd multiples of 1/2) up to the edge of the fast range.
    for (int d = 0; d <= 22; ++d) {
        for (int i = 0; i < 400; ++i) {
            const uint64_t odd = (next() >> (11 + next() % 50)) | 1;
            const double tie = std::ldexp(static_cast<double>(odd), -(d + 1));
            for (double v : {tie, -tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300)})
                values.push_back(v);
        }
    }
    for (int k = 0; k < 64; ++k)
        for (double v : {std::ldexp(1.5, k), std::ldexp(-2.5, k), std::ldexp(0.5, -k)})
            values.push_back(v);
    // Values of a measured trace: the numbers of a Touchstone file.
    for (int i = 0; i < 20000; ++i)
        values.push_back(std::sin(0.001 * i) * std::pow(10.0, i % 7 - 3));

    for (double v : values) {
        for (int decimals : {-1, 0, 1, 2, 3, 7, 9, 12, 15, 17, 18, 19, 20, 23}) {
            const std::string exact = FormatFixedExact(v, decimals);
            ASSERT_EQ(FormatFixed(v, decimals), exact) << v << " " << decimals;
            std::string line = "x";
            AppendFixedWidth(line, v, 11, decimals);
            ASSERT_EQ(line, "x" + PadLeft(exact, 11)) << v << " " << decimals;
        }
    }
}

} // namespace
