// Parallel-port sweeps of the simulated instrument through the main window and a private
// PulseAudio daemon: the 1 ms sweep timer steps the simulated port's DDS chips, the port's
// render thread plays the IF they set into the sink, and the program reads the device under
// test from the captured audio. Control mode 1 finds its own sync tone and measures the
// latency; control mode 0 takes it from the settings. Runs under
// tests/support/with-sim (ctest's e2e.lpt_sweep_with_sim) and is skipped elsewhere.
//
// The timer may strobe a point's successor before the point's window has passed (a late tick
// on a loaded machine): the port's update log shows which points were cut short. They are left
// out of the comparison and named in the output, and a run with more than a tenth of them cut
// fails.

#include "core/instrument_routines.h"
#include "core/leak_check.h"
#include "engine/frequency_plan.h"
#include "engine/parallel_port_timer.h"
#include "engine/timing_conversions.h"
#include "tests/engine/port_sim_fixture.h"
#include "tests/support/sim_window_sweep.h"
#include "tests/support/test_env.h"
#include "tests/support/two_row_device.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Cx = std::complex<double>;

constexpr int kPoints = 100;
constexpr int kPeriod = 16; // frames per IF period: a 3 kHz IF at 48000 S/s
constexpr double kRate = 48000;
constexpr double kIF = kRate / kPeriod;
constexpr double kClock = 125e6; // both AD9850s

// A smooth two-port device from nearly 0 to 10 MHz.
const testenv::TwoRowDevice kDevice{
    {0.001, {0.3, 0.1}, {0.8, -0.1}, {0.7, 0.05}, {-0.2, 0.1}},
    {10, {-0.2, 0.4}, {0.5, 0.5}, {0.4, 0.3}, {0.1, -0.3}},
};

// One partial sweep as the port saw it: the strobe time of every point (ns) and the path bit.
struct PortSweep {
    std::vector<int64_t> Ticks;
    bool Transmission = false;
};

class LPTSweepWithSim : public simtest::WindowSweepTest {
protected:
    // The points are paced by a 1 ms timer: a sanitizer build on a busy machine cannot keep
    // that pace, and would cut short far more than a tenth of the points.
    void SetUp() override {
#ifdef ZELK_LEAK_CHECKED
        skipped_ = true;
        GTEST_SKIP() << "a sanitizer build cannot keep the 1 ms sweep timer's pace";
#else
        WindowSweepTest::SetUp();
#endif
    }
    void TearDown() override {
        if (!skipped_) WindowSweepTest::TearDown();
    }
    bool skipped_ = false;

    void ResetMore() override {
        port.reset();
        unsetenv("ZELK_SIM_DUT");
    }

    // The parallel-port instrument: two AD9850 at 125 MHz on the simulated port, the grid
    // fStart..fStop in kPoints points at 1 ms a point, a 3 kHz IF.
    void OpenPort(int mode, int bits, double fStart, double fStop) {
        setenv("ZELK_SIM_DUT", kDevice.WriteFile().c_str(), 1);
        setenv("ZELK_SIM_AUDIO_QUIET", "1", 1);
        sweeptest::WorkedExample();
        testenv::SetUpUsbDemodulation(1, false, 3); // the grid is built below
        port = std::make_unique<simtest::PortSim>();
        ASSERT_TRUE(port->Start("AD9850", kClock, "AD9850", kClock));
        core::InstrumentSettings& s = core::instrumentSettings();
        s.ControlMode = mode;
        s.SamplesPerPeriod = kPeriod;
        s.SinTable.resize(kPeriod);
        for (int k = 0; k < kPeriod; ++k)
            s.SinTable[static_cast<size_t>(k)] = std::sin(2 * std::numbers::pi * k / kPeriod);
        s.CurSampleRate = 48000;
        s.SampleRate = s.AuxSampleRate = kRate;
        s.SamplesPerBuffer = 2048;
        s.AudioBuffers = 8;
        s.Resolution = s.AuxResolution = bits;
        s.Presamples = s.Postsamples = 3;
        s.CaptureDelay = 50;
        s.StopOnNosync = false;
        s.StopOnOvld = 0;
        s.Debug = false;
        s.DDSAutoMult = false;
        s.DDS1Mult = s.DDS2Mult = 1;
        engine::identification().PowerLevelsAvailable = false;
        engine::frequencyPlan().AudioIF = kIF;
        engine::InitFrequencyPlan();
        // Data bit 4 clear is reflection, set is transmission (the simulator's "S11 = low").
        core::SetPathControlBits(0, false);
        engine::MeasurementData& m = engine::measurement();
        m.FStart = fStart;
        m.FStop = fStop;
        m.TimerPeriodMs = 1;
        ASSERT_TRUE(engine::SetNumberOfPoints(kPoints));
        engine::sweepGrid().ProgressTextOn = true;
        FindSoundDevice();
        CreateMainWindow();
    }

