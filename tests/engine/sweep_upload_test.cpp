// The segment table, the upload against the simulated instrument and the point times.

#include "engine/sweep_upload.h"
#include "engine/timing_conversions.h"
#include "engine/usb_requests.h"
#include "engine/usb_settings.h"
#include "tests/engine/sim_fixture.h"
#include "tests/engine/sweep_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;
using sweeptest::Hex;

namespace {

// Remembers the status texts the sweep display shows.
class StatusWindow : public SweepWindow {
public:
    // Texts are appended, not overwritten, so a test can tell "nothing was shown" (empty list)
    // from "this was shown last" (back()).
    void ShowStatus(const std::string& text) override { status.push_back(text); }
    std::vector<std::string> status;
};

// Pins the counts that depend on the time per point. The expected gaps equal 10 ms expressed in
// points and raised to an even number: at 4/3 ms, 7.5 becomes 8; at 2 ms, 5 becomes 6; at 10 ms, 1
// becomes 2. The number of extra points falls from 2 to 1 somewhere between 4/3 and 2 ms.
TEST(SweepUploadTiming, ExtraPointsAndGapTable) {
    struct Case {
        double ms;
        int extra;
        int gap;
    } cases[] = {{1.0, 2, 10}, {4.0 / 3.0, 2, 8}, {2.0, 1, 6}, {0.5, 2, 20}, {10.0, 1, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(ExtraPointsFor(c.ms), c.extra) << c.ms;
        EXPECT_EQ(SegmentGapFor(c.ms), c.gap) << c.ms;
    }
    // Both results fit the product of the two timing numbers divided by 187.5: 125 x 3 = 375 gives
    // 2 ms, 125 x 2 = 250 gives 4/3 ms.
    EXPECT_DOUBLE_EQ(USBMsPerPoint(125, 3), 2.0);
    EXPECT_DOUBLE_EQ(USBMsPerPoint(125, 2), 4.0 / 3.0);
    // Without the flag the lead-in equals the segment gap at the same rate, 6 and 8 points. With
    // it, 4/3 ms needs 226 points, about 301 ms, and a very short point time stops at 254, the
    // largest even number a byte holds.
    EXPECT_EQ(LeadInPointsFor(2.0, false), 6);
    EXPECT_EQ(LeadInPointsFor(4.0 / 3.0, false), 8);
    EXPECT_EQ(LeadInPointsFor(4.0 / 3.0, true), 226);
    EXPECT_EQ(LeadInPointsFor(0.01, true), 254);
    EXPECT_EQ(LeadInPointsFor(0.01, false), 255); // held at one byte
    // The result is three eighths of the argument: 48000 x 3/8 = 18000, the IF of the worked
    // example.
    EXPECT_DOUBLE_EQ(USBIFFrequency(48000), 18000);
    EXPECT_NEAR(USBIFFrequency(32000), 12000, 1e-6);
}

// A point is stamped at the end of its 2 ms slot, so after 6 lead-in points the first one falls at
// (6 + 1) x 2 = 14 ms. Three grid points and one extra give 14 to 20 ms; the fifth entry, 22 ms,
// closes the last point.
TEST(SweepUploadTiming, WorkedPointTimeTable) {
    sweeptest::WorkedExample();
    SweepUploadState& u = sweepUpload();
    // The worked example sends nothing, so the header's lead-in has to be filled by hand before
    // the table is built from it.
    u.Header.LeadIn = u.LeadInPoints; // as the upload sets it
    ASSERT_TRUE(BuildPointTimeTable());
    const std::vector<int64_t> expected = {14000, 16000, 18000, 20000, 22000}; // µs ticks
    EXPECT_EQ(u.PointTimeTable, expected);
}

// A segment with a single point is held for two point times, longer ones advance by one per point.
// Without the doubling, every later time of the sweep would come 1 ms too early.
TEST(SweepUploadTiming, OnePointSegmentsTakeTwoPointTimes) {
    taSegBuf table = {{1, 1, 1, 0.1, 0.1, 0, 0}, {2, 1, 1, 0.2, 0.3, 0, 0}};
    SweepHeaderValues h;
    h.LeadIn = 1;
    h.SegmentGap = 2;
    // 1 ms per point, 1000 ticks per ms: lead-in 1; point 0 at 1+2 = 3; gap 2; points 6, 7;
    // then the closing element one point later.
    const std::vector<int64_t> expected = {3000, 6000, 7000, 8000};
    EXPECT_EQ(PointTimes(table, h, 1.0, 1000000), expected);
    // With no segments there is nothing to close, so the result is empty and not a lone closing
    // element. BuildPointTimeTable reports the same situation as false.
    EXPECT_TRUE(PointTimes({}, h, 1.0, 1000000).empty());
    sweeptest::ResetSweepState();
    EXPECT_FALSE(BuildPointTimeTable());
}

// Multiplier rows in rising order of the frequency ratio at which each takes over. The closing row
// at 1e99 repeats the third row's values and gives that row an upper limit far above the ranges
// used here. The rows differ in their multipliers, so a test can see which row a segment took.
files::TMultipliersAy ThreeRows() {
    return {{0.0, 1, 1, 2, 0}, {0.1, 4, 5, 3, 1}, {0.2, 6, 7, 4, 3}, {1e99, 6, 7, 4, 3}};
}

// Worked split: points 0 to 9 end at 0.0975, points 10 to 29 run from 0.1025 to 0.1975, and points
// 30 to 40 end at 0.2525. The counts are 10, 20 and 11; the cut lies between two grid points, not
// on the row start.
TEST(SweepSegments, LinearRangeCrossingTwoRowsSplitsOnWholeSteps) {
    taSegBuf table;
    // 0.0525 .. 0.2525 in 41 points: step 0.005, no point on a row start.
    AddLinearSegments(table, ThreeRows(), 41, 0.0525, 0.2525);
    ASSERT_EQ(table.size(), 3u);
    int total = 0;
    const double step = 0.005;
    for (size_t i = 0; i < table.size(); ++i) {
        total += table[i].Count;
        if (i + 1 < table.size()) {
            const double next = ThreeRows()[i + 1].FreqRatio;
            EXPECT_LT(table[i].Stop, next);
            // With the check before it, this fixes the cut at the last grid point below the next
            // row: one more step would reach that row. The 1e-12 only absorbs rounding.
            EXPECT_GE(table[i].Stop + step, next - 1e-12);
            EXPECT_NEAR(table[i + 1].Start, table[i].Stop + step, 1e-12);
        }
    }
    EXPECT_EQ(total, 41);
    EXPECT_EQ(table[0].LOMult, 1);
    EXPECT_EQ(table[1].LOMult, 4);
    EXPECT_EQ(table[1].RFMult, 5);
    EXPECT_EQ(table[2].PreMultIndex, 3);
    EXPECT_DOUBLE_EQ(table[2].Stop, 0.2525);
}

TEST(SweepSegments, LogRangeCrossingRows) {
    taSegBuf table;
    // On this grid the rows at 0.1 and 0.2 fall after points 17 and 22, which makes segments of
    // 18, 5 and 7 points.
    AddLogSegments(table, ThreeRows(), 30, 0.01, 0.5, 12e6);
    ASSERT_EQ(table.size(), 3u);
    int total = 0;
    for (const TSegBuf& r : table)
        total += r.Count;
    EXPECT_EQ(total, 30);
    // Thirty points have 29 intervals, so the ratio is the 29th root of 50, about 1.144. It has to
    // hold across a segment border as well, or the grid would be uneven there.
    const double ratio = std::pow(0.5 / 0.01, 1.0 / 29);
    for (size_t i = 0; i + 1 < table.size(); ++i)
        EXPECT_NEAR(table[i + 1].Start / table[i].Stop, ratio, 1e-12);
    // A range from 0 starts at 1 / clock.
    AddLogSegments(table, {}, 3, 0, 0.5, 1e6);
    // The table still held three segments, so a size of one shows that the call replaces the old
    // contents. An empty multiplier list leaves the range in one piece, and a start of zero needs
    // a substitute because no constant ratio leads away from zero.
    ASSERT_EQ(table.size(), 1u);
    EXPECT_DOUBLE_EQ(table[0].Start, 1e-6);
}

TEST(SweepSegments, OnePointSweepAndEmptyList) {
    sweeptest::ResetSweepState();
    core::instrumentSettings().ControlMode = 0;
    core::instrumentSettings().DDS2Clock = 1e6;
    core::instrumentSettings().HWClockFactor = 1;
    measurement().MsPerPoint = 2; // one extra point
    measurement().NPoints = 1;
    measurement().FStart = 1e5;
    measurement().FStop = 2e5;
    BuildUSBSegmentTable();
    const taSegBuf& t = sweepUpload().USBSegments;
    ASSERT_EQ(t.size(), 1u);
    // The one grid point and the one extra point share a single record at 1e5 / 1e6 = 0.1. FStop,
    // which would be 0.2, plays no part.
    EXPECT_EQ(t[0].Count, 2);
    EXPECT_DOUBLE_EQ(t[0].Start, 0.1);
    EXPECT_DOUBLE_EQ(t[0].Stop, 0.1);

    measurement().SweepType = 3; // listed, no ranges
    BuildUSBSegmentTable();
    // The previous sweep's record must be gone too, together with its count in the header;
    // otherwise a point time table could still be built from it.
    EXPECT_TRUE(sweepUpload().USBSegments.empty());
    EXPECT_EQ(sweepUpload().Header.SegmentCount, 0);
    EXPECT_FALSE(BuildPointTimeTable());
}

// ---- Against the simulated instrument --------------------------------------------------

class SweepUploadSim : public simtest::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // A fatal failure here keeps the test body from running, so the tests can rely on an open
        // instrument at their start.
        ASSERT_TRUE(OpenInstrument());
    }
    void TearDown() override {
        // The window is a local of the test body and is already destroyed at this point. Clearing
        // the registration keeps the shared pointer from outliving it.
        SetSweepWindow(nullptr);
        SimTest::TearDown();
    }
    // The simulator is asked twice: with no buffer it returns the number of decoded points, then
    // it fills a vector of exactly that size.
    std::vector<ZelkSimPoint> Points() {
        auto all = SimEntry<zelk_sim_sweep_points_fn>("zelk_sim_sweep_points");
        std::vector<ZelkSimPoint> p(static_cast<size_t>(all(nullptr, 0)));
        all(p.data(), static_cast<int>(p.size()));
        return p;
    }
    // The upload's transfers (sweep requests only), in order.
    std::vector<ZelkSimTransfer> Upload() {
        // Start (13), stop (14) and pre-multiplier requests (113, 115) lie outside the range, so
        // counts taken from this list cover the sweep set-up alone.
        std::vector<ZelkSimTransfer> out;
        for (const ZelkSimTransfer& t : Transfers())
            if (t.request >= 64 && t.request <= 100 && t.request != 70) out.push_back(t);
        return out;
    }
};

