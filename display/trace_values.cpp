#include "display/trace_values.h"

#include "core/instrument_settings.h"
#include "core/numeric_data.h"
#include "display/trace_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace display {

namespace {

using core::TComplex;
using LD = long double;

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = 180.0 / std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRefZ0 = 50.0;

// Points of a data-space block with the sweep's frequencies.
struct BlockPoints {
    const TComplex* s;
    const double* f;
    TComplex value(int i) const { return s[i]; }
    double freq(int i) const { return f[i]; }
};

// Points of a plot data space, each with its own frequency.
struct PlotPoints {
    const engine::TMemPoint* p;
    TComplex value(int i) const { return p[i].Value; }
    double freq(int i) const { return p[i].Freq; }
};

// Plain complex values (frequencies unused).
struct ValuePoints {
    const TComplex* s;
    TComplex value(int i) const { return s[i]; }
    double freq(int) const { return 0.0; }
};

bool HasNaN(TComplex a) {
    return std::isnan(a.Re) || std::isnan(a.Im);
}

// A guarded result: a value beyond the double range or NaN is a failed point.
double Guard(LD v) {
    const double d = static_cast<double>(v);
    return std::isfinite(d) ? d : kFailedValue;
}

// x / y guarded: a zero divisor fails the point.
double GuardDiv(LD x, LD y) {
    if (y == 0 || std::isnan(x) || std::isnan(y)) return kFailedValue;
    return Guard(x / y);
}

// |S| as a double; never faults (NaN for a NaN part).
double Mag(TComplex s) {
    return static_cast<double>(
        std::sqrt(static_cast<LD>(s.Re) * s.Re + static_cast<LD>(s.Im) * s.Im));
}

// Phase in radians; NaN for a point with a NaN part instead of an invalid-operation error.
double Phase(TComplex s) {
    return HasNaN(s) ? kNaN : core::CArg(s);
}

// Phase step from point a to point b: the phase of b/a, 0 when the quotient is 0 + 0j; NaN
// when it cannot be formed (a NaN part, or a divisor beyond the range of the division).
double PhaseStep(TComplex a, TComplex b) {
    TComplex q;
    if (!core::CDiv(b, a, q) || HasNaN(q)) return kNaN;
    return core::CArg0(q);
}

// 10·log10 of a squared magnitude plus offset; -200 for 0 or NaN, without the offset.
double DB(LD sq, double offset) {
    if (std::isnan(sq) || sq == 0) return kZeroDB;
    return static_cast<double>(10 * std::log10(sq) + offset);
}

// 20·log10 |x| plus offset; -200 for 0 or NaN, without the offset.
double SignedPartDB(double x, double offset) {
    if (std::isnan(x) || x == 0) return kZeroDB;
    return static_cast<double>(20 * std::log10(std::fabs(static_cast<LD>(x))) + offset);
}

template <class Points, class Fn> void EachPoint(const Points& p, int n, double* tv, Fn fn) {
    for (int i = 0; i < n; ++i)
        tv[i] = fn(p.value(i), p.freq(i));
}

// Values that need Z = GammaToZ(S, 50) or Y = GammaToY(S, 50); a failed conversion fails the
// point.
template <class Points, class Fn> void EachZ(const Points& p, int n, double* tv, Fn fn) {
    EachPoint(p, n, tv, [&](TComplex s, double f) {
        TComplex z;
        if (!core::GammaToZ(s, z, kRefZ0)) return kFailedValue;
        return fn(z, static_cast<LD>(2 * kPi) * f);
    });
}

template <class Points, class Fn> void EachY(const Points& p, int n, double* tv, Fn fn) {
    EachPoint(p, n, tv, [&](TComplex s, double f) {
        TComplex y;
        if (!core::GammaToY(s, y, kRefZ0)) return kFailedValue;
        return fn(y, static_cast<LD>(2 * kPi) * f);
    });
}

// Type 7: phase continued from point to point in degrees. A step that cannot be formed adds
// nothing.
template <class Points> void ContinuousPhase(const Points& p, int n, double* tv) {
    if (n == 0) return;
    double start = Phase(p.value(0));
    if (std::isnan(start)) start = 0;
    tv[0] = start * kDeg;
    for (int i = 0; i + 1 < n; ++i) {
        double step = PhaseStep(p.value(i), p.value(i + 1));
        if (std::isnan(step)) step = 0;
        tv[i + 1] = tv[i] + step * kDeg;
    }
}

// Type 8: minus the continued phase divided by the frequency (radians per hertz).
template <class Points> void PhaseByFrequency(const Points& p, int n, double fStop, double* tv) {
    if (n == 0) return;
    double phi = Phase(p.value(0));
    if (std::isnan(phi)) phi = 0;
    for (int i = 0; i + 1 < n; ++i) {
        double step = PhaseStep(p.value(i), p.value(i + 1));
        if (std::isnan(step)) step = 0;
        const double next = phi + step;
        const double f = p.freq(i);
        tv[i] = f != 0 ? -phi / f : phi;
        phi = next;
    }
    tv[n - 1] = fStop != 0 ? -phi / fStop : phi;
}

// Type 9: group delay from the phase step to the next point. A first point followed by the
// same frequency has no delay of its own and is marked failed; later ones repeat the delay
// before them.
template <class Points> void GroupDelay(const Points& p, int n, double* tv) {
    if (n < 2) return;
    for (int i = 0; i + 1 < n; ++i) {
        const double df = p.freq(i + 1) - p.freq(i);
        if (df == 0) {
            tv[i] = i > 0 ? tv[i - 1] : kFailedValue;
            continue;
        }
        const double step = PhaseStep(p.value(i), p.value(i + 1));
        tv[i] = std::isnan(step) ? kFailedValue
                                 : GuardDiv(-static_cast<LD>(step), 2 * kPi * static_cast<LD>(df));
    }
    tv[n - 1] = tv[n - 2];
}

// Types 31..33: frequency offset from the phase step per point period. plot: the plot-space
// form (type 31 only, no base frequency, last point repeats the one before).
template <class Points>
void FrequencyMeter(int type, const Points& p, int n, const TraceValueContext& ctx, bool plot,
                    double* tv) {
    if (n < 2) return;
    const LD period = 2 * static_cast<LD>(kPi) * ctx.MsPerPoint / 1000;
    const double base = plot ? 0.0 : ctx.FMeterBaseFreq;
    LD sum = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const double step = PhaseStep(p.value(i), p.value(i + 1));
        const double d = std::isnan(step) ? kFailedValue : GuardDiv(step, period);
        double v;
        if (d == kFailedValue)
            v = kFailedValue;
        else if (type == 31)
            v = Guard(static_cast<LD>(d) + base);
        else if (type == 32)
            v = GuardDiv(static_cast<LD>(d) + base, p.freq(i));
        else
            v = Guard(static_cast<LD>(d) + p.freq(i) + base);
        tv[i] = v;
        sum += v;
    }
    tv[n - 1] = plot ? tv[n - 2] : static_cast<double>(sum / std::max(n - 1, 1));
}

