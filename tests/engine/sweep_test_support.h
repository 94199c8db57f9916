#pragma once
// Shared set-up of the sweep-grid and upload tests: every piece of shared state they touch
// starts from its defaults, and the worked example's instrument.

#include "calibration/cal_data.h"
#include "core/instrument_settings.h"
#include "core/program_state.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/usb_identification.h"
#include "engine/usb_instrument_reads.h"

#include <string>
#include <vector>

namespace sweeptest {

inline void ResetSweepState() {
    engine::measurement() = engine::MeasurementData{};
    core::instrumentSettings() = core::InstrumentSettings{};
    engine::sweepUpload() = engine::SweepUploadState{};
    engine::frequencyPlan() = engine::FrequencyPlanState{};
    engine::identification() = engine::IdentificationState{};
    engine::instrumentReads() = engine::InstrumentReadState{};
    calibration::cal() = calibration::CalibrationData{};
    engine::sweepGrid() = engine::SweepGridState{};
    core::program().PerfFrequency = 1000000; // 1 MHz counter: one tick per microsecond
}

// The worked upload: standard plan, LO shift 18 kHz, IF 18 kHz, DDS 2 clock 12 MHz, factor 1,
// fixed multipliers 1 and 1, linear 1 -> 2 MHz in 3 points, timing code 125 x 3 (2 ms per
// point), segment gap 6, 6 lead-in points; the grid is not uploaded (parallel-port control).
inline void WorkedExample() {
    ResetSweepState();
    core::InstrumentSettings& s = core::instrumentSettings();
    s.ZELK_Mode = 0;
    s.DeltaF = 0;
    s.LOInjection = 1;
    s.IFFrequency = 18000;
    s.DDS1Clock = 12e6;
    s.DDS2Clock = 12e6;
    s.HWClockFactor = 1;
    s.PreMultOn = false;
    s.DDSAutoMult = false;
    s.DDS1Mult = 1;
    s.DDS2Mult = 1;
    s.ControlMode = 0;
    s.RF_off = 0;
    engine::frequencyPlan().AudioIF = 18000;
    engine::InitFrequencyPlan();
    engine::identification().USBTrafficBlocked = false;
    engine::MeasurementData& m = engine::measurement();
    m.SweepType = 1;
    m.FStart = 1e6;
    m.FStop = 2e6;
    m.NPoints = 3;
    engine::SetUSBSweepTime(125, 3);
    engine::sweepUpload().LeadInPoints = engine::LeadInPointsFor(m.MsPerPoint, false);
    engine::AllocateSweepArrays();
    engine::BuildUSBSegmentTable();
}

inline std::string Hex(const uint8_t* p, int n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

template <size_t N> std::string Hex(const std::array<uint8_t, N>& a) {
    return Hex(a.data(), static_cast<int>(N));
}

} // namespace sweeptest
