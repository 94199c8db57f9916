/*
 * Pins the exact texts that the readouts show and the conversions between text, numbers and
 * hexadecimal bytes. Plain values are first split into a mantissa and an SI prefix, and that pair
 * then becomes text with a given count of digits, while frequencies and times take their decimals
 * from the sweep step. Padding blanks and units are part of the expected strings. Some tests
 * change one settings object step by step, so later expectations depend on earlier assignments.
 */
#include "core/number_format.h"
#include "core/readout_texts.h"
#include "core/text_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace core;

TEST(EngineeringPrefix, SplitEngPrefix) {
    struct Case {
        double x, mantissa;
        const char* prefix;
    } cases[] = {
        {4.7e-9, 4.7, "n"}, // needs the extended division
        {999.9, 999.9, ""},
        {1000, 1, "k"},
        {0, 0, ""},
        {-2.2e-6, -2.2, "\u00B5"},
        {1.5e-3, 1.5, "m"},
        {3.3e6, 3.3, "M"},
        {1e-24, 1, "y"},
        {1e-27, 1e-3, "y"},
        {999e24, 999, "Y"},
        {1e27, 1e27, ""}, // beyond the table: no prefix
        {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), ""},
    };
    for (const Case& c : cases) {
        const TEngValue v = SplitEngPrefix(c.x);
        EXPECT_DOUBLE_EQ(v.Mantissa, c.mantissa) << c.x;
        EXPECT_EQ(v.Prefix, c.prefix) << c.x;
    }
    // The loop above tolerates a few units in the last place. This comparison does not, so a
    // quotient that is off by one bit passes there and fails here.
    EXPECT_EQ(SplitEngPrefix(4.7e-9).Mantissa, 4.7); // exactly, by the extended division
    // Not a number gets a single blank as its prefix, while infinity and values beyond the table
    // get an empty one.
    const TEngValue nan = SplitEngPrefix(std::nan(""));
    EXPECT_TRUE(std::isnan(nan.Mantissa));
    EXPECT_EQ(nan.Prefix, " ");
    // The index counts steps of a thousand: -6 is 10^-18, hence "a", and 9 would be 10^27, past
    // the end of the table.
    EXPECT_EQ(SIPrefix(0), "");
    EXPECT_EQ(SIPrefix(9), "");
    EXPECT_EQ(SIPrefix(-6), "a");
}

TEST(EngineeringPrefix, EngAndTimeAxisTexts) {
    // The second argument counts significant digits, not decimals: 123456 splits into 123.456 and
    // "k", and three digits leave 123k.
    EXPECT_EQ(EngText(SplitEngPrefix(4.7e-9), 3), "4.7n");
    EXPECT_EQ(EngText(SplitEngPrefix(123456), 3), "123k");
    EXPECT_EQ(EngText(SplitEngPrefix(-0.0012345), 2), "-1.2m");
    EXPECT_EQ(TimeAxisText(100, 15), "1.5s");       // 100 points of 15 ms
    EXPECT_EQ(TimeAxisText(3, 0.25), "750\u00B5s"); // 3 points of 0.25 ms
    EXPECT_EQ(TimeAxisText(0, 20), "0s");
}

TEST(FrequencyText, DecimalsFromTheSweepStep) {
    // The expected decimals follow from a step of span / 1024: 1 MHz / 1024 is 977 Hz, the unit
    // holds 1024 such steps, and log10(1024) = 3.01 gives 3 decimals. The short text has two
    // decimals fewer, but not less than none.
    const FreqTextSettings mhz{1, 1e6, 2e6, 2};
    EXPECT_EQ(FreqText(1.5e6, mhz), "   1.500MHz");
    EXPECT_EQ(FreqTextShort(1.5e6, mhz), "   1.5MHz");
    struct Case {
        FreqTextSettings s;
        double f;
        const char* text;
        const char* shortText;
    } cases[] = {
        {{1, 0, 1e9, 3}, 123.456e6, "   0.123GHz", "   0.1GHz"},     // step 976 kHz: 3 decimals
        {{1, 1e3, 2e3, 0}, 1500.25, " 1500Hz", " 1500Hz"},           // step 0.98 Hz: r 1.024, d 0
        {{1, 10, 10, 0}, 10, "  10.00Hz", "   10Hz"},                // zero span: step 0.01 Hz
        {{1, 1e6, 2e6, 9}, 1.5e6, "   0.001500GHz", "   0.0015GHz"}, // unit index clamped
        {{2, 1e6, 2e6, 2}, 1.23456e6, "1.235MHz", "1.235MHz"},       // not linear: 4 digits
        {{3, 1e6, 2e6, 1}, 12345678, "1.235E4kHz", "1.235E4kHz"},
    };
    // In the two cases that are not linear the text is not padded, and 12345.678 kHz has more than
    // four digits before the point, so it changes to the exponent form.
    for (const Case& c : cases) {
        EXPECT_EQ(FreqText(c.f, c.s), c.text) << c.text;
        EXPECT_EQ(FreqTextShort(c.f, c.s), c.shortText) << c.shortText;
    }
}

