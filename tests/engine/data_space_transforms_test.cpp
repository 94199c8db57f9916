// The transforms of the shared data spaces: the Hilbert transform of a block into a plot data
// space (and its interpolation back onto the grid), and the resampling of the measured blocks.

#include "core/main_window_state.h"
#include "core/numeric_data.h"
#include "engine/data_space_transforms.h"
#include "engine/sweep_completion.h"
#include "tests/engine/sweep_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace engine;

namespace {

constexpr int kN = 101;
constexpr int kPlotBlock = 23; // Plot1; Plot k is block 23 + k

class DataSpaceTransforms : public ::testing::Test {
protected:
    void SetUp() override {
        sweeptest::ResetSweepState();
        sweepOutputs() = SweepOutputState{};
        MeasurementData& m = measurement();
        m.NPoints = kN;
        m.Freq.resize(kN);
        for (int i = 0; i < kN; ++i)
            m.Freq[static_cast<size_t>(i)] = 1e6 + 1e4 * i;
        m.DataSpaces.assign(static_cast<size_t>(kDataSpaceBlocks * kN), {});
        for (int b = 0; b < 8; ++b)
            for (int i = 0; i < kN; ++i)
                At(b, i) = core::Cmplx(b + 0.01 * i, -b + std::sin(0.1 * i));
        core::mainWindow().RedrawRequest = false;
    }
    static core::TComplex& At(int block, int i) {
        return measurement().DataSpaces[static_cast<size_t>(block * kN + i)];
    }
};

TEST_F(DataSpaceTransforms, HilbertTraceFillsThePlotSpaceAndItsBlock) {
    ASSERT_TRUE(HilbertTransformTrace(1, 2));
    const MeasurementData& m = measurement();
    const TMemArray& plot = m.PlotSpaces[2];
    ASSERT_EQ(plot.size(), static_cast<size_t>(kN - 1));
    core::TComplexArray expected;
    ASSERT_TRUE(core::HilbertTransform(
        std::span<const double>(m.Freq),
        std::span<const core::TComplex>(m.DataSpaces).subspan(kN, kN), expected));
    for (size_t i = 0; i < plot.size(); ++i) {
        EXPECT_EQ(plot[i].Freq, m.Freq[i]) << i; // the lower grid point of segment i
        EXPECT_EQ(plot[i].Value, expected[i]) << i;
    }
    // Interpolated onto the grid: the plot points sit on grid points, so block 25 holds them;
    // the last grid point lies beyond the plot.
    for (int i = 1; i < kN - 1; ++i) {
        const core::TComplex e = expected[static_cast<size_t>(i)];
        EXPECT_NEAR(At(kPlotBlock + 2, i).Re, e.Re, 1e-14) << i;
        EXPECT_NEAR(At(kPlotBlock + 2, i).Im, e.Im, 1e-14) << i;
    }
    EXPECT_TRUE(core::mainWindow().RedrawRequest);
    EXPECT_TRUE(m.PlotSpaces[0].empty());
}

TEST_F(DataSpaceTransforms, RefusedHilbertTraceLeavesEverythingAsItWas) {
    MeasurementData& m = measurement();
    m.PlotSpaces[0] = {{5e6, core::Cmplx(1, 2)}, {6e6, core::Cmplx(3, 4)}};
    const TMemArray before = m.PlotSpaces[0];
    const core::TComplexArray spaces = m.DataSpaces;
    m.Freq[40] = m.Freq[39]; // two equal neighbouring frequencies
    EXPECT_FALSE(HilbertTransformTrace(0, 0));
    m.Freq[40] = m.Freq[39] + 1e4;
    EXPECT_FALSE(HilbertTransformTrace(0, 4));  // no such plot space
    EXPECT_FALSE(HilbertTransformTrace(-1, 0)); // no such block
    EXPECT_FALSE(HilbertTransformTrace(47, 0));
    m.Freq.resize(50); // fewer frequencies than points
    EXPECT_FALSE(HilbertTransformTrace(0, 0));
    EXPECT_EQ(m.PlotSpaces[0].size(), before.size());
    EXPECT_EQ(m.PlotSpaces[0][1].Value, before[1].Value);
    EXPECT_EQ(m.DataSpaces, spaces);
    EXPECT_FALSE(core::mainWindow().RedrawRequest);
}

TEST_F(DataSpaceTransforms, RefreshFollowsTheHilbertOption) {
    SweepOutputState& s = sweepOutputs();
    s.HSrc = 3;
    s.HDest = 1;
    RefreshHilbertTrace();
    EXPECT_TRUE(measurement().PlotSpaces[1].empty());
    s.Hilbert = true;
    RefreshHilbertTrace();
    EXPECT_EQ(measurement().PlotSpaces[1].size(), static_cast<size_t>(kN - 1));
}

TEST_F(DataSpaceTransforms, ReinterpolateStretchesTheFourMeasuredBlocks) {
    const core::TComplexArray spaces = measurement().DataSpaces;
    ASSERT_TRUE(ReinterpolateDataSpaces(0, kN)); // the whole range: nothing changes
    EXPECT_EQ(measurement().DataSpaces, spaces);

    // Points 20..70 (51 values) over 101 points: every second point is a source point.
    ASSERT_TRUE(ReinterpolateDataSpaces(20, 51));
    for (int b = 0; b < 4; ++b) {
        const core::TComplex* src = spaces.data() + b * kN;
        for (int i = 0; i < kN; i += 2)
            EXPECT_EQ(At(b, i), src[20 + i / 2]) << b << " " << i;
        const core::TComplex mid{(src[20].Re + src[21].Re) / 2, (src[20].Im + src[21].Im) / 2};
        EXPECT_NEAR(At(b, 1).Re, mid.Re, 1e-15);
        EXPECT_NEAR(At(b, 1).Im, mid.Im, 1e-15);
    }
    // The other blocks stay.
    EXPECT_TRUE(std::equal(spaces.begin() + 4 * kN, spaces.end(),
                           measurement().DataSpaces.begin() + 4 * kN));

    const core::TComplexArray now = measurement().DataSpaces;
    EXPECT_FALSE(ReinterpolateDataSpaces(-1, 10));
    EXPECT_FALSE(ReinterpolateDataSpaces(0, 0));
    EXPECT_FALSE(ReinterpolateDataSpaces(60, kN - 59));
    EXPECT_EQ(measurement().DataSpaces, now);
}

} // namespace
