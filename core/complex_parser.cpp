/*
 * Compiles text formulas over complex variables into postfix steps and runs them on a value stack.
 * Compile decodes the text to one byte per character, a recursive descent emits tokens in postfix
 * order, and Generate turns them into the steps of one slot and sizes the stack; TryEvaluate then
 * runs a slot as often as needed with new variable values. Variables are bound to their index
 * during parsing, so clearing the variable table invalidates the slots. Arithmetic faults travel
 * as return codes, and Evaluate turns them into exceptions. The slots share one stack, text buffer
 * and error message, so a parser object serves one call at a time.
 */
#include "core/complex_parser.h"

#include "core/bessel.h"
#include "core/fp_error.h"
#include "core/number_format.h"
#include "core/text_utils.h"

#include <array>
#include <cmath>

namespace core {

// One context for the whole program, created on first use. Its CurrentOmega is read during
// evaluation and not during compilation, so compiled code follows later changes; nothing here
// synchronises access to it.
ExpressionContext& expressionContext() {
    static ExpressionContext c;
    return c;
}

namespace {

using LD = long double;

constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;
constexpr double kLog10e = 0.4342944819032518; // 1 / ln 10
constexpr double kLog2e = 1.4426950408889634;  // 1 / ln 2
constexpr double kZ0 = 50.0;                   // reference impedance of the conversions

// Texts longer than this (in bytes) are refused before they are scanned.
constexpr size_t kMaxTextLength = 100000;

// Characters of the decoded text besides upper-case ASCII, and the end of the text.
constexpr unsigned char kDot = 0xB7;   // the middle dot, a product
// No grammar rule accepts this value, so such a character ends in an error wherever it stands.
constexpr unsigned char kOther = 0x80; // any other character outside ASCII, or a stray byte
// Outside the range of a byte, so that even a zero byte inside the text is not mistaken for its
// end.
constexpr int kEnd = 0x100;

const char* const kSyntaxError = "Syntax error in expression";
const char* const kIllegalFloat = "Illegal floatingpoint number";
const char* const kUnknownVariable = "Unknown variable";
const char* const kMismatched = "Mismatched parentheses or illegal character";
const char* const kUnexpectedEnd = "Unexpected end of expression or illegal character";
const char* const kUnknownFunction = "Unknown function";
const char* const kCodeError = "error in expression";
const char* const kTooComplex = "Expression too complex";
const char* const kNotDefined = "Function not defined";
const char* const kNotCompiled = "Function not compiled";
const char* const kAngleIllegal = "Complex angle illegal";
const char* const kTooFewValues = "Too few variable values";

// -- Operations of the compiled code

enum Op : uint8_t {
    // The operations down to kPow have their own cases in TryEvaluate; kExp and those after it
    // reach Apply through the default branch. A new function needs an entry here, a name in
    // kFunctions and a case in Apply, which leaves the value unchanged for an operation it does
    // not handle.
    kPushNumber,
    kPushVariable,
    kPushPi,
    kPushE,
    kPushJ,
    kSignPlus,
    kSignMinus,
    kAdd,
    kSub,
    kMul,
    kDiv,
    kPow,
    // one-argument functions
    kExp,
    kIm,
    kImag,
    kRe,
    kSin,
    kCos,
    kTan,
    kAtan,
    kAbs,
    kAbsSqr,
    kSqr,
    kSqrt,
    kDb,
    kConj,
    kDeg,
    kRad,
    kArg,
    kLn,
    kLog,
    kLb,
    kY2S,
    kT2S,
    kS2T,
    kZ2S,
    kT2ZS,
    kT2SS,
    kZS2T,
    kSS2T,
    kToY,
    kToZ,
    kCp,
    kLp,
    kRp,
    kQc,
    kCs,
    kLs,
    kRs,
    kQl,
    kJ0,
    kJ1,
    kHeaviside,
};

struct FunctionName {
    const char* name;
    Op op;
};

// Names are in upper case because Decode has already converted the text. Several spellings may
// share one operation, as LOG and LG do. A name counts as a function just when a parenthesis
// follows it, so a variable may still be called Y or Z.
constexpr FunctionName kFunctions[] = {
    {"EXP", kExp},   {"IM", kIm},         {"IMAG", kImag},
    {"RE", kRe},     {"SIN", kSin},       {"COS", kCos},
    {"TAN", kTan},   {"ARCTAN", kAtan},   {"ATAN", kAtan},
    {"ABS", kAbs},   {"ABSSQR", kAbsSqr}, {"SQR", kSqr},
    {"SQRT", kSqrt}, {"DB", kDb},         {"CONJ", kConj},
    {"DEG", kDeg},   {"RAD", kRad},       {"ARG", kArg},
    {"LN", kLn},     {"LOG", kLog},       {"LG", kLog},
    {"LB", kLb},     {"Y2S", kY2S},       {"T2S", kT2S},
    {"S2T", kS2T},   {"Z2S", kZ2S},       {"T2ZS", kT2ZS},
    {"T2SS", kT2SS}, {"ZS2T", kZS2T},     {"SS2T", kSS2T},
    {"Y", kToY},     {"S2Y", kToY},       {"Z", kToZ},
    {"S2Z", kToZ},   {"CP", kCp},         {"LP", kLp},
    {"RP", kRp},     {"QC", kQc},         {"CS", kCs},
    {"LS", kLs},     {"RS", kRs},         {"QL", kQl},
    {"J0", kJ0},     {"J1", kJ1},         {"HEAVISIDE", kHeaviside},
};

bool FindFunction(std::string_view name, Op& op) {
    for (const FunctionName& f : kFunctions)
        if (name == f.name) {
            op = f.op;
            return true;
        }
    return false;
}

// -- Arithmetic without hardware traps. A fault is reported, never trapped: the operations
// that let faults propagate return it and the evaluation ends with its text; the absorbing
// ones leave their operand as it was and report nothing.

enum class Fault : uint8_t { None, DivisionByZero, InvalidOperation, Overflow, ComplexAngle };

[[gnu::always_inline]] inline bool HasNaN(TComplex a) {
    return std::isnan(a.Re) || std::isnan(a.Im);
}

// Stores an extended value as a double with the checks of an unmasked store: beyond the
// double range is an overflow, a NaN not coming from a NaN operand an invalid operation.
[[gnu::always_inline]] inline Fault Put(LD v, bool nanInput, double& out) {
    // The conversion turns a finite value that is too large into an infinity, which is how
    // overflow is noticed. An infinity already present in v passes without a report, while a NaN
    // born here, such as infinity minus infinity, is an invalid operation.
    const double d = static_cast<double>(v);
    if (!std::isfinite(d)) [[unlikely]] {
        if (std::isinf(d) && !std::isinf(v)) return Fault::Overflow;
        if (std::isnan(d) && !nanInput) return Fault::InvalidOperation;
    }
    out = d;
    return Fault::None;
}

// Both parts, or nothing: `out` keeps its value on a fault.
[[gnu::always_inline]] inline Fault PutBoth(LD re, LD im, bool nanInput, TComplex& out) {
    // Collected in a local value so that a fault in the imaginary part does not leave a new real
    // part beside an old imaginary one.
    TComplex r;
    if (Fault f = Put(re, nanInput, r.Re); f != Fault::None) return f;
    if (Fault f = Put(im, nanInput, r.Im); f != Fault::None) return f;
    out = r;
    return Fault::None;
}

[[gnu::always_inline]] inline LD AbsSqr(TComplex z) {
    return static_cast<LD>(z.Re) * z.Re + static_cast<LD>(z.Im) * z.Im;
}

[[gnu::always_inline]] inline Fault Add(TComplex& a, TComplex b) {
    return PutBoth(static_cast<LD>(a.Re) + b.Re, static_cast<LD>(a.Im) + b.Im,
                   HasNaN(a) || HasNaN(b), a);
}

[[gnu::always_inline]] inline Fault Sub(TComplex& a, TComplex b) {
    return PutBoth(static_cast<LD>(a.Re) - b.Re, static_cast<LD>(a.Im) - b.Im,
                   HasNaN(a) || HasNaN(b), a);
}

// Both parts are formed from the old a before PutBoth stores anything, so the result can replace
// the operand: (1 + 2j)(3 + 4j) gives 3 − 8 = −5 and 4 + 6 = 10.
[[gnu::always_inline]] inline Fault Mul(TComplex& a, TComplex b) {
    return PutBoth(static_cast<LD>(a.Re) * b.Re - static_cast<LD>(a.Im) * b.Im,
                   static_cast<LD>(a.Re) * b.Im + static_cast<LD>(a.Im) * b.Re,
                   HasNaN(a) || HasNaN(b), a);
}

// Absorbing: a zero divisor or a faulting quotient leaves the dividend.
[[gnu::always_inline]] inline void Div(TComplex& a, TComplex b) {
    // Unlike CDiv, which gives 0 for a zero divisor, this keeps the dividend: 5/0 evaluates to 5.
    const LD d = AbsSqr(b);
    if (d == 0) return;
    PutBoth((static_cast<LD>(a.Re) * b.Re + static_cast<LD>(a.Im) * b.Im) / d,
            (static_cast<LD>(a.Im) * b.Re - static_cast<LD>(a.Re) * b.Im) / d,
            HasNaN(a) || HasNaN(b), a);
}

Fault Sqr(TComplex& z) {
    return PutBoth(static_cast<LD>(z.Re) * z.Re - static_cast<LD>(z.Im) * z.Im,
                   2 * static_cast<LD>(z.Re) * z.Im, HasNaN(z), z);
}

// Absorbing: e^x beyond the double range leaves z.
void Exp(TComplex& z) {
    const bool nan = HasNaN(z);
    const LD ex = std::exp(static_cast<LD>(z.Re));
    double stored;
    // The stored value serves as a range check alone; the products below use the unrounded ex.
    // EXP(710) fails the check, because e^710 is above the largest double, and so yields 710.
    if (Put(ex, nan, stored) != Fault::None) return;
    PutBoth(ex * CosXL(z.Im), ex * SinXL(z.Im), nan, z);
}

// Absorbing: LN(0) and a NaN leave z.
void Ln(TComplex& z) {
    const LD sq = AbsSqr(z);
    double phi;
    // CArgChecked returns a phase in [−π, π), so LN(−1) is −jπ and not +jπ. It also rejects a NaN,
    // which is why the store below can treat its input as free of NaN.
    if (sq == 0 || !CArgChecked(z, phi)) return;
    double re;
    if (Put(std::log(std::sqrt(sq)), false, re) != Fault::None) return;
    z = Cmplx(re, phi);
}

// LN with both parts scaled (LOG, LG, LB).
void ScaledLn(TComplex& z, double k) {
    // The scaling is applied even when Ln has left z as it was: LOG(0) is 0 times the factor,
    // hence 0. LOG(100) is 4.605 · 0.4343 = 2.
    Ln(z);
    PutBoth(k * static_cast<LD>(z.Re), k * static_cast<LD>(z.Im), true, z);
}

// SIN and COS with h := e^y/2, cosh y = h + 0.25/h, sinh y = h - 0.25/h.
Fault SinCos(TComplex& z, bool cosine) {
    // At y = 0, h is 0.5, so cosh is 0.5 + 0.5 = 1 and sinh is 0. A very negative y lets h
    // underflow to 0, and the quotient 0.25/h would then divide by zero; that is reported before
    // it is formed.
    const LD h = std::exp(static_cast<LD>(z.Im)) / 2;
    if (std::isinf(h) && !std::isinf(z.Im)) return Fault::Overflow;
    if (h == 0) return Fault::DivisionByZero;
    const LD ch = h + 0.25L / h;
    const LD sh = h - 0.25L / h;
    const LD s = SinXL(z.Re), c = CosXL(z.Re);
    if (cosine) return PutBoth(c * ch, -(s * sh), HasNaN(z), z);
    return PutBoth(s * ch, c * sh, HasNaN(z), z);
}

Fault Tan(TComplex& z) {
    // Sine and cosine each overwrite their argument, hence two copies; z changes only when both
    // succeed. A cosine of exactly 0 leaves the sine as the result, because Div absorbs it.
    TComplex s = z, c = z;
    if (Fault f = SinCos(s, false); f != Fault::None) return f;
    if (Fault f = SinCos(c, true); f != Fault::None) return f;
    Div(s, c);
    z = s;
    return Fault::None;
}

// ((π - Im L)/2) + j(Re L)/2 with L = LN((z + j)/(z - j)), brought to the principal value:
// π is taken off a real part above π/2.
Fault Atan(TComplex& z) {
    // For z = 1 the quotient is j, L is jπ/2 and the result (π − π/2)/2 = π/4. For z = −1 the
    // quotient is −j and the real part 3π/4, which the correction below brings to −π/4.
    TComplex q = z, d = z;
    if (Fault f = Add(q, Cmplx(0, 1)); f != Fault::None) return f;
    if (Fault f = Sub(d, Cmplx(0, 1)); f != Fault::None) return f;
    Div(q, d);
    Ln(q);
    TComplex r;
    if (Fault f =
            PutBoth((kPi - static_cast<LD>(q.Im)) / 2, static_cast<LD>(q.Re) / 2, HasNaN(q), r);
        f != Fault::None)
        return f;
    if (r.Re > kPi / 2) r.Re = static_cast<double>(static_cast<LD>(r.Re) - kPi);
    z = r;
    return Fault::None;
}

Fault Sqrt(TComplex& z) {
    double phi;
    if (!CArgChecked(z, phi)) return Fault::InvalidOperation;
    // The fourth root of the squared magnitude is the root of |z|, and the phase is halved. Since
    // the negative real axis has phase −π, SQRT(−4) comes out as −2j up to rounding, not +2j.
    const LD r = std::sqrt(std::sqrt(AbsSqr(z)));
    const LD half = static_cast<LD>(phi) / 2;
    return PutBoth(r * CosXL(half), r * SinXL(half), HasNaN(z), z);
}

Fault Db(TComplex& z) {
    const LD sq = AbsSqr(z);
    // The zero is reported here, unlike in CdB, which returns −3000 for it. Otherwise the result
    // is real: DB(10) is 20.
    if (sq == 0) return Fault::DivisionByZero; // the logarithm of 0
    double v;
    if (Fault f = Put(20 * std::log10(std::sqrt(sq)), HasNaN(z), v); f != Fault::None) return f;
    z = Cmplx(v, 0);
    return Fault::None;
}

// DEG and RAD: angles are real.
Fault Angle(TComplex& z, bool toDegrees) {
    // A NaN imaginary part also compares unequal to 0 and is refused as a complex angle.
    if (z.Im != 0) return Fault::ComplexAngle;
    const LD v = toDegrees ? static_cast<LD>(z.Re) / kPi * 180 : kPi * static_cast<LD>(z.Re) / 180;
    double d;
    if (Fault f = Put(v, HasNaN(z), d); f != Fault::None) return f;
    z = Cmplx(d, 0);
    return Fault::None;
}

// The one-port conversions and the shunt and series transmission forms, all absorbing: a
// division that CDiv does not carry out (a divisor part above 1e100) leaves z as well.
void Convert(TComplex& z, Op op) {
    // The && chains below stop at the first step that fails. Later steps then never use a
    // half-written n or d, and z is replaced only after the whole chain has succeeded. A zero
    // divisor is no failure for CDiv, so T2ZS(1) gives 0 and not its argument.
    const TComplex one = Cmplx(1, 0);
    TComplex r, n, d;
    bool ok = false;
    switch (op) {
    case kY2S:
        ok = YToGamma(z, r, kZ0);
        break;
    case kT2S:
        ok = SeriesT2S(z, r);
        break;
    case kS2T:
        ok = SeriesS2T(z, r);
        break;
    case kZ2S:
        ok = ZToGamma(z, r, kZ0);
        break;
    case kT2ZS: // z / (2(1 - z))
        ok = CSub(one, z, d) && CScale(d, d, 2) && CDiv(z, d, r);
        break;
    case kT2SS: // (3z - 2) / (2 - z)
        ok = CScale(z, n, 3) && CSub(n, Cmplx(2, 0), n) && CSub(Cmplx(2, 0), z, d) && CDiv(n, d, r);
        break;
    case kZS2T: // z / (z + 0.5)
        ok = CAdd(z, Cmplx(0.5, 0), d) && CDiv(z, d, r);
        break;
    case kSS2T: // 2(z + 1) / (z + 3)
        ok = CAdd(z, one, n) && CScale(n, n, 2) && CAdd(z, Cmplx(3, 0), d) && CDiv(n, d, r);
        break;
    case kToY:
        ok = GammaToY(z, r, kZ0);
        break;
    case kToZ:
        ok = GammaToZ(z, r, kZ0);
        break;
    default:
        break;
    }
    if (ok) z = r;
}

// The element functions, all absorbing: the admittance (CP, LP, RP, QC) or impedance (CS, LS,
// RS, QL) of the reflection coefficient z, over ω = CurrentOmega where they need it.
void Element(TComplex& z, Op op) {
    TComplex v;
    const bool admittance = op == kCp || op == kLp || op == kRp || op == kQc;
    // If the conversion to an admittance or impedance fails, the function returns the reflection
    // coefficient itself. The early returns for zero divisors below do the same.
    if (!(admittance ? GammaToY(z, v, kZ0) : GammaToZ(z, v, kZ0))) return;
    const LD w = expressionContext().CurrentOmega;
    const bool nan = HasNaN(v) || std::isnan(w);
    LD r = 0;
    switch (op) {
    case kCp:
    case kLs:
        if (w == 0) return;
        // The imaginary part is ωC for an admittance and ωL for an impedance, so one quotient
        // serves both; the reciprocal form with the minus sign covers the other two reactances.
        r = v.Im / w;
        break;
    case kLp:
    case kCs:
        if (v.Im * w == 0) return;
        r = -1 / (v.Im * w);
        break;
    case kRp:
        if (v.Re == 0) return;
        // A reflection coefficient of 0 has the admittance 1/50 = 0.02, so RP(0) is 50.
        r = 1 / static_cast<LD>(v.Re);
        break;
    case kQc:
    case kQl:
        if (v.Re == 0) return;
        r = std::fabs(static_cast<LD>(v.Im) / v.Re);
        break;
    default: // kRs
        r = v.Re;
        break;
    }
    double d;
    if (Put(r, nan, d) == Fault::None) z = Cmplx(d, 0);
}

Fault Bessel(TComplex& z, int order) {
    // CBesselJ reports faults by throwing FpError. They are translated to codes here so that
    // TryEvaluate reports them like the faults of the other functions.
    try {
        TComplex r;
        CBesselJ(order, z, r);
        z = r;
    } catch (const FpError& e) {
        switch (e.kind()) {
        case FpFault::DivisionByZero:
            return Fault::DivisionByZero;
        case FpFault::Overflow:
            return Fault::Overflow;
        case FpFault::InvalidOperation:
            return Fault::InvalidOperation;
        }
    }
    return Fault::None;
}

// a ^ b: SQR(a) for b = 2 exactly, 0 for a = 0 with Re b > 0, otherwise EXP(b·LN(a)).
Fault Pow(TComplex& a, TComplex b) {
    // Squaring directly keeps (−3)^2 at exactly 9, without rounding through the logarithm, and
    // lets an overflow be reported.
    if (b.Re == 2 && b.Im == 0) return Sqr(a);
    if (a.Re == 0 && a.Im == 0 && b.Re > 0) {
        a = Cmplx(0, 0);
        return Fault::None;
    }
    // A zero base that gets here has an exponent with Re b not above 0. Ln leaves it at 0, the
    // product is 0 and EXP gives 1, so 0^0 and 0^(−1) are both 1.
    Ln(a);
    if (Fault f = Mul(b, a); f != Fault::None) return f;
    Exp(b);
    a = b;
    return Fault::None;
}

// One function of the language applied to the top of the stack.
Fault Apply(Op op, TComplex& z) {
    switch (op) {
    case kExp:
        Exp(z);
        return Fault::None;
    case kIm:
        // IM keeps the value on the imaginary axis and IMAG makes it real: for 3 + 4j they give 4j
        // and 4.
        z = Cmplx(0, z.Im);
        return Fault::None;
    case kImag:
        z = Cmplx(z.Im, 0);
        return Fault::None;
    case kRe:
        z = Cmplx(z.Re, 0);
        return Fault::None;
    case kSin:
        return SinCos(z, false);
    case kCos:
        return SinCos(z, true);
    case kTan:
        return Tan(z);
    case kAtan:
        return Atan(z);
    case kAbs: {
        double v;
        // The squares are summed in extended precision, so overflow is reported only when the
        // magnitude itself exceeds the double range. ABS(3 + 4j) is 5 and ABSSQR 25.
        if (Fault f = Put(std::sqrt(AbsSqr(z)), HasNaN(z), v); f != Fault::None) return f;
        z = Cmplx(v, 0);
        return Fault::None;
    }
    case kAbsSqr:
        return PutBoth(AbsSqr(z), 0, HasNaN(z), z);
    case kSqr:
        return Sqr(z);
    case kSqrt:
        return Sqrt(z);
    case kDb:
        return Db(z);
    case kConj:
        z = Cmplx(z.Re, -z.Im);
        return Fault::None;
    case kDeg:
        return Angle(z, true);
    case kRad:
        return Angle(z, false);
    case kArg: {
        double phi;
        if (!CArgChecked(z, phi)) return Fault::InvalidOperation;
        z = Cmplx(phi, 0);
        return Fault::None;
    }
    case kLn:
        Ln(z);
        return Fault::None;
    case kLog:
        ScaledLn(z, kLog10e);
        return Fault::None;
    case kLb:
        ScaledLn(z, kLog2e);
        return Fault::None;
    case kY2S:
    case kT2S:
    case kS2T:
    case kZ2S:
    case kT2ZS:
    case kT2SS:
    case kZS2T:
    case kSS2T:
    case kToY:
    case kToZ:
        Convert(z, op);
        return Fault::None;
    case kCp:
    case kLp:
    case kRp:
    case kQc:
    case kCs:
    case kLs:
    case kRs:
    case kQl:
        Element(z, op);
        return Fault::None;
    case kJ0:
        return Bessel(z, 0);
    case kJ1:
        return Bessel(z, 1);
    case kHeaviside:
        // Needed because a NaN would fail the comparison below and silently give 0. The step at
        // exactly 0 gives 0, and the imaginary part is ignored.
        if (std::isnan(z.Re)) return Fault::InvalidOperation;
        z = Cmplx(z.Re > 0 ? 1 : 0, 0);
        return Fault::None;
    default:
        return Fault::None;
    }
}

// ComplexAngle has a text of its own, since it has no counterpart in FpFault.
const char* FaultText(Fault f) {
    switch (f) {
    case Fault::DivisionByZero:
        return FpFaultText(FpFault::DivisionByZero);
    case Fault::InvalidOperation:
        return FpFaultText(FpFault::InvalidOperation);
    case Fault::Overflow:
        return FpFaultText(FpFault::Overflow);
    case Fault::ComplexAngle:
        return kAngleIllegal;
    case Fault::None:
        break;
    }
    return "";
}

// -- Text

bool IsReserved(std::string_view upper) {
    return upper == "I" || upper == "J" || upper == "E" || upper == "PI";
}

// One byte per character: ASCII upper-cased (only a-z change), the middle dot (UTF-8 or the
// single Latin-1 byte) as kDot, every other character or stray byte as kOther.
void Decode(std::string_view in, std::string& out) {
    // One output byte per character makes the scanner position a character position: 2·x takes
    // four bytes in UTF-8 and three here.
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out.push_back(b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A')
                                               : static_cast<char>(b));
            ++i;
        } else if (b == kDot) {
            out.push_back(static_cast<char>(kDot));
            ++i;
        } else {
            const size_t n = Utf8SequenceLength(in, i);
            const bool dot = n == 2 && b == 0xC2 && static_cast<unsigned char>(in[i + 1]) == kDot;
            out.push_back(static_cast<char>(dot ? kDot : kOther));
            // A length of 0 marks a stray byte; stepping over it by one keeps the loop moving.
            i += n > 0 ? n : 1;
        }
    }
}

