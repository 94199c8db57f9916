// Brix sweeps over the parallel port against the Brix model: the timer step driven by the
// test at the performance counter, the points as the step hands them on, and their storing.

#include "calibration/cal_data.h"
#include "core/brix_settings.h"
#include "core/instrument_settings.h"
#include "engine/brix_port_driver.h"
#include "engine/brix_sweep.h"
#include "engine/measurement_data.h"
#include "engine/parallel_port_timer.h"
#include "engine/point_processing.h"
#include "engine/sweep_control.h"
#include "tests/engine/brix_model_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace {

using core::TComplex;
using namespace engine;

// Runs Brix sweeps against the port model and checks the points handed out, where they are stored
// and how a sweep ends. Collect receives the sweep's output and records it; the fixture registers
// it and restores the global state afterwards. A sweep test calls Grid, sets the settings and
// detector mask, creates a ModelPort and then steps the sweep on its own thread, mostly through
// Run. Expected values are rebuilt from the model's conversion log, where Reading finds a
// conversion by detector, frequency word and phase byte.
class Collect : public BrixSweepOutput {
public:
    struct Stored {
        int p;
        TComplex d1, d2;
    };
    void Point(int p, const TComplex& D1, const TComplex& D2) override {
        // Counted instead of asserted, so that a test can check after the sweep that no point
        // followed the sweep-done call.
        if (dones > 0) ++afterDone;
        points.push_back({p, D1, D2});
    }
    void Repaint() override { ++repaints; }
    void NotResponding() override { ++errors; }
    void Done() override { ++dones; }
    std::vector<Stored> points;
    int repaints = 0, errors = 0, dones = 0, afterDone = 0;
};

class BrixSweep : public ::testing::Test {
protected:
    void SetUp() override {
        savedBrix_ = core::brixSettings();
        savedDriver_ = brixDriver();
        savedSettings_ = core::instrumentSettings();
        savedCal_ = calibration::cal();
        savedMeasurement_ = measurement();
        core::brixSettings() = core::BrixSettings{};
        brixDriver() = BrixDriverState{};
        core::instrumentSettings().InstrumentKind = -1;
        // Registers the address of the member, so tests clear out_ by assigning a new Collect to
        // it and need not register again.
        SetBrixSweepOutput(&out_);
        brixSweep().BrixMeasureReflection = true;
        brixSweep().BrixMeasureTransmission = true;
        sweepControl() = SweepControl{};
    }
    void TearDown() override {
        SetBrixSweepOutput(nullptr);
        // A test that stopped at its time limit or at a failed assertion may leave the flag set,
        // and the next test would start with a sweep apparently running.
        brixSweep().BrixSweepRunning = false;
        core::brixSettings() = savedBrix_;
        brixDriver() = savedDriver_;
        core::instrumentSettings() = savedSettings_;
        calibration::cal() = savedCal_;
        measurement() = savedMeasurement_;
        sweepControl() = SweepControl{};
        sweepTimer().PointsStepped = 0;
    }

    // Sizes the point arrays for n points and clears them, with frequencies from 2 MHz in steps of
    // 0.5 MHz: 201 points end at 102 MHz. It also replaces the calibration data, so CalDirection
    // has to be set after this call.
    static void Grid(int n) {
        MeasurementData& m = measurement();
        m.NPoints = n;
        m.Freq.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            m.Freq[static_cast<size_t>(i)] = 2e6 + 0.5e6 * i;
        for (auto& a : m.RawData)
            a.assign(static_cast<size_t>(n), TComplex{});
        for (auto& a : m.CalibratedS)
            a.assign(static_cast<size_t>(n), TComplex{});
        m.DataSpaces.assign(static_cast<size_t>(kDataSpaceBlocks) * n, TComplex{});
        calibration::cal() = calibration::CalibrationData{};
        calibration::ResizeCalibrationArrays(calibration::cal(), n);
    }

    // Runs the sweep to its end (or the limit), calling the step as a 1 ms timer would. The
    // synthesizers are reset first, as the start-up of the hardware leaves them.
    void Run(double limitS = 30) {
        BrixResetDDS();
        ApplyBrixSweepSettings();
        // A failed ASSERT leaves Run but not the test that called it, which goes on to its own
        // checks.
        ASSERT_TRUE(PrepareBrixLPTSweep());
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitS);
        // The limit keeps a sweep that never clears its running flag from blocking the test
        // program; the check after the loop then fails.
        while (brixSweep().BrixSweepRunning && std::chrono::steady_clock::now() < end) {
            BrixTimerStep(platform::QueryPerformanceCounter());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_FALSE(brixSweep().BrixSweepRunning);
    }

