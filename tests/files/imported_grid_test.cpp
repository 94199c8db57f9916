// The imported frequency grid: segments of one step, the linear / logarithmic classification
// and the list rows, and how a decision is applied.

#include "core/prompt.h"
#include "display/frequency_axis.h"
#include "engine/measurement_data.h"
#include "files/imported_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace files;

// Feeds the frequencies in file order into a fresh tracker, so nothing carries over from one case
// to the next. An empty list returns the tracker as constructed.
GridTracker Track(const std::vector<double>& freqs) {
    GridTracker g;
    for (double f : freqs)
        TrackGridPoint(g, f);
    return g;
}

// Decides as for a file with a known list-type line of value 3, which the cases expect to give
// List. The last argument is the final frequency read, or 0 when there was none, which also keeps
// back() off an empty vector.
SweepTypeDecision DecideList(const std::vector<double>& freqs, int unitExp) {
    return DecideSweepType(Track(freqs), true, 3, unitExp, freqs.empty() ? 0 : freqs.back());
}

TEST(ImportedGrid, ListFilesGiveOneRowPerSegment) {
    struct Case {
        const char* name;
        std::vector<double> freqs;
        int unitExp;
        // Expected rows in the order Start, Stop, Points, UnitScale. Start and Stop are the file's
        // numbers times 1000 to the power unitExp, so 4 with unitExp 2 becomes 4e6.
        engine::TAFList rows;
    };
    // In the first case the steps are 1, 1, 1, then 6, so 10 opens a new segment and the gap from
    // 4 to 10 belongs to neither row. For the tolerance, 3000.05 - 2000 misses the step of 1000 by
    // 0.05, under the allowed 0.1, while 3000.5 misses it by 0.5 and splits the list.
    const std::vector<Case> cases = {
        {"two segments", {1, 2, 3, 4, 10, 20, 30}, 2, {{1e6, 4e6, 4, 1e6}, {10e6, 30e6, 3, 1e6}}},
        {"one-point tail", {1, 2, 3, 10}, 2, {{1e6, 3e6, 3, 1e6}, {10e6, 10e6, 1, 1e6}}},
        {"one frequency", {5}, 1, {{5e3, 5e3, 1, 1e3}}},
        {"two frequencies", {5, 7}, 0, {{5, 7, 2, 1}}},
        {"no frequency", {}, 2, {}},
        // Steps wandering by less than 2e-7 in the file's unit, or by less than 1e-4 of the
        // step, stay one segment; a larger change of step starts the next.
        {"wander below 2e-7", {1, 2, 3.0000001, 4.0000002, 5}, 2, {{1e6, 5e6, 5, 1e6}}},
        {"wander below 1e-4 of the step",
         {1000, 2000, 3000.05, 4000.08, 5000.1},
         0,
         {{1000, 5000.1, 5, 1}}},
        {"wander above both",
         {1000, 2000, 3000.5, 4000.5},
         0,
         {{1000, 2000, 2, 1}, {3000.5, 4000.5, 2, 1}}},
        {"three segments",
         {1, 2, 3, 5, 7, 9, 10, 11},
         3,
         {{1e9, 3e9, 3, 1e9}, {5e9, 9e9, 3, 1e9}, {10e9, 11e9, 2, 1e9}}},
    };
    for (const Case& c : cases) {
        const SweepTypeDecision d = DecideList(c.freqs, c.unitExp);
        EXPECT_EQ(d.Choice, SweepTypeChoice::List) << c.name;
        // Must stop the test on a mismatch, because the loop below indexes both vectors up to the
        // expected size.
        ASSERT_EQ(d.Rows.size(), c.rows.size()) << c.name;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            // Start and Stop are scaled products, so a few units in the last place are tolerated;
            // the point count and the unit scale have to match exactly.
            EXPECT_DOUBLE_EQ(d.Rows[i].Start, c.rows[i].Start) << c.name << " row " << i;
            EXPECT_DOUBLE_EQ(d.Rows[i].Stop, c.rows[i].Stop) << c.name << " row " << i;
            EXPECT_EQ(d.Rows[i].Points, c.rows[i].Points) << c.name << " row " << i;
            EXPECT_EQ(d.Rows[i].UnitScale, c.rows[i].UnitScale) << c.name << " row " << i;
        }
    }
}