    // The partial sweeps in the port's update log: runs of strobes that load the grid's
    // points in order, each at the IF (the start's parking and the sync tone lie elsewhere).
    std::vector<PortSweep> PortSweeps() const {
        const std::vector<double>& f = engine::measurement().Freq;
        std::vector<PortSweep> sweeps;
        PortSweep run;
        ZelkPortStrobe e{};
        for (int i = 0; port->strobe(i, &e) == 0; ++i) {
            if (std::fabs(e.freq1 - e.freq2 - kIF) > 0.5) continue;
            const size_t next = run.Ticks.size();
            if (std::fabs(e.freq2 - f[0]) < 0.5) {
                // The first point again: a new sweep (a repeated load of it restarts the run).
                run = PortSweep{{e.ticks}, (e.data & 16) != 0};
            } else if (next > 0 && next < f.size() && std::fabs(e.freq2 - f[next]) < 0.5) {
                run.Ticks.push_back(e.ticks);
                if (run.Ticks.size() == f.size()) sweeps.push_back(run);
            }
        }
        return sweeps;
    }

    // Points whose successor was strobed before their window had passed: the window ends
    // PointOffset + PeriodsPerPoint periods (and a frame for the rounding of the stamps) after
    // the point's strobe. The first point is measured at the end of its long first step and
    // the last one stays until the sweep ends.
    static std::set<int> CutPoints(const PortSweep& sweep) {
        const engine::SweepAnalysis& a = engine::sweepAnalysis();
        const double windowEnd =
            (a.PointOffset + a.PeriodsPerPoint * kPeriod + 1) / kRate * 1e9; // ns
        std::set<int> cut;
        for (size_t p = 1; p + 1 < sweep.Ticks.size(); ++p)
            if (static_cast<double>(sweep.Ticks[p + 1] - sweep.Ticks[p]) < windowEnd)
                cut.insert(static_cast<int>(p));
        return cut;
    }

    // The traces that ask for the paths (0 S21, 1 S11).
    static void ShowPaths(const std::vector<int>& paths) {
        display::TraceSettings& t = display::traces();
        for (int i = 1; i <= 6; ++i)
            t.TraceEnabled[static_cast<size_t>(i)] = false;
        for (size_t i = 0; i < paths.size(); ++i) {
            t.TraceEnabled[i + 1] = true;
            t.TraceType[i + 1] = paths[i];
        }
    }

    // The last partial sweep of a path in the port's log.
    std::optional<PortSweep> LastSweep(int which) const {
        std::optional<PortSweep> last;
        for (const PortSweep& sw : PortSweeps())
            if (sw.Transmission == (which == 0)) last = sw;
        return last;
    }

    // Whether a point reads the device within tolerance (complex difference) and, when
    // degrees > 0, within that phase.
    static bool Reads(const Cx& got, const Cx& want, double tolerance, double degrees) {
        return std::abs(got - want) < tolerance &&
               (degrees <= 0 || std::fabs(std::arg(got / want)) * 180 / std::numbers::pi < degrees);
    }

    static Cx Raw(int which, int p) {
        const core::TComplex r =
            engine::measurement().RawData[static_cast<size_t>(which)][static_cast<size_t>(p)];
        return {r.Re, r.Im};
    }

    // Whether the path's last partial sweep has no more than a tenth of its points cut and
    // reads the device at every other point.
    bool RunFine(int which, double tolerance, double degrees) const {
        const std::optional<PortSweep> sw = LastSweep(which);
        if (!sw) return false;
        const std::set<int> cut = CutPoints(*sw);
        if (cut.size() > static_cast<size_t>(kPoints / 10)) return false;
        const std::vector<double>& f = engine::measurement().Freq;
        for (int p = 0; p < kPoints; ++p)
            if (!cut.count(p) && !Reads(Raw(which, p), kDevice.At(f[static_cast<size_t>(p)], which),
                                        tolerance, degrees))
                return false;
        return true;
    }

    // A single sweep of the paths, from chips at rest (nothing of an earlier sweep sounds).
    // A loaded machine may have a bad moment (the timer late on many ticks, the simulator's
    // sink stalled): a run that is not fine is tried again, five times in all; the last run
    // is the one the test judges.
    void SweepPaths(const std::vector<int>& paths, double tolerance, double degrees) {
        ShowPaths(paths);
        for (int attempt = 0; attempt < 5; ++attempt) {
            port->reset();
            ASSERT_NO_FATAL_FAILURE(SingleSweep());
            bool fine = true;
            for (int which : paths)
                fine = fine && RunFine(which, tolerance, degrees);
            if (fine) return;
            std::printf("a run with too many points cut short or misread: tried again\n");
        }
    }