// Frequencies travel as fractions of the clock, lowest byte first. 18 kHz / 12 MHz = 0.0015 times
// 2^40 gives F2 D2 4D 62 00. In request 73, 04 00 is the count of four points and 01 01 the
// multipliers; 1/12 times 2^40 is the five-byte start, and 0.5/12 times 2^48, rounded up at the
// last digit, is the six-byte step.
TEST_F(SweepUploadSim, WorkedUploadInOrder) {
    sweeptest::WorkedExample();
    ClearLog();
    ASSERT_TRUE(LoadUSBDevice());
    std::vector<ZelkSimTransfer> t = Upload();
    const std::vector<std::pair<int, std::string>> expected = {
        {64, "03 00 06 01 7D 06 00"},
        {65, "F2 D2 4D 62 00"},
        {66, "F2 D2 4D 62 00"},
        {67, "F2 D2 4D 62 00"},
        {68, "66 66 66 66 06"},
        {75, "AA AA AA AA AA 6A 03"},
        {73, "04 00 01 01 55 55 55 55 15 AB AA AA AA AA 0A"},
        {100, ""}};
    ASSERT_EQ(t.size(), expected.size());
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].request, expected[i].first) << i;
        EXPECT_EQ(Hex(t[i].data, t[i].size), expected[i].second) << i;
    }

    // With this capability the word of request 65 grows from five to seven bytes, and request 71
    // is inserted after 68, which makes nine transfers. The log is cleared first so that only the
    // second upload is counted.
    identification().ClockCalSupported = true;
    ClearLog();
    ASSERT_TRUE(LoadUSBDevice());
    t = Upload();
    ASSERT_EQ(t.size(), 9u);
    EXPECT_EQ(Hex(t[1].data, t[1].size), "FC A9 F1 D2 4D 62 02");
    EXPECT_EQ(t[4].request, 68);
    EXPECT_EQ(t[5].request, 71);
    EXPECT_EQ(Hex(t[5].data, t[5].size), "00 00 00 00 01 40");

    // The decoded sweep: 4 points at 1, 1.5, 2, 2.5 MHz leaving at 14 ... 20 ms.
    const std::vector<ZelkSimPoint> p = Points();
    ASSERT_EQ(p.size(), 4u);
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_NEAR(p[i].normalised * 12e6, 1e6 + 0.5e6 * static_cast<double>(i), 1e-3);
        EXPECT_NEAR(p[i].timeMs, 14.0 + 2.0 * static_cast<double>(i), 1e-12);
    }
}

