// The calibration browser reads the header of every file in a folder: a 65,000-point file with
// every standard of both paths, without and with two LLC standards over the whole grid (whose
// values stand before the header's end and are passed over).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "calibration/cal_file.h"

namespace {

constexpr int kPoints = 65000;

std::string WriteFixture(int llcStandards) {
    calibration::CalFileRecord r;
    r.InstrumentKind = 2;
    r.NPoints = kPoints;
    r.FStart = 1e6;
    r.FStop = 1.3e9;
    r.Comment = "bench";
    r.LLCStandards.resize(static_cast<size_t>(llcStandards));
    for (auto& k : r.CalLLC)
        k.assign(static_cast<size_t>(llcStandards), core::TComplexArray(kPoints, {0.5, -0.25}));
    for (calibration::CalFilePath& p : r.Paths)
        p.Measured = p.Active = 63;
    const std::string name = (std::filesystem::temp_directory_path() /
                              ("zelk_bench_header_" + std::to_string(llcStandards) + ".cal"))
                                 .string();
    std::ofstream(name, std::ios::binary) << calibration::FormatCalFile(r);
    return name;
}

void BM_ReadCalFileHeader(benchmark::State& state) {
    const std::string name = WriteFixture(static_cast<int>(state.range(0)));
    calibration::TCalInfo info;
    for (auto _ : state) {
        calibration::ReadCalFileHeader(name, info);
        if (!info.Valid) state.SkipWithError("header not read");
        benchmark::DoNotOptimize(info);
    }
    std::remove(name.c_str());
}
BENCHMARK(BM_ReadCalFileHeader)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
