#pragma once
// Point processing: the analysis loops that demodulate every point whose sample window is
// complete, the merge of the two sound devices, and the point processors that store each raw
// ratio, correct it with the active calibration and write it into the calibrated array and
// the data spaces.

#include <cstdint>
#include <vector>

#include "core/complex.h"
#include "engine/demodulation.h"

namespace engine {

// The running sweep as the analysis sees it, beside what its owners keep: the main device's
// point counters (engine::measurement()), the point times (engine::sweepUpload()) and the
// sample rings with their frame counts (engine::sampleRings()). The sweep start resets the
// bookkeeping, the buffer reception sets the audio delays after the sync search; the loops
// below advance the point counters.
struct SweepAnalysis {
    // Point bookkeeping.
    int AuxCurrentPoint = 0; // next point to analyse on the auxiliary device
    int AuxMergedPoint = 0;  // points passed through the merge of both devices
    int64_t AudioDelay = 0;  // absolute frame where the point timing starts
    int64_t AuxAudioDelay = 0;
    int PointOffset = 0;     // frames from a point's time stamp to its window
    int PeriodsPerPoint = 5; // IF periods per point window

    // Overload.
    int OverloadLevel = 32604;
    int AuxOverloadLevel = 32604;
    bool OverloadFlag = false; // both devices; cleared at sweep start

    // The run's direction and masks are the sweep controller's (engine::sweepControl()).
    int PortByte = 0; // switch byte last written to the instrument
};

SweepAnalysis& sweepAnalysis();

// The sample rings of the main and the auxiliary device as demodulation views; not usable
// while a ring is smaller than its frame count.
SampleRingView MainRingView();
SampleRingView AuxRingView();

// Resets the bookkeeping for a sweep of nPoints points (sweep start).
void ResetPointAnalysis(int nPoints);

// Absolute frame at which the window of point p of the main (auxiliary) device begins.
int64_t PointWindowStart(int p);
int64_t AuxPointWindowStart(int p);

// True when point p is a transmission point of the current switch state.
bool IsTransmissionPoint();

// Analysis loops of the vector modes, after each main (auxiliary) buffer.
void AnalyzeMainAudio();
void AnalyzeAuxAudio();
// Analysis loops of the spectrum-analyser mode.
void AnalyzeLevels();
void AnalyzeAuxLevels();

// Store and correct one complex ratio.
void ProcessTransmissionPoint(int Point, const core::TComplex& Value);
void ProcessReflectionPoint(int Point, const core::TComplex& Value);
// Store and correct one level (real part; imaginary part 0).
void ProcessTransmissionLevel(int Point, const core::TComplex& Value);
void ProcessReflectionLevel(int Point, const core::TComplex& Value);

} // namespace engine
