// The frequency meter's reading: the mean phase step of a zero-span sweep of 65,000 points
// (the longest sweep), with noise on every point. Aim: under 3 ms a reading.

#include "engine/frequency_meter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

void BM_PhaseSlopeFrequency(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<core::TComplex> d(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p) {
        const double phi = 2 * std::numbers::pi * 0.0123 * p + 1e-3 * std::sin(7.1 * p);
        d[static_cast<size_t>(p)] = core::TComplex{0.8 * std::cos(phi), 0.8 * std::sin(phi)};
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::PhaseSlopeFrequency(d.data(), n, 10, 0.001));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PhaseSlopeFrequency)->Arg(65000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
