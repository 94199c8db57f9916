#pragma once
// The sweep timing of the spectrum-analyser mode: the time per point of the time bar's
// positions, the instrument's timer values for it, the check that a point leaves enough audio
// samples, the resolution bandwidths the sound-card rates give and the texts the dialog shows.
// The time bar follows the same rules as the general sweep settings (setup/sweep_timing.h);
// this file adds what only the spectrum-analyser dialog needs. Pure computations; the dialog is
// setup/sa_sweep_dialog.h.

#include "setup/sweep_timing.h"

#include <array>
#include <cstdint>
#include <string>

namespace engine {

using SATimingInputs = setup::TimingInputs;

// The timing of one time-bar position, with the segment gap of a USB upload.
struct SAPointTiming {
    setup::TrackTiming Timing;
    uint8_t HdrSegmentGap = 0; // USB only
};

SAPointTiming SAComputeTiming(int position, const SATimingInputs& in);

// The timing check of a position: 0 usable, -1 fewer usable samples than one IF period,
// -2 none left.
int SACheckTrack(int position, const SATimingInputs& in);

// The first position 0..400 whose check is 0; 401 when none is.
int SATrackFromTime(const SATimingInputs& in);

// The sound-card rates offered as resolution bandwidths, in the order of the set-up's list.
inline constexpr std::array<int, 11> kSARates = {300,   900,   3000,  6000,  9000, 11025,
                                                 16000, 22050, 32000, 44100, 48000};

// The index of a rate in that list, -1 when it is not listed.
int SARateIndex(int rate);

// The resolution bandwidth of a rate: Round(R * 40000 / 48000) Hz.
int SAResBandwidthHz(double sampleRate);
// "<bandwidth> Hz" of the listed rate at an index.
std::string SAResBandwidthText(int index);

// The point spacing compared with the resolution bandwidth.
struct SASpacingCheck {
    std::string Text;
    bool Warning = false; // spacing above the bandwidth: shown in red
};
SASpacingCheck SACheckSpacing(double fStart, double fStop, int nPoints, double sampleRate);

// The level factor of a level offset in dB: 10^(dB / 20).
double SALevelFactor(double offsetDb);

} // namespace engine
