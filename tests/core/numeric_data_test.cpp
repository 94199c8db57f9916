// The numeric trace routines: interpolation, the Hilbert transform (its closed forms, the
// fast sums against the direct sum, and the grids it refuses), the moving average against a
// naive reference, and the index-linear resampling.

#include "core/numeric_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace core;

constexpr double kPi = std::numbers::pi;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A NaN in either operand makes the distance NaN or infinite, so a check that it lies below a
// tolerance fails instead of passing by accident.
double Diff(TComplex a, TComplex b) {
    return std::hypot(a.Re - b.Re, a.Im - b.Im);
}

// The angle is in degrees: Polar(3, 10) is 3·cos 10° + j·3·sin 10°.
TComplex Polar(double mag, double deg) {
    return {mag * std::cos(deg * kPi / 180), mag * std::sin(deg * kPi / 180)};
}

// ---- interpolation ----------------------------------------------------------------------

TEST(Interpolation, LinearAndPolar) {
    // With these two points the weight runs as (x − X0)/(X1 − X0). At x = 15 it is 0.5, giving −1
    // + 3.5j. At x = 30 it is 2, giving 1 − 8 = −7 and 2 + 6 = 8, so a position outside the
    // interval extrapolates and is not clamped. When X0 = X1 the first point is expected whatever
    // x is. The polar form treats magnitude and phase separately: 2 and 4 give 3, −10° and 30°
    // give 10°.
    const TComplex a = Cmplx(1, 2), b = Cmplx(-3, 5);
    struct Case {
        const char* what;
        bool polar;
        TComplex a, b;
        double x0, x1, x;
        TComplex expected;
    } cases[] = {
        {"at X0", false, a, b, 10, 20, 10, a},
        {"at X1", false, a, b, 10, 20, 20, b},
        {"X0 = X1", false, a, b, 10, 10, 15, a},
        {"midway", false, a, b, 10, 20, 15, Cmplx(-1, 3.5)},
        {"beyond X1", false, a, b, 10, 20, 30, Cmplx(-7, 8)},
        {"polar at X1", true, a, b, 0, 1, 1, b},
        {"polar X0 = X1", true, a, b, 3, 3, 7, a},
        // Through −1, the shorter way round, not through +1.
        {"polar across ±180°", true, Polar(1, 170), Polar(1, -170), 0, 1, 0.5, Cmplx(-1, 0)},
        {"polar across 0°", true, Polar(2, -10), Polar(4, 30), 0, 1, 0.5, Polar(3, 10)},
        // The phase difference −π stays −π: from 1 towards −1 through −j.
        {"polar half turn", true, Cmplx(1, 0), Cmplx(-1, 0), 0, 1, 0.5, Cmplx(0, -1)},
    };
    for (const Case& c : cases) {
        // The preset is far from every expected value, so a routine that returns without writing
        // its result is noticed.
        TComplex r = Cmplx(99, 99);
        if (c.polar)
            InterpolateComplexPolar(c.a, c.b, r, c.x0, c.x1, c.x);
        else
            InterpolateComplex(c.a, c.b, r, c.x0, c.x1, c.x);
        EXPECT_LT(Diff(r, c.expected), 1e-14) << c.what;
    }
}

// ---- Hilbert transform ------------------------------------------------------------------

std::vector<double> LinearGrid(double f0, double f1, int n) {
    // The grid needs n of at least 2, since the step divides by n − 1.
    std::vector<double> f(static_cast<size_t>(n));
    // Step and position are worked out in long double and rounded once per point. Adding up a
    // double step would let the error grow along the sweep and spoil the even spacing the
    // classification looks for.
    const long double step = (static_cast<long double>(f1) - f0) / (n - 1);
    for (int i = 0; i < n; ++i)
        f[static_cast<size_t>(i)] = static_cast<double>(f0 + i * step);
    return f;
}