TEST(TimeText, TimeAndDistance) {
    TimeTextSettings s;
    s.TStart = 0;
    s.TStop = 100e-9; // step 97.7 ps: 1 decimal in ns
    s.TimeUnit = 2;
    s.ShorteningFactor = 0.66;
    // 10 ns at 0.66 c is 1.978... m
    EXPECT_EQ(TimeDistanceText(10e-9, s), "  10.0ns = 1.97 m");
    // Distances are cut to three digits, not rounded: 50 ns at the full speed of light is 14.99 m
    // and shows as 14.9 m.
    s.ShorteningFactor = 1;
    EXPECT_EQ(TimeDistanceText(1e-12, s), "   0.0ns = 299 \u00B5m");
    EXPECT_EQ(TimeDistanceText(-50e-9, s), " -50.0ns = -14.9 m");
    s.TimeUnit = 5;
    s.TStop = 10;
    EXPECT_EQ(TimeDistanceText(1, s), "   1.00s = 299000 km"); // the unit stays km
    s.TimeUnit = 3;
    s.TStop = 1e-6;
    s.ShorteningFactorMultiplier = 0.5;
    EXPECT_EQ(TimeDistanceText(0, s), "   0.000\u00B5s = 0 nm");
}

TEST(ImpedanceReadout, ExamplesAndEdges) {
    // With G = 0.5j, Z = 50 (1 + G) / (1 - G) is 30 + 40j. Its inverse Y is 0.012 - 0.016j, so the
    // parallel resistor is 1 / 0.012 = 83.33 Ohm and the capacitor -0.016 / (2 pi 1 MHz) = -2.55
    // nF. A negative capacitance thus marks an inductive load.
    EXPECT_EQ(ImpedanceReadout(0, 0.5, 1e6),
              " => Z =   30.00+i  40.00 Ohm  =   83.33 Ohm ||   -2.55 nF");
    EXPECT_EQ(ImpedanceReadout(0, 0, 1e6),
              " => Z =   50.00+i   0.00 Ohm  =   50.00 Ohm ||    0.00 fF");
    // a short: Z = 0, Y by the bounded division is 0
    EXPECT_EQ(ImpedanceReadout(-1, 0, 1e6),
              " => Z =    0.00+i   0.00 Ohm  = inf Ohm ||    0.00 fF");
    // an open: 1 - G = 0 gives Z = 0 as well
    EXPECT_EQ(ImpedanceReadout(1, 0, 1e6), " => Z =    0.00+i   0.00 Ohm  = inf Ohm ||    0.00 fF");
    // inductive: Z = 50 + j50 at 1 MHz, Y = 0.01 - 0.01j
    EXPECT_EQ(ImpedanceReadout(0.2, 0.4, 1e6),
              " => Z =   50.00+i  50.00 Ohm  =  100.00 Ohm ||   -1.59 nF");
    // capacitive: Z = 50 - j50
    EXPECT_EQ(ImpedanceReadout(0.2, -0.4, 1e6),
              " => Z =   50.00-i  50.00 Ohm  =  100.00 Ohm ||    1.59 nF");
    // at DC no parallel capacitance
    EXPECT_EQ(ImpedanceReadout(0, 0.5, 0),
              " => Z =   30.00+i  40.00 Ohm  =   83.33 Ohm ||     n/a");
    // not a number: the readout says so instead of failing
    EXPECT_EQ(ImpedanceReadout(std::nan(""), 0, 1e6),
              " => Z =     NAN-i    NAN Ohm  =     NAN Ohm ||     NAN F");
    // a huge reflection coefficient: Z tends to -50
    EXPECT_EQ(ImpedanceReadout(1e101, 0, 1e6),
              " => Z =  -50.00+i   0.00 Ohm  =  -50.00 Ohm ||    0.00 fF");
}

