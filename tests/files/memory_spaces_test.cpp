// "MemorySpaces.dat" through the program's state: the exact layout, save -> retrieve -> save
// round trips, the point-count warnings, the older forms (PLOT0001, no plot section, text),
// files that are missing, foreign or damaged, and saves that must not replace the old file.

#include "calibration/cal_data.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "files/memory_spaces.h"
#include "files/services.h"
#include "setup/sweep_settings_dialog.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/files/import_fixture.h"
#include "tests/support/test_env.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace files;

namespace {

// Gives each test a fresh program folder, ten sweep points, a settings form, a status window and a
// scripted prompt. The tests then fill the global measurement state, save it, change it and
// retrieve it.
class MemorySpaces : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testenv::UseFreshProgramFolder();
        sweeptest::ResetSweepState();
        core::mainWindow() = core::MainWindowState{};
        core::mainWindow().FirstFormCreate = false;
        setup::sweepSettings() = setup::SweepSettingsState{};
        SetPoints(10);
        setup::CreateFormSettings();
        // The engine is handed the address of a fixture member, so TearDown has to take it away
        // again before the fixture is destroyed.
        engine::SetSweepWindow(&window_);
        previous_ = core::SetPrompt(&prompt_);
    }
    void TearDown() override {
        core::SetPrompt(previous_);
        engine::SetSweepWindow(nullptr);
        setup::DestroyFormSettings();
    }
    // Puts the count into both the measurement and the instrument settings before allocating, so
    // that the arrays come out at the new size. Values from an earlier Fill should not be relied
    // on after this call; the tests fill again.
    static void SetPoints(int n) {
        engine::MeasurementData& m = engine::measurement();
        m.SweepType = 1;
        m.NPoints = n;
        m.FStart = 1e6;
        m.FStop = 5e6;
        core::instrumentSettings().ZELK_NPoints = n;
        engine::AllocateSweepArrays();
    }
    // Distinct values in every array the file holds; seed tells two fillings apart.
    static void Fill(double seed, size_t plotPoints = 3) {
        engine::MeasurementData& m = engine::measurement();
        double v = seed;
        // Captures v by reference, so the numbering runs on from one array into the next and
        // swapped arrays would show up. With seed 0.125 the first values are {0.125, -0.0625} and
        // {0.126, -0.063}.
        auto fill = [&v](core::TComplexArray& a) {
            for (core::TComplex& c : a) {
                c = {v, -v * 0.5};
                v += 0.001;
            }
        };
        fill(m.DataSpaces);
        fill(m.S2PBufferFwd);
        fill(m.S2PBufferRev);
        for (auto& a : m.CalibratedS)
            fill(a);
        for (auto& a : m.RawData)
            fill(a);
        // The two flags get opposite values, so a file that mixed them up would fail the
        // comparison.
        m.S2PBufferValid = true;
        m.S3PBufferValid = false;
        // Plot k gets plotPoints + k points, by default 3, 4, 5 and 6, so that a count stored for
        // the wrong plot is noticed.
        for (size_t k = 0; k < 4; ++k) {
            m.PlotSpaces[k].resize(plotPoints + k);
            for (size_t i = 0; i < m.PlotSpaces[k].size(); ++i)
                m.PlotSpaces[k][i] = {1e6 * static_cast<double>(i + 1), {v, v + 1}};
            // Gives the sweep types 1, 2, 3, 1 for the four plots.
            m.PlotSweepType[k] = static_cast<int>(1 + k % 3);
            v += 0.5;
        }
    }
    std::string FilePath() const { return dir_ + kMemorySpacesFileName; }
    // Saves the current global state and returns the bytes now on disk. If the save is refused,
    // these are the bytes of the earlier file.
    std::string Saved() {
        SaveMemorySpaces();
        return testenv::ReadFile(FilePath());
    }
    // Reads the point count shown in the settings form, which has to follow a retrieve just as
    // NPoints does.
    static std::string Points() {
        return setup::FormSettings()->findChild<QLineEdit*>("EditNPts")->text().toStdString();
    }

    std::string dir_;
    importtest::StatusWindow window_;
    core::ScriptedPrompt prompt_;
    core::Prompt* previous_ = nullptr;
};