template <class Points>
void Values(int type, const Points& p, int n, const TraceValueContext& ctx, bool plot, double* tv) {
    const bool sa = ctx.SpectrumAnalyzer;
    const double dbOffset = sa ? ctx.SA_Offset_dB : 0.0;
    const double lin = sa ? ctx.SA_Offset_Lin : 1.0;
    switch (type) {
    case 0:
        EachPoint(p, n, tv, [&](TComplex s, double) {
            const LD sq = static_cast<LD>(s.Re) * s.Re + static_cast<LD>(s.Im) * s.Im;
            return DB(sq, dbOffset);
        });
        break;
    case 2:
        EachPoint(p, n, tv, [](TComplex s, double) {
            const double m = Mag(s);
            return std::fabs(GuardDiv(1 + static_cast<LD>(m), 1 - static_cast<LD>(m)));
        });
        break;
    case 3:
        EachPoint(p, n, tv, [&](TComplex s, double) { return sa ? s.Re * lin : s.Re; });
        break;
    case 4:
        EachPoint(p, n, tv, [&](TComplex s, double) { return sa ? s.Im * lin : s.Im; });
        break;
    case 5:
        EachPoint(p, n, tv, [&](TComplex s, double) { return sa ? Mag(s) * lin : Mag(s); });
        break;
    case 6:
        EachPoint(p, n, tv, [](TComplex s, double) { return Phase(s) * kDeg; });
        break;
    case 7:
        ContinuousPhase(p, n, tv);
        break;
    case 8:
        PhaseByFrequency(p, n, ctx.FStop, tv);
        break;
    case 9:
        GroupDelay(p, n, tv);
        break;
    case 10:
        EachZ(p, n, tv, [](TComplex z, LD) { return Guard(z.Re); });
        break;
    case 11:
        EachZ(p, n, tv, [](TComplex z, LD) { return Guard(z.Im); });
        break;
    case 12:
        EachZ(p, n, tv, [](TComplex z, LD) { return Guard(Mag(z)); });
        break;
    case 13:
        EachZ(p, n, tv, [](TComplex z, LD w) { return GuardDiv(-1, z.Im * w); });
        break;
    case 14:
        EachZ(p, n, tv, [](TComplex z, LD w) { return w == 0 ? kFailedValue : GuardDiv(z.Im, w); });
        break;
    case 15:
        EachY(p, n, tv, [](TComplex y, LD) { return Guard(y.Re); });
        break;
    case 16:
        EachY(p, n, tv, [](TComplex y, LD) { return Guard(y.Im); });
        break;
    case 17:
        EachY(p, n, tv, [](TComplex y, LD) { return GuardDiv(1, y.Re); });
        break;
    case 18:
        EachY(p, n, tv, [](TComplex y, LD w) { return GuardDiv(y.Im, w); });
        break;
    case 19:
        EachY(p, n, tv, [](TComplex y, LD w) {
            const LD yw = y.Im * w;
            return yw == 0 ? kFailedValue : GuardDiv(-1, yw);
        });
        break;
    case 20:
        EachY(p, n, tv, [](TComplex y, LD) { return std::fabs(GuardDiv(y.Im, y.Re)); });
        break;
    case 21:
        EachZ(p, n, tv, [](TComplex z, LD) { return std::fabs(GuardDiv(z.Im, z.Re)); });
        break;
    case 27:
        EachPoint(p, n, tv, [](TComplex s, double) {
            const double m = Mag(s);
            return GuardDiv(1 + static_cast<LD>(m), 1 - static_cast<LD>(m));
        });
        break;
    case 28:
        EachY(p, n, tv, [](TComplex y, LD) { return Guard(Mag(y)); });
        break;
    case 29:
        EachPoint(p, n, tv, [&](TComplex s, double) { return SignedPartDB(s.Re, dbOffset); });
        break;
    case 30:
        EachPoint(p, n, tv, [&](TComplex s, double) { return SignedPartDB(s.Im, dbOffset); });
        break;
    case 31:
        FrequencyMeter(type, p, n, ctx, plot, tv);
        break;
    case 32:
    case 33:
        if (!plot) FrequencyMeter(type, p, n, ctx, false, tv);
        break;
    default: // 1, 22..26: chart types without scalar values
        break;
    }
}