// Neighbours have a constant ratio instead of a constant difference: 1 to 10 in three points gives
// 1, 3.162…, 10. Both ends must be positive, and n must be at least 2.
std::vector<double> LogGrid(double f0, double f1, int n) {
    std::vector<double> f(static_cast<size_t>(n));
    const long double a = std::log10(static_cast<long double>(f0));
    const long double step = (std::log10(static_cast<long double>(f1)) - a) / (n - 1);
    for (int i = 0; i < n; ++i)
        f[static_cast<size_t>(i)] = static_cast<double>(std::pow(10.0L, a + i * step));
    return f;
}

// Two linear ranges of different steps, as a frequency list makes them.
std::vector<double> ListedGrid(int n) {
    // For n = 1000 this gives 500 points about 18 kHz apart, a jump of 500 kHz, then 500 points
    // about 380 kHz apart. With an odd n the second range gets the extra point, so the total is
    // still n.
    std::vector<double> f = LinearGrid(1e6, 10e6, n / 2);
    const std::vector<double> g = LinearGrid(10.5e6, 200e6, n - n / 2);
    f.insert(f.end(), g.begin(), g.end());
    return f;
}

// This is the largest single real or imaginary part, not the largest modulus. It serves as the
// scale that turns a relative tolerance into an absolute one, and it is 0 for an empty array.
double MaxAbs(const TComplexArray& v) {
    double m = 0;
    for (const TComplex& c : v)
        m = std::max({m, std::fabs(c.Re), std::fabs(c.Im)});
    return m;
}

TEST(HilbertTransform, GridsAreClassified) {
    EXPECT_EQ(ClassifyHilbertGrid(LinearGrid(1e6, 1.3e9, 65000)), HilbertGrid::Linear);
    // The step is 1000/64999 ≈ 0.0154 Hz, while doubles near 10.7 MHz lie about 1.9e-9 Hz apart.
    // Steps therefore differ by around one part in ten million from rounding alone, and that must
    // still count as linear.
    EXPECT_EQ(ClassifyHilbertGrid(LinearGrid(10.7e6 - 500, 10.7e6 + 500, 65000)),
              HilbertGrid::Linear); // steps near the rounding of the frequencies
    EXPECT_EQ(ClassifyHilbertGrid(LogGrid(1e3, 1.3e9, 65000)), HilbertGrid::Logarithmic);
    EXPECT_EQ(ClassifyHilbertGrid(LogGrid(1, 10, 3)), HilbertGrid::Logarithmic);
    EXPECT_EQ(ClassifyHilbertGrid(ListedGrid(1000)), HilbertGrid::Listed);
    std::vector<double> nudged = LinearGrid(1e6, 2e6, 1001);
    // The step is 1000 Hz, so the point moves by 0.001 Hz. That is small against the step but
    // millions of times the rounding of a double near 1.5 MHz, so it has to be seen as a real
    // irregularity.
    nudged[500] += 1e-6 * 1000; // a millionth of the step
    EXPECT_EQ(ClassifyHilbertGrid(nudged), HilbertGrid::Listed);
    // A single point has no step to judge, so it falls into the general class.
    EXPECT_EQ(ClassifyHilbertGrid(std::vector<double>{5.0}), HilbertGrid::Listed);
}

