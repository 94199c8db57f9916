/*
 * Converts between counter ticks, milliseconds and audio frames. The long forms take their rates
 * as parameters, and the short forms fetch the counter frequency or sample rate at every call, so
 * a changed setting takes effect at the next conversion. Tick results pass through RoundOrZero and
 * frame results through core::SafeRound, while millisecond results are returned as double.
 */
#include "engine/timing_conversions.h"

#include "core/instrument_settings.h"
#include "core/program_state.h"
#include "core/rounding.h"

#include <cmath>

namespace engine {

namespace {

constexpr long double kTwo63 = 9223372036854775808.0L;

// Rounds half to even into 64 bits; a failure (NaN, out of range) is swallowed and gives 0.
int64_t RoundOrZero(long double v) {
    // Written as a negated less-than so that NaN, for which the comparison is false, also returns
    // 0.
    if (!(std::fabs(v) < kTwo63)) return 0;
    const long double r = std::rint(v); // the rounding mode is never changed: half to even
    // Rounding can reach the limit itself: with a 64-bit mantissa, 2^63 - 0.5 passes the first
    // test and rounds to 2^63, which int64_t cannot hold.
    if (!(std::fabs(r) < kTwo63)) return 0;
    return static_cast<int64_t>(r);
}

int64_t PerfFrequency() {
    return core::program().PerfFrequency;
}

double SampleRate() {
    return core::instrumentSettings().SampleRate;
}

} // namespace

double TicksToMs(int64_t ticks, int64_t perfFrequency) {
    return core::TicksToMs(ticks, perfFrequency);
}

double TicksToMs(int64_t ticks) {
    return TicksToMs(ticks, PerfFrequency());
}

int64_t MsToTicks(double ms, int64_t perfFrequency) {
    // Ties go to the even tick: at 1000 ticks per second, 0.5 ms gives 0 and 1.5 ms gives 2.
    return RoundOrZero(static_cast<long double>(perfFrequency) * ms / 1000.0L);
}

int64_t MsToTicks(double ms) {
    return MsToTicks(ms, PerfFrequency());
}

int32_t TicksToSamples(int64_t ticks, int64_t perfFrequency, double sampleRate) {
    const long double v =
        static_cast<long double>(ticks) / static_cast<long double>(perfFrequency) * sampleRate;
    return core::SafeRound(static_cast<double>(v));
}

int32_t TicksToSamples(int64_t ticks) {
    return TicksToSamples(ticks, PerfFrequency(), SampleRate());
}

int64_t SamplesToTicks(int32_t frames, double sampleRate, int64_t perfFrequency) {
    // A zero sampleRate yields infinity or NaN here, which RoundOrZero turns into 0.
    return RoundOrZero(static_cast<long double>(frames) / sampleRate *
                       static_cast<long double>(perfFrequency));
}

int64_t SamplesToTicks(int32_t frames) {
    return SamplesToTicks(frames, SampleRate(), PerfFrequency());
}

double SamplesToMs(int64_t frames, double sampleRate) {
    return static_cast<double>(static_cast<long double>(frames * 1000) / sampleRate);
}

double SamplesToMs(int64_t frames) {
    return SamplesToMs(frames, SampleRate());
}

int64_t MsToSamples(double ms, double sampleRate) {
    return core::SafeRound(
        static_cast<double>(static_cast<long double>(ms) * sampleRate / 1000.0L));
}

int64_t MsToSamples(double ms) {
    return MsToSamples(ms, SampleRate());
}

} // namespace engine
