// Number texts of data files: the 23-character plain real, "%e" and the general text.

#include "core/number_format.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace core;

// Mixed signs and magnitudes from 1e-9 to 1e9, with an exact zero at i = 0. The remainder is cast
// before 9 is subtracted, as the unsigned type would wrap for remainders below 9.
std::vector<double> Values() {
    std::vector<double> v(1000);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = std::sin(0.37 * static_cast<double>(i)) *
               std::pow(10.0, static_cast<double>(i % 19) - 9);
    return v;
}

template <std::string (*Fn)(double)> void BM_Text(benchmark::State& state) {
    const std::vector<double> v = Values();
    for (auto _ : state)
        for (double x : v)
            benchmark::DoNotOptimize(Fn(x));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}

// E and F give their formatters the plain double-to-string signature that the template parameter
// of BM_Text demands.
std::string E(double x) {
    return FormatE(x);
}
std::string F(double x) {
    return FormatFixed(x, 7);
}

BENCHMARK(BM_Text<PlainReal>);
BENCHMARK(BM_Text<E>);
BENCHMARK(BM_Text<FloatToStr>);
BENCHMARK(BM_Text<F>);

} // namespace

BENCHMARK_MAIN();
