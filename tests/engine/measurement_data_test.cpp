// The three-port matrix read from the data spaces.

#include "engine/measurement_data.h"

#include <gtest/gtest.h>

using namespace engine;
using core::TComplex;

namespace {

// Checks that GetThreePortParam finds each of the nine parameters in its own data block and
// refuses a point or port out of range.
TEST(MeasurementData, ThreePortParametersComeFromTheirDataSpaceBlocks) {
    MeasurementData& m = measurement();
    m.NPoints = 3;
    m.DataSpaces.assign(static_cast<size_t>(kDataSpaceBlocks) * 3, TComplex{});
    // For a = 2, b = 3 the block is 14 + 3 + 2 = 19, and its point 2 is element 59.
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b)
            m.DataSpaces[static_cast<size_t>(14 + 3 * (a - 1) + (b - 1)) * 3 + 2] = {a * 1.0,
                                                                                     b * 1.0};
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) {
            TComplex s{-1, -1};
            ASSERT_TRUE(GetThreePortParam(2, a, b, s));
            EXPECT_EQ(s.Re, a);
            EXPECT_EQ(s.Im, b);
        }
    TComplex s{7, 7};
    EXPECT_FALSE(GetThreePortParam(3, 1, 1, s));
    EXPECT_FALSE(GetThreePortParam(0, 0, 1, s));
    EXPECT_FALSE(GetThreePortParam(0, 1, 4, s));
    // A refused call leaves the output untouched.
    EXPECT_EQ(s.Re, 7);
    // No fixture restores the shared object, so the test clears it itself.
    m = MeasurementData{};
}

} // namespace
