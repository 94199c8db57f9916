// The expression language: values, translation errors and their positions, evaluation errors,
// the parser's variable and slot interface, and robustness against arbitrary text.
#include "core/complex_parser.h"
#include "core/fp_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace core;

constexpr double kPi = std::numbers::pi;

// A parser with the variables S21, S11, S12, S22 (values 1 + 2j, 3 - 1j, -2 + 0.5j, 0.25j).
struct ParserFixture : ::testing::Test {
    TComplexParser p;
    // Values are matched to variables by index, so this order has to follow the AddVariable calls
    // in the constructor.
    TComplexArray vars = {Cmplx(1, 2), Cmplx(3, -1), Cmplx(-2, 0.5), Cmplx(0, 0.25)};
    ParserFixture() {
        for (const char* n : {"S21", "S11", "S12", "S22"})
            p.AddVariable(n);
    }
    // The angular frequency lives in a context outside the parser. A value left by an earlier test
    // would change what CP or LS return here.
    void SetUp() override { expressionContext().CurrentOmega = 0; }
    // Compiles into slot 0; the test fails with the message when it does not compile.
    bool Compile(const std::string& text) {
        // The text is handed over through a member, and the slot number is the only argument of
        // Compile.
        p.Expression = text;
        const bool ok = p.Compile(0);
        EXPECT_TRUE(ok) << text << ": " << p.GetErrorMessage();
        return ok;
    }
    // Compiles into slot 0 and evaluates with the fixture's current variables. When either step
    // fails, the failure is recorded and the preset comes back, a value that none of the tables
    // expects.
    TComplex Value(const std::string& text) {
        TComplex r = Cmplx(-777, -777);
        if (Compile(text)) {
            EXPECT_TRUE(p.TryEvaluate(0, vars, r)) << text << ": " << p.GetErrorMessage();
        }
        return r;
    }
};

