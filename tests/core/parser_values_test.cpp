// The main parser's variable table and the per-point group delay and continuous phase.
#include "core/parser_values.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace core;

namespace {

constexpr double kPi = std::numbers::pi;

TEST(ParserVariables, EightyTwoNamesInRegistrationOrder) {
    // The position of a name is also the index of its value, so inserting a name in the middle
    // would shift every later value. The delay names fill 42 to 49 and the continuous phases 74 to
    // 81, eight each, one per data block.
    const auto& n = ParserVariableNames();
    struct Case {
        int index;
        const char* name;
    };
    const Case cases[] = {
        {0, "f"},           {2, "s"},     {3, "S21"},    {11, "Gated"},  {19, "SS"},
        {21, "Clock"},      {23, "s_11"}, {31, "s_33"},  {36, "cus1"},   {42, "delay_s21"},
        {49, "delay_mem4"}, {50, "sub1"}, {56, "t"},     {57, "m_open"}, {62, "u11"},
        {63, "u21"},        {70, "ad5"},  {72, "n_top"}, {73, "noise"},  {74, "cphase_s21"},
        {81, "cphase_mem4"}};
    for (const Case& c : cases)
        EXPECT_EQ(n[c.index], c.name) << c.index;
    // Every name is registered once.
    for (size_t i = 0; i < n.size(); ++i)
        for (size_t j = i + 1; j < n.size(); ++j)
            EXPECT_NE(n[i], n[j]);
    // The aliases name S21 .. Mem4 and sub1 .. sub6.
    const auto& a = ParserAliasTargets();
    // Targets are indices into the name table, so they have to move along with any change in its
    // order.
    EXPECT_EQ(n[a[0]], "S21");
    EXPECT_EQ(n[a[7]], "Mem4");
    EXPECT_EQ(n[a[8]], "sub1");
    EXPECT_EQ(n[a[13]], "sub6");
}

TEST(ParserVariables, ParserIsCreatedWithItsVariablesAndRecompiledEveryRun) {
    std::array<std::string, kParserAliasCount> aliases;
    // Only the first alias is set. It belongs to S21, variable 3, and comes back in upper case.
    aliases[0] = "Tx";
    MainParserData p = CreateMainParser(aliases);
    EXPECT_EQ(p.Parser.VariableCount(), 82);
    EXPECT_EQ(p.Parser.NumberOfFunctions(), 12);
    EXPECT_EQ(p.Parser.VariableAlias(3), "TX");
    // Each list sets its first text and leaves the other five empty. The custom texts go to slots
    // 0 to 5 and the sub texts to slots 6 to 11, so only slots 0 and 6 compile.
    std::array<std::string, 6> custom{"S21*2"}, sub{"S11"};
    CompileParserSlots(p, custom, sub);
    // The second run must count as a run without registering variables or functions again; the
    // totals below would otherwise grow.
    CompileParserSlots(p, custom, sub);
    EXPECT_EQ(p.CompileRuns, 2);
    EXPECT_EQ(p.Parser.VariableCount(), 82);
    EXPECT_EQ(p.Parser.NumberOfFunctions(), 12);
    EXPECT_TRUE(p.Parser.Compiled(0));
    EXPECT_TRUE(p.Parser.Compiled(6));
    EXPECT_FALSE(p.Parser.Compiled(1)); // an empty expression does not compile
    EXPECT_FALSE(p.Parser.Compiled(11));
}

// Data spaces of 8 blocks (enough for blocks 0..7) where every block holds the same points.
std::vector<TComplex> Blocks(const std::vector<TComplex>& points) {
    // The blocks lie one after another, so point p of block b is at b · size + p. The size must
    // equal the point count later passed to FillDelayAndPhase.
    std::vector<TComplex> d;
    for (int b = 0; b < kDelayBlocks; ++b)
        d.insert(d.end(), points.begin(), points.end());
    return d;
}

TEST(GroupDelay, QuarterTurnOverOneKilohertzIsAQuarterMillisecond) {
    const std::vector<TComplex> pts = {Cmplx(1, 0), Cmplx(0, -1)};
    const auto d = Blocks(pts);
    // The phase falls by π/2 over 1000 Hz, so the delay is (π/2)/(2π · 1000) = 2.5e-4 s. A falling
    // phase gives a positive delay.
    const double f[] = {1.000e6, 1.001e6};
    std::vector<TComplex> v = InitialParserValues();
    FillDelayAndPhase(d.data(), 2, f, 0, v.data());
    for (int b = 0; b < kDelayBlocks; ++b) {
        EXPECT_NEAR(v[kPvFirstDelay + b].Re, 2.5e-4, 1e-15) << b;
        EXPECT_EQ(v[kPvFirstDelay + b].Im, 0.0);
    }
    // The last point keeps the delay of the one before.
    FillDelayAndPhase(d.data(), 2, f, 1, v.data());
    // The last point has no successor to form a difference with. The value survives only because
    // the same array is passed again, so the points have to be filled in rising order.
    EXPECT_NEAR(v[kPvFirstDelay].Re, 2.5e-4, 1e-15);
}

TEST(GroupDelay, EqualFrequenciesAndFailuresKeepThePreviousValue) {
    struct Case {
        const char* what;
        TComplex a, b;
        double f0, f1;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row breaks the delay in a different way: a frequency difference of zero, a divisor
    // whose squared magnitude 1e400 exceeds the range of a double, and a NaN in the next point.
    const Case cases[] = {
        {"equal frequencies", Cmplx(1, 0), Cmplx(0, 1), 1e6, 1e6},
        {"divisor beyond range", Cmplx(1e200, 0), Cmplx(1, 0), 1e6, 2e6},
        {"NaN point", Cmplx(1, 0), Cmplx(nan, 0), 1e6, 2e6},
    };
    for (const Case& c : cases) {
        const auto d = Blocks({c.a, c.b});
        const double f[] = {c.f0, c.f1};
        std::vector<TComplex> v = InitialParserValues();
        // The 7 stands for the delay of an earlier point, and finding it again shows that the
        // failed step wrote nothing.
        v[kPvFirstDelay] = Cmplx(7.0, 0.0);
        FillDelayAndPhase(d.data(), 2, f, 0, v.data());
        EXPECT_EQ(v[kPvFirstDelay].Re, 7.0) << c.what;
    }
}

TEST(ContinuousPhase, FullTurnUnwrapsToTwoPi) {
    // Each point is a quarter turn further on. Taken alone, the phases of the last two points
    // would be −π/2 and 0; unwrapping raises each by 2π to 3π/2 and 2π.
    const std::vector<TComplex> pts = {Cmplx(1, 0), Cmplx(0, 1), Cmplx(-1, 0), Cmplx(0, -1),
                                       Cmplx(1, 0)};
    const auto d = Blocks(pts);
    const double f[] = {1e6, 2e6, 3e6, 4e6, 5e6};
    const double expected[] = {0, kPi / 2, kPi, 3 * kPi / 2, 2 * kPi};
    // The array lives outside the loop because each phase is continued from the value the previous
    // point left in it. A new array per point would lose the count of turns.
    std::vector<TComplex> v = InitialParserValues();
    for (int i = 0; i < 5; ++i) {
        FillDelayAndPhase(d.data(), 5, f, i, v.data());
        for (int b = 0; b < kDelayBlocks; ++b)
            EXPECT_NEAR(v[kPvFirstCPhase + b].Re, expected[i], 1e-12) << i << " " << b;
    }
}

TEST(ContinuousPhase, FailedStepKeepsThePreviousValueAndOtherBlocksGoOn) {
    // Block 0 has a NaN at point 1; the other blocks are clean.
    std::vector<TComplex> d = Blocks({Cmplx(0, 1), Cmplx(-1, 0)});
    // With two points per block, index 1 is the second point of block 0.
    d[1] = Cmplx(std::numeric_limits<double>::quiet_NaN(), 0);
    const double f[] = {1e6, 2e6};
    std::vector<TComplex> v = InitialParserValues();
    // Point 0 must be filled first: it sets the π/2 that block 0 keeps and the other blocks
    // continue from.
    FillDelayAndPhase(d.data(), 2, f, 0, v.data());
    FillDelayAndPhase(d.data(), 2, f, 1, v.data());
    EXPECT_NEAR(v[kPvFirstCPhase].Re, kPi / 2, 1e-12); // kept
    EXPECT_NEAR(v[kPvFirstCPhase + 1].Re, kPi, 1e-12); // unwrapped on
    EXPECT_NEAR(v[kPvFirstCPhase + 7].Re, kPi, 1e-12);
}

TEST(ContinuousPhase, ZeroPointStartsAtZero) {
    const auto d = Blocks({Cmplx(0, 0)});
    const double f[] = {1e6};
    std::vector<TComplex> v = InitialParserValues();
    // The preset shows that the first point writes the phase anew and does not continue an old
    // value.
    v[kPvFirstCPhase] = Cmplx(5, 0);
    FillDelayAndPhase(d.data(), 1, f, 0, v.data());
    EXPECT_EQ(v[kPvFirstCPhase].Re, 0.0); // CArg0 of 0 is 0
    EXPECT_EQ(v[kPvFirstDelay].Re, 0.0);  // a single point has no delay: kept
}

TEST(AnalyzerWaves, BlocksOfThePluginDataAtThePointOrKept) {
    // Three points: block k, point p holds k + p/10 + (p+1)j.
    constexpr int n = 3;
    // Six blocks of three points, laid end to end. Point 1 of block 2 is at index 7 and holds 2.1
    // + 2j, so a mix-up of block and point shows in the value.
    TComplexArray data(6 * n);
    for (int k = 0; k < 6; ++k)
        for (int p = 0; p < n; ++p)
            data[static_cast<size_t>(k * n + p)] = Cmplx(k + p / 10.0, p + 1);
    const TComplex kept = Cmplx(-7, -7);
    struct Case {
        const char* what;
        int kind;
        size_t dataSize;
        int nPoints;
        int point;
        bool set;
    };
    // Values are taken only if the kind is that of a plug-in, here −2 or −5, the data hold exactly
    // six blocks of the given point count, and the point lies on the grid. Eighteen values with
    // four points per block do not fit, and with three points index 3 is already past the end.
    const Case cases[] = {
        {"first plug-in, last point", -2, data.size(), n, 2, true},
        {"another plug-in, first point", -5, data.size(), n, 0, true},
        {"Brix hardware", -1, data.size(), n, 1, false},
        {"own instrument", 3, data.size(), n, 1, false},
        {"no data yet", -2, 0, n, 1, false},
        {"data of another point count", -2, data.size(), n + 1, 1, false},
        {"point beyond the grid", -2, data.size(), n, n, false},
    };
    for (const Case& c : cases) {
        const TComplexArray d(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.dataSize));
        // All entries start with the same marker, so a value that was kept and a write outside the
        // six entries can both be recognised.
        std::vector<TComplex> v(kParserVariableCount, kept);
        FillAnalyzerWaveValues(c.kind, d, c.nPoints, c.point, v.data());
        for (int k = 0; k < 6; ++k) {
            const TComplex got = v[static_cast<size_t>(kPvFirstAd + k)];
            const TComplex want = c.set ? Cmplx(k + c.point / 10.0, c.point + 1) : kept;
            EXPECT_EQ(got.Re, want.Re) << c.what << ", ad" << k + 1;
            EXPECT_EQ(got.Im, want.Im) << c.what << ", ad" << k + 1;
        }
        // Nothing else is touched.
        EXPECT_EQ(v[kPvFirstAd - 1].Re, kept.Re) << c.what;
        // The entries directly before and after the six are checked, which would catch a block
        // index that is off by one.
        EXPECT_EQ(v[kPvFirstAd + 6].Re, kept.Re) << c.what;
    }
    EXPECT_EQ(ParserVariableNames()[kPvFirstAd], "ad1");
    EXPECT_EQ(ParserVariableNames()[kPvFirstAd + 5], "ad6");
}

} // namespace