// Written out because the argument can be kEnd, a value the standard character functions do not
// accept.
bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(int c) {
    return c >= 'A' && c <= 'Z';
}

} // namespace

// -- Variables and slots

void TComplexParser::SetNumberOfFunctions(int N) {
    // A negative count is taken as 0. Growing keeps the existing slots, and shrinking discards the
    // last ones with their code.
    slots_.resize(static_cast<size_t>(N > 0 ? N : 0));
}

// Returns the new index, which is also the position of the value in Vars, or −1 for a name already
// used as a name or alias, or −2 for a reserved one. Each name gets an empty alias, which keeps
// the two lists the same length.
int TComplexParser::AddVariable(std::string_view Name) {
    std::string name = UpperCase(Name);
    if (IsReserved(name)) return -2;
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name || aliases_[i] == name) return -1;
    names_.push_back(std::move(name));
    aliases_.emplace_back();
    return static_cast<int>(names_.size()) - 1;
}

// Returns the index of the variable, −3 if the alias is already a variable's name, −2 if Name is
// unknown, or −1 if the alias is reserved, tested in that order. Name is matched against names and
// not aliases, and an earlier alias of the variable is replaced.
int TComplexParser::SetAlias(std::string_view Name, std::string_view Alias) {
    const std::string name = UpperCase(Name);
    std::string alias = UpperCase(Alias);
    for (const std::string& n : names_)
        if (n == alias) return -3;
    int index = -1;
    for (size_t i = names_.size(); i-- > 0;)
        if (names_[i] == name) {
            index = static_cast<int>(i);
            break;
        }
    if (index < 0) return -2;
    if (IsReserved(alias)) return -1;
    aliases_[static_cast<size_t>(index)] = std::move(alias);
    return index;
}

