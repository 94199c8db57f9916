/*
 * Turns the phase advance between the points of a zero-span sweep into a frequency offset, formats
 * it for display and log, and derives a corrected reference clock from it. StartFrequencyMeterRun
 * stores the base frequency in the shared measurement data, and PhaseSlopeFrequency(Block) later
 * adds it to the mean phase step, so a run has to be started before its readings mean anything.
 * The text and calibration functions work on their arguments alone.
 */
#include "engine/frequency_meter.h"

#include "core/instrument_settings.h"
#include "core/number_format.h"
#include "core/rounding.h"
#include "engine/measurement_data.h"
#include "engine/usb_settings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace engine {

FrequencyMeterState& frequencyMeter() {
    static FrequencyMeterState state;
    return state;
}

double MeterNowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Both values belong to one run: the base enters each later reading, and the start time is what
// log times are counted from.
void StartFrequencyMeterRun() {
    measurement().FMeterBaseFreq = ZeroSpanDDSOffset();
    frequencyMeter().FMeterLogStart = MeterNowSeconds();
}

double MeterMsPerPoint(bool usbControl, double msPerPoint, int timerPeriodMs) {
    return usbControl ? msPerPoint : static_cast<double>(timerPeriodMs);
}

double MeterMsPerPoint() {
    const MeasurementData& m = measurement();
    return MeterMsPerPoint(core::instrumentSettings().ControlMode == 2, m.MsPerPoint,
                           m.TimerPeriodMs);
}

namespace {
// A quotient whose divisor has a part beyond this cannot be formed.
constexpr double kMaxDivisor = 1e100;
} // namespace

double PhaseSlopeFrequency(const core::TComplex* d, int n, double msPerPoint, double baseFreq) {
    if (msPerPoint == 0 || !std::isfinite(msPerPoint)) return baseFreq;
    // Radians that 1 Hz advances within one point. At 10 ms per point this is about 0.0628, so a
    // step of pi / 2 reads as 25 Hz.
    const double period = 2 * std::numbers::pi / 1000 * msPerPoint;
    double sum = 0;
    for (int p = 0; p + 1 < n; ++p) {
        // The angle of d[p+1] / d[p] is that of d[p+1] x conj(d[p]): no division needed.
        const core::TComplex a = d[p + 1], b = d[p];
        if (std::fabs(b.Re) > kMaxDivisor || std::fabs(b.Im) > kMaxDivisor) continue;
        const double re = a.Re * b.Re + a.Im * b.Im;
        const double im = a.Im * b.Re - a.Re * b.Im;
        if (re == 0 && im == 0) continue; // a point of value 0
        if (!std::isfinite(re) || !std::isfinite(im)) continue;
        double phi = std::atan2(im, re);
        // A half turn has no direction, so it is counted as negative: at 10 ms per point it gives
        // -50 Hz.
        if (phi >= std::numbers::pi) phi = -std::numbers::pi; // [-pi, pi)
        sum += phi / period;
    }
    // Skipped steps still count in the divisor and so pull the mean towards baseFreq. With fewer
    // than two points the sum is 0 and baseFreq remains.
    return sum / std::max(n - 1, 1) + baseFreq;
}

double PhaseSlopeFrequency(int Block) {
    const MeasurementData& m = measurement();
    const double base = m.FMeterBaseFreq;
    const size_t n = static_cast<size_t>(std::max(m.NPoints, 0));
    // The block must lie wholly inside DataSpaces, since blocks follow each other at a distance of
    // NPoints values.
    if (Block < 0 || Block >= kDataSpaceBlocks || m.DataSpaces.size() < (Block + 1) * n)
        return base;
    return PhaseSlopeFrequency(m.DataSpaces.data() + Block * n, m.NPoints, MeterMsPerPoint(), base);
}

std::string MeterReadingText(double reading, double fStart, int display, int unit, int ppm) {
    double f = reading;
    if (display == kMeterRelative) {
        // Item 0 scales by 10^6 and item 3 by 10^15; 0.5 Hz at 10 MHz is 5e-8 and shows as 0.05 in
        // item 0.
        f = f / std::max(1.0, fStart) * core::Pow10(3 * std::clamp(ppm, 0, 3) + 6);
        return core::FloatToStr(core::TruncToDigits(6, f));
    }
    if (display == kMeterAbsolute) f += fStart;
    // Nanohertz: the integral hertz apart, so that the fraction keeps its digits.
    const int64_t i = core::SafeTrunc64(f);
    f = static_cast<double>(i) + static_cast<double>(core::Round((f - i) * 1e9)) * 1e-9;
    // Item 0 divides by 10^-6, item 2 by 1 and item 5 by 10^9, so hertz become microhertz, hertz
    // or gigahertz.
    return core::FloatToStr(f / core::Pow10(3 * std::clamp(unit, 0, 5) - 6));
}

std::string TXOffsetText(double baseFreq) {
    return "TX Offset = " + core::FloatToStr(core::TruncToDigits(3, baseFreq * 1000)) + " mHz";
}

// A half turn per point corresponds to 500 / msPerPoint Hz, and the range shown is 80 percent of
// that: 10 ms gives 40 Hz. With 400 points the time is 4 s.
std::string MeasurementTimeText(int nPoints, double msPerPoint) {
    if (msPerPoint == 0 || !std::isfinite(msPerPoint)) return {};
    return "Measurement Time = " +
           core::FloatToStr(core::RoundToDigits(3, nPoints * msPerPoint / 1000)) + " s" +
           "    Range = +/- " + core::FloatToStr(core::RoundToDigits(2, 400 / msPerPoint)) + " Hz";
}

std::string AutologLine(double seconds, double reading, double fStart, int display,
                        const std::string& counterText) {
    double value = reading;
    if (display == kMeterAbsolute)
        value = reading + fStart;
    else if (display == kMeterRelative)
        value = reading / std::max(1.0, fStart);
    return core::FloatToStr(seconds) + " " + core::FloatToStr(value) + counterText;
}

ClockCalibration CalibrateClock(std::optional<double> reading, double fStart, double dds1Clock,
                                double hwClockFactor, bool preMultOn) {
    ClockCalibration c;
    if (!reading || !std::isfinite(*reading)) {
        c.Error = "No frequency reading to calibrate the clock with";
        return c;
    }
    if (fStart == 0 || !std::isfinite(fStart)) {
        c.Error = "Clock calibration needs a start frequency above 0 Hz";
        return c;
    }
    const double relative = *reading / fStart;
    if (!(std::fabs(relative) <= kMaxClockCorrection)) {
        c.Error = "Clock not calibrated: the reading is more than 1000 ppm off the nominal "
                  "frequency";
        return c;
    }
    c.Ok = true;
    // A reading of 100 Hz at 10 MHz is 1e-5, which turns a 400 MHz clock into 399.996 MHz.
    c.Clock = (1 - relative) * dds1Clock;
    c.Internal = hwClockFactor != 1 || preMultOn;
    return c;
}

bool StoresClockInInstrument(bool usbOpen, bool clockCalSupported, double hwClockFactor,
                             bool preMultOn, int instrumentKind) {
    return usbOpen && clockCalSupported && (hwClockFactor > 1 || preMultOn || instrumentKind == 2);
}

} // namespace engine
