/*
 * Checks the numbers and chart points computed from complex measurement points. The first tests
 * call the computing functions directly with a context and caller-owned arrays, which are filled
 * with a marker beforehand so that an unwritten value can be told from a computed one. The
 * TraceRoutines tests go through the shared state instead: they set a trace's source and display
 * type, fill the measurement data, call a routine and look at traceBuffers(). The last test
 * compares the fast dB approximation with the regular dB values over random and extreme input.
 */
#include "core/instrument_settings.h"
#include "display/trace_model.h"
#include "display/trace_values.h"
#include "engine/measurement_data.h"
#include "tests/support/random_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using core::Cmplx;
using core::TComplex;
using namespace display;

constexpr double kPi = std::numbers::pi;
constexpr double kUntouched = 12345.0; // what the buffer held before
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TComplex Polar(double mag, double phi) {
    return Cmplx(mag * std::cos(phi), mag * std::sin(phi));
}

// Points with the given phases (radians), magnitude 1.
std::vector<TComplex> Phases(std::initializer_list<double> phis) {
    std::vector<TComplex> s;
    for (double phi : phis)
        s.push_back(Polar(1, phi));
    return s;
}

// e^(-j·2π·f·tau) at each frequency: a pure delay tau.
std::vector<TComplex> Delay(const std::vector<double>& f, double tau) {
    // The phase of a delay falls with frequency: 1 ns at 1 MHz gives -2π * 0.001 radians. The
    // delay display types negate the slope, so the expected values come out positive.
    std::vector<TComplex> s;
    for (double x : f)
        s.push_back(Polar(1, -2 * kPi * x * tau));
    return s;
}

void ExpectValues(const std::vector<double>& actual, const std::vector<double>& expected,
                  double relTol, const std::string& what) {
    // A length mismatch ends this helper at once, since the loop would otherwise read past the
    // shorter vector.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        const double e = expected[i];
        // NaN is unequal even to itself, so it needs its own test.
        if (std::isnan(e)) {
            // Zero and the marker values are exact results and not measurements, so they get no
            // tolerance. Callers that expect only such values can pass a tolerance of 0.
            EXPECT_TRUE(std::isnan(actual[i])) << what << " point " << i;
        } else if (e == 0 || e == kUntouched || e == kFailedValue || e == kZeroDB) {
            EXPECT_EQ(actual[i], e) << what << " point " << i;
        } else {
            EXPECT_NEAR(actual[i], e, std::fabs(e) * relTol) << what << " point " << i;
        }
    }
}

// One display type with its input and result. The vectors s, f and expected must have the same
// length, because only the size of s is passed on as the point count.
struct Case {
    int type;
    std::vector<TComplex> s;
    std::vector<double> f;
    std::vector<double> expected;
    const char* what;
    double relTol = 1e-9;
    // Added to the frequency derived from the phase step. With a base of 1000, a step of π/2 in 1
    // ms gives 1000 + 250 = 1250.
    double base = 0;  // FMeterBaseFreq
    // Needed by type 8 only, where it equals the frequency of the last point.
    double fStop = 0; // FStop
};

