// The decisions and computations of the end of a sweep: averaging and peak hold, the storing
// of calibration standards and the sweep-done handler's choice of what comes next.

#include "engine/measurement_data.h"
#include "engine/sweep_completion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using core::TComplex;
using core::TComplexArray;
using engine::SweepDoneAction;

constexpr int kN = 5;

// All data spaces lie in one flat array of zeros, block after block with kN values each.
TComplexArray Spaces() {
    return TComplexArray(static_cast<size_t>(engine::kDataSpaceBlocks * kN));
}

// Point p of a block lies at block x kN + p, so the sum in block 45 starts at index 225. The
// indices are not checked.
TComplex& At(TComplexArray& ds, int block, int p) {
    return ds[static_cast<size_t>(block * kN + p)];
}

TEST(AverageSweep, ThreeSweepsAverageToTheirMeanAndCountInTheLabel) {
    TComplexArray ds = Spaces();
    engine::SweepOutputState s;
    s.Average = true;
    s.AverageSource = 0;
    s.AverageTarget = 4;
    int count = 0;
    // The source block is overwritten before each call, as a new sweep would do. The sum therefore
    // has to be kept elsewhere: after 1, 2 and 3 it is 6, and the target holds 6 / 3 = 2.
    for (double v : {1.0, 2.0, 3.0}) {
        for (int p = 0; p < kN; ++p)
            At(ds, 0, p) = TComplex{v, -v};
        EXPECT_TRUE(engine::AverageSweep(ds, kN, s, count));
    }
    EXPECT_EQ(count, 3);
    EXPECT_EQ(engine::AverageCountText(count), "n = 3");
    for (int p = 0; p < kN; ++p) {
        EXPECT_DOUBLE_EQ(At(ds, 4, p).Re, 2.0);
        EXPECT_DOUBLE_EQ(At(ds, 4, p).Im, -2.0);
        EXPECT_DOUBLE_EQ(At(ds, 45, p).Re, 6.0); // the running sum
    }
}

// The magnitudes are 1, 5, 2 in the first sweep and 5, 0.5, 2 in the second, so the held values
// are 5, 5, 2. Phase is discarded, which is why 2 at another phase leaves point 2 alone and the
// imaginary parts are zero.
TEST(AverageSweep, PeakHoldKeepsTheLargerMagnitudeAsARealValue) {
    TComplexArray ds = Spaces();
    engine::SweepOutputState s;
    s.PeakHold = true;
    s.AverageSource = 1;
    s.AverageTarget = 5;
    int count = 0;
    // Point 0 grows, point 1 shrinks, point 2 changes phase only.
    const TComplex first[3] = {{0, 1}, {3, 4}, {0, -2}};
    const TComplex second[3] = {{-3, 4}, {0.5, 0}, {2, 0}};
    for (int p = 0; p < 3; ++p)
        At(ds, 1, p) = first[p];
    engine::AverageSweep(ds, kN, s, count);
    for (int p = 0; p < 3; ++p)
        At(ds, 1, p) = second[p];
    engine::AverageSweep(ds, kN, s, count);
    // Peak hold advances the same counter as averaging, although Average is off.
    EXPECT_EQ(count, 2);
    const double expect[3] = {5.0, 5.0, 2.0};
    for (int p = 0; p < 3; ++p) {
        EXPECT_DOUBLE_EQ(At(ds, 5, p).Re, expect[p]) << p;
        EXPECT_EQ(At(ds, 5, p).Im, 0.0) << p;
    }
    // Points that were zero in both sweeps have to stay zero.
    for (int p = 3; p < kN; ++p)
        EXPECT_EQ(At(ds, 5, p), TComplex{}) << p;
}

TEST(AverageSweep, AutoSaveCopiesAndBadBlockNumbersAreSkipped) {
    TComplexArray ds = Spaces();
    engine::SweepOutputState s;
    s.AutoSave[1] = true; // block 0 -> 7
    s.AutoSave[2] = true;
    s.AutoSaveSource[2] = 99; // out of range: skipped
    s.Average = true;
    s.AverageSource = -3; // out of range: no averaging, no count
    for (int p = 0; p < kN; ++p)
        At(ds, 0, p) = TComplex{p + 1.0, 0};
    int count = 0;
    // The result tells whether averaging took place, not whether anything was copied: the
    // auto-save into block 7 is done although this returns false.
    EXPECT_FALSE(engine::AverageSweep(ds, kN, s, count));
    EXPECT_EQ(count, 0);
    for (int p = 0; p < kN; ++p)
        EXPECT_EQ(At(ds, 7, p), At(ds, 0, p));
    // Data spaces smaller than the grid: nothing is touched.
    TComplexArray small(10);
    // The source is valid again, so the refusal can come from the size alone: 10 values are just
    // two blocks of 5.
    s.AverageSource = 0;
    EXPECT_FALSE(engine::AverageSweep(small, kN, s, count));
}

