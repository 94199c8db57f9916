// The end of a sweep at the instrument's largest point count with averaging on: the whole
// sweep-done handler of a single sweep (masks, calibration label, auto-save copies, averaging,
// outputs, idle display) on a headless main window, and the averaging step alone.

#include "app/form_main.h"
#include "app/sweep_controls.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/program_state.h"
#include "engine/measurement_data.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"

#include "bench/widgets_benchmark_main.h"

#include <QToolButton>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int kPoints = 65000;

void FillDataSpaces() {
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = kPoints;
    m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks) * kPoints, {});
    for (int p = 0; p < kPoints; ++p)
        m.DataSpaces[static_cast<size_t>(p)] = core::TComplex{0.5 + 1e-6 * p, -0.25};
    for (auto& a : m.RawData)
        a.assign(static_cast<size_t>(kPoints), core::TComplex{0.1, 0.2});
}

engine::SweepOutputState AveragingOn() {
    engine::SweepOutputState s;
    s.Average = true;
    s.AverageSource = 0;
    s.AverageTarget = 4;
    s.AutoSave[1] = true; // block 0 -> 7
    return s;
}

void BM_AverageSweep(benchmark::State& state) {
    FillDataSpaces();
    const engine::SweepOutputState s = AveragingOn();
    int count = 0;
    for (auto _ : state) {
        engine::AverageSweep(engine::measurement().DataSpaces, kPoints, s, count);
        benchmark::DoNotOptimize(engine::measurement().DataSpaces.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_AverageSweep)->Unit(benchmark::kMicrosecond);

void BM_SweepDoneSingleSweep(benchmark::State& state) {
    core::instrumentSettings().InstrumentKind = 2;
    core::instrumentSettings().ControlMode = 2;
    core::program().RemoteMode = false;
    FillDataSpaces();
    engine::sweepOutputs() = AveragingOn();
    core::TFormMain form;
    engine::SetSweepWindow(&form);
    for (auto _ : state) {
        // A forward reflection sweep has just ended.
        engine::SweepControl& c = engine::sweepControl();
        c.RemainingMask = c.InitialMask = 1;
        form.SpeedButtonSweep->setChecked(true);
        core::SweepDone(form, 0);
    }
    engine::SetSweepWindow(nullptr);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_SweepDoneSingleSweep)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithWidgets(argc, argv);
}
