/*
 * Converts doubles to clamped integers and cuts or rounds them to decimal digits. The digit
 * routines share one scheme: take the decade from log10, divide by that power of ten, make the
 * quotient an integer and multiply back. TruncToDigits absorbs faults with a beep, while the
 * RoundToDigits pair lets them propagate. Ties go to even because std::nearbyint follows the
 * current rounding mode, so the default mode must be in force. The upper pixel limit is the one
 * piece of changeable shared state.
 */
#include "core/rounding.h"

#include "core/alert_beep.h"
#include "core/fp_error.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace core {

namespace {

constexpr int kPow10Min = -323;
constexpr int kPow10Max = 308;
constexpr long double kTwo63 = 9223372036854775808.0L;
constexpr double kTruncFactor = 1.000000000001;

// Rounds an extended value half to even into 64 bits; beyond the range is an invalid
// operation.
int64_t RoundExtended(long double q) {
    if (!(std::fabs(q) < kTwo63)) RaiseFpError(FpFault::InvalidOperation);
    const long double r = std::nearbyint(q);
    // Rounding can itself reach the limit: where long double has a 64-bit significand, 2^63 - 0.5
    // passes the first test and then rounds to 2^63, which int64_t cannot hold.
    if (!(std::fabs(r) < kTwo63)) RaiseFpError(FpFault::InvalidOperation);
    return static_cast<int64_t>(r);
}

// The exponent e of the last kept digit for D significant digits of a (a > 0, finite).
int LastDigitExponent(double a, int D) {
    const auto lg = static_cast<double>(std::log10(static_cast<long double>(a)));
    // For a = 1234 and D = 3 the logarithm is 3.09, so the exponent is 3 - 3 + 1 = 1 and the tens
    // are the last digit kept.
    return FloorLog(lg) - D + 1;
}

// D significant digits of X, the quotient a/p rounded by `round`; faults propagate.
template <typename RoundFn> double RoundDigitsWith(int D, double X, RoundFn round) {
    if (std::isnan(X)) RaiseFpError(FpFault::InvalidOperation);
    if (X == 0) return 0;
    if (std::isinf(X)) RaiseFpError(FpFault::Overflow);
    // The sign is set aside so that the logarithm gets a positive number and both signs round
    // alike: -1234.5 with D = 3 becomes 123.45, then 123, then -1230.
    const long double s = X < 0 ? -1 : 1;
    const double a = std::fabs(X);
    const double p = Pow10(LastDigitExponent(a, D));
    if (std::isinf(p)) RaiseFpError(FpFault::Overflow);
    const double q = CheckedDiv(a, p);
    return CheckedStore(s * static_cast<long double>(round(q)) * p);
}

} // namespace

int64_t Round(double X) {
    return RoundExtended(X);
}

int64_t SafeTrunc64(double X) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    if (!(X < 9223372036854775807.0L)) return kMax; // also NaN
    if (X <= -9223372036854775806.0L) return -kMax;
    return static_cast<int64_t>(X);
}

int32_t SafeRound(double X) {
    if (!(X < 2147483647.0)) return 2147418111; // also NaN
    if (X <= -2147483646.0) return -2147418111;
    return static_cast<int32_t>(std::nearbyint(X));
}

namespace {

// Read by the painters, written by the main window's layout.
std::atomic<int> g_coordMax{kCoordMaxDefault};

} // namespace

int CoordMax() {
    return g_coordMax.load(std::memory_order_relaxed);
}

void SetCoordMax(int coordMax) {
    g_coordMax.store(coordMax, std::memory_order_relaxed);
}

int ClampCoord(double X) {
    // Read once, so the comparison and the returned limit agree even if another thread changes the
    // setting meanwhile.
    const int coordMax = CoordMax();
    if (!(X < coordMax)) return coordMax; // also NaN
    if (X <= CoordMin) return CoordMin;
    return static_cast<int>(std::nearbyint(X));
}

