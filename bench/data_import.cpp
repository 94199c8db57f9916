// Importing a 65,000-point two-port Touchstone file into the program: the whole import (read,
// grid decision, takeover of the grid, both two-port buffers, CalibratedS and the data-space
// blocks) beside the reader alone on the same file. The import should take at most about twice
// the reader's time.

#include "bench/s2p_bench_file.h"
#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "files/services.h"
#include "files/touchstone_reader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kPoints = benchfiles::kS2PPoints;

// A program state without windows: the own instrument (65,000 points allowed) and a short
// linear sweep. The first import takes the file's grid over (every per-point array of the
// program grows to 65,000 points); it runs before the timing, which then holds the imports
// onto a grid of the file's size.
void PrepareProgram() {
    core::instrumentSettings().InstrumentKind = 2;
    engine::MeasurementData& m = engine::measurement();
    m.SweepType = 1;
    m.NPoints = 11;
    m.FStart = 1e6;
    m.FStop = 60e6;
    engine::AllocateSweepArrays();
}

void BM_ImportS2P(benchmark::State& state) {
    const std::string& name = benchfiles::S2PFile(files::tfRI);
    core::ScriptedPrompt prompt;
    core::Prompt* previous = core::SetPrompt(&prompt);
    PrepareProgram();
    files::ImportDataFile(2, 0, name);
    for (auto _ : state) {
        if (!files::ImportDataFile(2, 0, name)) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(engine::measurement().DataSpaces.data());
    }
    if (engine::measurement().NPoints != kPoints || !engine::measurement().S2PBufferValid)
        state.SkipWithError("file not imported whole");
    core::SetPrompt(previous);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ImportS2P)->Unit(benchmark::kMillisecond);

// The reader alone on the same file: the yardstick of the import.
void BM_ReadS2PFile(benchmark::State& state) {
    const std::string& name = benchfiles::S2PFile(files::tfRI);
    for (auto _ : state) {
        const files::TouchstoneRead r = files::ReadTouchstoneFile(name, 2, kPoints);
        if (r.PointCount != kPoints) state.SkipWithError("file not read whole");
        benchmark::DoNotOptimize(r.Values.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ReadS2PFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
