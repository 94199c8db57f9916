// A plug-in analyzer's sweep of the largest size it may deliver, converted in one pass from
// raw waves into reflection and transmission ratios (the sweep-done handler's fetch).
// Goal: under 200 ms for 1,048,576 points.

#include "engine/analyzer_plugin.h"
#include "engine/measurement_data.h"
#include "engine/plugin_management.h"
#include "engine/sweep_grid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// The value the stand-alone progress callback hands back; it is set to n - 1 (1048575 for the
// registered size) before timing starts and does not change during the timed loop.
int progress = 0;
int32_t Progress() {
    return progress;
}

void BM_AnalyzeDLLDevicePointsRawWaves(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = n;
    m.FStart = 1e6;
    m.FStop = 1e9;
    engine::AllocateSweepArrays();

    // The shared plug-in binding keeps only a pointer to this local buffer, so the buffer has to
    // outlive the timed loop.
    std::vector<uint8_t> record(engine::plugin_record::Size, 0);
    namespace rec = engine::plugin_record;
    record[rec::DirectionMode] = 2;
    // The four waves get the numbers 0 to 3, the same as k in the fill loop below.
    engine::WriteRecordInt(record.data(), rec::WaveA, 0);
    engine::WriteRecordInt(record.data(), rec::WaveB, 1);
    engine::WriteRecordInt(record.data(), rec::RefForward, 2);
    engine::WriteRecordInt(record.data(), rec::RefReverse, 3);
    engine::AnalyzerPluginBinding& b = engine::analyzerPlugin();
    b.AnalyzerDLLRecord = record.data();
    b.SweepProgress = &Progress;
    b.Loaded = true;
    progress = n - 1;

    engine::PluginManagement& pm = engine::pluginManagement();
    pm.DLLSweepData.assign(static_cast<size_t>(6) * n, {});
    // Block k starts at k * n. The offset of 1.5 keeps each imaginary part between 0.5 and 2.5, so
    // no wave is zero where a ratio divides by it.
    for (int p = 0; p < n; ++p)
        for (int k = 0; k < 4; ++k)
            pm.DLLSweepData[static_cast<size_t>(k) * n + p] = {std::cos(0.001 * p + k),
                                                               std::sin(0.0013 * p + k) + 1.5};
    pm.DLLHasReflection = true;
    pm.DLLHasTransmission = true;

    for (auto _ : state) {
        // Each pass starts from the same count, whatever the previous one left.
        pm.DLLPointsAnalyzed = 0;
        benchmark::DoNotOptimize(engine::AnalyzeDLLDevicePoints());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The binding outlives this function, so it must let go of the record before the vector is
    // destroyed.
    b.Loaded = false;
    b.SweepProgress = nullptr;
    b.AnalyzerDLLRecord = nullptr;
}
BENCHMARK(BM_AnalyzeDLLDevicePointsRawWaves)->Arg(1048576)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
