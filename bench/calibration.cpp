// The calibration paths of a 65,000-point sweep: the full 12-term correction, the one-port
// terms (ideal standards, the simple and the arbitrary kit model), the one-port correction of
// every point and the port extensions of all points.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/error_correction.h"
#include "calibration/error_terms.h"
#include "calibration/kit_expressions.h"
#include "calibration/port_extension.h"
#include "engine/measurement_data.h"

namespace {

core::TComplex Polar(double mag, double phase) {
    return core::Cmplx(mag * std::cos(phase), mag * std::sin(phase));
}

// An arbitrary-model kit written the classic way: offset open with C0..C3, offset short with
// L0..L3, a load with a little series inductance, and a lossy, mismatched thru line.
void UseArbitraryKit() {
    using namespace calibration;
    CalKit& k = kit();
    k.CalStandardModel = 2;
    k.IdealStandards = false;
    k.CalExtModelType = {1, 2, 2};
    k.CalExtModelExpr = {"i*w*(49.4E-15-310E-27*f+23E-36*f^2-0.16E-45*f^3)",
                         "i*w*(2.1E-12+150E-24*f-10E-33*f^2+0.1E-42*f^3)", "50.2+i*w*0.05E-9"};
    k.CalExtModelDelay = {-2 * 29.2e-12, -2 * 31.8e-12, 0, 15e-12};
    k.CalExtModelThruTrans = "exp(-(0.02*sqrt(f/1E9)+i*w*40E-12))*(1-0.01^2)/"
                             "(1-0.01^2*exp(-2*(0.02*sqrt(f/1E9)+i*w*40E-12)))";
    k.CalExtModelThruRef = "0.01*(1-exp(-2*(0.02*sqrt(f/1E9)+i*w*40E-12)))/"
                           "(1-0.01^2*exp(-2*(0.02*sqrt(f/1E9)+i*w*40E-12)))";
    KitExpressions& e = kitExpressions();
    for (int n = 1; n <= 3; ++n)
        e.CompileStandard(n);
    e.CompileThru(0);
    e.CompileThru(1);
}

void PrepareTwoPortCalibration(int n, int model) {
    using namespace calibration;
    cal() = CalibrationData{};
    kit() = CalKit{};
    kit().CalStandardModel = model;
    kit().IdealStandards = model == 1;
    kit().CalTThru = 0.95;
    kit().CalDelThru = 20e-12;
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = n;
    m.Freq.resize(n);
    for (auto& a : m.RawData)
        a.resize(n);
    for (auto& a : m.CalibratedS)
        a.resize(n);
    ResizeCalibrationArrays(cal(), n);
    CalibrationData& c = cal();
    for (int i = 0; i < n; ++i) {
        const double x = 1e-3 * i;
        m.Freq[i] = 1e6 + i * 1e4;
        for (int k : {0, 2}) {
            c.ReflTermA[k][i] = Polar(0.1, x + k);
            c.ReflTermB[k][i] = Polar(0.9, -x);
            c.ReflTermC[k][i] = Polar(0.05, 2 * x);
            c.CalThru[k][i] = Polar(0.8, -3 * x);
            c.CalThruMatch[k][i] = Polar(0.1, x - k);
            c.CalIsolation[k][i] = Polar(1e-4, x);
        }
        for (int s = 0; s < 4; ++s)
            m.RawData[s][i] = Polar(0.3 + 0.1 * s, x * (s + 1));
    }
    c.CalActive[0] = c.CalActive[2] = kCalOnePathSet | kCalIsolationBit;
    SelectCalTermSources(c);
    if (model == 2) UseArbitraryKit();
}

void BM_CorrectAllPointsTwoPort(benchmark::State& state) {
    const int n = 65000;
    PrepareTwoPortCalibration(n, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        calibration::CorrectAllPointsTwoPort();
        benchmark::DoNotOptimize(engine::measurement().CalibratedS[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// Argument: the kit model (1 ideal thru, 0 simple model with a delayed thru, 2 arbitrary
// model with a lossy line as thru; aim: at most 1.5 times the simple model's time).
BENCHMARK(BM_CorrectAllPointsTwoPort)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// What moving the full correction's data costs by itself, the floor under its time: the same
// sixteen arrays read and four written, with sums in place of the correction's arithmetic.
void BM_TwoPortArraysStreamed(benchmark::State& state) {
    using core::TComplex;
    using Pair = double __attribute__((vector_size(16)));
    const int n = 65000;
    PrepareTwoPortCalibration(n, 1);
    const calibration::CalibrationData& c = calibration::cal();
    engine::MeasurementData& m = engine::measurement();
    const TComplex* in[16];
    int a = 0;
    for (int k : {0, 2}) {
        for (const auto* v : {&c.ReflTermA, &c.ReflTermB, &c.ReflTermC, &c.CalThru, &c.CalThruMatch,
                              &c.CalIsolation})
            in[a++] = (*v)[k].data();
    }
    for (const auto& raw : m.RawData)
        in[a++] = raw.data();
    TComplex* out[4];
    for (int s = 0; s < 4; ++s)
        out[s] = m.CalibratedS[s].data();
    auto at = [](const TComplex* v, int i) {
        Pair x;
        std::memcpy(&x, v + i, sizeof x);
        return x;
    };
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            Pair sum[8];
            for (int j = 0; j < 8; ++j)
                sum[j] = at(in[2 * j], i) + at(in[2 * j + 1], i);
            const Pair total =
                ((sum[0] + sum[1]) + (sum[2] + sum[3])) + ((sum[4] + sum[5]) + (sum[6] + sum[7]));
            for (int s = 0; s < 4; ++s)
                std::memcpy(static_cast<void*>(out[s] + i), &total, sizeof total);
        }
        benchmark::DoNotOptimize(out[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * n * 20 * int64_t{sizeof(TComplex)});
}
BENCHMARK(BM_TwoPortArraysStreamed)->Unit(benchmark::kMillisecond);

// The first full correction after the simple model's thru changed (the delay alternates
// between two values): the thru at every point is computed again, where the runs above find
// it kept from the run before.
void BM_CorrectAllPointsTwoPortNewThru(benchmark::State& state) {
    const int n = 65000;
    PrepareTwoPortCalibration(n, 0);
    calibration::CalKit& k = calibration::kit();
    for (auto _ : state) {
        k.CalDelThru = k.CalDelThru == 20e-12 ? 21e-12 : 20e-12;
        calibration::CorrectAllPointsTwoPort();
        benchmark::DoNotOptimize(engine::measurement().CalibratedS[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CorrectAllPointsTwoPortNewThru)->Unit(benchmark::kMillisecond);

// What the one-port path measures of an actual reflection G through the error box of point x:
// directivity, source match and reflection tracking that turn slowly over the sweep.
core::TComplex MeasuredThroughBox(core::TComplex G, double x) {
    using core::cx::Add;
    using core::cx::Div;
    using core::cx::Mul;
    using core::cx::Sub;
    const core::TComplex ed = Polar(0.05, 2 * x), es = Polar(0.1, x + 0.3), er = Polar(0.9, -x);
    // M = ed + er·G / (1 − es·G)
    return Add(ed, Div(Mul(er, G), Sub(core::Cmplx(1, 0), Mul(es, G))));
}

// Open, short and load measured through the box, as the calibration dialog leaves them for
// path 0: ideal ones, or those of the simple kit model (offset delays, a load of 49.5 ohm with
// 0.1 pF).
void PrepareOnePortStandards(int n, bool ideal) {
    using namespace calibration;
    using core::TComplex;
    cal() = CalibrationData{};
    kit() = CalKit{};
    CalKit& k = kit();
    k.CalStandardModel = ideal ? 1 : 0;
    k.IdealStandards = ideal;
    k.DelayOpen = 12e-12;
    k.DelayShort = 4e-12;
    k.R_Load = 49.5;
    k.C_Load = 0.1e-12;
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = n;
    m.Freq.resize(n);
    m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks) * n, {});
    for (auto& a : m.RawData)
        a.resize(n);
    ResizeCalibrationArrays(cal(), n);
    CalibrationData& c = cal();
    c.CalDirection = 0;
    for (int i = 0; i < n; ++i) {
        const double f = 1e6 + i * 2e4;
        const double x = 1e-3 * i;
        m.Freq[i] = f;
        TComplex o{1, 0}, sh{-1, 0}, l{0, 0};
        StandardValue(k, 1, i, f, o);
        StandardValue(k, 2, i, f, sh);
        StandardValue(k, 3, i, f, l);
        c.CalOpen[0][i] = MeasuredThroughBox(o, x);
        c.CalShort[0][i] = MeasuredThroughBox(sh, x);
        c.CalLoad[0][i] = MeasuredThroughBox(l, x);
        m.RawData[1][i] = MeasuredThroughBox(Polar(0.5, 3 * x), x);
    }
    c.CalActive[0] = kCalReflectionSet;
}

// The one-port terms of a sweep from its measured standards: the closed form of ideal
// standards, and the simple kit model.
void BM_CalcIdealReflectionTerms(benchmark::State& state) {
    const int n = 65000;
    PrepareOnePortStandards(n, true);
    for (auto _ : state) {
        calibration::CalcIdealReflectionTerms();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CalcIdealReflectionTerms)->Unit(benchmark::kMillisecond);

// Argument: the kit model (0 simple, 2 arbitrary; aim for the arbitrary one: 100 ms).
void BM_CalcCalParameters(benchmark::State& state) {
    const int n = 65000;
    PrepareOnePortStandards(n, false);
    if (state.range(0) == 2) UseArbitraryKit();
    for (auto _ : state) {
        calibration::CalcCalParameters();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CalcCalParameters)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// The one-port correction of every point of a sweep, as the reflection points get it.
void BM_CorrectReflectionSweep(benchmark::State& state) {
    const int n = 65000;
    PrepareOnePortStandards(n, false);
    calibration::CalcCalParameters();
    const core::TComplexArray& raw = engine::measurement().RawData[1];
    core::TComplexArray out(n);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            calibration::CorrectReflectionValue(raw[i], i, out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CorrectReflectionSweep)->Unit(benchmark::kMillisecond);

// The port extensions of a two-port sweep, as the S-parameter acquisition applies them at its
// end (data spaces and two-port buffers sized, every point turned).
void BM_ApplyPortExtensions(benchmark::State& state) {
    const int n = 65000;
    PrepareTwoPortCalibration(n, 1);
    engine::MeasurementData& m = engine::measurement();
    for (int s = 0; s < 4; ++s)
        m.CalibratedS[s] = m.RawData[s];
    calibration::PortExtension& p = calibration::portExtension();
    p.PortExtOn = true;
    p.PortExtDelay1 = 120e-12;
    p.PortExtDelay2 = -35e-12;
    p.PortExtDelayRef = 10e-12;
    for (auto _ : state) {
        calibration::ApplyPortExtensions();
        benchmark::DoNotOptimize(m.DataSpaces.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ApplyPortExtensions)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
