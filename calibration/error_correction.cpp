#include "calibration/error_correction.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/services.h"
#include "engine/measurement_data.h"

namespace calibration {

using core::TComplex;

namespace {

using core::cx::Add;
using core::cx::Div;
using core::cx::Mul;
using core::cx::Sub;

constexpr TComplex kZero{0, 0};
constexpr TComplex kOne{1, 0};

bool Sized(const core::TComplexArray& a, int i) {
    return i >= 0 && static_cast<size_t>(i) < a.size();
}

} // namespace

// --- Pure arithmetic ---

void CorrectOnePort(const TComplex& A, const TComplex& B, const TComplex& C, const TComplex& M,
                    TComplex& G) {
    G = Div(Sub(C, Mul(B, M)), Sub(Mul(A, M), kOne));
}

void UncorrectOnePort(const TComplex& A, const TComplex& B, const TComplex& C, const TComplex& G,
                      TComplex& M) {
    M = Div(Add(G, C), Add(Mul(A, G), B));
}

void NormalizeOnePort(const TComplex& A, const TComplex& B, const TComplex& C, const TComplex& M,
                      TComplex& a) {
    a = Div(Mul(B, Sub(Mul(B, M), C)), Sub(B, Mul(A, C)));
}

void SourceMatchOf(const TComplex& A, const TComplex& B, TComplex& e) {
    TComplex minusA;
    core::CScale(A, minusA, -1.0);
    e = Div(minusA, B);
}

bool NormalizeByScheme(int s, const TComplex& V, const TComplex& isoCurrent,
                       const TComplex& isoMaster, const TComplex& thruCurrent,
                       const TComplex& thruMaster, TComplex& Vn) {
    switch (s) {
    case 1:
        Vn = Sub(V, isoMaster);
        return false;
    case 2:
        Vn = Div(V, thruMaster);
        return true;
    case 3:
        Vn = Div(Sub(V, isoMaster), Sub(thruMaster, isoMaster));
        return true;
    case 4:
        Vn = Sub(V, isoCurrent);
        return false;
    case 5:
        Vn = Div(Sub(V, isoCurrent), Sub(thruMaster, isoCurrent));
        return true;
    case 6:
        Vn = Div(V, thruCurrent);
        return true;
    case 7:
        Vn = Div(Sub(V, isoMaster), Sub(thruCurrent, isoMaster));
        return true;
    case 8:
        Vn = Div(Sub(V, isoCurrent), Sub(thruCurrent, isoCurrent));
        return true;
    default:
        Vn = V;
        return false;
    }
}

namespace {

// The arithmetic of the full correction, written once for two sets of operations:
// ExtendedOps, the complex routines of core/complex.h (extended intermediates, absorbed
// faults), and DoubleOps, the same steps in plain double arithmetic on two points at once.
//
// The plain steps are several times faster and give the extended result up to rounding in
// the last bits, except where double arithmetic overflows, underflows or makes a NaN or an
// infinity of its own, and where a division meets a divisor that the complex routines treat
// specially (zero or tiny, a part above 1e100). The processor's sticky status flags show the
// former (the steps run in a routine of their own between clearing and reading the flags),
// DoubleOps notes the latter together with results that are not finite. A point with any of
// these is computed again with ExtendedOps, so huge, tiny and faulting values keep the
// behaviour of the complex routines.

struct ExtendedOps {
    using Value = TComplex;
    static Value One() { return kOne; }
    static Value Add(const Value& a, const Value& b) { return core::cx::Add(a, b); }
    static Value Sub(const Value& a, const Value& b) { return core::cx::Sub(a, b); }
    static Value Mul(const Value& a, const Value& b) { return core::cx::Mul(a, b); }
    static Value Div(const Value& a, const Value& b) { return core::cx::Div(a, b); }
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

// Two points at once, each part of a value in one vector of two lanes.
constexpr int kLanes = 2;
using Lanes = double __attribute__((vector_size(16)));
using LaneMask = long long __attribute__((vector_size(16)));

struct LanePair {
    Lanes Re, Im;
};

// The inputs of two points; the fields of TwoPortPoint.
struct PointPair {
    LanePair S21m, S11m, S12m, S22m, IsoF, IsoR, ThruF, ThruR, MatchF, MatchR;
    LanePair Af, Bf, Cf, Ar, Br, Cr, T, R;
};

class DoubleOps {
public:
    using Value = LanePair;

