// Sweeps of the simulated Brix hardware through the main window: the program's port layer
// loads the simulated port with the Brix behind it, the sweep button starts the Brix sweep on
// the 1 ms timer, the points come back to the main window and into the raw arrays. A device
// swept after a thru reads its transmission.

#include "app/form_main.h"
#include "core/brix_settings.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "display/trace_model.h"
#include "engine/brix_port_driver.h"
#include "engine/brix_sweep.h"
#include "engine/capture_thread.h"
#include "engine/measurement_data.h"
#include "engine/parallel_port_dds.h"
#include "engine/parallel_port_timer.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "sim/port_sim.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/two_row_device.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QToolButton>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Cx = std::complex<double>;

const testenv::TwoRowDevice kDevice{
    {0.5, {0.3, 0.1}, {0.8, -0.1}, {0.7, 0.05}, {-0.2, 0.1}},
    {10, {-0.2, 0.4}, {0.5, 0.5}, {0.4, 0.3}, {0.1, -0.3}},
};

const char* const kVariables[] = {"ZELK_SIM_PORT", "ZELK_SIM_PORT_DEVICE", "ZELK_SIM_DUT",
                                  "ZELK_SIM_BRIX_NEVER_READY", "ZELK_SIM_BRIX_NEVER_READY_FROM"};

