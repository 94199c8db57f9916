#include "calibration/two_port_lanes.h"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "cal_test_support.h"
#include "calibration/lane_arithmetic.h"

namespace {

using namespace calibration;
using namespace caltest;

// A block of a sweep with the arrays of the full correction: random ordinary points, among
// them every 11th one that some check of the double steps must refuse.
struct Block {
    static constexpr size_t kPoints = 509; // not a whole number of groups of any width
    std::vector<TComplex> in[16];          // A, B, C, thru, match, isolation by path; raw
    std::vector<TComplex> T, R;
    std::vector<TComplex> out[4];

    Block() {
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> magnitude(0.01, 1.0), phase(-3.2, 3.2);
        auto any = [&](double scale) { return Polar(scale * magnitude(random), phase(random)); };
        const double scales[6] = {0.3, 1, 0.2, 1, 0.3, 1e-3};
        for (int a = 0; a < 16; ++a) {
            in[a].resize(kPoints);
            for (auto& v : in[a])
                v = a < 12 ? any(scales[a % 6]) : any(1);
            if (a % 6 == 1) // B
                for (auto& v : in[a])
                    v = v + Cmplx(0.5, 0);
        }
        for (size_t i = 0; i < kPoints; ++i) {
            T.push_back(i % 40 < 20 ? Cmplx(1, 0) : any(1) + Cmplx(0.3, 0));
            R.push_back(i % 40 < 20 ? Cmplx(0, 0) : any(0.05));
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        int kind = 0;
        for (size_t i = 3; i < kPoints; i += 11, ++kind) {
            switch (kind % 8) {
            case 0:
                in[1][i] = Cmplx(0, 0);
                break; // B forward zero
            case 1:
                in[9][i] = Cmplx(1e-14, 0);
                break; // reverse thru tiny
            case 2:
                in[2][i] = core::cx::Div(in[1][i], in[0][i]);
                break; // B − A·C ≈ 0
            case 3:
                in[12][i] = Cmplx(1e200, 1);
                break; // overflowing products
            case 4:
                in[4][i].Im = nan;
                break; // NaN thru match
            case 5:
                in[13][i].Re = inf;
                break; // infinite reflection
            case 6:
                in[15][i] = Cmplx(3e-310, 0);
                break; // subnormal reflection
            case 7:
                T[i] = Cmplx(1e-14, 0);
                break; // vanishing thru standard
            }
        }
        for (auto& o : out)
            o.assign(kPoints, Cmplx(7, 7));
    }

    TwoPortArrays Arrays() {
        TwoPortArrays a;
        for (int d = 0; d < 2; ++d) {
            a.A[d] = in[6 * d].data();
            a.B[d] = in[6 * d + 1].data();
            a.C[d] = in[6 * d + 2].data();
            a.Thru[d] = in[6 * d + 3].data();
            a.Match[d] = in[6 * d + 4].data();
            a.Iso[d] = in[6 * d + 5].data();
        }
        for (int s = 0; s < 4; ++s) {
            a.Raw[s] = in[12 + s].data();
            a.Out[s] = out[s].data();
        }
        a.Points = kPoints;
        return a;
    }
};

using Entry = void (*)(const TwoPortArrays&, size_t, size_t, const TComplex*, const TComplex*,
                       bool*);

struct WidthRun {
    std::array<std::vector<TComplex>, 4> out;
    std::vector<char> accepted;
    int flags = 0;
};

// The steps of one width over points first .. first + count − 1 of the block.
[[maybe_unused]] WidthRun RunWidth(Entry entry, Block& b, size_t first, size_t count,
                                   const TComplex* T, const TComplex* R) {
    const TwoPortArrays a = b.Arrays();
    bool accepted[lanes::kBlockPoints] = {};
    constexpr int kFlags = FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID | FE_DIVBYZERO;
    std::feclearexcept(kFlags);
    entry(a, first, count, T, R, accepted);
    WidthRun r;
    r.flags = std::fetestexcept(kFlags);
    for (int s = 0; s < 4; ++s)
        r.out[s] = b.out[s];
    r.accepted.assign(accepted, accepted + count);
    for (auto& o : b.out)
        o.assign(Block::kPoints, Cmplx(7, 7));
    return r;
}

// The eight-lane steps, which this processor runs for the sweep, and the four-lane ones,
// which others run: the same points accepted with the same bits and the same fault flags, for
// every kind of thru standard, for the whole block and for single points.
TEST(TwoPortLanes, FourAndEightLanesGiveTheSameBits) {
#ifndef ZELK_EIGHT_LANES
    GTEST_SKIP() << "this build has the four-lane steps only";
#else
    if (!__builtin_cpu_supports("x86-64-v4")) GTEST_SKIP() << "this processor has no AVX-512";
    Block b;
    struct Thru {
        const char* name;
        const TComplex *T, *R;
    };
    const Thru thrus[] = {{"ideal", nullptr, nullptr},
                          {"without reflection", b.T.data(), nullptr},
                          {"ideal and general mixed", b.T.data(), b.R.data()}};
    for (const Thru& t : thrus) {
        SCOPED_TRACE(t.name);
        for (const auto& [first, count] :
             {std::pair<size_t, size_t>{0, Block::kPoints}, {3, 1}, {24, 1}, {499, 10}}) {
            SCOPED_TRACE(first);
            const TComplex* T = t.T ? t.T + first : nullptr;
            const TComplex* R = t.R ? t.R + first : nullptr;
            const WidthRun four = RunWidth(lanes::w4::CorrectTwoPortBlock, b, first, count, T, R);
            const WidthRun eight = RunWidth(lanes::w8::CorrectTwoPortBlock, b, first, count, T, R);
            EXPECT_EQ(four.flags, eight.flags);
            size_t taken = 0;
            for (size_t k = 0; k < count; ++k) {
                ASSERT_EQ(four.accepted[k], eight.accepted[k]) << "point " << first + k;
                if (!four.accepted[k]) continue;
                ++taken;
                for (int s = 0; s < 4; ++s)
                    EXPECT_EQ(std::memcmp(&four.out[s][first + k], &eight.out[s][first + k],
                                          sizeof(TComplex)),
                              0)
                        << "point " << first + k << " S" << s;
            }
            if (count == Block::kPoints) {
                // Refused: some of the 46 planted points, and no other.
                EXPECT_GE(taken, count - 46);
                EXPECT_LT(taken, count);
            }
        }
    }
#endif
}

} // namespace