    // The reading the driver took of the model's logged conversion of detector d at F and
    // phase byte b (nBits bits, most significant first).
    static double Reading(const sim::BrixModel& model, int d, double F, uint8_t b, int nBits) {
        const uint32_t word = BrixFrequencyWord(F, core::brixSettings().Clock);
        // The first match is enough because repeated conversions of one detector, word and phase
        // are taken to give the same code; the averaged cases rely on this when they multiply one
        // reading by the average.
        for (const sim::BrixConversion& c : model.Conversions()) {
            // The sweep turns the phase of the first synthesizer only, so the second one's must be
            // 0. Hanging conversions never gave a reading and are passed over. The 31-bit code
            // loses its low 7 bits for a 24-bit reading and none for a 31-bit one.
            if (c.Detector == d && c.Word == word && c.Phase1 == b && c.Phase2 == 0 && !c.Hangs)
                return static_cast<double>(c.Code >> (31 - nBits));
        }
        // ASSERT macros cannot be used in a function that returns a value, so the miss is recorded
        // as a failure and the caller continues with 0.
        ADD_FAILURE() << "no conversion of detector " << d << " at " << F << " phase " << int(b);
        return 0;
    }

    Collect out_;
    core::BrixSettings savedBrix_;
    BrixDriverState savedDriver_;
    core::InstrumentSettings savedSettings_;
    calibration::CalibrationData savedCal_;
    MeasurementData savedMeasurement_;
};

TEST(BrixGoertzel, SingleBins) {
    const double cosine[] = {1, 0, -1, 0};
    const double sine[] = {0, 1, 0, -1};
    // Summed directly, the cosine gives 1 + 1 = 2 and the bin reports 1, the wave's amplitude. The
    // sine comes out as +1 in Im, the opposite sign to the usual forward Fourier transform.
    const TComplex a = GoertzelBin(cosine, 4, 1);
    const TComplex b = GoertzelBin(sine, 4, 1);
    EXPECT_NEAR(a.Re, 1, 1e-12);
    EXPECT_NEAR(a.Im, 0, 1e-12);
    EXPECT_NEAR(b.Re, 0, 1e-12);
    EXPECT_NEAR(b.Im, 1, 1e-12);
    // a constant has nothing at bin 1
    const double dc[] = {3, 3, 3, 3, 3, 3, 3, 3};
    const TComplex c = GoertzelBin(dc, 8, 1);
    EXPECT_NEAR(std::hypot(c.Re, c.Im), 0, 1e-12);
}

TEST_F(BrixSweep, StoresByMaskThruDetectorDirectionAndFlags) {
    const TComplex D1{1, 2}, D2{3, 4}, none{};
    struct {
        int mask, thruF, thruB, dir;
        bool refl;
        TComplex raw[4];
    } cases[] = {
        {1, 1, 2, 0, true, {D1, none, none, none}},   {1, 2, 1, 0, true, {none, D1, none, none}},
        {2, 1, 2, 0, true, {none, D2, none, none}},   {2, 2, 1, 0, true, {D2, none, none, none}},
        {3, 1, 2, 0, true, {D1, D2, none, none}},     {3, 2, 1, 0, true, {D2, D1, none, none}},
        {3, 2, 1, 0, false, {D2, none, none, none}},  {1, 2, 1, 2, true, {none, none, D1, none}},
        {2, 2, 1, 2, true, {none, none, none, D2}},   {3, 2, 1, 2, true, {none, none, D1, D2}},
        {3, 1, 2, 2, false, {none, none, D2, none}},  {0, 1, 2, 0, true, {none, none, none, none}},
        {4, 1, 2, 0, true, {none, none, none, none}},
    };
    // The thru detector of the direction goes to raw[dir] and the other one to raw[dir + 1], each
    // only if the mask has it. With mask 3, thru 2/1 and dir 2, ThruDetB is 1, so D1 lands in
    // raw[2] and D2 in raw[3]. Without reflection the second slot stays zero, and mask 4 names
    // neither detector.
    for (const auto& c : cases) {
        // Fresh zeros for each row; otherwise a value stored by the row before could pass for this
        // row's result.
        Grid(1);
        core::brixSettings().ThruDetF = c.thruF;
        core::brixSettings().ThruDetB = c.thruB;
        calibration::cal().CalDirection = c.dir;
        sweepControl().SweepDir = c.dir;
        brixDriver().BrixDetectorMask = static_cast<uint8_t>(c.mask);
        brixSweep().BrixMeasureReflection = c.refl;
        BrixStorePoint(0, D1, D2);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(measurement().RawData[static_cast<size_t>(k)][0], c.raw[k])
                << "mask " << c.mask << " thru " << c.thruF << "/" << c.thruB << " dir " << c.dir
                << " refl " << c.refl << " raw " << k;
    }
}