void TComplexParser::ClearVariables() {
    names_.clear();
    aliases_.clear();
    // Compiled steps hold indices into the lists just emptied, so no slot may run until it is
    // compiled again.
    for (Slot& s : slots_)
        s.compiled = false;
}

bool TComplexParser::Compiled(int FuncIndex) const {
    return FuncIndex >= 0 && FuncIndex < NumberOfFunctions() &&
           slots_[static_cast<size_t>(FuncIndex)].compiled;
}

int TComplexParser::LookupVariable(std::string_view name) const {
    // Searched from the end, so the variable added last wins if an alias occurs twice.
    for (size_t i = names_.size(); i-- > 0;)
        if (names_[i] == name || aliases_[i] == name) return static_cast<int>(i);
    return -1;
}

// -- Scanner and grammar

void TComplexParser::NextCh() {
    // At the end the position stays on the last character.
    if (pos_ < static_cast<int>(text_.size())) {
        // The position counts from 1, so the current character is at pos_ − 1 and 0 means that
        // nothing has been read yet.
        ++pos_;
        // Without the cast, a byte such as kDot could become negative and match no constant.
        ch_ = static_cast<unsigned char>(text_[static_cast<size_t>(pos_ - 1)]);
    } else {
        ch_ = kEnd;
    }
}

