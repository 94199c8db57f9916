// One AD9850/AD9851 load of both synthesizers (83 port writes) through the program's port layer
// into the simulated port's model, loaded in-process: the program's own cost of a sweep step
// on the parallel port. Aim: at most 20 us (each ppdev call adds 1-3 us on real hardware).

#include "core/instrument_settings.h"
#include "engine/parallel_port_dds.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

#ifndef ZELK_PORT_SIM_LIBRARY
#define ZELK_PORT_SIM_LIBRARY "zelk_port_sim.so"
#endif

namespace {

void BM_LoadDDSWords40(benchmark::State& state) {
    setenv("ZELK_SIM_PORT", ZELK_PORT_SIM_LIBRARY, 1);
    setenv("ZELK_SIM_PORT_DDS1", "AD9851", 1);
    setenv("ZELK_SIM_PORT_DDS2", "AD9851", 1);
    core::InstrumentSettings& s = core::instrumentSettings();
    s.ControlMode = 0;
    s.LPTBaseAddress = 0x378;
    s.DDS1Type = s.DDS2Type = core::AD9851;
    s.DDS1Clock = s.DDS2Clock = 180e6;
    s.DDS1Mult = s.DDS2Mult = 1;
    s.HWClockFactor = 1;
    engine::ResetPortDriver();
    if (!engine::PortDriverStarted()) {
        state.SkipWithError("the simulated port could not be opened");
        return;
    }
    engine::ParallelPortDDSState& d = engine::parallelPortDDS();
    double f = 1e6;
    for (auto _ : state) {
        d.LOFreqToSet = f + 10e3;
        d.TXFreqToSet = f;
        engine::LoadDDSWords40();
        f += 1.0;
    }
    engine::ResetPortDriver();
}
BENCHMARK(BM_LoadDDSWords40)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
