// The master calibration: mapping its raw standards onto the current grid, storing and
// loading it, the callers that map it after a grid change, and the proposed master grid.

#include "calibration/cal_data.h"
#include "calibration/cal_file.h"
#include "calibration/error_terms.h"
#include "calibration/master_cal.h"
#include "calibration/services.h"
#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "core/settings_session.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "tests/calibration/cal_test_support.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace calibration;
using caltest::Near;
using core::TComplex;

namespace {

// Maps one master array onto a grid.
core::TComplexArray Map(const std::vector<double>& master, const core::TComplexArray& values,
                        const std::vector<double>& grid) {
    core::TComplexArray out(grid.size());
    MapMasterArray(master, values, grid, MasterCalIntervals(master, grid), out);
    return out;
}

TEST(MasterCalMapping, StraightLinesBetweenAndBeyondTheMasterPoints) {
    struct Case {
        const char* what;
        std::vector<double> master;
        core::TComplexArray values;
        std::vector<double> grid;
        core::TComplexArray want;
    };
    const Case cases[] = {
        {"below, between and above",
         {1e6, 2e6},
         {{1, 0}, {3, 2}},
         {0.5e6, 1.25e6, 3e6},
         {{0, -1}, {1.5, 0.5}, {5, 4}}},
        {"the same master listed downwards",
         {2e6, 1e6},
         {{3, 2}, {1, 0}},
         {0.5e6, 1.25e6, 3e6},
         {{0, -1}, {1.5, 0.5}, {5, 4}}},
        {"a grid that runs downwards",
         {1e6, 2e6, 4e6},
         {{1, 0}, {3, 2}, {3, 6}},
         {5e6, 3e6, 1.5e6, 0},
         {{3, 8}, {3, 4}, {2, 1}, {-1, -2}}},
        {"a master frequency listed twice: its first value",
         {1e6, 2e6, 2e6, 3e6},
         {{1, 0}, {3, 0}, {5, 0}, {7, 0}},
         {2e6, 2.5e6},
         {{3, 0}, {6, 0}}},
    };
    for (const Case& c : cases) {
        const core::TComplexArray got = Map(c.master, c.values, c.grid);
        for (size_t p = 0; p < c.grid.size(); ++p)
            EXPECT_TRUE(Near(got[p], c.want[p], 1e-12)) << c.what << ", point " << p;
    }
}

TEST(MasterCalMapping, TheMastersOwnGridGivesItsValuesBitForBit) {
    // Values whose straight line does not round back to the end point (1 + (1e-20 - 1) = 0).
    const std::vector<double> master = {1e6, 1.1e6, 7.3e6, 9.99e6};
    const core::TComplexArray values = {{1, -1}, {1e-20, 0.1}, {0.3, 1e-30}, {-0.7, 2.5}};
    EXPECT_EQ(Map(master, values, master), values);
}

TEST(MasterCalMapping, TheSearchFindsTheFirstMasterPointAtOrAboveEachFrequency) {
    // Bisection (ascending master), the moving start (ascending grid) and the plain search
    // (unordered master) against the definition, on grids in and out of order.
    auto definition = [](const std::vector<double>& master, double f) {
        int k = 0;
        while (k < static_cast<int>(master.size()) && master[static_cast<size_t>(k)] < f)
            ++k;
        return std::max(std::min(k, static_cast<int>(master.size()) - 1), 1);
    };
    const std::vector<std::vector<double>> masters = {
        {1, 2, 2, 2, 5, 8, 13}, {13, 8, 5, 2, 2, 1}, {1, 2}, {3, 1, 4, 1, 5, 9, 2, 6}};
    const std::vector<std::vector<double>> grids = {
        {0, 1, 1.5, 2, 2, 3, 8, 13, 20}, {20, 13, 2, 2, 0.5, -1}, {4, 1, 9, 2, 2.5, 6, 0}};
    for (const auto& master : masters)
        for (const auto& grid : grids) {
            const std::vector<int> got = MasterCalIntervals(master, grid);
            for (size_t p = 0; p < grid.size(); ++p)
                EXPECT_EQ(got[p], definition(master, grid[p]))
                    << "master of " << master.size() << ", f = " << grid[p];
        }
}

// ---- the shared calibration ----------------------------------------------------------------

class MasterCal : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testenv::UseFreshProgramFolder();
        caltest::ResetSharedState(4);
        core::instrumentSettings() = core::InstrumentSettings{};
        core::settingsSession().MasterCalFileName.clear();
    }
    void TearDown() override {
        caltest::ResetSharedState(1);
        core::settingsSession().MasterCalFileName.clear();
    }
    // A linear grid of n points from f0 to f1 as the sweep's; the calibration arrays are sized
    // to it, the calibration itself stays.
    static void Grid(int n, double f0, double f1) {
        engine::MeasurementData& m = engine::measurement();
        m.NPoints = n;
        m.Freq.resize(static_cast<size_t>(n));
        m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks) * n, TComplex{});
        ResizeCalibrationArrays(cal(), n);
        m.SweepType = 1;
        m.FStart = f0;
        m.FStop = f1;
        for (int p = 0; p < n; ++p)
            m.Freq[static_cast<size_t>(p)] = f0 + (f1 - f0) * p / std::max(n - 1, 1);
    }
    // The standards of one path as an error box with these directivity, source match and
    // tracking terms would give them with an ideal kit, each term linear in f (MHz).
    static void MeasureStandards(int k, double scale) {
        CalibrationData& c = cal();
        const engine::MeasurementData& m = engine::measurement();
        for (size_t p = 0; p < m.Freq.size(); ++p) {
            const double f = m.Freq[p] / 1e6;
            const TComplex e00{0.05 * scale * f, 0.01}, e11{0.1, -0.02 * f},
                e10{0.9 - 0.01 * f, 0.05 * scale};
            auto measure = [&](TComplex g) {
                using caltest::operator*;
                using caltest::operator+;
                using caltest::operator-;
                using caltest::operator/;
                return e00 + e10 * g / (TComplex{1, 0} - e11 * g);
            };
            c.CalOpen[static_cast<size_t>(k)][p] = measure({1, 0});
            c.CalShort[static_cast<size_t>(k)][p] = measure({-1, 0});
            c.CalLoad[static_cast<size_t>(k)][p] = measure({0, 0});
            c.CalIsolation[static_cast<size_t>(k)][p] = {1e-3 * f, 0};
            c.CalThru[static_cast<size_t>(k)][p] = {0.9, 0.1 * f};
            c.CalThruMatch[static_cast<size_t>(k)][p] = {0.05, 0.01 * f};
        }
    }
    std::string folder;
};