    // The path's partial sweep ran; every point not cut reads the device (Reads).
    void ExpectDevice(int which, double tolerance, double degrees, const std::string& run) {
        const std::optional<PortSweep> sw = LastSweep(which);
        ASSERT_TRUE(sw) << run << ": the port did not step the sweep";
        const engine::MeasurementData& m = engine::measurement();
        const std::set<int> cut = CutPoints(*sw);
        std::string named;
        for (int p : cut)
            named += " " + std::to_string(p);
        std::printf("[ %s ] %s: %zu of %d points cut short by the timer:%s\n", run.c_str(),
                    which == 0 ? "S21" : "S11", cut.size(), kPoints, named.c_str());
        EXPECT_LE(cut.size(), static_cast<size_t>(kPoints / 10))
            << run << ": more than a tenth of the points cut short:" << named;
        for (int p = 0; p < kPoints; ++p) {
            if (cut.count(p)) continue;
            const Cx want = kDevice.At(m.Freq[static_cast<size_t>(p)], which);
            const Cx got = Raw(which, p);
            EXPECT_TRUE(Reads(got, want, tolerance, degrees))
                << run << (which == 0 ? " S21" : " S11") << " point " << p << ": " << got << " for "
                << want;
        }
    }

    std::unique_ptr<simtest::PortSim> port;
};

// Mode 1 finds its sync tone and reads the device on both paths, each from chips at rest, and
// measures the latency from the counter to the audio.
TEST_F(LPTSweepWithSim, Mode1ReadsTheDeviceOnBothPaths) {
    ASSERT_NO_FATAL_FAILURE(OpenPort(1, 16, 1e6, 5e6));
    for (int which : {1, 0}) {
        ASSERT_NO_FATAL_FAILURE(SweepPaths({which}, 1e-3, 0.1));
        EXPECT_FALSE(engine::sweepControl().NoSyncFound);
        EXPECT_FALSE(engine::sweepAnalysis().OverloadFlag);
        EXPECT_EQ(engine::sweepTimer().MMTimerID.load(), engine::kNoSweepTimer);
        ExpectDevice(which, 1e-3, 0.1, "mode 1");
        const int64_t latency = engine::sweepAnalysis().AudioDelay;
        std::printf("[ mode 1 ] measured latency: %lld frames\n", static_cast<long long>(latency));
        EXPECT_GT(latency, 0);
    }
}

// Mode 0 has no sync tone: the point windows start at the latency stored as "AudioDelay=".
// Stored as a mode-1 sweep of the same instrument has just measured it, it places the windows
// of both paths, each swept from chips at rest.
TEST_F(LPTSweepWithSim, Mode0ReadsTheDeviceWithTheLatencyMode1Measured) {
    ASSERT_NO_FATAL_FAILURE(OpenPort(1, 16, 1e6, 5e6));
    ASSERT_NO_FATAL_FAILURE(SweepPaths({0}, 1e-3, 0.1));
    ASSERT_FALSE(engine::sweepControl().NoSyncFound);
    const int64_t latency = engine::sweepAnalysis().AudioDelay;
    std::printf("[ mode 1 ] measured latency: %lld frames\n", static_cast<long long>(latency));
    ASSERT_GT(latency, 0);
    core::InstrumentSettings& s = core::instrumentSettings();
    s.ControlMode = 0;
    s.AudioDelay = static_cast<int>(latency);
    for (int which : {1, 0}) {
        ASSERT_NO_FATAL_FAILURE(SweepPaths({which}, 1e-3, 0.1));
        EXPECT_EQ(engine::sweepAnalysis().AudioDelay, latency);
        EXPECT_EQ(engine::sweepTimer().MMTimerID.load(), engine::kNoSweepTimer);
        ExpectDevice(which, 1e-3, 0.1, "mode 0");
    }
}

// Mode-1 runs of the transmission path: the capture at 8 bits through the daemon, and a grid
// starting below 10 kHz, where the sync tone's load moves the transmitter to 10 kHz (the tone
// then lies away from a quarter of the sample rate).
struct Mode1Case {
    const char* name;
    int bits;
    double fStart, fStop;
    double tolerance, degrees;
};

class LPTMode1Runs : public LPTSweepWithSim, public ::testing::WithParamInterface<Mode1Case> {};

TEST_P(LPTMode1Runs, ReadTheDevice) {
    const Mode1Case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenPort(1, c.bits, c.fStart, c.fStop));
    ASSERT_NO_FATAL_FAILURE(SweepPaths({0}, c.tolerance, c.degrees));
    EXPECT_FALSE(engine::sweepControl().NoSyncFound);
    ExpectDevice(0, c.tolerance, c.degrees, c.name);
    // The sync tone's load: the transmitter at the first point's alias, or at 10 kHz below it.
    const double tx = c.fStart < 10000 ? 10000 : c.fStart;
    ZelkPortStrobe e{};
    bool sync = false;
    for (int i = 0; port->strobe(i, &e) == 0; ++i)
        sync = sync ||
               (std::fabs(e.freq2 - tx) < 0.5 && std::fabs(e.freq1 - (kRate / 4 + c.fStart)) < 0.5);
    EXPECT_TRUE(sync) << "no sync tone with the transmitter at " << tx << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Runs, LPTMode1Runs,
                         ::testing::Values(Mode1Case{"EightBits", 8, 1e6, 5e6, 1e-2, 0},
                                           Mode1Case{"StartBelow10kHz", 16, 5000, 1e6, 1e-3, 0.1}),
                         [](const ::testing::TestParamInfo<Mode1Case>& i) {
                             return std::string(i.param.name);
                         });

} // namespace
