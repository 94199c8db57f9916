/*
 * Pins down the exact text that TouchstoneText makes from a layout and columns of complex values,
 * and the file that WriteTouchstoneFile leaves on disk. A typical test builds frequencies in Hz
 * and value columns, often with Polar, takes a layout from OnePort or fills one by hand, and
 * compares the whole text or single lines cut out by Lines. With no comment and no zero-span data
 * the header is two lines, so data starts at index 2. The rules for continuous phase and for the
 * decimals of the frequency column are also tested directly, beside the text that shows them.
 */
#include "core/complex.h"
#include "core/fp_error.h"
#include "core/number_format.h"
#include "files/touchstone_writer.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using core::TComplex;
using namespace files;

// Takes the angle in degrees. A full turn is lost in the result: Polar(1, -400) is the same point
// as Polar(1, -40), up to rounding, so code reading the values back has to restore the turns
// itself.
TComplex Polar(double mag, double deg) {
    const double r = deg * std::numbers::pi / 180;
    return {mag * std::cos(r), mag * std::sin(r)};
}

// The text's lines without their CR LF; fails when a line ends otherwise.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and does not
        // compile in a function returning a vector. The break below then ends the loop before npos
        // is used as a length or a position.
        EXPECT_NE(end, std::string::npos) << "line without CR LF at " << start;
        if (end == std::string::npos) break;
        const std::string line = text.substr(start, end - start);
        // The search for CR LF runs past a lone LF, which would stay hidden inside the line, so it
        // is looked for separately.
        EXPECT_EQ(line.find('\n'), std::string::npos) << "bare LF in: " << line;
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// Unit 2 is MHz; HeaderLines shows 0, 1 and 3 as Hz, kHz and GHz. The format is a plain int so
// that a test can also pass a number the writer refuses.
TouchstoneLayout OnePort(int format, int unit = 2) {
    TouchstoneLayout l;
    l.Ports = TouchstonePorts::One;
    l.Format = format;
    l.Unit = unit;
    return l;
}

TEST(TouchstoneWriter, OnePortRealImagGolden) {
    const std::vector<double> f = {1e6, 2e6};
    const std::vector<TComplex> v = {{0.5, -0.25}, {-0.125, 1}};
    const std::string text = TouchstoneText(OnePort(tfRI), {f, {v}});
    // Numbers have seven decimals, are right-aligned to 11 characters and are separated by one
    // blank: 0.5 gives 9 characters, so two blanks of padding and the separator stand before it.
    // In this format a one-port line also ends in a blank.
    EXPECT_EQ(text, "! ListType=Lin\r\n"
                    "# MHz S RI R 50\r\n"
                    "  1.0000000   0.5000000  -0.2500000 \r\n"
                    "  2.0000000  -0.1250000   1.0000000 \r\n");
}

TEST(TouchstoneWriter, TwoPortGoldenHasCapitalUnitAndNoTrailingBlank) {
    // The four columns hold different values, so a swapped pair would change the text. They are
    // written in the order they are passed: s11, s21, s12, s22.
    const std::vector<double> f = {1e6, 2e6};
    const std::vector<TComplex> s11 = {{0.5, -0.25}, {0.1, 0.2}}, s21 = {{1, 0}, {0, 1}},
                                s12 = {{-1, 0}, {0, -1}}, s22 = {{0.25, 0.5}, {0, 0}};
    // Format, unit and list type keep their defaults, which the expected header shows to be RI,
    // MHz and Lin.
    TouchstoneLayout l;
    l.Ports = TouchstonePorts::Two;
    l.UnitInCapitals = true;
    const std::string text = TouchstoneText(l, {f, {s11, s21, s12, s22}});
    EXPECT_EQ(text, "! ListType=Lin\r\n"
                    "# MHZ S RI R 50\r\n"
                    "  1.0000000   0.5000000  -0.2500000   1.0000000   0.0000000  -1.0000000"
                    "   0.0000000   0.2500000   0.5000000\r\n"
                    "  2.0000000   0.1000000   0.2000000   0.0000000   1.0000000   0.0000000"
                    "  -1.0000000   0.0000000   0.0000000\r\n");
}

