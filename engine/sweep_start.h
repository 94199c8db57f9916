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

// The first step deadline of a parallel-port sweep, in counter ticks: control mode 0 waits
// for the dead zone not yet covered by the audio delay and one step; mode 1 waits for the
// capture delay and 20 ms (the sync tone).
int64_t LPTFirstDeadline(int controlMode, int64_t captureStartTicks, int deadZone, int audioDelay,
                         double timerPeriodMs, int captureDelayMs);

// Control mode 1: the alias of the RF synthesizer's frequency at the clock C = mult x clock x
// factor (folded into 0 .. C/2) and the LO frequency that parks the IF 128 kHz away.
struct LPTAlias {
    double AliasFreq = 0;
    double DDS1Freq = 0;
};
LPTAlias LPTAliasFor(double dds2Freq, int dds2Mult, double dds2Clock, double hwClockFactor,
                     int loInjection);

} // namespace engine