// Token lengths are differences of this index. For a name AB that ends the text, pos_ stays at 2,
// and pos_ − 1 would make the token one character short; the text size gives the full two.
uint32_t TComplexParser::CurrentIndex() const {
    return static_cast<uint32_t>(ch_ == kEnd ? text_.size() : static_cast<size_t>(pos_ - 1));
}

void TComplexParser::SkipBlanks() {
    while (ch_ == ' ' || ch_ == '\t')
        NextCh();
}

void TComplexParser::NextToken() {
    NextCh();
    SkipBlanks();
}

// Returns false so that a caller can report and leave in one statement. The position is not
// touched and still shows where scanning stopped.
bool TComplexParser::Fail(const char* message) {
    errorMessage_ = message;
    return false;
}

std::string_view TComplexParser::TokenText(const Token& t) const {
    // The view points into text_ and is valid only until the next Compile decodes another text.
    return std::string_view(text_).substr(t.first, t.count);
}

// The two-operand levels, loosest first, each left-associative:
//   level 0, expression := term { (+ | -) term }
//   level 1, term := power { (* | · | /) power }
//   level 2, power := unary { ^ unary }
bool TComplexParser::ParseExpression(int depth, int level) {
    // The operator of this level at the current character ('*' for the dot), or 0.
    auto operatorHere = [this, level]() -> char {
        switch (level) {
        case 0:
            return ch_ == '+' || ch_ == '-' ? static_cast<char>(ch_) : 0;
        case 1:
            return ch_ == '/' ? '/' : ch_ == '*' || ch_ == kDot ? '*' : 0;
        default:
            return ch_ == '^' ? '^' : 0;
        }
    };
    auto operand = [this, depth, level] {
        return level < 2 ? ParseExpression(depth, level + 1) : ParseUnary(depth);
    };
    if (!operand()) return false;
    // Pushing the operator after both operands gives postfix order: a − b − c becomes a b − c −.
    // Left association also holds for powers, so 2^3^2 is 8^2 = 64. A sign belongs to the operand
    // and binds tighter than ^, so −2^2 is 4.
    while (const char op = operatorHere()) {
        NextToken();
        if (!operand()) return false;
        tokens_.push_back({TokenKind::Operator, op, 0, 0, 0});
    }
    return true;
}