TEST(TouchstoneWriter, OnePortPhaseIsContinuousTwoPortPhaseWrapped) {
    const std::vector<double> f = {1e6, 2e6};
    // The direct difference is -340 degrees, which is the same turn as +20. The one-port file
    // therefore goes on to 190, while the two-port file writes each angle by itself as -170.
    const std::vector<TComplex> v = {Polar(1, 170), Polar(1, -170)};
    const auto ma = Lines(TouchstoneText(OnePort(tfMA), {f, {v}}));
    ASSERT_EQ(ma.size(), 4u);
    EXPECT_EQ(ma[1], "# MHz S MA R 50");
    EXPECT_EQ(ma[2], "  1.0000000   1.0000000 170.0000000");
    EXPECT_EQ(ma[3], "  2.0000000   1.0000000 190.0000000");

    TouchstoneLayout two;
    two.Ports = TouchstonePorts::Two;
    two.Format = tfMA;
    two.UnitInCapitals = true;
    const auto s2p = Lines(TouchstoneText(two, {f, {v, v, v, v}}));
    ASSERT_EQ(s2p.size(), 4u);
    EXPECT_EQ(s2p[1], "# MHZ S MA R 50");
    // -170.0000000 has 12 characters, one more than the column width, so it gets no padding and
    // only the separating blank stands before it.
    EXPECT_EQ(s2p[3], "  2.0000000   1.0000000 -170.0000000   1.0000000 -170.0000000   1.0000000"
                      " -170.0000000   1.0000000 -170.0000000");
}

TEST(TouchstoneWriter, DecibelLinesCarryContinuousPhaseWithoutTrailingBlank) {
    const std::vector<double> f = {1e6, 2e6, 3e6};
    // Half the magnitude is 20 * log10(0.5) = -6.0206 dB and 1e-3 is -60 dB. From 135 to -100
    // degrees the step is -235, taken as +125, which gives the 260 on the last line.
    const std::vector<TComplex> v = {{0.5, 0}, Polar(0.5, 135), Polar(1e-3, -100)};
    const auto lines = Lines(TouchstoneText(OnePort(tfDB), {f, {v}}));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "# MHz S DB R 50");
    EXPECT_EQ(lines[2], "  1.0000000  -6.0205999   0.0000000");
    EXPECT_EQ(lines[3], "  2.0000000  -6.0205999 135.0000000");
    EXPECT_EQ(lines[4], "  3.0000000 -60.0000000 260.0000000");
}

TEST(TouchstoneWriter, PhaseTurningSeveralRevolutionsKeepsGrowing) {
    // -100 degrees per point over 10 points: -900 degrees at the end.
    std::vector<double> f;
    std::vector<TComplex> v;
    // Each step stays below half a turn, so its direction is unambiguous. From the fifth point on
    // the sum is beyond -360 degrees, which the single angles no longer show.
    for (int i = 0; i < 10; ++i) {
        f.push_back(1e6 * (i + 1));
        v.push_back(Polar(1, -100.0 * i));
    }
    std::vector<double> phase(v.size());
    ContinuousPhaseDeg(v, phase);
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_NEAR(phase[i], -100.0 * static_cast<double>(i), 1e-9) << i;
    const auto s1p = Lines(TouchstoneText(OnePort(tfMA), {f, {v}}));
    EXPECT_EQ(s1p.back(), " 10.0000000   1.0000000 -900.0000000");

    TouchstoneLayout two;
    two.Ports = TouchstonePorts::Two;
    two.Format = tfMA;
    const auto s2p = Lines(TouchstoneText(two, {f, {v, v, v, v}}));
    // -900 wraps to -180 (the negative real axis is -180, never +180).
    EXPECT_EQ(s2p.back().substr(0, 36), " 10.0000000   1.0000000 -180.0000000");
    // Starts behind the two header lines.
    for (size_t i = 2; i < s2p.size(); ++i) {
        // The first angle begins at 11 + 1 + 11 + 1 = 24. A shorter angle fills only 11
        // characters, and the twelfth is then the separating blank, which std::stod does not mind.
        const double angle = std::stod(s2p[i].substr(24, 12));
        EXPECT_GE(angle, -180.0);
        EXPECT_LT(angle, 180.0);
    }
}

