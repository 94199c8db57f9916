#pragma once
// The main window sweeping the simulated Brix hardware in process: the shared settings, the
// grid (1 to 5 MHz), the S21 trace, the window, and one sweep through its sweep button run to
// its end. The hardware's own part (the simulated port or the USB interface stand-ins) is the
// derived fixture's.

#include "app/form_main.h"
#include "core/brix_settings.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "display/trace_model.h"
#include "engine/brix_port_driver.h"
#include "engine/brix_sweep.h"
#include "engine/capture_thread.h"
#include "engine/measurement_data.h"
#include "engine/parallel_port_timer.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"
#include "tests/engine/sweep_test_support.h"
#include "tests/support/two_row_device.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <numbers>
#include <vector>

namespace brixtest {

using Cx = std::complex<double>;

class BrixWindowSweep : public ::testing::Test {
protected:
    explicit BrixWindowSweep(int points) : points_(points) {}

    // The hardware's part, after the settings are reset (the Brix hardware chosen) and before
    // the grid and the window are made; and its release after the window is gone.
    virtual void PrepareHardware() {}
    virtual void ReleaseHardware() {}

    void SetUp() override {
        savedSettings_ = core::instrumentSettings();
        savedBrix_ = core::brixSettings();
        savedDriver_ = engine::brixDriver();
        savedTraces_ = display::traces();
        sweeptest::WorkedExample();
        core::instrumentSettings().InstrumentKind = -1;
        core::brixSettings() = core::BrixSettings{};
        engine::brixDriver() = engine::BrixDriverState{};
        PrepareHardware();
        if (HasFatalFailure()) return;
        engine::MeasurementData& m = engine::measurement();
        m.FStart = 1e6;
        m.FStop = 5e6;
        ASSERT_TRUE(engine::SetNumberOfPoints(points_));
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
        ReleaseHardware();
        core::instrumentSettings() = savedSettings_;
        core::brixSettings() = savedBrix_;
        engine::brixDriver() = savedDriver_;
        display::traces() = savedTraces_;
        engine::sweepControl() = engine::SweepControl{};
        sweeptest::ResetSweepState();
    }

    // One sweep through SpeedButtonSweep, run to its end; the transmission it read (raw array
    // 0 forward, 2 reverse).
    std::vector<Cx> SingleSweep(size_t raw = 0) {
        form_->SpeedButtonSweep->setChecked(true);
        form_->SpeedButtonSweepClick();
        QElapsedTimer guard;
        guard.start();
        auto done = [&] {
            return !form_->SpeedButtonSweep->isChecked() &&
                   engine::sweepControl().SweepState == engine::kSweepIdle &&
                   !engine::brixSweep().BrixSweepRunning;
        };
        while (!done() && guard.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(done()) << form_->StatusText();
        std::vector<Cx> out;
        for (const core::TComplex& v : engine::measurement().RawData[raw])
            out.emplace_back(v.Re, v.Im);
        return out;
    }

    // A device swept after a thru: their ratio is the device's parameter k (0 S11, 1 S21, 2 S12,
    // 3 S22), point by point, within 1e-3 and 0.1 degrees.
    void ExpectTransmission(const std::vector<Cx>& thru, const std::vector<Cx>& device,
                            const testenv::TwoRowDevice& dut, int k = 1) const {
        ASSERT_EQ(thru.size(), static_cast<size_t>(points_));
        ASSERT_EQ(device.size(), static_cast<size_t>(points_));
        const std::vector<double>& f = engine::measurement().Freq;
        for (size_t p = 0; p < thru.size(); ++p) {
            const Cx want = dut.Parameter(f[p], k);
            ASSERT_GT(std::abs(thru[p]), 0) << p;
            const Cx ratio = device[p] / thru[p];
            EXPECT_NEAR(std::abs(ratio), std::abs(want), 1e-3) << p;
            EXPECT_NEAR(std::arg(ratio / want) * 180 / std::numbers::pi, 0, 0.1) << p;
        }
    }

    const int points_;
    std::unique_ptr<core::TFormMain> form_;
    core::InstrumentSettings savedSettings_;
    core::BrixSettings savedBrix_;
    engine::BrixDriverState savedDriver_;
    display::TraceSettings savedTraces_;
};

} // namespace brixtest