TEST(YAxisLabels, BuildsBothAxes) {
    YAxisLabelSettings s;
    s.yDivs = 4;
    s.YGridMarkingL = 1;
    s.YGridMarkingR = 2;
    // The third field is the height of the reference line in divisions from the bottom: 4 of 4
    // puts 0 dB at the first label, and 2 puts 0 F in the middle of the other axis.
    s.Traces[1] = {0, 0, 4, 10, 0, "dB"};    // top at 0 dB, 10 dB per division
    s.Traces[2] = {3, 2, 2, 0.5e-9, 0, "F"}; // base -5 + 2 = -3: nano
    // The old entry must be replaced and the empty list filled: four divisions need five labels.
    std::vector<std::string> left = {"old"}, right;
    BuildYAxisLabels(s, left, right);
    EXPECT_EQ(left, (std::vector<std::string>{"0dB", "-10dB", "-20dB", "-30dB", "-40dB"}));
    EXPECT_EQ(right, (std::vector<std::string>{"1nF", "0.5nF", "0nF", "-0.5nF", "-1nF"}));

    // Neither 0 nor 7 selects a trace, so existing labels stay, and the left list only grows to
    // the six labels of five divisions.
    s.YGridMarkingL = 0;
    s.YGridMarkingR = 7;
    s.yDivs = 5;
    BuildYAxisLabels(s, left, right);
    ASSERT_EQ(left.size(), 6u);
    EXPECT_EQ(left[0], "0dB"); // kept
    EXPECT_EQ(left[5], "");
    EXPECT_EQ(right[4], "-1nF");

    s.YGridMarkingL = 1;
    // The reference line is at the bottom, so the top label is 5 * 1e30, which is 5000000 in units
    // of 1e24.
    s.Traces[1] = {0, 12, 0, 1e30, 0, "x"}; // prefix beyond the table: the largest one
    BuildYAxisLabels(s, left, right);
    EXPECT_EQ(left[0], "5000000Yx");
    s.Traces[1].DisplayType = 34; // no such display type: labels kept
    BuildYAxisLabels(s, left, right);
    EXPECT_EQ(left[0], "5000000Yx");
}

// Kind 0 reads hexadecimal and kind 1 decimal. Eight hexadecimal digits fill the 32 bits, so
// FFFFFFFF is -1. An empty text is 0, but one of blanks only is an error.
TEST(TextConversions, TextToInt) {
    struct Case {
        const char* text;
        int kind;
        int32_t value;
    } cases[] = {
        {"", 0, 0},          {"", 1, 0},
        {"1F", 0, 31},       {"ff", 0, 255},
        {"FFFFFFFF", 0, -1}, {"123", 1, 123},
        {"-45", 1, -45},     {"+7", 1, 7},
        {" 12", 1, 12},      {"2147483647", 1, 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextToInt(c.text, c.kind), c.value) << c.text;
    const std::pair<const char*, int> bad[] = {{"1G", 0},         {"123456789", 0}, {"12a", 1},
                                               {"2147483648", 1}, {"1.5", 1},       {"  ", 1},
                                               {"1", 2},          {"--1", 1}};
    for (auto [text, kind] : bad)
        EXPECT_THROW(TextToInt(text, kind), ConvertError) << text;
    try {
        TextToInt("xyz", 0);
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'$xyz' is not a valid integer value");
    }
}

// The filter returns the key to accept it and 0 to swallow it. Control keys such as 8 and 13 must
// pass, or editing would stop working, and the unknown kind 4 lets an ordinary letter through.
TEST(TextConversions, KeyFilter) {
    struct Case {
        char32_t key;
        int kind;
        char32_t result;
    } cases[] = {
        {U'a', 0, U'a'}, {U'F', 0, U'F'}, {U'g', 0, 0},    {U'5', 1, U'5'}, {U'a', 1, 0},
        {U'.', 1, 0},    {U'.', 2, U'.'}, {U'E', 2, U'E'}, {U'-', 2, 0},    {U'-', 3, U'-'},
        {13, 1, 13},     {8, 0, 8},       {U'x', 4, U'x'}, {U'µ', 3, 0},    {U'+', 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterNumericKey(c.key, c.kind), c.result) << int(c.key) << " " << c.kind;
}

TEST(TextConversions, HexRoundTrip) {
    EXPECT_EQ(StrToHex("AB"), "4142");
    // The length is given because the zero byte would otherwise end the string at once.
    EXPECT_EQ(StrToHex(std::string("\x00\xff\x7f", 3)), "00FF7F");
    EXPECT_EQ(HexToStr("4142"), "AB");
    EXPECT_EQ(HexToStr("41a"), "A"); // odd last digit ignored
    EXPECT_EQ(HexToStr("00ff7F"), std::string("\x00\xff\x7f", 3));
    // Covers each byte value, including those from 0x80 up, which are negative where char is
    // signed.
    const std::string all = [] {
        std::string s;
        for (int i = 0; i < 256; ++i)
            s.push_back(static_cast<char>(i));
        return s;
    }();
    EXPECT_EQ(HexToStr(StrToHex(all)), all);
    try {
        HexToStr("41zz");
        // Without this line a call that does not throw would let the test pass.
        ADD_FAILURE() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'$zz' is not a valid integer value");
    }
}

} // namespace
