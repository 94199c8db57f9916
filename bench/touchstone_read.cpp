// Reading a 65,000-point two-port Touchstone file as the program writes it (RI, and MA and DB
// beside): from the file into the reader's frequency and value arrays. The files go to
// $ZELK_BENCH_DIR when set (bench/touchstone_read_vs_skrf.py times scikit-rf on the same
// files), else to the temporary folder, and stay there.

#include "files/touchstone_reader.h"
#include "files/touchstone_writer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 65000;

std::string Folder() {
    const char* dir = std::getenv("ZELK_BENCH_DIR");
    return (dir && *dir) ? std::string(dir) + "/"
                         : std::filesystem::temp_directory_path().string() + "/";
}

// The file of a format, written on first use.
const std::string& File(int format) {
    static std::string names[3];
    std::string& name = names[format];
    if (!name.empty()) return name;
    static const char* kNames[3] = {"zelk_bench_ri.s2p", "zelk_bench_ma.s2p", "zelk_bench_db.s2p"};
    name = Folder() + kNames[format];
    std::vector<double> freq;
    std::vector<std::vector<core::TComplex>> cols(4);
    for (int i = 0; i < kPoints; ++i) {
        const double f = 1e6 + (1.3e9 - 1e6) * i / (kPoints - 1);
        freq.push_back(f);
        for (int k = 0; k < 4; ++k) {
            const double mag = 0.1 + 0.2 * k + 0.05 * std::sin(1e-7 * f);
            const double phi = -2 * 3.141592653589793 * f * (1 + k) * 1e-9;
            cols[static_cast<size_t>(k)].push_back({mag * std::cos(phi), mag * std::sin(phi)});
        }
    }
    files::TouchstoneLayout l;
    l.Ports = files::TouchstonePorts::Two;
    l.Format = format;
    l.UnitInCapitals = true;
    files::TouchstoneData d{freq, {}};
    for (const auto& c : cols)
        d.Columns.push_back(c);
    files::WriteTouchstoneFile(name, l, d);
    return name;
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