// Operators: a sign binds tighter than a power, so -2^2 is (-2)^2 = 4, and powers group from the
// left, so 2^3^2 is 8^2 = 64. A zero divisor leaves the dividend, so 1/0 is 1. Functions treat
// some faults alike: LN(0) stays 0 and EXP(1000) stays 1000.
TEST_F(ParserFixture, ValuesOfTheLanguage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Phases run from −π up to but not including π, which decides the roots of negative numbers.
    // SQRT(-4) has half the phase −π, so it is −2j. For (-8)^(1/3) the magnitude is 2 and the
    // phase −π/3, which gives 1 − √3·j.
    struct Case {
        std::string text;
        // The circuit functions refer to 50 ohms: Z(0) is 50 and S2Y(0) is 1/50 = 0.02. The
        // impedance 50 + 100j has the quality 100/50 = 2. IM keeps the imaginary part on its axis,
        // 4j, whereas IMAG returns it as the real number 4.
        TComplex expected;
        double tolerance; // absolute; 0 means exact; NaN: relative 1e-15
    } cases[] = {
        {"-2^2", Cmplx(4, 0), 0},
        {"2^3^2", Cmplx(64, 0), 1e-12},
        {"2^2", Cmplx(4, 0), 0},
        {"2^-1", Cmplx(0.5, 0), 1e-15},
        {"--3", Cmplx(3, 0), 0},
        {"2*-3", Cmplx(-6, 0), 0},
        {"+ 2 - 3 * 4 / 2", Cmplx(-4, 0), 0},
        {"1/0", Cmplx(1, 0), 0},
        {"(1+2*J)/0", Cmplx(1, 2), 0},
        {"(1+2*J)/(3+4*I)", Cmplx(0.44, 0.08), 1e-15},
        {"SQRT(-4)", Cmplx(0, -2), 1e-15},
        {"LN(-1)", Cmplx(0, -kPi), 0},
        {"ARG(-1)", Cmplx(-kPi, 0), 0},
        {"ARG(0)", Cmplx(-kPi / 2, 0), 0},
        {"(-8)^(1/3)", Cmplx(1, -std::sqrt(3.0)), 1e-14},
        {"HEAVISIDE(0)", Cmplx(0, 0), 0},
        {"HEAVISIDE(1E-300)", Cmplx(1, 0), 0},
        {"HEAVISIDE(-1+5*J)", Cmplx(0, 0), 0},
        {"DEG(PI)", Cmplx(180, 0), 0},
        {"RAD(180)", Cmplx(kPi, 0), 1e-15},
        {"2E3", Cmplx(2000, 0), 0},
        {"1.5e-3", Cmplx(0.0015, 0), 0},
        {"1.", Cmplx(1, 0), 0},
        {"2*E", Cmplx(2 * std::numbers::e, 0), 0},
        {"LN(0)", Cmplx(0, 0), 0},
        {"LOG(0)", Cmplx(0, 0), 0},
        {"LOG(100)", Cmplx(2, 0), 1e-15},
        {"LG(1000)", Cmplx(3, 0), 1e-15},
        {"LB(8)", Cmplx(3, 0), 1e-15},
        {"SIN (PI)", Cmplx(0, 0), 1e-15},
        {"sin(pi/2)", Cmplx(1, 0), 0},
        {"COS(0)", Cmplx(1, 0), 0},
        {"SIN(J)", Cmplx(0, std::sinh(1.0)), 1e-15},
        {"COS(J)", Cmplx(std::cosh(1.0), 0), 1e-15},
        {"TAN(PI/4)", Cmplx(1, 0), 1e-15},
        {"EXP(J*PI)", Cmplx(-1, 0), 1e-15},
        {"EXP(1000)", Cmplx(1000, 0), 0}, // e^1000 is beyond the double range: absorbed
        {"ATAN(0)", Cmplx(0, 0), 0},
        {"ATAN(1)", Cmplx(kPi / 4, 0), 1e-15},
        {"ARCTAN(-1)", Cmplx(-kPi / 4, 0), 1e-15},
        {"ATAN(1E10)", Cmplx(kPi / 2, 0), 1e-9},
        {"ABS(3E200+4E200*J)", Cmplx(5e200, 0), nan},
        {"ABSSQR(3+4*J)", Cmplx(25, 0), 0},
        {"SQR(1+J)", Cmplx(0, 2), 0},
        {"DB(10)", Cmplx(20, 0), 1e-14},
        {"CONJ(1+2*J)", Cmplx(1, -2), 0},
        {"RE(3+4*J)", Cmplx(3, 0), 0},
        {"IM(3+4*J)", Cmplx(0, 4), 0},
        {"IMAG(3+4*J)", Cmplx(4, 0), 0},
        {"0^3", Cmplx(0, 0), 0},
        {"0^2", Cmplx(0, 0), 0},
        {"0^0", Cmplx(1, 0), 0},
        {"0^-1", Cmplx(1, 0), 0},
        {"Z(0)", Cmplx(50, 0), 0},
        {"Z(1)", Cmplx(0, 0), 0}, // the divisor 1 - G is 0
        {"S2Y(0)", Cmplx(0.02, 0), 1e-17},
        {"Z2S(50)", Cmplx(0, 0), 0},
        {"Z2S(Z(0.2+0.3*J))", Cmplx(0.2, 0.3), 1e-15},
        {"Y2S(Y(0.2+0.3*J))", Cmplx(0.2, 0.3), 1e-15},
        {"S2T(T2S(0.5+0.1*J))", Cmplx(0.5, 0.1), 1e-15},
        {"SS2T(T2SS(0.5+0.1*J))", Cmplx(0.5, 0.1), 1e-15},
        {"T2ZS(0.5)", Cmplx(0.5, 0), 0},
        {"ZS2T(0.5)", Cmplx(0.5, 0), 0},
        {"Y2S(1E101)", Cmplx(1e101, 0), 0}, // CDiv refuses the divisor: unchanged
        {"RS(0)", Cmplx(50, 0), 0},
        {"QL(Z2S(50+100*J))", Cmplx(2, 0), 1e-13},
        {"QC(Z2S(50+100*J))", Cmplx(2, 0), 1e-13},
        {"RP(Z2S(40))", Cmplx(40, 0), 1e-13},
        {"CP(0.5)", Cmplx(0.5, 0), 0}, // ω = 0: unchanged
        {"LS(0.5)", Cmplx(0.5, 0), 0},
        {"J0(0)+J1(0)", Cmplx(1, 0), 0},
        {"S21*S12/S11", Cmplx(-0.55, -1.35), 1e-15}, // (1+2j)(-2+0.5j)/(3-1j)
        {"2\xB7"
         "3",
         Cmplx(6, 0), 0}, // the Latin-1 middle dot
        {"2\xC2\xB7"
         "3",
         Cmplx(6, 0), 0}, // the UTF-8 middle dot
        {"2 \t*\t S22", Cmplx(0, 0.5), 0},
    };
    for (const Case& c : cases) {
        const TComplex r = Value(c.text);
        // The NaN marker needs its own branch before the last one: it does not compare equal to 0,
        // and no difference is within a tolerance of NaN.
        if (std::isnan(c.tolerance)) {
            // For 5e200 the permitted difference is 5e185. An expected part of 0 gets a tolerance
            // of 0 and must be met exactly.
            EXPECT_NEAR(r.Re, c.expected.Re, std::fabs(c.expected.Re) * 1e-15) << c.text;
            EXPECT_NEAR(r.Im, c.expected.Im, std::fabs(c.expected.Im) * 1e-15) << c.text;
        } else if (c.tolerance == 0) {
            EXPECT_EQ(r.Re, c.expected.Re) << c.text;
            EXPECT_EQ(r.Im, c.expected.Im) << c.text;
        } else {
            EXPECT_NEAR(r.Re, c.expected.Re, c.tolerance) << c.text;
            EXPECT_NEAR(r.Im, c.expected.Im, c.tolerance) << c.text;
        }
    }
}

