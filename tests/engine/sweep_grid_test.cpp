// The sweep grid: frequencies by sweep type, array sizing, plot re-mapping, progress and the
// labels.

#include "engine/sweep_grid.h"
#include "tests/engine/sweep_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace engine;

namespace {

// Checks how the sweep grid is computed and how its size, plots, progress and labels follow from
// it. Most tests write the shared measurement data, call SetNumberOfPoints or a narrower update,
// and read the resulting arrays back; the rest call pure functions with tables of cases.
// SetNumberOfPoints comes before any direct access to the data spaces, since it allocates them as
// consecutive blocks of one value per point. Display calls go to a RecordingWindow, which stores
// what it is told so that the tests can read it. The fixture resets the shared state before each
// test and detaches the window afterwards.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        sweeptest::ResetSweepState();
        core::instrumentSettings().ControlMode = 0; // no upload
    }
    // The recording windows are locals of the test bodies and are gone by now, so the registered
    // pointer must not survive into the next test.
    void TearDown() override { SetSweepWindow(nullptr); }
};

// Type 1 spaces the points evenly and type 2 by a constant ratio: from 10 to 1000 in three points
// the ratio is 100 over two intervals, a factor of 10 each. A linear grid may also run downwards.
TEST_F(GridTest, FrequenciesBySweepType) {
    struct Case {
        int type;
        double start, stop;
        int n;
        std::vector<double> expected;
    } cases[] = {
        {2, 10, 1000, 3, {10, 100, 1000}},
        {2, 0, 100, 3, {1, 10, 100}}, // the lower end from 1 Hz
        {1, 1e6, 2e6, 3, {1e6, 1.5e6, 2e6}},
        {1, 5e6, 1e6, 2, {5e6, 1e6}},
        {2, 7e5, 9e9, 1, {7e5}}, // one point: the start whatever the type
        {3, 7e5, 9e9, 1, {7e5}},
    };
    for (const Case& c : cases) {
        // The -1 fill makes an entry that GridFrequencies fails to write stand out, as no expected
        // frequency is negative.
        std::vector<double> f(static_cast<size_t>(c.n), -1);
        GridFrequencies(f, c.type, c.start, c.stop, {});
        ASSERT_EQ(f.size(), c.expected.size());
        for (size_t i = 0; i < f.size(); ++i)
            EXPECT_NEAR(f[i], c.expected[i], 1e-9 * c.expected[i]) << c.type << " " << i;
    }
    // Listed: from the list while it is long enough, else the old values stay.
    std::vector<double> f = {1, 2, 3};
    GridFrequencies(f, 3, 0, 0, {7, 8});
    EXPECT_EQ(f, (std::vector<double>{1, 2, 3}));
    GridFrequencies(f, 3, 0, 0, {7, 8, 9, 10});
    EXPECT_EQ(f, (std::vector<double>{7, 8, 9}));
    // A type outside 1 to 3 leaves the old values in place, just as a short list does.
    GridFrequencies(f, 4, 0, 100, {});
    EXPECT_EQ(f, (std::vector<double>{7, 8, 9}));
}

// Each frequency is multiplied by fScale and then shifted by fOffset: the linear points 1000, 1500
// and 2000 become 2100, 3100 and 4100.
TEST_F(GridTest, BrixAndPluginGridsAreMappedOntoTheirScale) {
    core::instrumentSettings().InstrumentKind = -1;
    MeasurementData& m = measurement();
    m.fScale = 2;
    m.fOffset = 100;
    m.FStart = 1000;
    m.FStop = 2000;
    m.NPoints = 3;
    AllocateSweepArrays();
    EXPECT_EQ(m.Freq, (std::vector<double>{2100, 3100, 4100}));
    // A listed grid with a short list keeps its frequencies: they are not mapped twice.
    m.SweepType = 3;
    // One entry for three points is too short. Mapping the kept values again would turn 2100 into
    // 4300.
    m.FreqList = {5};
    UpdateSweepFrequencies();
    EXPECT_EQ(m.Freq, (std::vector<double>{2100, 3100, 4100}));
    // With enough entries the list is mapped in the same way, for example 5 x 2 + 100 = 110.
    m.FreqList = {5, 6, 7};
    UpdateSweepFrequencies();
    EXPECT_EQ(m.Freq, (std::vector<double>{110, 112, 114}));
}