TEST_F(BrixSweep, WholeSweepsFollowTheFormulaOfTheirMode) {
    struct {
        int settling, rate, average, fft, mode, n, mask, dir;
    } cases[] = {
        {0, 1, 1, 0, 0, 201, 3, 0}, {0, 1, 1, 0, 0, 1, 1, 2},   {0, 1, 1, 1, 1, 201, 2, 2},
        {0, 1, 1, 1, 1, 1, 3, 0},   {0, 2, 1, 0, 2, 201, 3, 2}, {0, 2, 1, 1, 2, 1, 1, 0},
        {1, 1, 1, 0, 3, 201, 3, 2}, {1, 1, 1, 0, 3, 1, 2, 0},   {0, 1, 2, 1, 2, 20, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " n " << c.n << " mask " << c.mask
                                          << " average " << c.average << " dir " << c.dir);
        out_ = Collect{};
        Grid(c.n);
        core::BrixSettings& s = core::brixSettings();
        s.DUTSettling = c.settling;
        s.ADCRate = static_cast<uint8_t>(c.rate);
        s.Average = c.average;
        s.FFT = c.fft;
        brixDriver().BrixDetectorMask = static_cast<uint8_t>(c.mask);
        sim::BrixModelConfig config = testbrix::ModelPort::DefaultConfig();
        // Path -1 removes a detector, so the model has exactly those that the mask names.
        config.Path1 = (c.mask & 1) ? 0 : -1;
        config.Path2 = (c.mask & 2) ? 1 : -1;
        std::string error;
        // The device's response changes with frequency, so a point given its neighbour's reading
        // would show up. Its data run from 1 to 200 MHz and enclose the whole grid.
        ASSERT_TRUE(sim::ParseTouchstone("# MHZ S MA R 50\n1 0.2 10 0.5 -40 0.5 -40 0.1 5\n"
                                         "200 0.3 70 0.25 -170 0.25 -170 0.2 20\n",
                                         2, config.Device, error))
            << error;
        testbrix::ModelPort port(config);
        Run();
        // The formulas below are chosen by the table's mode, so they mean nothing if the sweep
        // picked another one.
        ASSERT_EQ(brixSweep().BrixSweepMode, c.mode);
        EXPECT_EQ(out_.dones, 1);
        EXPECT_EQ(out_.errors, 0);
        EXPECT_EQ(out_.afterDone, 0);
        ASSERT_EQ(out_.points.size(), static_cast<size_t>(c.n));
        const std::vector<uint8_t>& bytes = brixSweep().BrixSweepBytes;
        // Mode 2 reads 31 bits of each conversion, the faster modes 24; the wrong length would
        // shift the expected values by a factor of 128.
        const int nBits = c.mode == 2 ? 31 : 24;
        for (int p = 0; p < c.n; ++p) {
            const Collect::Stored& got = out_.points[static_cast<size_t>(p)];
            ASSERT_EQ(got.p, p);
            const double F = measurement().Freq[static_cast<size_t>(p)];
            for (int d = 1; d <= 2; ++d) {
                if (!(c.mask & d)) continue;
                auto r = [&](size_t k) { return Reading(port.model(), d, F, bytes[k], nBits); };
                TComplex want;
                if (c.mode == 0 || c.mode == 3) {
                    // Two readings a quarter turn apart serve directly as real and imaginary part.
                    // Doubling them gives the scale of mode 1, where subtracting opposite phases
                    // yields twice the amplitude.
                    want = {2 * r(0), 2 * r(1)};
                } else if (c.mode == 1) {
                    // Bytes 0 and 128, like 64 and 192, are half a turn apart: the difference
                    // cancels a constant offset in the readings and doubles the wave.
                    want = {r(0) - r(2), r(1) - r(3)};
                } else {
                    // Dividing by 128 (2^7) brings 31-bit readings to the 24-bit scale, the
                    // average undoes the summing, and the 2 matches the other modes. An average of
                    // 2 gives K = 2 / 256 = 1 / 128.
                    const double K = 2.0 / (c.average * 128.0);
                    std::vector<double> acc(bytes.size());
                    for (size_t k = 0; k < bytes.size(); ++k)
                        acc[k] = c.average * r(k);
                    // With FFT 0 there are just two phases, so their sums are used as they are;
                    // from four phases on, bin 1 picks out the one wave per turn.
                    const TComplex g = c.fft < 1 ? TComplex{acc[0], acc[1]}
                                                 : GoertzelBin(acc.data(), int(acc.size()), 1);
                    want = {K * g.Re, K * g.Im};
                }
                const TComplex& have = d == 1 ? got.d1 : got.d2;
                EXPECT_DOUBLE_EQ(have.Re, want.Re) << "point " << p << " detector " << d;
                EXPECT_DOUBLE_EQ(have.Im, want.Im) << "point " << p << " detector " << d;
            }
        }
        // stored in the direction's arrays: the thru detector (ThruDetF 2, ThruDetB 1) as
        // transmission, the other as reflection
        calibration::cal().CalDirection = c.dir;
        // Set once more for storing, since Grid has replaced the calibration data since the
        // previous row.
        sweepControl().SweepDir = c.dir;
        for (const Collect::Stored& got : out_.points)
            BrixStorePoint(got.p, got.d1, got.d2);
        const int thru = c.dir == 0 ? 2 : 1;
        for (const Collect::Stored& got : out_.points) {
            const size_t p = static_cast<size_t>(got.p);
            const auto& raw = measurement().RawData;
            const TComplex& t = thru == 1 ? got.d1 : got.d2;
            const TComplex& r = thru == 1 ? got.d2 : got.d1;
            if (c.mask & thru) {
                EXPECT_EQ(raw[static_cast<size_t>(c.dir)][p], t) << p;
            }
            // With a single detector the reflection slot is not compared here;
            // StoresByMaskThruDetectorDirectionAndFlags covers those cases.
            if (c.mask == 3) {
                EXPECT_EQ(raw[static_cast<size_t>(c.dir) + 1][p], r) << p;
            }
            // 2 - dir is the transmission slot of the other direction, raw[2] for dir 0 and raw[0]
            // for dir 2, which must stay untouched.
            EXPECT_EQ(raw[static_cast<size_t>(2 - c.dir)][p], TComplex{}) << p;
        }
        // modes 0, 1 and 3 leave the synthesizers at the first point, phase 0
        if (c.mode != 2) {
            EXPECT_EQ(port.model().DDS(0).Word,
                      BrixFrequencyWord(measurement().Freq[0], core::brixSettings().Clock));
            EXPECT_EQ(port.model().DDS(0).Control, 0);
        } else {
            // the start's configuration and flush reads, then one read per reading: an
            // extra read per phase only for an average above 1
            const size_t detectors = static_cast<size_t>((c.mask & 1) + (c.mask >> 1));
            // Two reads per detector at the start, then points x phases x average. The row with 20
            // points, four phases and average 2 on both detectors comes to 2 x (2 + 20 x 4 x 2) =
            // 324.
            const size_t reads =
                detectors * (2 + static_cast<size_t>(c.n) * bytes.size() * c.average);
            EXPECT_EQ(port.model().Readouts().size(), reads);
        }
    }
}

