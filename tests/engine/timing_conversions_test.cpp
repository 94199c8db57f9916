// Tick, millisecond and frame conversions with the counter frequency as a parameter.

#include "engine/timing_conversions.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(TimingConversions, Table) {
    EXPECT_EQ(MsToTicks(2.5, 2000000), 5000);
    EXPECT_EQ(TicksToSamples(1000000, 2000000, 48000), 24000); // 0.5 s
    EXPECT_DOUBLE_EQ(TicksToMs(3000, 2000000), 1.5);
    EXPECT_EQ(SamplesToTicks(48000, 48000, 2000000), 2000000);
    EXPECT_DOUBLE_EQ(SamplesToMs(96, 48000), 2.0);
    EXPECT_EQ(MsToSamples(2.0, 48000), 96);
    EXPECT_EQ(MsToSamples(-2.0, 48000), -96);
    // Half to even.
    EXPECT_EQ(MsToTicks(2.5, 1000), 2); // 2.5 ticks
    EXPECT_EQ(MsToTicks(3.5, 1000), 4); // 3.5 ticks
    // Failures are swallowed by the tick conversions.
    EXPECT_EQ(MsToTicks(1e300, 1000000), 0);
    EXPECT_EQ(SamplesToTicks(100, 0, 1000000), 0);
    // Frames clamp through SafeRound.
    EXPECT_EQ(TicksToSamples(INT64_MAX, 1, 48000), 2147418111);
}

} // namespace