// ---- calibration standards ---------------------------------------------------------------

struct StoreCalibration : ::testing::Test {
    calibration::CalibrationData c;
    std::array<TComplexArray, 4> raw;
    void SetUp() override {
        // Each value names its origin: array k at point p holds 10k + p with imaginary part k, so
        // raw[1][2] is 12 + 1i. A standard taken from the wrong array cannot compare equal.
        for (int k = 0; k < 4; ++k)
            for (int p = 0; p < kN; ++p)
                raw[static_cast<size_t>(k)].push_back(TComplex{10.0 * k + p, 1.0 * k});
    }
    // Sets the kind of measurement and stores raw as that standard. The inputs default to an
    // ordinary sweep with a good sync and no overload.
    engine::CalStoreResult Store(int code, engine::CalStoreInputs in = {}) {
        c.CalMeasureKind = code;
        return engine::StoreCalibrationSweep(c, raw, kN, in);
    }
};

TEST_F(StoreCalibration, ShortOpenLoadInSlotZeroActivateTheReflectionSet) {
    using namespace calibration;
    c.CalDirection = 0;
    EXPECT_EQ(Store(kMeasureShort), engine::CalStoreResult::Stored);
    // A single standard is stored but not yet used. The active mask stays 0 until short, open and
    // load are all present, when their bits together give 7.
    EXPECT_EQ(c.CalActive[0], 0);
    Store(kMeasureOpen);
    EXPECT_EQ(c.CalActive[0], 0);
    Store(kMeasureLoad);
    EXPECT_EQ(c.CalMeasured[0], 7);
    EXPECT_EQ(c.CalActive[0], 7);
    // The reflection reading of the forward path is RawData[1].
    EXPECT_EQ(c.CalShort[0], raw[1]);
    EXPECT_EQ(c.CalOpen[0], raw[1]);
    EXPECT_EQ(c.CalLoad[0], raw[1]);
    // Slots follow the direction, 0 forward and 2 reverse, so a forward measurement must leave
    // slot 2 empty.
    EXPECT_EQ(c.CalActive[2], 0);
    EXPECT_TRUE(c.CalShort[2].empty());
}

TEST_F(StoreCalibration, LostSyncOrOverloadStoresNothing) {
    using namespace calibration;
    // A lost sync is enough to reject the sweep, whereas an overload rejects it when the
    // StopOnOvld setting is on as well. The two give different results, so the caller can tell
    // them apart.
    engine::CalStoreInputs lost;
    lost.NoSyncFound = true;
    EXPECT_EQ(Store(kMeasureShort, lost), engine::CalStoreResult::NotStored);
    engine::CalStoreInputs overload;
    overload.OverloadFlag = true;
    overload.StopOnOvld = true;
    EXPECT_EQ(Store(kMeasureOpen, overload), engine::CalStoreResult::OverloadSkipped);
    EXPECT_EQ(c.CalMeasured[0], 0);
    EXPECT_TRUE(c.CalShort[0].empty());
    EXPECT_TRUE(c.CalOpen[0].empty());
    // An overload alone (ignored by the settings) still stores.
    engine::CalStoreInputs ignored;
    ignored.OverloadFlag = true;
    EXPECT_EQ(Store(kMeasureLoad, ignored), engine::CalStoreResult::Stored);
    // Codes outside the table store nothing.
    EXPECT_EQ(Store(0), engine::CalStoreResult::NotStored);
    EXPECT_EQ(Store(64), engine::CalStoreResult::NotStored);
}

TEST_F(StoreCalibration, SinglePathDeviceStoresTheStandardForBothDirections) {
    using namespace calibration;
    engine::CalStoreInputs in;
    in.SinglePathDevice = true;
    c.CalDirection = 0;
    int stored = 0;
    // This calls the function directly because the helper does not pass on the counter of stored
    // standards.
    c.CalMeasureKind = kMeasureThru;
    EXPECT_EQ(engine::StoreCalibrationSweep(c, raw, kN, in, &stored),
              engine::CalStoreResult::Stored);
    // One sweep counts as two stored standards, one for each direction slot.
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(c.CalThru[0], raw[0]);
    EXPECT_EQ(c.CalThru[2], raw[0]); // the same measurement in the reverse slot
    // Thru becomes active without the reflection set, unlike short, open and load.
    EXPECT_EQ(c.CalActive[2], kCalThruBit);
    // Measured in the reverse direction: reflection from RawData[3] into both slots.
    c.CalDirection = 2;
    Store(kMeasureShort, in);
    EXPECT_EQ(c.CalShort[2], raw[3]);
    EXPECT_EQ(c.CalShort[0], raw[3]);
}

