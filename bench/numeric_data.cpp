// The trace routines that run after every sweep and at every redraw: the moving average of a
// displayed trace at the instrument's largest point count, and the Hilbert transform of a
// linear and of a logarithmic sweep of that size (convolution sums) and of a listed sweep
// (direct sum over threads). Goals: SmoothTrace under 1 ms; the 65,000-point transforms under
// 50 ms each; the 10,000-point listed transform under 1 s.

#include "core/numeric_data.h"
#include "engine/sweep_grid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kPoints = 65000;
constexpr int kListedPoints = 10000;

std::vector<double> Grid(int sweepType, double fStart, double fStop, int n) {
    std::vector<double> f(static_cast<size_t>(n));
    engine::GridFrequencies(f, sweepType, fStart, fStop, {});
    return f;
}

// A resonance: the values a filter measurement gives.
core::TComplexArray Trace(const std::vector<double>& f) {
    core::TComplexArray d(f.size());
    const double f0 = f[f.size() / 3], q = 0.01 * f0;
    for (size_t k = 0; k < f.size(); ++k) {
        const double x = (f[k] - f0) / q;
        d[k] = core::Cmplx(1 / (1 + x * x), -x / (1 + x * x));
    }
    return d;
}

void Transform(benchmark::State& state, const std::vector<double>& f) {
    const core::TComplexArray data = Trace(f);
    core::TComplexArray out;
    for (auto _ : state) {
        core::HilbertTransform(f, data, out);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_SmoothTrace(benchmark::State& state) {
    std::vector<double> values(kPoints);
    for (int i = 0; i < kPoints; ++i)
        values[static_cast<size_t>(i)] = std::sin(0.001 * i) + 1e-3 * (i % 17);
    std::vector<double> data;
    for (auto _ : state) {
        data = values;
        core::SmoothTrace(data, 70);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_SmoothTrace)->Unit(benchmark::kMillisecond);

void BM_HilbertLinear(benchmark::State& state) {
    Transform(state, Grid(1, 100e3, 1.3e9, kPoints));
}
BENCHMARK(BM_HilbertLinear)->Unit(benchmark::kMillisecond);

void BM_HilbertLogarithmic(benchmark::State& state) {
    Transform(state, Grid(2, 1e3, 1.3e9, kPoints));
}
BENCHMARK(BM_HilbertLogarithmic)->Unit(benchmark::kMillisecond);

void BM_HilbertListed(benchmark::State& state) {
    // Two ranges of different steps, as the frequency-list editor makes them.
    std::vector<double> f = Grid(1, 1e6, 10e6, kListedPoints / 2);
    const std::vector<double> g = Grid(1, 10.5e6, 500e6, kListedPoints / 2);
    f.insert(f.end(), g.begin(), g.end());
    Transform(state, f);
}
BENCHMARK(BM_HilbertListed)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
