/*
 * Pure calculation behind the time bar: a position becomes milliseconds, then a timer value, then
 * a timing with its sample count and verdict, and finally the texts to show. Nothing here changes
 * the timing in effect; callers apply the returned TrackTiming themselves.
 */
#include "setup/sweep_timing.h"

#include "core/number_format.h"
#include "core/rounding.h"
#include "engine/sweep_upload.h"
#include "engine/timing_conversions.h"

#include <algorithm>

namespace setup {

double TrackPositionMs(int position) {
    const double p = std::clamp(position, 0, kTrackTimeMax);
    // The pieces meet at 4, 10 and 40 ms, so the time has no jumps: position 250 gives 10 + 30 *
    // 50 / 100 = 25 ms.
    if (p <= 100) return p / 25;
    if (p <= 200) return 4 + 6 * (p - 100) / 100;
    if (p <= 300) return 10 + 30 * (p - 200) / 100;
    return 40 + 60 * (p - 300) / 100;
}

int TrackTimerValue(double ms, bool usb) {
    return static_cast<int>(core::Round(usb ? 1.51 * ms - 1 : 0.99 * ms + 1));
}

TrackTiming ComputeTrackTiming(int position, const TimingInputs& in) {
    TrackTiming t;
    const int m = TrackTimerValue(TrackPositionMs(position), in.Usb);
    t.TimerValue = m;
    double pointMs = 0;
    if (!in.Usb) {
        t.TimerPeriodMs = m;
        pointMs = m - 1 + 0.98;
    } else {
        // With rounding to nearest, positions 0 to 8 give -1, 9 to 24 give 0, and from 25 on m is
        // at least 1.
        if (m <= -1) {
            t.TimerMult = 1;
            t.TimingCode = in.UsbMinTimermult;
        } else if (m == 0) {
            t.TimerMult = 1;
            t.TimingCode = 63; // '?'
        } else {
            t.TimerMult = m;
            t.TimingCode = 125; // '}'
        }
        t.MsPerPoint = engine::USBMsPerPoint(t.TimingCode, t.TimerMult);
        pointMs = t.MsPerPoint;
    }
    t.Samples = engine::MsToSamples(pointMs, in.SampleRate);
    // Rounded down to a multiple of four: 103 samples left count as 100.
    t.Usable = (t.Samples - in.Presamples - in.Postsamples) / 4 * 4;
    if (t.Usable < 1)
        t.Check = kTimingNoSamples;
    else if (t.Usable < in.SamplesPerPeriod)
        t.Check = kTimingBelowOnePeriod;
    return t;
}

int FirstFinePosition(const TimingInputs& in) {
    for (int p = 0; p <= kTrackTimeMax; ++p)
        if (ComputeTrackTiming(p, in).Check == kTimingFine) return p;
    return kTrackTimeMax + 1;
}

SweepTimeTexts ComputeSweepTimeTexts(const TrackTiming& t, bool usb, int nPoints) {
    SweepTimeTexts s;
    if (!usb) {
        // The cast keeps fractions: 201 points at 26 ms give 5.226 seconds.
        s.Seconds = static_cast<double>(t.TimerPeriodMs) * nPoints / 1000;
        s.PerPoint = "Time per data point ~ " + std::to_string(t.TimerPeriodMs) + " ms";
        s.PerSweep = "Time per sweep ~ " + core::FloatToStr(s.Seconds) + " secs";
    } else {
        s.Seconds = nPoints * t.MsPerPoint / 1000;
        s.PerPoint = "Time per data point = " + core::FormatFixedWidth(t.MsPerPoint, 8, 2) + " ms";
        s.PerSweep = "Time per sweep      = " + core::FormatFixedWidth(s.Seconds, 8, 2) + " secs";
    }
    return s;
}

} // namespace setup
