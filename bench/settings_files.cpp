// Loading and saving "ZELK.ini": the real loader (keys in writer order), the bare key search
// in writer order and in a scrambled order, and the writer.
#include "core/instrument_settings.h"
#include "core/settings_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

std::string BenchFile() {
    static const std::string path = [] {
        const auto dir = std::filesystem::temp_directory_path() / "zelk-bench-settings";
        std::filesystem::create_directories(dir);
        const std::string p = (dir / "ZELK.ini").string();
        core::InstrumentSettings s;
        core::SaveInstrumentSettings(s, p);
        return p;
    }();
    return path;
}

void ReadKeys(const std::vector<std::string>& keys, benchmark::State& state) {
    const std::string path = BenchFile();
    std::string value;
    for (auto _ : state) {
        core::SettingsReader f;
        core::OpenTextForRead(f, path);
        int found = 0;
        for (const std::string& k : keys)
            found += core::ReadKeyString(f, k, value);
        benchmark::DoNotOptimize(found);
    }
}

void BM_LoadInstrumentSettings(benchmark::State& state) {
    const std::string path = BenchFile();
    for (auto _ : state) {
        core::InstrumentSettings s;
        benchmark::DoNotOptimize(core::LoadInstrumentSettings(s, path));
    }
}
BENCHMARK(BM_LoadInstrumentSettings);

void BM_ReadKeysWriterOrder(benchmark::State& state) {
    ReadKeys(core::InstrumentKeysRead(), state);
}
BENCHMARK(BM_ReadKeysWriterOrder);

void BM_ReadKeysScrambled(benchmark::State& state) {
    std::vector<std::string> keys = core::InstrumentKeysRead();
    std::mt19937 rng(12345);
    std::shuffle(keys.begin(), keys.end(), rng);
    ReadKeys(keys, state);
}
BENCHMARK(BM_ReadKeysScrambled);

void BM_SaveInstrumentSettings(benchmark::State& state) {
    const std::string path = BenchFile();
    core::InstrumentSettings s;
    for (auto _ : state)
        core::SaveInstrumentSettings(s, path);
}
BENCHMARK(BM_SaveInstrumentSettings);

} // namespace

BENCHMARK_MAIN();