TEST_F(SweepUploadSim, ClosedInstrumentRaisesTheNotFoundError) {
    sweeptest::WorkedExample();
    CloseUSBDevice();
    // A closed instrument is an exception here, whereas a refused segment table only makes the
    // same function return false.
    EXPECT_THROW(LoadUSBDevice(), EUSBDeviceNotFound);
}

// Grid frequencies against the decoded upload. One least significant bit of the start word
// is 2^-40 of the clock; of the step word 2^-48 per point.
void ExpectGridMatchesUpload(const std::vector<ZelkSimPoint>& p, double clock, double relTol,
                             double absTol) {
    const MeasurementData& m = measurement();
    // The upload may be longer than the grid because of the extra points, but a shorter one would
    // make the indexing below run past its end.
    ASSERT_GE(p.size(), static_cast<size_t>(m.NPoints));
    for (int i = 0; i < m.NPoints; ++i) {
        const double grid = m.Freq[static_cast<size_t>(i)];
        const double sent = p[static_cast<size_t>(i)].normalised * clock;
        // Callers set one of the two tolerances to zero: the linear sweeps use the absolute one,
        // the logarithmic sweep the relative one.
        EXPECT_NEAR(sent, grid, std::max(absTol, relTol * grid)) << "point " << i;
    }
}