TEST_F(BrixSweep, ConverterThatStopsAnsweringEndsTheSweep) {
    Grid(50);
    core::brixSettings().DUTSettling = 0;
    core::brixSettings().FFT = 0;
    brixDriver().BrixDetectorMask = 3;
    sim::BrixModelConfig config = testbrix::ModelPort::DefaultConfig();
    config.NeverReady = 2;
    // Lets the first conversions finish, so the converter falls silent in the middle of the sweep
    // and not at its start.
    config.NeverReadyFrom = 12;
    testbrix::ModelPort port(config);
    const auto start = std::chrono::steady_clock::now();
    Run();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(out_.errors, 1);
    EXPECT_EQ(out_.dones, 1);
    EXPECT_EQ(out_.afterDone, 0);
    EXPECT_LT(out_.points.size(), 50u);
    EXPECT_GE(seconds, 1.0);
    EXPECT_LT(seconds, 1.9); // one time-out, not one per reading
    // every point handed on was read from finished conversions
    for (const Collect::Stored& s : out_.points) {
        const double F = measurement().Freq[static_cast<size_t>(s.p)];
        // Settling 0 and FFT 0 give the two-phase mode, whose real part is twice the 24-bit
        // reading at phase 0. Reading skips hanging conversions, so a point made from one fails
        // here.
        EXPECT_DOUBLE_EQ(s.d2.Re, 2 * Reading(port.model(), 2, F, 0, 24));
    }
}

