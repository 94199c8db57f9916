// Sweeps of the Brix hardware over its USB interface through the main window: the interface
// stand-ins sit in the program folder, the start-up binds them, the sweep button starts the
// USB sweep thread, whose points come back into the raw arrays. A device swept after a thru
// reads its transmission, forward and (through the test box) reverse; an interface that stops
// answering ends the sweep with its text; closing the window ends the thread and releases the
// interface.

#include "app/sweep_controls.h"
#include "core/prompt.h"
#include "engine/brix_usb.h"
#include "tests/e2e/brix_window_sweep.h"
#include "tests/support/tervna_stand_in.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using brixtest::Cx;

const testenv::TwoRowDevice kDevice{
    {0.5, {0.3, 0.1}, {0.8, -0.1}, {0.7, 0.05}, {-0.2, 0.1}},
    {10, {-0.2, 0.4}, {0.5, 0.5}, {0.4, 0.3}, {0.1, -0.3}},
};

const char* const kVariables[] = {"ZELK_SIM_DUT", "ZELK_SIM_TERVNA", "ZELK_SIM_TERVNA_LOG",
                                  "ZELK_SIM_BRIX_TESTBOX"};

class BrixUSBSweep : public brixtest::BrixWindowSweep {
protected:
    BrixUSBSweep() : BrixWindowSweep(kPoints) {}
    void PrepareHardware() override {
        home_ = testenv::UseFreshProgramFolder();
        testenv::InstallTervna(home_);
        log_ = home_ + "tervna.log";
        setenv("ZELK_SIM_TERVNA_LOG", log_.c_str(), 1);
        device_ = home_ + "device.s2p";
        testenv::WriteFile(device_, "# MHz S RI R 50\r\n1 0 0 1 0 1 0 0 0\r\n"); // a thru
        setenv("ZELK_SIM_DUT", device_.c_str(), 1);
        core::brixSettings().Interface = 1;
        core::brixSettings().FFT = 0; // two phases a point
    }
    void ReleaseHardware() override {
        if (engine::brixUsb().BrixUsbHandle != 0) engine::UnloadTervna();
        engine::brixUsb() = engine::BrixUsbState{};
        for (const char* v : kVariables)
            unsetenv(v);
    }

    // The main window's Brix start-up with the stand-in's options.
    void Start(const char* options) {
        setenv("ZELK_SIM_TERVNA", options, 1);
        core::StartBrixHardware(*form_);
        ASSERT_EQ(form_->StatusText(), "BRIX VNA USB mode support started, 2 detectors found!");
    }

    std::string LastPacket() const {
        const std::vector<std::string> lines = testenv::ReadLines(log_);
        std::string last = lines.empty() ? std::string() : lines.back();
        if (!last.empty() && last.back() == '\r') last.pop_back();
        return last;
    }

    static constexpr int kPoints = 20;
    std::string home_, log_, device_;
    core::ScriptedPrompt prompt_;
    core::ScopedPrompt scoped_{prompt_};
};

TEST_F(BrixUSBSweep, DeviceOverThruReadsItsTransmission) {
    ASSERT_NO_FATAL_FAILURE(Start(""));
    EXPECT_EQ(engine::brixDriver().BrixDetectorMask, 3);
    const std::vector<Cx> thru = SingleSweep();
    EXPECT_EQ(engine::brixSweep().CurrentPoint, kPoints);
    testenv::WriteFile(device_, testenv::ReadFile(kDevice.WriteFile()));
    const std::vector<Cx> device = SingleSweep();
    ExpectTransmission(thru, device, kDevice);
    // Each sweep ends with the packet back to the first frequency, without a measurement.
    EXPECT_EQ(LastPacket().substr(0, 12), "55 61 0C 00 ");
}

// With the S-parameter test box (normal polarity) the backward direction sends the switch
// packet that turns the box, and the reverse sweep reads the device's S12.
TEST_F(BrixUSBSweep, TestBoxTurnsWithTheDirection) {
    setenv("ZELK_SIM_BRIX_TESTBOX", "normal", 1);
    core::BrixSettings& b = core::brixSettings();
    b.SParTestbox = true;
    b.SBoxPolarity = false;
    display::traces().TraceType[1] = display::kSourceS12;
    ASSERT_NO_FATAL_FAILURE(Start(""));
    engine::sweepControl().ForwardSelected = false;
    form_->BackwdClick();
    EXPECT_EQ(LastPacket(), "5A 08 00 00 00 00 00");
    const std::vector<Cx> thru = SingleSweep(2);
    testenv::WriteFile(device_, testenv::ReadFile(kDevice.WriteFile()));
    const std::vector<Cx> device = SingleSweep(2);
    ExpectTransmission(thru, device, kDevice, 2);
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

// Closing the window during a USB sweep: the first close stops the sweep and keeps the window
// with its text; the next one goes through, ends the thread (after the reading it waits for,
// with the final packet) and releases the interface library.
TEST_F(BrixUSBSweep, ClosingDuringASweepEndsItAndReleasesTheInterface) {
    ASSERT_NO_FATAL_FAILURE(Start("stall=10"));
    form_->show();
    form_->SpeedButtonSweep->setChecked(true);
    form_->SpeedButtonSweepClick();
    QElapsedTimer guard;
    guard.start();
    while (engine::brixSweep().CurrentPoint < 5 && guard.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(engine::brixSweep().CurrentPoint, 5);
    EXPECT_FALSE(form_->close());
    EXPECT_EQ(form_->StatusText(), "Sweep Stopped! Try to close the Window again!");
    EXPECT_FALSE(form_->SpeedButtonSweep->isChecked());
    EXPECT_TRUE(form_->close());
    EXPECT_EQ(engine::brixUsb().BrixUsbHandle, 0);
    EXPECT_FALSE(engine::brixUsb().BrixUsbActive);
    EXPECT_EQ(LastPacket().substr(0, 12), "55 61 0C 00 ");
}

} // namespace
