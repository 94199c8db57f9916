#pragma once
// The arithmetic of the sweep-wide calibration routines (the full correction, the one-port
// terms), written once for two sets of operations: ExtendedOps, the complex routines of
// core/complex.h (extended intermediates, absorbed faults), and DoubleOps, the same steps in
// plain double arithmetic on kLanes points at once (Twin runs two sets of such steps side by
// side).
//
// The plain steps are several times faster and give the extended result up to rounding in
// the last bits, except where double arithmetic overflows, underflows or makes a NaN or an
// infinity of its own, and where a division meets a divisor that the complex routines treat
// specially (zero or tiny, a part above 1e100). The processor's sticky status flags show the
// former (the steps run in a routine of their own between clearing and reading the flags),
// DoubleOps notes the latter together with results that are not finite. A point with any of
// these is computed again with ExtendedOps (WithExactFallback), so huge, tiny and faulting
// values keep the behaviour of the complex routines.
//
// The routines that run DoubleOps are compiled twice, for processors with AVX2 (the four
// lanes in one register) and for all others, and chosen when the program loads. Neither
// contracts products into fused multiply-adds, so both give the same bits.

#include <cfenv>
#include <cstddef>
#include <limits>

#include "calibration/cal_kit.h"
#include "calibration/error_correction.h"
#include "core/complex.h"

namespace calibration::lanes {

using core::TComplex;

struct ExtendedOps {
    using Value = TComplex;
    static Value One() { return {1, 0}; }
    static Value Real(double x) { return {x, 0}; }
    static Value Add(const Value& a, const Value& b) { return core::cx::Add(a, b); }
    static Value Sub(const Value& a, const Value& b) { return core::cx::Sub(a, b); }
    static Value Mul(const Value& a, const Value& b) { return core::cx::Mul(a, b); }
    static Value Div(const Value& a, const Value& b) { return core::cx::Div(a, b); }
    // Several quotients by one divisor.
    using Divisor = Value;
    static Divisor DivisorOf(const Value& b) { return b; }
    static Value DivBy(const Value& a, const Divisor& b) { return core::cx::Div(a, b); }
    static Value SourceMatch(const Value& A, const Value& B) {
        TComplex e;
        SourceMatchOf(A, B, e);
        return e;
    }
    static Value LoadMatch(const Value& T, const Value& R, const Value& G) {
        TComplex L;
        DeembedThru(T, R, G, L);
        return L;
    }
    static Value Factor(const Value& T, const Value& R, const Value& a, const Value& b) {
        TComplex X;
        ThruFactor(T, R, a, b, X);
        return X;
    }
};

// kLanes points at once, each part of a value in one vector of kLanes lanes.
constexpr int kLanes = 4;
using Lanes = double __attribute__((vector_size(8 * kLanes)));
using LaneMask = long long __attribute__((vector_size(8 * kLanes)));

struct LanePair {
    Lanes Re, Im;
};

// Everything of DoubleOps (and of the loads and stores of lanes, here and in the routines
// that use them) is inlined into the loops that use it, so each compilation of those loops
// has its own copy.
#define ZELK_LANES [[gnu::always_inline]]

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
    ZELK_LANES Value SourceMatch(const Value& A, const Value& B) { return Div({-A.Re, -A.Im}, B); }
    // The steps of DeembedThru and ThruFactor (calibration/cal_kit.cpp).
    ZELK_LANES Value LoadMatch(const Value& T, const Value& R, const Value& G) {
        const Value den = Add(Sub(Mul(T, T), Mul(R, R)), Mul(R, G));
        return Div(Sub(G, R), den);
    }
    ZELK_LANES Value Factor(const Value& T, const Value& R, const Value& a, const Value& b) {
        const Value ab = Mul(a, b);
        const Value num = Mul(T, Sub(One(), ab));
        const Value den = Sub(One(), Mul(R, Add(a, b)));
        const Value q = Mul(Sub(Mul(R, R), Mul(T, T)), ab);
        return Div(num, Add(den, q));
    }

    // The divisor checks of a and b together (two parts of the same points' steps).
    ZELK_LANES static DoubleOps Merge(const DoubleOps& a, const DoubleOps& b) {
        DoubleOps m;
        m.divisorOutOfRange_ = a.divisorOutOfRange_ | b.divisorOutOfRange_;
        return m;
    }

    // Per lane: every divisor stayed clear of the special ones (with a margin for the
    // rounding of |b|²) and the N results are finite.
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
    LaneMask divisorOutOfRange_{}; // per lane: some |b|² was below 1e-199 or above 1e199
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
    struct Divisor {
        typename Ops::Divisor x, y;
    };
    ZELK_LANES Divisor DivisorOf(const Value& b) { return {x_.DivisorOf(b.x), y_.DivisorOf(b.y)}; }
    ZELK_LANES static Value DivBy(const Value& a, const Divisor& d) {
        return {Ops::DivBy(a.x, d.x), Ops::DivBy(a.y, d.y)};
    }
    ZELK_LANES Value Div(const Value& a, const Value& b) { return DivBy(a, DivisorOf(b)); }
    ZELK_LANES Value SourceMatch(const Value& A, const Value& B) {
        return {x_.SourceMatch(A.x, B.x), y_.SourceMatch(A.y, B.y)};
    }
    ZELK_LANES Value LoadMatch(const Value& T, const Value& R, const Value& G) {
        return {x_.LoadMatch(T.x, R.x, G.x), y_.LoadMatch(T.y, R.y, G.y)};
    }
    ZELK_LANES Value Factor(const Value& T, const Value& R, const Value& a, const Value& b) {
        return {x_.Factor(T.x, R.x, a.x, b.x), y_.Factor(T.y, R.y, a.y, b.y)};
    }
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

// A routine whose calls stay calls: g++ neither inlines it nor draws conclusions from its body
// at the call; clang keeps it out of line.
#if defined(__clang__)
#define ZELK_OPAQUE_CALL __attribute__((noinline))
#else
#define ZELK_OPAQUE_CALL [[gnu::noipa]]
#endif

// Points per run of the double steps between clearing and reading the status flags.
constexpr size_t kBlockPoints = 512;

// Runs the double steps fast(from, n, accepted) over `count` points (at most kBlockPoints;
// points from .. from + n − 1 of them, accepted[k] for point from + k) and computes every
// point that they leave unaccepted, or whose arithmetic raised a fault flag, with exact(k).
// fast must call a routine kept out of line (ZELK_OPAQUE_CALL), so that none of its arithmetic
// moves across the clearing and the reading of the flags.
template <class Fast, class Exact> void WithExactFallback(size_t count, Fast fast, Exact exact) {
    constexpr int kFaultFlags = FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID | FE_DIVBYZERO;
    bool accepted[kBlockPoints];
    std::feclearexcept(kFaultFlags);
    fast(size_t{0}, count, accepted);
    if (std::fetestexcept(kFaultFlags) != 0) {
        // Some point faulted: find it.
        for (size_t k = 0; k < count; ++k) {
            std::feclearexcept(kFaultFlags);
            fast(k, size_t{1}, accepted + k);
            if (std::fetestexcept(kFaultFlags) != 0) accepted[k] = false;
        }
    }
    for (size_t k = 0; k < count; ++k)
        if (!accepted[k]) exact(k);
}

} // namespace calibration::lanes