TEST_F(SweepUploadSim, DecodedLinearSweepMatchesTheGrid) {
    sweeptest::WorkedExample();
    core::InstrumentSettings& s = core::instrumentSettings();
    s.ControlMode = 2;
    s.DDS2Clock = 40e6;
    s.HWClockFactor = 9;
    s.DDS1Mult = 9;
    s.DDS2Mult = 10;
    s.DDSAutoMult = false;
    measurement().FStart = 100e3;
    measurement().FStop = 150e6;
    ClearLog();
    ASSERT_TRUE(SetNumberOfPoints(1001)); // uploads: USB control, instrument open
    const std::vector<ZelkSimPoint> p = Points();
    ASSERT_EQ(p.size(), 1001u + 1u); // one extra point at 2 ms
    // The step of one bit is 360 MHz x 90 / 2^40, about 0.03 Hz, so the comparison allows roughly
    // 0.06 Hz at frequencies up to 150 MHz.
    const double clock = 40e6 * 9;
    // Start word LSB times m1 m2 = 90 / 2^40 of the clock, plus the step word's drift.
    const double lsb = clock * 90 / std::ldexp(1.0, 40);
    ExpectGridMatchesUpload(p, clock, 0, 2 * lsb);
}

TEST_F(SweepUploadSim, DecodedListedSweepMatchesTheGrid) {
    sweeptest::WorkedExample();
    core::InstrumentSettings& s = core::instrumentSettings();
    s.ControlMode = 2;
    s.DDSAutoMult = true;
    s.DDS1Clock = 12e6;
    frequencyPlan().Multipliers = {{0, 1, 1, 1, 0}, {0.1, 4, 5, 1, 0}, {1e99, 4, 5, 1, 0}};
    MeasurementData& m = measurement();
    m.FListRanges = {{1e6, 2e6, 11}, {3e6, 3e6, 1}, {5e5, 2.5e6, 21}};
    // The expected grid is computed here independently of the upload: 11 + 1 + 21 = 33
    // frequencies. The one-point range takes its start directly, since its step would divide by
    // zero.
    std::vector<double> list;
    for (const TFListRange& r : m.FListRanges)
        for (int i = 0; i < r.Points; ++i)
            list.push_back(r.Points > 1 ? r.Start + i * (r.Stop - r.Start) / (r.Points - 1)
                                        : r.Start);
    m.SweepType = 3;
    m.NPoints = static_cast<int>(list.size());
    AllocateSweepArrays();
    m.FreqList = list;
    ClearLog();
    UpdateSweepFrequencies(); // the list into Freq, then the upload
    // Row 1 starts at 1.2 MHz: 1 -> 2 MHz and 0.5 -> 2.5 MHz cross it (two records each),
    // 3 MHz is one record.
    ASSERT_EQ(sweepUpload().USBSegments.size(), 5u);
    const std::vector<ZelkSimPoint> p = Points();
    // The extra point is added once for the whole sweep, not once per range: 33 + 1 = 34.
    ASSERT_EQ(p.size(), list.size() + 1);
    const double lsb = 12e6 * 20 / std::ldexp(1.0, 40);
    ExpectGridMatchesUpload(p, 12e6, 0, 2 * lsb);
    // The one-point range takes two point times; gaps follow every record.
    SweepUploadState& u = sweepUpload();
    u.Header.LeadIn = u.LeadInPoints;
    ASSERT_TRUE(BuildPointTimeTable());
    for (size_t i = 0; i < p.size(); ++i)
        EXPECT_NEAR(TicksToMs(u.PointTimeTable[i], 1000000), p[i].timeMs, 1e-3) << i;
}

