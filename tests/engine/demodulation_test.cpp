// Sync search, window demodulation, levels, channel ratio and the overload flag.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/instrument_settings.h"
#include "engine/demodulation.h"
#include "engine/point_processing.h"
#include "engine/sample_rings.h"
#include "engine/sweep_upload.h"
#include "tests/support/random_values.h"
#include "tests/support/test_env.h"

namespace {

using core::TComplex;
using engine::SampleRingView;

// Feeds synthetic tones and single peaks, packed as sound-card bytes, to the engine and compares
// the complex result of each channel with values known beforehand. A Ring owns the bytes and lends
// them as a view, SinTableOf supplies one period of sine, and DemodParams carries a plain pointer
// to that table, which must outlive the call. Index 0 of a result is the left channel and index 1
// the right; ChannelRatio then picks or divides them by role. The sweep test works on the engine's
// global settings and rings instead and has to put them back. The last tests compare the engine
// with a plain sum over every frame.
constexpr double kPi = std::numbers::pi;

// A byte ring of `frames` frames of the given width.
struct Ring {
    // Sample width: 8, 16 or 24. A frame is a left and a right sample without padding, so it takes
    // 2, 4 or 6 bytes.
    int bits;
    std::vector<uint8_t> bytes;
    // Fills the ring with silence. 8-bit samples are unsigned with 128 as their zero, so zero
    // bytes would mean full negative scale there.
    Ring(int b, int64_t frames)
        : bits(b), bytes(static_cast<size_t>(frames * b * 2 / 8), b == 8 ? 0x80 : 0) {}
    int64_t frames() const { return static_cast<int64_t>(bytes.size()) / (bits * 2 / 8); }
    // Frame numbers beyond the end wrap round, but they must not be negative. The values have to
    // fit the width, since higher bits are cut off.
    void put(int64_t frame, int L, int R) {
        uint8_t* p = bytes.data() + (frame % frames()) * (bits * 2 / 8);
        auto one = [&](uint8_t* q, int v) {
            if (bits == 8) {
                // Shifts -128..127 to 0..255.
                q[0] = static_cast<uint8_t>(v + 128);
            } else {
                // Low byte first. Going through an unsigned type gives the two's complement bytes
                // of negative values: -3277 in 16 bits is F333 hex and is stored as 33 F3.
                for (int i = 0; i < bits / 8; ++i)
                    q[i] = static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
            }
        };
        one(p, L);
        one(p + bits / 8, R);
    }
    // The view only borrows the bytes, so the Ring has to outlive it.
    SampleRingView view() const { return {bytes.data(), bits, frames()}; }
};

// One period of sine. The cosine is read from the same table a quarter period further on: for P =
// 40, entry 10 is 1.
std::vector<double> SinTableOf(int P) {
    std::vector<double> t(static_cast<size_t>(P));
    for (int k = 0; k < P; ++k)
        t[static_cast<size_t>(k)] = std::sin(2 * kPi * k / P);
    return t;
}

// The worked example: reference on the left, 10000 cos(2 pi k/40); measurement on the right,
// 5000 cos(2 pi k/40 + pi/4), both rounded to integers, stationary over the whole ring.
Ring WorkedExampleRing() {
    // 8000 frames are 200 whole periods of 40, so the tone continues without a jump from the last
    // frame to the first.
    Ring r(16, 8000);
    for (int64_t k = 0; k < r.frames(); ++k)
        r.put(k, static_cast<int>(std::nearbyint(10000 * std::cos(2 * kPi * k / 40))),
              static_cast<int>(std::nearbyint(5000 * std::cos(2 * kPi * k / 40 + kPi / 4))));
    return r;
}

TEST(Demodulation, WorkedExampleGivesTheSameResultForEveryWindowStart) {
    const Ring ring = WorkedExampleRing();
    const std::vector<double> table = SinTableOf(40);
    engine::DemodParams p;
    p.SamplesPerPeriod = 40;
    p.PeriodsPerPoint = 5;
    p.SinTable = table.data();
    p.LOInjection = -1;
    p.Delta = 0;
    // The starts lie 0, 37 and 3 frames into a period. Without turning the result back by that
    // phase, each of them would give a different angle.
    for (int64_t start : {0, 1237, 5003}) {
        SCOPED_TRACE(start);
        std::array<TComplex, 2> res;
        EXPECT_FALSE(engine::DemodulateWindow(ring.view(), start, p, res));
        // The value is not exactly 10000 because the samples were rounded to integers before the
        // correlation.
        EXPECT_NEAR(res[0].Re, 10000.0617, 1e-3);
        EXPECT_NEAR(res[0].Im, 0.0, 1e-3);
        EXPECT_NEAR(res[1].Re, 3535.4686, 1e-3);
        EXPECT_NEAR(res[1].Im, 3535.4686, 1e-3);
        // Left is the reference, so this is right divided by left: 3535.4686 / 10000.0617 =
        // 0.3535447 in both parts, half the amplitude at 45 degrees.
        const TComplex ratio = engine::ChannelRatio(res, true, false);
        EXPECT_NEAR(ratio.Re, 0.3535447, 1e-6);
        EXPECT_NEAR(ratio.Im, 0.3535447, 1e-6);
    }
}

TEST(Demodulation, PureCosineAtPhaseZeroGivesItsAmplitude) {
    for (int P : {40, 32, 48}) {
        SCOPED_TRACE(P);
        Ring r(24, 4096);
        // 4096 frames are no whole number of periods for 40 and 48. That does no harm here: the
        // longest window, 7 * 48 = 336 frames from frame 0, stays far from the ring's end.
        for (int64_t k = 0; k < r.frames(); ++k)
            r.put(k, static_cast<int>(std::nearbyint(1e6 * std::cos(2 * kPi * k / P))), 0);
        const std::vector<double> table = SinTableOf(P);
        engine::DemodParams p;
        p.SamplesPerPeriod = P;
        p.PeriodsPerPoint = 7;
        p.SinTable = table.data();
        p.OverloadLevel = engine::OverloadLevelOf(24);
        for (int inj : {1, -1}) {
            p.LOInjection = inj;
            std::array<TComplex, 2> res;
            engine::DemodulateWindow(r.view(), 0, p, res);
            EXPECT_NEAR(res[0].Re, 1e6, 1.0);
            EXPECT_NEAR(res[0].Im, 0.0, 1.0);
            // The right channel holds nothing but zeros, so its sums are exactly zero and need no
            // tolerance.
            EXPECT_EQ(res[1].Re, 0.0);
        }
    }
}

// With either injection side a result without reference must not depend on where its window
// starts: the rotation follows the injection sign. With +1 the instrument's IF carries the
// conjugate phase, so a tone of IF phase -theta reads as theta.
TEST(Demodulation, WindowStartCancelsForBothInjectionSides) {
    const std::vector<double> table = SinTableOf(40);
    const double theta = 0.7;
    for (int inj : {1, -1}) {
        SCOPED_TRACE(inj);
        Ring r(16, 8000); // a whole number of periods: the tone runs on across the ring end
        const double ifPhase = -inj * theta;
        for (int64_t k = 0; k < r.frames(); ++k)
            r.put(k, 0,
                  static_cast<int>(std::nearbyint(20000 * std::cos(2 * kPi * k / 40 + ifPhase))));
        engine::DemodParams p;
        p.SamplesPerPeriod = 40;
        p.PeriodsPerPoint = 5;
        p.SinTable = table.data();
        p.LOInjection = inj;
        // The windows from 7900 and 7913 run over the ring's end; the last start is the same place
        // as 7913, one ring later.
        for (int64_t start : {0, 1, 13, 1237, 5003, 7900, 8000 + 7913}) {
            SCOPED_TRACE(start);
            std::array<TComplex, 2> res;
            engine::DemodulateWindow(r.view(), start, p, res);
            // Without a reference the measurement channel comes back as it is. No division cancels
            // the phase of the window start, so the rotation alone has to do it.
            const TComplex v = engine::ChannelRatio(res, true, true);
            EXPECT_NEAR(v.Re, 20000 * std::cos(theta), 0.5);
            EXPECT_NEAR(v.Im, 20000 * std::sin(theta), 0.5);
        }
    }
}

TEST(Demodulation, InjectionSignFlipsTheQuadraturePartAndTheDrift) {
    const Ring ring = WorkedExampleRing();
    const std::vector<double> table = SinTableOf(40);
    for (double delta : {0.0, 1e-9}) {
        SCOPED_TRACE(delta);
        engine::DemodParams p;
        p.SamplesPerPeriod = 40;
        p.PeriodsPerPoint = 5;
        p.SinTable = table.data();
        p.Delta = delta;
        // With a Delta of 1e-9 the drift is 300000000 * 1e-9 = 0.3 rad; with a Delta of 0 the
        // ticks have no effect.
        p.TicksSinceFirstPoint = 300'000'000;
        std::array<TComplex, 2> minus, plus;
        p.LOInjection = -1;
        engine::DemodulateWindow(ring.view(), 0, p, minus);
        p.LOInjection = 1;
        engine::DemodulateWindow(ring.view(), 0, p, plus);
        // The sign of the injection enters both the quadrature part and the rotation angle, so the
        // two results are complex conjugates, with a drift as well as without.
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(plus[c].Re, minus[c].Re, 1e-6);
            EXPECT_NEAR(plus[c].Im, -minus[c].Im, 1e-6);
        }
        // The drift since the first point turns the -1 result by +ticks x Delta.
        const double turn = 0.3 * (delta / 1e-9);
        EXPECT_NEAR(std::atan2(minus[0].Im, minus[0].Re), turn, 1e-5);
    }
}