TEST_F(GridTest, SetNumberOfPointsSizesEverythingAndWithdrawsTheCalibration) {
    MeasurementData& m = measurement();
    m.FStart = 1e6;
    m.FStop = 3e6;
    calibration::CalibrationData& c = calibration::cal();
    // Nonzero marks in all four slots show which ones a change of the point count clears: 0 and 2,
    // but not 1.
    c.CalActive = {7, 7, 7, 7};
    c.CalMeasured = {7, 7, 7, 7};
    ASSERT_TRUE(SetNumberOfPoints(5));
    EXPECT_EQ(m.NPoints, 5);
    EXPECT_EQ(m.NPointsDisplay, 5);
    // There are 47 blocks of five values; block k starts at k times the point count, so every
    // block offset moves when the count changes.
    EXPECT_EQ(m.DataSpaces.size(), 47u * 5u);
    EXPECT_EQ(m.Freq.size(), 5u);
    EXPECT_EQ(m.FreqList.size(), 5u);
    EXPECT_EQ(m.S2PBufferFwd.size(), 10u);
    EXPECT_EQ(m.S2PBufferRev.size(), 10u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(m.RawData[static_cast<size_t>(k)].size(), 5u);
        EXPECT_EQ(m.CalibratedS[static_cast<size_t>(k)].size(), 5u);
        EXPECT_EQ(c.CalOpen[static_cast<size_t>(k)].size(), 5u);
        EXPECT_EQ(c.ReflTermC[static_cast<size_t>(k)].size(), 5u);
    }
    EXPECT_DOUBLE_EQ(m.Freq[4], 3e6);
    EXPECT_EQ(c.CalActive[0], 0);
    EXPECT_EQ(c.CalActive[2], 0);
    EXPECT_EQ(c.CalMeasured[0], 0);
    EXPECT_EQ(c.CalActive[1], 7); // the master slots stay

    // Noise block: uniform in [-1, 1), drawn anew for every count change.
    const std::vector<core::TComplex> noise(m.DataSpaces.begin() + 46 * 5, m.DataSpaces.end());
    for (const core::TComplex& v : noise) {
        EXPECT_GE(v.Re, -1);
        EXPECT_LT(v.Re, 1);
        EXPECT_GE(v.Im, -1);
        EXPECT_LT(v.Im, 1);
    }
    // These two marks tell a call that does nothing from one that rebuilds the arrays: they
    // survive the repeated count of 5 and are gone after 6.
    m.DataSpaces[0] = {1, 1};
    m.S2PBufferValid = true;
    ASSERT_TRUE(SetNumberOfPoints(5)); // the same count: nothing at all
    EXPECT_TRUE(m.S2PBufferValid);
    EXPECT_EQ(m.DataSpaces[0], (core::TComplex{1, 1}));
    ASSERT_TRUE(SetNumberOfPoints(6));
    EXPECT_FALSE(m.S2PBufferValid);
    EXPECT_EQ(m.DataSpaces[0], (core::TComplex{0, 0})); // the data spaces start from zero
    EXPECT_NE(std::vector<core::TComplex>(m.DataSpaces.begin() + 46 * 6,
                                          m.DataSpaces.begin() + 46 * 6 + 5),
              noise);

    // A count below one is refused and the previous grid size stays in force.
    EXPECT_FALSE(SetNumberOfPoints(0));
    EXPECT_FALSE(SetNumberOfPoints(-3));
    EXPECT_EQ(m.NPoints, 6);
}

// With one point the logarithmic type plays no part: the grid is the start frequency, and the
// segment table gets a single entry.
TEST_F(GridTest, OnePointGridRebuildsTheSegmentTable) {
    MeasurementData& m = measurement();
    m.SweepType = 2;
    m.FStart = 5e6;
    m.FStop = 9e6;
    ASSERT_TRUE(SetNumberOfPoints(1));
    EXPECT_DOUBLE_EQ(m.Freq[0], 5e6);
    ASSERT_EQ(sweepUpload().USBSegments.size(), 1u); // rebuilt even off USB control
    EXPECT_TRUE(sweepUpload().SweepSetupChanged);
}

TEST_F(GridTest, PlotSpaceCoveringTheMiddleLeavesTheEndsZero) {
    MeasurementData& m = measurement();
    m.FStart = 0;
    m.FStop = 10;
    // Plot space 1 feeds block 24. The grid steps by 1 Hz, so point 4 lies halfway between the
    // plot's 3 and 5 Hz and gets (4, -4). The plot must be filled before SetNumberOfPoints, which
    // does the mapping.
    m.PlotSpaces[1] = {{3, {3, -3}}, {5, {5, -5}}, {7, {7, -7}}};
    ASSERT_TRUE(SetNumberOfPoints(11)); // re-maps the plot at once
    const core::TComplex* block = m.DataSpaces.data() + 24 * 11;
    for (int i = 0; i < 11; ++i) {
        // The last plot frequency still counts, so point 7 has a value while points 8 to 10 stay
        // zero.
        const core::TComplex expected =
            (i >= 4 && i <= 7) ? core::TComplex{double(i), -double(i)} : core::TComplex{};
        EXPECT_EQ(block[i], expected) << i;
    }
    // Point 3 lies on the plot's first frequency but has no point before it: 0.
    EXPECT_EQ(block[3], (core::TComplex{}));
    // Other blocks are untouched.
    EXPECT_EQ(m.DataSpaces[23 * 11 + 5], (core::TComplex{}));
    // An empty plot space leaves its block alone.
    m.DataSpaces[25 * 11 + 2] = {9, 9};
    InterpolateMemory(2);
    EXPECT_EQ(m.DataSpaces[25 * 11 + 2], (core::TComplex{9, 9}));
    InterpolateMemory(7); // no such plot space
}