TEST_F(SweepUploadSim, DecodedLogSweepMatchesTheGrid) {
    sweeptest::WorkedExample();
    core::InstrumentSettings& s = core::instrumentSettings();
    s.ControlMode = 2;
    MeasurementData& m = measurement();
    m.SweepType = 2;
    m.FStart = 10e3;
    m.FStop = 5e6;
    ClearLog();
    ASSERT_TRUE(SetNumberOfPoints(500));
    const std::vector<ZelkSimPoint> p = Points();
    ASSERT_EQ(p.size(), 501u);
    // A relative tolerance suits the wide range: 1e-7 means 0.001 Hz at 10 kHz and 0.5 Hz at 5
    // MHz.
    ExpectGridMatchesUpload(p, 12e6, 1e-7, 0);
}

TEST_F(SweepUploadSim, TooManySegmentsAreRefusedBeforeAnythingIsSent) {
    sweeptest::WorkedExample();
    StatusWindow window;
    SetSweepWindow(&window);
    core::instrumentSettings().ControlMode = 2;
    MeasurementData& m = measurement();
    m.SweepType = 3;
    // Each one-point range becomes a record of its own, so 41 ranges are just one more than the
    // instrument takes.
    m.FListRanges.clear();
    for (int i = 0; i < 41; ++i)
        m.FListRanges.push_back({1e6 + i * 1e3, 1e6 + i * 1e3, 1});
    ClearLog();
    BuildUSBSegmentTable();
    EXPECT_TRUE(Upload().empty()) << "no sweep request may reach the instrument";
    ASSERT_FALSE(window.status.empty());
    EXPECT_EQ(window.status.back(), "Too many frequency segments for the instrument!");
    EXPECT_EQ(sweepUpload().UploadStatus, kTooManySegmentsText);
    // A direct call after the refusal must fail as well, not send the table that was rejected.
    EXPECT_FALSE(LoadUSBDevice());

    // 40 records fit (indexes 0 to 39).
    m.FListRanges.resize(40);
    window.status.clear();
    ClearLog();
    BuildUSBSegmentTable();
    EXPECT_TRUE(window.status.empty());
    // A sweep with one record takes 8 requests; each further record adds one request 73, so 40
    // records make 47.
    EXPECT_EQ(Upload().size(), 8u + 39u);
}

TEST_F(SweepUploadSim, RateCalibrationSweep) {
    sweeptest::WorkedExample();
    core::InstrumentSettings& s = core::instrumentSettings();
    // A copy, because the calibration sweep must leave the user's segment table in place while it
    // sends its own.
    const taSegBuf before = sweepUpload().USBSegments;
    ClearLog();
    InitUSBRateCalSweep(100);
    std::vector<ZelkSimTransfer> t = Upload();
    ASSERT_EQ(t.size(), 7u); // 64, 65, 66, 67, 68, 75, 73: no RF-off request
    EXPECT_EQ(Hex(t[0].data, 7), "0F 00 00 01 7D 00 00");
    EXPECT_EQ(t[6].request, 73);
    const std::vector<ZelkSimPoint> p = Points();
    // The argument 100 yields 99 points, all meant to lie at 5 MHz; comparing the first with the
    // last shows that the step is zero.
    ASSERT_EQ(p.size(), 99u);
    EXPECT_NEAR(p[0].normalised * 12e6, 5e6, 1e-3);
    EXPECT_NEAR(p[98].normalised * 12e6, 5e6, 1e-3);
    EXPECT_EQ(sweepUpload().Header.SegmentGap, 0); // until the sweep time is set again
    EXPECT_EQ(sweepUpload().USBSegments.size(), before.size());
    EXPECT_TRUE(sweepUpload().SweepSetupChanged);

    // With the pre-multiplier: index 0 and factor 2 while it runs, the saved ones after.
    s.PreMultOn = true;
    s.DDSPreMultN = 7;
    s.HWClockFactor = 6.25;
    ClearLog();
    InitUSBRateCalSweep(10);
    EXPECT_EQ(s.DDSPreMultN, 7);
    EXPECT_EQ(s.HWClockFactor, 6.25);
    // Without this flag the loop below would pass even if no pre-multiplier request had been sent.
    // It searches the full log because Upload() filters such requests out.
    bool preMultSent = false;
    for (const ZelkSimTransfer& x : Transfers())
        if (x.request == USBReqSetPreMult) {
            preMultSent = true;
            EXPECT_EQ(x.value, 0);
        }
    EXPECT_TRUE(preMultSent);

    // Closed instrument with the pre-multiplier: the not-found error, values restored.
    CloseUSBDevice();
    // The exception leaves the function early, so the saved index and factor have to be put back
    // on that path too.
    EXPECT_THROW(InitUSBRateCalSweep(10), EUSBDeviceNotFound);
    EXPECT_EQ(s.DDSPreMultN, 7);
    EXPECT_EQ(s.HWClockFactor, 6.25);
}