// Every display type 0..33 with its values and failure values.
TEST(TraceValues, EveryDisplayType) {
    const double w6 = 2 * kPi * 1e6;
    const std::vector<double> grid{100e6, 101e6, 102e6, 103e6};
    // Impedance rows assume 50 ohms: a reflection of j is Z = j50, so at 1 MHz the series
    // inductance is 50 / w6, and 0 is Z = 50. VSWR is (1 + m) / |1 - m|, so m = 2 and m = 0.5 both
    // give 3, m = 1 fails, and the signed form gives -3 for 2. The last frequency-meter point has
    // no successor and takes the mean of the others: (1250 + 1125 + 1250 + 1125) / 4 = 1187.5.
    // Frequency adds the point's own frequency, so 1000 + 1250 = 2250.
    const Case cases[] = {
        {0,
         {Cmplx(0.5, 0.5), Cmplx(0, 0), Cmplx(0.1, 0)},
         {1, 1, 1},
         {10 * std::log10(0.5), kZeroDB, -20},
         "dB"},
        {0, {Cmplx(0.5, 0.5)}, {1}, {-3.0103}, "dB of 0.5+0.5j", 1e-5},
        {1, {Cmplx(0.5, 0.5)}, {1}, {kUntouched}, "Smith"},
        {2,
         {Cmplx(0, 0), Cmplx(2, 0), Cmplx(1, 0), Cmplx(0, 1), Cmplx(0, -0.5)},
         {1, 1, 1, 1, 1},
         {1, 3, kFailedValue, kFailedValue, 3},
         "VSWR"},
        {3, {Cmplx(0.3, -0.4)}, {1}, {0.3}, "real part"},
        {4, {Cmplx(0.3, -0.4)}, {1}, {-0.4}, "imaginary part"},
        {5, {Cmplx(0.3, -0.4)}, {1}, {0.5}, "magnitude"},
        {6,
         {Cmplx(-1, 0), Cmplx(0, 1), Cmplx(1, -1), Cmplx(0, 0)},
         {1, 1, 1, 1},
         {-180, 90, -45, -90},
         "phase"},
        {7,
         Phases({0, 100 * kPi / 180, 200 * kPi / 180, 300 * kPi / 180, 400 * kPi / 180}),
         {1, 2, 3, 4, 5},
         {0, 100, 200, 300, 400},
         "continuous phase past 360°"},
        {7,
         Phases({0, -100 * kPi / 180, -200 * kPi / 180, -300 * kPi / 180, -400 * kPi / 180}),
         {1, 2, 3, 4, 5},
         {0, -100, -200, -300, -400},
         "continuous phase falling"},
        {7,
         {Cmplx(1, 0), Cmplx(0, 0), Cmplx(0, 1)},
         {1, 2, 3},
         {0, 0, 0},
         "continuous phase through a zero point"},
        {8,
         Delay({1e6, 2e6, 3e6}, 1e-9),
         {1e6, 2e6, 3e6},
         {2 * kPi * 1e-9, 2 * kPi * 1e-9, 2 * kPi * 1e-9},
         "-c.phase/f",
         1e-9,
         0,
         3e6},
        {9, Delay(grid, 1e-9), grid, {1e-9, 1e-9, 1e-9, 1e-9}, "group delay 1 ns", 1e-6},
        {9,
         Phases({0, -2 * kPi * 1e6 * 2e-9, -2 * kPi * 1e6 * 2e-9 + 0.3,
                 -2 * kPi * 1e6 * 2e-9 + 0.3 - 2 * kPi * 1e6 * 1e-9}),
         {1e6, 2e6, 2e6, 3e6},
         {2e-9, 2e-9, 1e-9, 1e-9},
         "group delay, equal neighbours",
         1e-6},
        {9,
         Phases({0, 0.5, 0.5 - 2 * kPi * 1e6 * 3e-9}),
         {1e6, 1e6, 2e6},
         {kFailedValue, 3e-9, 3e-9},
         "group delay, first two equal",
         1e-6},
        {10, {Cmplx(0, 0), Cmplx(1, 0)}, {1, 1}, {50, 0}, "real Z"},
        {11, {Cmplx(0, 1)}, {1}, {50}, "imag Z"},
        {12, {Cmplx(0, 1), Cmplx(0.2, 0)}, {1, 1}, {50, 75}, "|Z|"},
        {13,
         {Cmplx(0.8145129, -0.5677151), Cmplx(0, 1), Cmplx(0, 0)},
         {100e6, 0, 1e6},
         {1.000e-11, kFailedValue, kFailedValue},
         "C series",
         1e-6},
        {14, {Cmplx(0, 1), Cmplx(0, 1)}, {1e6, 0}, {50 / w6, kFailedValue}, "L series"},
        {15, {Cmplx(0, 0)}, {1}, {0.02}, "real Y"},
        {16, {Cmplx(0, 1)}, {1}, {-0.02}, "imag Y"},
        {17, {Cmplx(0, 0), Cmplx(0, 1)}, {1, 1}, {50, kFailedValue}, "R parallel"},
        {18, {Cmplx(0, 1), Cmplx(0, 1)}, {1e6, 0}, {-0.02 / w6, kFailedValue}, "C parallel"},
        {19,
         {Cmplx(0, 1), Cmplx(0, 0), Cmplx(0, 1)},
         {1e6, 1e6, 0},
         {50 / w6, kFailedValue, kFailedValue},
         "L parallel"},
        {20,
         {Cmplx(0, 0.5), Cmplx(0, 0), Cmplx(0, 1)},
         {1, 1, 1},
         {4.0 / 3, 0, kFailedValue},
         "QC"},
        {21,
         {Cmplx(0, 0.5), Cmplx(0, 0), Cmplx(0, 1)},
         {1, 1, 1},
         {4.0 / 3, 0, kFailedValue},
         "QL"},
        {22, {Cmplx(0.5, 0.5)}, {1}, {kUntouched}, "Smith renormalized"},
        {23, {Cmplx(0.5, 0.5)}, {1}, {kUntouched}, "Polar"},
        {24, {Cmplx(0.5, 0.5)}, {1}, {kUntouched}, "RADAR Mag."},
        {25, {Cmplx(0.5, 0.5)}, {1}, {kUntouched}, "RADAR dB"},
        {26, {Cmplx(0.5, 0.5)}, {1}, {kUntouched}, "LCR Meter"},
        {27,
         {Cmplx(2, 0), Cmplx(0, 0), Cmplx(0, 1), Cmplx(0.5, 0)},
         {1, 1, 1, 1},
         {-3, 1, kFailedValue, 3},
         "signed VSWR"},
        {28, {Cmplx(0, 0), Cmplx(1, 0)}, {1, 1}, {0.02, 0}, "|Y|"},
        {29,
         {Cmplx(0.1, 0.5), Cmplx(-0.01, 1), Cmplx(0, 1)},
         {1, 1, 1},
         {-20, -40, kZeroDB},
         "Re dB"},
        {30,
         {Cmplx(0.5, 0.1), Cmplx(1, -0.01), Cmplx(1, 0)},
         {1, 1, 1},
         {-20, -40, kZeroDB},
         "Im dB"},
        {31, Phases({0, kPi / 2, kPi}), {1, 1, 1}, {250, 250, 250}, "dFreq, +π/2 per ms"},
        {31,
         Phases({0, kPi / 2, 3 * kPi / 4, 5 * kPi / 4, 3 * kPi / 2}),
         {1, 1, 1, 1, 1},
         {1250, 1125, 1250, 1125, 1187.5},
         "dFreq with base, last the mean",
         1e-9,
         1000},
        {32,
         Phases({0, kPi / 2, 3 * kPi / 4, 5 * kPi / 4, 3 * kPi / 2}),
         {1000, 2000, 4000, 5000, 8000},
         {1.25, 0.5625, 0.3125, 0.225, 0.5875},
         "dFreq/Freq",
         1e-9,
         1000},
        {33,
         Phases({0, kPi / 2, 3 * kPi / 4, 5 * kPi / 4, 3 * kPi / 2}),
         {1000, 2000, 4000, 5000, 8000},
         {2250, 3125, 5250, 6125, 4187.5},
         "Frequency",
         1e-9,
         1000},
    };
    // Records which types had a row, so that a display type added without one fails the test.
    bool seen[kDisplayTypeCount] = {};
    for (const Case& c : cases) {
        // Each row gets a fresh context, so base and stop frequency cannot carry over into the
        // next one.
        TraceValueContext ctx;
        ctx.FMeterBaseFreq = c.base;
        ctx.FStop = c.fStop;
        // With 1 ms per point, a phase step of π/2 is a quarter turn per millisecond, or 250 Hz.
        ctx.MsPerPoint = 1;
        // Types drawn only as charts must leave this marker in place.
        std::vector<double> tv(c.s.size(), kUntouched);
        ComputeTraceValues(c.type, c.s.data(), c.f.data(), static_cast<int>(c.s.size()), ctx,
                           tv.data());
        ExpectValues(tv, c.expected, c.relTol, c.what);
        seen[c.type] = true;
    }
    for (int t = 0; t < kDisplayTypeCount; ++t)
        EXPECT_TRUE(seen[t]) << "display type " << t << " has no case";
}