TEST_F(GridTest, ClearMeasuredDataSpacesKeepsTheMemories) {
    MeasurementData& m = measurement();
    ASSERT_TRUE(SetNumberOfPoints(2));
    for (core::TComplex& v : m.DataSpaces)
        v = {1, 2};
    ClearMeasuredDataSpaces();
    for (size_t i = 0; i < m.DataSpaces.size(); ++i) {
        // Blocks 4 to 7 are the memories, here elements 8 to 15. The noise block is cleared along
        // with the measured ones.
        const bool memory = i >= 4 * 2 && i < 8 * 2;
        const core::TComplex expected = memory ? core::TComplex{1, 2} : core::TComplex{};
        EXPECT_EQ(m.DataSpaces[i], expected) << i;
    }
}

TEST_F(GridTest, MaxPointsByAnalyzer) {
    struct Case {
        int kind, max;
    } cases[] = {{-999, 1048576}, {-2, 1048576}, {-1, 8192}, {0, 65000}, {3, 65000}};
    for (const Case& c : cases)
        EXPECT_EQ(MaxPointsForDevice(c.kind), c.max) << c.kind;
}

// The two percentages count differently: a sweep is full when the point equals the count, a step
// already at the last index, so 99 of 100 gives 100. With a count of zero the sweep reads 0 and
// the step 100.
TEST_F(GridTest, ProgressNeverDividesByZero) {
    EXPECT_EQ(SweepProgressPercent(0, 1), 0);
    EXPECT_EQ(SweepProgressPercent(1, 1), 100);
    EXPECT_EQ(SweepProgressPercent(50, 200), 25);
    EXPECT_EQ(SweepProgressPercent(5, 0), 0);
    EXPECT_EQ(StepProgressPercent(0, 1), 0);
    EXPECT_EQ(StepProgressPercent(1, 1), 100);
    EXPECT_EQ(StepProgressPercent(99, 100), 100);
    EXPECT_EQ(StepProgressPercent(3, 0), 100);
    EXPECT_EQ(SweepProgressWidth(400, 1, 1, 0), 400); // a one-point sweep: full width
    EXPECT_EQ(SweepProgressWidth(400, 50, 200, 199), 100);
    EXPECT_EQ(SweepProgressWidth(400, 1, 0, 5), 400);
}

// A window that records what the sweep display sets.
class RecordingWindow : public SweepWindow {
public:
    void ShowStatus(const std::string& text) override { status = text; }
    void SetControlEnabled(std::string_view name, bool e) override {
        enabled[std::string(name)] = e;
    }
    void SetControlVisible(std::string_view name, bool v) override {
        visible[std::string(name)] = v;
    }
    // Answers from the generator flag alone, not from what SetControlVisible recorded, so a test
    // chooses the panel state itself.
    bool ControlVisible(std::string_view name) const override {
        return name == "GroupSigGen" && generator;
    }
    // A fixed width of 500 for any control makes a full progress bar exactly 500 wide.
    int ControlWidth(std::string_view) const override { return 500; }
    void SetControlWidth(std::string_view name, int w) override { widths[std::string(name)] = w; }
    void SetLabelText(std::string_view name, const std::string& t) override {
        labels[std::string(name)] = t;
    }
    void SetSweepButton(bool s) override { sweeping = s; }
    void SetLevelPanel(const LevelPanelTexts& t) override { level = t; }
    void ShowLowFrequencyWarning() override { ++lowWarnings; }

    bool generator = false;
    bool sweeping = false;
    int lowWarnings = 0;
    std::string status;
    std::map<std::string, bool> enabled, visible;
    std::map<std::string, int> widths;
    std::map<std::string, std::string> labels;
    LevelPanelTexts level;
};