// Closed forms on every kind of grid: a constant c transforms to c·ln|(E − F0)/(E − Fn)|, the
// line y = f to E·ln|(E − F0)/(E − Fn)| + F0 − Fn (the principal-value integral over the
// sweep); real parts with s = −1 into the imaginary part, imaginary parts with s = +1.
TEST(HilbertTransform, ClosedFormsOnEveryGrid) {
    // The set holds long grids of each class, a short linear one of 20 points, and the smallest
    // possible sweep with a single segment.
    const std::vector<std::vector<double>> grids = {
        LinearGrid(1e6, 1.3e9, 3001), LogGrid(1e3, 1.3e9, 3001), ListedGrid(3001),
        LinearGrid(1e6, 1.3e9, 20), std::vector<double>{1e6, 3e6}};
    for (const std::vector<double>& f : grids) {
        // The transform is evaluated at the midpoints of the segments, so N points give n = N − 1
        // results.
        const size_t N = f.size(), n = N - 1;
        const double mhz = 1e-6; // the line in MHz keeps the numbers near 1
        TComplexArray constant(N, Cmplx(0.75, -0.4)), line(N);
        for (size_t k = 0; k < N; ++k)
            line[k] = Cmplx(0, f[k] * mhz);
        TComplexArray outC, outL;
        ASSERT_TRUE(HilbertTransform(f, constant, outC));
        ASSERT_TRUE(HilbertTransform(f, line, outL));
        ASSERT_EQ(outC.size(), n);
        ASSERT_EQ(outL.size(), n);
        TComplexArray expC(n), expL(n);
        for (size_t i = 0; i < n; ++i) {
            // A midpoint lies strictly between two grid points, so neither difference in the
            // logarithm can become zero.
            const long double e = (static_cast<long double>(f[i]) + f[i + 1]) / 2;
            const long double ln = std::log(std::fabs((e - f[0]) / (e - f[n])));
            expC[i] = {static_cast<double>(-0.4 * ln / kPi), static_cast<double>(-0.75 * ln / kPi)};
            expL[i] = {static_cast<double>((e * ln + f[0] - f[n]) * mhz / kPi), 0.0};
        }
        for (size_t i = 0; i < n; ++i) {
            // The bound is inclusive for the sake of the two-point grid. Its midpoint 2 MHz is
            // equally far from 1 and 3 MHz, so the logarithm is 0, every expected value for the
            // constant is 0 and the tolerance is 0 as well; a strict comparison could not pass.
            EXPECT_LE(Diff(outC[i], expC[i]), 1e-9 * MaxAbs(expC)) << N << " point " << i;
            EXPECT_LE(Diff(outL[i], expL[i]), 1e-9 * MaxAbs(expL)) << N << " point " << i;
        }
    }
}

// A resonance with noise: the convolution sums of the linear and the logarithmic grid agree
// with the direct sum.
TEST(HilbertTransform, FastSumsAgreeWithTheDirectSum) {
    // The fixed seed repeats the same noise on every run, so a failure can be reproduced.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    const std::vector<std::vector<double>> grids = {
        LinearGrid(1e6, 1.3e9, 4001), LinearGrid(100e3, 200e3, 2000), LogGrid(1e3, 1.3e9, 4001),
        LogGrid(50e6, 60e6, 1500)};
    for (const std::vector<double>& f : grids) {
        // A grid classed as Listed would not put the convolution sums to the test, and the
        // comparison below would say nothing about them.
        ASSERT_NE(ClassifyHilbertGrid(f), HilbertGrid::Listed);
        // The resonance sits exactly on the point a third of the way through the list, with a
        // width of 2 % of its frequency. The data follow 1/(1 + jx), which is 1 at x = 0, plus
        // noise.
        const double f0 = f[f.size() / 3], q = 0.02 * f0;
        TComplexArray data(f.size());
        for (size_t k = 0; k < f.size(); ++k) {
            const double x = (f[k] - f0) / q;
            data[k] = Cmplx(1 / (1 + x * x) + noise(gen), -x / (1 + x * x) + noise(gen));
        }
        TComplexArray fast, direct;
        ASSERT_TRUE(HilbertTransform(f, data, fast));
        ASSERT_TRUE(HilbertTransformDirect(f, data, direct));
        ASSERT_EQ(fast.size(), direct.size());
        // The tolerance refers to the largest direct result, not to each point, because results
        // close to a zero crossing have no useful relative error.
        const double tol = 1e-9 * MaxAbs(direct);
        double worst = 0;
        for (size_t i = 0; i < fast.size(); ++i)
            worst = std::max(worst, Diff(fast[i], direct[i]));
        EXPECT_LT(worst, tol) << f.size() << " points from " << f.front();
    }
}