TEST(Demodulation, WindowAcrossTheRingEndReadsWrappedFrames) {
    const Ring ring = WorkedExampleRing();
    const std::vector<double> table = SinTableOf(40);
    engine::DemodParams p;
    p.SamplesPerPeriod = 40;
    p.PeriodsPerPoint = 5;
    p.SinTable = table.data();
    p.LOInjection = -1;
    std::array<TComplex, 2> a, b;
    // The ring holds 200 periods: a window from 7900 runs over its end and reads the tone on;
    // the same frames one ring later give the same result.
    engine::DemodulateWindow(ring.view(), 7900, p, a);
    // Frame 7900 lies half a period after a period start. Without the rotation the real part would
    // come out near -10000.
    EXPECT_NEAR(a[0].Re, 10000.0617, 1e-3);
    engine::DemodulateWindow(ring.view(), 7900 + 8000, p, b);
    EXPECT_NEAR(a[0].Re, b[0].Re, 1e-9);
    EXPECT_NEAR(a[1].Im, b[1].Im, 1e-9);
    // Frame -100 is the same place in the ring as 7900, and -100 is also half a period off, so the
    // result is that of the first window.
    engine::DemodulateWindow(ring.view(), -100, p, b); // frames from -Total on are accepted
    EXPECT_GT(b[0].Re, 5000);
}