TEST_F(MasterCal, StoringKeepsTheGridTheStandardsAndTheLowBitsOnly) {
    Grid(5, 1e6, 5e6);
    MeasureStandards(0, 1);
    MeasureStandards(2, 2);
    CalibrationData& c = cal();
    c.CalMeasured = {63 | (kCalLLCBit0 << 2), 0, 7, 0};
    c.CalActive = {55 | kCalLLCBit0, 0, 7 | (kCalLLCBit0 << 7), 0};
    StoreMasterCalibration();
    EXPECT_EQ(c.MasterCalFreq, engine::measurement().Freq);
    EXPECT_EQ(c.MasterCalMeasured, (std::array<int, 2>{63, 7}));
    EXPECT_EQ(c.MasterCalActive, (std::array<int, 2>{55, 7}));
    // The standards are copied whatever the bits say (reverse isolation is not measured).
    EXPECT_EQ(c.MasterOpen[0], c.CalOpen[0]);
    EXPECT_EQ(c.MasterLoad[1], c.CalLoad[2]);
    EXPECT_EQ(c.MasterIsolation[1], c.CalIsolation[2]);
    EXPECT_EQ(c.MasterThruMatch[0], c.CalThruMatch[0]);

    // Mapped onto a grid, no low-loss capacitor bit reaches the master slots.
    Grid(3, 1.5e6, 4.5e6);
    ApplyMasterCal();
    EXPECT_EQ(c.CalActive[1], 55);
    EXPECT_EQ(c.CalActive[3], 7);
    EXPECT_EQ(c.CalMeasured[1], 63);
    EXPECT_TRUE(c.MasterCalLoaded);
}