template <class Points> void SmithRenPoints(const Points& p, int n, TComplex zref, TComplex* bufA) {
    for (int i = 0; i < n; ++i)
        bufA[i] = RenormalizeReflection(p.value(i), zref);
}

// Radius of a value on the chart: 0 at the reference level, 1 rDivs divisions above it.
double Radius(double v, const ChartScale& scale) {
    const LD span = static_cast<LD>(scale.RDivs) * scale.PerDiv;
    const double r = GuardDiv(static_cast<LD>(v) - scale.RefLevel, span);
    return std::max(0.0, r);
}

template <class Points>
void PolarPoints(const Points& p, int n, const ChartScale& scale, TComplex* bufA, TComplex* bufB) {
    for (int i = 0; i < n; ++i) {
        const TComplex s = p.value(i);
        bufB[i] = s;
        const double m = Mag(s);
        if (m != 0 && !std::isnan(m)) {
            const double r = Radius(m, scale);
            bufA[i] = core::Cmplx(s.Re / m * r, s.Im / m * r);
        } else {
            bufA[i] = s;
        }
    }
}

template <class Points>
void RadarPoints(bool dB, const Points& p, int n, double linFactor, const ChartScale& scale,
                 double angStart, double angStop, TComplex* bufA, TComplex* bufB) {
    const double denom = std::max(n - 1, 1);
    for (int i = 0; i < n; ++i) {
        double v = Mag(p.value(i)) * linFactor;
        double r;
        if (dB) {
            v = v == 0 || std::isnan(v) ? kZeroDB : 20 * std::log10(v);
            r = Radius(v, scale);
        } else {
            r = v != 0 ? Radius(v, scale) : 0.0;
        }
        const double theta = angStart + (angStop - angStart) * i / denom;
        bufB[i] = core::Cmplx(v, theta);
        // the angle runs from the upward axis towards the right
        bufA[i] = core::Cmplx(r * std::sin(theta), r * std::cos(theta));
    }
}

} // namespace

