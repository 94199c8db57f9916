#pragma once
// The double steps of calibration/lane_arithmetic.h in vectors of kLanes lanes: kLanes is
// ZELK_LANE_WIDTH (4 unless the including file sets 8 before its first include of
// lane_arithmetic.h), and everything here lies in a namespace of its own for each width
// (w4, w8), which lanes:: names too. The eight-lane code is compiled for AVX-512 processors
// (x86-64-v4) and run only where the processor has it (see calibration/two_port_lanes.h).

#include <cstddef>
#include <limits>

#include "core/complex.h"

#ifndef ZELK_LANE_WIDTH
#define ZELK_LANE_WIDTH 4
#endif
#if ZELK_LANE_WIDTH == 8
#define ZELK_LANE_NAMESPACE w8
#pragma GCC push_options
#pragma GCC target("arch=x86-64-v4")
#elif ZELK_LANE_WIDTH == 4
#define ZELK_LANE_NAMESPACE w4
#else
#error "lanes of 4 or 8 values"
#endif

namespace calibration::lanes {
namespace ZELK_LANE_NAMESPACE {

using core::TComplex;

// kLanes points at once, each part of a value in one vector of kLanes lanes.
constexpr int kLanes = ZELK_LANE_WIDTH;
using Lanes = double __attribute__((vector_size(8 * kLanes)));
using LaneMask = long long __attribute__((vector_size(8 * kLanes)));

struct LanePair {
    Lanes Re, Im;
};

class DoubleOps {
public:
    using Value = LanePair;
    static constexpr int kPoints = kLanes;

    ZELK_LANES static Value One() { return Real(1); }
    ZELK_LANES static Value Real(double x) { return Value{Lanes{} + x, Lanes{}}; }
    ZELK_LANES static Value Add(const Value& a, const Value& b) {
        return {a.Re + b.Re, a.Im + b.Im};
    }
    ZELK_LANES static Value Sub(const Value& a, const Value& b) {
        return {a.Re - b.Re, a.Im - b.Im};
    }
    ZELK_LANES static Value Mul(const Value& a, const Value& b) {
        return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
    }
    // A divisor with the reciprocal of |b|² (kept within 1e±199 by Accepted): each quotient
    // by it then takes multiplications only, a rounding more than dividing each part.
    struct Divisor {
        Value b;
        Lanes r;
    };
    ZELK_LANES Divisor DivisorOf(const Value& b) {
        const Lanes d = b.Re * b.Re + b.Im * b.Im;
        // A NaN |b|² is no reason to refuse: its lane's results are NaN.
        divisorOutOfRange_ |= (d < 1e-199) | (d > 1e199);
        return {b, 1 / d};
    }
    ZELK_LANES static Value DivBy(const Value& a, const Divisor& d) {
        const Value& b = d.b;
        return {(a.Re * b.Re + a.Im * b.Im) * d.r, (a.Im * b.Re - a.Re * b.Im) * d.r};
    }
    ZELK_LANES Value Div(const Value& a, const Value& b) { return DivBy(a, DivisorOf(b)); }
    // 1/b, for the caller that has guarded |b|² (a product with it is a quotient by b).
    ZELK_LANES static Value Reciprocal(const Value& b) {
        const Lanes r = 1 / (b.Re * b.Re + b.Im * b.Im);
        return {b.Re * r, -b.Im * r};
    }
    // Notes |x|² of a value that the caller's steps stand for a divisor of: the lanes where any
    // lies outside [1/kGuard, kGuard] are refused by Accepted (a NaN is refused there too, as
    // the results it reaches are NaN).
    static constexpr double kGuard = 1e25;
    ZELK_LANES void Guard(const Value& x) {
        const Lanes d = x.Re * x.Re + x.Im * x.Im;
        divisorOutOfRange_ |= (d < 1 / kGuard) | (d > kGuard);
    }

    // The divisor checks of a and b together (two parts of the same points' steps).
    ZELK_LANES static DoubleOps Merge(const DoubleOps& a, const DoubleOps& b) {
        DoubleOps m;
        m.divisorOutOfRange_ = a.divisorOutOfRange_ | b.divisorOutOfRange_;
        return m;
    }