TEST_F(MasterCal, TheTermsAreSolvedOnTheNewGridNotInterpolated) {
    Grid(3, 1e6, 9e6);
    MeasureStandards(0, 1);
    MeasureStandards(2, 3);
    CalibrationData& c = cal();
    c.CalMeasured = {7, 0, 63, 0};
    c.CalActive = {7, 0, 63, 0};
    for (int k : {0, 2}) {
        c.CalDirection = k;
        CalcReflectionTerms();
    }
    c.CalDirection = 0;
    const CalibrationData onMaster = c;
    StoreMasterCalibration();

    // Midway between the master points.
    Grid(2, 3e6, 7e6);
    c.CalDirection = 2;
    ApplyMasterCal();
    EXPECT_EQ(c.CalDirection, 2);
    EXPECT_EQ(c.CalScheme[1], CalSchemeOf(c, 2));
    for (size_t k : {1u, 3u}) {
        const size_t source = k - 1;
        for (size_t p = 0; p < 2; ++p) {
            // The standards are the straight lines between the master's (points 0, 1 and 1, 2).
            const auto mid = [&](const CalArrays& a) {
                return TComplex{(a[source][p].Re + a[source][p + 1].Re) / 2,
                                (a[source][p].Im + a[source][p + 1].Im) / 2};
            };
            EXPECT_TRUE(Near(c.CalOpen[k][p], mid(onMaster.CalOpen), 1e-12));
            EXPECT_TRUE(Near(c.CalThruMatch[k][p], mid(onMaster.CalThruMatch), 1e-12));
            // The terms belong to those standards, and differ from interpolated terms.
            TComplex A, B, C;
            IdealReflectionTerms(1, &c.CalOpen[k][p], &c.CalShort[k][p], &c.CalLoad[k][p], &A, &B,
                                 &C);
            EXPECT_TRUE(Near(c.ReflTermA[k][p], A, 1e-12)) << k << " " << p;
            EXPECT_TRUE(Near(c.ReflTermB[k][p], B, 1e-12)) << k << " " << p;
            EXPECT_TRUE(Near(c.ReflTermC[k][p], C, 1e-12)) << k << " " << p;
            EXPECT_FALSE(Near(c.ReflTermA[k][p], mid(onMaster.ReflTermA), 1e-6)) << k << " " << p;
        }
    }
}

TEST_F(MasterCal, AOnePointMasterIsRefusedAndWithdrawn) {
    core::ScriptedPrompt prompt;
    core::ScopedPrompt scoped(prompt);
    Grid(3, 1e6, 3e6);
    CalibrationData& c = cal();
    c.MasterCalFreq = {2e6};
    for (auto* a : {&c.MasterOpen, &c.MasterShort, &c.MasterLoad})
        (*a)[0] = {{0.5, 0.5}};
    c.MasterCalActive = {7, 0};
    ApplyMasterCal();
    ASSERT_EQ(prompt.records().size(), 1u);
    EXPECT_EQ(prompt.records()[0].message.caption, "Error");
    EXPECT_EQ(prompt.records()[0].message.text,
              "Master cal with only 1 frequency point is meaningless!\r"
              "Master cal activation aborted!");
    EXPECT_TRUE(c.MasterCalFreq.empty());
    EXPECT_FALSE(c.MasterCalLoaded);
    EXPECT_EQ(c.CalActive[1], 0);
    EXPECT_EQ(c.CalOpen[1][0], TComplex{});

    // No master at all: nothing happens, without a message.
    ApplyMasterCal();
    EXPECT_EQ(prompt.records().size(), 1u);
    EXPECT_FALSE(c.MasterCalLoaded);
}

TEST_F(MasterCal, ANewPointCountMapsAMasterThatIsNotMappedYet) {
    // A master just read (as remote command 3 leaves it) has its grid but is not loaded.
    Grid(3, 1e6, 3e6);
    MeasureStandards(0, 1);
    CalibrationData& c = cal();
    c.CalMeasured[0] = c.CalActive[0] = 7;
    StoreMasterCalibration();
    c.CalMeasured[0] = c.CalActive[0] = 0;
    ASSERT_FALSE(c.MasterCalLoaded);
    ASSERT_TRUE(engine::SetNumberOfPoints(5));
    EXPECT_TRUE(c.MasterCalLoaded);
    EXPECT_EQ(c.CalActive[1], 7);
    EXPECT_EQ(c.CalOpen[1].size(), 5u);
}