// The arrays the file carries, compared whole.
void ExpectSameArrays(const engine::MeasurementData& a, const engine::MeasurementData& b) {
    EXPECT_EQ(a.NPoints, b.NPoints);
    EXPECT_EQ(a.DataSpaces, b.DataSpaces);
    EXPECT_EQ(a.S2PBufferFwd, b.S2PBufferFwd);
    EXPECT_EQ(a.S2PBufferRev, b.S2PBufferRev);
    EXPECT_EQ(a.CalibratedS, b.CalibratedS);
    EXPECT_EQ(a.RawData, b.RawData);
    EXPECT_EQ(a.S2PBufferValid, b.S2PBufferValid);
    EXPECT_EQ(a.S3PBufferValid, b.S3PBufferValid);
    EXPECT_EQ(a.PlotSweepType, b.PlotSweepType);
    ASSERT_EQ(a.PlotSpaces.size(), b.PlotSpaces.size());
    for (size_t k = 0; k < 4; ++k) {
        // The lengths must agree before the points are indexed; k is printed to tell which plot
        // differs.
        ASSERT_EQ(a.PlotSpaces[k].size(), b.PlotSpaces[k].size()) << k;
        for (size_t i = 0; i < a.PlotSpaces[k].size(); ++i) {
            EXPECT_EQ(a.PlotSpaces[k][i].Freq, b.PlotSpaces[k][i].Freq);
            EXPECT_EQ(a.PlotSpaces[k][i].Value, b.PlotSpaces[k][i].Value);
        }
    }
}

// Walks through the file by offset for N = 10. The header takes 16 bytes, 550 complex values 8800,
// the flags 8, the raw arrays 640 and the empty plot section 24, which adds up to 9488.
TEST_F(MemorySpaces, TenPointsWithEmptyPlotsHaveTheExactLayout) {
    engine::MeasurementData& m = engine::measurement();
    m.DataSpaces[0] = {1.5, -2.0};
    m.RawData[3][9] = {0.25, 0.125};
    m.S2PBufferValid = true;
    const std::string f = Saved();
    ASSERT_EQ(f.size(), 9488u);
    EXPECT_EQ(f.substr(0, 8), "MEMSPC01");
    // Two little-endian 32-bit numbers, 46 and 10. The second is N; the data spaces hold 47 * N =
    // 470 values, one block more than the first number.
    EXPECT_EQ(f.substr(8, 8), std::string("\x2E\0\0\0\x0A\0\0\0", 8));
    double re = 0, im = 0;
    std::memcpy(&re, f.data() + 16, 8);
    std::memcpy(&im, f.data() + 24, 8);
    EXPECT_EQ(re, 1.5);
    EXPECT_EQ(im, -2.0);
    // The terms are 470 data-space values, 2 N = 20 for each of the forward and reverse buffers,
    // and 4 * N = 40 calibrated values, at 16 bytes per complex. The flags therefore start at
    // 8816.
    const size_t flags = 16 + 16 * (470 + 20 + 20 + 40);
    // Only the first flag byte is set, for S2PBufferValid; the other seven bytes stay zero.
    EXPECT_EQ(f.substr(flags, 8), std::string("\x01\0\0\0\0\0\0\0", 8));
    const size_t plots = flags + 8 + 16 * 40;
    // RawData[3][9] is the last value of the last raw array, so its real part lies 16 bytes before
    // the plot section.
    std::memcpy(&re, f.data() + plots - 16, 8);
    EXPECT_EQ(re, 0.25);
    EXPECT_EQ(f.substr(plots, 8), "PLOT0002");
    // Four 16-bit sweep types, each 1, followed by four 16-bit point counts, each 0. The width of
    // the counts is what limits a plot to 65535 points.
    EXPECT_EQ(f.substr(plots + 8, 8), std::string("\x01\0\x01\0\x01\0\x01\0", 8));
    EXPECT_EQ(f.substr(plots + 16, 8), std::string(8, '\0'));
    EXPECT_EQ(RecordTagText(f, plots), "PLOT0002");
}

