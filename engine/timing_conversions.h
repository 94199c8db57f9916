#pragma once
// Conversions between performance-counter ticks, milliseconds and audio frames. Every point
// time stamp is a tick count; the sample-ring positions are frames.
//
// Each conversion takes the counter frequency (ticks per second) and, where frames are
// involved, the calibrated sample rate (frames per second) as parameters; the short forms use
// the counter frequency read at start-up and the sample rate of the instrument settings.
// Intermediate values are extended precision; "Round" is half to even.

#include <cstdint>

namespace engine {

// ticks / perfFrequency * 1000.
double TicksToMs(int64_t ticks, int64_t perfFrequency);
double TicksToMs(int64_t ticks);

// Round(perfFrequency * ms / 1000). A value that does not fit (or is not a number) gives 0.
int64_t MsToTicks(double ms, int64_t perfFrequency);
int64_t MsToTicks(double ms);

// SafeRound(ticks / perfFrequency * sampleRate).
int32_t TicksToSamples(int64_t ticks, int64_t perfFrequency, double sampleRate);
int32_t TicksToSamples(int64_t ticks);

// Round(frames / sampleRate * perfFrequency). A value that does not fit gives 0.
int64_t SamplesToTicks(int32_t frames, double sampleRate, int64_t perfFrequency);
int64_t SamplesToTicks(int32_t frames);

// (frames * 1000) / sampleRate.
double SamplesToMs(int64_t frames, double sampleRate);
double SamplesToMs(int64_t frames);

// SafeRound(ms * sampleRate / 1000), widened with its sign.
int64_t MsToSamples(double ms, double sampleRate);
int64_t MsToSamples(double ms);

} // namespace engine
