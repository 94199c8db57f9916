// Reading a 65,000-point two-port Touchstone file as the program writes it (RI, and MA and DB
// beside): from the file into the reader's frequency and value arrays (the files: see
// bench/s2p_bench_file.h).

#include "bench/s2p_bench_file.h"
#include "files/touchstone_reader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kPoints = benchfiles::kS2PPoints;

const std::string& File(int format) {
    return benchfiles::S2PFile(format);
}

void BM_ReadS2P(benchmark::State& state) {
    const std::string& name = File(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const files::TouchstoneRead r = files::ReadTouchstoneFile(name, 2, kPoints);
        if (r.PointCount != kPoints) state.SkipWithError("file not read whole");
        benchmark::DoNotOptimize(r.Values.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ReadS2P)
    ->Arg(files::tfRI)
    ->Arg(files::tfMA)
    ->Arg(files::tfDB)
    ->ArgName("format")
    ->Unit(benchmark::kMillisecond);

// The text alone, without the file: the reader's own share.
void BM_ReadS2PText(benchmark::State& state) {
    const std::string& name = File(files::tfRI);
    std::string text;
    {
        std::FILE* f = std::fopen(name.c_str(), "rb");
        char buf[1 << 16];
        size_t n;
        while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        if (f) std::fclose(f);
    }
    for (auto _ : state) {
        const files::TouchstoneRead r = files::ReadTouchstone(text, 2, kPoints);
        benchmark::DoNotOptimize(r.Values.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadS2PText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