    static Value One() { return Value{Lanes{1, 1}, Lanes{0, 0}}; }

    Value Add(const Value& a, const Value& b) { return {a.Re + b.Re, a.Im + b.Im}; }
    Value Sub(const Value& a, const Value& b) { return {a.Re - b.Re, a.Im - b.Im}; }
    Value Mul(const Value& a, const Value& b) {
        return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
    }
    Value Div(const Value& a, const Value& b) {
        const Lanes d = b.Re * b.Re + b.Im * b.Im;
        smallestDivisor_ = d < smallestDivisor_ ? d : smallestDivisor_;
        largestDivisor_ = d > largestDivisor_ ? d : largestDivisor_;
        return {(a.Re * b.Re + a.Im * b.Im) / d, (a.Im * b.Re - a.Re * b.Im) / d};
    }
    Value SourceMatch(const Value& A, const Value& B) { return Div({-A.Re, -A.Im}, B); }
    // The steps of DeembedThru and ThruFactor (calibration/cal_kit.cpp).
    Value LoadMatch(const Value& T, const Value& R, const Value& G) {
        const Value den = Add(Sub(Mul(T, T), Mul(R, R)), Mul(R, G));
        return Div(Sub(G, R), den);
    }
    Value Factor(const Value& T, const Value& R, const Value& a, const Value& b) {
        const Value ab = Mul(a, b);
        const Value num = Mul(T, Sub(One(), ab));
        const Value den = Sub(One(), Mul(R, Add(a, b)));
        const Value q = Mul(Sub(Mul(R, R), Mul(T, T)), ab);
        return Div(num, Add(den, q));
    }

    // Per lane: every divisor stayed clear of the special ones (with a margin for the
    // rounding of |b|²) and the results S are finite.
    LaneMask Accepted(const Value S[4]) const {
        LaneMask ok = (smallestDivisor_ >= 1e-199) & (largestDivisor_ <= 1e199);
        for (int s = 0; s < 4; ++s)
            ok &= Finite(S[s].Re) & Finite(S[s].Im);
        return ok;
    }

private:
    static LaneMask Finite(const Lanes& x) {
        constexpr double kMax = std::numeric_limits<double>::max();
        return (x >= -kMax) & (x <= kMax); // NaN fails both
    }