int FloorLog(double X) {
    // A cast alone cuts towards zero and would turn -1.3 into -1; subtracting 1 first gives -2.3
    // and then -2.
    const int64_t f = X >= 0 ? SafeTrunc64(X) : SafeTrunc64(X - 1);
    if (f > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (f < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int>(f);
}

double Pow10(int e) {
    // Built once on the first call. Parsing the decimal text yields the nearest double for each
    // power, which repeated multiplication would not ensure; 10^e sits at index e + 323.
    static const std::array<double, kPow10Max - kPow10Min + 1> table = [] {
        std::array<double, kPow10Max - kPow10Min + 1> t{};
        for (int k = kPow10Min; k <= kPow10Max; ++k) {
            const std::string text = "1e" + std::to_string(k);
            std::from_chars(text.data(), text.data() + text.size(), t[k - kPow10Min]);
        }
        return t;
    }();
    if (e < kPow10Min) return 0.0;
    if (e > kPow10Max) return std::numeric_limits<double>::infinity();
    return table[static_cast<size_t>(e - kPow10Min)];
}

double TruncToDigits(int D, double X, bool* faulted) {
    if (faulted) *faulted = false;
    if (X == 0) return 0;
    auto fault = [&] {
        AlertBeep();
        if (faulted) *faulted = true;
        return X;
    };
    if (!std::isfinite(X)) return fault();
    const long double s = X < 0 ? -1 : 1;
    const double a = std::fabs(X);
    const double p = Pow10(LastDigitExponent(a, D));
    // A small X with many digits can need a power below the table: 5e-310 with D = 15 asks for
    // 10^-324, which Pow10 returns as 0.
    if (p == 0 || std::isinf(p)) return fault(); // the division a/p faults
    // 1.15 is stored slightly below its decimal value, so with D = 3 the plain quotient is just
    // under 115 and would be cut to 114; the factor lifts it over.
    const auto q = static_cast<double>(kTruncFactor * (static_cast<long double>(a) / p));
    const long double r = s * static_cast<long double>(SafeTrunc64(q)) * p;
    const auto result = static_cast<double>(r);
    if (std::isinf(result)) return fault();
    return result;
}

double RoundToDigits(int D, double X) {
    return RoundDigitsWith(D, X, [](double q) { return SafeRound(q); });
}

// With D = 10 the quotient can approach 10^10, which SafeRound would clamp; Round carries it in 64
// bits and raises an error beyond them.
double RoundToDigits64(int D, double X) {
    return RoundDigitsWith(D, X, [](double q) { return Round(q); });
}

double RoundToDecadeOf(double X, double Ref) {
    if (X == 0) return 0;
    if (Ref == 0 || !std::isfinite(Ref)) return X; // log10 of Ref faults
    // The logarithm is cut towards zero, unlike in FloorLog: a Ref of 0.05 gives -1 and p = 0.1,
    // so 1234.567 becomes 1234.6.
    const double p = Pow10(static_cast<int>(SafeTrunc64(std::log10(std::fabs(Ref)))));
    const long double q = static_cast<long double>(X) / p;
    return CheckedStore(static_cast<long double>(RoundExtended(q)) * p, std::isnan(X));
}

double RoundAtDecade(int K, double X) {
    if (X == 0) return 0;
    if (!std::isfinite(X)) return X; // log10 of X faults
    const int64_t k = K + SafeTrunc64(std::log10(std::fabs(X)));
    if (k > kPow10Max) return X; // 10^k overflows
    // p only detects a decade too small for a double; the scaling itself uses pe.
    const double p = k < kPow10Min ? 0.0 : Pow10(static_cast<int>(k));
    if (p == 0) RaiseFpError(FpFault::DivisionByZero);
    // The decade in extended precision: 7.95 at decade -1 is 79.5 tenths (rounded to 80),
    // where the double nearest to 0.1 would give 79.4999...
    const long double pe = k < 0 ? 1.0L / std::pow(10.0L, static_cast<long double>(-k))
                                 : std::pow(10.0L, static_cast<long double>(k));
    const long double q = static_cast<long double>(X) / pe;
    return CheckedStore(static_cast<long double>(RoundExtended(q)) * pe);
}

} // namespace core