TEST(HilbertTransform, RefusedGridsAndValuesLeaveTheResultAsItWas) {
    const TComplexArray before(3, Cmplx(5, 5));
    std::vector<double> grid = LinearGrid(1e6, 2e6, 300);
    TComplexArray data(300, Cmplx(1, 0));
    struct Case {
        const char* what;
        std::vector<double> f;
        TComplexArray d;
    };
    std::vector<double> equal = grid;
    equal[150] = equal[149];
    // All neighbours differ here, so a check for equal neighbours alone would let this grid
    // through. The segment from 1 to 3 is evaluated at 2, where the kernel 1/(E − F) has no finite
    // value for the third point.
    std::vector<double> onMidpoint = {1, 3, 2, 4}; // F[2] = the midpoint of segment 0
    std::vector<double> infinite = grid;
    infinite.back() = INFINITY;
    TComplexArray nan = data;
    nan[10].Im = kNaN;
    const Case cases[] = {
        {"equal neighbours", equal, data},
        {"one point", {1e6}, {Cmplx(1, 0)}},
        {"no points", {}, {}},
        {"lengths differ", grid, TComplexArray(299)},
        {"point on a midpoint", onMidpoint, TComplexArray(4, Cmplx(1, 1))},
        {"infinite frequency", infinite, data},
        {"NaN value", grid, nan},
    };
    for (const Case& c : cases) {
        TComplexArray out = before;
        EXPECT_FALSE(HilbertTransform(c.f, c.d, out)) << c.what;
        EXPECT_EQ(out, before) << c.what;
        EXPECT_FALSE(HilbertTransformDirect(c.f, c.d, out)) << c.what;
        EXPECT_EQ(out, before) << c.what;
    }
    // A falling grid is as good as a rising one.
    std::vector<double> falling(grid.rbegin(), grid.rend());
    // For the reversed grid only acceptance and the length, 300 − 1, are checked.
    TComplexArray out;
    EXPECT_TRUE(HilbertTransform(falling, data, out));
    EXPECT_EQ(out.size(), 299u);
}

// ---- smoothing ----------------------------------------------------------------------------

// The mean of each centred window, computed point by point.
std::vector<double> NaiveSmooth(const std::vector<double>& x, int doSmooth) {
    // The setting must lie in 0 to 100. Above that W would exceed N and the unsigned N − W below
    // would wrap; a negative setting would be squared into a positive one.
    const size_t N = x.size();
    // The window share grows with the square of the setting and is rounded down: 101 points at 50
    // give 101 · 2500/10000 = 25.25, so W = 25 and h = 12.
    const size_t W = N * static_cast<size_t>(doSmooth * doSmooth) / 10000, h = W / 2;
    if (W < 2) return x;
    std::vector<double> out(N);
    for (size_t p = 0; p < N; ++p) {
        // The start is held between 0 and N − W, so every window keeps its full W points and the
        // ends repeat the first or last full mean. Testing p < h first prevents an unsigned wrap.
        const size_t s = std::min(p < h ? 0 : p - h, N - W);
        long double sum = 0;
        for (size_t j = s; j < s + W; ++j)
            sum += x[j];
        out[p] = static_cast<double>(sum / W);
    }
    return out;
}

TEST(SmoothTrace, WindowAndEnds) {
    std::vector<double> x(101);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<double>(i * i % 37);
    std::vector<double> y = x;
    EXPECT_FALSE(SmoothTrace(y, 10)); // 101 · 0.01 = 1 point
    EXPECT_EQ(y, x);
    EXPECT_FALSE(SmoothTrace(y, 0));
    EXPECT_FALSE(SmoothTrace(y, -40));
    EXPECT_EQ(y, x);

    // The refused calls left y equal to x, so this call still works on the original data.
    ASSERT_TRUE(SmoothTrace(y, 50)); // W = 25, h = 12
    auto mean = [&x](size_t s) {
        double sum = 0;
        for (size_t j = s; j < s + 25; ++j)
            sum += x[j];
        return sum / 25;
    };
    for (size_t p = 0; p <= 12; ++p)
        EXPECT_NEAR(y[p], mean(0), 1e-12) << p;
    for (size_t p = 13; p <= 88; ++p) // up to N − W + h
        EXPECT_NEAR(y[p], mean(p - 12), 1e-12) << p;
    // The last full window starts at 101 − 25 = 76 and is reached at point 88. The points after it
    // share that window.
    for (size_t p = 89; p < 101; ++p)
        EXPECT_NEAR(y[p], mean(76), 1e-12) << p;

    // A setting above the track bar's 100 counts as 100: one window, the overall mean.
    std::vector<double> z = x;
    ASSERT_TRUE(SmoothTrace(z, 250));
    double all = 0;
    for (double v : x)
        all += v;
    for (double v : z)
        EXPECT_NEAR(v, all / 101, 1e-12);
}