// In spectrum-analyzer operation dB types rise by SA_Offset_dB and the linear ones are
// multiplied by SA_Offset_Lin.
TEST(TraceValues, SpectrumAnalyzerOffsets) {
    TraceValueContext ctx;
    ctx.SpectrumAnalyzer = true;
    // The two offsets describe the same gain, since a factor of 10 in amplitude is 20 dB. The
    // magnitude 0.5 therefore shows as 5 in linear form and as -6.02 + 20 dB.
    ctx.SA_Offset_dB = 20;
    ctx.SA_Offset_Lin = 10;
    const TComplex s = Cmplx(0.3, -0.4);
    struct Row {
        int type;
        double expected;
    } rows[] = {
        {0, 20 * std::log10(0.5) + 20},  {3, 3}, {4, -4}, {5, 5}, {29, 20 * std::log10(0.3) + 20},
        {30, 20 * std::log10(0.4) + 20}, {2, 3}}; // VSWR ignores the offsets
    for (const Row& r : rows) {
        double tv = kUntouched, f = 1e6;
        ComputeTraceValues(r.type, &s, &f, 1, ctx, &tv);
        EXPECT_NEAR(tv, r.expected, 1e-9) << "type " << r.type;
    }
    // A zero value stays at the floor of the dB types.
    const TComplex zero = Cmplx(0, 0);
    // Adding the offset here would lift the floor by 20 dB and make a missing signal look like a
    // measured one.
    for (int type : {0, 29, 30}) {
        double tv = kUntouched, f = 1e6;
        ComputeTraceValues(type, &zero, &f, 1, ctx, &tv);
        EXPECT_EQ(tv, kZeroDB) << "type " << type;
    }
}