// unary := + unary | - unary | primary
bool TComplexParser::ParseUnary(int depth) {
    if (ch_ != '+' && ch_ != '-') return ParsePrimary(depth);
    // A run of signs recurses once per sign, so it counts towards the same nesting limit as
    // parentheses and cannot exhaust the call stack.
    if (depth >= kMaxNesting) return Fail(kTooComplex);
    const char sign = static_cast<char>(ch_);
    NextToken();
    if (!ParseUnary(depth + 1)) return false;
    tokens_.push_back({TokenKind::Sign, sign, 0, 0, 0});
    return true;
}

// primary := ( expression ) | number | constant | variable | function ( expression )
bool TComplexParser::ParsePrimary(int depth) {
    // The argument of a function or the contents of parentheses, with the closing one.
    auto parenthesised = [this, depth] {
        if (depth >= kMaxNesting) return Fail(kTooComplex);
        NextToken();
        if (!ParseExpression(depth + 1)) return false;
        // The inner expression ends at the first character it cannot use, so an illegal character
        // is reported here as well as a missing parenthesis.
        if (ch_ != ')') return Fail(kMismatched);
        NextToken();
        return true;
    };
    if (ch_ == '(') return parenthesised();
    // A number must begin with a digit, so .5 is a syntax error and 0.5 is not.
    if (IsDigit(ch_)) return ParseNumber();
    if (!IsLetter(ch_)) return Fail(kSyntaxError);

    const uint32_t first = CurrentIndex();
    while (IsLetter(ch_) || IsDigit(ch_) || ch_ == '_')
        NextCh();
    // The length is fixed before the blanks are skipped, so they do not become part of the name.
    const Token name{TokenKind::Function, 0, 0, first, CurrentIndex() - first};
    SkipBlanks();
    if (ch_ == '(') {
        if (!parenthesised()) return false;
        // The name follows its argument, as postfix order needs. Whether the function exists is
        // checked in Generate, so any syntax error in the text is reported first.
        tokens_.push_back(name);
        return true;
    }
    const std::string_view text = TokenText(name);
    if (text == "PI" || text == "E" || text == "J" || text == "I") {
        tokens_.push_back({TokenKind::Constant, text == "I" ? 'J' : text[0], 0, 0, 0});
        return true;
    }
    const int index = LookupVariable(text);
    if (index < 0) return Fail(kUnknownVariable);
    // The index is fixed now: an alias set later changes nothing in code that is already compiled.
    tokens_.push_back({TokenKind::Variable, 0, index, 0, 0});
    return true;
}

