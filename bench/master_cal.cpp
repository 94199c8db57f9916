// Mapping a master calibration of 65,000 points onto a grid of 65,000 points with the ideal
// kit: the interval search, the interpolation of the twelve master arrays and the solving of
// the terms of both master slots (aim: 50 ms at most). Also the search alone on an ascending
// and on an unordered master grid.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/master_cal.h"
#include "engine/measurement_data.h"

namespace {

constexpr int kPoints = 65000;

std::vector<double> LinearGrid(int n, double f0, double f1) {
    std::vector<double> f(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p)
        f[static_cast<size_t>(p)] = f0 + (f1 - f0) * p / (n - 1);
    return f;
}

void PrepareMaster() {
    using namespace calibration;
    cal() = CalibrationData{};
    kit() = CalKit{};
    kit().CalStandardModel = 1;
    kit().IdealStandards = true;
    CalibrationData& c = cal();
    c.MasterCalFreq = LinearGrid(kPoints, 100e3, 1.3e9);
    for (auto* arrays : {&c.MasterOpen, &c.MasterShort, &c.MasterLoad, &c.MasterIsolation,
                         &c.MasterThru, &c.MasterThruMatch})
        for (size_t d = 0; d < 2; ++d) {
            core::TComplexArray& a = (*arrays)[d];
            a.resize(kPoints);
            for (size_t p = 0; p < a.size(); ++p)
                a[p] = {std::cos(1e-4 * p + d), std::sin(1e-4 * p) * 0.5};
        }
    // Distinct open, short and load at every point.
    for (size_t d = 0; d < 2; ++d)
        for (size_t p = 0; p < kPoints; ++p) {
            c.MasterOpen[d][p].Re += 1;
            c.MasterShort[d][p].Re -= 1;
        }
    c.MasterCalActive = {63, 63};
    c.MasterCalMeasured = {63, 63};
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = kPoints;
    m.Freq = LinearGrid(kPoints, 150e3, 1.29e9);
    ResizeCalibrationArrays(c, kPoints);
}

void BM_ApplyMasterCal(benchmark::State& state) {
    PrepareMaster();
    for (auto _ : state) {
        calibration::ApplyMasterCal();
        benchmark::DoNotOptimize(calibration::cal().ReflTermA[3].data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ApplyMasterCal)->Unit(benchmark::kMillisecond);

void BM_MasterCalIntervals(benchmark::State& state) {
    const std::vector<double> master = LinearGrid(kPoints, 100e3, 1.3e9);
    const std::vector<double> grid = LinearGrid(kPoints, 150e3, 1.29e9);
    for (auto _ : state)
        benchmark::DoNotOptimize(calibration::MasterCalIntervals(master, grid));
}
BENCHMARK(BM_MasterCalIntervals)->Unit(benchmark::kMillisecond);
// The plain search over an unordered master grid takes O(N·M); a smaller grid shows its cost.
void BM_MasterCalIntervalsUnordered(benchmark::State& state) {
    std::vector<double> master = LinearGrid(kPoints, 100e3, 1.3e9);
    std::swap(master[1], master[2]);
    const std::vector<double> grid = LinearGrid(1000, 150e3, 1.29e9);
    for (auto _ : state)
        benchmark::DoNotOptimize(calibration::MasterCalIntervals(master, grid));
}
BENCHMARK(BM_MasterCalIntervalsUnordered)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
