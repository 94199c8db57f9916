// Point processors and analysis loops: raw storage, response schemes, two bridges, RF-IV,
// the merge of two devices and the window bookkeeping.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"
#include "calibration/error_correction.h"
#include "calibration/port_extension.h"
#include "core/debug_log.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/program_state.h"
#include "engine/measurement_data.h"
#include "engine/parallel_port_timer.h"
#include "engine/point_processing.h"
#include "engine/sample_rings.h"
#include "engine/sweep_control.h"
#include "engine/sweep_upload.h"
#include "tests/support/test_env.h"

namespace {

using core::TComplex;
constexpr double kPi = std::numbers::pi;

// The tolerance is absolute and applies to the real and imaginary parts separately. The default of
// 1e-12 suits values computed purely in double arithmetic; results recovered from 16-bit samples
// need a wider one, passed by the caller.
void ExpectNear(const TComplex& a, const TComplex& b, double tol = 1e-12) {
    EXPECT_NEAR(a.Re, b.Re, tol);
    EXPECT_NEAR(a.Im, b.Im, tol);
}

// The processors under test work on process-wide objects reached through accessor functions, so a
// test prepares its input by writing to them. The fixture gives each test the same starting state
// and puts settings, calibration and kit back afterwards.
class PointProcessing : public ::testing::Test {
protected:
    // Has to agree with the four entries of Freq below, and with the four start times and test
    // values of the derived fixture.
    static constexpr int kN = 4;

    // The three copies come first because the rest of the method overwrites what they save. The
    // calibration is emptied before its arrays are sized, since assigning a fresh CalibrationData
    // would drop the sizes again.
    void SetUp() override {
        savedSettings = core::instrumentSettings();
        savedCal = calibration::cal();
        savedKit = calibration::kit();
        engine::MeasurementData& m = engine::measurement();
        m.NPoints = kN;
        m.Freq = {1e6, 2e6, 3e6, 4e6};
        for (auto& a : m.RawData)
            a.assign(kN, TComplex{});
        for (auto& a : m.CalibratedS)
            a.assign(kN, TComplex{});
        // One flat array holds the data spaces block after block, kN points to a block, which is
        // the layout Block() indexes.
        m.DataSpaces.assign(static_cast<size_t>(engine::kDataSpaceBlocks) * kN, TComplex{});
        calibration::cal() = calibration::CalibrationData{};
        calibration::ResizeCalibrationArrays(calibration::cal(), kN);
        calibration::kit() = calibration::CalKit{};
        // With no factors present the data space receives the corrected value unturned, which the
        // tests comparing Block() with CalibratedS depend on.
        calibration::portExtension().PortExtFactors.clear();
        engine::sweepAnalysis() = engine::SweepAnalysis{};
        engine::sweepControl() = engine::SweepControl{};
        core::InstrumentSettings& s = core::instrumentSettings();
        s.InstrumentKind = 2;
        // Zero selects neither of the special modes: the RF-IV test sets 2 and the two-bridge test
        // sets 4.
        s.ZELK_Mode = 0;
        s.AuxAudioAvailable = false;
    }
    void TearDown() override {
        core::instrumentSettings() = savedSettings;
        calibration::cal() = savedCal;
        calibration::kit() = savedKit;
        engine::sweepAnalysis() = engine::SweepAnalysis{};
        engine::sweepControl() = engine::SweepControl{};
        engine::sampleRings() = engine::SampleRings{};
        engine::sweepUpload().PointTimeTable.clear();
    }
    // Block b begins at b * kN, so block 3, point 1 is element 13. Blocks 0 and 1 hold forward
    // transmission and reflection, blocks 2 and 3 the same pair for the reverse direction.
    static TComplex Block(int b, int p) {
        return engine::measurement().DataSpaces[static_cast<size_t>(b) * kN + p];
    }

