/*
 * Checks which of the stored multiplier tables becomes the engine's active one for a given
 * instrument kind, pre-multiplier switch and clock factor. The tests write these three global
 * settings, run the selection directly or through LoadMultiplierTables, and read the outcome from
 * frequencyPlan().Multipliers. Marked rows planted by the fixture show whether a copy took place
 * and from which table.
 */
#include "core/instrument_settings.h"
#include "engine/frequency_plan.h"
#include "files/multiplier_table_files.h"
#include "setup/services.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

using files::TMultipliersAy;

class SelectMultTableTest : public testing::Test {
protected:
    void SetUp() override {
        testenv::UseFreshProgramFolder();
        saved = core::instrumentSettings();
        files::multiplierTables() = files::MultiplierTables{};
        // four distinguishable stored tables: entry 0 carries the table's number
        for (int i = 0; i < files::MultTableCount; ++i)
            files::multiplierTables().DefaultMultipliers[i] = {
                {0, 4, 5, 3, 100 + i}, {2, 6, 7, 5, 100 + i}, {1e99, 6, 7, 5, 100 + i}};
        // One row with index 42 marks the active table as untouched; a copied table has three
        // rows.
        engine::frequencyPlan().Multipliers = {{0, 1, 1, 2, 42}};
    }
    void TearDown() override { core::instrumentSettings() = saved; }
    core::InstrumentSettings saved;
};

TEST_F(SelectMultTableTest, CopiesTheTableThatFitsTheInstrument) {
    // Kind 3 splits three ways: pre-multiplier on gives table 2, off with factor 1 gives 3, off
    // with factor 6.25 gives 1.
    const struct {
        int kind;
        bool preMultOn;
        double factor;
        int table; // -1: the active table stays
    } cases[] = {{1, false, 3, 0},    {2, true, 1, 0},   {3, true, 1, 2},    {3, false, 1, 3},
                 {3, false, 6.25, 1}, {0, false, 3, -1}, {-1, false, 3, -1}, {-5, true, 1, -1}};
    for (const auto& c : cases) {
        auto& s = core::instrumentSettings();
        s.InstrumentKind = c.kind;
        s.PreMultOn = c.preMultOn;
        s.HWClockFactor = c.factor;
        // Taken by value, since a reference would be compared with itself after the call.
        const TMultipliersAy before = engine::frequencyPlan().Multipliers;
        setup::SelectMultTable();
        const TMultipliersAy& active = engine::frequencyPlan().Multipliers;
        if (c.table < 0) {
            EXPECT_EQ(active, before) << c.kind;
            continue;
        }
        ASSERT_EQ(active.size(), 3u) << c.kind;
        EXPECT_EQ(active[0].LOMult, 4);
        // the copy recomputes the pre-multiplier index from the factor (3 -> 1, 5 -> 4)
        EXPECT_EQ(active[0].PreMultIdx, 1) << c.kind;
        EXPECT_EQ(active[1].PreMultIdx, 4) << c.kind;
        // and it is a copy: the stored table keeps its own entries
        EXPECT_EQ(files::multiplierTables().DefaultMultipliers[c.table][0].PreMultIdx,
                  100 + c.table);
        // Puts the marker back, so the next case cannot pass on rows copied by this one.
        engine::frequencyPlan().Multipliers = {{0, 1, 1, 2, 42}};
    }
}

TEST_F(SelectMultTableTest, LoadingTheTablesSelectsTheActiveOne) {
    auto& s = core::instrumentSettings();
    s.InstrumentKind = 3;
    s.PreMultOn = true;
    s.HWClockFactor = 1;
    // Emptied so that the 59 rows below can come only from the load.
    files::multiplierTables() = files::MultiplierTables{};
    files::LoadMultiplierTables(); // no files: the built-in tables
    const TMultipliersAy& active = engine::frequencyPlan().Multipliers;
    ASSERT_EQ(active.size(), 59u);
    EXPECT_EQ(active[1].FreqRatio, 3.925);
    EXPECT_EQ(active[1].PreMultIdx, 7);
}

} // namespace
