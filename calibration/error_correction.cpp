/*
 * Converts raw reflection and transmission readings into corrected S-parameters. The one-port
 * formulas work on three terms A, B and C per point; single reflection and transmission points
 * pick the current or master terms and apply these formulas with an isolation and thru scheme. The
 * full two-port correction gathers array pointers once, runs over the points in blocks with a fast
 * double pass, and has an extended-precision routine for single points as its fallback. Both forms
 * work out source match, load match, reflection and transmission per direction and then combine
 * the two directions. Results go to the shared measurement's CalibratedS, in the order S21, S11,
 * S12, S22.
 */
#include "calibration/error_correction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/lane_arithmetic.h"
#include "calibration/services.h"
#include "calibration/two_port_lanes.h"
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

// The sign is tested before the cast, because a negative index would turn into a huge size_t.
bool Sized(const core::TComplexArray& a, int i) {
    return i >= 0 && static_cast<size_t>(i) < a.size();
}

} // namespace

// --- Pure arithmetic ---

void CorrectOnePort(const TComplex& A, const TComplex& B, const TComplex& C, const TComplex& M,
                    TComplex& G) {
    // Solves M = (G + C) / (A·G + B) for G. The terms A = 0, B = 1, C = 0 leave the reading as it
    // is: (0 − M) / (0 − 1) = M.
    G = Div(Sub(C, Mul(B, M)), Sub(Mul(A, M), kOne));
}

void UncorrectOnePort(const TComplex& A, const TComplex& B, const TComplex& C, const TComplex& G,
                      TComplex& M) {
    // The exact inverse of CorrectOnePort with the same terms. For G = 0 it gives C/B, the reading
    // of a perfect load.
    M = Div(Add(G, C), Add(Mul(A, G), B));
}

void NormalizeOnePort(const TComplex& A, const TComplex& B, const TComplex& C, const TComplex& M,
                      TComplex& a) {
    // Equals G / (1 − es·G) with es = −A/B: directivity and tracking are removed, but the source
    // match is still in. CombinePathsWith needs this form, not the fully corrected G.
    a = Div(Mul(B, Sub(Mul(B, M), C)), Sub(B, Mul(A, C)));
}

void SourceMatchOf(const TComplex& A, const TComplex& B, TComplex& e) {
    TComplex minusA;
    core::CScale(A, minusA, -1.0);
    // Follows from M = (G + C) / (A·G + B): divided by B, the denominator reads 1 − es·G with es =
    // −A/B. C plays no part.
    e = Div(minusA, B);
}