// Runs with a small and a large count. At 65000 the plots hold 65000 to 65003 points, still within
// the 16-bit count.
TEST_F(MemorySpaces, SaveRetrieveSaveIsByteIdentical) {
    for (int n : {10, 65000}) {
        SCOPED_TRACE(n);
        SetPoints(n);
        Fill(0.125, n == 10 ? 3 : 65000);
        const engine::MeasurementData before = engine::measurement();
        const std::string first = Saved();
        // The file is the explicit serialiser's bytes.
        std::string serialised, problem;
        ASSERT_TRUE(SerialiseMemorySpaces(before, serialised, problem));
        // Compared inside EXPECT_TRUE, so a mismatch does not print the contents. At 65000 points
        // the arrays alone take 59 * 16 * 65000 bytes, about 61 MB.
        EXPECT_TRUE(first == serialised);
        // Overwrites the state with other values and shorter plots, so the comparison can only
        // succeed if the retrieve really restored everything.
        Fill(7.0, 2);
        RetrieveMemorySpaces();
        ExpectSameArrays(engine::measurement(), before);
        EXPECT_TRUE(core::mainWindow().RedrawRequest);
        EXPECT_EQ(Saved(), first);
        // The stored count equals the current one here, so the retrieve must not ask or warn.
        EXPECT_TRUE(prompt_.records().empty());
    }
}