// Points whose arithmetic cannot be done: NaN parts and values beyond the double range.
TEST(TraceValues, FailingPoints) {
    TraceValueContext ctx;
    const double f[] = {1e6, 2e6, 3e6};
    const TComplex nanPoint = Cmplx(kNaN, 0);
    // Guarded types give 1e30, dB types -200, no type throws.
    for (int type : {2, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 27, 28}) {
        double tv = kUntouched;
        ComputeTraceValues(type, &nanPoint, f, 1, ctx, &tv);
        EXPECT_EQ(tv, kFailedValue) << "type " << type;
    }
    for (int type : {0, 29}) {
        double tv = kUntouched;
        ComputeTraceValues(type, &nanPoint, f, 1, ctx, &tv);
        EXPECT_EQ(tv, kZeroDB) << "type " << type;
    }
    // The phase of a NaN point is NaN; the continued phase steps over it.
    double ph = kUntouched;
    ComputeTraceValues(6, &nanPoint, f, 1, ctx, &ph);
    EXPECT_TRUE(std::isnan(ph));
    // The continued phase adds up steps between neighbours, and a step that touches the NaN point
    // counts as 0. The quarter turn from the first point to the third is therefore not recovered,
    // and the last value is 0 and not 90.
    const TComplex seq[] = {Cmplx(1, 0), nanPoint, Cmplx(0, 1)};
    std::vector<double> tv(3, kUntouched);
    ComputeTraceValues(7, seq, f, 3, ctx, tv.data());
    ExpectValues(tv, {0, 0, 0}, 0, "continuous phase over a NaN point");
    // Both neighbouring pairs include the NaN point, so no point has a usable slope and all three
    // fail.
    ComputeTraceValues(9, seq, f, 3, ctx, tv.data());
    ExpectValues(tv, {kFailedValue, kFailedValue, kFailedValue}, 0, "delay over a NaN point");
    // A huge value has its true level, not the level of a failed square.
    const TComplex huge = Cmplx(1e200, 0);
    double db = kUntouched;
    ComputeTraceValues(0, &huge, f, 1, ctx, &db);
    EXPECT_NEAR(db, 4000, 1e-9);
    // A point period of 0 fails the frequency-meter points.
    ctx.MsPerPoint = 0;
    // The phase step itself is valid here. Only the division by the period fails, and the last
    // point, which depends on the first, fails with it.
    const TComplex two[] = {Cmplx(1, 0), Cmplx(0, 1)};
    std::vector<double> fm(2, kUntouched);
    ComputeTraceValues(31, two, f, 2, ctx, fm.data());
    ExpectValues(fm, {kFailedValue, kFailedValue}, 0, "dFreq with no point period");
}

// One point: the types that need a neighbour compute nothing.
TEST(TraceValues, SinglePoint) {
    TraceValueContext ctx;
    const TComplex s = Cmplx(0, 1);
    const double f = 1e6;
    // A slope or a phase step takes two points. With one, the buffer must stay as it was and not
    // receive a failure value.
    for (int type : {9, 31, 32, 33}) {
        double tv = kUntouched;
        ComputeTraceValues(type, &s, &f, 1, ctx, &tv);
        EXPECT_EQ(tv, kUntouched) << "type " << type;
    }
    // A single point is divided by FStop and not by its own frequency, so the two are given
    // different values. The phase of j is π/2, which gives -(π/2) / 2e6.
    ctx.FStop = 2e6;
    double tv = kUntouched;
    ComputeTraceValues(8, &s, &f, 1, ctx, &tv);
    EXPECT_DOUBLE_EQ(tv, -(kPi / 2) / 2e6);
}

TEST(TraceValues, PlotDataSpaceVariant) {
    TraceValueContext ctx;
    // Set to a value that would be visible in the result, to show that the plot form of dFreq does
    // not add it.
    ctx.FMeterBaseFreq = 1000;
    ctx.FStop = 3e6;
    std::vector<engine::TMemPoint> pts;
    const std::vector<double> f{1e6, 2e6, 3e6};
    const auto s = Phases({0, kPi / 2, 3 * kPi / 4});
    // Plot points carry their own frequency, so this form takes no separate frequency array.
    for (size_t i = 0; i < f.size(); ++i)
        pts.push_back({f[i], s[i]});
    std::vector<double> tv(3, kUntouched);
    // dFreq: no base frequency, the last point repeats the one before.
    EXPECT_EQ(ComputePlotTraceValues(31, pts.data(), 3, ctx, tv.data()), 3);
    // The steps π/2 and π/4 give 250 and 125 Hz. The last value repeats 125, where the data-space
    // form would give the mean, 187.5.
    ExpectValues(tv, {250, 125, 125}, 1e-9, "plot dFreq");
    // dFreq/Freq and Frequency give no values.
    for (int type : {32, 33}) {
        std::fill(tv.begin(), tv.end(), kUntouched);
        EXPECT_EQ(ComputePlotTraceValues(type, pts.data(), 3, ctx, tv.data()), 3);
        ExpectValues(tv, {kUntouched, kUntouched, kUntouched}, 0, "plot type 32/33");
    }
    // One point: group delay and dFreq return 1 without computing.
    for (int type : {9, 31}) {
        double one = kUntouched;
        EXPECT_EQ(ComputePlotTraceValues(type, pts.data(), 1, ctx, &one), 1);
        EXPECT_EQ(one, kUntouched);
    }
    // The continued phase steps over a zero point as the data-space form does.
    const std::vector<engine::TMemPoint> withZero{
        {1e6, Cmplx(1, 0)}, {2e6, Cmplx(0, 0)}, {3e6, Cmplx(0, 1)}};
    EXPECT_EQ(ComputePlotTraceValues(7, withZero.data(), 3, ctx, tv.data()), 3);
    ExpectValues(tv, {0, 0, 0}, 0, "plot continuous phase through zero");
    // Own frequencies are used: series L at each point's frequency.
    const std::vector<engine::TMemPoint> ind{{1e6, Cmplx(0, 1)}, {2e6, Cmplx(0, 1)}};
    // A reflection of j is a reactance of 50 ohms at either frequency, so doubling the frequency
    // halves the inductance, from about 7.96 to 3.98 microhenries.
    EXPECT_EQ(ComputePlotTraceValues(14, ind.data(), 2, ctx, tv.data()), 2);
    EXPECT_NEAR(tv[0], 50 / (2 * kPi * 1e6), 1e-15);
    EXPECT_NEAR(tv[1], 50 / (2 * kPi * 2e6), 1e-15);
}

