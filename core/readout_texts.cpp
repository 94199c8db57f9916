/*
 * Turns measured values into readout and axis texts. The number of decimals comes from the sweep
 * span divided by 1024, so a narrower span shows more digits. Engineering texts pass through
 * SplitEngPrefix, which picks a power of 1000, and then EngText, which rounds the mantissa; the
 * y-axis labels use the same power table but take the exponent from the trace settings. No state
 * is kept here: settings come in as arguments, and results go to return values or the caller's
 * lists.
 */
#include "core/readout_texts.h"

#include "core/complex.h"
#include "core/number_format.h"
#include "core/rounding.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

constexpr std::array<std::string_view, 17> kPrefixes = {
    "y", "z", "a", "f", "p", "n", "\u00B5", "m", "", "k", "M", "G", "T", "P", "E", "Z", "Y"};

// 10^(3k), k = -8..8, in extended precision.
constexpr std::array<long double, 17> kThousands = {1e-24L, 1e-21L, 1e-18L, 1e-15L, 1e-12L, 1e-9L,
                                                    1e-6L,  1e-3L,  1.0L,   1e3L,   1e6L,   1e9L,
                                                    1e12L,  1e15L,  1e18L,  1e21L,  1e24L};

template <typename Array> size_t ClampIndex(int i, const Array& a) {
    return static_cast<size_t>(std::clamp(i, 0, static_cast<int>(a.size()) - 1));
}

// Decimals of a value shown in a unit with a 1024-point grid step.
int DecimalsForStep(double unitFactor, double step) {
    // A 1 MHz span has a step of 976.5625 Hz; in MHz the ratio is 1024 and its logarithm 3.01,
    // giving 3 decimals. The lower limit of 1 prevents a negative count when the step is coarser
    // than the unit.
    return SafeRound(std::log10(std::max(unitFactor / step, 1.0)));
}

std::string FreqTextWith(double F, const FreqTextSettings& s, int fewerDecimals) {
    const size_t u = ClampIndex(s.cUnit, UnitFactor);
    const double value = F / UnitFactor[u];
    if (s.SweepType == 1) {
        // The floor of 0.01 Hz avoids a division by zero at zero span and limits the decimals, to
        // 11 in GHz.
        const double step = std::max(std::fabs(s.FStop - s.FStart) / 1024, 0.01);
        const int d = std::max(DecimalsForStep(UnitFactor[u], step) - fewerDecimals, 0);
        return FormatFixedWidth(value, d + 5, d) + std::string(FreqUnitNames[u]);
    }
    return FormatGeneral(value, 4) + std::string(FreqUnitNames[u]);
}

} // namespace

std::string_view SIPrefix(int k) {
    if (k < -8 || k > 8) return {};
    return kPrefixes[static_cast<size_t>(k + 8)];
}

TEngValue SplitEngPrefix(double X) {
    TEngValue v;
    if (std::isnan(X)) {
        v.Mantissa = X;
        v.Prefix = " ";
        return v;
    }
    v.Mantissa = X;
    // Zero has to leave here, since it would pass the test at k = -8 and be labelled "y".
    if (X == 0) return v;
    const long double a = std::fabs(static_cast<long double>(X));
    // Going up from the smallest scale, the first hit gives the largest mantissa below 1000:
    // 4.7e-9 is 4700 at k = -4 and 4.7 at k = -3. Values under 1e-24 stay at "y" with a mantissa
    // below 1.
    for (int k = -8; k <= 8; ++k) {
        const long double scale = kThousands[static_cast<size_t>(k + 8)];
        if (a / scale < 1000) {
            v.Mantissa = static_cast<double>(X / scale);
            v.Prefix = std::string(SIPrefix(k));
            break;
        }
    }
    return v;
}

std::string EngText(const TEngValue& V, int D) {
    return FloatToStr(RoundToDigits(D, V.Mantissa)) + V.Prefix;
}

std::string TimeAxisText(double X, double msPerPoint) {
    const double seconds = X * msPerPoint * 0.001;
    return EngText(SplitEngPrefix(seconds), 3) + "s";
}

std::string FreqText(double F, const FreqTextSettings& s) {
    return FreqTextWith(F, s, 0);
}

std::string FreqTextShort(double F, const FreqTextSettings& s) {
    return FreqTextWith(F, s, 2);
}

