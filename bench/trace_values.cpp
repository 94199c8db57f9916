// Trace values of a full display: six enabled traces of 65,000 points each, computed from
// their data-space blocks as every paint does.

#include "display/trace_values.h"
#include "display/trace_model.h"
#include "engine/measurement_data.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Prepares the shared measurement for n points, at least 2 because of the division by n - 1. Eight
// blocks get curves and the others stay zero.
void FillMeasurement(int n) {
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = n;
    m.FStart = 1e6;
    m.FStop = 1e9;
    m.Freq.resize(static_cast<size_t>(n));
    m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks) * n, core::TComplex{});
    for (int i = 0; i < n; ++i) {
        const double f = m.FStart + (m.FStop - m.FStart) * i / (n - 1);
        m.Freq[static_cast<size_t>(i)] = f;
        for (int b = 0; b < 8; ++b) {
            // Stays above zero in each block (0.15 at the least), so logarithms and ratios of the
            // magnitude have a usable input.
            const double mag = 0.2 + 0.1 * b + 0.05 * std::sin(1e-7 * f);
            const double phi = -2 * 3.141592653589793 * f * (1 + b) * 1e-9;
            m.DataSpaces[static_cast<size_t>(b) * n + i] =
                core::Cmplx(mag * std::cos(phi), mag * std::sin(phi));
        }
    }
    // Follows the assignment of NPoints and the data arrays, and comes before any trace is
    // calculated.
    display::SetTraceBufferLengths();
}

// All enabled traces, one set of display types per run.
void BM_AllTraces(benchmark::State& state, std::array<int, 6> types, std::array<int, 6> sources) {
    const int n = static_cast<int>(state.range(0));
    FillMeasurement(n);
    display::TraceSettings& s = display::traces();
    // Both captured set-ups begin from the same initial settings, whichever ran before.
    s = display::InitialTraceSettings();
    for (int t = 1; t <= display::kTraceCount; ++t) {
        s.TraceEnabled[t] = true;
        // The trace number starts at 1 and the arrays at 0. Each array holds six entries, so
        // kTraceCount may not exceed six.
        s.DisplayType[t] = types[static_cast<size_t>(t - 1)];
        s.TraceType[t] = sources[static_cast<size_t>(t - 1)];
    }
    for (auto _ : state) {
        for (int t = 1; t <= display::kTraceCount; ++t) {
            // True for no trace here, since the loop above enabled them all; the item count below
            // relies on that.
            if (!s.TraceEnabled[t]) continue;
            display::CalcTraceValues(t);
            // The buffer is reached without a trace number, so it is marked as used after each
            // trace, before the next calculation starts.
            benchmark::DoNotOptimize(display::traceBuffers().TraceValues.data());
        }
        benchmark::ClobberMemory();
    }
    // One pass counts every trace: with six traces and 65000 points that is 390000 items, so the
    // rate reads as trace points per second.
    state.SetItemsProcessed(state.iterations() * display::kTraceCount * n);
}

// The initial trace set-up: dB, Smith, VSWR, real, imaginary, magnitude.
BENCHMARK_CAPTURE(BM_AllTraces, initial_types, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5})
    ->Arg(65000)
    ->Unit(benchmark::kMillisecond);
// Phase-based and impedance types, two derived sources.
BENCHMARK_CAPTURE(BM_AllTraces, phase_and_impedance, {7, 9, 12, 13, 20, 6}, {0, 1, 8, 10, 11, 4})
    ->Arg(65000)
    ->Unit(benchmark::kMillisecond);

void BM_RadarDB(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    FillMeasurement(n);
    // Only the initial settings are needed: the loop passes each trace number directly and does
    // not look at TraceEnabled.
    display::traces() = display::InitialTraceSettings();
    for (auto _ : state) {
        for (int t = 1; t <= display::kTraceCount; ++t) {
            display::CalcRadarDBPoints(t);
            benchmark::DoNotOptimize(display::traceBuffers().TraceBufA.data());
        }
    }
    // Counted as in the other benchmark, points times traces, so the two rates can be compared.
    state.SetItemsProcessed(state.iterations() * display::kTraceCount * n);
}
BENCHMARK(BM_RadarDB)->Arg(65000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
