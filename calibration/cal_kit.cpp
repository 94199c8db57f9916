/*
 * Computes what the calibration standards reflect and transmit, and the thru arithmetic built on
 * that. StandardValue and ThruValue choose by CalStandardModel between formulas, constants and the
 * plugged-in evaluator, which may leave its outputs untouched, so the thru outputs are preset to
 * the ideal thru. The routines without a kit argument use kit() and look the frequency up in the
 * shared grid. KeptThruValues puts a store by point in front of ThruValue for the simple model and
 * recomputes a point when its frequency or the thru's settings change.
 */
#include "calibration/cal_kit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/common_settings.h"
#include "core/settings_file.h"
#include "engine/measurement_data.h"

namespace calibration {

using core::TComplex;

CalKit& kit() {
    static CalKit data;
    return data;
}

namespace {

// cos φ + j sin φ like core::CExpI (0 for |φ| >= 2^63, NaN for NaN), but with the double
// sine and cosine: the sweep-wide routines need the standards at every point of a sweep
// (the thru for the full correction, open and short for the terms), and the extended ones
// take several times as long for a result that differs at most in the last bit.
TComplex UnitPhasor(double phi) {
    // Written as a negated comparison so that NaN enters this branch too; a plain >= test would be
    // false for it.
    if (!(std::fabs(phi) < 0x1p63)) {
        const double z = std::isnan(phi) ? phi : 0.0;
        return core::Cmplx(z, z);
    }
    return core::Cmplx(std::cos(phi), std::sin(phi));
}

} // namespace

// The callbacks hold k by reference, so k must live as long as c can call them.
void RegisterKitSettings(core::CommonSettings& c, CalKit& k) {
    // Members of each "LLC" i item in the file's order.
    enum { kName, kEsr, kC, kDelay, kFStart, kFStop, kOn };
    c.BindList("NumLLCStandards=",
               {[&k] { return static_cast<int>(k.LLCStandards.size()); },
                [&k](int i, int member) -> core::SettingValue {
                    const T_LLC_Pars& p = k.LLCStandards[static_cast<size_t>(i)];
                    switch (member) {
                    case kName:
                        return p.Name;
                    case kEsr:
                        return p.ESR_Expr;
                    case kC:
                        return p.C;
                    case kDelay:
                        return p.delay;
                    case kFStart:
                        return p.fStart;
                    case kFStop:
                        return p.fStop;
                    default:
                        return p.on ? 1LL : 0LL;
                    }
                },
                [&k](int n, const core::SettingListItems& items) {
                    // Entries that existed before keep each field whose key is absent from the
                    // file; added ones start from the defaults of T_LLC_Pars.
                    k.LLCStandards.resize(static_cast<size_t>(n));
                    for (size_t i = 0; i < items.size(); ++i) {
                        T_LLC_Pars& p = k.LLCStandards[i];
                        const auto& v = items[i];
                        if (v[kName]) p.Name = *v[kName];
                        if (v[kEsr]) p.ESR_Expr = *v[kEsr];
                        for (auto [m, x] :
                             {std::pair{kC, &p.C}, std::pair{kDelay, &p.delay},
                              std::pair{kFStart, &p.fStart}, std::pair{kFStop, &p.fStop}}) {
                            // A number replaces the old one only if its key is present, parses and
                            // is finite.
                            double value = 0;
                            if (v[static_cast<size_t>(m)] &&
                                core::ParseKeyFloat(*v[static_cast<size_t>(m)], value) &&
                                std::isfinite(value))
                                *x = value;
                        }
                        int on = 0;
                        // Only the value 1 switches the standard on: a 2 switches it off, while an
                        // absent key leaves it as it was.
                        if (v[kOn]) {
                            core::ParseKeyInteger(*v[kOn], on);
                            p.on = on == 1;
                        }
                    }
                }});
}

// The phase is positive here but negative in ThruValue. With 250 ps at 1 GHz it is 2π · 0.25 =
// π/2, so the open gives about j.
TComplex SimpleOpenValue(double delayOpen, double f) {
    return UnitPhasor(2 * std::numbers::pi * f * delayOpen);
}

// The added π turns the open's value round: 250 ps at 1 GHz gives about −j, and no delay gives
// about −1.
TComplex SimpleShortValue(double delayShort, double f) {
    return UnitPhasor(2 * std::numbers::pi * f * delayShort + std::numbers::pi);
}

TComplex SimpleLoadValue(double rLoad, double cLoad, double f) {
    // Z = 1 / (1/R + jωC), G = (Z − 50) / (Z + 50)
    const TComplex one = core::Cmplx(1, 0);
    // R and C are in parallel, so their admittances add. 100 ohm with 0 F gives y = 0.01, Z = 100
    // and G = 50 / 150, about 0.333.
    TComplex y = core::Cmplx(1 / rLoad, 2 * std::numbers::pi * f * cLoad);
    TComplex z{};
    core::CDiv(one, y, z);
    TComplex g{};
    core::ZToGamma(z, g, kReferenceImpedance);
    return g;
}

void StandardValue(const CalKit& k, int n, int i, double f, TComplex& G) {
    // The simple model uses f and ignores i; the arbitrary one passes i on and ignores f. In
    // models 0 and 1 an n outside 1 to 3 leaves G unchanged, as does an unknown model for every n.
    switch (k.CalStandardModel) {
    case 0:
        if (n == 1)
            G = SimpleOpenValue(k.DelayOpen, f);
        else if (n == 2)
            G = SimpleShortValue(k.DelayShort, f);
        else if (n == 3)
            G = SimpleLoadValue(k.R_Load, k.C_Load, f);
        break;
    case 1:
        if (n == 1)
            G = core::Cmplx(1, 0);
        else if (n == 2)
            G = core::Cmplx(-1, 0);
        else if (n == 3)
            G = core::Cmplx(0, 0);
        break;
    case 2:
        if (k.Expressions) k.Expressions->StandardExprValue(n, i, G);
        break;
    default:
        break;
    }
}

// Looks at the model number alone, so a simple thru with factor 1 and no delay still answers
// false. The models excluded here must match the cases that ThruValue handles before its default.
bool ThruIsIdeal(const CalKit& k) {
    return k.CalStandardModel != 0 && k.CalStandardModel != 2;
}

void ThruValue(const CalKit& k, int i, double f, TComplex& T, TComplex& R) {
    switch (k.CalStandardModel) {
    case 0:
        // A delay of 250 ps at 1 GHz gives a phase of −π/2, so with a factor of 0.5 T ends up at
        // about −0.5j.
        T = UnitPhasor(-2 * std::numbers::pi * f * k.CalDelThru);
        if (std::isfinite(k.CalTThru)) {
            // CScale's product, which cannot fault here: both parts are at most 1 in size.
            const long double t = k.CalTThru;
            T = core::Cmplx(static_cast<double>(t * T.Re), static_cast<double>(t * T.Im));
        } else {
            core::CScale(T, T, k.CalTThru);
        }
        R = core::Cmplx(0, 0);
        break;
    case 2:
        // T and R stay as passed in when the thru cannot be evaluated.
        if (k.Expressions) k.Expressions->ThruExprValue(i, T, R);
        break;
    default:
        T = core::Cmplx(1, 0);
        R = core::Cmplx(0, 0);
        break;
    }
}

namespace {

// Comparing bits instead of values lets a NaN match itself, so it does not force a recomputation
// on every call; 0 and −0 count as different.
uint64_t BitsOf(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

} // namespace

// XOR leaves a set bit wherever two patterns differ and OR collects them, so the result is 0 only
// if all points match. The caller must have grown f_ to first + count beforehand.
bool KeptThruValues::Kept(size_t first, size_t count, const double* freq, size_t nfreq) const {
    // One pass without branches over the block, four points at a time (the common case:
    // everything kept).
    using Bits = uint64_t __attribute__((vector_size(16)));
    auto two = [](const void* v) {
        Bits x;
        std::memcpy(&x, v, sizeof x);
        return x;
    };
    // Splits the block where freq ends. For first = 0, count = 10 and nfreq = 7, the vector loop
    // takes points 0 to 3, the next loop 4 to 6, and the last compares 7 to 9 with 0, the bit
    // pattern of frequency 0.0.
    const size_t end = first + count, withFreq = std::clamp(nfreq, first, end);
    const uint64_t* kept = f_.data();
    Bits even{}, odd{};
    size_t p = first;
    for (; p + 4 <= withFreq; p += 4) {
        even |= two(kept + p) ^ two(freq + p);
        odd |= two(kept + p + 2) ^ two(freq + p + 2);
    }
    const Bits both = even | odd;
    uint64_t differs = both[0] | both[1];
    for (; p < withFreq; ++p)
        differs |= kept[p] ^ BitsOf(freq[p]);
    for (; p < end; ++p)
        differs |= kept[p]; // frequency 0
    return differs == 0;
}

KeptThruValues::Run KeptThruValues::Values(const CalKit& k, size_t first, size_t count,
                                           const double* freq, size_t nfreq) {
    auto frequency = [freq, nfreq](size_t p) { return p < nfreq ? freq[p] : 0.0; };
    if (k.CalStandardModel != 0) {
        // Refilled on every call, since an evaluator that cannot answer must leave the ideal thru
        // and not values of an earlier call.
        filledT_.assign(count, core::Cmplx(1, 0));
        filledR_.assign(count, core::Cmplx(0, 0));
        TComplex* T = filledT_.data();
        TComplex* R = filledR_.data();
        if (k.CalStandardModel == 2) {
            // T and R stay as filled where the thru cannot be evaluated.
            if (k.Expressions)
                k.Expressions->ThruExprValues(static_cast<int>(first), static_cast<int>(count), T,
                                              R);
        } else {
            for (size_t j = 0; j < count; ++j)
                ThruValue(k, static_cast<int>(first + j), frequency(first + j), T[j], R[j]);
        }
        return {T, R};
    }
    auto compute = [&](size_t p) {
        const double f = frequency(p);
        // Dropped after the call: the simple model's R is 0, which the returned Run expresses with
        // a null R.
        TComplex r;
        ThruValue(k, static_cast<int>(p), f, t_[p], r);
        f_[p] = BitsOf(f);
    };
    // Each kept T depends on both settings, so a change of either empties the store and the growth
    // step below computes it anew from point 0.
    if (BitsOf(delay_) != BitsOf(k.CalDelThru) || BitsOf(transmission_) != BitsOf(k.CalTThru)) {
        delay_ = k.CalDelThru;
        transmission_ = k.CalTThru;
        f_.clear();
        t_.clear();
    }
    const size_t end = first + count;
    if (end > t_.size()) {
        // The points not kept yet, those before first among them.
        const size_t from = t_.size();
        f_.resize(end);
        t_.resize(end);
        for (size_t p = from; p < end; ++p)
            compute(p);
    }
    // The quick check spares the loop in the usual case. Points outside the block may still belong
    // to an older frequency; f_ reveals that once they are asked for.
    if (!Kept(first, count, freq, nfreq)) {
        for (size_t p = first; p < end; ++p)
            if (f_[p] != BitsOf(frequency(p))) compute(p);
    }
    return {t_.data() + first, nullptr};
}

// With R = 0 this is G / T², as the wave crosses the thru twice: T = 0.5 and G = 0.1 give 0.1 /
// 0.25 = 0.4. L is written after the last use of the inputs, so it may be the same variable as G.
void DeembedThru(const TComplex& T, const TComplex& R, const TComplex& G, TComplex& L) {
    TComplex t2, r2, rg, den, num;
    core::CMul(T, T, t2);
    core::CMul(R, R, r2);
    core::CMul(R, G, rg);
    core::CSub(t2, r2, den);
    core::CAdd(den, rg, den);
    core::CSub(G, R, num);
    L = core::Cmplx(0, 0);
    core::CDiv(num, den, L);
}

// For the ideal thru and a = b = 0.1, numerator and denominator are both 1 − 0.01 = 0.99, giving
// 1. With T = 0.5 they are 0.495 and 0.9975, giving about 0.496.
void ThruFactor(const TComplex& T, const TComplex& R, const TComplex& a, const TComplex& b,
                TComplex& X) {
    const TComplex one = core::Cmplx(1, 0);
    TComplex ab, num, sum, den, t2, r2, q;
    core::CMul(a, b, ab);
    core::CSub(one, ab, num);
    core::CMul(T, num, num);
    core::CAdd(a, b, sum);
    core::CMul(R, sum, sum);
    core::CSub(one, sum, den);
    core::CMul(R, R, r2);
    core::CMul(T, T, t2);
    core::CSub(r2, t2, q);
    core::CMul(q, ab, q);
    core::CAdd(den, q, den);
    X = core::Cmplx(0, 0);
    core::CDiv(num, den, X);
}

namespace {

// An index outside the grid gives frequency 0, matching what KeptThruValues assumes beyond nfreq.
double PointFrequency(int i) {
    const auto& freq = engine::measurement().Freq;
    return i >= 0 && static_cast<size_t>(i) < freq.size() ? freq[i] : 0.0;
}

} // namespace

void StandardExprValue(int n, int i, TComplex& G) {
    // G stays as passed in when the standard cannot be evaluated.
    if (StandardExpressions* e = kit().Expressions) e->StandardExprValue(n, i, G);
}

void ThruStandardValue(int i, TComplex& T, TComplex& R) {
    ThruValue(kit(), i, PointFrequency(i), T, R);
}

void DeembedThruMatch(const TComplex& G, int i, TComplex& L) {
    // If the evaluator cannot answer, these ideal values remain and L becomes G itself.
    TComplex T = core::Cmplx(1, 0), R = core::Cmplx(0, 0);
    ThruStandardValue(i, T, R);
    DeembedThru(T, R, G, L);
}

void CorrectForThruStandard(const TComplex& A, const TComplex& B, int i, TComplex& X) {
    // With these values left in place the factor comes out as 1, so the thru then adds no
    // correction.
    TComplex T = core::Cmplx(1, 0), R = core::Cmplx(0, 0);
    ThruStandardValue(i, T, R);
    ThruFactor(T, R, A, B, X);
}

} // namespace calibration