std::string TimeDistanceText(double T, const TimeTextSettings& s) {
    const size_t u = ClampIndex(s.TimeUnit, TimeFactor);
    const double step = std::max(std::fabs(s.TStop - s.TStart) / 1024, 1e-18);
    const int d = DecimalsForStep(TimeFactor[u], step);
    std::string text =
        FormatFixedWidth(T / TimeFactor[u], d + 5, d) + std::string(TimeUnitNames[u]);
    // the distance in nanometres, then in the largest unit that keeps it below 1000
    double L = 299792458.0 * T * s.ShorteningFactor * s.ShorteningFactorMultiplier * 1e9;
    // k counts the divisions by 1000 and becomes the unit index. With T = 10 ns and factors 0.66
    // and 1, L starts near 1.979e9 nm, is divided three times and reads 1.97 m.
    int k = 0;
    while (k < 5 && std::fabs(L) >= 1000) {
        L /= 1000;
        ++k;
    }
    // The fifth division has no unit of its own, so it is undone and 1000 km or more stays in km.
    if (k == 5) L *= 1000;
    text += " = " + FloatToStr(TruncToDigits(3, L)) + " " +
            std::string(DistanceUnit[static_cast<size_t>(std::min(k, 4))]);
    return text;
}

// Z is 50 (1 + G) / (1 - G); the parallel form comes from Y = 1 / Z, with resistance 1 / Re(Y) and
// capacitance Im(Y) / (2 pi Freq). G = 0.5j gives Y = 0.012 - 0.016j, hence 83.33 ohms and a
// negative capacitance.
std::string ImpedanceReadout(double GRe, double GIm, double Freq) {
    const TComplex G = Cmplx(GRe, GIm);
    TComplex num, den;
    CAdd(Cmplx(1, 0), G, num);
    CSub(Cmplx(1, 0), G, den);
    // A huge G leaves the quotient unwritten: -1 is its limit.
    TComplex q = Cmplx(-1, 0);
    CDiv(num, den, q);
    TComplex Z = Cmplx(50 * q.Re, 50 * q.Im);
    std::string S = " => Z = " + FormatF(Z.Re, 7);
    if (Z.Im >= 0)
        S += "+i" + FormatF(Z.Im, 7);
    else
        S += "-i" + FormatF(-Z.Im, 7);
    S += " Ohm";
    // A huge Z leaves the admittance unwritten: 0 is its limit.
    TComplex Y = Cmplx(0, 0);
    CDiv(Cmplx(1, 0), Z, Y);
    const double Rp = 1 / static_cast<long double>(Y.Re);
    if (Y.Re == 0 || std::isinf(Rp))
        S += "  = inf Ohm || ";
    else
        S += "  = " + FormatF(Rp, 7) + " Ohm || ";
    if (Freq == 0) return S + PadLeft("n/a", 7);
    double C = static_cast<double>(Y.Im / (2 * 3.141592653589793238462643383279502884L * Freq));
    int k = 0;
    // Values of 1 F and more stay in F. Smaller ones are scaled until they exceed 1 or reach fF,
    // the last unit, where a capacitance of 0 ends up.
    if (std::fabs(C) < 1) {
        do {
            C *= 1000;
            ++k;
        } while (!(std::fabs(C) > 1) && k < 5);
    }
    return S + FormatF(C, 7) + " " + std::string(CapacitanceUnit[static_cast<size_t>(k)]);
}

void BuildYAxisLabels(const YAxisLabelSettings& s, std::vector<std::string>& GridMarkTexts1,
                      std::vector<std::string>& GridMarkTexts2) {
    const int divs = std::max(s.yDivs, 0);
    // Resizing keeps the texts already present, so an axis that fill skips retains its labels.
    GridMarkTexts1.resize(static_cast<size_t>(divs) + 1);
    GridMarkTexts2.resize(static_cast<size_t>(divs) + 1);
    auto fill = [&](int t, std::vector<std::string>& labels) {
        if (t < 1 || t > 6) return;
        const YAxisTrace& tr = s.Traces[static_cast<size_t>(t)];
        if (tr.DisplayType < 0 || tr.DisplayType >= static_cast<int>(BasePrefix.size())) return;
        // a scale beyond the prefix table is shown with the nearest prefix
        const int b = std::clamp(BasePrefix[static_cast<size_t>(tr.DisplayType)] + tr.YMult, -8, 8);
        const long double p = kThousands[static_cast<size_t>(b + 8)];
        // YRefPos counts divisions from the bottom, while i runs down from the top. With 10
        // divisions, YRefPos 9, 10 per division and level 0, the labels run 10, 0, -10 and so on
        // to -90.
        for (int i = 0; i <= divs; ++i) {
            const auto v = static_cast<double>(
                ((s.yDivs - tr.YRefPos) * tr.YPerDiv + tr.YRefLevel - i * tr.YPerDiv) / p);
            labels[static_cast<size_t>(i)] =
                FloatToStr(TruncToDigits(6, v)) + std::string(SIPrefix(b)) + tr.Unit;
        }
    };
    fill(s.YGridMarkingL, GridMarkTexts1);
    fill(s.YGridMarkingR, GridMarkTexts2);
}

} // namespace core