TraceValueContext CurrentTraceValueContext() {
    const core::InstrumentSettings& is = core::instrumentSettings();
    const engine::MeasurementData& m = engine::measurement();
    TraceValueContext ctx;
    ctx.SpectrumAnalyzer = is.ZELK_Mode == 3;
    ctx.SA_Offset_dB = is.SA_Offset_dB;
    ctx.SA_Offset_Lin = is.SA_Offset_Lin;
    ctx.MsPerPoint = m.MsPerPoint;
    ctx.FMeterBaseFreq = m.FMeterBaseFreq;
    ctx.FStop = m.FStop;
    return ctx;
}

void ComputeTraceValues(int type, const core::TComplex* s, const double* f, int n,
                        const TraceValueContext& ctx, double* tv) {
    Values(type, BlockPoints{s, f}, n, ctx, false, tv);
}

int ComputePlotTraceValues(int type, const engine::TMemPoint* points, int n,
                           const TraceValueContext& ctx, double* tv) {
    if (n == 1 && (type == 9 || type == 31)) return 1;
    Values(type, PlotPoints{points}, n, ctx, true, tv);
    return n;
}

bool ComputeDerivedSource(int code, core::TComplexArray& dataSpaces, int nPoints) {
    if (code < kSourceUnitarity || code > kSourceS11ByMem4) return true;
    if (nPoints <= 0) return true;
    const auto n = static_cast<size_t>(nPoints);
    if (dataSpaces.size() < (static_cast<size_t>(kSourceS11ByMem4) + 1) * n) return false;
    TComplex* out = dataSpaces.data() + static_cast<size_t>(code) * n;
    const TComplex* block = dataSpaces.data();
    auto at = [&](int b) { return block + static_cast<size_t>(b) * n; };
    switch (code) {
    case kSourceUnitarity: {
        const TComplex* s21 = at(kSourceS21);
        const TComplex* s11 = at(kSourceS11);
        for (size_t p = 0; p < n; ++p) {
            const LD sq =
                static_cast<LD>(s21[p].Re) * s21[p].Re + static_cast<LD>(s21[p].Im) * s21[p].Im +
                static_cast<LD>(s11[p].Re) * s11[p].Re + static_cast<LD>(s11[p].Im) * s11[p].Im;
            out[p] = core::Cmplx(static_cast<double>(std::sqrt(sq)), 0.0);
        }
        break;
    }
    default: {
        const int num = code == kSourceMem3ByMem4  ? 6
                        : code == kSourceS21ByMem3 ? kSourceS21
                                                   : kSourceS11;
        const int den = code == kSourceS21ByMem3 ? 6 : 7;
        const TComplex* a = at(num);
        const TComplex* b = at(den);
        for (size_t p = 0; p < n; ++p) {
            TComplex q;
            if (!core::CDiv(a[p], b[p], q)) q = core::Cmplx(kFailedValue, kFailedValue);
            out[p] = q;
        }
        break;
    }
    }
    return true;
}