// Reflection standards share bits 1, 2 and 4; isolation is 8, thru 16, thru match 32, and line
// standard i is 0x10000 shifted left by i. Measured bits accumulate. Thru match becomes active
// when the reflection set and thru are both there: 7 + 32 measured plus thru gives 55 for both
// masks, but 32 plus thru alone gives 48 measured and 16 active.
TEST(CalStoreBits, ThruAndThruMatchNeedTheReflectionSet) {
    using namespace calibration;
    struct Case {
        int measuredBefore;
        int activeBefore;
        int code;
        int llc;
        int measured;
        int active;
    };
    const Case cases[] = {
        {0, 0, kMeasureIsolation, 0, 8, 8},
        {0, 0, kMeasureThru, 0, 16, 16},
        {7 | 32, 7, kMeasureThru, 0, 55, 55},
        {32, 0, kMeasureThru, 0, 48, 16}, // no reflection set: thru match stays inactive
        {0, 0, kMeasureThruMatch, 0, 32, 0},
        {7, 7, kMeasureThruMatch, 0, 39, 7},
        {7 | 16, 7 | 16, kMeasureThruMatch, 0, 55, 55},
        {3 | 48, 16, kMeasureLoad, 0, 55, 55},
        {0, 0, kMeasureLLC, 2, 0x40000, 0},
        {7, 7, kMeasureLLC, 1, 7 | 0x20000, 7 | 0x20000},
    };
    for (const Case& k : cases) {
        // The masks are copied because the function updates them in place.
        int measured = k.measuredBefore, active = k.activeBefore;
        EXPECT_TRUE(engine::ApplyCalStoreBits(k.code, k.llc, measured, active)) << k.code;
        EXPECT_EQ(measured, k.measured) << k.code << " from " << k.measuredBefore;
        EXPECT_EQ(active, k.active) << k.code << " from " << k.measuredBefore;
    }
    int measured = 0, active = 0;
    // A line index of 8 and a code that names no single standard are refused, and the mask has to
    // remain untouched.
    EXPECT_FALSE(engine::ApplyCalStoreBits(kMeasureLLC, 8, measured, active));
    EXPECT_FALSE(engine::ApplyCalStoreBits(3, 0, measured, active));
    EXPECT_EQ(measured, 0);
}

TEST_F(StoreCalibration, LineStandardIsSizedToTheGrid) {
    using namespace calibration;
    c.CalLLCIndex = 3;
    // Only points 0 and 1 have readings now. The stored array still gets all 5 entries, so later
    // code can index it by grid point: entry 1 is 11 + 1i and entry 4 is zero.
    raw[1].resize(2); // fewer values than points: the rest is zero
    EXPECT_EQ(Store(kMeasureLLC), engine::CalStoreResult::Stored);
    ASSERT_EQ(c.CalLLC[0][3].size(), static_cast<size_t>(kN));
    EXPECT_EQ(c.CalLLC[0][3][1], raw[1][1]);
    EXPECT_EQ(c.CalLLC[0][3][4], TComplex{});
}

// ---- decisions ---------------------------------------------------------------------------

TEST(SweepDoneDecision, HeldActionsComeFirstInTheirOrder) {
    // Each row leaves lower-ranking requests pending to prove the order: held stop, axis edit,
    // axis dialog, restart. An edit number of 0 or -1 means no edit. The restart needs exactly
    // wParam -1 together with continuous running, so -2 falls through to the normal handling.
    struct Case {
        engine::SweepDoneEntry in;
        bool early;
        SweepDoneAction action;
    };
    auto entry = [](long w, bool deferred, int axisEdit, bool axisDialog, bool cont) {
        engine::SweepDoneEntry e;
        e.wParam = w;
        e.DeferredStop = deferred;
        e.PendingAxisEdit = axisEdit;
        e.AxisDialogPending = axisDialog;
        e.ContinuousDown = cont;
        return e;
    };
    const Case cases[] = {
        {entry(0, true, 2, true, true), true, SweepDoneAction::HeldStop},
        {entry(-1, true, -1, false, true), true, SweepDoneAction::HeldStop},
        {entry(0, false, 3, true, false), true, SweepDoneAction::PendingAxisEdit},
        {entry(0, false, -1, true, true), true, SweepDoneAction::OpenAxisDialog},
        {entry(-1, false, -1, false, true), true, SweepDoneAction::RestartAborted},
        {entry(-1, false, -1, false, false), false, {}}, // single sweep: the run goes on
        {entry(-2, false, -1, false, true), false, {}},
        {entry(0, false, 0, false, true), false, {}},
    };
    for (const Case& k : cases) {
        SweepDoneAction a{};
        EXPECT_EQ(engine::EarlySweepDoneAction(k.in, a), k.early) << k.in.wParam;
        // The action has a meaning only when the function returned true, so it is not compared
        // otherwise.
        if (k.early) {
            EXPECT_EQ(a, k.action) << k.in.wParam;
        }
    }
}