TEST_F(ParserFixture, NamesAreCaseInsensitiveAndBlanksSeparateTokens) {
    // Both sides are computed by the parser and compared exactly, since letter case must not alter
    // the calculation.
    EXPECT_EQ(Value("s21 * S12"), Value("S21*S12"));
    EXPECT_EQ(Value(" s22 "), vars[3]);
    EXPECT_EQ(Value("Pi"), Cmplx(kPi, 0));
    EXPECT_EQ(Value("i"), Cmplx(0, 1));
    // A variable that carries a constant's name cannot exist, so the constants always win.
    EXPECT_EQ(p.AddVariable("j"), -2);
}

TEST_F(ParserFixture, CircuitFunctionsDivideByTheCurrentAngularFrequency) {
    // The angular frequency of 1 MHz, about 6.283e6. It serves both as the context value that the
    // functions divide by and as the variable w in the expressions.
    const double w = 2 * kPi * 1e6;
    expressionContext().CurrentOmega = w;
    p.AddVariable("w");
    // Appended after the four fixture values because w was added after the four fixture variables.
    vars.push_back(Cmplx(w, 0));
    // The admittance j·w·1E-9 is about 0.006283j. Y2S turns it into a reflection, CP recovers the
    // admittance and divides its imaginary part by the frequency, which gives 1e-9 as a real
    // number. The tolerance is 1e-12 of that.
    const double c = Value("CP(Y2S(J*w*1E-9))").Re; // 1 nF in parallel
    EXPECT_NEAR(c, 1e-9, 1e-21);
    const double l = Value("LS(Z2S(J*w*1E-6))").Re; // 1 µH in series
    EXPECT_NEAR(l, 1e-6, 1e-18);
    // A series capacitor has a negative reactance, here about −159.2 ohms, yet the capacitance has
    // to come out positive.
    EXPECT_NEAR(Value("CS(Z2S(1/(J*w*1E-9)))").Re, 1e-9, 1e-21);
    // The parallel inductor likewise has a negative susceptance, −1/6.283, and must give a
    // positive inductance.
    EXPECT_NEAR(Value("LP(Y2S(1/(J*w*1E-6)))").Re, 1e-6, 1e-18);
}

