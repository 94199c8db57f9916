// The full 12-term correction of a 65,000-point sweep (goal: 10 ms or less on one core).

#include <benchmark/benchmark.h>

#include <cmath>

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/error_correction.h"
#include "calibration/error_terms.h"
#include "engine/measurement_data.h"

namespace {

core::TComplex Polar(double mag, double phase) {
    return core::Cmplx(mag * std::cos(phase), mag * std::sin(phase));
}

void PrepareTwoPortCalibration(int n, int model) {
    using namespace calibration;
    cal() = CalibrationData{};
    kit() = CalKit{};
    kit().CalStandardModel = model;
    kit().IdealStandards = model == 1;
    kit().CalTThru = 0.95;
    kit().CalDelThru = 20e-12;
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = n;
    m.Freq.resize(n);
    for (auto& a : m.RawData)
        a.resize(n);
    for (auto& a : m.CalibratedS)
        a.resize(n);
    ResizeCalibrationArrays(cal(), n);
    CalibrationData& c = cal();
    for (int i = 0; i < n; ++i) {
        const double x = 1e-3 * i;
        m.Freq[i] = 1e6 + i * 1e4;
        for (int k : {0, 2}) {
            c.ReflTermA[k][i] = Polar(0.1, x + k);
            c.ReflTermB[k][i] = Polar(0.9, -x);
            c.ReflTermC[k][i] = Polar(0.05, 2 * x);
            c.CalThru[k][i] = Polar(0.8, -3 * x);
            c.CalThruMatch[k][i] = Polar(0.1, x - k);
            c.CalIsolation[k][i] = Polar(1e-4, x);
        }
        for (int s = 0; s < 4; ++s)
            m.RawData[s][i] = Polar(0.3 + 0.1 * s, x * (s + 1));
    }
    c.CalActive[0] = c.CalActive[2] = kCalOnePathSet | kCalIsolationBit;
    SelectCalTermSources(c);
}

void BM_CorrectAllPointsTwoPort(benchmark::State& state) {
    const int n = 65000;
    PrepareTwoPortCalibration(n, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        calibration::CorrectAllPointsTwoPort();
        benchmark::DoNotOptimize(engine::measurement().CalibratedS[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// Argument: the kit model (1 ideal thru, 0 simple model with a delayed thru).
BENCHMARK(BM_CorrectAllPointsTwoPort)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CalcIdealReflectionTerms(benchmark::State& state) {
    const int n = 65000;
    PrepareTwoPortCalibration(n, 1);
    for (auto _ : state) {
        calibration::CalcIdealReflectionTerms();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CalcIdealReflectionTerms)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