    Lanes smallestDivisor_ = {1, 1};
    Lanes largestDivisor_ = {1, 1};
};

template <class Ops, class V = typename Ops::Value>
[[gnu::always_inline]] inline V CorrectOnePortWith(Ops& o, const V& A, const V& B, const V& C,
                                                   const V& M, const V& one) {
    return o.Div(o.Sub(C, o.Mul(B, M)), o.Sub(o.Mul(A, M), one));
}

template <class Ops, class V = typename Ops::Value>
[[gnu::always_inline]] inline V NormalizeOnePortWith(Ops& o, const V& A, const V& B, const V& C,
                                                     const V& M) {
    return o.Div(o.Mul(B, o.Sub(o.Mul(B, M), C)), o.Sub(B, o.Mul(A, C)));
}

// Results in the order S21, S11, S12, S22. idealThru: the thru standard is 1 + 0j (T, R are
// then not used).
template <class Ops, class P, class V = typename Ops::Value>
[[gnu::always_inline]] inline void CorrectTwoPortWith(Ops& o, const P& p, bool idealThru, V S[4]) {
    const V one = o.One();
    // Isolation, then the thru as measured (isolation is not taken off the stored thru).
    const V T21 = o.Div(o.Sub(p.S21m, p.IsoF), p.ThruF);
    const V T12 = o.Div(o.Sub(p.S12m, p.IsoR), p.ThruR);

    const V esF = o.SourceMatch(p.Af, p.Bf);
    const V esR = o.SourceMatch(p.Ar, p.Br);
    const V gF = CorrectOnePortWith(o, p.Af, p.Bf, p.Cf, p.MatchF, one);
    const V gR = CorrectOnePortWith(o, p.Ar, p.Br, p.Cr, p.MatchR, one);
    V elF, elR, t21, t12;
    if (idealThru) {
        // The load match is the corrected thru match and the thru factor is exactly 1, so
        // both are skipped (the results are the same to the last bit).
        elF = gF;
        elR = gR;
        t21 = o.Div(T21, o.Sub(one, o.Mul(esF, elF)));
        t12 = o.Div(T12, o.Sub(one, o.Mul(esR, elR)));
    } else {
        elF = o.LoadMatch(p.T, p.R, gF);
        elR = o.LoadMatch(p.T, p.R, gR);
        const V xF = o.Factor(p.T, p.R, esF, elF);
        const V xR = o.Factor(p.T, p.R, esR, elR);
        t21 = o.Div(o.Mul(T21, xF), o.Sub(one, o.Mul(esF, elF)));
        t12 = o.Div(o.Mul(T12, xR), o.Sub(one, o.Mul(esR, elR)));
    }

    const V a11 = NormalizeOnePortWith(o, p.Af, p.Bf, p.Cf, p.S11m);
    const V a22 = NormalizeOnePortWith(o, p.Ar, p.Br, p.Cr, p.S22m);

    const V f1 = o.Add(one, o.Mul(esF, a11)); // 1 + es_f·a11
    const V f2 = o.Add(one, o.Mul(esR, a22)); // 1 + es_r·a22
    const V tt = o.Mul(t21, t12);
    const V D = o.Sub(o.Mul(f1, f2), o.Mul(o.Mul(elF, elR), tt));

    S[1] = o.Div(o.Sub(o.Mul(a11, f2), o.Mul(elF, tt)), D);
    S[3] = o.Div(o.Sub(o.Mul(a22, f1), o.Mul(elR, tt)), D);
    S[0] = o.Div(o.Mul(t21, o.Add(one, o.Mul(a22, o.Sub(esR, elF)))), D);
    S[2] = o.Div(o.Mul(t12, o.Add(one, o.Mul(a11, o.Sub(esF, elR)))), D);
}

bool IsIdealThru(const TComplex& T, const TComplex& R) {
    return T == kOne && R == kZero;
}

void CorrectTwoPortExtendedAt(const TwoPortPoint& p, TComplex S[4]) {
    ExtendedOps e;
    CorrectTwoPortWith(e, p, IsIdealThru(p.T, p.R), S);
}

// The arrays the full correction reads and writes; element i of each belongs to point i.
struct TwoPortArrays {
    const TComplex *Af, *Bf, *Cf, *Ar, *Br, *Cr;
    const TComplex *ThruF, *ThruR, *MatchF, *MatchR;
    const TComplex *IsoF = nullptr, *IsoR = nullptr; // none: no isolation
    const TComplex* Raw[4];
    TComplex* Out[4];
    size_t Points = 0; // the points that every array holds
};

// Point i with the thru standard (T, R) at its frequency.
TwoPortPoint TwoPortPointAt(const TwoPortArrays& a, size_t i, const TComplex& T,
                            const TComplex& R) {
    return TwoPortPoint{.S21m = a.Raw[0][i],
                        .S11m = a.Raw[1][i],
                        .S12m = a.Raw[2][i],
                        .S22m = a.Raw[3][i],
                        .IsoF = a.IsoF ? a.IsoF[i] : kZero,
                        .IsoR = a.IsoR ? a.IsoR[i] : kZero,
                        .ThruF = a.ThruF[i],
                        .ThruR = a.ThruR[i],
                        .MatchF = a.MatchF[i],
                        .MatchR = a.MatchR[i],
                        .Af = a.Af[i],
                        .Bf = a.Bf[i],
                        .Cf = a.Cf[i],
                        .Ar = a.Ar[i],
                        .Br = a.Br[i],
                        .Cr = a.Cr[i],
                        .T = T,
                        .R = R};
}

// Points i and j (may be equal) with the double steps; accepted[k] tells whether lane k's
// results are taken (as far as DoubleOps sees).
void CorrectPairDouble(const TwoPortArrays& a, size_t i, size_t j, const TComplex* T,
                       const TComplex* R, bool idealThru, bool accepted[2]) {
    const TwoPortPoint p = TwoPortPointAt(a, i, T[0], R[0]);
    const TwoPortPoint q = TwoPortPointAt(a, j, T[1], R[1]);
    auto lanes = [&p, &q](TComplex TwoPortPoint::*field) {
        return LanePair{Lanes{(p.*field).Re, (q.*field).Re}, Lanes{(p.*field).Im, (q.*field).Im}};
    };
    const PointPair pair{
        lanes(&TwoPortPoint::S21m),   lanes(&TwoPortPoint::S11m),  lanes(&TwoPortPoint::S12m),
        lanes(&TwoPortPoint::S22m),   lanes(&TwoPortPoint::IsoF),  lanes(&TwoPortPoint::IsoR),
        lanes(&TwoPortPoint::ThruF),  lanes(&TwoPortPoint::ThruR), lanes(&TwoPortPoint::MatchF),
        lanes(&TwoPortPoint::MatchR), lanes(&TwoPortPoint::Af),    lanes(&TwoPortPoint::Bf),
        lanes(&TwoPortPoint::Cf),     lanes(&TwoPortPoint::Ar),    lanes(&TwoPortPoint::Br),
        lanes(&TwoPortPoint::Cr),     lanes(&TwoPortPoint::T),     lanes(&TwoPortPoint::R)};
    DoubleOps o;
    LanePair S[4];
    CorrectTwoPortWith(o, pair, idealThru, S);
    const LaneMask ok = o.Accepted(S);
    for (int s = 0; s < 4; ++s) {
        a.Out[s][i] = TComplex{S[s].Re[0], S[s].Im[0]};
        a.Out[s][j] = TComplex{S[s].Re[1], S[s].Im[1]};
    }
    accepted[0] = ok[0] != 0;
    accepted[1] = ok[1] != 0;
}

// The double steps for `count` points from `first` (at most kBlockPoints), T and R holding
// their thru standards. Kept out of line: the status flags are cleared before the call and
// read after it, so none of its arithmetic may be moved across those.
constexpr size_t kBlockPoints = 32;

#if defined(__clang__)
#define ZELK_OPAQUE_CALL __attribute__((noinline))
#else
#define ZELK_OPAQUE_CALL [[gnu::noipa]]
#endif

ZELK_OPAQUE_CALL void CorrectBlockDouble(const TwoPortArrays& a, size_t first, size_t count,
                                         const TComplex* T, const TComplex* R, bool* accepted) {
    for (size_t k = 0; k < count; k += kLanes) {
        const size_t i = first + k;
        const size_t l = k + 1 < count ? k + 1 : k; // an odd last point fills both lanes
        const bool ideal = IsIdealThru(T[k], R[k]);
        bool both[2];
        if (ideal == IsIdealThru(T[l], R[l])) {
            const TComplex t[2] = {T[k], T[l]}, r[2] = {R[k], R[l]};
            CorrectPairDouble(a, i, first + l, t, r, ideal, both);
            accepted[k] = both[0];
            accepted[l] = both[1];
        } else {
            for (size_t m : {k, l}) {
                const TComplex t[2] = {T[m], T[m]}, r[2] = {R[m], R[m]};
                CorrectPairDouble(a, first + m, first + m, t, r, IsIdealThru(T[m], R[m]), both);
                accepted[m] = both[0];
            }
        }
    }
}

constexpr int kFaultFlags = FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID | FE_DIVBYZERO;

void CorrectPointExtended(const TwoPortArrays& a, size_t i, const TComplex& T, const TComplex& R) {
    TComplex S[4];
    CorrectTwoPortExtendedAt(TwoPortPointAt(a, i, T, R), S);
    for (int s = 0; s < 4; ++s)
        a.Out[s][i] = S[s];
}

// Points first .. first + count − 1 (count at most kBlockPoints) with the thru standards T, R.
void CorrectBlock(const TwoPortArrays& a, size_t first, size_t count, const TComplex* T,
                  const TComplex* R) {
    bool accepted[kBlockPoints];
    std::feclearexcept(kFaultFlags);
    CorrectBlockDouble(a, first, count, T, R, accepted);
    if (std::fetestexcept(kFaultFlags) != 0) {
        // Some point faulted: find it.
        for (size_t k = 0; k < count; ++k) {
            std::feclearexcept(kFaultFlags);
            CorrectBlockDouble(a, first + k, 1, T + k, R + k, accepted + k);
            if (std::fetestexcept(kFaultFlags) != 0) accepted[k] = false;
        }
    }
    for (size_t k = 0; k < count; ++k)
        if (!accepted[k]) CorrectPointExtended(a, first + k, T[k], R[k]);
}

} // namespace

void CorrectTwoPort(const TwoPortPoint& p, TComplex& S21, TComplex& S11, TComplex& S12,
                    TComplex& S22) {
    TComplex S[4];
    const TwoPortArrays a{.Af = &p.Af,
                          .Bf = &p.Bf,
                          .Cf = &p.Cf,
                          .Ar = &p.Ar,
                          .Br = &p.Br,
                          .Cr = &p.Cr,
                          .ThruF = &p.ThruF,
                          .ThruR = &p.ThruR,
                          .MatchF = &p.MatchF,
                          .MatchR = &p.MatchR,
                          .IsoF = &p.IsoF,
                          .IsoR = &p.IsoR,
                          .Raw = {&p.S21m, &p.S11m, &p.S12m, &p.S22m},
                          .Out = {&S[0], &S[1], &S[2], &S[3]},
                          .Points = 1};
    CorrectBlock(a, 0, 1, &p.T, &p.R);
    S21 = S[0];
    S11 = S[1];
    S12 = S[2];
    S22 = S[3];
}

void CorrectTwoPortExtended(const TwoPortPoint& p, TComplex& S21, TComplex& S11, TComplex& S12,
                            TComplex& S22) {
    TComplex S[4];
    CorrectTwoPortExtendedAt(p, S);
    S21 = S[0];
    S11 = S[1];
    S12 = S[2];
    S22 = S[3];
}

// --- The shared calibration at point i ---

namespace {

void TermsAt(const CalibrationData& c, int k, int i, TComplex& A, TComplex& B, TComplex& C) {
    A = c.ReflTermA[k][i];
    B = c.ReflTermB[k][i];
    C = c.ReflTermC[k][i];
}

double FrequencyAt(int i) {
    const auto& f = engine::measurement().Freq;
    return i >= 0 && static_cast<size_t>(i) < f.size() ? f[i] : 0.0;
}

} // namespace

void CorrectReflectionValue(const TComplex& M, int i, TComplex& G) {
    const CalibrationData& c = cal();
    TComplex A, B, C;
    TermsAt(c, c.CalDirection, i, A, B, C);
    CorrectOnePort(A, B, C, M, G);
}

void UncorrectReflection(const TComplex& G, int i, int k, TComplex& M) {
    TComplex A, B, C;
    TermsAt(cal(), k, i, A, B, C);
    UncorrectOnePort(A, B, C, G, M);
}

void NormalizeReflectionTerm(const TComplex& M, int i, int k, TComplex& a) {
    TComplex A, B, C;
    TermsAt(cal(), k, i, A, B, C);
    NormalizeOnePort(A, B, C, M, a);
}

void SourceMatchTerm(int i, int k, TComplex& e) {
    const CalibrationData& c = cal();
    SourceMatchOf(c.ReflTermA[k][i], c.ReflTermB[k][i], e);
}

void LoadMatchTerm(int i, int termIndex, int matchIndex, TComplex& L) {
    const CalibrationData& c = cal();
    TComplex A, B, C, G;
    TermsAt(c, termIndex, i, A, B, C);
    CorrectOnePort(A, B, C, c.CalThruMatch[matchIndex][i], G);
    DeembedThruMatch(G, i, L);
}

void CorrectThruMatchPoint(int i, int k, TComplex& L) {
    LoadMatchTerm(i, k, k, L);
}

double NormalizeByOpenShortLoad(int i, double x) {
    const CalibrationData& c = cal();
    const int k = c.CalDirection;
    const double m = (c.CalOpen[k][i].Re + c.CalShort[k][i].Re) * 0.5;
    if (m == 0) return x;
    return (x - c.CalLoad[k][i].Re) / m;
}

void CorrectReflectionPoint(const TComplex& V, int i, TComplex& G) {
    const CalibrationData& c = cal();
    const int k = c.CalDirection;
    if ((c.CalActive[k] & kCalReflectionSet) == kCalReflectionSet) {
        CorrectReflectionValue(V, i, G);
    } else if (c.MasterCalLoaded &&
               (c.MasterCalActive[k / 2] & kCalReflectionSet) == kCalReflectionSet) {
        TComplex A, B, C;
        TermsAt(c, k + 1, i, A, B, C);
        CorrectOnePort(A, B, C, V, G);
    } else {
        G = V;
    }
}

void CorrectTransmissionPoint(const TComplex& V, const TComplex& reflRaw, int i,
                              bool measuresReflection, TComplex& X) {
    CalibrationData& c = cal();
    const int k = c.CalDirection;
    const CalKit& kt = kit();
    TComplex T = kOne, R = kZero;
    ThruValue(kt, i, FrequencyAt(i), T, R);

    TComplex Vn;
    const bool thruScaled =
        NormalizeByScheme(c.CalScheme[k / 2], V, c.CalIsolation[k][i], c.CalIsolation[k + 1][i],
                          c.CalThru[k][i], c.CalThru[k + 1][i], Vn);
    TComplex result = thruScaled ? Mul(Vn, T) : Vn;

    if (measuresReflection && c.CalOptDisplay >= 1) {
        int r = -1;
        if ((c.CalActive[k] & kCalReflectionSet) == kCalReflectionSet)
            r = k;
        else if ((c.CalActive[k + 1] & kCalReflectionSet) == kCalReflectionSet)
            r = k + 1;
        if (r >= 0) {
            TComplex A, B, C, es, G, factor;
            TermsAt(c, r, i, A, B, C);
            SourceMatchOf(A, B, es);
            CorrectOnePort(A, B, C, reflRaw, G);
            const TComplex mismatch = Sub(kOne, Mul(es, G)); // 1 − es·G
            if (c.CalOptDisplay >= 2 && (c.CalActive[r] & kCalThruMatchBit) != 0) {
                TComplex el, gm;
                CorrectOnePort(A, B, C, c.CalThruMatch[r][i], gm);
                DeembedThru(T, R, gm, el);
                ThruFactor(T, R, es, el, factor);
                result = Mul(Div(Mul(Vn, mismatch), Sub(kOne, Mul(es, el))), factor);
            } else {
                ThruFactor(T, R, es, kZero, factor);
                result = Mul(Mul(Vn, mismatch), factor);
            }
        }
    }

    auto& corrected = engine::measurement().CalibratedS[k];
    if (Sized(corrected, i)) corrected[i] = result;
    X = result;
}

namespace {

// The arrays of the shared calibration and measurement, chosen once for a run over the points.
TwoPortArrays TwoPortArraysOf(const CalibrationData& c, engine::MeasurementData& m) {
    const auto& f = c.CalTermSource;
    TwoPortArrays a;
    size_t n = SIZE_MAX;
    auto use = [&n](const core::TComplexArray& v) {
        n = std::min(n, v.size());
        return v.data();
    };
    a.Af = use(c.ReflTermA[f[0]]);
    a.Bf = use(c.ReflTermB[f[0]]);
    a.Cf = use(c.ReflTermC[f[0]]);
    a.Ar = use(c.ReflTermA[f[3]]);
    a.Br = use(c.ReflTermB[f[3]]);
    a.Cr = use(c.ReflTermC[f[3]]);
    a.ThruF = use(c.CalThru[f[1]]);
    a.ThruR = use(c.CalThru[f[4]]);
    a.MatchF = use(c.CalThruMatch[f[2]]);
    a.MatchR = use(c.CalThruMatch[f[5]]);
    for (int s = 0; s < 4; ++s) {
        a.Raw[s] = use(m.RawData[s]);
        n = std::min(n, m.CalibratedS[s].size());
        a.Out[s] = m.CalibratedS[s].data();
    }
    if ((c.CalActive[0] & kCalIsolationBit) != 0)
        a.IsoF = use(c.CalIsolation[0]);
    else if ((c.MasterCalActive[0] & kCalIsolationBit) != 0)
        a.IsoF = use(c.CalIsolation[1]);
    if ((c.CalActive[2] & kCalIsolationBit) != 0)
        a.IsoR = use(c.CalIsolation[2]);
    else if ((c.MasterCalActive[1] & kCalIsolationBit) != 0)
        a.IsoR = use(c.CalIsolation[3]);
    a.Points = n;
    return a;
}

// Points first .. first + count − 1 (< a.Points, count at most kBlockPoints).
void CorrectPointsTwoPort(const TwoPortArrays& a, size_t first, size_t count) {
    const CalKit& kt = kit();
    TComplex T[kBlockPoints], R[kBlockPoints];
    for (size_t k = 0; k < count; ++k) {
        T[k] = kOne;
        R[k] = kZero;
        const int point = static_cast<int>(first + k);
        ThruValue(kt, point, FrequencyAt(point), T[k], R[k]);
    }
    CorrectBlock(a, first, count, T, R);
}

} // namespace

void CorrectPointTwoPort(int i) {
    engine::MeasurementData& m = engine::measurement();
    if (i == 0) SetTwelveTermLabelVisible(true);
    const TwoPortArrays a = TwoPortArraysOf(cal(), m);
    if (i >= 0 && static_cast<size_t>(i) < a.Points) CorrectPointsTwoPort(a, i, 1);
    if (i == m.NPoints - 1) SetTwelveTermLabelVisible(false);
}

void CorrectAllPointsTwoPort() {
    engine::MeasurementData& m = engine::measurement();
    const int n = m.NPoints;
    if (n <= 0) return;
    SetTwelveTermLabelVisible(true);
    const TwoPortArrays a = TwoPortArraysOf(cal(), m);
    const size_t points = std::min(static_cast<size_t>(n), a.Points);
    for (size_t i = 0; i < points; i += kBlockPoints)
        CorrectPointsTwoPort(a, i, std::min(kBlockPoints, points - i));
    SetTwelveTermLabelVisible(false);
}

} // namespace calibration