// Positions count from 0 and name the character where the translator stood when it gave up, which
// may lie after the faulty name. In "FOO + 1" the name is refused once the plus sign at 4 has been
// reached. When the text has ended, the last character is reported: 2 for "FOO", and −1 for the
// empty text.
TEST_F(ParserFixture, TranslationErrorsAndTheirPositions) {
    struct Case {
        // A string object and not a character pointer, as one case holds a zero byte in the middle
        // and needs its explicit length of 3.
        std::string text;
        const char* message;
        int position;
    } cases[] = {
        {".5", "Syntax error in expression", 0},
        {"", "Syntax error in expression", -1},
        {"2+*3", "Syntax error in expression", 2},
        {"2+", "Syntax error in expression", 1},
        {"()", "Syntax error in expression", 1},
        {"1E", "Illegal floatingpoint number", 1},
        {"1E+", "Illegal floatingpoint number", 2},
        {"FOO(1)", "Unknown function", 5},
        {"1+S21(1)", "Unknown function", 7},
        {"FOO", "Unknown variable", 2},
        {"FOO + 1", "Unknown variable", 4},
        {"2X", "Unexpected end of expression or illegal character", 1},
        {"1.5.3", "Unexpected end of expression or illegal character", 3},
        {"1 2", "Unexpected end of expression or illegal character", 2},
        {"(1))", "Unexpected end of expression or illegal character", 3},
        {"2#3", "Unexpected end of expression or illegal character", 1},
        {std::string("2\0"
                     "3",
                     3),
         "Unexpected end of expression or illegal character", 1},
        {"(1", "Mismatched parentheses or illegal character", 1},
        {"SIN(1", "Mismatched parentheses or illegal character", 4},
        {"SIN(1 2)", "Mismatched parentheses or illegal character", 6},
        {"1E)", "error in expression", 2},
        {"1E400", "error in expression", 4},
        // positions count characters: a UTF-8 middle dot or letter is one
        {"2\xC2\xB7\xC3\xA4", "Syntax error in expression", 2},
        {"1+\xC3\xA4", "Syntax error in expression", 2},
        {"\xFF", "Syntax error in expression", 0},
    };
    for (const Case& c : cases) {
        p.Expression = c.text;
        EXPECT_FALSE(p.Compile(0)) << c.text;
        EXPECT_EQ(p.GetErrorMessage(), c.message) << c.text;
        EXPECT_EQ(p.GetErrorPosition(), c.position) << c.text;
        // All cases share slot 0, and each failure must leave it without a usable function.
        EXPECT_FALSE(p.Compiled(0)) << c.text;
    }
}

// These texts are well formed and fail only when values are put in. Unlike the absorbed 1/0, the
// faults here are reported. In 2*DB(S21-1-2*J) the argument is exactly 0 because S21 is 1 + 2j,
// and SQR(1E200) would be 1e400, beyond the double range.
TEST_F(ParserFixture, EvaluationErrorsKeepTheResultAndRaiseOnlyInTheRaisingForm) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"DEG(J)", "Complex angle illegal"},
        {"RAD(1+J)", "Complex angle illegal"},
        {"DB(0)", "Floating point division by zero"},
        {"2*DB(S21-1-2*J)", "Floating point division by zero"},
        {"SQR(1E200)", "Floating point overflow"},
        {"1E308+1E308", "Floating point overflow"},
        {"ABSSQR(1E300)", "Floating point overflow"},
        {"SIN(1E5*J)", "Floating point overflow"},
        {"DEG(1E308)", "Floating point overflow"},
    };
    for (const Case& c : cases) {
        // Compilation has to succeed, which shows that the fault belongs to the evaluation.
        ASSERT_TRUE(Compile(c.text));
        // A value that none of these expressions yields, so that any write to the result is
        // noticed.
        TComplex r = Cmplx(7, 8);
        EXPECT_FALSE(p.TryEvaluate(0, vars, r)) << c.text;
        EXPECT_EQ(p.GetErrorMessage(), c.message) << c.text;
        EXPECT_EQ(r, Cmplx(7, 8)) << c.text;
        try {
            // The raising form uses two exception types: FpError for floating point faults and
            // ParserError for a complex angle. Both carry the same text that TryEvaluate leaves as
            // the error message.
            p.Evaluate(0, vars, r);
            ADD_FAILURE() << c.text << " raised nothing";
        } catch (const FpError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        } catch (const ParserError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
            // Ties ParserError to the one message that is not a floating point fault.
            EXPECT_STREQ(c.message, "Complex angle illegal");
        }
        // The result has to survive the raising form as well.
        EXPECT_EQ(r, Cmplx(7, 8)) << c.text;
    }
}

