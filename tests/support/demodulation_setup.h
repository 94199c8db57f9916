#pragma once
// The program's side of a USB sweep as the sweep start leaves it, for tests that demodulate a
// simulated IF stream: 40 samples per period, no calibration, empty arrays of `points` points.

#include "calibration/cal_data.h"
#include "core/instrument_settings.h"
#include "core/program_state.h"
#include "engine/measurement_data.h"

#include <cmath>
#include <numbers>

namespace testenv {

inline void SetUpUsbDemodulation(int loInjection, bool referenceLeft, int points) {
    core::InstrumentSettings& s = core::instrumentSettings();
    s.SamplesPerPeriod = 40;
    s.SinTable.resize(40);
    for (int k = 0; k < 40; ++k)
        s.SinTable[static_cast<size_t>(k)] = std::sin(2 * std::numbers::pi * k / 40);
    s.LOInjection = loInjection;
    s.LeftChannel = referenceLeft;
    s.NoRef = false;
    s.Delta = 0;
    s.ControlMode = 2;
    s.AuxAudioAvailable = false;
    s.InstrumentKind = 2;
    s.ZELK_Mode = 0;
    core::program().PerfFrequency = 1'000'000'000;
    calibration::cal() = calibration::CalibrationData{};
    engine::MeasurementData& m = engine::measurement();
    m.NPoints = points;
    for (auto& a : m.RawData)
        a.assign(static_cast<size_t>(points), core::TComplex{});
    for (auto& a : m.CalibratedS)
        a.assign(static_cast<size_t>(points), core::TComplex{});
    m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks) * points, {});
}

} // namespace testenv