TEST(SmoothTrace, MatchesTheNaiveMeans) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-1, 1);
    // The sizes include cases where the window is too short: 2 points at 99 give 1.96, so W = 1
    // and both routines leave the data alone. The return value is therefore not checked here.
    for (size_t N : {2u, 17u, 1000u, 4099u}) {
        std::vector<double> x(N);
        for (double& v : x)
            v = 1e3 * u(gen) + 5e6; // a large offset: sums must not drift
        for (int doSmooth : {3, 14, 30, 49, 70, 99, 100}) {
            std::vector<double> y = x;
            const std::vector<double> ref = NaiveSmooth(x, doSmooth);
            SmoothTrace(y, doSmooth);
            for (size_t p = 0; p < N; ++p)
                ASSERT_NEAR(y[p], ref[p], 1e-12 * std::fabs(ref[p]))
                    << N << " points, DoSmooth " << doSmooth << ", point " << p;
        }
    }
}

TEST(SmoothTrace, NonFiniteValueSpoilsOnlyTheWindowsThatHoldIt) {
    // Sixteen ones add up exactly, so windows without a special value can be compared for
    // equality.
    std::vector<double> x(400, 1.0);
    x[200] = kNaN;
    x[50] = INFINITY;
    std::vector<double> y = x;
    // The window of point p covers p − 8 to p + 7, so the NaN reaches points 193 to 208 and the
    // infinity points 43 to 58. A running sum cannot simply subtract such a value when it leaves
    // the window: infinity minus infinity is NaN, and NaN stays for good.
    ASSERT_TRUE(SmoothTrace(y, 20)); // W = 16, h = 8
    const std::vector<double> ref = NaiveSmooth(x, 20);
    for (size_t p = 0; p < x.size(); ++p) {
        // NaN is not equal to itself, so these points need a test of their own.
        if (std::isnan(ref[p]))
            EXPECT_TRUE(std::isnan(y[p])) << p;
        else
            EXPECT_EQ(y[p], ref[p]) << p;
    }
    EXPECT_EQ(y[100], 1.0);
    EXPECT_EQ(y[50], INFINITY);
    EXPECT_TRUE(std::isnan(y[200]));
}

// ---- resampling ---------------------------------------------------------------------------

TEST(ResampleBlock, StretchesLinearlyInTheIndex) {
    // The chosen values are spread over the whole block in place. Three values from index 1 over
    // five points advance by (3 − 1)/(5 − 1) = 0.5, so point 1 reads index 1.5, halfway between 1
    // − j and 2 + 4j, which is 1.5 + 1.5j. A refused range leaves the block as it was.
    const TComplexArray block = {Cmplx(0, 0), Cmplx(1, -1), Cmplx(2, 4), Cmplx(6, 0), Cmplx(9, 9)};
    struct Case {
        const char* what;
        int first, count;
        bool done;
        TComplexArray expected;
    } cases[] = {
        {"one value", 3, 1, true, TComplexArray(5, Cmplx(6, 0))},
        {"the whole block", 0, 5, true, block},
        {"three over five",
         1,
         3,
         true,
         {Cmplx(1, -1), Cmplx(1.5, 1.5), Cmplx(2, 4), Cmplx(4, 2), Cmplx(6, 0)}},
        {"first negative", -1, 3, false, block},
        {"no values", 0, 0, false, block},
        {"past the end", 3, 3, false, block},
    };
    for (const Case& c : cases) {
        TComplexArray b = block;
        EXPECT_EQ(ResampleBlock(b, c.first, c.count), c.done) << c.what;
        for (size_t i = 0; i < b.size(); ++i)
            EXPECT_LT(Diff(b[i], c.expected[i]), 1e-15) << c.what << " point " << i;
    }
    // With one point and one value both count − 1 and size − 1 are zero, so the step cannot come
    // from a plain division.
    TComplexArray one = {Cmplx(4, 2)};
    EXPECT_TRUE(ResampleBlock(one, 0, 1));
    EXPECT_EQ(one[0], Cmplx(4, 2));
}

} // namespace