TEST_F(MasterCal, TheModeCalibrationLoadsTheMasterFirstAndMapsItLast) {
    core::ScriptedPrompt prompt;
    core::ScopedPrompt scoped(prompt);
    core::InstrumentSettings& is = core::instrumentSettings();
    is.InstrumentKind = 2;
    is.ZELK_Mode = 0;
    CalibrationData& c = cal();

    // The master: a full forward calibration on 1..9 MHz in 5 points.
    Grid(5, 1e6, 9e6);
    MeasureStandards(0, 1);
    c.CalMeasured[0] = c.CalActive[0] = 7;
    ASSERT_TRUE(WriteCalFile(folder + "ZELK_Mastercal.cal", "master"));
    const std::vector<double> masterGrid = engine::measurement().Freq;
    const core::TComplexArray masterOpen = c.CalOpen[0];
    // The mode's own file: the reverse thru alone on 2..4 MHz in 3 points.
    Grid(3, 2e6, 4e6);
    c.CalMeasured[0] = c.CalActive[0] = 0;
    c.CalThru[2] = {{0.9, 0}, {0.8, 0}, {0.7, 0}};
    c.CalMeasured[2] = c.CalActive[2] = kCalThruBit;
    ASSERT_TRUE(WriteCalFile(folder + "ZELK.cal", "mode"));

    for (const char* name : {"ZELK_Mastercal.cal", "missing.cal", ""}) {
        SCOPED_TRACE(name);
        caltest::ResetSharedState(7);
        core::settingsSession().MasterCalFileName = name;
        LoadModeCalibration();
        const engine::MeasurementData& m = engine::measurement();
        // The mode's file decides the grid and the current calibration.
        ASSERT_EQ(m.NPoints, 3);
        EXPECT_EQ(m.Freq[1], 3e6);
        EXPECT_EQ(c.CalActive[0], 0);
        EXPECT_EQ(c.CalActive[2], kCalThruBit);
        const bool master = std::string(name) == "ZELK_Mastercal.cal";
        EXPECT_EQ(c.MasterCalFreq, master ? masterGrid : std::vector<double>{});
        EXPECT_EQ(c.MasterCalLoaded, master);
        EXPECT_EQ(c.CalActive[1], master ? 7 : 0);
        if (master) {
            EXPECT_TRUE(Near(c.CalOpen[1][1], masterOpen[1], 1e-12)); // 3 MHz
        }
    }
    EXPECT_EQ(prompt.records().size(), 0u);
}

// ---- the proposed master grid --------------------------------------------------------------

TEST(MasterCalGrid, SegmentsStopBelowEachMultiplierChange) {
    using S = MasterGridSegment;
    struct Case {
        const char* what;
        double fStart, fStop;
        int nPoints;
        std::vector<double> ratios;
        std::vector<S> want;
    };
    // Clock 100 MHz: the rows change at 10, 30 and 60 MHz; the table ends with its end row.
    const std::vector<double> table = {0, 0.1, 0.3, 0.6, 1e99};
    const Case cases[] = {
        {"a start of 100 kHz",
         100e3,
         50e6,
         1000,
         table,
         {{100e3, 196e3, 24}, {200e3, 10e6 - 1, 196}, {10e6, 30e6 - 1, 400}, {30e6, 50e6, 400}}},
        {"a stop of 200 kHz changes nothing", 100e3, 200e3, 1000, table, {}},
        {"a stop below 200 kHz", 10e3, 150e3, 1000, table, {}},
        {"a start below 30 kHz begins at 30 kHz",
         10e3,
         20e6,
         100,
         table,
         {{30e3, 196e3, 41}, {200e3, 10e6 - 1, 49}, {10e6, 20e6, 50}}},
        {"a first segment of too few points gets 3",
         190e3,
         15e6,
         10000,
         table,
         {{190e3, 196e3, 3}, {200e3, 10e6 - 1, 5293}, {10e6, 15e6, 2700}}},
        {"short segments get 3 points",
         1e6,
         100e6,
         10,
         table,
         {{1e6, 10e6 - 1, 3}, {10e6, 30e6 - 1, 3}, {30e6, 60e6 - 1, 3}, {60e6, 100e6, 4}}},
        {"a start above the first rows",
         40e6,
         70e6,
         30,
         table,
         {{40e6, 60e6 - 1, 19}, {60e6, 70e6, 10}}},
        // A table without its end row: the segments stop at its last row and the last
        // segment closes at the stop frequency.
        {"a stop beyond the table's last row",
         1e6,
         90e6,
         89,
         {0, 0.1, 0.3},
         {{1e6, 10e6 - 1, 8}, {10e6, 30e6 - 1, 19}, {30e6, 90e6, 60}}},
        {"no table at all", 1e6, 5e6, 40, {}, {{1e6, 5e6, 40}}},
    };
    for (const Case& c : cases) {
        const std::vector<S> got =
            ProposeMasterCalGrid(c.fStart, c.fStop, c.nPoints, c.ratios, 100e6);
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Start, c.want[i].Start) << c.what << ", segment " << i;
            EXPECT_EQ(got[i].Stop, c.want[i].Stop) << c.what << ", segment " << i;
            EXPECT_EQ(got[i].Points, c.want[i].Points) << c.what << ", segment " << i;
            EXPECT_GE(got[i].Points, 3) << c.what << ", segment " << i;
        }
    }
}

TEST(MasterCalGrid, TheNoticeShowsTheChoiceInEngineeringNotation) {
    EXPECT_EQ(MasterCalGridNotice(100e3, 50e6, 1000),
              "A master cal frequency grid will be proposed with the following settings:\r"
              "Your selected start frequency:     100kHz\r"
              "Your selected stop frequency:      50MHz\r"
              "Approximate number of grid points: 1000\r"
              "=> approximate grid spacing:       49.9kHz");
}

} // namespace