TEST(Demodulation, UnusableInputsGiveZeroAndNoOverload) {
    const std::vector<double> table = SinTableOf(40);
    engine::DemodParams p;
    p.SinTable = table.data();
    // Preset to something other than zero, so that the check for zero shows the result really was
    // written.
    std::array<TComplex, 2> res{TComplex{1, 1}, TComplex{1, 1}};
    EXPECT_FALSE(engine::DemodulateWindow(SampleRingView{}, 0, p, res));
    EXPECT_EQ(res[0], TComplex{});
    Ring r(16, 100);
    SampleRingView v = r.view();
    // A width of 32 bits is not supported; the demodulation and the sync search both refuse it.
    v.Bits = 32;
    EXPECT_FALSE(engine::DemodulateWindow(v, 0, p, res));
    p.SinTable = nullptr;
    EXPECT_FALSE(engine::DemodulateWindow(r.view(), 0, p, res));
    // The search answers a view it cannot read in the same way as a ring without a sync: with -1.
    EXPECT_EQ(engine::FindSyncInRing(v, 0, 50, true), -1);
}

struct LevelCase {
    int bits;
    int sync;
    int overload;
};

TEST(Demodulation, SyncThresholdAndOverloadLevelPerWidth) {
    // Both levels are fractions of full scale, rounded down: 0.1 * 32768 = 3276.8 becomes 3276,
    // and 0.995 * 32768 = 32604.16 becomes 32604. In 8 bits the overload level is 127, which the
    // largest positive sample does not exceed; only -128 does.
    for (const LevelCase c :
         {LevelCase{8, 12, 127}, LevelCase{16, 3276, 32604}, LevelCase{24, 838860, 8346664}}) {
        EXPECT_EQ(engine::SyncThreshold(c.bits), c.sync);
        EXPECT_EQ(engine::OverloadLevelOf(c.bits), c.overload);
    }
}

struct SyncCase {
    int bits;
    bool left;      // the reference is the left channel
    int refValue;   // value put on the reference channel at frame 10
    int otherValue; // value put on the measurement channel at frame 5
    int expected;
};