core::TComplex RenormalizeReflection(core::TComplex g, core::TComplex zref) {
    TComplex z, r;
    if (!core::GammaToZ(g, z, kRefZ0)) return core::Cmplx(kFailedValue, kFailedValue);
    z.Im += zref.Im;
    if (!core::ZToGamma(z, r, zref.Re)) return core::Cmplx(kFailedValue, kFailedValue);
    return r;
}

core::TComplex DenormalizeReflection(core::TComplex g, core::TComplex zref) {
    TComplex z, r;
    if (!core::GammaToZ(g, z, zref.Re)) return core::Cmplx(kFailedValue, kFailedValue);
    z.Im -= zref.Im;
    if (!core::ZToGamma(z, r, kRefZ0)) return core::Cmplx(kFailedValue, kFailedValue);
    return r;
}

void ComputeSmithRenPoints(const core::TComplex* s, int n, core::TComplex zref,
                           core::TComplex* bufA) {
    SmithRenPoints(ValuePoints{s}, n, zref, bufA);
}

void ComputePolarPoints(const core::TComplex* s, int n, const ChartScale& scale,
                        core::TComplex* bufA, core::TComplex* bufB) {
    PolarPoints(ValuePoints{s}, n, scale, bufA, bufB);
}

void ComputeRadarPoints(bool dB, const core::TComplex* s, int n, double linFactor,
                        const ChartScale& scale, double angStart, double angStop,
                        core::TComplex* bufA, core::TComplex* bufB) {
    RadarPoints(dB, ValuePoints{s}, n, linFactor, scale, angStart, angStop, bufA, bufB);
}

// ---- Approximate values for drawing ------------------------------------------------------------

namespace {

// 10·log10 x for a normal, finite x, in steps that the compiler vectorises (no branches, no
// conversions): x = m·2^e with m in [√½, √2), ln x = e·ln 2 + 2·atanh z with
// z = (m − 1)/(m + 1), |z| <= 0.1716; the series of atanh to z^19 leaves out less than 1e-16
// of it. Any other x gives some finite number.
inline double TenLog10(double x) {
    constexpr double kLn2 = std::numbers::ln2;
    constexpr double kTenByLn10 = 10 / std::numbers::ln10;
    const auto bits = std::bit_cast<uint64_t>(x);
    const double m1 = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFu) | 0x3FF0000000000000u);
    const double high = m1 > std::numbers::sqrt2 ? 1.0 : 0.0;
    const double m = m1 - 0.5 * high * m1; // exact
    // The exponent: 2^52 + k holds the integer k in its low bits.
    const double e =
        std::bit_cast<double>((bits >> 52) | 0x4330000000000000u) - (0x1p52 + 1023) + high;
    const double z = (m - 1) / (m + 1);
    // The series 1 + w/3 + w²/5 + ... + w⁹/19 in w = z², in pairs of terms joined by powers of
    // w (a short chain of dependent steps, so that consecutive points overlap).
    const double w = z * z, w2 = w * w, w4 = w2 * w2, w8 = w4 * w4;
    const double p01 = 1 + w * (1.0 / 3), p23 = 1.0 / 5 + w * (1.0 / 7);
    const double p45 = 1.0 / 9 + w * (1.0 / 11), p67 = 1.0 / 13 + w * (1.0 / 15);
    const double p89 = 1.0 / 17 + w * (1.0 / 19);
    const double series = (p01 + w2 * p23) + w4 * (p45 + w2 * p67) + w8 * p89;
    return kTenByLn10 * (e * kLn2 + 2 * z * series);
}

} // namespace