TEST_F(SweepUploadSim, StartStopAndIdleRequests) {
    sweeptest::WorkedExample();
    core::instrumentSettings().PortFwdByte = 5;
    core::instrumentSettings().PortRevByte = 9;
    ClearLog();
    // The two bytes of the value differ, so a swapped or truncated byte would show up in the
    // request.
    EXPECT_TRUE(StartUSBSweep(0x0102));
    EXPECT_TRUE(StopUSBSweep());
    calibration::cal().CalDirection = 2;
    EXPECT_TRUE(TransferUSBIdleSegment());
    const std::vector<ZelkSimTransfer> t = Transfers();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].request, 13);
    EXPECT_EQ(t[0].value, 0x0102);
    EXPECT_EQ(t[1].request, 14);
    EXPECT_EQ(t[2].request, 2);
    EXPECT_EQ(t[2].value, 9);
    CloseUSBDevice();
    // Start and stop answer a closed instrument with false, unlike the upload and SetUSBPreMult,
    // which throw.
    EXPECT_FALSE(StartUSBSweep(0));
    EXPECT_FALSE(StopUSBSweep());
}

// The idle segment leaves the test set in the direction the program shows, for either
// polarity of its direction control.
TEST_F(SweepUploadSim, TheIdleSegmentCarriesTheDirectionByteOfThePolarity) {
    struct Case {
        bool forwardLow;
        int calDirection;
        int byte;
    } cases[] = {{false, 0, 2}, {false, 2, 0}, {true, 0, 0}, {true, 2, 2}};
    for (const Case& c : cases) {
        sweeptest::WorkedExample();
        core::InstrumentSettings& s = core::instrumentSettings();
        s.ControlTestSet = c.forwardLow;
        core::SetTestSetPortBytes(s);
        // Set after WorkedExample, which resets the calibration data and would wipe out the
        // direction.
        calibration::cal().CalDirection = c.calDirection;
        ClearLog();
        EXPECT_TRUE(TransferUSBIdleSegment());
        const std::vector<ZelkSimTransfer> t = Transfers();
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].request, USBReqIdleSegment);
        EXPECT_EQ(t[0].value, c.byte) << c.forwardLow << " " << c.calDirection;
    }
    sweeptest::ResetSweepState();
}

TEST_F(SweepUploadSim, PreMultiplierRequests) {
    sweeptest::ResetSweepState();
    core::InstrumentSettings& s = core::instrumentSettings();
    s.DDSPreMultN = -1;
    ClearLog();
    SetUSBPreMult();
    // A negative index means that nothing is sent, not even the on/off request.
    EXPECT_TRUE(Transfers().empty());
    s.DDSPreMultN = 5;
    s.PreMultOn = true;
    SetUSBPreMult();
    const std::vector<ZelkSimTransfer> t = Transfers();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].request, 113);
    EXPECT_EQ(t[0].value, 5);
    EXPECT_EQ(t[1].request, 115);
    EXPECT_EQ(t[1].value, 1);
    CloseUSBDevice();
    EXPECT_THROW(SetUSBPreMult(), EUSBDeviceNotFound);
}

} // namespace