TEST(Demodulation, FindSyncLooksAtTheReferenceChannelOnly) {
    // The magnitude must be strictly above the threshold, with either sign: 3276 finds nothing,
    // 3277 and -3277 do. A loud measurement channel at the earlier frame 5 neither counts as a
    // sync nor hides the one at frame 10.
    const SyncCase cases[] = {
        {16, true, 3276, 0, -1},   {16, true, 3277, 0, 10},   {16, true, -3277, 0, 10},
        {16, false, 3277, 0, 10},  {16, true, 0, 30000, -1},  {16, true, 3277, 30000, 10},
        {8, true, 12, 0, -1},      {8, true, 13, 0, 10},      {8, false, -13, 0, 10},
        {24, true, 838860, 0, -1}, {24, true, 838861, 0, 10}, {24, false, -838861, 0, 10},
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " " + std::to_string(c.refValue));
        Ring r(c.bits, 64);
        if (c.left) {
            r.put(10, c.refValue, 0);
            r.put(5, 0, c.otherValue);
        } else {
            r.put(10, 0, c.refValue);
            r.put(5, c.otherValue, 0);
        }
        // The result is counted from the start of the search, not from the start of the ring. That
        // is why the search from frame 64 also expects 10 and not 74.
        EXPECT_EQ(engine::FindSyncInRing(r.view(), 0, 32, c.left), c.expected);
        // The same buffer seen from absolute frame 64 on (one ring later).
        EXPECT_EQ(engine::FindSyncInRing(r.view(), 64, 32, c.left), c.expected);
    }
}

TEST(Demodulation, FindSyncSkipsTheLastFrameOfTheBuffer) {
    Ring r(16, 64);
    r.put(31, 10000, 0);
    // A search over 32 frames looks at frames 0 to 30 only. With 33 frames the peak at 31 is
    // inside, and a search from 20 reports it as 31 - 20 = 11.
    EXPECT_EQ(engine::FindSyncInRing(r.view(), 0, 32, true), -1);
    EXPECT_EQ(engine::FindSyncInRing(r.view(), 0, 33, true), 31);
    EXPECT_EQ(engine::FindSyncInRing(r.view(), 20, 32, true), 11);
}

TEST(Demodulation, OverloadIsStrictlyAboveTheLevel) {
    const std::vector<double> table = SinTableOf(40);
    engine::DemodParams p;
    p.SinTable = table.data();
    p.OverloadLevel = 32604;
    struct Case {
        int L, R;
        bool overload;
    };
    // -32768 has no positive counterpart in 16 bits, so its magnitude has to be taken in a wider
    // type, or it would not count as an overload.
    for (const Case c : {Case{32604, 0, false}, Case{-32604, -32604, false}, Case{32605, 0, true},
                         Case{0, 32605, true}, Case{-32605, 0, true}, Case{0, -32768, true}}) {
        Ring r(16, 400);
        // The window from 0 has to reach frame 199. The one from 200 must end before it wraps
        // round to that frame again.
        r.put(199, c.L, c.R);
        std::array<TComplex, 2> res;
        EXPECT_EQ(engine::DemodulateWindow(r.view(), 0, p, res), c.overload) << c.L << " " << c.R;
        EXPECT_EQ(engine::MeasureWindowLevel(r.view(), 0, 200, p.OverloadLevel, res), c.overload);
        // A frame just outside the window does not count.
        EXPECT_FALSE(engine::DemodulateWindow(r.view(), 200, p, res));
    }
}

TEST(Demodulation, MeasureLevelIsTheRootMeanSquare) {
    Ring r(16, 400);
    for (int k = 0; k < 400; ++k)
        r.put(k, static_cast<int>(std::nearbyint(10000 * std::cos(2 * kPi * k / 40))),
              k % 2 ? 300 : -300);
    std::array<TComplex, 2> res;
    // 200 frames are five whole periods, so the odd start of 17 does not matter. The left channel
    // gives 10000 / sqrt(2) = 7071.07. On the right each square is 90000, whatever the sign, so
    // the level is 300.
    engine::MeasureWindowLevel(r.view(), 17, 200, 32604, res);
    EXPECT_NEAR(res[0].Re, 10000 / std::sqrt(2.0), 0.5);
    EXPECT_DOUBLE_EQ(res[1].Re, 300.0);
    EXPECT_EQ(res[0].Im, 0.0);
    EXPECT_EQ(res[1].Im, 0.0);
}

