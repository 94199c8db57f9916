#pragma once
// The frequency meter: the offset of a signal at the instrument's input against the
// instrument's own frequency, read from a zero-span sweep. The phase of a data space advances
// from point to point by 2 pi x offset x time per point; the mean step gives the offset.
//
// The plan: the reading, the panel's texts, the autolog line and the calibrated clock are
// pure functions of their inputs; PhaseSlopeFrequency(Block) applies the first to the shared
// measurement data. The main window's panel (app/frequency_meter_panel.cpp) reads its
// controls, calls these and shows the results.

#include "core/complex.h"

#include <optional>
#include <string>

namespace engine {

// What the frequency meter keeps between sweeps.
struct FrequencyMeterState {
    // The last reading (Hz) the panel shows.
    double FMeterReading = 0;
    // The reading comes from a timed sweep that ended while the meter was shown (the clock
    // calibration's condition); cleared when the meter opens.
    bool HasReading = false;
    // The start of the run the autolog counts from (seconds since 1970).
    double FMeterLogStart = 0;
};

FrequencyMeterState& frequencyMeter();

// The autolog's clock: seconds since 1970.
double MeterNowSeconds();

// The start of a run: FMeterBaseFreq := ZeroSpanDDSOffset (the TX synthesizer's own offset
// in a zero-span sweep), FMeterLogStart := now.
void StartFrequencyMeterRun();

// The time per point of the sweep that ran (ms): MsPerPoint under USB control, the sweep
// timer's period TimerPeriodMs under parallel-port control (MsPerPoint belongs to the USB
// sweep and is stale there).
double MeterMsPerPoint(bool usbControl, double msPerPoint, int timerPeriodMs);
// The same for the program's control mode.
double MeterMsPerPoint();

// The mean phase step of the n values of d as a frequency (Hz) for msPerPoint ms per point,
// plus baseFreq: the sum of CArg0(d[p+1] / d[p]) / (2 pi msPerPoint / 1000) over
// p = 0 .. n-2, divided by max(n - 1, 1). A step whose quotient cannot be formed (a point of
// value 0) adds nothing. Without a timed sweep (msPerPoint 0) the result is baseFreq.
double PhaseSlopeFrequency(const core::TComplex* d, int n, double msPerPoint, double baseFreq);

// The reading of data-space block Block (0 .. 7, the source box's item) of the program's
// sweep, with FMeterBaseFreq added; FMeterBaseFreq alone for a block outside the data spaces.
double PhaseSlopeFrequency(int Block);

// Items of the display box (CF), the unit box (CFUnit) and the relative unit box (CPPM).
inline constexpr int kMeterAbsolute = 0, kMeterOffset = 1, kMeterRelative = 2;

// The reading's text: for display 0 ("F     =") and 1 ("dF   =") the frequency (plus fStart
// for 0) rounded to nanohertz and shown in unit item 0 .. 5 (uHz .. GHz); for display 2
// ("dF/F=") reading / max(1, fStart) in ppm item 0 .. 3 (ppm .. 10^-15), cut to 6 digits.
std::string MeterReadingText(double reading, double fStart, int display, int unit, int ppm);

// "TX Offset = " + the synthesizer's own offset in mHz cut to 3 digits + " mHz".
std::string TXOffsetText(double baseFreq);

// "Measurement Time = <s> s    Range = +/- <Hz> Hz" for nPoints points of msPerPoint ms;
// empty without a timed sweep (msPerPoint 0).
std::string MeasurementTimeText(int nPoints, double msPerPoint);

// One autolog line: the seconds since the run's start, one blank, the reading as the display
// box shows it (0 absolute, 1 offset, 2 relative to max(1, fStart)), then counterText (empty,
// or one blank and the counter library's text).
std::string AutologLine(double seconds, double reading, double fStart, int display,
                        const std::string& counterText);

// The reference clock calibrated by a reading: c = (1 - reading / fStart) x dds1Clock. Refused,
// with Error set and nothing to apply, when no reading exists, fStart is 0 or the reading lies
// more than 1000 ppm from the nominal frequency.
struct ClockCalibration {
    bool Ok = false;
    double Clock = 0;      // Hz, for DDS1Clock, DDS2Clock and the stored clock
    bool Internal = false; // the clock is the internal one (ZELK_IntClock), else ZELK_ExtClock
    std::string Error;
};
inline constexpr double kMaxClockCorrection = 1000e-6;
ClockCalibration CalibrateClock(std::optional<double> reading, double fStart, double dds1Clock,
                                double hwClockFactor, bool preMultOn);

// Whether the calibrated clock is also stored in the instrument: an open USB instrument whose
// firmware takes it, with the pre-multiplier in use (factor above 1 or on) or edition 2.
bool StoresClockInInstrument(bool usbOpen, bool clockCalSupported, double hwClockFactor,
                             bool preMultOn, int instrumentKind);

} // namespace engine
