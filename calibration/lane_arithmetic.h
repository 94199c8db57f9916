#pragma once
// The arithmetic of the sweep-wide calibration routines (the full correction, the one-port
// terms), written once for two sets of operations: ExtendedOps, the complex routines of
// core/complex.h (extended intermediates, absorbed faults), and DoubleOps, the same steps in
// plain double arithmetic on kLanes points at once (Twin runs two sets of such steps side by
// side; the full correction's double steps bring its steps over one common denominator, see
// calibration/two_port_lanes_body.h).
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
// The routines that run DoubleOps are compiled several times: for processors with AVX2 (four
// lanes in one register) and for all others, and the full correction's also in eight lanes
// for processors with AVX-512 (calibration/lane_vectors.h); the processor decides which run, when
// the program loads or at the first run. None contracts products into fused multiply-adds, and
// every lane takes the same steps, so all give the same bits.

#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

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

// Everything of the double steps (calibration/lane_vectors.h and the routines that use them)
// is inlined into the loops that use it, so each compilation of those loops has its own copy.
#define ZELK_LANES [[gnu::always_inline]]

// A routine whose calls stay calls: g++ neither inlines it nor draws conclusions from its body
// at the call; clang keeps it out of line.
#if defined(__clang__)
#define ZELK_OPAQUE_CALL __attribute__((noinline))
#else
#define ZELK_OPAQUE_CALL [[gnu::noipa]]
#endif

// Points per run of the double steps between clearing and reading the status flags.
constexpr size_t kBlockPoints = 512;

// The fault flags that refuse the double steps' results.
constexpr int kFaultFlags = FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID | FE_DIVBYZERO;

#if defined(__x86_64__)
// The double steps run in the SSE/AVX unit, whose flags MXCSR holds in the bits of the FE_
// values: cleared and read there alone, a small part of the C library's routines, which
// save and load the x87 unit's whole environment as well.
static_assert(FE_INVALID == 0x01 && FE_DIVBYZERO == 0x04 && FE_OVERFLOW == 0x08 &&
              FE_UNDERFLOW == 0x10);
inline void ClearFaultFlags() {
    _mm_setcsr(_mm_getcsr() & ~static_cast<unsigned>(kFaultFlags));
}
inline bool FaultFlagsRaised() {
    return (_mm_getcsr() & kFaultFlags) != 0;
}
#else
inline void ClearFaultFlags() {
    std::feclearexcept(kFaultFlags);
}
inline bool FaultFlagsRaised() {
    return std::fetestexcept(kFaultFlags) != 0;
}
#endif

// Runs the double steps fast(from, n, accepted) over `count` points (at most kBlockPoints;
// points from .. from + n − 1 of them, accepted[k] for point from + k) and computes every
// point that they leave unaccepted, or whose arithmetic raised a fault flag, with exact(k).
// fast must call a routine kept out of line (ZELK_OPAQUE_CALL), so that none of its arithmetic
// moves across the clearing and the reading of the flags.
template <class Fast, class Exact> void WithExactFallback(size_t count, Fast fast, Exact exact) {
    bool accepted[kBlockPoints];
    ClearFaultFlags();
    fast(size_t{0}, count, accepted);
    if (FaultFlagsRaised()) {
        // Some point faulted: find it.
        for (size_t k = 0; k < count; ++k) {
            ClearFaultFlags();
            fast(k, size_t{1}, accepted + k);
            if (FaultFlagsRaised()) accepted[k] = false;
        }
    }
    // Eight points at a time past those all accepted.
    constexpr uint64_t kAllAccepted = 0x0101010101010101;
    static_assert(sizeof(bool) == 1);
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        uint64_t eight;
        std::memcpy(&eight, accepted + k, sizeof eight);
        if (eight == kAllAccepted) continue;
        for (size_t j = k; j < k + 8; ++j)
            if (!accepted[j]) exact(j);
    }
    for (; k < count; ++k)
        if (!accepted[k]) exact(k);
}

} // namespace calibration::lanes

#include "calibration/lane_vectors.h"