namespace {

// Entry i of the values holds i + 0j.
std::vector<TComplex> IndexValues() {
    // Each value equals its own index, so the result of an expression tells which entry was read.
    std::vector<TComplex> v = InitialParserValues();
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = Cmplx(static_cast<double>(i), 0);
    return v;
}

// Characters pass through unsigned char because std::toupper is undefined for negative values
// other than EOF, and plain char may be signed.
std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

TEST(MainParser, EveryNameAndAliasReadsItsEntry) {
    std::array<std::string, kParserAliasCount> aliases;
    for (int k = 0; k < kParserAliasCount; ++k)
        aliases[static_cast<size_t>(k)] = "Alias_" + std::to_string(k + 1);
    MainParserData m = CreateMainParser(aliases);
    TComplexParser& p = m.Parser;
    const std::vector<TComplex> values = IndexValues();
    // A failed ASSERT inside the lambda leaves only the lambda, so the remaining names are still
    // tried. Each call compiles into slot 0 again and replaces the expression before it.
    auto check = [&](const std::string& text, int index) {
        p.Expression = text;
        ASSERT_TRUE(p.Compile(0)) << text << ": " << p.GetErrorMessage();
        TComplex r;
        ASSERT_TRUE(p.TryEvaluate(0, values, r)) << text;
        EXPECT_EQ(r, Cmplx(index, 0)) << text;
    };
    const auto& names = ParserVariableNames();
    // Both spellings of a name must reach the same entry, since the parser ignores case.
    for (int i = 0; i < kParserVariableCount; ++i) {
        check(Upper(names[static_cast<size_t>(i)]), i);
        check(Lower(names[static_cast<size_t>(i)]), i);
    }
    // An alias has no value of its own: it reads the entry of the variable it is attached to.
    const auto& targets = ParserAliasTargets();
    for (int k = 0; k < kParserAliasCount; ++k)
        check(Lower(aliases[static_cast<size_t>(k)]), targets[static_cast<size_t>(k)]);
}

TEST(MainParser, SettingsExpressionsCompileIntoTheirSlots) {
    // An alias that names a variable is refused; the others are attached.
    std::array<std::string, kParserAliasCount> aliases;
    // The text t is already the name of variable 56, so S21 stays without an alias, while the
    // second alias is still attached to variable 4.
    aliases[0] = "t";
    aliases[1] = "Refl";
    MainParserData m = CreateMainParser(aliases);
    EXPECT_EQ(m.Parser.VariableAlias(3), "");
    EXPECT_EQ(m.Parser.VariableAlias(4), "REFL");

    // Slot 1 uses the alias just attached, so the aliases must be in place before the expressions
    // are compiled.
    const std::array<std::string, 6> custom = {
        "S21*S12/S11", "Z(refl)", "CP(S11)", "DB(sub1)/2", "cphase_s21 - delay_mem4*w", "1"};
    // These go to slots 6 to 11. The raised dot in the fourth text is accepted as a multiplication
    // sign.
    std::array<std::string, 6> sub = {"1", "S21^2", "u11+u22", "m_open·m_short", "n/n_top", "1"};
    sub[5] = "S21*(2+"; // does not compile
    CompileParserSlots(m, custom, sub);
    // A text that does not compile costs only its own slot, here 6 + 5 = 11; the other eleven stay
    // usable.
    for (int s = 0; s < kParserSlotCount; ++s)
        EXPECT_EQ(m.Parser.Compiled(s), s != 11) << s;

    const std::vector<TComplex> values = IndexValues();
    TComplex r;
    // S21, S12 and S11 are entries 3, 5 and 4, so the result is 3 · 5/4 = 3.75.
    ASSERT_TRUE(m.Parser.TryEvaluate(0, values, r));
    EXPECT_DOUBLE_EQ(r.Re, 3.0 * 5.0 / 4.0);
    // Slot 10 holds the fifth sub text, n/n_top, which reads entries 22 and 72.
    ASSERT_TRUE(m.Parser.TryEvaluate(10, values, r));
    EXPECT_DOUBLE_EQ(r.Re, 22.0 / 72.0);
    // Evaluating the failed slot returns false and leaves a message; it does not fall back on an
    // earlier result.
    EXPECT_FALSE(m.Parser.TryEvaluate(11, values, r));
    EXPECT_EQ(m.Parser.GetErrorMessage(), "Function not compiled");

    // Recompiling with a mended text makes the slot usable.
    sub[5] = "S21*(2+1)";
    // All twelve slots are compiled again, and S21 · (2 + 1) gives 3 · 3 = 9.
    CompileParserSlots(m, custom, sub);
    ASSERT_TRUE(m.Parser.TryEvaluate(11, values, r));
    EXPECT_EQ(r, Cmplx(9, 0));
}

} // namespace
