/*
 * Computes the raw ratios that the present error terms would give for a device described by four
 * expressions. SimulateTwoPortMeasurement first evaluates the device over the shared grid, then
 * SimulatedRawPoint sends each point through the error terms and the results go into RawData. The
 * terms are read from cal() and the grid and raw data from engine::measurement(), so the term
 * sources must be chosen, and the four device slots compiled, before a run.
 */
#include "calibration/measurement_simulation.h"

#include <algorithm>
#include <numbers>
#include <vector>

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/error_correction.h"
#include "core/common_settings.h"
#include "engine/measurement_data.h"

namespace calibration {

using core::TComplex;
using core::cx::Add;
using core::cx::Div;
using core::cx::Mul;
using core::cx::Sub;

namespace {

constexpr TComplex kOne{1, 0};

// The points that every array of the term sources holds.
int PointsOfTermSources(const CalibrationData& c, int n) {
    const auto& src = c.CalTermSource;
    // Captures n by reference, so each call can only lower the count. One empty term array brings
    // it to 0, and the simulation then leaves RawData alone.
    auto limit = [&n](const core::TComplexArray& a) {
        n = std::min(n, static_cast<int>(a.size()));
    };
    for (const int k : {src[0], src[3]}) {
        limit(c.ReflTermA[static_cast<size_t>(k)]);
        limit(c.ReflTermB[static_cast<size_t>(k)]);
        limit(c.ReflTermC[static_cast<size_t>(k)]);
    }
    limit(c.CalThru[static_cast<size_t>(src[1])]);
    limit(c.CalThru[static_cast<size_t>(src[4])]);
    limit(c.CalThruMatch[static_cast<size_t>(src[2])]);
    limit(c.CalThruMatch[static_cast<size_t>(src[5])]);
    return n;
}

} // namespace

KitSimulationSettings& kitSimulation() {
    static KitSimulationSettings s;
    return s;
}

void RegisterKitSimulationSettings(core::CommonSettings& c) {
    KitSimulationSettings& s = kitSimulation();
    c.Bind("Sim11=", core::TextSetting(s.Sim11));
    c.Bind("Sim21=", core::TextSetting(s.Sim21));
    c.Bind("Sim12=", core::TextSetting(s.Sim12));
    c.Bind("Sim22=", core::TextSetting(s.Sim22));
}

SimulationDevice::SimulationDevice() {
    // Evaluate fills values_ in this same order, f at 0 and w at 1; a further variable needs an
    // entry in both places.
    parser_.AddVariable("f");
    parser_.AddVariable("w");
    values_.assign(2, TComplex{});
}

KitCompileResult SimulationDevice::Compile(int slot, const std::string& text) {
    return CompileExpression(parser_, text, slot);
}

TComplex SimulationDevice::Evaluate(int slot, double f) {
    values_[0] = core::Cmplx(f, 0);
    values_[1] = core::Cmplx(2 * std::numbers::pi * f, 0);
    TComplex v;
    parser_.Evaluate(slot, values_, v);
    return v;
}

std::array<TComplex, 4> SimulatedRawPoint(int i, const DevicePoint& d) {
    const CalibrationData& c = cal();
    const auto& src = c.CalTermSource;
    const auto at = static_cast<size_t>(i);
    // Forward path: reflection terms src[0], thru src[1], thru match src[2]; reverse: 3, 4, 5.
    TComplex esF, esR, elF, elR;
    SourceMatchTerm(i, src[0], esF);
    SourceMatchTerm(i, src[3], esR);
    LoadMatchTerm(i, src[0], src[2], elF);
    LoadMatchTerm(i, src[3], src[5], elR);
    const TComplex t21 = Mul(d.S21, d.S12);
    // The reflection seen at a port whose far side ends in the load match. For an ideal through
    // device (S11 = S22 = 0, S21 = S12 = 1) g1 becomes elF itself.
    const TComplex g1 = Add(d.S11, Div(Mul(t21, elF), Sub(kOne, Mul(d.S22, elF))));
    const TComplex g2 = Add(d.S22, Div(Mul(t21, elR), Sub(kOne, Mul(d.S11, elR))));
    std::array<TComplex, 4> m{};
    UncorrectReflection(g1, i, src[0], m[1]);
    UncorrectReflection(g2, i, src[3], m[3]);
    TComplex xF, xR;
    CorrectForThruStandard(esF, elF, i, xF);
    CorrectForThruStandard(esR, elR, i, xR);
    auto through = [](const TComplex& thru, const TComplex& s, const TComplex& es,
                      const TComplex& el, const TComplex& g, const TComplex& sFar,
                      const TComplex& x) {
        // For that ideal through device g equals el and sFar is 0, so num and den share the factor
        // 1 - es * el and the result is thru / x.
        const TComplex num = Mul(Mul(thru, s), Sub(kOne, Mul(es, el)));
        const TComplex den = Mul(Sub(kOne, Mul(es, g)), Sub(kOne, Mul(sFar, el)));
        return Div(Div(num, den), x);
    };
    // The far reflection is S22 forward and S11 in reverse; g1 and g2 already contain the load
    // match, so they stand only beside the source match.
    m[0] = through(c.CalThru[static_cast<size_t>(src[1])][at], d.S21, esF, elF, g1, d.S22, xF);
    m[2] = through(c.CalThru[static_cast<size_t>(src[4])][at], d.S12, esR, elR, g2, d.S11, xR);
    return m;
}

void SimulateTwoPortMeasurement(SimulationDevice& device) {
    engine::MeasurementData& m = engine::measurement();
    const int n =
        PointsOfTermSources(cal(), std::min<int>(m.NPoints, static_cast<int>(m.Freq.size())));
    if (n <= 0) return;
    // The device gets a pass of its own because an expression may fail at a late point; with one
    // joint loop the earlier points would already be overwritten.
    std::vector<DevicePoint> dut(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double f = m.Freq[static_cast<size_t>(i)];
        DevicePoint& p = dut[static_cast<size_t>(i)];
        p.S11 = device.Evaluate(kSimS11, f);
        p.S21 = device.Evaluate(kSimS21, f);
        p.S12 = device.Evaluate(kSimS12, f);
        p.S22 = device.Evaluate(kSimS22, f);
    }
    // The arrays only grow here: values beyond point n - 1 keep what they held.
    for (auto& raw : m.RawData)
        if (static_cast<int>(raw.size()) < n) raw.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::array<TComplex, 4> raw = SimulatedRawPoint(i, dut[static_cast<size_t>(i)]);
        for (size_t s = 0; s < 4; ++s)
            m.RawData[s][static_cast<size_t>(i)] = raw[s];
    }
}

} // namespace calibration
