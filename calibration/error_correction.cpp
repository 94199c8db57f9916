#include "calibration/error_correction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/lane_arithmetic.h"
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

using namespace lanes;

// The inputs of kLanes points; the fields of TwoPortPoint.
struct PointPair {
    LanePair S21m, S11m, S12m, S22m, IsoF, IsoR, ThruF, ThruR, MatchF, MatchR;
    LanePair Af, Bf, Cf, Ar, Br, Cr, T, R;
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

    const auto d = o.DivisorOf(D);
    S[1] = o.DivBy(o.Sub(o.Mul(a11, f2), o.Mul(elF, tt)), d);
    S[3] = o.DivBy(o.Sub(o.Mul(a22, f1), o.Mul(elR, tt)), d);
    S[0] = o.DivBy(o.Mul(t21, o.Add(one, o.Mul(a22, o.Sub(esR, elF)))), d);
    S[2] = o.DivBy(o.Mul(t12, o.Add(one, o.Mul(a11, o.Sub(esF, elR)))), d);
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

// The points first + at(0) .. first + at(kLanes − 1) (repeats allowed) with the double steps,
// T[at(k)] and R[at(k)] their thru standards; accepted[at(k)] tells whether lane k's results
// are taken (as far as DoubleOps sees). With consecutive points the compiler loads and
// stores whole vectors.
template <class At>
[[gnu::always_inline]] inline void CorrectLanesDouble(const TwoPortArrays& a, size_t first, At at,
                                                      const TComplex* T, const TComplex* R,
                                                      bool idealThru, bool* accepted) {
    // The arrays at the block's points, the thru standards from their start.
    auto atPoints = [ first, at ](const TComplex* v) __attribute__((always_inline)) {
        return LoadLanes(v, first, at);
    };
    const PointPair pair{atPoints(a.Raw[0]), atPoints(a.Raw[1]),  atPoints(a.Raw[2]),
                         atPoints(a.Raw[3]), atPoints(a.IsoF),    atPoints(a.IsoR),
                         atPoints(a.ThruF),  atPoints(a.ThruR),   atPoints(a.MatchF),
                         atPoints(a.MatchR), atPoints(a.Af),      atPoints(a.Bf),
                         atPoints(a.Cf),     atPoints(a.Ar),      atPoints(a.Br),
                         atPoints(a.Cr),     LoadLanes(T, 0, at), LoadLanes(R, 0, at)};
    DoubleOps o;
    LanePair S[4];
    CorrectTwoPortWith(o, pair, idealThru, S);
    bool ok[kLanes];
    o.Accepted(S, ok);
    for (int s = 0; s < 4; ++s)
        StoreLanes(S[s], a.Out[s], first, at);
    for (int k = 0; k < kLanes; ++k)
        accepted[at(k)] = ok[k];
}

// The double steps for `count` points from `first` (at most kBlockPoints), T and R holding
// their thru standards.
[[gnu::target_clones("avx2", "default")]] void
CorrectBlockLanes(const TwoPortArrays& a, size_t first, size_t count, const TComplex* T,
                  const TComplex* R, bool* accepted) {
    for (size_t k = 0; k < count; k += kLanes) {
        const bool ideal = IsIdealThru(T[k], R[k]);
        bool same = true;
        for (size_t l = k + 1; l < std::min(k + kLanes, count); ++l)
            same = same && IsIdealThru(T[l], R[l]) == ideal;
        if (same && k + kLanes <= count) {
            CorrectLanesDouble(
                a, first, [k](int l) { return k + static_cast<size_t>(l); }, T, R, ideal, accepted);
        } else if (same) {
            // A last group short of points repeats its last point.
            const size_t last = count - 1;
            CorrectLanesDouble(
                a, first, [k, last](int l) { return std::min(k + static_cast<size_t>(l), last); },
                T, R, ideal, accepted);
        } else {
            // Ideal and other thru standards mixed: each point on its own, in every lane.
            for (size_t p = k; p < std::min(k + kLanes, count); ++p)
                CorrectLanesDouble(
                    a, first, [p](int) { return p; }, T, R, IsIdealThru(T[p], R[p]), accepted);
        }
    }
}

// Kept out of line: the status flags are cleared before the call and read after it, so none
// of its arithmetic may be moved across those.
ZELK_OPAQUE_CALL void CorrectBlockDouble(const TwoPortArrays& a, size_t first, size_t count,
                                         const TComplex* T, const TComplex* R, bool* accepted) {
    CorrectBlockLanes(a, first, count, T, R, accepted);
}

void CorrectPointExtended(const TwoPortArrays& a, size_t i, const TComplex& T, const TComplex& R) {
    TComplex S[4];
    CorrectTwoPortExtendedAt(TwoPortPointAt(a, i, T, R), S);
    for (int s = 0; s < 4; ++s)
        a.Out[s][i] = S[s];
}

// Points first .. first + count − 1 (count at most kBlockPoints) with the thru standards T, R.
void CorrectBlock(const TwoPortArrays& a, size_t first, size_t count, const TComplex* T,
                  const TComplex* R) {
    lanes::WithExactFallback(
        count,
        [&](size_t from, size_t n, bool* accepted) {
            CorrectBlockDouble(a, first + from, n, T + from, R + from, accepted);
        },
        [&](size_t k) { CorrectPointExtended(a, first + k, T[k], R[k]); });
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
void CorrectRange(const TwoPortArrays& a, size_t first, size_t count) {
    const CalKit& kt = kit();
    TComplex T[kBlockPoints], R[kBlockPoints];
    std::fill(T, T + count, kOne);
    std::fill(R, R + count, kZero);
    if (!ThruIsIdeal(kt)) {
        for (size_t k = 0; k < count; ++k) {
            const int point = static_cast<int>(first + k);
            ThruValue(kt, point, FrequencyAt(point), T[k], R[k]);
        }
    }
    CorrectBlock(a, first, count, T, R);
}

// The points first .. last − 1 that every array holds, block by block.
void CorrectPoints(const TwoPortArrays& a, size_t first, size_t last) {
    last = std::min(last, a.Points);
    for (size_t i = first; i < last; i += kBlockPoints)
        CorrectRange(a, i, std::min(kBlockPoints, last - i));
}

} // namespace

void CorrectPointTwoPort(int i) {
    CorrectPointsTwoPort(i, 1);
}

void CorrectPointsTwoPort(int first, int count) {
    engine::MeasurementData& m = engine::measurement();
    if (count <= 0) return;
    const int last = first + count - 1;
    if (first <= 0 && last >= 0) SetTwelveTermLabelVisible(true);
    const TwoPortArrays a = TwoPortArraysOf(cal(), m);
    if (last >= 0)
        CorrectPoints(a, static_cast<size_t>(std::max(first, 0)), static_cast<size_t>(last) + 1);
    if (first <= m.NPoints - 1 && last >= m.NPoints - 1) SetTwelveTermLabelVisible(false);
}

void CorrectAllPointsTwoPort() {
    engine::MeasurementData& m = engine::measurement();
    const int n = m.NPoints;
    if (n <= 0) return;
    SetTwelveTermLabelVisible(true);
    CorrectPoints(TwoPortArraysOf(cal(), m), 0, static_cast<size_t>(n));
    SetTwelveTermLabelVisible(false);
}

} // namespace calibration
