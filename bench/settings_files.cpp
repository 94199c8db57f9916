// Loading and saving "ZELK.ini": the real loader (keys in writer order), the bare key search
// in writer order and in a scrambled order, and the writer. Loading and saving "ZKCommon.ini"
// with every module's keys bound: the file in writer order and scrambled, the text the writer
// builds, and the file replace (which waits for the disk) apart.
#include "bench/widgets_benchmark_main.h"
#include "core/common_settings.h"
#include "core/instrument_settings.h"
#include "app/main_window_settings.h"
#include "core/settings_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// ---- ZKCommon.ini -------------------------------------------------------------------------

// A program folder with the common settings file as the program writes it.
const std::string& CommonFolder() {
    static const std::string folder = [] {
        const auto dir = std::filesystem::temp_directory_path() / "zelk-bench-common";
        std::filesystem::create_directories(dir);
        setenv("ZELK_HOME", dir.c_str(), 1);
        core::printSettings().PMSize = 9;
        core::RegisterCommonSettings();
        core::SaveCommonSettings();
        return dir.string() + "/";
    }();
    return folder;
}

void BM_LoadCommonSettings(benchmark::State& state) {
    CommonFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize(core::LoadCommonSettings());
}
BENCHMARK(BM_LoadCommonSettings)->Unit(benchmark::kMillisecond);

void BM_LoadCommonSettingsScrambled(benchmark::State& state) {
    std::string text;
    {
        std::ifstream in(CommonFolder() + core::kCommonSettingsFileName, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line + "\n");
        std::shuffle(lines.begin(), lines.end(), std::mt19937(12345));
        for (const std::string& l : lines)
            text += l;
    }
    for (auto _ : state)
        core::LoadCommonSettingsText(text);
}
BENCHMARK(BM_LoadCommonSettingsScrambled)->Unit(benchmark::kMillisecond);

void BM_CommonSettingsText(benchmark::State& state) {
    CommonFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize(core::commonSettings().Text());
}
BENCHMARK(BM_CommonSettingsText)->Unit(benchmark::kMillisecond);

// The replace alone: a temporary file written, flushed to the disk and renamed.
void BM_ReplaceCommonSettingsFile(benchmark::State& state) {
    const std::string path = CommonFolder() + core::kCommonSettingsFileName;
    const std::string text = core::commonSettings().Text();
    for (auto _ : state)
        core::ReplaceFileContent(path, text);
}
BENCHMARK(BM_ReplaceCommonSettingsFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithWidgets(argc, argv);
}
