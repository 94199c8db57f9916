// The per-point primitives: complex product and quotient, and the clamped rounding of pixel
// coordinates, over arrays of the size of a long sweep.

#include "core/complex.h"
#include "core/rounding.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace core;

// The real part swings between -scale and scale, the imaginary part by the same amount around 0.1;
// with scale 0.7 the first point is (0.7, 0.1).
TComplexArray Points(size_t n, double scale) {
    TComplexArray a(n);
    for (size_t i = 0; i < n; ++i)
        a[i] = Cmplx(scale * std::cos(0.01 * static_cast<double>(i)),
                     scale * std::sin(0.013 * static_cast<double>(i)) + 0.1);
    return a;
}

void BM_CMul(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const TComplexArray a = Points(n, 1.5), b = Points(n, 0.7);
    // The result array is sized before the loop, so the timing holds no allocation.
    TComplexArray r(n);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i)
            CMul(a[i], b[i], r[i]);
        // Handing out the pointer and then clobbering memory makes the stored results count as
        // used; without the pair the compiler could drop the inner loop.
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CMul)->Arg(10000);

void BM_CDiv(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    // No divisor in b is zero: the cosine of a double does not come out as exactly 0, so the real
    // part always differs from zero.
    const TComplexArray a = Points(n, 1.5), b = Points(n, 0.7);
    TComplexArray r(n);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i)
            CDiv(a[i], b[i], r[i]);
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CDiv)->Arg(10000);

void BM_SafeRound(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    TFloatArray x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = 400 * std::sin(0.001 * static_cast<double>(i)) + 300.5;
    TIntegerArray r(n);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i)
            r[i] = SafeRound(x[i]);
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SafeRound)->Arg(10000);

void BM_ClampCoord(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    TFloatArray x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = 20000 * std::sin(0.001 * static_cast<double>(i));
    TIntegerArray r(n);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i)
            r[i] = ClampCoord(x[i]);
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ClampCoord)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
