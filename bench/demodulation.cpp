// Frames per second through sample ring -> demodulation -> point processing with the full
// 12-term correction, for a 65,000-point sweep at 16 and 24 bits. The counter "realtime" is
// the multiple of the audio rate of 192 kHz that this throughput keeps up with.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "core/instrument_settings.h"
#include "core/program_state.h"
#include "engine/demodulation.h"
#include "engine/measurement_data.h"
#include "engine/point_processing.h"
#include "engine/sweep_control.h"
#include "engine/sample_rings.h"
#include "engine/sweep_upload.h"

namespace {

constexpr int kPoints = 65000;
constexpr int kP = 40;
constexpr int kPeriods = 5; // 200 frames a point
// Equal to AudioBuffers times SamplesPerBuffer as PrepareSweep sets them, 12,288 frames; change
// the three together.
constexpr int64_t kRingFrames = 3 * 4096;

core::TComplex Polar(double mag, double phase) {
    return core::Cmplx(mag * std::cos(phase), mag * std::sin(phase));
}

// Fills the global program state by hand, so that AnalyzeMainAudio has settings, sweep arrays,
// correction terms, a ring with a synthetic tone and a time table to work on. bits has to be a
// multiple of 8, because the sample size is taken as bits / 8.
void PrepareSweep(int bits) {
    using namespace calibration;
    core::InstrumentSettings& s = core::instrumentSettings();
    s.SamplesPerPeriod = kP;
    s.SinTable.resize(kP);
    for (int k = 0; k < kP; ++k)
        s.SinTable[static_cast<size_t>(k)] = std::sin(2 * std::numbers::pi * k / kP);
    s.LOInjection = -1;
    s.LeftChannel = true;
    s.ControlMode = 2;
    s.InstrumentKind = 2;
    s.ZELK_Mode = 0;
    s.AuxAudioAvailable = false;
    s.SampleRate = 192000;
    s.AudioBuffers = 3;
    s.SamplesPerBuffer = 4096;
    s.Resolution = bits;
    core::program().PerfFrequency = 192000; // one tick a frame

    engine::MeasurementData& m = engine::measurement();
    m.NPoints = kPoints;
    m.Freq.resize(kPoints);
    for (auto& a : m.RawData)
        a.assign(kPoints, core::TComplex{0.2, 0.1});
    for (auto& a : m.CalibratedS)
        a.assign(kPoints, core::TComplex{});
    m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks) * kPoints, {});

    // The reset comes before the resize and the fill, since assigning a fresh CalibrationData
    // would throw away arrays that were already sized.
    cal() = CalibrationData{};
    kit() = CalKit{};
    ResizeCalibrationArrays(cal(), kPoints);
    CalibrationData& c = cal();
    for (int i = 0; i < kPoints; ++i) {
        const double x = 1e-3 * i;
        m.Freq[static_cast<size_t>(i)] = 1e6 + i * 1e4;
        for (int k : {0, 2}) {
            c.ReflTermA[k][i] = Polar(0.1, x + k);
            c.ReflTermB[k][i] = Polar(0.9, -x);
            c.ReflTermC[k][i] = Polar(0.05, 2 * x);
            c.CalThru[k][i] = Polar(0.8, -3 * x);
            c.CalThruMatch[k][i] = Polar(0.1, x - k);
        }
    }
    // Only slots 0 and 2 received terms above, so only these are marked, and before the two calls
    // that work on c.
    c.CalActive[0] = c.CalActive[2] = kCalOnePathSet;
    UpdateCalSchemes(c);
    SelectCalTermSources(c);
    c.CalOptDisplay = 3;

    const int bytes = bits / 8;
    std::vector<uint8_t>& ring = engine::sampleRings().MainSampleRing;
    ring.assign(static_cast<size_t>(kRingFrames) * 2 * bytes, 0);
    // 0.4 of full scale: 13,107.2 at 16 bits, 3,355,443.2 at 24 bits. The right channel gets half
    // of that and leads by 0.3 rad.
    const double a = std::ldexp(0.4, bits - 1);
    for (int64_t k = 0; k < kRingFrames; ++k) {
        const double w = 2 * std::numbers::pi * k / kP;
        const int32_t L = static_cast<int32_t>(std::nearbyint(a * std::cos(w)));
        const int32_t R = static_cast<int32_t>(std::nearbyint(0.5 * a * std::cos(w + 0.3)));
        uint8_t* p = ring.data() + k * 2 * bytes;
        // Interleaved little-endian samples, left before right. The unsigned cast keeps the two's
        // complement bits, so a negative value survives the cut to 3 bytes: -2 becomes FE FF FF.
        for (int i = 0; i < bytes; ++i) {
            p[i] = static_cast<uint8_t>(static_cast<uint32_t>(L) >> (8 * i));
            p[bytes + i] = static_cast<uint8_t>(static_cast<uint32_t>(R) >> (8 * i));
        }
    }

    engine::SweepAnalysis& an = engine::sweepAnalysis();
    an = engine::SweepAnalysis{};
    engine::sweepControl() = engine::SweepControl{};
    an.PeriodsPerPoint = kPeriods;
    an.PointOffset = 3;
    an.OverloadLevel = engine::OverloadLevelOf(bits);
    auto& times = engine::sweepUpload().PointTimeTable;
    // One entry more than there are points, so that back() is the end of the last point. Points
    // start 206 frames apart (point 2 at 412): 200 frames of signal and 6 to spare. Times count in
    // frames because PerfFrequency equals the sample rate.
    times.resize(kPoints + 1);
    for (int p = 0; p <= kPoints; ++p)
        times[static_cast<size_t>(p)] = static_cast<int64_t>(p) * (kP * kPeriods + 6);
    engine::sweepControl().TwoPortCalReady = true;
    engine::sweepControl().DoneMask = 15;
    an.PortByte = 0; // transmission points
}

void BM_RingToCorrectedPoints(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    PrepareSweep(bits);
    for (auto _ : state) {
        engine::ResetPointAnalysis(kPoints);
        // The whole sweep is declared as received at once, 65,000 * 206 + 1000 = 13,391,000
        // frames, which fits an int. The ring holds far fewer, so its contents stand in for the
        // entire stream.
        engine::sampleRings().SamplesReceived =
            static_cast<int>(engine::sweepUpload().PointTimeTable.back() + 1000);
        engine::AnalyzeMainAudio();
        benchmark::DoNotOptimize(engine::measurement().CalibratedS[0].data());
    }
    // Counts the 200 frames per point without the 6 spare ones: 13,000,000 a pass, or about 67.7 s
    // of audio at 192 kHz.
    const double frames = static_cast<double>(kPoints) * kP * kPeriods;
    state.counters["frames/s"] =
        benchmark::Counter(frames * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["realtime"] =
        benchmark::Counter(frames * state.iterations() / 192000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RingToCorrectedPoints)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
