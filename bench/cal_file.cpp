// Calibration files of a 65,000-point sweep with every standard of both paths: writing the
// format-6 text and parsing it back (about 1.6 million reals each way).

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "calibration/cal_file.h"

namespace {

// Fills one calibration record completely, then times turning it into text and parsing that text
// as two separate benchmarks. The read side formats its text once before the loop, so only parsing
// is measured, and it parses into the same record each round.
constexpr int kPoints = 65000;

calibration::CalFileRecord FullRecord() {
    calibration::CalFileRecord r;
    r.InstrumentKind = 2;
    r.NPoints = kPoints;
    r.FStart = 1e6;
    r.FStop = 1.3e9;
    r.ModelWord = 1;
    r.CalExtModelExpr = {"1", "-1", "0"};
    // The real and imaginary parts turn at different rates, so the numbers vary from point to
    // point; index 0 with amplitude 0.9 gives (0.9, 0).
    auto wave = [](double a) {
        core::TComplexArray v(kPoints);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = {a * std::cos(i * 1e-3), a * std::sin(i * 1.3e-3)};
        return v;
    };
    for (calibration::CalFilePath& p : r.Paths) {
        p.Measured = p.Active = 63;
        p.Isolation = wave(1e-4);
        p.Thru = wave(0.9);
        p.ThruMatch = wave(0.05);
        p.Open = wave(0.99);
        p.Short = wave(-0.98);
        p.Load = wave(0.01);
    }
    r.FreqList.resize(kPoints);
    for (int i = 0; i < kPoints; ++i)
        r.FreqList[static_cast<size_t>(i)] = 1e6 + i * 2e4;
    return r;
}

void BM_WriteCalFile(benchmark::State& state) {
    const calibration::CalFileRecord r = FullRecord();
    for (auto _ : state)
        benchmark::DoNotOptimize(calibration::FormatCalFile(r));
}
BENCHMARK(BM_WriteCalFile)->Unit(benchmark::kMillisecond);

void BM_ReadCalFile(benchmark::State& state) {
    const std::string text = calibration::FormatCalFile(FullRecord());
    calibration::CalFileRecord back;
    std::string error;
    for (auto _ : state) {
        // SkipWithError() does not leave the loop body: the rest of this round still runs, then
        // the loop ends and the benchmark is reported as failed.
        if (!calibration::ParseCalFile(text, "bench.cal", kPoints, back, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_ReadCalFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