TEST_F(BrixSweep, DeviceOverThruIsTheDevicesTransmission) {
    const char* device = "# MHZ S MA R 50\n1 0.2 10 0.5 -40 0.5 -40 0.1 5\n"
                         "200 0.3 70 0.25 -170 0.25 -170 0.2 20\n";
    for (int settling : {0, 2}) { // mode 1, then mode 2 (both four phases)
        SCOPED_TRACE(settling);
        const int n = 21;
        core::BrixSettings& s = core::brixSettings();
        s.DUTSettling = settling;
        s.FFT = 1;
        s.Harmonic = 1;
        brixDriver().BrixDetectorMask = 3;
        std::vector<TComplex> sweeps[2];
        // Outlives both runs on purpose: run 0 sweeps the default thru, and run 1 replaces the
        // device alone and keeps the rest of the model the same.
        sim::BrixModelConfig config = testbrix::ModelPort::DefaultConfig();
        for (int run = 0; run < 2; ++run) {
            out_ = Collect{};
            Grid(n);
            std::string error;
            if (run == 1) {
                ASSERT_TRUE(sim::ParseTouchstone(device, 2, config.Device, error));
            }
            testbrix::ModelPort port(config);
            Run();
            ASSERT_EQ(out_.points.size(), static_cast<size_t>(n));
            // Detector 2 is the thru detector of the forward direction by default, so D2 carries
            // the transmission.
            for (const Collect::Stored& p : out_.points)
                sweeps[run].push_back(p.d2);
        }
        for (int p = 0; p < n; ++p) {
            const double F = measurement().Freq[static_cast<size_t>(p)];
            const sim::Cx want = config.Device.At(F)[1];
            const sim::Cx thru(sweeps[0][p].Re, sweeps[0][p].Im);
            const sim::Cx dev(sweeps[1][p].Re, sweeps[1][p].Im);
            // Dividing by the thru sweep removes the scale and phase that both runs share and
            // leaves the device's own transmission.
            const sim::Cx ratio = dev / thru;
            EXPECT_NEAR(std::abs(ratio), std::abs(want), 1e-3) << p;
            // Takes the angle of the quotient instead of subtracting two angles, which could
            // differ by 360 degrees near the ends of the range.
            EXPECT_NEAR(std::arg(ratio / want) * 180 / std::numbers::pi, 0, 0.1) << p;
        }
    }
}

} // namespace

namespace {

// Phase bytes that do not match the phase count are a range error inside the timer's step:
// it ends the sweep (one sweep-done) instead of leaving the timer's thread.
TEST_F(BrixSweep, RangeErrorInAStepEndsTheSweep) {
    Grid(3);
    core::BrixSettings& s = core::brixSettings();
    s.DUTSettling = 0;
    s.ADCRate = 2; // mode 2, basic
    s.FFT = 0;
    brixDriver().BrixDetectorMask = 3;
    testbrix::ModelPort port;
    BrixResetDDS();
    ApplyBrixSweepSettings();
    ASSERT_TRUE(PrepareBrixLPTSweep());
    // Changed after the sweep is prepared with the bytes 0 and 64, so the count now asks for a
    // third phase that the list does not hold.
    brixSweep().BrixFFTCount = 4; // two bytes only
    // 20000 steps with pauses of at least 200 microseconds allow 4 seconds or more before the loop
    // gives up.
    for (int i = 0; i < 20000 && brixSweep().BrixSweepRunning; ++i) {
        BrixTimerStep(platform::QueryPerformanceCounter());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_FALSE(brixSweep().BrixSweepRunning);
    EXPECT_EQ(out_.dones, 1);
    // The error strikes while the first point still lacks phases, so nothing may have been handed
    // out.
    EXPECT_TRUE(out_.points.empty());
}

} // namespace