TEST(TraceValues, RenormalizeAndDenormalize) {
    // Complex references are included because their reactance enters the two conversions with
    // opposite sign; a slip there would not show with purely real ones.
    const TComplex refs[] = {Cmplx(50, 0), Cmplx(75, 0), Cmplx(25, 10), Cmplx(50, -30)};
    const TComplex gammas[] = {Cmplx(0, 0), Cmplx(0.3, -0.4), Cmplx(-0.9, 0.1), Cmplx(0.5, 0.5)};
    for (TComplex zref : refs) {
        for (TComplex g : gammas) {
            const TComplex r = RenormalizeReflection(g, zref);
            // The inverse must be given the same reference to return to the starting value.
            const TComplex back = DenormalizeReflection(r, zref);
            EXPECT_NEAR(back.Re, g.Re, 1e-12) << zref.Re << " " << zref.Im;
            EXPECT_NEAR(back.Im, g.Im, 1e-12) << zref.Re << " " << zref.Im;
        }
    }
    // 50 ohms is the identity; a 75-ohm load is matched against a 75-ohm reference.
    const TComplex same = RenormalizeReflection(Cmplx(0.3, -0.4), Cmplx(50, 0));
    EXPECT_NEAR(same.Re, 0.3, 1e-15);
    EXPECT_NEAR(same.Im, -0.4, 1e-15);
    // Z = 50 * (1 + 0.2) / (1 - 0.2) = 75, which leaves no reflection against 75 ohms.
    const TComplex g75 = Cmplx(0.2, 0); // 75 ohms against 50
    const TComplex matched = RenormalizeReflection(g75, Cmplx(75, 0));
    EXPECT_NEAR(matched.Re, 0, 1e-15);
    EXPECT_NEAR(matched.Im, 0, 1e-15);
    // 50 + j10 against 50 - j... : the reactance of the reference is added to Z.
    const TComplex r = RenormalizeReflection(Cmplx(0, 0), Cmplx(50, 10));
    EXPECT_NEAR(r.Re, 10.0 * 10 / (100 * 100 + 10 * 10), 1e-12);
    EXPECT_NEAR(r.Im, 10.0 * 100 / (100 * 100 + 10 * 10), 1e-12);
}

TEST(TraceValues, ChartPoints) {
    // The radius is the value less the first number, divided by the second times the third: 0.2 *
    // 5 = 1 here, so magnitudes map to the radius unchanged.
    const ChartScale scale{0.0, 0.2, 5}; // radius 1 at magnitude 1
    const TComplex s[] = {Cmplx(0.3, 0.4), Cmplx(0, 0), Cmplx(-2, 0)};
    TComplex a[3], b[3];
    // The first output holds the scaled chart positions and the second the original points for the
    // readout.
    ComputePolarPoints(s, 3, scale, a, b);
    EXPECT_NEAR(a[0].Re, 0.3, 1e-15);
    EXPECT_NEAR(a[0].Im, 0.4, 1e-15);
    EXPECT_EQ(a[1], Cmplx(0, 0));
    // Points beyond the outer circle keep their true radius of 2 and are not clipped here.
    EXPECT_NEAR(a[2].Re, -2, 1e-15);
    EXPECT_EQ(b[0], s[0]);
    EXPECT_EQ(b[2], s[2]);
    // Below the reference level the radius is 0.
    const ChartScale raised{0.6, 0.2, 5};
    ComputePolarPoints(s, 1, raised, a, b);
    EXPECT_EQ(a[0], Cmplx(0, 0));

    // RADAR magnitude: angles from AngStart to AngStop, measured from the upward axis.
    const TComplex r[] = {Cmplx(0.5, 0), Cmplx(0, 1), Cmplx(0, 0)};
    // Three points between 0 and π lie at 0, π/2 and π. The position is (radius * sin, radius *
    // cos), so angle 0 points up and angles grow clockwise. The second output holds the value and
    // its angle in radians.
    ComputeRadarPoints(false, r, 3, 1.0, scale, 0, kPi, a, b);
    EXPECT_NEAR(a[0].Re, 0, 1e-15);
    EXPECT_NEAR(a[0].Im, 0.5, 1e-15); // straight up
    EXPECT_NEAR(a[1].Re, 1, 1e-15);   // to the right at π/2
    EXPECT_NEAR(a[1].Im, 0, 1e-15);
    // The cosine of π is negative, which can leave a negative zero; it compares equal to zero, so
    // the sign does not matter.
    EXPECT_EQ(a[2], Cmplx(0, -0.0 * 1)); // zero magnitude: radius 0
    EXPECT_NEAR(b[1].Re, 1, 1e-15);
    EXPECT_NEAR(b[1].Im, kPi / 2, 1e-15);
    EXPECT_NEAR(b[2].Im, kPi, 1e-15);

    // RADAR dB: -200 for zero; the readout holds the dB value; linear factor applied first.
    const ChartScale dbScale{-50.0, 10.0, 5}; // radius 1 at 0 dB
    // The factor turns 0.5 into 5, or 13.98 dB. The scale starts at -50 and spans 50, so the
    // radius is (13.98 + 50) / 50, about 1.28.
    ComputeRadarPoints(true, r, 3, 10.0, dbScale, 0, kPi, a, b);
    EXPECT_NEAR(b[0].Re, 20 * std::log10(5.0), 1e-12);
    EXPECT_EQ(b[2].Re, kZeroDB);
    EXPECT_NEAR(a[0].Im, (20 * std::log10(5.0) + 50) / 50, 1e-12);
    // The floor value is far below the start of the scale, so the radius is held at 0.
    EXPECT_EQ(a[2], Cmplx(0, 0));

    // One point: its angle is AngStart.
    ComputeRadarPoints(false, r, 1, 1.0, scale, 0.25, 1.0, a, b);
    EXPECT_NEAR(b[0].Im, 0.25, 1e-15);
}

