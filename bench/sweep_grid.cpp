// The sweep grid at the instrument's largest point count: a point-count change (every array
// sized anew, frequencies, noise block, segment table) and the preparation of the upload
// (segment table split by the multiplier table, words and records, point-time table).

#include "engine/sweep_grid.h"
#include "core/instrument_settings.h"
#include "core/program_state.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/sweep_upload.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kPoints = 65000;

void SetUpInstrument() {
    core::InstrumentSettings& s = core::instrumentSettings();
    s.ControlMode = 0; // nothing to upload to
    s.DDS1Clock = 12e6;
    s.DDS2Clock = 12e6;
    s.HWClockFactor = 1;
    s.DDSAutoMult = true;
    engine::frequencyPlan().Multipliers = {{0, 1, 1, 2, 0},
                                           {0.1, 4, 5, 3, 1},
                                           {0.2, 6, 7, 4, 3},
                                           {0.3, 8, 9, 5, 4},
                                           {1e99, 8, 9, 5, 4}};
    engine::frequencyPlan().AudioIF = 18000;
    engine::InitFrequencyPlan();
    core::program().PerfFrequency = 1000000000;
    engine::MeasurementData& m = engine::measurement();
    m.SweepType = 1;
    m.FStart = 100e3;
    m.FStop = 4.5e6;
    m.MsPerPoint = 1;
}

void BM_SetNumberOfPoints(benchmark::State& state) {
    SetUpInstrument();
    engine::SetNumberOfPoints(kPoints); // the arrays exist, as they do in the running program
    int n = kPoints;
    for (auto _ : state) {
        n = n == kPoints ? kPoints - 1 : kPoints; // a change every time
        engine::SetNumberOfPoints(n);
        benchmark::DoNotOptimize(engine::measurement().DataSpaces.data());
    }
}
BENCHMARK(BM_SetNumberOfPoints)->Unit(benchmark::kMillisecond);

void BM_UploadPreparation(benchmark::State& state) {
    SetUpInstrument();
    engine::SetNumberOfPoints(kPoints);
    std::vector<engine::UploadTransfer> transfers;
    for (auto _ : state) {
        engine::BuildUSBSegmentTable();
        engine::BuildMultiplierSegments();
        engine::UploadInputs in;
        in.Segments = &engine::sweepUpload().USBSegments;
        in.Header = engine::sweepUpload().Header;
        in.OffsetWord = engine::frequencyPlan().FreqPlan.OffsetWord;
        benchmark::DoNotOptimize(engine::PrepareUpload(in, transfers));
        benchmark::DoNotOptimize(engine::BuildPointTimeTable());
    }
}
BENCHMARK(BM_UploadPreparation)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