// The run kind decides first, then whether directions remain. Kind 33 ends as a calibration even
// with the continuous button down, and kind 0 with mask 12 goes on to the next direction. The
// overload and sync flags matter at the end of an ordinary continuous run; the single sweep row
// has them set and still ends as a single sweep.
TEST(SweepDoneDecision, RunKindAndRemainingMeasurementsChooseTheNextStep) {
    struct Case {
        int kind;
        int remaining;
        bool cont;
        bool overload, stopOnOvld, noSync, restartOnNosync, stopOnNosync;
        SweepDoneAction action;
    };
    using A = SweepDoneAction;
    const Case cases[] = {
        {16, 0, false, false, false, false, false, false, A::CalibrationDone},
        {2, 4, true, false, false, false, false, false, A::NextCalibrationSweep},
        {33, 0, true, false, false, false, false, false, A::CalibrationDone},
        {64, 0, true, false, false, false, false, false, A::CrystalDone},
        {64, 2, false, false, false, false, false, false, A::NextCrystalSweep},
        {128, 12, false, false, false, false, false, false, A::NextTwoPortSweep},
        {128, 0, false, false, false, false, false, false, A::NextTwoPortStep},
        {0, 12, true, false, false, false, false, false, A::NextDirection},
        {0, 0, false, true, true, true, false, true, A::SingleSweepDone},
        {0, 0, true, false, false, false, false, false, A::ContinueRun},
        {0, 0, true, true, false, false, false, false, A::ContinueRun}, // overload ignored
        {0, 0, true, true, true, false, false, false, A::StopRun},
        {0, 0, true, false, false, true, false, true, A::StopRun},
        {0, 0, true, false, false, true, true, true, A::ContinueRun}, // restart on no sync
        {0, 0, true, false, false, true, false, false, A::ContinueRun},
    };
    for (const Case& k : cases) {
        engine::SweepDoneRun in;
        in.CalMeasureKind = k.kind;
        in.RemainingMask = k.remaining;
        in.ContinuousDown = k.cont;
        in.OverloadFlag = k.overload;
        in.StopOnOvld = k.stopOnOvld;
        in.NoSyncFound = k.noSync;
        // Restart on no sync outranks stop on no sync: with both set the run continues, and with
        // stop alone it ends.
        in.RestartOnNosync = k.restartOnNosync;
        in.StopOnNosync = k.stopOnNosync;
        const A a = engine::RunSweepDoneAction(in);
        EXPECT_EQ(a, k.action) << "kind " << k.kind << " remaining " << k.remaining;
        // Outputs are due when an ordinary sweep is complete. Calibration, crystal and two-port
        // steps, and a sweep with a direction still to come, must not produce any.
        EXPECT_EQ(engine::ProducesOutputs(a),
                  a == A::ContinueRun || a == A::StopRun || a == A::SingleSweepDone);
    }
    EXPECT_EQ(engine::SweepDoneRemoteStatus(false, false), 0);
    EXPECT_EQ(engine::SweepDoneRemoteStatus(true, true), 6);
}

TEST(SweepLogging, FileNamesAreSafeAndTheExtensionFollowsTheChoice) {
    // 17.12.2026 05:06:07.089 UTC.
    const int64_t ms = 1797483967089;
    // The text is formed in UTC, not local time, and the last three digits of the count become the
    // milliseconds with their leading zero. Underscores replace dots and colons, because a colon
    // is not allowed in Windows file names.
    EXPECT_EQ(engine::LogStampText(ms), "17_12_2026_05_06_07_089");
    // The first argument decides the number of ports: 1 and 4 give one-port names and 5 gives
    // two-port names. The second picks the format, with 0 for the .s form and 1 or 2 for the .v
    // form. An unknown choice gives an empty extension instead of an error.
    EXPECT_EQ(engine::LogFileExtension(1, 0), ".s1p");
    EXPECT_EQ(engine::LogFileExtension(4, 1), ".v1b");
    EXPECT_EQ(engine::LogFileExtension(5, 0), ".s2p");
    EXPECT_EQ(engine::LogFileExtension(5, 2), ".v2b");
    EXPECT_EQ(engine::LogFileExtension(9, 0), "");
}

} // namespace