// The routines on trace n read the program's data and fill the display buffers.
class TraceRoutines : public ::testing::Test {
protected:
    void SetUp() override {
        traces() = InitialTraceSettings();
        traceBuffers() = TraceBuffers{};
        core::instrumentSettings() = core::InstrumentSettings{};
        engine::MeasurementData& m = engine::measurement();
        m = engine::MeasurementData{};
        m.NPoints = 3;
        m.Freq = {1e6, 2e6, 3e6};
        m.FStop = 3e6;
        // All data spaces lie in one flat array, one block of NPoints values after another. It has
        // to be sized for every block before At is used.
        m.DataSpaces.assign(engine::kDataSpaceBlocks * 3, Cmplx(0, 0));
    }
    void TearDown() override {
        traces() = InitialTraceSettings();
        traceBuffers() = TraceBuffers{};
        core::instrumentSettings() = core::InstrumentSettings{};
        engine::measurement() = engine::MeasurementData{};
    }
    // The 3 is the NPoints value from SetUp; a test that changes the point count cannot use this
    // helper.
    static TComplex& At(int block, int p) {
        return engine::measurement().DataSpaces[static_cast<size_t>(block * 3 + p)];
    }
};

TEST_F(TraceRoutines, DerivedSourcesAreRecomputed) {
    for (int p = 0; p < 3; ++p) {
        At(kSourceS21, p) = Cmplx(0.6, 0);
        At(kSourceS11, p) = Cmplx(0, 0.8);
        At(6, p) = Cmplx(0, 2); // Mem3
        At(7, p) = Cmplx(4, 0); // Mem4
    }
    // Worked from the values above: 0.36 + 0.64 = 1 for unitarity, 2j / 4 = 0.5j, 0.6 / 2j = -0.3j
    // and 0.8j / 4 = 0.2j.
    struct Row {
        int code;
        TComplex expected;
    } rows[] = {{kSourceUnitarity, Cmplx(1, 0)},
                {kSourceMem3ByMem4, Cmplx(0, 0.5)},
                {kSourceS21ByMem3, Cmplx(0, -0.3)},
                {kSourceS11ByMem4, Cmplx(0, 0.2)}};
    for (const Row& r : rows) {
        traces().TraceType[2] = r.code;
        traces().DisplayType[2] = 4; // imaginary part
        // The call first writes the derived block back into the data spaces and then computes the
        // display values from it, so both places are checked.
        CalcTraceValues(2);
        for (int p = 0; p < 3; ++p) {
            EXPECT_NEAR(At(r.code, p).Re, r.expected.Re, 1e-15) << r.code;
            EXPECT_NEAR(At(r.code, p).Im, r.expected.Im, 1e-15) << r.code;
            EXPECT_NEAR(traceBuffers().TraceValues[static_cast<size_t>(p)], r.expected.Im, 1e-15);
        }
    }
}

TEST_F(TraceRoutines, ReservedBlocksShowWhatTheyHold) {
    // Block 12 is a valid source that is not derived from others, so the call must show the value
    // stored there and not overwrite it.
    traces().TraceType[1] = 12;
    traces().DisplayType[1] = 3;
    At(12, 1) = Cmplx(0.25, 0);
    CalcTraceValues(1);
    EXPECT_EQ(traceBuffers().TraceValues, (std::vector<double>{0, 0.25, 0}));
}

