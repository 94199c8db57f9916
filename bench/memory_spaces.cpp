// Saving and retrieving "MemorySpaces.dat" at 65,000 points with every plot data space full
// (about 61 MB): the whole program path, serialising with the temporary file and its rename,
// and reading with the checks and the take-over into the arrays. Aim: at most 0.2 s each.

#include "files/memory_spaces.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kPoints = 65000;

// A private program folder with the arrays at 65,000 points.
void Prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    const auto dir = std::filesystem::temp_directory_path() / "zelk_bench_memory_spaces";
    std::filesystem::create_directories(dir);
    setenv("ZELK_HOME", (dir.string() + "/").c_str(), 1);
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = kPoints;
    engine::AllocateSweepArrays();
    double v = 0;
    for (core::TComplex& c : m.DataSpaces)
        c = {v += 1e-3, -v};
    for (size_t k = 0; k < 4; ++k) {
        m.PlotSpaces[k].resize(kPoints);
        for (size_t i = 0; i < m.PlotSpaces[k].size(); ++i)
            m.PlotSpaces[k][i] = {1e6 + static_cast<double>(i), {v, -v}};
    }
}

void BM_SaveMemorySpaces(benchmark::State& state) {
    Prepare();
    for (auto _ : state)
        files::SaveMemorySpaces();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(
                                                     std::string(std::getenv("ZELK_HOME")) +
                                                     files::kMemorySpacesFileName)));
}
BENCHMARK(BM_SaveMemorySpaces)->Unit(benchmark::kMillisecond);

void BM_RetrieveMemorySpaces(benchmark::State& state) {
    Prepare();
    files::SaveMemorySpaces();
    for (auto _ : state)
        files::RetrieveMemorySpaces();
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_RetrieveMemorySpaces)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