TEST(ImportedGrid, FilesWithoutAListTypeLineAreClassified) {
    struct Case {
        const char* name;
        std::vector<double> freqs;
        SweepTypeChoice choice;
        bool zeroMessage;
    };
    // The steps of 1, 2, 4, 7, 11 are 1, 2, 3, 4 and the ratios differ too, so neither test fits
    // and Linear is the fallback. A leading zero does not stop 1, 10, 100 from counting as
    // logarithmic; it only raises the message flag.
    const std::vector<Case> cases = {
        {"linear", {1, 2, 3, 4, 5}, SweepTypeChoice::Linear, false},
        {"linear with rounding", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, SweepTypeChoice::Linear, false},
        {"logarithmic", {1, 10, 100, 1000}, SweepTypeChoice::Logarithmic, false},
        {"neither", {1, 2, 4, 7, 11}, SweepTypeChoice::Linear, false},
        {"zero first", {0, 1, 10, 100}, SweepTypeChoice::Logarithmic, true},
        {"one point", {7}, SweepTypeChoice::Linear, false},
        {"two points", {7, 9}, SweepTypeChoice::Linear, false},
        {"none", {}, SweepTypeChoice::Linear, false},
    };
    for (const Case& c : cases) {
        const GridTracker g = Track(c.freqs);
        // The list type passed here is 1 but marked as not known. The logarithmic case would fail
        // if that 1 were used in place of the tracked grid.
        const SweepTypeDecision d =
            DecideSweepType(g, false, 1, 2, c.freqs.empty() ? 0 : c.freqs.back());
        EXPECT_EQ(d.Choice, c.choice) << c.name;
        EXPECT_EQ(d.ZeroFrequencyMessage, c.zeroMessage) << c.name;
        EXPECT_TRUE(d.Rows.empty()) << c.name;
    }
    // A list-type line naming linear or logarithmic was applied before reading.
    for (int listType : {1, 2})
        EXPECT_EQ(DecideSweepType(Track({1, 10, 100}), true, listType, 2, 100).Choice,
                  SweepTypeChoice::None);
}

// Records which command ran and whether the data spaces would have been cleared by it.
class Commands : public SweepTypeCommands {
public:
    void linearsweepClick() override { record("linear"); }
    void logarithmicsweepClick() override { record("logarithmic"); }
    void listedsweepClick() override {
        record("listed");
        // Read inside the call, which shows that the rows were already in FListRanges when the
        // command ran and not stored afterwards.
        rowsSeen = engine::measurement().FListRanges.size();
    }
    std::vector<std::string> calls;
    std::vector<bool> clearing;
    size_t rowsSeen = 0;

private:
    void record(const char* name) {
        calls.push_back(name);
        // Sampled while the command runs, since the flag is back at true by the time
        // ApplySweepTypeDecision returns.
        clearing.push_back(display::frequencyAxis().ClearOnSweepTypeChange);
    }
};

class ApplyDecision : public ::testing::Test {
protected:
    // Keeps the prompt that was installed before, so TearDown can put it back before the scripted
    // one is destroyed.
    void SetUp() override { before = core::SetPrompt(&prompt); }
    void TearDown() override { core::SetPrompt(before); }
    core::ScriptedPrompt prompt;
    core::Prompt* before = nullptr;
};

TEST_F(ApplyDecision, DetectedTypesKeepTheDataAndTheListTypeLineClearsThem) {
    struct Case {
        const char* name;
        SweepTypeDecision d;
        std::vector<std::string> calls;
        bool message;
    };
    const std::vector<Case> cases = {
        {"none", {SweepTypeChoice::None, false, {}}, {}, false},
        {"linear", {SweepTypeChoice::Linear, false, {}}, {"linear"}, false},
        {"logarithmic", {SweepTypeChoice::Logarithmic, false, {}}, {"logarithmic"}, false},
        {"zero frequency", {SweepTypeChoice::Logarithmic, true, {}}, {"logarithmic"}, true},
        {"list",
         {SweepTypeChoice::List, false, {{1e6, 4e6, 4, 1e6}, {1e7, 3e7, 3, 1e6}}},
         {"listed"},
         false},
    };
    for (const Case& c : cases) {
        // The prompt is shared by the cases, so earlier records have to go before the count is
        // checked.
        prompt.clear();
        Commands cmd;
        ApplySweepTypeDecision(c.d, cmd);
        EXPECT_EQ(cmd.calls, c.calls) << c.name;
        // Detected types must not clear the data just read. The "none" case runs no command, so
        // the loop has nothing to check there.
        for (bool clearing : cmd.clearing)
            EXPECT_FALSE(clearing) << c.name;
        // The flag is lowered only around the command; left at false, it would make later sweep
        // type changes keep old data.
        EXPECT_TRUE(display::frequencyAxis().ClearOnSweepTypeChange) << c.name;
        ASSERT_EQ(prompt.records().size(), c.message ? 1u : 0u) << c.name;
        if (c.message) {
            EXPECT_EQ(prompt.records()[0].message.text,
                      "Error: Zero frequency in logarithmic grid detected!\r"
                      "Frequency grid will be invalid.\r"
                      "Manually remove zero frequency point from file before reading.");
        }
        if (c.d.Choice == SweepTypeChoice::List) {
            EXPECT_EQ(cmd.rowsSeen, 2u);
            EXPECT_EQ(engine::measurement().FListRanges.size(), 2u);
        }
    }

    struct LineCase {
        bool known;
        int listType;
        std::vector<std::string> calls;
    };
    // Type 3 runs no command at this point; the list command comes from ApplySweepTypeDecision,
    // which has the rows. An unknown line runs nothing even when its number is 1.
    for (const LineCase& c : std::vector<LineCase>{
             {true, 1, {"linear"}}, {true, 2, {"logarithmic"}}, {true, 3, {}}, {false, 1, {}}}) {
        Commands cmd;
        ApplyListTypeLine(c.known, c.listType, cmd);
        EXPECT_EQ(cmd.calls, c.calls) << c.listType;
        // Here the clearing flag stays up during the command, the opposite of the detected types
        // above.
        for (bool clearing : cmd.clearing)
            EXPECT_TRUE(clearing);
    }
}

} // namespace