TEST_F(TraceRoutines, SpectrumAnalyzerModeFromTheSettings) {
    core::InstrumentSettings& is = core::instrumentSettings();
    // Mode 3 switches the offsets on. The value 0.1 is -20 dB, raised by 20 to 0 dB, and in linear
    // form it becomes 0.1 * 10 = 1.
    is.ZELK_Mode = 3;
    is.SA_Offset_dB = 20;
    is.SA_Offset_Lin = 10;
    At(0, 0) = Cmplx(0.1, 0);
    traces().TraceType[1] = 0;
    traces().DisplayType[1] = 0;
    CalcTraceValues(1);
    EXPECT_NEAR(traceBuffers().TraceValues[0], 0, 1e-12);
    traces().DisplayType[1] = 5;
    CalcTraceValues(1);
    EXPECT_NEAR(traceBuffers().TraceValues[0], 1, 1e-15);
    // The offsets remain set but no longer count once the mode is left.
    is.ZELK_Mode = 0;
    CalcTraceValues(1);
    EXPECT_NEAR(traceBuffers().TraceValues[0], 0.1, 1e-15);
}

TEST_F(TraceRoutines, BusyDataLeavesTheBuffersAlone) {
    TraceBuffers& b = traceBuffers();
    // The lengths 2 and 1 differ from the point count of 3, so even a mere resize by one of the
    // calls would be noticed.
    b.TraceValues = {7, 8};
    b.TraceBufA = {Cmplx(1, 1)};
    b.TraceBufB = {Cmplx(2, 2)};
    // The plot space holds valid points, so the busy flag is the only reason for the refusal.
    engine::measurement().PlotSpaces[0] = {{1e6, Cmplx(1, 0)}, {2e6, Cmplx(0, 1)}};
    traces().TraceType[1] = kSourceFirstPlot;
    b.TraceDataBusy = true;
    CalcTraceValues(1);
    // A busy buffer is reported as -1, which a caller can tell from 0, the result for a source
    // without values.
    EXPECT_EQ(CalcPlotTraceValues(1), -1);
    CalcPolarPoints(1);
    CalcSmithRenPoints(1);
    CalcRadarMagPoints(1);
    CalcRadarDBPoints(1);
    CalcPlotPolarPoints(1, 0);
    CalcPlotRadarDBPoints(1, 0);
    EXPECT_EQ(b.TraceValues, (std::vector<double>{7, 8}));
    EXPECT_EQ(b.TraceBufA, (core::TComplexArray{Cmplx(1, 1)}));
    EXPECT_EQ(b.TraceBufB, (core::TComplexArray{Cmplx(2, 2)}));
    // The same call now goes through and sizes the buffer to the two plot points.
    b.TraceDataBusy = false;
    EXPECT_EQ(CalcPlotTraceValues(1), 2);
    EXPECT_EQ(b.TraceValues.size(), 2u);
}

TEST_F(TraceRoutines, PlotSourcesAndChartBuffers) {
    engine::MeasurementData& m = engine::measurement();
    m.PlotSpaces[2] = {
        {1e6, Cmplx(0.5, 0)}, {2e6, Cmplx(0, 0.5)}, {3e6, Cmplx(-0.5, 0)}, {4e6, Cmplx(0, -0.5)}};
    // Plot sources are numbered from kSourceFirstPlot, so the space at index 2 is selected by
    // adding 2.
    traces().TraceType[3] = kSourceFirstPlot + 2;
    traces().DisplayType[3] = 6;
    EXPECT_EQ(CalcPlotTraceValues(3), 4);
    // The phase of a negative real value is given as -180 and not 180.
    EXPECT_EQ(traceBuffers().TraceValues, (std::vector<double>{0, 90, -180, -90}));
    // A source that is no plot data space gives no values.
    traces().TraceType[3] = 0;
    EXPECT_EQ(CalcPlotTraceValues(3), 0);

    // Chart buffers take the plot space's length; an empty plot space does nothing.
    CalcPlotPolarPoints(3, 2);
    EXPECT_EQ(traceBuffers().TraceBufA.size(), 4u);
    EXPECT_EQ(traceBuffers().TraceBufB[1], Cmplx(0, 0.5));
    // Plot space 1 is empty, so the buffers keep their length from the call before.
    CalcPlotRadarMagPoints(3, 1);
    EXPECT_EQ(traceBuffers().TraceBufA.size(), 4u);
    // The data-space form sizes them to NPoints.
    CalcRadarMagPoints(3);
    EXPECT_EQ(traceBuffers().TraceBufA.size(), 3u);
    traces().RealZ0 = 75;
    At(0, 0) = Cmplx(0.2, 0); // 75 ohms
    // Trace 3 was set to source 0 above, so this reads block 0. A 75-ohm load against the new
    // 75-ohm reference has no reflection.
    CalcSmithRenPoints(3);
    EXPECT_NEAR(traceBuffers().TraceBufA[0].Re, 0, 1e-15);
}

