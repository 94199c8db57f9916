/*
 * Wraps the general sweep timing for the spectrum-analyser mode and adds the arithmetic for
 * resolution bandwidth, point spacing and level offset. The functions work from their arguments
 * and the fixed rate list, so calls need no particular order. The bandwidth is derived from the
 * sound-card rate in one place, which keeps the list text and the spacing warning in agreement.
 */
#include "engine/sa_sweep_timing.h"

#include "core/number_format.h"
#include "core/rounding.h"
#include "engine/sweep_upload.h"

#include <algorithm>
#include <cmath>

namespace engine {

SAPointTiming SAComputeTiming(int position, const SATimingInputs& in) {
    SAPointTiming r;
    r.Timing = setup::ComputeTrackTiming(position, in);
    // Without USB the gap keeps its default 0.
    if (in.Usb) r.HdrSegmentGap = SegmentGapFor(r.Timing.MsPerPoint);
    return r;
}

int SACheckTrack(int position, const SATimingInputs& in) {
    return setup::ComputeTrackTiming(position, in).Check;
}

int SATrackFromTime(const SATimingInputs& in) {
    return setup::FirstFinePosition(in);
}

int SARateIndex(int rate) {
    const auto it = std::find(kSARates.begin(), kSARates.end(), rate);
    return it == kSARates.end() ? -1 : static_cast<int>(it - kSARates.begin());
}

int SAResBandwidthHz(double sampleRate) {
    return static_cast<int>(core::Round(sampleRate * 40000 / 48000));
}

std::string SAResBandwidthText(int index) {
    if (index < 0 || index >= static_cast<int>(kSARates.size())) return "";
    return std::to_string(SAResBandwidthHz(kSARates[static_cast<size_t>(index)])) + " Hz";
}

// A rate of 11025 gives Round(9187.5) = 9188 Hz, so a 1 MHz span over 100 points, 10000 Hz each,
// sets the warning. With nPoints zero or negative the spacing counts as 0.
SASpacingCheck SACheckSpacing(double fStart, double fStop, int nPoints, double sampleRate) {
    SASpacingCheck c;
    const int rbw = SAResBandwidthHz(sampleRate);
    // The span per point, not per interval.
    const double spacing =
        nPoints > 0 ? static_cast<double>(core::Round(fStop - fStart)) / nPoints : 0;
    const std::string kHz = core::FloatToStr(static_cast<double>(core::Round(spacing)) / 1000);
    const std::string rbwKHz = core::FloatToStr(rbw / 1000.0);
    c.Warning = spacing > rbw;
    if (c.Warning)
        c.Text = "Warning: Point spacing = " + kHz + " kHz > Res. Bandwidth = " + rbwKHz + " kHz";
    else
        c.Text = "Point spacing = " + kHz + " kHz <= Res. Bandwidth = " + rbwKHz + " kHz";
    return c;
}

double SALevelFactor(double offsetDb) {
    return std::pow(10.0, offsetDb / 20);
}

} // namespace engine
