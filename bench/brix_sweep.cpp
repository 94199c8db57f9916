// One mode-0 tick of a Brix sweep over the parallel port: two pipelined measuring steps (read
// the ready conversion while loading the next frequency and phase), against the Brix model in
// process with conversions that end at once, so the time is the program's own (goal: at most
// 100 us per tick, beside the settling time the hardware asks for).

#include "core/brix_settings.h"
#include "engine/brix_port_driver.h"
#include "platform/perf_counter.h"
#include "sim/brix_sim_model.h"

#include <benchmark/benchmark.h>

namespace {

sim::BrixModel* gModel = nullptr;

void Write(uint16_t port, uint8_t value) {
    if ((port & 3) == 0) gModel->WriteData(value, platform::QueryPerformanceCounter());
}

uint8_t Read(uint16_t port) {
    return (port & 3) == 1 ? gModel->ReadStatus(platform::QueryPerformanceCounter()) : 0;
}

void BM_BrixMode0Tick(benchmark::State& state) {
    sim::BrixModelConfig config;
    std::string error;
    sim::LoadDeviceUnderTest("thru", config.Device, error);
    config.TimeScale = 0;
    sim::BrixModel model(config);
    gModel = &model;
    const engine::BrixPortIO io{Write, Read};
    engine::SetBrixPortIO(&io);
    core::brixSettings().VNAMinTime = 0;
    engine::brixDriver().BrixDetectorMask = 3;
    engine::brixDriver().BrixADCBits = 24;
    engine::BrixResetDDS();
    engine::BrixWriteDDS(0, 0, 1e6, 1e6);
    engine::BrixStartADCs();
    double f = 1e6;
    int32_t a = 0, b = 0;
    for (auto _ : state) {
        f = f < 100e6 ? f + 0.5e6 : 1e6;
        engine::BrixMeasureAndTune(0, 0, true, f, a, b);
        engine::BrixMeasureAndTune(64, 0, true, f, a, b);
        benchmark::DoNotOptimize(a);
        if (model.Conversions().size() > 100000) {
            state.PauseTiming();
            model.ClearLog();
            state.ResumeTiming();
        }
    }
    engine::SetBrixPortIO(nullptr);
    gModel = nullptr;
}
BENCHMARK(BM_BrixMode0Tick);

} // namespace

BENCHMARK_MAIN();
