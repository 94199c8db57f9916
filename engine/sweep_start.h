#pragma once
// The sweep start's timing: the pure rules behind InitSweep, InitUSBSweep and InitLPTSweep
// (engine/sweep_control.h declares those).

#include <cstdint>

namespace engine {

// Frames after which a missing sync counts as lost. syncInf 0: at least one second, else
// CaptureDelay x 1.6 + 0.1 s and one buffer; syncInf 1..3: 5 x syncInf seconds.
int64_t SyncTimeoutFor(double sampleRate, int samplesPerBuffer, int captureDelayMs, int syncInf);

// IF periods demodulated per point of framesPerPoint frames (below 1: the timing is refused).
int PeriodsPerPointFor(int64_t framesPerPoint, int presamples, int postsamples,
                       int samplesPerPeriod);

// Buffers a sample ring holds: AudioBuffers, or more when the longest point window
// (windowFrames, from a point's time stamp to its last frame) with the frames the sync search
// may pass before the fallback to the previous sync (syncTimeout) and one buffer would not fit.
int RingBuffersFor(int64_t windowFrames, int64_t syncTimeout, int samplesPerBuffer,
                   int audioBuffers);

// The parallel-port sweep's step values.
struct LPTStepValues {
    double StepMs = 0; // TimerPeriodMs - 0.97
    int64_t W = 0;     // frames of a step after Presamples and Postsamples
    int PeriodsPerPoint = 0;
    int64_t PointOffset = 0;
    bool Refused = false; // too few frames per point
};
LPTStepValues LPTStepValuesFor(double timerPeriodMs, double sampleRate, int presamples,
                               int postsamples, int samplesPerPeriod);

} // namespace engine