    // Per lane: every divisor stayed clear of the special ones (with a margin for the
    // rounding of |b|²), every guarded value within its range, and the N results are finite.
    template <int N>
    ZELK_LANES void Accepted(const Value (&results)[N], bool accepted[kLanes]) const {
        constexpr double kMax = std::numeric_limits<double>::max();
        LaneMask ok = ~divisorOutOfRange_;
        for (const Value& v : results)
            for (const Lanes& x : {v.Re, v.Im})
                ok &= (x >= -kMax) & (x <= kMax); // NaN fails both
        for (int k = 0; k < kLanes; ++k)
            accepted[k] = ok[k] != 0;
    }

private:
    LaneMask divisorOutOfRange_{}; // per lane: a divisor or a guarded value out of its range
};

// Two sets of values side by side, each with the steps of Ops, one after the other: twice
// the independent work in every step, which the processor overlaps where the steps of one
// set alone would wait on each other's results. The sets are other points (their results
// are accepted apart) or two paths of the same points (Merged then gives the points' Ops
// with the divisor checks of both).
template <class Ops> class Twin {
public:
    struct Value {
        typename Ops::Value x, y;
    };
    static constexpr int kPoints = 2 * Ops::kPoints;

    ZELK_LANES static Value One() { return {Ops::One(), Ops::One()}; }
    ZELK_LANES static Value Add(const Value& a, const Value& b) {
        return {Ops::Add(a.x, b.x), Ops::Add(a.y, b.y)};
    }
    ZELK_LANES static Value Sub(const Value& a, const Value& b) {
        return {Ops::Sub(a.x, b.x), Ops::Sub(a.y, b.y)};
    }
    ZELK_LANES static Value Mul(const Value& a, const Value& b) {
        return {Ops::Mul(a.x, b.x), Ops::Mul(a.y, b.y)};
    }
    ZELK_LANES static Value Reciprocal(const Value& b) {
        return {Ops::Reciprocal(b.x), Ops::Reciprocal(b.y)};
    }
    ZELK_LANES void Guard(const Value& v) {
        x_.Guard(v.x);
        y_.Guard(v.y);
    }
    // A value both sets share (two paths of the same points): guarded once.
    ZELK_LANES void GuardFirst(const Value& v) { x_.Guard(v.x); }
    // Other points: accepted[0 .. Ops::kPoints − 1] for the points of x, then those of y.
    template <int N>
    ZELK_LANES void Accepted(const Value (&results)[N], bool accepted[kPoints]) const {
        typename Ops::Value x[N], y[N];
        for (int s = 0; s < N; ++s) {
            x[s] = results[s].x;
            y[s] = results[s].y;
        }
        x_.Accepted(x, accepted);
        y_.Accepted(y, accepted + Ops::kPoints);
    }
    // Two paths of the same points: the points' Ops with the divisor checks of both.
    ZELK_LANES Ops Merged() const { return Ops::Merge(x_, y_); }
    ZELK_LANES static Twin Merge(const Twin& a, const Twin& b) {
        Twin m;
        m.x_ = Ops::Merge(a.x_, b.x_);
        m.y_ = Ops::Merge(a.y_, b.y_);
        return m;
    }

private:
    Ops x_, y_;
};

// The values v[base + at(0)] .. v[base + at(kLanes − 1)] in lanes (0 for no array). With
// consecutive points the compiler loads whole vectors.
template <class At> ZELK_LANES inline LanePair LoadLanes(const TComplex* v, size_t base, At at) {
    LanePair x{};
    if (v == nullptr) return x;
    for (int k = 0; k < kLanes; ++k) {
        x.Re[k] = v[base + at(k)].Re;
        x.Im[k] = v[base + at(k)].Im;
    }
    return x;
}

template <class At>
ZELK_LANES inline void StoreLanes(const LanePair& x, TComplex* v, size_t base, At at) {
    for (int k = 0; k < kLanes; ++k)
        v[base + at(k)] = TComplex{x.Re[k], x.Im[k]};
}

} // namespace ZELK_LANE_NAMESPACE
using namespace ZELK_LANE_NAMESPACE;
} // namespace calibration::lanes

#if ZELK_LANE_WIDTH == 8
#pragma GCC pop_options
#endif
