// The expression language on the road of a custom trace: compile once, evaluate per point.
// Goals: S21*S12/S11 over 65,000 points (values refreshed per point) under 3 ms; a 30-token
// expression with functions over 65,000 points under 40 ms; compiling it under 20 µs.

#include "core/complex_parser.h"
#include "core/parser_values.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace core;

constexpr int kPoints = 65000;

const char* const kSimple = "S21*S12/S11";
const char* const kWithFunctions = "DB(S21*CONJ(S11)/(1-S22^2))+ARG(Z(S11))/PI*180-LN(ABS(S12))";

// Four S-parameter blocks of a sweep, point p of block b at b * kPoints + p.
std::vector<TComplex> SweepBlocks() {
    std::vector<TComplex> d(4 * static_cast<size_t>(kPoints));
    for (int b = 0; b < 4; ++b)
        for (int i = 0; i < kPoints; ++i) {
            const double mag = 0.2 + 0.15 * b + 0.05 * std::sin(1e-3 * i);
            const double phi = -0.01 * (1 + b) * i;
            d[static_cast<size_t>(b) * kPoints + i] =
                Cmplx(mag * std::cos(phi), mag * std::sin(phi));
        }
    return d;
}

void EvaluateOverSweep(benchmark::State& state, const char* text) {
    MainParserData m = CreateMainParser({});
    TComplexParser& p = m.Parser;
    p.Expression = text;
    if (!p.Compile(0)) {
        state.SkipWithError(p.GetErrorMessage().c_str());
        return;
    }
    const std::vector<TComplex> blocks = SweepBlocks();
    std::vector<TComplex> values = InitialParserValues();
    std::vector<TComplex> out(kPoints);
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i) {
            for (int b = 0; b < 4; ++b) // S21, S11, S12, S22
                values[static_cast<size_t>(kPvS + 1 + b)] =
                    blocks[static_cast<size_t>(b) * kPoints + i];
            p.TryEvaluate(0, values, out[static_cast<size_t>(i)]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

BENCHMARK_CAPTURE(EvaluateOverSweep, simple, kSimple)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EvaluateOverSweep, with_functions, kWithFunctions)->Unit(benchmark::kMillisecond);

void CompileExpression(benchmark::State& state) {
    MainParserData m = CreateMainParser({});
    TComplexParser& p = m.Parser;
    p.Expression = kWithFunctions;
    for (auto _ : state)
        benchmark::DoNotOptimize(p.Compile(0));
}
BENCHMARK(CompileExpression)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