    core::InstrumentSettings savedSettings;
    calibration::CalibrationData savedCal;
    calibration::CalKit savedKit;
};

TEST_F(PointProcessing, WithoutCalibrationTheRawRatioPassesThrough) {
    const TComplex v{0.25, -0.5};
    // The direction doubles as the array index: transmission is stored at dir and reflection at
    // dir + 1, so 0 fills slots 0 and 1 and 2 fills slots 2 and 3.
    for (int dir : {0, 2}) {
        SCOPED_TRACE(dir);
        // Sweep direction and calibration direction are separate state and are moved together
        // here, as the port extension test does too.
        engine::sweepControl().SweepDir = dir;
        calibration::cal().CalDirection = dir;
        engine::ProcessTransmissionPoint(1, v);
        engine::ProcessReflectionPoint(2, TComplex{-0.75, 0.125});
        const auto& m = engine::measurement();
        // Exact equality is intended: without calibration or port extension no arithmetic may
        // touch the value on its way through the three stores.
        EXPECT_EQ(m.RawData[dir][1], v);
        EXPECT_EQ(m.CalibratedS[dir][1], v);
        EXPECT_EQ(Block(dir, 1), v);
        EXPECT_EQ(m.RawData[dir + 1][2], (TComplex{-0.75, 0.125}));
        EXPECT_EQ(m.CalibratedS[dir + 1][2], (TComplex{-0.75, 0.125}));
        EXPECT_EQ(Block(dir + 1, 2), (TComplex{-0.75, 0.125}));
    }
}

TEST_F(PointProcessing, PortExtensionFactorsTurnOnlyTheDataSpace) {
    auto& f = calibration::portExtension().PortExtFactors;
    // A point owns six doubles, three pairs with the sine before the cosine: reflection 1,
    // transmission, reflection 2. The pair (1, 0) is therefore a turn by +90 degrees and takes 1
    // to i, while (0, -1) is 180 degrees and takes 1 to -1.
    f.assign(6 * kN, 0.0);
    // Point 1: reflection 1 by 90 degrees, transmission by 180, reflection 2 by -90.
    f[6 + 0] = 1, f[6 + 1] = 0, f[6 + 2] = 0, f[6 + 3] = -1, f[6 + 4] = -1, f[6 + 5] = 0;
    engine::ProcessTransmissionPoint(1, TComplex{1, 0});
    engine::ProcessReflectionPoint(1, TComplex{1, 0});
    ExpectNear(Block(0, 1), TComplex{-1, 0});
    ExpectNear(Block(1, 1), TComplex{0, 1});
    // The turn is applied on the way to the data space; CalibratedS must keep the unturned value.
    EXPECT_EQ(engine::measurement().CalibratedS[0][1], (TComplex{1, 0}));
    // In the reverse direction the reflection uses the third pair, (-1, 0), a turn by -90 degrees,
    // so 1 arrives in block 3 as -i.
    engine::sweepControl().SweepDir = 2;
    calibration::cal().CalDirection = 2;
    engine::ProcessReflectionPoint(1, TComplex{1, 0});
    ExpectNear(Block(3, 1), TComplex{0, -1});
}

// Scheme 8: current isolation and thru. A thru equal to the raw value with no isolation
// leaves the thru model's transmission.
TEST_F(PointProcessing, SchemeEightWithTheMeasuredThruGivesTheThruModel) {
    calibration::CalibrationData& c = calibration::cal();
    // The scheme number is derived from the active bits by UpdateCalSchemes, so the bits have to
    // be set before that call. Isolation plus thru from the current calibration gives 8.
    c.CalActive[0] = calibration::kCalIsolationBit | calibration::kCalThruBit;
    calibration::UpdateCalSchemes(c);
    ASSERT_EQ(c.CalScheme[0], 8);
    const TComplex v{0.3, 0.4};
    // Thru and raw value are equal, so their quotient is 1 and whatever remains in the result is
    // the model's transmission T.
    c.CalThru[0][2] = v;
    // Model 1 is paired with ideal standards, where T must be exactly the through value 1. Model 0
    // takes its T from the transmission and delay set below, so the expected value is asked of
    // ThruStandardValue rather than written out.
    for (int model : {1, 0}) {
        SCOPED_TRACE(model);
        calibration::kit().CalStandardModel = model;
        calibration::kit().IdealStandards = model == 1;
        calibration::kit().CalTThru = 0.9;
        calibration::kit().CalDelThru = 1e-9;
        TComplex T{1, 0}, R{0, 0};
        calibration::ThruStandardValue(2, T, R);
        engine::ProcessTransmissionPoint(2, v);
        ExpectNear(engine::measurement().CalibratedS[0][2], T);
        ExpectNear(Block(0, 2), T);
        if (model == 1) ExpectNear(T, TComplex{1, 0});
    }
}

struct SchemeCase {
    int scheme;
    TComplex expected; // for V = 2, current iso 0.5, master iso 0.25, thru 4 / 8
};

TEST_F(PointProcessing, ResponseSchemesTakeTheirStandards) {
    // Index 0 holds the current standards and index 1 the master's. Isolation is subtracted from
    // both the reading and the thru: scheme 5 uses current isolation with the master thru, (2 -
    // 0.5) / (8 - 0.5) = 1.5 / 7.5, and scheme 7 the opposite mix, (2 - 0.25) / (4 - 0.25) = 1.75
    // / 3.75. Schemes 0 and 9 leave the reading alone.
    calibration::CalibrationData& c = calibration::cal();
    c.CalIsolation[0][0] = {0.5, 0};
    c.CalIsolation[1][0] = {0.25, 0};
    c.CalThru[0][0] = {4, 0};
    c.CalThru[1][0] = {8, 0};
    const SchemeCase cases[] = {
        {0, {2, 0}},         {1, {1.75, 0}},      {2, {0.25, 0}}, {3, {1.75 / 7.75, 0}},
        {4, {1.5, 0}},       {5, {1.5 / 7.5, 0}}, {6, {0.5, 0}},  {7, {1.75 / 3.75, 0}},
        {8, {1.5 / 3.5, 0}}, {9, {2, 0}},
    };
    for (const SchemeCase& k : cases) {
        SCOPED_TRACE(k.scheme);
        // Written directly instead of through UpdateCalSchemes, so that all ten numbers can be
        // tried without finding active bits that lead to them.
        c.CalScheme[0] = k.scheme;
        engine::ProcessTransmissionPoint(0, TComplex{2, 0});
        ExpectNear(engine::measurement().CalibratedS[0][0], k.expected);
        // Levels follow the same scheme table as ratios; their result is read from the data space.
        engine::ProcessTransmissionLevel(0, TComplex{2, 0});
        ExpectNear(Block(0, 0), k.expected);
    }
}

TEST_F(PointProcessing, TwoBridgesStoreTheForwardTransmissionAsPortTwoReflection) {
    // In this mode a forward transmission call lands in slot 3, the port 2 reflection, and slot 0
    // must remain empty.
    core::instrumentSettings().ZELK_Mode = 4;
    engine::ProcessTransmissionPoint(3, TComplex{0.1, 0.2});
    const auto& m = engine::measurement();
    EXPECT_EQ(m.RawData[3][3], (TComplex{0.1, 0.2}));
    EXPECT_EQ(m.CalibratedS[3][3], (TComplex{0.1, 0.2}));
    EXPECT_EQ(Block(3, 3), (TComplex{0.1, 0.2}));
    EXPECT_EQ(m.RawData[0][3], TComplex{});
    // The slot changes for the one point only: both directions must read 0 after the call, or the
    // next point would be processed as a reverse one.
    EXPECT_EQ(engine::sweepControl().SweepDir, 0);
    EXPECT_EQ(calibration::cal().CalDirection, 0);
}

TEST_F(PointProcessing, FullTwoPortCorrectionFillsAllFourBlocksAndTheBuffers) {
    calibration::CalibrationData& c = calibration::cal();
    // Error-free terms, an ideal thru measured as 1 and a perfect load match.
    for (int k = 0; k < 4; ++k) {
        // With A = 0, B = 1 and C = 0 the error model gives back its input, so the corrected
        // values below must equal the raw ones and any mix-up between the four parameters shows at
        // once.
        c.ReflTermA[k].assign(kN, TComplex{0, 0});
        c.ReflTermB[k].assign(kN, TComplex{1, 0});
        c.ReflTermC[k].assign(kN, TComplex{0, 0});
        c.CalThru[k].assign(kN, TComplex{1, 0});
        c.CalThruMatch[k].assign(kN, TComplex{0, 0});
    }
    c.CalActive[0] = c.CalActive[2] = calibration::kCalOnePathSet;
    calibration::UpdateCalSchemes(c);
    // The sources of the terms are chosen from the active sets, so this follows the update of
    // CalActive and the schemes. Without a usable selection the full correction has nothing to
    // work with, hence the ASSERT.
    ASSERT_TRUE(calibration::SelectCalTermSources(c));
    engine::MeasurementData& m = engine::measurement();
    // A buffer holds two runs of kN values, transmission first and reflection from index kN on.
    m.S2PBufferFwd.assign(2 * kN, TComplex{});
    m.S2PBufferRev.assign(2 * kN, TComplex{});
    // The reverse pair is placed straight in RawData, as if the reverse sweep had already run. A
    // full correction needs all four raw values of the point.
    m.RawData[2][1] = {0.5, 0.1};
    m.RawData[3][1] = {0.2, -0.3};
    engine::sweepControl().TwoPortCalReady = true;
    // Four bits, one for each of the four measurements; 15 means that all are done.
    engine::sweepControl().DoneMask = 15;
    c.CalOptDisplay = 3;
    // Reflection goes first so that its raw value is already stored when the transmission call
    // completes the set for point 1.
    engine::ProcessReflectionPoint(1, TComplex{0.1, 0.2});
    engine::ProcessTransmissionPoint(1, TComplex{0.6, -0.1});
    ExpectNear(Block(0, 1), TComplex{0.6, -0.1});
    ExpectNear(Block(1, 1), TComplex{0.1, 0.2});
    // No reverse call was made: the forward calls recompute all four parameters and write the
    // reverse blocks and buffers as well.
    ExpectNear(Block(2, 1), TComplex{0.5, 0.1});
    ExpectNear(Block(3, 1), TComplex{0.2, -0.3});
    ExpectNear(m.S2PBufferFwd[1], TComplex{0.6, -0.1});
    ExpectNear(m.S2PBufferFwd[kN + 1], TComplex{0.1, 0.2});
    ExpectNear(m.S2PBufferRev[1], TComplex{0.5, 0.1});
    ExpectNear(m.S2PBufferRev[kN + 1], TComplex{0.2, -0.3});
    // Not every measurement done yet: the response correction runs instead.
    engine::sweepControl().DoneMask = 3;
    // A response correction touches the block of its own direction, so block 2 stays zero. The
    // thru of 1 leaves the 0.4 unchanged.
    engine::ProcessTransmissionPoint(2, TComplex{0.4, 0});
    ExpectNear(Block(2, 2), TComplex{});
    ExpectNear(Block(0, 2), TComplex{0.4, 0});
}

TEST_F(PointProcessing, RFIVTakesReverseOverForward) {
    core::instrumentSettings().ZELK_Mode = 2;
    // The reverse reading must be in place before the forward point is processed, because that
    // call forms the quotient: 2i / 4 = 0.5i. The result goes to the reflection slot 1, not to
    // transmission.
    engine::measurement().RawData[2][1] = {0, 2};
    engine::ProcessTransmissionPoint(1, TComplex{4, 0});
    const auto& m = engine::measurement();
    ExpectNear(m.RawData[1][1], TComplex{0, 0.5});
    ExpectNear(m.CalibratedS[1][1], TComplex{0, 0.5});
    ExpectNear(Block(1, 1), TComplex{0, 0.5});
}

TEST_F(PointProcessing, ReflectionCorrectionUsesCurrentThenMasterTerms) {
    calibration::CalibrationData& c = calibration::cal();
    // Current terms: M = (G + C)/(A G + B) with A = 0, B = 2, C = 0.2 (tracking 1/2).
    for (int k = 0; k < 4; ++k) {
        c.ReflTermA[k].assign(kN, TComplex{0, 0});
        c.ReflTermB[k].assign(kN, TComplex{1, 0});
        c.ReflTermC[k].assign(kN, TComplex{0, 0});
    }
    // Index 0 carries the current terms, index 1 the master's. The two B values differ so that the
    // result tells which set was used.
    c.ReflTermB[0][0] = {2, 0};
    c.ReflTermC[0][0] = {0.2, 0};
    c.ReflTermB[1][0] = {4, 0};
    // M = 0.6 reads G = 2·0.6 − 0.2 = 1 with the current terms, 2.4 with the master's.
    c.CalActive[0] = calibration::kCalReflectionSet;
    engine::ProcessReflectionPoint(0, TComplex{0.6, 0});
    ExpectNear(engine::measurement().CalibratedS[1][0], TComplex{1, 0});
    // With no current reflection set active, the loaded master set takes over: 4 · 0.6 - 0 = 2.4.
    c.CalActive[0] = 0;
    c.MasterCalLoaded = true;
    c.MasterCalActive[0] = calibration::kCalReflectionSet;
    engine::ProcessReflectionPoint(0, TComplex{0.6, 0});
    ExpectNear(engine::measurement().CalibratedS[1][0], TComplex{2.4, 0});
    // Falling back to the master terms must not leave the calibration direction altered for later
    // points.
    EXPECT_EQ(c.CalDirection, 0);
}

TEST_F(PointProcessing, EnhancedResponseRemovesSourceMismatch) {
    calibration::CalibrationData& c = calibration::cal();
    for (int k = 0; k < 4; ++k) {
        c.ReflTermA[k].assign(kN, TComplex{0, 0});
        c.ReflTermB[k].assign(kN, TComplex{1, 0});
        c.ReflTermC[k].assign(kN, TComplex{0, 0});
    }
    // Source match es = -A/B = 0.2; with an ideal thru the factor T' is 1.
    c.ReflTermA[0][1] = {-0.2, 0};
    c.CalActive[0] = calibration::kCalReflectionSet | calibration::kCalThruBit;
    calibration::UpdateCalSchemes(c);
    c.CalThru[0][1] = {0.5, 0};
    c.CalOptDisplay = 1;
    // The mismatch correction needs the reflection at the same point, which it works out from this
    // raw value: solving M = (G + C)/(A G + B) for G gives (C - M B)/(A M - 1).
    engine::measurement().RawData[1][1] = {0.5, 0}; // G = (0 - 0.5)/(-0.2·0.5 - 1)
    const double G = 0.5 / 1.1;
    // Without a reflection among the measured kinds the mismatch cannot be removed, so what
    // remains is the plain quotient 0.25 / 0.5 = 0.5.
    engine::sweepControl().MeasureKinds = 0;
    engine::ProcessTransmissionPoint(1, TComplex{0.25, 0});
    ExpectNear(engine::measurement().CalibratedS[0][1], TComplex{0.5, 0});
    // Now the reflection counts: the quotient is multiplied by 1 - es · G = 1 - 0.2 · 0.4545 =
    // 0.909, giving about 0.4545.
    engine::sweepControl().MeasureKinds = 2;
    engine::ProcessTransmissionPoint(1, TComplex{0.25, 0});
    ExpectNear(engine::measurement().CalibratedS[0][1], TComplex{0.5 * (1 - 0.2 * G), 0});
    c.CalOptDisplay = 0; // simple thru correction enforced
    engine::ProcessTransmissionPoint(1, TComplex{0.25, 0});
    ExpectNear(engine::measurement().CalibratedS[0][1], TComplex{0.5, 0});
}

TEST_F(PointProcessing, ReflectionLevelIsNormalisedByOpenShortLoad) {
    calibration::CalibrationData& c = calibration::cal();
    c.CalOpen[0][0] = {3, 0};
    c.CalShort[0][0] = {1, 0};
    c.CalLoad[0][0] = {0.5, 0};
    // No reflection set is active yet, so the level reaches the data space unchanged.
    engine::ProcessReflectionLevel(0, TComplex{1.5, 0});
    EXPECT_EQ(Block(1, 0), (TComplex{1.5, 0}));
    c.CalActive[0] = calibration::kCalReflectionSet;
    // The same level now comes out as 0.5, while RawData below must still show the 1.5 that was
    // passed in.
    engine::ProcessReflectionLevel(0, TComplex{1.5, 0});
    EXPECT_EQ(Block(1, 0), (TComplex{0.5, 0}));
    EXPECT_EQ(engine::measurement().RawData[1][0], (TComplex{1.5, 0}));
}

// --- Analysis loops over a synthetic stream ---

// Stereo 16-bit ring where every point's window carries a reference tone on the left and
// `value` times it on the right.
struct Stream {
    std::vector<uint8_t> bytes;
    // Frames past the last point repeat the last value: with 2000 frames, 400 per point and four
    // values, frames 1600 to 1999 belong to value 3. The tone's phase runs on across point
    // boundaries, so a value changes amplitude and phase on the right channel alone.
    void Fill(int64_t frames, const std::vector<TComplex>& values, int pointFrames) {
        bytes.assign(static_cast<size_t>(frames) * 4, 0);
        for (int64_t k = 0; k < frames; ++k) {
            const int p = std::min<int>(static_cast<int>(k / pointFrames),
                                        static_cast<int>(values.size()) - 1);
            const double w = 2 * kPi * k / 40;
            const TComplex v = values[static_cast<size_t>(p)];
            // The reference swings to 10000, so the magnitude of a value has to stay below about
            // 3.2 for the right channel to fit into 16 bits.
            const int L = static_cast<int>(std::nearbyint(10000 * std::cos(w)));
            // Magnitude becomes amplitude and argument becomes phase lead: 0.5i is a tone of 5000
            // that leads the reference by 90 degrees.
            const int R = static_cast<int>(std::nearbyint(10000 * std::hypot(v.Re, v.Im) *
                                                          std::cos(w + std::atan2(v.Im, v.Re))));
            uint8_t* q = bytes.data() + k * 4;
            // A frame is four bytes, left then right, low byte first. Masking the int keeps the
            // two's complement pattern, so -1 is written as FF FF.
            q[0] = L & 0xFF, q[1] = (L >> 8) & 0xFF, q[2] = R & 0xFF, q[3] = (R >> 8) & 0xFF;
        }
    }
};

// Sets the point windows up so that frame numbers can be worked out by hand. A window starts 100
// frames after its point and lasts 5 periods of 40 samples, 200 frames; point 2 is thus read from
// frames 900 to 1099, well inside its 800 to 1199.
class AnalysisLoops : public PointProcessing {
protected:
    void SetUp() override {
        // Has to run first, since it resets the sweep analysis that is filled in below.
        PointProcessing::SetUp();
        core::InstrumentSettings& s = core::instrumentSettings();
        // Equals the 40 frames per cycle that Stream::Fill generates; the sine table covers one
        // such period.
        s.SamplesPerPeriod = 40;
        s.SinTable.resize(40);
        for (int k = 0; k < 40; ++k)
            s.SinTable[static_cast<size_t>(k)] = std::sin(2 * kPi * k / 40);
        s.LOInjection = -1;
        s.Delta = 0;
        s.LeftChannel = true;
        s.AuxLeftChannel = true;
        s.NoRef = false;
        // Windows are limited by the received frames alone here. Mode 0 also waits for the stepped
        // points, as the parallel port test shows.
        s.ControlMode = 2;
        s.SampleRate = 48000;
        s.AudioBuffers = 4;
        s.SamplesPerBuffer = 500; // rings of 2000 frames
        s.Resolution = s.AuxResolution = 16;
        savedPerf = core::program().PerfFrequency;
        // Point times are in counter ticks. Making the counter as fast as the sample rate lets the
        // table below be read directly as frame numbers.
        core::program().PerfFrequency = 48000; // one tick per frame
        engine::SweepAnalysis& a = engine::sweepAnalysis();
        a.PeriodsPerPoint = 5;
        engine::sweepUpload().PointTimeTable = {0, 400, 800, 1200};
        a.PointOffset = 100;
        a.AudioDelay = 0;
        engine::ResetPointAnalysis(kN);
        // The port byte is matched against these switch states to tell which kind of point is
        // being measured: 0 means transmission, 16 reflection.
        core::pathControl().SwitchRefl = 16;
        core::pathControl().SwitchTrans = 0;
        a.PortByte = 0; // transmission point
    }
    void TearDown() override {
        // The base fixture does not save the counter frequency, so it is put back here.
        core::program().PerfFrequency = savedPerf;
        PointProcessing::TearDown();
    }
    int64_t savedPerf = 1;
    const std::vector<TComplex> values{{0.5, 0}, {0, 0.5}, {-0.25, 0}, {0.1, -0.1}};
};

TEST_F(AnalysisLoops, OnlyCompleteWindowsAreDemodulated) {
    Stream st;
    st.Fill(2000, values, 400);
    engine::SweepAnalysis& a = engine::sweepAnalysis();
    engine::sampleRings().MainSampleRing = st.bytes;
    // Window of point p: 400 p + 100 .. + 200; point 1 needs more than 700 frames.
    engine::sampleRings().SamplesReceived = 700;
    // With 700 frames the window of point 1, frames 500 to 699, is not yet released; one more
    // frame lets it through. Repeated calls continue at CurrentPoint instead of starting over.
    engine::AnalyzeMainAudio();
    EXPECT_EQ(engine::measurement().CurrentPoint, 1);
    engine::sampleRings().SamplesReceived = 701;
    engine::AnalyzeMainAudio();
    EXPECT_EQ(engine::measurement().CurrentPoint, 2);
    engine::sampleRings().SamplesReceived = 2000;
    engine::AnalyzeMainAudio();
    EXPECT_EQ(engine::measurement().CurrentPoint, 4);
    // Rounding to whole samples is off by up to 0.5 in 10000, or 5e-5 of the reference, which is
    // why the tolerance is 2e-4 and not the default.
    for (int p = 0; p < kN; ++p)
        ExpectNear(engine::measurement().CalibratedS[0][p], values[static_cast<size_t>(p)], 2e-4);
    // A reflection switch state sends the points to the reflection processor.
    a.PortByte = 16;
    // Returns the analysis to point 0 so that the same ring can be evaluated a second time.
    engine::ResetPointAnalysis(kN);
    engine::sampleRings().SamplesReceived = 2000;
    engine::AnalyzeMainAudio();
    ExpectNear(engine::measurement().CalibratedS[1][3], values[3], 2e-4);
}

TEST_F(AnalysisLoops, ParallelPortWaitsForSteppedPoints) {
    core::instrumentSettings().ControlMode = 0;
    Stream st;
    st.Fill(2000, values, 400);
    engine::sampleRings().MainSampleRing = st.bytes;
    engine::sampleRings().SamplesReceived = 2000;
    // All 2000 frames are there, so the number of stepped points is what stops the loop at 2.
    engine::sweepTimer().PointsStepped = 2;
    engine::AnalyzeMainAudio();
    EXPECT_EQ(engine::measurement().CurrentPoint, 2);
    engine::sweepTimer().PointsStepped = 4;
    engine::AnalyzeMainAudio();
    EXPECT_EQ(engine::measurement().CurrentPoint, 4);
    // The timer is not among the objects the fixtures reset, so the test clears its own change.
    engine::sweepTimer().PointsStepped = 0;
}

TEST_F(AnalysisLoops, TwoDevicesMergeOncePerPointInOrder) {
    // With a second device the main ring supplies the reflection and the auxiliary ring the
    // transmission, even though the port byte still says transmission.
    core::instrumentSettings().AuxAudioAvailable = true;
    Stream main, aux;
    main.Fill(2000, values, 400);
    const std::vector<TComplex> trans{{0.9, 0}, {0.8, 0}, {0.7, 0}, {0.6, 0}};
    aux.Fill(2000, trans, 400);
    engine::SweepAnalysis& a = engine::sweepAnalysis();
    engine::sampleRings().MainSampleRing = main.bytes;
    engine::sampleRings().AuxSampleRing = aux.bytes;
    a.AuxAudioDelay = 0;
    engine::sampleRings().SamplesReceived = 2000;
    // As in the single-device test, 701 frames complete the windows of points 0 and 1 only.
    engine::sampleRings().AuxSamplesReceived = 701; // two points on the auxiliary device
    engine::AnalyzeMainAudio();
    EXPECT_EQ(engine::measurement().CurrentPoint, 4);
    // A point is merged once both devices have it, so the count follows the slower one: the
    // smaller of 4 and 0 is 0, and later the smaller of 4 and 2 is 2. Until then no corrected
    // value may appear.
    EXPECT_EQ(a.AuxMergedPoint, 0); // the auxiliary device has not run yet
    EXPECT_EQ(engine::measurement().CalibratedS[1][0], TComplex{});
    engine::AnalyzeAuxAudio();
    EXPECT_EQ(a.AuxCurrentPoint, 2);
    EXPECT_EQ(a.AuxMergedPoint, 2);
    const auto& m = engine::measurement();
    ExpectNear(m.CalibratedS[1][1], values[1], 2e-4);
    ExpectNear(m.CalibratedS[0][1], trans[1], 2e-4);
    // The main device already has point 2, but its partner is missing, so the point must stay
    // untouched.
    EXPECT_EQ(m.CalibratedS[1][2], TComplex{});
    engine::sampleRings().AuxSamplesReceived = 2000;
    engine::AnalyzeAuxAudio();
    EXPECT_EQ(a.AuxMergedPoint, 4);
    ExpectNear(m.CalibratedS[0][3], trans[3], 2e-4);
    ExpectNear(m.CalibratedS[1][3], values[3], 2e-4);
}

TEST_F(AnalysisLoops, DebugLevelFifteenLogsEveryMergeCall) {
    const std::string home = testenv::UseFreshProgramFolder();
    // The file is both input and output: the start-up reads the level from it, and the log lines
    // are later read back from the same name.
    testenv::WriteFile(home + "Debug.txt", "DebugLevel=15\r\n");
    core::DebugLogStartup(home);
    core::program().PerfFrequency = 48000; // the start-up reads the real counter's
    core::instrumentSettings().AuxAudioAvailable = true;
    Stream st;
    st.Fill(2000, values, 400);
    engine::sampleRings().MainSampleRing = st.bytes;
    engine::sampleRings().AuxSampleRing = st.bytes;
    engine::sampleRings().SamplesReceived = 2000;
    engine::sampleRings().AuxSamplesReceived = 701;
    engine::AnalyzeMainAudio();
    engine::AnalyzeAuxAudio();
    // The log is closed before it is read, so that every line has reached the file.
    core::DebugLogShutdown();
    std::vector<std::string> merges;
    for (const std::string& line : testenv::ReadLines(home + "Debug.txt"))
        if (line.find("============ Total=") != std::string::npos) merges.push_back(line);
    // Both analysis calls attempt a merge, and the first is logged although it merges nothing. An
    // ASSERT is used because the entries are indexed next.
    ASSERT_EQ(merges.size(), 2u);
    // The text is compared up to "at ", since the time that follows differs from run to run.
    EXPECT_NE(merges[0].find("============ Total=0   Ana=4   Aux=0 at "), std::string::npos);
    EXPECT_NE(merges[1].find("============ Total=2   Ana=4   Aux=2 at "), std::string::npos);
}

// A full two-port calibration with terms that differ from point to point, and the
// measurements of the other directions in place.
void SetUpFullCalibration(int n) {
    // Writes by index, so the arrays must already hold n points, as the fixture's SetUp arranges.
    // DoneMask is left to the caller, which decides with it how far the correction goes.
    calibration::CalibrationData& c = calibration::cal();
    auto polar = [](double mag, double phi) {
        return TComplex{mag * std::cos(phi), mag * std::sin(phi)};
    };
    for (int k = 0; k < 4; ++k) {
        for (int p = 0; p < n; ++p) {
            // Shifts the phases with both point and term set, so a term taken from the wrong point
            // or set changes the result.
            const double x = 0.3 * p + k;
            c.ReflTermA[k][p] = polar(0.1, x);
            c.ReflTermB[k][p] = polar(0.9, -x);
            c.ReflTermC[k][p] = polar(0.05, 2 * x);
            c.CalThru[k][p] = polar(0.8, -3 * x);
            c.CalThruMatch[k][p] = polar(0.1, x - 1);
        }
    }
    c.CalActive[0] = c.CalActive[2] = calibration::kCalOnePathSet;
    calibration::UpdateCalSchemes(c);
    ASSERT_TRUE(calibration::SelectCalTermSources(c));
    c.CalOptDisplay = 3;
    engine::MeasurementData& m = engine::measurement();
    for (int p = 0; p < n; ++p) {
        m.RawData[2][p] = polar(0.3, p);
        m.RawData[3][p] = polar(0.2, -p);
    }
    m.S2PBufferFwd.assign(2 * static_cast<size_t>(n), TComplex{});
    m.S2PBufferRev.assign(2 * static_cast<size_t>(n), TComplex{});
    engine::sweepControl().TwoPortCalReady = true;
}

// Everything a pass leaves: raw, corrected, data spaces and the two-port buffers.
std::vector<TComplex> Outputs() {
    const engine::MeasurementData& m = engine::measurement();
    std::vector<TComplex> out;
    // The order is fixed so that equal indices in two snapshots mean the same value: with four
    // points, index 17 is CalibratedS[0] at point 1. The values are copied, so later processing
    // cannot alter a snapshot.
    for (const auto* a : {&m.RawData[0], &m.RawData[1], &m.RawData[2], &m.RawData[3],
                          &m.CalibratedS[0], &m.CalibratedS[1], &m.CalibratedS[2],
                          &m.CalibratedS[3], &m.DataSpaces, &m.S2PBufferFwd, &m.S2PBufferRev})
        out.insert(out.end(), a->begin(), a->end());
    return out;
}

// Compares bit patterns instead of using a tolerance: even 0.0 against -0.0 counts as a
// difference. The deferred corrections are expected to do the same arithmetic, not merely similar
// arithmetic.
void ExpectSameBits(const std::vector<TComplex>& a, const std::vector<TComplex>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(std::memcmp(&a[i], &b[i], sizeof(TComplex)) == 0)
            << "value " << i << ": " << a[i].Re << ", " << a[i].Im << " instead of " << b[i].Re
            << ", " << b[i].Im;
}

// The full corrections that wait for the end of an analysis pass leave exactly what the
// points processed one by one leave: on one device, and on two whose merge corrects the
// reflection fully but the transmission by response (the point's values change between).
TEST_F(AnalysisLoops, WaitingCorrectionsLeaveWhatPointByPointProcessingLeaves) {
    SetUpFullCalibration(kN);
    Stream st;
    st.Fill(2000, values, 400);
    engine::sampleRings().MainSampleRing = st.bytes;
    engine::sampleRings().SamplesReceived = 2000;
    engine::sweepControl().DoneMask = 15;
    engine::AnalyzeMainAudio();
    ASSERT_EQ(engine::measurement().CurrentPoint, kN);
    const std::vector<TComplex> pass = Outputs();
    // Copied because the spoiling loop overwrites RawData[0]. The spoiling itself proves that the
    // second loop really rewrites the outputs and does not just find the old ones.
    const std::vector<TComplex> ratios = engine::measurement().RawData[0];
    for (int p = 0; p < kN; ++p)
        engine::ProcessTransmissionPoint(p, TComplex{7, 7}); // spoil, then redo one by one
    for (int p = 0; p < kN; ++p)
        engine::ProcessTransmissionPoint(p, ratios[static_cast<size_t>(p)]);
    ExpectSameBits(Outputs(), pass);

    // Two devices: the merge processes each point's reflection, then its transmission.
    core::instrumentSettings().AuxAudioAvailable = true;
    // These masks bring about the mixed case described above; DoneMask 3 is also what keeps the
    // transmission on the response path in the full two-port test.
    engine::sweepControl().DoneMask = 3;
    engine::sweepControl().InitialMask = 15;
    engine::sweepControl().RemainingMask = 0;
    engine::sweepControl().MeasureKinds = 2;
    Stream aux;
    const std::vector<TComplex> trans{{0.9, 0}, {0.8, 0.1}, {0.7, -0.2}, {0.6, 0}};
    aux.Fill(2000, trans, 400);
    engine::sampleRings().AuxSampleRing = aux.bytes;
    engine::sampleRings().AuxSamplesReceived = 2000;
    engine::sweepAnalysis().AuxAudioDelay = 0;
    // The main ring is unchanged, so the analysis is sent back to point 0 to read it again, now as
    // the reflection.
    engine::ResetPointAnalysis(kN);
    engine::AnalyzeMainAudio();
    engine::AnalyzeAuxAudio();
    ASSERT_EQ(engine::sweepAnalysis().AuxMergedPoint, kN);
    const std::vector<TComplex> merged = Outputs();
    const engine::MeasurementData& m = engine::measurement();
    // Real copies are needed, as m refers to the live data that the next loop spoils.
    const std::vector<TComplex> refl = m.RawData[1], tr = m.RawData[0];
    for (int p = 0; p < kN; ++p) {
        engine::ProcessReflectionPoint(p, TComplex{7, 7});
        engine::ProcessTransmissionPoint(p, TComplex{7, 7});
    }
    // The auxiliary device stored every transmission before the merge began.
    engine::measurement().RawData[0] = tr;
    // Reflection before transmission within a point repeats the order of the merge; the other
    // order would let the full correction see different raw values.
    for (int p = 0; p < kN; ++p) {
        engine::ProcessReflectionPoint(p, refl[static_cast<size_t>(p)]);
        engine::ProcessTransmissionPoint(p, tr[static_cast<size_t>(p)]);
    }
    ExpectSameBits(Outputs(), merged);
}

TEST_F(AnalysisLoops, LevelLoopsPassTheMeasurementLevel) {
    Stream st;
    st.Fill(2000, values, 400);
    engine::SweepAnalysis& a = engine::sweepAnalysis();
    engine::sampleRings().MainSampleRing = st.bytes;
    engine::sampleRings().AuxSampleRing = st.bytes;
    engine::sampleRings().SamplesReceived = engine::sampleRings().AuxSamplesReceived = 2000;
    // The port byte directs the main device's level to the reflection block.
    a.PortByte = 16; // reflection
    engine::AnalyzeLevels();
    // A level is the effective value of the measurement channel in sample units, not a quotient
    // with the reference: 0.5 · 10000 / √2 is about 3535.5.
    EXPECT_NEAR(Block(1, 0).Re, 5000 / std::sqrt(2.0), 1.0);
    engine::AnalyzeAuxLevels();
    // The auxiliary level goes to the transmission block. Value 2 is -0.25, and its sign is lost
    // in the level: 2500 / √2 is about 1767.8.
    EXPECT_NEAR(Block(0, 2).Re, 2500 / std::sqrt(2.0), 1.0);
}

} // namespace