class BrixLPTSweep : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings_ = core::instrumentSettings();
        savedBrix_ = core::brixSettings();
        savedDriver_ = engine::brixDriver();
        savedTraces_ = display::traces();
        sweeptest::WorkedExample();
        setenv("ZELK_SIM_PORT", (std::string(ZELK_BUILD_DIR) + "/sim/zelk_port_sim.so").c_str(), 1);
        setenv("ZELK_SIM_PORT_DEVICE", "brix", 1);
        setenv("ZELK_SIM_DUT", "thru", 1);
        core::InstrumentSettings& s = core::instrumentSettings();
        s.InstrumentKind = -1;
        core::BrixSettings& b = core::brixSettings();
        b = core::BrixSettings{};
        b.DUTSettling = 0; // mode 1: four phases, two ticks a point
        b.FFT = 1;
        engine::ResetPortDriver();
        ASSERT_TRUE(engine::BrixPortStarted());
        ResetModel();
        engine::MeasurementData& m = engine::measurement();
        m.FStart = 1e6;
        m.FStop = 5e6;
        ASSERT_TRUE(engine::SetNumberOfPoints(kPoints));
        display::TraceSettings& t = display::traces();
        for (int i = 1; i <= 6; ++i)
            t.TraceEnabled[static_cast<size_t>(i)] = false;
        t.TraceEnabled[1] = true;
        t.TraceType[1] = 0; // S21
        core::mainWindow().EnfSweep = 0;
        engine::sweepControl() = engine::SweepControl{};
        form_ = std::make_unique<core::TFormMain>();
        engine::SetSweepWindow(form_.get());
        engine::SetCaptureMainWindow(form_.get());
        engine::sweepGrid().ReopenInterface = true;
        core::mainWindow().FirstFormCreate = false;
        engine::sweepControl().ForwardSelected = true;
        form_->ForwdClick();
    }
    void TearDown() override {
        engine::KillSweepTimer();
        form_.reset();
        engine::SetSweepWindow(nullptr);
        engine::SetCaptureMainWindow(nullptr);
        engine::ResetPortDriver();
        for (const char* v : kVariables)
            unsetenv(v);
        core::instrumentSettings() = savedSettings_;
        core::brixSettings() = savedBrix_;
        engine::brixDriver() = savedDriver_;
        display::traces() = savedTraces_;
        engine::sweepControl() = engine::SweepControl{};
        sweeptest::ResetSweepState();
    }

    // The simulated port's Brix built again from the environment, found and reset as the
    // hardware's start-up leaves it.
    void ResetModel() {
        void* lib = dlopen((std::string(ZELK_BUILD_DIR) + "/sim/zelk_port_sim.so").c_str(),
                           RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(lib, nullptr);
        auto reset = reinterpret_cast<zelk_port_sim_reset_fn>(dlsym(lib, "zelk_port_sim_reset"));
        ASSERT_NE(reset, nullptr);
        reset();
        dlclose(lib);
        engine::brixDriver() = engine::BrixDriverState{};
        engine::brixDriver().BrixDetectorMask = static_cast<uint8_t>(engine::BrixDetectHardware());
        engine::BrixResetDDS();
    }

    // One sweep through SpeedButtonSweep, run to its end; the forward transmission it read.
    std::vector<Cx> SingleSweep() {
        form_->SpeedButtonSweep->setChecked(true);
        form_->SpeedButtonSweepClick();
        QElapsedTimer guard;
        guard.start();
        auto done = [&] {
            return !form_->SpeedButtonSweep->isChecked() &&
                   engine::sweepControl().SweepState == engine::kSweepIdle &&
                   !engine::brixSweep().BrixSweepRunning;
        };
        while (!done() && guard.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(done()) << form_->StatusText();
        std::vector<Cx> out;
        for (const core::TComplex& v : engine::measurement().RawData[0])
            out.emplace_back(v.Re, v.Im);
        return out;
    }

    static constexpr int kPoints = 40;
    std::unique_ptr<core::TFormMain> form_;
    core::InstrumentSettings savedSettings_;
    core::BrixSettings savedBrix_;
    engine::BrixDriverState savedDriver_;
    display::TraceSettings savedTraces_;
};

TEST_F(BrixLPTSweep, DeviceOverThruReadsItsTransmission) {
    EXPECT_EQ(engine::brixDriver().BrixDetectorMask, 3);
    const std::vector<Cx> thru = SingleSweep();
    EXPECT_EQ(engine::brixSweep().BrixSweepMode, 1);
    EXPECT_EQ(engine::sweepTimer().MMTimerID.load(), engine::kNoSweepTimer);
    setenv("ZELK_SIM_DUT", kDevice.WriteFile().c_str(), 1);
    ResetModel();
    const std::vector<Cx> device = SingleSweep();
    ASSERT_EQ(thru.size(), static_cast<size_t>(kPoints));
    ASSERT_EQ(device.size(), static_cast<size_t>(kPoints));
    const std::vector<double>& f = engine::measurement().Freq;
    for (int p = 0; p < kPoints; ++p) {
        const Cx want = kDevice.At(f[static_cast<size_t>(p)], 0);
        ASSERT_GT(std::abs(thru[static_cast<size_t>(p)]), 0) << p;
        const Cx ratio = device[static_cast<size_t>(p)] / thru[static_cast<size_t>(p)];
        EXPECT_NEAR(std::abs(ratio), std::abs(want), 1e-3) << p;
        EXPECT_NEAR(std::arg(ratio / want) * 180 / std::numbers::pi, 0, 0.1) << p;
    }
}

TEST_F(BrixLPTSweep, DetectorThatStopsAnsweringEndsTheSweepWithItsText) {
    setenv("ZELK_SIM_BRIX_NEVER_READY", "2", 1);
    setenv("ZELK_SIM_BRIX_NEVER_READY_FROM", "30", 1);
    ResetModel();
    SingleSweep();
    EXPECT_EQ(form_->StatusText(), engine::kBrixNotRespondingText);
    EXPECT_EQ(engine::sweepTimer().MMTimerID.load(), engine::kNoSweepTimer);
}

// Every conversion of the simulated Brix is logged, in the order it was made, with the phase
// offset of the sweep's readings.
TEST_F(BrixLPTSweep, EveryConversionIsLogged) {
    const std::string log = testenv::MakeTempFolder() + "brix.log";
    setenv("ZELK_SIM_BRIX_LOG", log.c_str(), 1);
    ResetModel();
    SingleSweep();
    void* lib = dlopen((std::string(ZELK_BUILD_DIR) + "/sim/zelk_port_sim.so").c_str(),
                       RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto count = reinterpret_cast<int (*)()>(dlsym(lib, "zelk_port_sim_brix_conversion_count"));
    auto get = reinterpret_cast<zelk_port_sim_brix_conversion_fn>(
        dlsym(lib, "zelk_port_sim_brix_conversion"));
    ASSERT_TRUE(count && get);
    const int n = count();
    // two detectors, four readings a point, and the start's conversions
    EXPECT_GE(n, 2 * 4 * kPoints);
    std::vector<std::string> lines;
    std::string text = testenv::ReadFile(log);
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), static_cast<size_t>(n));
    ZelkBrixConversion c{};
    ASSERT_EQ(get(n - 1, &c), 0);
    EXPECT_EQ(lines.back().rfind("det=" + std::to_string(c.detector) + " ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find(" code=" + std::to_string(c.code)), std::string::npos);
    dlclose(lib);
}

} // namespace
