#pragma once
// The program's floating-point error.
//
// Floating-point policy (every module follows it):
// - The processor never traps. Arithmetic runs with all floating-point exceptions masked, so a
//   fault never interrupts a computation by itself.
// - Where a routine absorbs a fault (a bounded division, a dB value of zero, a clamped
//   rounding), it checks for the fault condition explicitly (a zero or tiny divisor, a result
//   beyond the double range, a NaN from finite inputs) and returns the value it documents.
// - Where a fault is not absorbed, the routine checks for it just as explicitly and throws
//   core::FpError with the kind of the fault. The event loop shows an uncaught FpError as a
//   message box with its text ("Floating point division by zero", "Invalid floating point
//   operation", "Floating point overflow"); a caller that has its own fallback (a trace point
//   whose arithmetic fails, say) catches it.
// - Values that are computed in extended precision (wire words, timing values, intermediate
//   sums and products of the complex routines) use long double.
// - Conversions from double to integer round half to even (std::nearbyint); where an integer
//   range could be exceeded the clamped conversions of core/rounding.h are used.

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace core {

enum class FpFault { DivisionByZero, InvalidOperation, Overflow };

// The text the user sees for a fault.
inline const char* FpFaultText(FpFault kind) {
    switch (kind) {
    case FpFault::DivisionByZero:
        return "Floating point division by zero";
    case FpFault::InvalidOperation:
        return "Invalid floating point operation";
    case FpFault::Overflow:
        return "Floating point overflow";
    }
    return "Invalid floating point operation";
}

class FpError : public std::runtime_error {
public:
    explicit FpError(FpFault kind) : std::runtime_error(FpFaultText(kind)), kind_(kind) {}
    FpFault kind() const noexcept { return kind_; }

private:
    FpFault kind_;
};

[[noreturn]] inline void RaiseFpError(FpFault kind) {
    throw FpError(kind);
}

// Stores an extended intermediate as a double the way a faulting store would: a finite value
// beyond the double range is an overflow, a NaN that did not come from a NaN operand is an
// invalid operation. `nanInput` says whether an operand already was NaN.
inline double CheckedStore(long double v, bool nanInput = false) {
    const double d = static_cast<double>(v);
    if (std::isinf(d) && !std::isinf(v)) RaiseFpError(FpFault::Overflow);
    if (std::isnan(d) && !nanInput) RaiseFpError(FpFault::InvalidOperation);
    return d;
}

// x / y with the checks of an unmasked division: a zero divisor raises the division-by-zero
// error (0/0 the invalid-operation error), a quotient beyond the double range the overflow
// error. A NaN operand gives NaN, as quiet NaNs pass through arithmetic.
inline double CheckedDiv(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
    if (y == 0.0) RaiseFpError(x == 0.0 ? FpFault::InvalidOperation : FpFault::DivisionByZero);
    return CheckedStore(static_cast<long double>(x) / y);
}

} // namespace core
