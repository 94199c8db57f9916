#include "calibration/error_correction.h"

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/services.h"
#include "engine/measurement_data.h"

namespace calibration {

using core::TComplex;

namespace {

using core::cx::Div;
using core::cx::Mul;
using core::cx::Add;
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

void CorrectTwoPort(const TwoPortPoint& p, TComplex& S21, TComplex& S11, TComplex& S12,
                    TComplex& S22) {
    // Isolation, then the thru as measured (isolation is not taken off the stored thru).
    const TComplex T21 = Div(Sub(p.S21m, p.IsoF), p.ThruF);
    const TComplex T12 = Div(Sub(p.S12m, p.IsoR), p.ThruR);

    TComplex esF, esR, gF, gR, elF, elR;
    SourceMatchOf(p.Af, p.Bf, esF);
    SourceMatchOf(p.Ar, p.Br, esR);
    CorrectOnePort(p.Af, p.Bf, p.Cf, p.MatchF, gF);
    CorrectOnePort(p.Ar, p.Br, p.Cr, p.MatchR, gR);
    TComplex t21, t12;
    if (p.T == kOne && p.R == kZero) {
        // The ideal thru: the load match is the corrected thru match and the thru factor is
        // exactly 1, so both are skipped (the results are the same to the last bit).
        elF = gF;
        elR = gR;
        t21 = Div(T21, Sub(kOne, Mul(esF, elF)));
        t12 = Div(T12, Sub(kOne, Mul(esR, elR)));
    } else {
        DeembedThru(p.T, p.R, gF, elF);
        DeembedThru(p.T, p.R, gR, elR);
        TComplex xF, xR;
        ThruFactor(p.T, p.R, esF, elF, xF);
        ThruFactor(p.T, p.R, esR, elR, xR);
        t21 = Div(Mul(T21, xF), Sub(kOne, Mul(esF, elF)));
        t12 = Div(Mul(T12, xR), Sub(kOne, Mul(esR, elR)));
    }

    TComplex a11, a22;
    NormalizeOnePort(p.Af, p.Bf, p.Cf, p.S11m, a11);
    NormalizeOnePort(p.Ar, p.Br, p.Cr, p.S22m, a22);

    const TComplex f1 = Add(kOne, Mul(esF, a11)); // 1 + es_f·a11
    const TComplex f2 = Add(kOne, Mul(esR, a22)); // 1 + es_r·a22
    const TComplex tt = Mul(t21, t12);
    const TComplex D = Sub(Mul(f1, f2), Mul(Mul(elF, elR), tt));

    S11 = Div(Sub(Mul(a11, f2), Mul(elF, tt)), D);
    S22 = Div(Sub(Mul(a22, f1), Mul(elR, tt)), D);
    S21 = Div(Mul(t21, Add(kOne, Mul(a22, Sub(esR, elF)))), D);
    S12 = Div(Mul(t12, Add(kOne, Mul(a11, Sub(esF, elR)))), D);
}

void ConvertSToY(const TComplex& S21, const TComplex& S11, const TComplex& S12, const TComplex& S22,
                 TComplex& Y21, TComplex& Y11, TComplex& Y12, TComplex& Y22) {
    const TComplex p11 = Add(kOne, S11), m11 = Sub(kOne, S11);
    const TComplex p22 = Add(kOne, S22), m22 = Sub(kOne, S22);
    const TComplex s2112 = Mul(S21, S12);
    const TComplex D = Sub(Mul(p11, p22), s2112);
    TComplex minus2S12, minus2S21;
    core::CScale(S12, minus2S12, -2.0);
    core::CScale(S21, minus2S21, -2.0);
    // Outputs may alias the inputs: everything is computed before the first one is written.
    const TComplex y11 = Div(Add(Mul(m11, p22), s2112), D);
    const TComplex y22 = Div(Add(Mul(p11, m22), s2112), D);
    const TComplex y12 = Div(minus2S12, D);
    const TComplex y21 = Div(minus2S21, D);
    Y21 = y21;
    Y11 = y11;
    Y12 = y12;
    Y22 = y22;
}

// --- The shared calibration at point i ---

namespace {

void TermsAt(const CalibrationData& c, int k, int i, TComplex& A, TComplex& B, TComplex& C) {
    A = c.ReflTermA[k][i];
    B = c.ReflTermB[k][i];
    C = c.ReflTermC[k][i];
}

bool TermsSized(const CalibrationData& c, int k, int i) {
    return Sized(c.ReflTermA[k], i) && Sized(c.ReflTermB[k], i) && Sized(c.ReflTermC[k], i);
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

void CorrectPointTwoPort(int i) {
    const CalibrationData& c = cal();
    engine::MeasurementData& m = engine::measurement();
    const auto& f = c.CalTermSource;

    if (i == 0) SetTwelveTermLabelVisible(true);

    bool sized = TermsSized(c, f[0], i) && TermsSized(c, f[3], i) && Sized(c.CalThru[f[1]], i) &&
                 Sized(c.CalThru[f[4]], i) && Sized(c.CalThruMatch[f[2]], i) &&
                 Sized(c.CalThruMatch[f[5]], i);
    for (int s = 0; s < 4; ++s)
        sized = sized && Sized(m.RawData[s], i) && Sized(m.CalibratedS[s], i);

    TwoPortPoint p;
    p.IsoF = kZero;
    p.IsoR = kZero;
    if ((c.CalActive[0] & kCalIsolationBit) != 0) {
        sized = sized && Sized(c.CalIsolation[0], i);
        if (sized) p.IsoF = c.CalIsolation[0][i];
    } else if ((c.MasterCalActive[0] & kCalIsolationBit) != 0) {
        sized = sized && Sized(c.CalIsolation[1], i);
        if (sized) p.IsoF = c.CalIsolation[1][i];
    }
    if ((c.CalActive[2] & kCalIsolationBit) != 0) {
        sized = sized && Sized(c.CalIsolation[2], i);
        if (sized) p.IsoR = c.CalIsolation[2][i];
    } else if ((c.MasterCalActive[1] & kCalIsolationBit) != 0) {
        sized = sized && Sized(c.CalIsolation[3], i);
        if (sized) p.IsoR = c.CalIsolation[3][i];
    }

    if (sized) {
        p.S21m = m.RawData[0][i];
        p.S11m = m.RawData[1][i];
        p.S12m = m.RawData[2][i];
        p.S22m = m.RawData[3][i];
        p.ThruF = c.CalThru[f[1]][i];
        p.ThruR = c.CalThru[f[4]][i];
        p.MatchF = c.CalThruMatch[f[2]][i];
        p.MatchR = c.CalThruMatch[f[5]][i];
        TermsAt(c, f[0], i, p.Af, p.Bf, p.Cf);
        TermsAt(c, f[3], i, p.Ar, p.Br, p.Cr);
        p.T = kOne;
        p.R = kZero;
        ThruValue(kit(), i, FrequencyAt(i), p.T, p.R);
        CorrectTwoPort(p, m.CalibratedS[0][i], m.CalibratedS[1][i], m.CalibratedS[2][i],
                       m.CalibratedS[3][i]);
    }

    if (i == m.NPoints - 1) SetTwelveTermLabelVisible(false);
}

void CorrectAllPointsTwoPort() {
    const int n = engine::measurement().NPoints;
    for (int i = 0; i < n; ++i)
        CorrectPointTwoPort(i);
}

} // namespace calibration