TEST(ParserInterface, SlotsGrowAndReportTheirState) {
    TComplexParser p;
    TComplex r;
    const TComplexArray none;
    p.Expression = "1+1";
    // Compiling into slot 5 of a new parser makes slots 0 to 5 exist, six in all, with the lower
    // five still empty.
    ASSERT_TRUE(p.Compile(5));
    EXPECT_EQ(p.GetErrorMessage(), "");
    EXPECT_EQ(p.NumberOfFunctions(), 6);
    // Slots 6 and −1 do not exist, while slot 4 exists but holds no function, and the two
    // situations have different messages.
    struct Case {
        int slot;
        const char* message;
    } cases[] = {
        {6, "Function not defined"}, {-1, "Function not defined"}, {4, "Function not compiled"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(p.TryEvaluate(c.slot, none, r)) << c.slot;
        EXPECT_EQ(p.GetErrorMessage(), c.message) << c.slot;
        EXPECT_THROW(p.Evaluate(c.slot, none, r), ParserError) << c.slot;
    }
    ASSERT_TRUE(p.TryEvaluate(5, none, r));
    EXPECT_EQ(r, Cmplx(2, 0));

    // Shrinking releases the slots above; growing again gives empty ones.
    p.SetNumberOfFunctions(2);
    EXPECT_EQ(p.NumberOfFunctions(), 2);
    // Slot 5 exists again, but the function it held before the shrinking must not reappear.
    p.SetNumberOfFunctions(6);
    EXPECT_FALSE(p.Compiled(5));

    // A failed compile leaves the slot not compiled, whatever it held.
    ASSERT_TRUE(p.Compile(1));
    // The slot has just received the valid "1+1". The failed translation must discard that
    // function, or a caller would evaluate an outdated expression.
    p.Expression = "1+";
    EXPECT_FALSE(p.Compile(1));
    EXPECT_FALSE(p.TryEvaluate(1, none, r));
    EXPECT_EQ(p.GetErrorMessage(), "Function not compiled");
    // A valid text, so the refusal that follows can come only from the slot number.
    p.Expression = "1";
    EXPECT_FALSE(p.Compile(-1));
    EXPECT_EQ(p.GetErrorMessage(), "Function not defined");
}

TEST(ParserInterface, VariablesAndAliases) {
    TComplexParser p;
    EXPECT_EQ(p.AddVariable("S21"), 0);
    EXPECT_EQ(p.AddVariable("S11"), 1);
    // A result of 0 or more is the variable's index, −1 means that the name is taken in any letter
    // case, and −2 that it is reserved for a constant.
    EXPECT_EQ(p.AddVariable("s21"), -1);
    for (const char* reserved : {"pi", "E", "i", "J"})
        EXPECT_EQ(p.AddVariable(reserved), -2) << reserved;
    // SetAlias has codes of its own: −1 for an alias that is a constant, −2 for an unknown
    // variable and −3 for an alias that is already a variable's name. On success it returns the
    // variable's index. The rows run in order on one parser, so the last one replaces "Refl" by
    // "thru".
    struct Case {
        const char* name;
        const char* alias;
        int result;
    } cases[] = {
        {"S21", "S11", -3}, {"S21", "s11", -3}, {"S21", "E", -1},   {"S21", "pi", -1},
        {"S99", "T", -2},   {"s21", "Thru", 0}, {"S11", "Refl", 1}, {"S11", "thru", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.SetAlias(c.name, c.alias), c.result) << c.name << " " << c.alias;
    // Aliases are kept in upper case, whichever way they were given.
    EXPECT_EQ(p.VariableAlias(0), "THRU");
    EXPECT_EQ(p.VariableAlias(1), "THRU"); // not compared with other aliases
    EXPECT_EQ(p.AddVariable("thru"), -1);  // an alias is taken as well

    // The last variable whose name or alias matches is taken.
    const TComplexArray v = {Cmplx(1, 0), Cmplx(2, 0)};
    TComplex r;
    // Both variables now carry this alias. The last one has the value 2, so the result is 2·10 + 1
    // = 21; the first would give 11.
    p.Expression = "thru*10+S21";
    ASSERT_TRUE(p.Compile(0));
    ASSERT_TRUE(p.TryEvaluate(0, v, r));
    EXPECT_EQ(r, Cmplx(21, 0));

    // Too few values are refused before anything is read.
    const TComplexArray shortVars = {Cmplx(1, 0)};
    // Slot 0 is still compiled here, so the refusal is due to the single value given for two
    // variables.
    EXPECT_FALSE(p.TryEvaluate(0, shortVars, r));
    EXPECT_EQ(p.GetErrorMessage(), "Too few variable values");

    // Clearing the variables makes every compiled slot unusable.
    p.ClearVariables();
    EXPECT_EQ(p.VariableCount(), 0);
    EXPECT_FALSE(p.TryEvaluate(0, v, r));
    EXPECT_EQ(p.GetErrorMessage(), "Function not compiled");
    // The name was valid a moment ago. Now it is unknown, and with it the alias is gone from the
    // list of variables.
    p.Expression = "S21";
    EXPECT_FALSE(p.Compile(0));
    EXPECT_EQ(p.GetErrorMessage(), "Unknown variable");
}

TEST(ParserRobustness, DeepNestingFailsCleanly) {
    TComplexParser p;
    TComplex r;
    const TComplexArray none;
    const int limit = TComplexParser::kMaxNesting;
    // Exactly the permitted depth, which has to compile and evaluate; one level more is refused
    // below.
    p.Expression = std::string(limit, '(') + "1" + std::string(limit, ')');
    EXPECT_TRUE(p.Compile(0)) << p.GetErrorMessage();
    ASSERT_TRUE(p.TryEvaluate(0, none, r));
    EXPECT_EQ(r, Cmplx(1, 0));
    // Parentheses, signs and function calls all count towards the depth. The first and last texts
    // also lack their closing parentheses, but the depth has to be reported and not the mismatch.
    for (const std::string& text :
         {std::string(100000, '('), std::string(limit + 1, '-') + "1",
          std::string(limit + 1, '(') + "1" + std::string(limit + 1, ')'), [] {
              std::string s;
              for (int i = 0; i < 5000; ++i)
                  s += "SIN(";
              return s;
          }()}) {
        p.Expression = text;
        EXPECT_FALSE(p.Compile(0));
        EXPECT_EQ(p.GetErrorMessage(), "Expression too complex");
    }
    // Long flat expressions are no problem.
    std::string sum = "1";
    // The text holds 20001 ones side by side, so its length grows while its nesting does not.
    for (int i = 0; i < 20000; ++i)
        sum += "+1";
    p.Expression = sum;
    ASSERT_TRUE(p.Compile(0));
    ASSERT_TRUE(p.TryEvaluate(0, none, r));
    EXPECT_EQ(r, Cmplx(20001, 0));
    p.Expression = std::string(100001, ' ');
    EXPECT_FALSE(p.Compile(0));
}

TEST(ParserRobustness, ArbitraryTextGivesAValueOrAMessage) {
    // Names and values are parallel lists. The values are chosen to provoke faults: parts near
    // both ends of the double range, a NaN and a zero.
    const std::vector<std::string_view> names = {"S21", "S11", "w"};
    const std::vector<TComplex> values = {
        Cmplx(1e300, -1e-300), Cmplx(std::numeric_limits<double>::quiet_NaN(), 0), Cmplx(0, 0)};
    // Beside whole tokens there are broken ones, such as an exponent without digits, the first
    // byte of a two-byte character and a byte that UTF-8 does not use.
    const char* pieces[] = {"(",        ")",          "+",     "-",      "*",   "/",    "^",
                            "1",        "0",          "1E",    "E",      ".",   "2.5",  "S21",
                            "s11",      "W",          "PI",    "J",      " ",   "\t",   "\xB7",
                            "\xC2\xB7", "\xC2",       "\xFF",  "SIN(",   "LN(", "DB(",  "ATAN(",
                            "TAN(",     "Z(",         "CP(",   "J0(",    "J1(", "EXP(", "DEG(",
                            "SQRT(",    "HEAVISIDE(", "1E308", "1E-308", "X",   "_"};
    // The fixed seed repeats the same texts from run to run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    // Both bounds of the distribution are included, hence the size minus 1. A length of 0 gives
    // the empty text.
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1), len(0, 24);
    std::uniform_int_distribution<int> byte(0, 255);
    int evaluated = 0, messages = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const size_t count = len(rng);
        for (size_t i = 0; i < count; ++i) {
            // Every fifth text, 4000 in all, consists of random bytes. The other 16000 are joined
            // from the fragments, which get further into the grammar than bytes would.
            if (n % 5 == 0)
                text.push_back(static_cast<char>(byte(rng)));
            else
                text += pieces[pick(rng)];
        }
        TComplex r;
        std::string error;
        // The value itself is not examined. What counts is the contract: success leaves the error
        // text empty, and failure always explains itself.
        if (EvaluateExpressionText(text, names, values, r, error)) {
            ++evaluated;
            EXPECT_TRUE(error.empty());
        } else {
            ++messages;
            EXPECT_FALSE(error.empty()) << text;
        }
    }
    // Guards the test itself: if nearly all texts ended the same way, one of the two branches
    // above would hardly be tried.
    EXPECT_GT(evaluated, 100);
    EXPECT_GT(messages, 100);
}

} // namespace