// Compiled for processors with AVX2 (four points in one register) and for all others, chosen
// when the program loads.
[[gnu::target_clones("avx2", "default")]] void ComputeApproxDB(const core::TComplex* s, int n,
                                                               double offset, double* tv) {
    constexpr double kMin = std::numeric_limits<double>::min();
    constexpr double kMax = std::numeric_limits<double>::max();
    for (int i = 0; i < n; ++i) {
        const double sq = s[i].Re * s[i].Re + s[i].Im * s[i].Im;
        // Computed for every point and spoilt by a NaN where unusable: a value picked by a
        // condition would be computed under the condition, and then not vectorised.
        const double unusable = sq >= kMin && sq <= kMax ? 0.0 : kNaN;
        tv[i] = TenLog10(sq) + offset + unusable;
    }
}

// ---- Routines on trace n ----------------------------------------------------------------------

namespace {

bool ValidTrace(int n) {
    return n >= 1 && n <= kTraceCount;
}

// The trace's data-space block, its derived source recomputed; nullptr when the trace's
// source is no block the data spaces hold.
const TComplex* TraceBlock(int n) {
    engine::MeasurementData& m = engine::measurement();
    const int code = traces().TraceType[n];
    const auto np = static_cast<size_t>(std::max(m.NPoints, 0));
    if (code < 0 || code >= kTraceSourceCount || m.DataSpaces.size() < (code + 1) * np ||
        m.Freq.size() < np)
        return nullptr;
    if (!ComputeDerivedSource(code, m.DataSpaces, m.NPoints)) return nullptr;
    return m.DataSpaces.data() + code * np;
}

ChartScale ScaleOf(int n) {
    const TraceSettings& s = traces();
    return ChartScale{s.YRefLevel[n], s.YPerDiv[n], s.rDivs};
}

double RadarFactor() {
    const core::InstrumentSettings& is = core::instrumentSettings();
    return is.ZELK_Mode == 3 ? is.SA_Offset_Lin : 1.0;
}

// Sizes both chart buffers to n points.
void SizeChartBuffers(size_t n) {
    TraceBuffers& b = traceBuffers();
    b.TraceBufA.resize(n);
    b.TraceBufB.resize(n);
}

// The plot data space k when the call may go on: not busy, valid trace and k, not empty.
const engine::TMemArray* PlotSpaceFor(int n, int k) {
    if (traceBuffers().TraceDataBusy || !ValidTrace(n) || k < 0 || k > 3) return nullptr;
    const engine::TMemArray& plot = engine::measurement().PlotSpaces[static_cast<size_t>(k)];
    return plot.empty() ? nullptr : &plot;
}

template <class Fn> void BlockChart(int n, Fn fn) {
    if (traceBuffers().TraceDataBusy || !ValidTrace(n)) return;
    const int np = std::max(engine::measurement().NPoints, 0);
    SizeChartBuffers(static_cast<size_t>(np));
    const TComplex* block = TraceBlock(n);
    if (block == nullptr) return;
    TraceBuffers& b = traceBuffers();
    fn(ValuePoints{block}, np, b.TraceBufA.data(), b.TraceBufB.data());
}

template <class Fn> void PlotChart(int n, int k, Fn fn) {
    const engine::TMemArray* plot = PlotSpaceFor(n, k);
    if (plot == nullptr) return;
    SizeChartBuffers(plot->size());
    TraceBuffers& b = traceBuffers();
    fn(PlotPoints{plot->data()}, static_cast<int>(plot->size()), b.TraceBufA.data(),
       b.TraceBufB.data());
}

void Smooth(int n) {
    const int smooth = traces().DoSmooth[n];
    if (smooth > 0) core::SmoothTrace(traceBuffers().TraceValues, smooth);
}

} // namespace