TEST_F(TraceRoutines, SourcesOutsideTheDataSpacesAreRefused) {
    // Starting from an empty buffer shows that a refused source still gets a buffer of the right
    // length, filled with zeros and not with computed values.
    traceBuffers().TraceValues = {};
    traces().TraceType[1] = 45; // not a trace source
    CalcTraceValues(1);
    EXPECT_EQ(traceBuffers().TraceValues, (std::vector<double>{0, 0, 0}));
    // Block 3 would cover the elements 9 to 11. The display type is VSWR, which gives 1 for a zero
    // point, so zeros in the result prove that nothing was computed.
    engine::measurement().DataSpaces.resize(5); // too short for the block
    traces().TraceType[1] = 3;
    traces().DisplayType[1] = 2;
    CalcTraceValues(1);
    EXPECT_EQ(traceBuffers().TraceValues, (std::vector<double>{0, 0, 0}));
    // Trace numbers run from 1 to 6. These calls have no result to check; they only have to return
    // without touching the arrays outside their range.
    CalcTraceValues(0);
    CalcTraceValues(7);
}

} // namespace

namespace {

// The approximate dB of the drawing against the values the trace computation gives: random
// points of every magnitude the double range allows (near 1 most of all, where the logarithm is
// smallest), with and without a level offset. Every approximation lies far within its stated
// bound; the points without one are exactly those whose squared magnitude leaves the normal
// double range.
TEST(TraceValues, ApproximateDecibelsStayWithinTheirBound) {
    // The fixed seed makes each run use the same points, so a failure can be repeated.
    testenv::XorShift next{0x9E3779B97F4A7C15u};
    auto uniform = [&next] { return next.Uniform(); };
    // The fixed points sit at the limits of the squared magnitude: 1e-154 squares to 1e-308, just
    // below the smallest normal double, while 0x1p-511 squares exactly to it and must still work.
    // The sum of squares of (1e154, 1e154) is 2e308 and overflows.
    std::vector<TComplex> s = {Cmplx(0, 0),      Cmplx(1, 0),        Cmplx(0, -1),
                               Cmplx(1e-200, 0), Cmplx(1e-154, 0),   Cmplx(1e154, 1e154),
                               Cmplx(1e155, 0),  Cmplx(kNaN, 0),     Cmplx(0, HUGE_VAL),
                               Cmplx(0.5, 0.5),  Cmplx(0x1p-511, 0), Cmplx(std::sqrt(0.5), 0)};
    for (int i = 0; i < 200000; ++i) {
        // For draws from 0 to 1, the first third lies around 1 with deviations shrinking to about
        // 1e-16, the second spans 1e-150 to 1e150, and the rest covers roughly 1e-5 to 16, closer
        // to ordinary signal levels.
        const double mag = i % 3 == 0   ? 1 + (uniform() - 0.5) * std::pow(10.0, -(i % 17))
                           : i % 3 == 1 ? std::pow(10.0, 300 * (uniform() - 0.5))
                                        : std::pow(10.0, 6 * (uniform() - 0.8));
        // A factor of 7 is slightly more than a full turn, so every direction can occur.
        s.push_back(Polar(mag, 7 * uniform()));
    }
    const auto n = static_cast<int>(s.size());
    const std::vector<double> f(s.size(), 1e6);
    for (double offset : {0.0, -17.25, 93.5}) {
        TraceValueContext ctx;
        // The exact computation applies the offset only in analyzer mode, while the approximation
        // takes it as an argument. Both must get the same one for the difference to mean anything.
        ctx.SpectrumAnalyzer = offset != 0;
        ctx.SA_Offset_dB = offset;
        std::vector<double> exact(s.size()), approx(s.size());
        ComputeTraceValues(0, s.data(), f.data(), n, ctx, exact.data());
        ComputeApproxDB(s.data(), n, offset, approx.data());
        double worst = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            // Squared directly, so that it underflows or overflows for exactly the points the
            // approximation cannot handle. The exact values do not have this limit and cannot be
            // used to decide it. A NaN fails both comparisons and so counts as unusable.
            const double sq = s[i].Re * s[i].Re + s[i].Im * s[i].Im;
            const bool usable = sq >= std::numeric_limits<double>::min() &&
                                sq <= std::numeric_limits<double>::max();
            // Stops at the first mismatch; otherwise one mistake could print a message for each of
            // some 200,000 points.
            ASSERT_EQ(std::isnan(approx[i]), !usable) << i << " " << sq;
            if (!usable) continue;
            const double err = std::fabs(approx[i] - exact[i]);
            // The bound depends on level and offset, so the error is kept as a fraction of the
            // bound at that point. A worst value of 0.01 would mean a hundredth of what is
            // allowed.
            worst = std::max(worst, err / ApproxDBError(exact[i], offset));
        }
        // A hundredfold margin at least on the bound the drawing relies on.
        EXPECT_LT(worst, 1e-2) << "offset " << offset;
    }
}

} // namespace