// digits [ . digits ] [ E [+|-] c digits ], where c, the character after E or its sign, is
// always taken. The text is converted when the code is generated.
bool TComplexParser::ParseNumber() {
    const uint32_t first = CurrentIndex();
    while (IsDigit(ch_))
        NextCh();
    if (ch_ == '.') {
        NextCh();
        while (IsDigit(ch_))
            NextCh();
    }
    // An E directly after the digits is read as an exponent, never as the constant; the product
    // has to be written 2*E.
    if (ch_ == 'E') {
        NextCh();
        if (ch_ == '+' || ch_ == '-') NextCh();
        if (ch_ == kEnd) return Fail(kIllegalFloat);
        NextCh();
        while (IsDigit(ch_))
            NextCh();
    }
    tokens_.push_back({TokenKind::Number, 0, 0, first, CurrentIndex() - first});
    SkipBlanks();
    return true;
}

// -- Code generation

bool TComplexParser::Generate(Slot& slot) {
    slot.code.resize(tokens_.size());
    // For a*b+2 the steps are a, b, *, 2, + and the depth runs 1, 2, 1, 2, 1.
    int depth = 0; // values on the stack after each step
    for (size_t i = 0; i < tokens_.size(); ++i) {
        const Token& t = tokens_[i];
        Step& s = slot.code[i];
        int pops = 0, pushes = 0;
        switch (t.kind) {
        case TokenKind::Number: {
            double v = 0;
            if (!TryStrToFloat(TokenText(t), v)) return Fail(kCodeError);
            s.op = kPushNumber;
            s.value = Cmplx(v, 0);
            pushes = 1;
            break;
        }
        case TokenKind::Variable:
            s.op = kPushVariable;
            s.var = t.var;
            pushes = 1;
            break;
        case TokenKind::Constant:
            s.op = t.op == 'P' ? kPushPi : t.op == 'E' ? kPushE : kPushJ;
            pushes = 1;
            break;
        case TokenKind::Sign:
            s.op = t.op == '-' ? kSignMinus : kSignPlus;
            pops = pushes = 1;
            break;
        case TokenKind::Operator:
            s.op = t.op == '+'   ? kAdd
                   : t.op == '-' ? kSub
                   : t.op == '*' ? kMul
                   : t.op == '/' ? kDiv
                                 : kPow;
            pops = 2;
            pushes = 1;
            break;
        case TokenKind::Function: {
            Op op;
            if (!FindFunction(TokenText(t), op)) return Fail(kUnknownFunction);
            s.op = op;
            pops = pushes = 1;
            break;
        }
        }
        // The grammar emits well-formed postfix code; the check keeps evaluation within the
        // stack whatever happens.
        if (depth < pops) return Fail(kCodeError);
        depth += pushes - pops;
    }
    if (depth != 1) return Fail(kCodeError);
    // A step adds at most one value, so as many elements as steps are enough for any slot. The
    // stack only grows, and since its size is settled here, the evaluation loop needs no bounds
    // checks.
    if (stack_.size() < slot.code.size()) stack_.resize(slot.code.size());
    return true;
}