bool NormalizeByScheme(int s, const TComplex& V, const TComplex& isoCurrent,
                       const TComplex& isoMaster, const TComplex& thruCurrent,
                       const TComplex& thruMaster, TComplex& Vn) {
    // The result tells the caller whether V was divided by a thru, in which case the thru
    // standard's own transmission still has to be multiplied in. Where isolation and thru are both
    // used, isolation is also taken off the thru: in case 8, V = 0.3, isolation 0.1 and thru 0.9
    // give 0.2 / 0.8 = 0.25.
    switch (s) {
    case 1:
        Vn = Sub(V, isoMaster);
        return false;
    case 2:
        Vn = Div(V, thruMaster);
        return true;
    case 3:
        // Isolation and thru may come from different calibrations: cases 3 and 8 stay within one,
        // cases 5 and 7 mix current and master.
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

// The inputs of one point for the extended steps, by path as CorrectTwoPortWith asks for them.
class PointInputs {
public:
    // Keeps only a reference, so the point must outlive this object; the callers build it for the
    // length of one call.
    explicit PointInputs(const TwoPortPoint& p) : p_(p) {}
    TComplex A(int d) const { return d == 0 ? p_.Af : p_.Ar; }
    TComplex B(int d) const { return d == 0 ? p_.Bf : p_.Br; }
    TComplex C(int d) const { return d == 0 ? p_.Cf : p_.Cr; }
    TComplex Thru(int d) const { return d == 0 ? p_.ThruF : p_.ThruR; }
    TComplex Match(int d) const { return d == 0 ? p_.MatchF : p_.MatchR; }
    TComplex Iso(int d) const { return d == 0 ? p_.IsoF : p_.IsoR; }
    TComplex Trans(int d) const { return d == 0 ? p_.S21m : p_.S12m; }
    TComplex Refl(int d) const { return d == 0 ? p_.S11m : p_.S22m; }
    TComplex T() const { return p_.T; }
    TComplex R() const { return p_.R; }

private:
    const TwoPortPoint& p_;
};

template <class Ops, class V = typename Ops::Value>
[[gnu::always_inline]] inline V CorrectOnePortWith(Ops& o, const V& A, const V& B, const V& C,
                                                   const V& M, const V& one) {
    // The same formula as CorrectOnePort, written over Ops so that the number format can be
    // exchanged. A change to one has to be made in the other too.
    return o.Div(o.Sub(C, o.Mul(B, M)), o.Sub(o.Mul(A, M), one));
}

template <class Ops, class V = typename Ops::Value>
[[gnu::always_inline]] inline V NormalizeOnePortWith(Ops& o, const V& A, const V& B, const V& C,
                                                     const V& M) {
    return o.Div(o.Mul(B, o.Sub(o.Mul(B, M), C)), o.Sub(B, o.Mul(A, C)));
}

// What the full correction needs of one path: source match, load match, normalised
// reflection and normalised transmission.
template <class V> struct PathTerms { V es, el, a, t; };

// Path d (0 forward, 1 reverse) of the inputs `in`. kIdealThru: the thru standard is 1 + 0j
// (T and R are then not asked for). The double steps (calibration/two_port_lanes_body.h)
// take the same values over one common denominator.
template <bool kIdealThru, class Ops, class In, class V = typename Ops::Value>
[[gnu::always_inline]] inline PathTerms<V> PathWith(Ops& o, const In& in, int d) {
    const V one = o.One();
    const V A = in.A(d), B = in.B(d), C = in.C(d);
    PathTerms<V> p;
    // The source match comes first because the load match and transmission steps below use it.
    p.es = o.SourceMatch(A, B);
    p.a = NormalizeOnePortWith(o, A, B, C, in.Refl(d));
    const V g = CorrectOnePortWith(o, A, B, C, in.Match(d), one);
    // Isolation, then the thru as measured (isolation is not taken off the stored thru).
    const V Tm = o.Div(o.Sub(in.Trans(d), in.Iso(d)), in.Thru(d));
    if constexpr (kIdealThru) {
        // The load match is the corrected thru match and the thru factor is exactly 1, so
        // both are skipped (the results are the same to the last bit).
        p.el = g;
        // The stored thru already contains the mismatch 1 / (1 − es·el) between the two ports, so
        // a reading divided by it is too small by 1 − es·el. With es = el = 0.1 the division by
        // 0.99 puts this back.
        p.t = o.Div(Tm, o.Sub(one, o.Mul(p.es, p.el)));
    } else {
        const V T = in.T(), R = in.R();
        // With a real thru standard, g is the match seen through that thru, so LoadMatch first
        // refers it to the port behind it. The factor x then brings the thru's own transmission
        // and reflection into the result.
        p.el = o.LoadMatch(T, R, g);
        const V x = o.Factor(T, R, p.es, p.el);
        p.t = o.Div(o.Mul(Tm, x), o.Sub(one, o.Mul(p.es, p.el)));
    }
    return p;
}

// The corrected values of the points whose paths are f (forward) and r (reverse), in the
// order S21, S11, S12, S22.
template <class Ops, class V = typename Ops::Value>
[[gnu::always_inline]] inline void CombinePathsWith(Ops& o, const PathTerms<V>& f,
                                                    const PathTerms<V>& r, V S[4]) {
    const V one = o.One();
    // Since a = G / (1 − es·G), this sum equals 1 / (1 − es·G) for a device without transmission.
    // Then tt = 0 and S11 reduces to a11 / f1 = G: a11 = 0.5 with es = 0.1 gives 0.5 / 1.05 =
    // 0.476.
    const V f1 = o.Add(one, o.Mul(f.es, f.a)); // 1 + es_f·a11
    const V f2 = o.Add(one, o.Mul(r.es, r.a)); // 1 + es_r·a22
    const V tt = o.Mul(f.t, r.t);
    const V D = o.Sub(o.Mul(f1, f2), o.Mul(o.Mul(f.el, r.el), tt));

    // All four results share the denominator D, so the divisor is prepared once.
    const auto d = o.DivisorOf(D);
    S[1] = o.DivBy(o.Sub(o.Mul(f.a, f2), o.Mul(f.el, tt)), d);
    S[3] = o.DivBy(o.Sub(o.Mul(r.a, f1), o.Mul(r.el, tt)), d);
    // The load match of one path is paired with the source match of the other, because both
    // describe the same physical port in its two roles. If they are equal, the bracket is 1.
    S[0] = o.DivBy(o.Mul(f.t, o.Add(one, o.Mul(r.a, o.Sub(r.es, f.el)))), d);
    S[2] = o.DivBy(o.Mul(r.t, o.Add(one, o.Mul(f.a, o.Sub(f.es, r.el)))), d);
}

// Results in the order S21, S11, S12, S22.
template <bool kIdealThru, class Ops, class In, class V = typename Ops::Value>
[[gnu::always_inline]] inline void CorrectTwoPortWith(Ops& o, const In& in, V S[4]) {
    CombinePathsWith(o, PathWith<kIdealThru>(o, in, 0), PathWith<kIdealThru>(o, in, 1), S);
}

void CorrectTwoPortExtendedAt(const TwoPortPoint& p, TComplex S[4]) {
    ExtendedOps e;
    // The choice is made once for both paths. The ideal variant does not read T and R at all.
    if (IsIdealThru(p.T, p.R))
        CorrectTwoPortWith<true>(e, PointInputs(p), S);
    else
        CorrectTwoPortWith<false>(e, PointInputs(p), S);
}

// Point i with the thru standard (T, R) at its frequency.
TwoPortPoint TwoPortPointAt(const TwoPortArrays& a, size_t i, const TComplex& T,
                            const TComplex& R) {
    // Raw is indexed in the order S21, S11, S12, S22, while the term arrays are indexed by
    // direction. A null isolation pointer means no isolation and reads as zero.
    return TwoPortPoint{.S21m = a.Raw[0][i],
                        .S11m = a.Raw[1][i],
                        .S12m = a.Raw[2][i],
                        .S22m = a.Raw[3][i],
                        .IsoF = a.Iso[0] ? a.Iso[0][i] : kZero,
                        .IsoR = a.Iso[1] ? a.Iso[1][i] : kZero,
                        .ThruF = a.Thru[0][i],
                        .ThruR = a.Thru[1][i],
                        .MatchF = a.Match[0][i],
                        .MatchR = a.Match[1][i],
                        .Af = a.A[0][i],
                        .Bf = a.B[0][i],
                        .Cf = a.C[0][i],
                        .Ar = a.A[1][i],
                        .Br = a.B[1][i],
                        .Cr = a.C[1][i],
                        .T = T,
                        .R = R};
}

// Kept out of line: the status flags are cleared before the call and read after it, so none
// of its arithmetic may be moved across those.
ZELK_OPAQUE_CALL void CorrectBlockDouble(const TwoPortArrays& a, size_t first, size_t count,
                                         const TComplex* T, const TComplex* R, bool* accepted) {
    CorrectTwoPortLanes(a, first, count, T, R, accepted);
}

void CorrectPointExtended(const TwoPortArrays& a, size_t i, const TComplex& T, const TComplex& R) {
    // The four results are gathered here before any is written to Out.
    TComplex S[4];
    CorrectTwoPortExtendedAt(TwoPortPointAt(a, i, T, R), S);
    for (int s = 0; s < 4; ++s)
        a.Out[s][i] = S[s];
}

// Points first .. first + count − 1 (count at most kBlockPoints) with the thru standards T, R
// (R null: every R is 0; both null: every one ideal).
void CorrectBlock(const TwoPortArrays& a, size_t first, size_t count, const TComplex* T,
                  const TComplex* R) {
    // The first function runs the double pass over a stretch of the block and fills the accepted
    // flags; the second computes a single point in extended precision. T and R count from the
    // start of the block, not from point 0: with first = 64, k = 3 is point 67 and uses T[3].
    lanes::WithExactFallback(
        count,
        [&](size_t from, size_t n, bool* accepted) {
            CorrectBlockDouble(a, first + from, n, T ? T + from : nullptr, R ? R + from : nullptr,
                               accepted);
        },
        [&](size_t k) { CorrectPointExtended(a, first + k, T ? T[k] : kOne, R ? R[k] : kZero); });
}

} // namespace

void CorrectTwoPort(const TwoPortPoint& p, TComplex& S21, TComplex& S11, TComplex& S12,
                    TComplex& S22) {
    TComplex S[4];
    // Treats the single point as arrays of length one, so it runs through the same code as a whole
    // sweep. Isolation is always passed here, so a point without isolation must hold zero.
    const TwoPortArrays a{.A = {&p.Af, &p.Ar},
                          .B = {&p.Bf, &p.Br},
                          .C = {&p.Cf, &p.Cr},
                          .Thru = {&p.ThruF, &p.ThruR},
                          .Match = {&p.MatchF, &p.MatchR},
                          .Iso = {&p.IsoF, &p.IsoR},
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
    // Goes straight to extended precision, without the double pass that CorrectTwoPort tries
    // first.
    CorrectTwoPortExtendedAt(p, S);
    S21 = S[0];
    S11 = S[1];
    S12 = S[2];
    S22 = S[3];
}

// --- The shared calibration at point i ---

namespace {

void TermsAt(const CalibrationData& c, int k, int i, TComplex& A, TComplex& B, TComplex& C) {
    // k picks the term set: 0 and 2 are the current forward and reverse sets, 1 and 3 the
    // master's. Neither k nor i is checked, so the caller must keep both within the arrays.
    A = c.ReflTermA[k][i];
    B = c.ReflTermB[k][i];
    C = c.ReflTermC[k][i];
}

double FrequencyAt(int i) {
    const auto& f = engine::measurement().Freq;
    // A point outside the frequency list counts as 0 Hz.
    return i >= 0 && static_cast<size_t>(i) < f.size() ? f[i] : 0.0;
}

} // namespace

void CorrectReflectionValue(const TComplex& M, int i, TComplex& G) {
    const CalibrationData& c = cal();
    TComplex A, B, C;
    // Uses the current set without asking whether it is active; CorrectReflectionPoint makes that
    // check before calling.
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
    // The raw thru match is a reflection reading, so it is corrected as one before the thru is
    // taken out of it. Separate indices let the terms and the match come from different
    // calibrations.
    CorrectOnePort(A, B, C, c.CalThruMatch[matchIndex][i], G);
    DeembedThruMatch(G, i, L);
}

void CorrectThruMatchPoint(int i, int k, TComplex& L) {
    LoadMatchTerm(i, k, k, L);
}

double NormalizeByOpenShortLoad(int i, double x) {
    const CalibrationData& c = cal();
    const int k = c.CalDirection;
    // Works on real parts only: the mean of open and short is the scale and the load is the zero.
    // Open 1.2, short 0.8, load 0.1 and x = 0.6 give (0.6 − 0.1) / 1.0 = 0.5. A mean of zero
    // returns x unchanged instead of dividing by it.
    const double m = (c.CalOpen[k][i].Re + c.CalShort[k][i].Re) * 0.5;
    if (m == 0) return x;
    return (x - c.CalLoad[k][i].Re) / m;
}

void CorrectReflectionPoint(const TComplex& V, int i, TComplex& G) {
    const CalibrationData& c = cal();
    const int k = c.CalDirection;
    // The current calibration wins over the master, and without a complete reflection set in
    // either the raw value passes through. For reverse, k = 2 leads to master entry 1 and term set
    // 3.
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
    // Vn is kept apart from result because the mismatch corrections below start again from Vn;
    // starting from result would apply T in addition to the thru factor.
    TComplex result = thruScaled ? Mul(Vn, T) : Vn;

    if (measuresReflection && c.CalOptDisplay >= 1) {
        // The current set is preferred and the master's is used only when the current one is
        // incomplete. If neither is complete, r stays -1 and the plain normalised result stands.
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
            // Level 2 adds the load match, but only if the set r has an active thru match;
            // otherwise the source match alone is corrected. With es = 0.1, G = 0.5 and el = 0.2
            // and an ideal thru, Vn is scaled by 0.95 / 0.98 instead of 0.95.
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
    // k = 0 stores S21 and k = 2 stores S12, matching the order of CalibratedS. X is set even when
    // the array is too short for i.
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
        // Every array used passes through here or the matching step for the outputs, so n ends as
        // the shortest length and no later loop reads past any of them. The pointers hold only
        // until one of these arrays is resized.
        n = std::min(n, v.size());
        return v.data();
    };
    for (int d = 0; d < 2; ++d) {
        // CalTermSource holds three set numbers per direction: entries 0 to 2 for forward, 3 to 5
        // for reverse. Each kind of term can thus come from its own calibration.
        const int terms = f[3 * d], thru = f[3 * d + 1], match = f[3 * d + 2];
        a.A[d] = use(c.ReflTermA[terms]);
        a.B[d] = use(c.ReflTermB[terms]);
        a.C[d] = use(c.ReflTermC[terms]);
        a.Thru[d] = use(c.CalThru[thru]);
        a.Match[d] = use(c.CalThruMatch[match]);
        // Isolation of the current calibration, else of the master.
        if ((c.CalActive[2 * d] & kCalIsolationBit) != 0)
            a.Iso[d] = use(c.CalIsolation[2 * d]);
        else if ((c.MasterCalActive[d] & kCalIsolationBit) != 0)
            a.Iso[d] = use(c.CalIsolation[2 * d + 1]);
    }
    for (int s = 0; s < 4; ++s) {
        a.Raw[s] = use(m.RawData[s]);
        n = std::min(n, m.CalibratedS[s].size());
        a.Out[s] = m.CalibratedS[s].data();
    }
    a.Points = n;
    return a;
}

// The thru standards of the simple model, kept from sweep to sweep.
KeptThruValues& keptThru() {
    static KeptThruValues values;
    return values;
}

// Points first .. first + count − 1 (< a.Points, count at most kBlockPoints) of the
// frequencies freq (nfreq of them).
void CorrectRange(const TwoPortArrays& a, size_t first, size_t count, const double* freq,
                  size_t nfreq) {
    const CalKit& kt = kit();
    // Two null pointers tell CorrectBlock that every thru is ideal, which saves computing the
    // values.
    if (ThruIsIdeal(kt)) {
        CorrectBlock(a, first, count, nullptr, nullptr);
        return;
    }
    const KeptThruValues::Run thru = keptThru().Values(kt, first, count, freq, nfreq);
    CorrectBlock(a, first, count, thru.T, thru.R);
}

// The points first .. last − 1 that every array holds, block by block.
void CorrectPoints(const TwoPortArrays& a, size_t first, size_t last) {
    // With 201 points asked for and arrays of 101, only points 0 to 100 are corrected. A first at
    // or beyond the limit does nothing.
    last = std::min(last, a.Points);
    const auto& freq = engine::measurement().Freq;
    for (size_t i = first; i < last; i += kBlockPoints)
        CorrectRange(a, i, std::min(kBlockPoints, last - i), freq.data(), freq.size());
}

} // namespace

void CorrectPointTwoPort(int i) {
    CorrectPointsTwoPort(i, 1);
}

void CorrectPointsTwoPort(int first, int count) {
    engine::MeasurementData& m = engine::measurement();
    if (count <= 0) return;
    const int last = first + count - 1;
    // The label goes on with the run that contains point 0 and off with the one that contains the
    // last point, so it stays visible across a sweep corrected in pieces. With 101 points, the run
    // 0 to 49 shows it and 50 to 100 hides it.
    if (first <= 0 && last >= 0) SetTwelveTermLabelVisible(true);
    const TwoPortArrays a = TwoPortArraysOf(cal(), m);
    // A run lying wholly below point 0 is skipped, since a negative last would become a huge
    // size_t; a run starting below 0 is cut to begin there.
    if (last >= 0)
        CorrectPoints(a, static_cast<size_t>(std::max(first, 0)), static_cast<size_t>(last) + 1);
    if (first <= m.NPoints - 1 && last >= m.NPoints - 1) SetTwelveTermLabelVisible(false);
}

void CorrectAllPointsTwoPort() {
    engine::MeasurementData& m = engine::measurement();
    const int n = m.NPoints;
    // Leaves before the label is touched and keeps a negative count out of the cast below.
    if (n <= 0) return;
    SetTwelveTermLabelVisible(true);
    CorrectPoints(TwoPortArraysOf(cal(), m), 0, static_cast<size_t>(n));
    SetTwelveTermLabelVisible(false);
}

} // namespace calibration
