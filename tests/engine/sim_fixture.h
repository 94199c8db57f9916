/*
 * Runs the program's USB code against a simulator library loaded into the test process. Setup
 * clears the simulator's environment, loads the library through the program's own binding, looks
 * up control entry points in that same loaded copy and resets both sides. Tests then set variables
 * through Configure, open the instrument and inspect the transfers it logged. Teardown closes the
 * device before the library is unloaded, and derived fixtures have to run the base setup before
 * they call any of the helpers.
 */
#pragma once
// Loads the instrument simulator in-process as the program's USB library and gives tests its
// control entry points and transfer log.

#include "core/instrument_routines.h"
#include "engine/libusb_binding.h"
#include "engine/usb_discovery.h"
#include "engine/usb_requests.h"
#include "sim/sim_control.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace simtest {

inline std::string SimulatorPath() {
    return std::string(ZELK_BUILD_DIR) + "/sim/libusb-0.1.so.4";
}

// Cleared before and after each test. A variable that a test sets but that is not listed here
// survives into the next test unless the test removes it itself.
inline const char* const kSimVariables[] = {
    "ZELK_SIM_DEVICES",   "ZELK_SIM_PRODUCT",   "ZELK_SIM_SERIAL",        "ZELK_SIM_FIRMWARE",
    "ZELK_SIM_FEATURES",  "ZELK_SIM_CLOCK",     "ZELK_SIM_SETTINGS",      "ZELK_SIM_TEMPERATURE",
    "ZELK_SIM_BLOCKED",   "ZELK_SIM_CHECKSUM",  "ZELK_SIM_MODSTOP_POLLS", "ZELK_SIM_FLASHINFO4",
    "ZELK_SIM_FAULTS",    "ZELK_SIM_LOG",       "ZELK_SIM_MINTIMERMULT",  "ZELK_SIM_MAXSEGMENTS",
    "ZELK_SIM_LOG_TIMES", "ZELK_SIM_POWERUP",   "ZELK_SIM_BRIDGE",        "ZELK_SIM_FLASH",
    "ZELK_SIM_MEMORY",    "ZELK_SIM_BLOCKSIZE", "ZELK_SIM_FIRST",         "ZELK_SIM_FREQ_OFFSET"};

class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : kSimVariables)
            unsetenv(v);
        ASSERT_EQ(engine::LoadLibUSB(SimulatorPath()), 0);
        // RTLD_NOLOAD returns a handle to the copy already loaded and fails if there is none. The
        // control calls therefore reach the same simulator state that the program's USB calls use.
        // The handle counts as a reference and needs its own dlclose.
        control_ = dlopen(SimulatorPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(control_, nullptr);
        reset_ = reinterpret_cast<zelk_sim_reset_fn>(dlsym(control_, "zelk_sim_reset"));
        count_ = reinterpret_cast<zelk_sim_transfer_count_fn>(
            dlsym(control_, "zelk_sim_transfer_count"));
        get_ = reinterpret_cast<zelk_sim_get_transfer_fn>(dlsym(control_, "zelk_sim_get_transfer"));
        clear_ = reinterpret_cast<zelk_sim_clear_log_fn>(dlsym(control_, "zelk_sim_clear_log"));
        handles_ =
            reinterpret_cast<zelk_sim_open_handles_fn>(dlsym(control_, "zelk_sim_open_handles"));
        ASSERT_TRUE(reset_ && count_ && get_ && clear_ && handles_);
        engine::usb() = engine::UsbState{};
        engine::usbDiscovery() = engine::UsbDiscoveryState{};
        // The reset follows the clearing of the environment, so the model starts from its
        // defaults.
        reset_();
        savedPath_ = core::pathControl();
    }

    void TearDown() override {
        // Every opening of the interface sets the path bits from the instrument's word.
        core::pathControl() = savedPath_;
        // Closing goes through the library, so it has to come before the unload.
        engine::CloseUSBDevice();
        engine::UnloadLibUSB();
        if (control_) dlclose(control_);
        for (const char* v : kSimVariables)
            unsetenv(v);
    }

    // Sets simulator variables and rebuilds its model from them.
    void Configure(std::vector<std::pair<const char*, std::string>> vars) {
        for (auto& [name, value] : vars)
            setenv(name, value.c_str(), 1);
        // One reset after all the variables are set lets the model see them together. It has to
        // happen before OpenInstrument if the opening is to see the new values.
        reset_();
    }

    // Scans and opens the instrument as the program does.
    bool OpenInstrument() {
        // The search receives a local copy that it can alter; identity_ is replaced once a device
        // has been found, so a failed scan leaves the old one.
        engine::UsbIdentity id{"www.obdev.at", "TALVOR-ZELK", "NONE", 1};
        std::string status;
        if (!engine::Find_USB_Devices(id, &status)) return false;
        identity_ = id;
        return engine::OpenUSBDevice(id);
    }

    std::vector<ZelkSimTransfer> Transfers() {
        // The log is sized from the count first and then filled by index, so the result is a
        // snapshot that later transfers do not change.
        std::vector<ZelkSimTransfer> all(static_cast<size_t>(count_()));
        for (size_t i = 0; i < all.size(); ++i)
            get_(static_cast<int>(i), &all[i]);
        return all;
    }

    void ClearLog() { clear_(); }

    // Any other entry of the simulator's control interface.
    template <typename F> F SimEntry(const char* name) {
        // The cast checks nothing, so F has to match the entry's real signature. An unknown name
        // gives a null pointer, which must not be called.
        return reinterpret_cast<F>(dlsym(control_, name));
    }
    int OpenHandles() { return handles_(); }

    engine::UsbIdentity identity_;

private:
    core::PathControlState savedPath_;
    void* control_ = nullptr;
    zelk_sim_reset_fn reset_ = nullptr;
    zelk_sim_transfer_count_fn count_ = nullptr;
    zelk_sim_get_transfer_fn get_ = nullptr;
    zelk_sim_clear_log_fn clear_ = nullptr;
    zelk_sim_open_handles_fn handles_ = nullptr;
};

} // namespace simtest