bool TComplexParser::Compile(int FuncIndex) {
    tokens_.clear();
    pos_ = 0;
    errorMessage_.clear();
    if (FuncIndex < 0) return Fail(kNotDefined);
    // A slot number beyond the table enlarges it. The reference to the slot is taken afterwards
    // because resizing may move the slots.
    if (FuncIndex >= NumberOfFunctions()) SetNumberOfFunctions(FuncIndex + 1);
    Slot& slot = slots_[static_cast<size_t>(FuncIndex)];
    // Cleared before the text is examined, so a failed compilation leaves the slot unusable and
    // never pairs old code with a new expression.
    slot.compiled = false;
    if (Expression.size() > kMaxTextLength) return Fail(kTooComplex);

    Decode(Expression, text_);
    NextToken();
    if (!ParseExpression(0)) return false;
    // Parsing stops at the first character that continues no rule. In 2X this is the X, as there
    // is no implied multiplication.
    if (ch_ != kEnd) return Fail(kUnexpectedEnd);
    pos_ = static_cast<int>(text_.size()); // errors of code generation point at the end
    if (!Generate(slot)) return false;
    slot.compiled = true;
    return true;
}

// -- Evaluation

bool TComplexParser::TryEvaluate(int FuncIndex, const TComplex* Vars, size_t Count, TComplex& R) {
    // A value of 0 tells Evaluate that a failure came from wrong use, such as a slot that is not
    // compiled, and not from arithmetic.
    lastFault_ = 0;
    if (FuncIndex < 0 || FuncIndex >= NumberOfFunctions()) return Fail(kNotDefined);
    const Slot& slot = slots_[static_cast<size_t>(FuncIndex)];
    if (!slot.compiled) return Fail(kNotCompiled);
    // The steps index Vars by variable number without a further check, so this test is what keeps
    // them in range. It counts the variables known now, including those added after the slot was
    // compiled; surplus values are ignored.
    if (Count < names_.size()) return Fail(kTooFewValues);

    TComplex* top = stack_.data(); // the next free element; the top value is top[-1]
    for (const Step& s : slot.code) {
        Fault f = Fault::None;
        switch (s.op) {
        case kPushNumber:
            *top++ = s.value;
            break;
        case kPushVariable:
            *top++ = Vars[s.var];
            break;
        case kPushPi:
            *top++ = Cmplx(kPi, 0);
            break;
        case kPushE:
            *top++ = Cmplx(kE, 0);
            break;
        case kPushJ:
            *top++ = Cmplx(0, 1);
            break;
        case kSignPlus:
            break;
        case kSignMinus:
            top[-1] = Cmplx(-top[-1].Re, -top[-1].Im);
            break;
        case kAdd:
            // After the decrement, top[0] is still readable as the right operand, while top[-1] is
            // the left one and receives the result.
            --top;
            f = Add(top[-1], top[0]);
            break;
        case kSub:
            --top;
            f = Sub(top[-1], top[0]);
            break;
        case kMul:
            --top;
            f = Mul(top[-1], top[0]);
            break;
        case kDiv:
            --top;
            // The only operator that cannot fail: it leaves the dividend where it cannot divide.
            Div(top[-1], top[0]);
            break;
        case kPow:
            --top;
            f = Pow(top[-1], top[0]);
            break;
        default:
            f = Apply(static_cast<Op>(s.op), top[-1]);
            break;
        }
        // The first fault ends the run, and R is left unwritten.
        if (f != Fault::None) {
            lastFault_ = static_cast<uint8_t>(f);
            return Fail(FaultText(f));
        }
    }
    R = top[-1];
    return true;
}

