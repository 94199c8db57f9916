// Sweeps of the simulated Brix hardware through the main window: the program's port layer
// loads the simulated port with the Brix behind it, the sweep button starts the Brix sweep on
// the 1 ms timer, the points come back to the main window and into the raw arrays. A device
// swept after a thru reads its transmission.

#include "engine/parallel_port_dds.h"
#include "sim/port_sim.h"
#include "tests/e2e/brix_window_sweep.h"

#include <dlfcn.h>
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

const char* const kVariables[] = {"ZELK_SIM_PORT", "ZELK_SIM_PORT_DEVICE", "ZELK_SIM_DUT",
                                  "ZELK_SIM_BRIX_NEVER_READY", "ZELK_SIM_BRIX_NEVER_READY_FROM"};

class BrixLPTSweep : public brixtest::BrixWindowSweep {
protected:
    BrixLPTSweep() : BrixWindowSweep(kPoints) {}
    void PrepareHardware() override {
        setenv("ZELK_SIM_PORT", (std::string(ZELK_BUILD_DIR) + "/sim/zelk_port_sim.so").c_str(), 1);
        setenv("ZELK_SIM_PORT_DEVICE", "brix", 1);
        setenv("ZELK_SIM_DUT", "thru", 1);
        core::BrixSettings& b = core::brixSettings();
        b.DUTSettling = 0; // mode 1: four phases, two ticks a point
        b.FFT = 1;
        engine::ResetPortDriver();
        ASSERT_TRUE(engine::BrixPortStarted());
        ResetModel();
    }
    void ReleaseHardware() override {
        engine::ResetPortDriver();
        for (const char* v : kVariables)
            unsetenv(v);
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

    static constexpr int kPoints = 40;
};

TEST_F(BrixLPTSweep, DeviceOverThruReadsItsTransmission) {
    EXPECT_EQ(engine::brixDriver().BrixDetectorMask, 3);
    const std::vector<Cx> thru = SingleSweep();
    EXPECT_EQ(engine::brixSweep().BrixSweepMode, 1);
    EXPECT_EQ(engine::sweepTimer().MMTimerID.load(), engine::kNoSweepTimer);
    setenv("ZELK_SIM_DUT", kDevice.WriteFile().c_str(), 1);
    ResetModel();
    const std::vector<Cx> device = SingleSweep();
    ExpectTransmission(thru, device, kDevice);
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