// Saves at 10 points, switches to 20 and retrieves. The text of the single warning depends on
// whether a calibration is active.
TEST_F(MemorySpaces, ADifferentPointCountWarnsAndTakesTheStoredCount) {
    struct Case {
        int calActive;
        const char* text;
    };
    const Case cases[] = {
        {0, "Warning while retrieving Memory Spaces:\r\n\r\nNumber of frequency points will be "
            "changed!"},
        {1, "Warning while retrieving Memory Spaces:\r\n\r\nNumber of memory spaces data "
            "points does not match calibration.\r\nCalibration will be INVALIDATED!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calActive);
        prompt_.clear();
        SetPoints(10);
        setup::FormSettings()->SetPointsText(10);
        Fill(0.5);
        const engine::MeasurementData before = engine::measurement();
        SaveMemorySpaces();
        // Changes the count the way the settings form does; the check after it makes sure that the
        // stored and current counts really differ before the retrieve.
        files::SetNPointsEdit(20);
        ASSERT_EQ(engine::measurement().NPoints, 20);
        calibration::cal().CalActive[0] = c.calActive;
        RetrieveMemorySpaces();
        ASSERT_EQ(prompt_.records().size(), 1u);
        EXPECT_EQ(prompt_.records()[0].message.text, c.text);
        EXPECT_EQ(Points(), "10");
        ExpectSameArrays(engine::measurement(), before);
        // Freq is not in the file, so its length shows that the sweep was set up again for the
        // stored count.
        EXPECT_EQ(engine::measurement().Freq.size(), 10u);
    }
}

// The saved bytes rewritten into the older forms.
TEST_F(MemorySpaces, OlderPlotSectionsAndAFileEndingAfterTheRawArrays) {
    Fill(0.25);
    const engine::MeasurementData saved = engine::measurement();
    const std::string f = Saved();
    // End of the raw arrays and start of the plot section, 9464 for ten points. The older forms
    // are made by cutting or patching the file there.
    const size_t plots = 16 + 16 * (470 + 20 + 20 + 40) + 8 + 16 * 40;

    // "PLOT0001": no sweep-type record; the current sweep types stay.
    std::string v1 = f.substr(0, plots) + "PLOT0001" + f.substr(plots + 16);
    // The patched file skips 16 bytes of the original, the tag and the sweep-type record, and goes
    // straight on with the point counts.
    testenv::WriteFile(FilePath(), v1);
    Fill(3.0, 1);
    // Differs from the saved types 1, 2, 3, 1, so it is visible that the current ones were kept.
    engine::measurement().PlotSweepType = {3, 3, 3, 3};
    RetrieveMemorySpaces();
    engine::MeasurementData expect = saved;
    expect.PlotSweepType = {3, 3, 3, 3};
    ExpectSameArrays(engine::measurement(), expect);

    // No plot section, and an unknown tag: the plot data spaces stay as they are.
    for (const std::string& cut : {f.substr(0, plots), f.substr(0, plots) + "PLOTXXXX"}) {
        testenv::WriteFile(FilePath(), cut);
        // Gives the plots 1 to 4 points where the file was saved with 3 to 6, so stored and
        // current plots cannot be confused.
        Fill(3.0, 1);
        const engine::MeasurementData current = engine::measurement();
        RetrieveMemorySpaces();
        expect = saved;
        expect.PlotSpaces = current.PlotSpaces;
        expect.PlotSweepType = current.PlotSweepType;
        ExpectSameArrays(engine::measurement(), expect);
    }
    // Neither the missing section nor the unknown tag counts as damage, so nothing is reported.
    EXPECT_EQ(window_.Status, "");
}

TEST_F(MemorySpaces, TheTextFormLoads) {
    // Two points, 94 data-space values, small groups; the raw arrays follow the plots.
    std::string t = "2\r\n";
    // 94 is 47 blocks of N = 2 values. The imaginary part carries the index, so a shifted value is
    // easy to spot.
    for (int i = 0; i < 94; ++i)
        t += " 1.00000000000000E+0000 " + std::to_string(i) + "\r\n";
    // Each group starts with its own count. The forward buffer gets one value and the reverse
    // buffer two, both fewer than the 2 N = 4 the program needs.
    t += "1\r\n0.5 0.25\r\n2\r\n1 2\r\n3 4\r\n";
    for (int k = 0; k < 4; ++k)
        t += "2\r\n" + std::to_string(k) + " 0\r\n0 " + std::to_string(k) + "\r\n";
    // The two validity flags, followed by the plots: one point, none, none, and two points.
    t += "1 0\r\n";
    t += "1\r\n1000000 0.5 -0.5\r\n0\r\n0\r\n2\r\n1e6 1 1\n2e6 2 2\n";
    testenv::WriteFile(FilePath(), t);
    engine::MeasurementData& m = engine::measurement();
    // Ten values, as for the count in force before the load, so that cutting them to the new count
    // can be checked.
    m.RawData[0].assign(10, {9, 9});
    m.PlotSweepType = {2, 2, 2, 2};
    RetrieveMemorySpaces();
    EXPECT_EQ(m.NPoints, 2);
    EXPECT_EQ(Points(), "2");
    EXPECT_TRUE(prompt_.records().empty());
    ASSERT_EQ(m.DataSpaces.size(), 94u);
    EXPECT_EQ(m.DataSpaces[91], (core::TComplex{1.0, 91.0}));
    EXPECT_EQ(m.DataSpaces[5], (core::TComplex{1.0, 5.0}));
    ASSERT_EQ(m.S2PBufferFwd.size(), 4u); // brought to 2 N
    EXPECT_EQ(m.S2PBufferFwd[0], (core::TComplex{0.5, 0.25}));
    EXPECT_EQ(m.S2PBufferRev[1], (core::TComplex{3, 4}));
    EXPECT_EQ(m.CalibratedS[3][1], (core::TComplex{0, 3}));
    EXPECT_TRUE(m.S2PBufferValid);
    EXPECT_FALSE(m.S3PBufferValid);
    ASSERT_EQ(m.PlotSpaces[0].size(), 1u);
    EXPECT_EQ(m.PlotSpaces[0][0].Freq, 1e6);
    EXPECT_EQ(m.PlotSpaces[3][1].Value, (core::TComplex{2, 2}));
    // The text form holds no sweep types, so the values set before the load remain.
    EXPECT_EQ(m.PlotSweepType, (std::array<int, 4>{2, 2, 2, 2}));
    // The file ended after the plots: the raw arrays are the program's, at N.
    ASSERT_EQ(m.RawData[0].size(), 2u);
    EXPECT_EQ(m.RawData[0][1], (core::TComplex{9, 9}));
}

// A file that is absent or not recognised is passed over silently, while one that is recognised
// but damaged is reported. Both must leave the state as it was, without a redraw or a prompt.
TEST_F(MemorySpaces, MissingForeignAndDamagedFilesChangeNothing) {
    Fill(0.75);
    const std::string good = Saved();
    const size_t rawEnd = 16 + 16 * (470 + 20 + 20 + 40) + 8 + 16 * 40;
    std::string bigCount = good;
    // Byte 15 is the high byte of the little-endian N, which turns 10 into 0x7F00000A, or
    // 2130706442 points.
    bigCount[15] = '\x7F'; // N far beyond any analyzer
    struct Case {
        const char* name;
        std::string content; // empty: no file
        bool reported;
    };
    // The cuts fall in different sections, among them three bytes into the plot tag, because a
    // loader that stores values while reading would have changed part of the state by then.
    const Case cases[] = {
        {"missing", "", false},
        {"short", "MEMSP", false},
        {"foreign binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
        {"foreign layout", "MEMSPC01" + std::string("\x2F\0\0\0\x0A\0\0\0", 8) + good.substr(16),
         false},
        {"cut in the data spaces", good.substr(0, 4000), true},
        {"cut in a record after the raw arrays", good.substr(0, rawEnd + 3), true},
        {"cut in the plots", good.substr(0, good.size() - 8), true},
        {"point count out of range", bigCount, true},
        {"text cut in the data spaces", "10\r\n1 2\r\n", true},
        {"text count beyond the limit",
         "1\r\n" +
             [] {
                 std::string s;
                 for (int i = 0; i < 47; ++i)
                     s += "0 0\r\n";
                 return s;
             }() +
             "200000\r\n",
         true},
    };
    // The current count of 20 differs from the 10 in the files, so even taking over only the count
    // would be noticed.
    SetPoints(20);
    Fill(5.0);
    const engine::MeasurementData before = engine::measurement();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the previous case; without this, the "missing" case could find one.
        std::remove(FilePath().c_str());
        if (!c.content.empty()) testenv::WriteFile(FilePath(), c.content);
        window_.Status.clear();
        core::mainWindow().RedrawRequest = false;
        RetrieveMemorySpaces();
        ExpectSameArrays(engine::measurement(), before);
        EXPECT_FALSE(core::mainWindow().RedrawRequest);
        EXPECT_TRUE(prompt_.records().empty());
        EXPECT_EQ(!window_.Status.empty(), c.reported) << window_.Status;
        if (c.reported) {
            // rfind with position 0 matches only at the start, so this checks the prefix and
            // leaves the reason after it open.
            EXPECT_EQ(window_.Status.rfind("Memory Spaces not retrieved: ", 0), 0u);
        }
    }
}

// The file itself is sound, but its 9000 points exceed the 8192 this instrument setting allows.
TEST_F(MemorySpaces, ACountTheSweepRefusesIsNotRead) {
    SetPoints(9000);
    Fill(0.5, 1);
    SaveMemorySpaces();
    SetPoints(10);
    Fill(2.0);
    const engine::MeasurementData before = engine::measurement();
    // Set only after the save and the allocations, so that the limit applies to the retrieve
    // alone.
    core::instrumentSettings().InstrumentKind = -1; // the Brix hardware: 8192 points at most
    RetrieveMemorySpaces();
    ExpectSameArrays(engine::measurement(), before);
    // The refusal comes before the warning about a changed point count, so the user is not told of
    // a change that does not happen.
    EXPECT_TRUE(prompt_.records().empty());
    EXPECT_EQ(window_.Status,
              "Memory Spaces not retrieved: 9000 points are not possible with the current "
              "instrument.");
}

TEST_F(MemorySpaces, APlotTooLongForItsCountKeepsThePreviousFile) {
    Fill(0.5);
    const std::string previous = Saved();
    // One more than a 16-bit count can hold. Index 2 appears in the message as Plot3, since the
    // user's numbering starts at 1.
    engine::measurement().PlotSpaces[2].resize(65536);
    SaveMemorySpaces();
    EXPECT_EQ(testenv::ReadFile(FilePath()), previous);
    EXPECT_EQ(window_.Status, "Memory Spaces not saved: Plot3 holds 65536 points, more than "
                              "65535 can be saved.");
    // A folder that cannot be written: reported, nothing left behind.
    engine::measurement().PlotSpaces[2].resize(1);
    // Brings the plot back to a size that can be saved, so that the next failure can only come
    // from the folder.
    window_.Status.clear();
    const std::string gone = dir_ + "gone/";
    setenv("ZELK_HOME", gone.c_str(), 1);
    SaveMemorySpaces();
    EXPECT_EQ(window_.Status.rfind("Memory Spaces not saved: ", 0), 0u) << window_.Status;
    // FilePath still points into the original folder, so this shows that the earlier file survived
    // both failed saves.
    EXPECT_EQ(testenv::ReadFile(FilePath()), previous);
}

} // namespace