void TComplexParser::Evaluate(int FuncIndex, const TComplexArray& Vars, TComplex& R) {
    if (TryEvaluate(FuncIndex, Vars, R)) return;
    // The three arithmetic faults go to RaiseFpError. A complex angle and the errors without a
    // fault code are thrown as ParserError with the message text.
    switch (static_cast<Fault>(lastFault_)) {
    case Fault::DivisionByZero:
        RaiseFpError(FpFault::DivisionByZero);
    case Fault::InvalidOperation:
        RaiseFpError(FpFault::InvalidOperation);
    case Fault::Overflow:
        RaiseFpError(FpFault::Overflow);
    case Fault::ComplexAngle:
    case Fault::None:
        break;
    }
    throw ParserError(errorMessage_);
}

bool EvaluateExpressionText(std::string_view text, std::span<const std::string_view> names,
                            std::span<const TComplex> values, TComplex& R, std::string& error) {
    // A parser for a single use, so the text is compiled on each call. The names must be distinct
    // and not reserved: a refused name takes no index, and values[i] belongs to names[i] only
    // while all are accepted.
    TComplexParser p;
    for (std::string_view n : names)
        p.AddVariable(n);
    p.Expression = std::string(text);
    if (!p.Compile(0) || !p.TryEvaluate(0, values.data(), values.size(), R)) {
        error = p.GetErrorMessage();
        return false;
    }
    error.clear();
    return true;
}

} // namespace core
