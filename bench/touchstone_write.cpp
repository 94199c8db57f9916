// Writing a 65,000-point two-port file: the text of every layout's hot path (four values per
// point in real-imaginary and magnitude-angle form), and the whole file with its rename.

#include "files/touchstone_writer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 65000;

struct TwoPortData {
    std::vector<double> freq;
    std::vector<std::vector<core::TComplex>> cols;
    // Columns are appended in the order of cols, so column k of the generated data stays column k
    // of the file data.
    files::TouchstoneData view() const {
        files::TouchstoneData d{freq, {}};
        for (const auto& c : cols)
            d.Columns.push_back(c);
        return d;
    }
};

const TwoPortData& Data() {
    // Generated on the first call and kept until the program ends, so both benchmarks use the same
    // points. Each fetches them before its timed loop, which keeps the generation out of the time.
    static const TwoPortData data = [] {
        TwoPortData d;
        d.cols.resize(4);
        for (int i = 0; i < kPoints; ++i) {
            const double f = 1e6 + (1.3e9 - 1e6) * i / (kPoints - 1);
            d.freq.push_back(f);
            for (int k = 0; k < 4; ++k) {
                // Column 0 moves between 0.05 and 0.15, column 3 between 0.65 and 0.75.
                const double mag = 0.1 + 0.2 * k + 0.05 * std::sin(1e-7 * f);
                // A delay of 1 + k nanoseconds; at 1.3 GHz column 3 has turned 5.2 times, so the
                // signs and angles to be printed keep changing.
                const double phi = -2 * 3.141592653589793 * f * (1 + k) * 1e-9;
                d.cols[static_cast<size_t>(k)].push_back(
                    {mag * std::cos(phi), mag * std::sin(phi)});
            }
        }
        return d;
    }();
    return data;
}

files::TouchstoneLayout TwoPort(int format) {
    files::TouchstoneLayout l;
    l.Ports = files::TouchstonePorts::Two;
    l.Format = format;
    l.UnitInCapitals = true;
    return l;
}

void BM_S2PText(benchmark::State& state) {
    const auto d = Data().view();
    const auto layout = TwoPort(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The string is created and freed within each pass, so its allocation is part of the
        // measured time.
        std::string text = files::TouchstoneText(layout, d);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_S2PText)->Arg(files::tfRI)->Arg(files::tfMA)->Unit(benchmark::kMillisecond);

void BM_S2PFile(benchmark::State& state) {
    const auto d = Data().view();
    const auto layout = TwoPort(files::tfRI);
    // One fixed name, so each pass after the first writes over an existing file; it is removed
    // once the loop ends.
    const std::string name =
        (std::filesystem::temp_directory_path() / "zelk_bench_touchstone.s2p").string();
    for (auto _ : state)
        files::WriteTouchstoneFile(name, layout, d);
    std::remove(name.c_str());
    // Counts points, not files: each pass adds 65000 items.
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_S2PFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