TEST(Demodulation, ChannelRatioFollowsTheChannelRoles) {
    const std::array<TComplex, 2> res{TComplex{2, 0}, TComplex{0, 4}};
    struct Case {
        bool left, noRef;
        TComplex expected;
    };
    // With the reference on the left, 4i / 2 = 2i; on the right, 2 / 4i = -0.5i. Without a
    // reference the measurement channel is returned unchanged, which is the one opposite to the
    // reference.
    for (const Case c : {Case{true, false, {0, 2}}, Case{false, false, {0, -0.5}},
                         Case{true, true, {0, 4}}, Case{false, true, {2, 0}}}) {
        const TComplex r = engine::ChannelRatio(res, c.left, c.noRef);
        EXPECT_NEAR(r.Re, c.expected.Re, 1e-15);
        EXPECT_NEAR(r.Im, c.expected.Im, 1e-15);
    }
    EXPECT_EQ(engine::MeasurementLevel(res, true), res[1]);
    EXPECT_EQ(engine::MeasurementLevel(res, false), res[0]);
    // A silent reference gives a finite value, not a fault.
    const TComplex z = engine::ChannelRatio({TComplex{}, TComplex{1, 0}}, true, false);
    EXPECT_TRUE(std::isfinite(z.Re));
}

// The sweep's routines: the first overloaded window writes one "Overload" line per sweep.
TEST(Demodulation, OneOverloadLinePerSweep) {
    // A fresh folder guarantees that no statistics file exists, so each line found later was
    // written by this test.
    const std::string home = testenv::UseFreshProgramFolder();
    core::InstrumentSettings& s = core::instrumentSettings();
    // The settings are shared by the whole program; this copy is written back at the end so that
    // later tests find them unchanged.
    const core::InstrumentSettings saved = s;
    s.SamplesPerPeriod = 40;
    s.SinTable = SinTableOf(40);
    s.LeftChannel = true;
    engine::SweepAnalysis& a = engine::sweepAnalysis();
    Ring r(16, 1000);
    // One sample just above the level on each device: left on the main ring, right and negative on
    // the auxiliary one.
    r.put(50, 32605, 0);
    Ring aux(16, 1000);
    aux.put(50, 0, -32605);
    // One buffer of 1000 frames matches the size of both rings built above.
    s.AudioBuffers = 1;
    s.SamplesPerBuffer = 1000;
    s.Resolution = s.AuxResolution = 16;
    engine::sampleRings().MainSampleRing = r.bytes;
    engine::sampleRings().AuxSampleRing = aux.bytes;
    a.PeriodsPerPoint = 5;
    a.OverloadLevel = a.AuxOverloadLevel = 32604;
    engine::sweepUpload().PointTimeTable = {0};
    // Starts a sweep of one point and clears the overload flag.
    engine::ResetPointAnalysis(1);

    std::array<TComplex, 2> res;
    // Frames 400 to 599 do not contain the peak at 50, so the flag stays down and not even the
    // file is created.
    engine::DemodulatePoint(400, res);
    EXPECT_FALSE(a.OverloadFlag);
    EXPECT_FALSE(testenv::FileExists(home + "statistics"));
    engine::DemodulatePoint(0, res);
    EXPECT_TRUE(a.OverloadFlag);
    // The flag is already up. Further overloads add no line, whichever routine and device they
    // come from.
    engine::DemodulatePoint(0, res);
    engine::MeasureLevel(0, res);
    engine::DemodulateAuxPoint(0, res);
    auto lines = testenv::ReadLines(home + "statistics");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("  Overload"));

    // Next sweep: the auxiliary device overloads first.
    engine::ResetPointAnalysis(1);
    // Now the auxiliary device comes first and its line is written. The main device that follows
    // adds none, because both share one flag.
    engine::MeasureAuxLevel(0, res);
    engine::DemodulatePoint(0, res);
    lines = testenv::ReadLines(home + "statistics");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with("  AuxOverload"));

    s.SamplesPerBuffer = 512;
    s.AuxLeftChannel = false;
    // The overload peaks serve as syncs here, since they are far above the 16-bit threshold of
    // 3276. The peak of the auxiliary ring is on its right channel, so it is found only while
    // AuxLeftChannel is false.
    EXPECT_EQ(engine::FindSync(0), 50);
    EXPECT_EQ(engine::FindAuxSync(0), 50);
    s.AuxLeftChannel = true;
    EXPECT_EQ(engine::FindAuxSync(0), -1);
    // Empties the global rings and the time table, so that no samples of this test are left for
    // the next one.
    engine::sampleRings() = engine::SampleRings{};
    engine::sweepUpload().PointTimeTable.clear();
    s = saved;
}

} // namespace

