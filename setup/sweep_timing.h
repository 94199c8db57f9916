#pragma once
// The time per point of the own instrument's sweeps: the 401 positions of the sweep settings'
// time bar, their timer values for the parallel-port and the USB sweep, the check that a
// point leaves enough audio samples, and the texts of the time estimate. Pure computations;
// the dialog is setup/sweep_settings_dialog.h.

#include <cstdint>
#include <string>

namespace setup {

inline constexpr int kTrackTimeMax = 400; // positions 0..400

// The wanted time per point of a position (ms): piecewise linear, 0 .. 100 ms.
double TrackPositionMs(int position);

// The timer value of a wanted time: Round(1.51 T - 1) under USB control, else Round(0.99 T + 1).
int TrackTimerValue(double ms, bool usb);

// What the check needs to know.
struct TimingInputs {
    bool Usb = true;          // ControlMode 2
    int UsbMinTimermult = 30; // the instrument's minimum timing code
    double SampleRate = 48000;
    int Presamples = 3;
    int Postsamples = 3;
    int SamplesPerPeriod = 40;
};

// The result of the check.
inline constexpr int kTimingFine = 0;
inline constexpr int kTimingBelowOnePeriod = -1; // fewer usable samples than one IF period
inline constexpr int kTimingNoSamples = -2;      // no usable sample at all

struct TrackTiming {
    int TimerValue = 0;    // m
    int TimerPeriodMs = 0; // parallel port: m
    int TimingCode = 0;    // USB: 63, 125 or the minimum code
    int TimerMult = 0;     // USB: 1..m
    double MsPerPoint = 0; // USB: code * mult / 187.5
    int64_t Samples = 0;   // samples of a point
    int64_t Usable = 0;    // without pre- and postsamples, down to a multiple of 4
    int Check = kTimingFine;
};

TrackTiming ComputeTrackTiming(int position, const TimingInputs& in);

// The first position whose timing is fine, kTrackTimeMax + 1 when none is.
int FirstFinePosition(const TimingInputs& in);

// The sweep time above which the timing calibration no longer holds, s.
inline constexpr double kValidTimingCalSeconds = 30;

inline constexpr const char* kSweepTimeWarning =
    "WARNING: Sweep time exceeds valid timing calibration!";
inline constexpr const char* kNoSamplesText =
    "Critical timing! Increase time per datapoint or decrease pre/postsamples.";
inline constexpr const char* kBelowOnePeriodText =
    "Critical timing! Increase time per datapoint or IF frequency.";

// The points edit's refusal of a count outside 1..max.
inline std::string PointCountRefusedText(int max) {
    return "Not an allowed number of datapoints! 1<=n<=" + std::to_string(max);
}

// The two labels of a fine timing and the sweep time in seconds.
struct SweepTimeTexts {
    std::string PerPoint;
    std::string PerSweep;
    double Seconds = 0;
};
SweepTimeTexts ComputeSweepTimeTexts(const TrackTiming& t, bool usb, int nPoints);

} // namespace setup