const core::TComplex* ApproxTracePoints(int n) {
    if (traceBuffers().TraceDataBusy || !ValidTrace(n)) return nullptr;
    if (traces().DisplayType[n] != 0 || traces().DoSmooth[n] > 0) return nullptr;
    return TraceBlock(n);
}

void CalcTraceValues(int n) {
    TraceBuffers& b = traceBuffers();
    if (b.TraceDataBusy || !ValidTrace(n)) return;
    const engine::MeasurementData& m = engine::measurement();
    const int np = std::max(m.NPoints, 0);
    b.TraceValues.resize(static_cast<size_t>(np));
    const TComplex* block = TraceBlock(n);
    if (block == nullptr) return;
    ComputeTraceValues(traces().DisplayType[n], block, m.Freq.data(), np,
                       CurrentTraceValueContext(), b.TraceValues.data());
    Smooth(n);
}

int CalcPlotTraceValues(int n) {
    TraceBuffers& b = traceBuffers();
    if (b.TraceDataBusy) return -1;
    if (!ValidTrace(n)) return 0;
    const int k = traces().TraceType[n] - kSourceFirstPlot;
    if (k < 0 || k > 3) return 0;
    const engine::TMemArray& plot = engine::measurement().PlotSpaces[static_cast<size_t>(k)];
    b.TraceValues.resize(plot.size());
    const int count =
        ComputePlotTraceValues(traces().DisplayType[n], plot.data(), static_cast<int>(plot.size()),
                               CurrentTraceValueContext(), b.TraceValues.data());
    Smooth(n);
    return count;
}

void CalcSmithRenPoints(int n) {
    const TComplex zref = core::Cmplx(traces().RealZ0, traces().ImagZ0);
    BlockChart(n, [&](auto p, int np, TComplex* a, TComplex*) { SmithRenPoints(p, np, zref, a); });
}

void CalcPolarPoints(int n) {
    BlockChart(n, [&](auto p, int np, TComplex* a, TComplex* bb) {
        PolarPoints(p, np, ScaleOf(n), a, bb);
    });
}

void CalcRadarMagPoints(int n) {
    BlockChart(n, [&](auto p, int np, TComplex* a, TComplex* bb) {
        RadarPoints(false, p, np, RadarFactor(), ScaleOf(n), traces().AngStart[n],
                    traces().AngStop[n], a, bb);
    });
}

void CalcRadarDBPoints(int n) {
    BlockChart(n, [&](auto p, int np, TComplex* a, TComplex* bb) {
        RadarPoints(true, p, np, RadarFactor(), ScaleOf(n), traces().AngStart[n],
                    traces().AngStop[n], a, bb);
    });
}

void CalcPlotSmithRenPoints(int n, int k) {
    const TComplex zref = core::Cmplx(traces().RealZ0, traces().ImagZ0);
    PlotChart(n, k,
              [&](auto p, int np, TComplex* a, TComplex*) { SmithRenPoints(p, np, zref, a); });
}

void CalcPlotPolarPoints(int n, int k) {
    PlotChart(n, k, [&](auto p, int np, TComplex* a, TComplex* bb) {
        PolarPoints(p, np, ScaleOf(n), a, bb);
    });
}

void CalcPlotRadarMagPoints(int n, int k) {
    PlotChart(n, k, [&](auto p, int np, TComplex* a, TComplex* bb) {
        RadarPoints(false, p, np, RadarFactor(), ScaleOf(n), traces().AngStart[n],
                    traces().AngStop[n], a, bb);
    });
}

void CalcPlotRadarDBPoints(int n, int k) {
    PlotChart(n, k, [&](auto p, int np, TComplex* a, TComplex* bb) {
        RadarPoints(true, p, np, RadarFactor(), ScaleOf(n), traces().AngStart[n],
                    traces().AngStop[n], a, bb);
    });
}

} // namespace display