namespace {

// The window demodulated frame by frame in extended precision: the straightforward form of the
// correlations, which the demodulation computes by folding the window onto one period.
bool ReferenceDemodulation(const SampleRingView& ring, int64_t start, const engine::DemodParams& p,
                           std::array<TComplex, 2>& res) {
    // Q is a quarter period rounded down and H is twice Q, not half of P. For P = 7 they are 1 and
    // 2, for P = 1 both are 0. The engine must use the same offsets, or odd periods would not
    // agree.
    const int P = p.SamplesPerPeriod, Q = P / 4, H = 2 * Q, N = P * p.PeriodsPerPoint;
    long double a0 = 0, aQ = 0, aH = 0, b0 = 0, bQ = 0, bH = 0;
    bool overload = false;
    for (int j = 0; j < N; ++j) {
        int L = 0, R = 0;
        // Wrapping and sample width are left to the engine's own reader, so the comparison is
        // about the sums and what is made of them.
        engine::RingSamplePair(ring, start + j, L, R);
        overload = overload || std::abs(L) > p.OverloadLevel || std::abs(R) > p.OverloadLevel;
        // Sine, the sine a quarter period on, which is the cosine, and the sine half a period on,
        // which is the negative sine. This holds exactly when P is a multiple of 4.
        const long double s0 = p.SinTable[j % P], sQ = p.SinTable[(j + Q) % P],
                          sH = p.SinTable[(j + H) % P];
        a0 += L * s0;
        aQ += L * sQ;
        aH += L * sH;
        b0 += R * s0;
        bQ += R * sQ;
        bH += R * sH;
    }
    const long double inj = p.LOInjection;
    // For a tone A cos(x + phi) over whole periods the cosine sum is A * N / 2 * cos(phi), so 2 *
    // aQ / N gives A cos(phi). Likewise (aH - a0) / N gives A sin(phi), and the injection sign
    // then settles its direction.
    const long double IL = 2 * aQ / N, QL = (aH - a0) / N * -inj;
    const long double IR = 2 * bQ / N, QR = (bH - b0) / N * -inj;
    int64_t startInPeriod = start % P;
    // The remainder of a negative number is negative or zero in C++: -100 % 40 is -20, which
    // becomes 20.
    if (startInPeriod < 0) startInPeriod += P;
    // The angle takes out the phase that the tone has run through up to the window start; a start
    // of 1237 with P = 40 counts as 37/40 of a turn. The drift enters with the opposite sign.
    const long double rho = inj * (2 * std::numbers::pi_v<long double> * startInPeriod / P -
                                   static_cast<long double>(p.TicksSinceFirstPoint) * p.Delta);
    const long double c = std::cos(rho), s = std::sin(rho);
    // A complex multiplication of I + iQ by cos(rho) + i sin(rho).
    res[0] = {static_cast<double>(IL * c - QL * s), static_cast<double>(QL * c + IL * s)};
    res[1] = {static_cast<double>(IR * c - QR * s), static_cast<double>(QR * c + IR * s)};
    return overload;
}

// Random windows of every width against the frame-by-frame reference: tones with noise up to
// full scale, periods even and odd (down to 1 frame), windows across the ring's end and
// starting at negative frame numbers, both injection sides and a drift; the overload flag
// with samples at and beyond the level. The folded sums are exact, so the results agree to
// the rounding of the final products.
TEST(Demodulation, FoldedWindowEqualsFrameByFrameCorrelation) {
    // The seed is fixed, so a failing trial can be repeated.
    testenv::XorShift next{0x853C49E6748FEA9Bu};
    auto uniform = [&next] { return next.Uniform(); };
    for (int bits : {8, 16, 24}) {
        const int full = 1 << (bits - 1);
        for (int trial = 0; trial < 150; ++trial) {
            const int periods[] = {1, 2, 4, 5, 7, 40, 41, 64, 100};
            const int P = periods[next() % std::size(periods)];
            const int K = 1 + static_cast<int>(next() % 9);
            // The ring is at least one frame longer than the window, so no frame is read twice
            // within one window.
            Ring ring(bits, P * K + 1 + static_cast<int64_t>(next() % 500));
            const double amp = full * (0.05 + 0.9 * uniform());
            const double noise = full * 0.04 * uniform();
            const double phase = 6.3 * uniform();
            // The ring rarely holds whole periods, so the tone may jump at its end. That does not
            // matter, as both calculations read the same frames.
            for (int64_t k = 0; k < ring.frames(); ++k) {
                auto sample = [&](double a, double ph) {
                    const double v = a * std::cos(2 * kPi * static_cast<double>(k) / P + ph) +
                                     noise * (2 * uniform() - 1);
                    return static_cast<int>(
                        std::clamp(std::nearbyint(v), -double(full), double(full - 1)));
                };
                ring.put(k, sample(amp, phase), sample(amp * 0.3, phase + 1));
            }
            const std::vector<double> table = SinTableOf(P);
            engine::DemodParams p;
            p.SamplesPerPeriod = P;
            p.PeriodsPerPoint = K;
            p.SinTable = table.data();
            p.LOInjection = next() & 1 ? 1 : -1;
            p.Delta = 1e-9 * uniform();
            p.TicksSinceFirstPoint = static_cast<int64_t>(next() % 100000000);
            // Lowers the level by 0, 0.4 or 0.8 of the amplitude, so that windows with and without
            // overload occur. With an amplitude of 0.9 of full scale and two steps, the level
            // falls to about 0.28 of full scale, well inside the tone.
            p.OverloadLevel = engine::OverloadLevelOf(bits) -
                              static_cast<int>(next() % 3) * static_cast<int>(amp * 0.4);
            // Starts from one ring before frame 0 up to nearly two rings after it.
            const int64_t start =
                static_cast<int64_t>(next() % (3 * ring.frames())) - ring.frames();
            std::array<TComplex, 2> got, want;
            const bool overload = engine::DemodulateWindow(ring.view(), start, p, got);
            EXPECT_EQ(overload, ReferenceDemodulation(ring.view(), start, p, want));
            for (int c = 0; c < 2; ++c) {
                // The tolerance grows with full scale: about 8.4e-6 for 24 bits, 1.3e-10 for 8
                // bits.
                EXPECT_NEAR(got[c].Re, want[c].Re, 1e-12 * full) << bits << " " << P << " " << K;
                EXPECT_NEAR(got[c].Im, want[c].Im, 1e-12 * full) << bits << " " << P << " " << K;
            }
        }
    }
}

// Long windows of full-scale samples: the folded sums outgrow 32 bits and stay exact.
TEST(Demodulation, LongFullScaleWindowsKeepExactSums) {
    for (int bits : {8, 16, 24}) {
        const int full = (1 << (bits - 1)) - 1;
        // The ring has 2803 frames and the window 2800. Started at frame 5, it crosses the ring's
        // end.
        Ring ring(bits, 4 * 700 + 3);
        // The pattern repeats every 4 frames like the period, so up to the ring's end each
        // position of the folded period gets the same sign again and the sums grow without
        // cancelling. In 24 bits, 700 * 8388607 is about 5.9e9, more than 32 bits can hold.
        for (int64_t k = 0; k < ring.frames(); ++k)
            ring.put(k, k % 4 < 2 ? full : -full, k % 4 == 1 ? full : -full);
        const std::vector<double> table = SinTableOf(4);
        engine::DemodParams p;
        p.SamplesPerPeriod = 4;
        p.PeriodsPerPoint = 700; // beyond the 255 periods of 24-bit samples in 32 bits
        p.SinTable = table.data();
        // The samples reach this level but do not exceed it, so neither calculation may report an
        // overload.
        p.OverloadLevel = full;
        std::array<TComplex, 2> got, want;
        EXPECT_FALSE(engine::DemodulateWindow(ring.view(), 5, p, got));
        EXPECT_FALSE(ReferenceDemodulation(ring.view(), 5, p, want));
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(got[c].Re, want[c].Re, 1e-9 * full) << bits;
            EXPECT_NEAR(got[c].Im, want[c].Im, 1e-9 * full) << bits;
        }
        // Guards against an agreement of two results that are both near zero.
        EXPECT_GT(std::abs(got[0].Re) + std::abs(got[0].Im), 0.5 * full);
    }
}

} // namespace