TEST_F(GridTest, SweepingAndIdleDisplay) {
    RecordingWindow w;
    SetSweepWindow(&w);
    sweepGrid().ProgressTextOn = true;
    MeasurementData& m = measurement();
    ASSERT_TRUE(SetNumberOfPoints(1));
    ShowSweeping();
    EXPECT_TRUE(w.sweeping);
    EXPECT_FALSE(w.enabled["Sweep"]);
    EXPECT_FALSE(w.enabled["Save1"]);
    EXPECT_FALSE(w.enabled["SpeedButtonCont"]);
    EXPECT_EQ(w.widths["ShapeProgress"], 0);
    // This is the state after a finished one-point sweep: one point done and a last index of 0,
    // which must still read as 100%.
    m.CurrentPoint = 1;
    m.LastPoint = 0;
    ShowSweepIdle();
    EXPECT_FALSE(w.sweeping);
    EXPECT_TRUE(w.enabled["Sweep"]);
    EXPECT_TRUE(w.enabled["Save1"]);
    EXPECT_EQ(w.status, "Sweep Progress = 100%");
    EXPECT_EQ(w.widths["ShapeProgress"], 500);
    EXPECT_TRUE(sweepGrid().ReopenInterface);

    // With the generator panel shown the panel-bound menus stay disabled.
    w.generator = true;
    // The generator panel disables Save1 but leaves both sweep controls usable. The entry of the
    // current sweep type is hidden, while another type stays on offer.
    SetMenusEnabled(true);
    EXPECT_TRUE(w.enabled["Sweep"]);
    EXPECT_FALSE(w.enabled["Save1"]);
    EXPECT_TRUE(w.enabled["SpeedButtonSweep"]);
    EXPECT_FALSE(w.visible["linearsweep"]); // the current type
    EXPECT_TRUE(w.visible["listedsweep"]);
    EXPECT_FALSE(w.visible["openfrequencylisteditor1"]);
}

// Center is the mean of the ends, (1 + 60) / 2 = 30.5, and span their difference, 59. Logarithmic
// and listed sweeps put the sweep name in the center label instead.
TEST_F(GridTest, FrequencyLabels) {
    SweepLabelInputs in;
    in.SweepType = 1;
    in.FStart = in.DispFStart = 1e6;
    in.FStop = in.DispFStop = 60e6;
    SweepLabelTexts t = ComputeSweepLabels(in);
    EXPECT_EQ(t.Labelfl, "Start = 1 MHz");
    EXPECT_EQ(t.Labelfr, "Stop = 60 MHz");
    EXPECT_EQ(t.Labelfc, "Center = 30.5 MHz");
    EXPECT_EQ(t.Labelfs, "Span = 59 MHz");
    in.SweepType = 2;
    // Unit 1 forces kHz, so 1 MHz is written as 1000 kHz, and the prefix goes in front of the
    // start label.
    in.fUnit = 1;
    in.Prefix = "Rx ";
    t = ComputeSweepLabels(in);
    EXPECT_EQ(t.Labelfl, "Rx Start = 1000 kHz");
    EXPECT_EQ(t.Labelfc, "Log Frequency Sweep");
    EXPECT_EQ(t.Labelfs, "");
    in.SweepType = 3;
    EXPECT_EQ(ComputeSweepLabels(in).Labelfc, "Listed Frequency Sweep");
    in.SweepType = 1;
    in.FStop = in.FStart; // zero span: a time axis
    t = ComputeSweepLabels(in);
    EXPECT_EQ(t.Labelfl, "0s");

    // The low start-frequency warning once per run, for editions from 1.
    RecordingWindow w;
    SetSweepWindow(&w);
    core::instrumentSettings().InstrumentKind = 2;
    measurement().FStart = 1000;
    measurement().FStop = 2000;
    UpdateSweepLabels();
    // The second call repeats the low start frequency, yet the counter below must stay at one.
    UpdateSweepLabels();
    EXPECT_EQ(w.lowWarnings, 1);
    // A find limited to position 0 tests the beginning of the label only.
    EXPECT_EQ(w.labels["Labelfc"].rfind("Center = ", 0), 0u);
}

// The allowed range is 1 to 3 MHz. With mode 0 a stop of 4 MHz still raises the range warning but
// not the stop warning. A start above the upper end counts as a start fault too.
TEST_F(GridTest, PluginRangeCheck) {
    struct Case {
        double start, stop;
        int mode;
        bool warning, startWarn, stopWarn;
    } cases[] = {
        {1e6, 2e6, 1, false, false, false}, {0.5e6, 2e6, 1, true, true, false},
        {1e6, 4e6, 1, true, false, true},   {1e6, 4e6, 0, true, false, false},
        {3.5e6, 5e6, 1, true, true, true},  {1e6 - 0.0005, 3e6 + 0.0005, 1, false, true, false},
    };
    for (const Case& c : cases) {
        const PluginRangeResult r = CheckPluginRange(c.start, c.stop, 1e6, 3e6, c.mode);
        EXPECT_EQ(r.RangeWarning, c.warning) << c.start << " " << c.stop;
        // The last case lies 0.0005 Hz outside at both ends: the range and stop checks tolerate
        // that, the start check does not.
        EXPECT_EQ(r.StartWarning, c.startWarn) << c.start << " " << c.stop;
        EXPECT_EQ(r.StopWarning, c.stopWarn) << c.start << " " << c.stop;
    }
}

} // namespace
