// Sweeps of the Brix hardware over its USB interface through the main window: the interface
// stand-ins sit in the program folder, the start-up binds them, the sweep button starts the
// USB sweep thread, whose points come back into the raw arrays. A device swept after a thru
// reads its transmission; an interface that stops answering ends the sweep with its text.

#include "app/form_main.h"
#include "app/sweep_controls.h"
#include "core/brix_settings.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "display/trace_model.h"
#include "engine/brix_port_driver.h"
#include "engine/brix_sweep.h"
#include "engine/brix_usb.h"
#include "engine/capture_thread.h"
#include "engine/measurement_data.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/tervna_stand_in.h"
#include "tests/support/test_env.h"
#include "tests/support/two_row_device.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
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

const char* const kVariables[] = {"ZELK_SIM_DUT", "ZELK_SIM_TERVNA", "ZELK_SIM_TERVNA_LOG"};

class BrixUSBSweep : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings_ = core::instrumentSettings();
        savedBrix_ = core::brixSettings();
        savedDriver_ = engine::brixDriver();
        savedTraces_ = display::traces();
        sweeptest::WorkedExample();
        home_ = testenv::UseFreshProgramFolder();
        testenv::InstallTervna(home_);
        log_ = home_ + "tervna.log";
        setenv("ZELK_SIM_TERVNA_LOG", log_.c_str(), 1);
        device_ = home_ + "device.s2p";
        testenv::WriteFile(device_, "# MHz S RI R 50\r\n1 0 0 1 0 1 0 0 0\r\n"); // a thru
        setenv("ZELK_SIM_DUT", device_.c_str(), 1);
        core::instrumentSettings().InstrumentKind = -1;
        core::brixSettings() = core::BrixSettings{};
        core::brixSettings().Interface = 1;
        core::brixSettings().FFT = 0; // two phases a point
        engine::brixDriver() = engine::BrixDriverState{};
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
        core::mainWindow().FirstFormCreate = false;
        engine::sweepControl().ForwardSelected = true;
    }
    void TearDown() override {
        form_.reset();
        engine::SetSweepWindow(nullptr);
        engine::SetCaptureMainWindow(nullptr);
        if (engine::brixUsb().BrixUsbHandle != 0) engine::UnloadTervna();
        engine::brixUsb() = engine::BrixUsbState{};
        for (const char* v : kVariables)
            unsetenv(v);
        core::instrumentSettings() = savedSettings_;
        core::brixSettings() = savedBrix_;
        engine::brixDriver() = savedDriver_;
        display::traces() = savedTraces_;
        engine::sweepControl() = engine::SweepControl{};
        sweeptest::ResetSweepState();
    }

    // The main window's Brix start-up with the stand-in's options.
    void Start(const char* options) {
        setenv("ZELK_SIM_TERVNA", options, 1);
        core::StartBrixHardware(*form_);
        ASSERT_EQ(form_->StatusText(), "BRIX VNA USB mode support started, 2 detectors found!");
    }

    // One sweep through SpeedButtonSweep, run to its end; the forward transmission it read.
    std::vector<Cx> SingleSweep() {
        form_->SpeedButtonSweep->setChecked(true);
        form_->SpeedButtonSweepClick();
        QElapsedTimer guard;
        guard.start();
        auto done = [&] {
            return !form_->SpeedButtonSweep->isChecked() &&
                   engine::sweepControl().SweepState == engine::kSweepIdle;
        };
        while (!done() && guard.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(done()) << form_->StatusText();
        std::vector<Cx> out;
        for (const core::TComplex& v : engine::measurement().RawData[0])
            out.emplace_back(v.Re, v.Im);
        return out;
    }

    std::string LastPacket() const {
        const std::vector<std::string> lines = testenv::ReadLines(log_);
        std::string last = lines.empty() ? std::string() : lines.back();
        if (!last.empty() && last.back() == '\r') last.pop_back();
        return last;
    }

    static constexpr int kPoints = 20;
    std::unique_ptr<core::TFormMain> form_;
    std::string home_, log_, device_;
    core::ScriptedPrompt prompt_;
    core::ScopedPrompt scoped_{prompt_};
    core::InstrumentSettings savedSettings_;
    core::BrixSettings savedBrix_;
    engine::BrixDriverState savedDriver_;
    display::TraceSettings savedTraces_;
};

TEST_F(BrixUSBSweep, DeviceOverThruReadsItsTransmission) {
    ASSERT_NO_FATAL_FAILURE(Start(""));
    EXPECT_EQ(engine::brixDriver().BrixDetectorMask, 3);
    const std::vector<Cx> thru = SingleSweep();
    EXPECT_EQ(engine::brixSweep().CurrentPoint, kPoints);
    testenv::WriteFile(device_, testenv::ReadFile(kDevice.WriteFile()));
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
    // Each sweep ends with the packet back to the first frequency, without a measurement.
    EXPECT_EQ(LastPacket().substr(0, 12), "55 61 0C 00 ");
}

// The interface stops answering after ten readings (five points of two phases): after the read
// time-out the sweep ends, keeps the points read, shows its text and forgets the detectors.
TEST_F(BrixUSBSweep, StalledInterfaceEndsTheSweepWithItsText) {
    ASSERT_NO_FATAL_FAILURE(Start("stall=10"));
    const std::vector<Cx> read = SingleSweep();
    EXPECT_EQ(form_->StatusText(), "Error reading QUELL USB interface");
    EXPECT_EQ(engine::brixDriver().BrixDetectorMask, 0);
    EXPECT_EQ(engine::brixSweep().CurrentPoint, 5);
    ASSERT_EQ(read.size(), static_cast<size_t>(kPoints));
    for (int p = 0; p < 5; ++p)
        EXPECT_GT(std::abs(read[static_cast<size_t>(p)]), 0) << p;
    EXPECT_EQ(LastPacket().substr(0, 12), "55 61 0C 00 ");
}

} // namespace
