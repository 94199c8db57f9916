// The Brix USB sweep's per-reading work: decoding a read-back buffer and building the next
// measuring packet. Every converter reading of a sweep takes one of each (goal: both together
// well under a microsecond, so a 10 000-point sweep of 2 phases spends under 20 ms on them).

#include "engine/brix_usb.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void BM_DecodeReadBack(benchmark::State& state) {
    uint8_t buffer[engine::kBrixReadBufferSize] = {'Y', 0x20, 0, 0, 8, 0x20, 0x01, 0x02, 0x03};
    engine::BrixReadBack r;
    for (auto _ : state) {
        ++buffer[12];
        benchmark::DoNotOptimize(engine::DecodeBrixReadBack(buffer, sizeof buffer, r));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DecodeReadBack);

void BM_BuildPointPacket(benchmark::State& state) {
    engine::BrixPointPacketSettings s;
    s.DetectorMask = 3;
    engine::BrixPacket p{};
    double f = 1e6;
    for (auto _ : state) {
        f += 1e3;
        engine::BuildBrixPointPacket(p, 64, 1, true, f, s);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_BuildPointPacket);

} // namespace

BENCHMARK_MAIN();