TEST(TouchstoneWriter, ContinuousPhaseStepsOverValuesTooLargeToDivideBy) {
    // 1e101 cannot divide: the step is taken from the two angles, wrapped into +-180.
    const std::vector<TComplex> v = {Polar(1e101, 170), Polar(1, -170), Polar(1e101, 150)};
    std::vector<double> phase(v.size());
    ContinuousPhaseDeg(v, phase);
    EXPECT_NEAR(phase[0], 170, 1e-9);
    // The angles differ by -170 - 170 = -340 degrees, wrapped to +20, so the phase goes on from
    // 170 to 190. The last step of -40 then leads back to 150.
    EXPECT_NEAR(phase[1], 190, 1e-9);
    // The large value divides by the small one: 320 degrees, wrapped to -40.
    EXPECT_NEAR(phase[2], 150, 1e-9);
}

TEST(TouchstoneWriter, OnePointOnePortGivesWrappedAngle) {
    const std::vector<double> f = {5e6};
    // A first point has no predecessor to continue from, so 225 degrees comes out as its wrapped
    // angle, 225 - 360 = -135.
    const std::vector<TComplex> v = {Polar(2, 225)};
    const auto lines = Lines(TouchstoneText(OnePort(tfMA), {f, {v}}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "  5.0000000   2.0000000 -135.0000000");
}

TEST(TouchstoneWriter, ThreePortWritesThreeLinesPerPointEachEndingInABlank) {
    const std::vector<double> f = {1e9};
    std::vector<std::vector<TComplex>> cols;
    // Nine columns of one point each. Their values rise with the column number, so the expected
    // text also shows that the columns fill the three lines in order, three to a line.
    for (int k = 0; k < 9; ++k)
        cols.push_back({{0.1 * (k + 1), -0.01 * (k + 1)}});
    TouchstoneLayout l;
    l.Ports = TouchstonePorts::Three;
    // Unit 3 divides by 1e9, which turns the single frequency into 1.0000000.
    l.Unit = 3;
    l.UnitInCapitals = true;
    l.ListType = 2;
    TouchstoneData d{f, {}};
    for (const auto& c : cols)
        d.Columns.push_back(c);
    EXPECT_EQ(
        TouchstoneText(l, d),
        "! ListType=Log\r\n"
        "# GHZ S RI R 50\r\n"
        "  1.0000000   0.1000000  -0.0100000   0.2000000  -0.0200000   0.3000000  -0.0300000 \r\n"
        "  0.4000000  -0.0400000   0.5000000  -0.0500000   0.6000000  -0.0600000 \r\n"
        "  0.7000000  -0.0700000   0.8000000  -0.0800000   0.9000000  -0.0900000 \r\n");
}

TEST(TouchstoneWriter, HeaderLines) {
    const std::vector<double> f = {1e6};
    const std::vector<TComplex> v = {{1, 0}};
    // List types 1, 2 and 3 are written as Lin, Log and List. An empty comment gives no comment
    // line at all, and capitals affect only the unit in the option line.
    struct Case {
        int listType;
        int unit;
        bool capitals;
        std::string comment;
        std::vector<std::string> header;
    } cases[] = {
        {1, 0, false, "", {"! ListType=Lin", "# Hz S RI R 50"}},
        {2, 1, false, "", {"! ListType=Log", "# kHz S RI R 50"}},
        {3, 3, false, "my DUT", {"! ListType=List", "! Comment=my DUT", "# GHz S RI R 50"}},
        {3, 1, true, "", {"! ListType=List", "# KHZ S RI R 50"}},
        {1, 0, true, "x", {"! ListType=Lin", "! Comment=x", "# HZ S RI R 50"}},
    };
    for (const auto& c : cases) {
        TouchstoneLayout l = OnePort(tfRI, c.unit);
        l.ListType = c.listType;
        l.UnitInCapitals = c.capitals;
        l.Comment = c.comment;
        auto lines = Lines(TouchstoneText(l, {f, {v}}));
        // Drops the single data line, so that what remains is the header and can be compared as a
        // whole.
        lines.pop_back();
        EXPECT_EQ(lines, c.header) << c.listType << " " << c.unit;
    }
}

TEST(TouchstoneWriter, ZeroSpanLinesFollowTheCommentAndPrecedeTheOptionLine) {
    const std::vector<double> f = {10e6, 10e6, 10e6};
    const std::vector<TComplex> v = {{1, 0}, {0, 1}, {-1, 0}};
    TouchstoneLayout l = OnePort(tfRI);
    l.Comment = "zero span";
    // The expected lines agree with 200 * (10 / 3) / 1000 = 0.6667 s for the sweep time and with
    // 12e6 Hz written as 12 MHz. Real numbers here use an exponent of four digits and a leading
    // blank, the two integer factors do not.
    l.ZeroSpan = ZeroSpanInfo{200, 10.0 / 3.0, 12e6, 9, 10, 1.5};
    const auto lines = Lines(TouchstoneText(l, {f, {v}}));
    // One list-type line, the comment, five zero-span lines, the option line and three data lines.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[1], "! Comment=zero span");
    EXPECT_EQ(lines[2], "! SweepTime= 6.66666666666667E-0001 s");
    EXPECT_EQ(lines[3], "! Clock= 1.20000000000000E+0001 MHz");
    EXPECT_EQ(lines[4], "! LO_Mult=9");
    EXPECT_EQ(lines[5], "! RF_Mult=10");
    EXPECT_EQ(lines[6], "! PreMult= 1.50000000000000E+0000");
    EXPECT_EQ(lines[7], "# MHz S RI R 50");
    // Equal frequencies are no reason for more decimals.
    EXPECT_EQ(lines[8], " 10.0000000   1.0000000   0.0000000 ");
    EXPECT_EQ(lines[10], " 10.0000000  -1.0000000   0.0000000 ");
}

TEST(TouchstoneWriter, WideNumbersAreWrittenInFull) {
    const std::vector<double> f = {1.3e9};
    const std::vector<TComplex> v = {{-12345.5, 1e6}};
    const auto lines = Lines(TouchstoneText(OnePort(tfRI, 0), {f, {v}}));
    // The width of 11 is a minimum: longer numbers push the rest of the line to the right and lose
    // no digits.
    EXPECT_EQ(lines[2], "1300000000.0000000 -12345.5000000 1000000.0000000 ");
}

// Every data line of a long two-port file is the frequency and the eight numbers each formatted
// on its own through their full decimal expansion: values of every size, exact ties of the
// seventh decimal, signed zeros, values beyond 2^63 and not-a-number.
TEST(TouchstoneWriter, LongFileLinesAreTheNumbersFormattedOneByOne) {
    std::vector<double> f;
    std::vector<std::vector<TComplex>> cols(4);
    // 3/256 = 0.01171875 and 5/256 = 0.01953125 are exact in binary and end in a 5 at the eighth
    // decimal, so they are true ties when rounded to seven.
    const double specials[] = {0.0,   -0.0,         5e-8,   -5e-8,  0x1p-8 * 3, -0x1p-8 * 5,
                               1e300, -2e19,        1e-300, 0x1p63, 123.45,     -1e7 / 3,
                               NAN,   9.99999995e3, 0.5,    -0.5};
    for (int i = 0; i < 3000; ++i) {
        // A step of 433.1 Hz is 0.0004331 MHz, so neighbouring frequencies differ at seven
        // decimals. If they did not, the frequency column would get more decimals and the expected
        // text below would no longer match.
        f.push_back(1e6 + 433.1 * i);
        for (int k = 0; k < 4; ++k) {
            // The exponent runs from -6 to 6; for i = 2 and k = 1 it is 15 % 13 - 6 = -4.
            const double mag = std::pow(10.0, (i * 7 + k) % 13 - 6);
            TComplex v = Polar(mag, 0.37 * i * (k + 1));
            // Every fifth value of a column gets a special real part, 600 per column, which is
            // enough to go through the whole table many times. NaN can be among them because the
            // default format needs no angle.
            if ((i + k) % 5 == 0) v.Re = specials[(i / 5 + k) % std::size(specials)];
            cols[static_cast<size_t>(k)].push_back(v);
        }
    }
    TouchstoneLayout layout;
    layout.Ports = TouchstonePorts::Two;
    TouchstoneData data{f, {}};
    for (const auto& c : cols)
        data.Columns.push_back(c);
    const auto lines = Lines(TouchstoneText(layout, data));
    ASSERT_EQ(lines.size(), f.size() + 2);
    for (size_t i = 0; i < f.size(); ++i) {
        // Builds the line by a separate route, each number through FormatFixedExact. The blank
        // goes in front of each value, so the line has none at its end.
        std::string expected = core::PadLeft(core::FormatFixedExact(f[i] / 1e6, 7), 11);
        for (const auto& c : cols)
            for (double x : {c[i].Re, c[i].Im})
                expected += " " + core::PadLeft(core::FormatFixedExact(x, 7), 11);
        // A fatal assertion, so one formatting error stops at its first point and is not reported
        // thousands of times.
        ASSERT_EQ(lines[i + 2], expected) << "point " << i;
    }
}

TEST(TouchstoneWriter, FrequencyColumnGetsDecimalsOnlyWhereTextsWouldCoincide) {
    // Seven decimals are the minimum, also for an empty list. Decimals are added only while two
    // different frequencies give the same text: 1000 and 1000.00001 Hz are 1 and 1.00000001 kHz,
    // which needs eight.
    struct Case {
        std::vector<double> hz;
        double factor;
        int decimals;
    } cases[] = {
        {{1e6, 2e6, 3e6}, 1e6, 7},
        {{1e6, 1e6, 1e6}, 1e6, 7},             // zero span: equal frequencies stay equal
        {{100, 140, 1e9}, 1e9, 8},             // 0.0000001 and 0.00000014 GHz
        {{100, 100.5, 101}, 1e9, 10},          // half-hertz steps in GHz
        {{1e9, 1e9 + 0.01, 1e9 + 0.02}, 1, 7}, // already distinct in Hz
        {{1000, 1000.00001}, 1e3, 8},
        {{}, 1e6, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrequencyDecimals(c.hz, c.factor), c.decimals) << c.hz.size() << " " << c.factor;

    // The decimals hold for the whole column: 200 Hz would be distinct at seven already, but is
    // written with the eight that 100 and 140 Hz need.
    const std::vector<double> f = {100, 140, 200};
    const std::vector<TComplex> v(3, TComplex{1, 0});
    const auto lines = Lines(TouchstoneText(OnePort(tfRI, 3), {f, {v}}));
    EXPECT_EQ(lines[2], " 0.00000010   1.0000000   0.0000000 ");
    EXPECT_EQ(lines[3], " 0.00000014   1.0000000   0.0000000 ");
    EXPECT_EQ(lines[4], " 0.00000020   1.0000000   0.0000000 ");
}

TEST(TouchstoneWriter, FrequencyDecimalsRecheckPairsThatMoreDecimalsJoin) {
    // In GHz: 149 and 151 Hz differ at 7 decimals (0.0000001, 0.0000002) but meet at 8
    // (0.00000015); 300 and 340 Hz meet at 7. Only 9 decimals keep all four apart.
    const std::vector<double> hz = {340, 149, 300, 151};
    EXPECT_EQ(FrequencyDecimals(hz, 1e9), 9);
    const std::vector<TComplex> v(hz.size(), TComplex{0, 0});
    const auto lines = Lines(TouchstoneText(OnePort(tfRI, 3), {hz, {v}}));
    ASSERT_EQ(lines.size(), 6u);
    // With nine decimals the number fills all 11 characters, so the twelfth is the separator.
    EXPECT_EQ(lines[2].substr(0, 12), "0.000000340 ");
    EXPECT_EQ(lines[3].substr(0, 12), "0.000000149 ");
    EXPECT_EQ(lines[4].substr(0, 12), "0.000000300 ");
    EXPECT_EQ(lines[5].substr(0, 12), "0.000000151 ");
}

TEST(TouchstoneWriter, RejectsDataThatDoesNotFitTheLayout) {
    const std::vector<double> f = {1e6, 2e6};
    const std::vector<TComplex> shortCol = {{1, 0}};
    const std::vector<TComplex> col = {{1, 0}, {1, 0}};
    TouchstoneLayout two;
    two.Ports = TouchstonePorts::Two;
    // In turn: a column with one value for two frequencies, three columns where a two-port has
    // four, an unknown format and an unknown unit. The last one raises a different exception type,
    // which callers must catch separately.
    EXPECT_THROW(TouchstoneText(OnePort(tfRI), {f, {shortCol}}), std::invalid_argument);
    EXPECT_THROW(TouchstoneText(two, {f, {col, col, col}}), std::invalid_argument);
    EXPECT_THROW(TouchstoneText(OnePort(3), {f, {col}}), std::invalid_argument);
    EXPECT_THROW(TouchstoneText(OnePort(tfRI, 4), {f, {col}}), std::out_of_range);
    // No points: the header alone.
    EXPECT_EQ(TouchstoneText(OnePort(tfMA), {{}, {{}}}), "! ListType=Lin\r\n# MHz S MA R 50\r\n");
}

TEST(TouchstoneWriter, NaNAngleRaisesTheFloatingPointError) {
    const std::vector<double> f = {1e6};
    const std::vector<TComplex> v = {{std::nan(""), 0}};
    // An angle of NaN ends in an exception and not in a text, so a caller of the MA format has to
    // expect FpError even when the sizes of the data are right.
    EXPECT_THROW(TouchstoneText(OnePort(tfMA), {f, {v}}), core::FpError);
    // Real and imaginary parts need no angle.
    EXPECT_NO_THROW(TouchstoneText(OnePort(tfRI), {f, {v}}));
}

TEST(TouchstoneWriter, FileIsWrittenWithCrLfAndReplacesTheOldOne) {
    const std::string dir = testenv::MakeTempFolder();
    const std::string name = dir + "a.s1p";
    // The old content is longer than the new text, so anything left over from it would show up
    // behind the last line.
    testenv::WriteFile(name, std::string(5000, 'x'));
    const std::vector<double> f = {1e6};
    const std::vector<TComplex> v = {{0.5, -0.25}};
    // Backslashes as folder separators are accepted.
    std::string windowsName = name;
    for (char& c : windowsName)
        if (c == '/') c = '\\';
    WriteTouchstoneFile(windowsName, OnePort(tfRI), {f, {v}});
    // Read back under the name with forward slashes, which proves that both spellings lead to the
    // same file.
    EXPECT_EQ(testenv::ReadFile(name),
              "! ListType=Lin\r\n# MHz S RI R 50\r\n  1.0000000   0.5000000  -0.2500000 \r\n");
    // A missing folder is not created; the writer reports it with an exception.
    EXPECT_THROW(WriteTouchstoneFile(dir + "missing/a.s1p", OnePort(tfRI), {f, {v}}),
                 std::runtime_error);
}

} // namespace
