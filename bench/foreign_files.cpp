// Reading the data-file import's binary measurement files and foreign csv files of 65,000
// points: from the bytes or the text into the reader's arrays (the program's placement is not
// timed). The two-port binary file holds four values per point; writing the same file is
// timed beside it.

#include "files/binary_files.h"
#include "files/csv_import.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

constexpr int kPoints = 65000;

files::BinaryFile TwoPortFile() {
    files::BinaryFile f;
    f.Kind = files::kBinaryTwoPortKind;
    f.N = kPoints;
    f.Start = 1e6;
    f.Stop = 1.3e9;
    for (int i = 0; i < 4 * kPoints; ++i)
        f.Data.push_back(
            {static_cast<float>(std::cos(1e-3 * i)), static_cast<float>(std::sin(1e-3 * i))});
    return f;
}

const std::string& BinaryBytes() {
    static const std::string bytes = files::BinaryFileBytes(TwoPortFile());
    return bytes;
}

const std::string& CsvText() {
    static const std::string text = [] {
        std::string t = "\"frequency\";\"re\";\"im\"\r\n";
        for (int i = 0; i < kPoints; ++i)
            t += std::to_string(1000000 + 20000 * i) + ";" + std::to_string(0.5 - 1e-6 * i) + ";" +
                 std::to_string(-0.25 + 1e-6 * i) + "\r\n";
        return t;
    }();
    return text;
}

void BM_ReadBinaryTwoPort(benchmark::State& state) {
    const std::string& bytes = BinaryBytes();
    for (auto _ : state) {
        const files::BinaryRead r = files::ReadBinaryBytes(bytes, kPoints);
        benchmark::DoNotOptimize(r.File.Data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadBinaryTwoPort)->Unit(benchmark::kMillisecond);

void BM_WriteBinaryTwoPort(benchmark::State& state) {
    const files::BinaryFile f = TwoPortFile();
    for (auto _ : state) {
        const std::string bytes = files::BinaryFileBytes(f);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_WriteBinaryTwoPort)->Unit(benchmark::kMillisecond);

void BM_ReadCsvSemicolon(benchmark::State& state) {
    const std::string& text = CsvText();
    for (auto _ : state) {
        const files::CsvRead r = files::ReadCsvText(text, kPoints);
        benchmark::DoNotOptimize(r.Values.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadCsvSemicolon)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
