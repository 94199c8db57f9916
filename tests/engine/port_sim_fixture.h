/*
 * Starts the program's port driver on a simulated port library and hands tests direct access to
 * the model behind it. Start saves the global settings and port state, sets the library's
 * environment, restarts the driver, then looks up the model's entries in the library instance the
 * driver has loaded. Those entries are null until Start has looked them up, so a test must see it
 * return true before using them. The destructor resets the driver, clears the environment and
 * restores the saved globals.
 */
#pragma once
// The simulated parallel port as the program's port: ZELK_SIM_PORT names the library, the
// port driver is started on it under parallel-port control, and tests reach the model's
// control entries with dlsym on the same library.

#include "core/instrument_settings.h"
#include "engine/parallel_port_dds.h"
#include "engine/point_processing.h"
#include "engine/sweep_control.h"
#include "engine/usb_identification.h"
#include "sim/port_sim.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace simtest {

inline std::string PortSimPath() {
    return std::string(ZELK_BUILD_DIR) + "/sim/zelk_port_sim.so";
}

// Start sets the first four after clearing them all; status, base and fault are only cleared, so a
// value inherited from the shell cannot alter a run. ZELK_SIM_PORT is not listed and is set and
// unset on its own.
inline const char* const kPortSimVariables[] = {
    "ZELK_SIM_PORT_DDS1",   "ZELK_SIM_PORT_DDS2", "ZELK_SIM_PORT_CLOCK1", "ZELK_SIM_PORT_CLOCK2",
    "ZELK_SIM_PORT_STATUS", "ZELK_SIM_PORT_BASE", "ZELK_SIM_PORT_FAULT"};

// Owns the settings and port state it changes and gives them back at the end.
class PortSim {
public:
    // Chip types as the settings name them ("AD9850", ...), clocks in Hz.
    bool Start(const std::string& type1, double clock1, const std::string& type2, double clock2) {
        // Saved before the first change, so a Start that returns false halfway is still undone by
        // the destructor.
        saved_ = core::instrumentSettings();
        savedPortByte_ = engine::sweepAnalysis().PortByte;
        savedCopy_ = engine::sweepControl().PortByteCopy;
        savedDDS_ = engine::parallelPortDDS();
        savedDriverOK_ = engine::identification().LPTDriverOK;
        for (const char* v : kPortSimVariables)
            unsetenv(v);
        setenv("ZELK_SIM_PORT", PortSimPath().c_str(), 1);
        setenv("ZELK_SIM_PORT_DDS1", type1.c_str(), 1);
        setenv("ZELK_SIM_PORT_DDS2", type2.c_str(), 1);
        // std::to_string writes a double in fixed notation with six decimals: 125e6 becomes
        // "125000000.000000", with no exponent to parse.
        setenv("ZELK_SIM_PORT_CLOCK1", std::to_string(clock1).c_str(), 1);
        setenv("ZELK_SIM_PORT_CLOCK2", std::to_string(clock2).c_str(), 1);
        core::InstrumentSettings& s = core::instrumentSettings();
        s.ControlMode = 0;
        s.LPTBaseAddress = 0x378;
        s.DDS1Type = ChipNumber(type1);
        s.DDS2Type = ChipNumber(type2);
        s.DDS1Clock = clock1;
        s.DDS2Clock = clock2;
        s.HWClockFactor = 1;
        s.RF_off = 0;
        engine::parallelPortDDS() = engine::ParallelPortDDSState{};
        // The environment and settings above must be complete before this restart, since the
        // driver is to come up on them.
        engine::ResetPortDriver();
        if (!engine::PortDriverStarted()) return false;
        engine::identification().LPTDriverOK = true;
        // RTLD_NOLOAD yields a handle only if the library is already in the process, so null means
        // the driver did not load this file. The handle shares the driver's instance and its
        // static data, and holds a reference that the destructor gives back.
        handle_ = dlopen(PortSimPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle_) return false;
        reset = Entry<zelk_port_sim_reset_fn>("zelk_port_sim_reset");
        setStatus = Entry<zelk_port_sim_set_status_fn>("zelk_port_sim_set_status");
        refuse = Entry<zelk_port_sim_refuse_fn>("zelk_port_sim_refuse");
        dataWrites = Entry<zelk_port_sim_count_fn>("zelk_port_sim_data_writes");
        controlWrites = Entry<zelk_port_sim_count_fn>("zelk_port_sim_control_writes");
        strobeCount = Entry<zelk_port_sim_count_fn>("zelk_port_sim_strobe_count");
        clearLog = Entry<zelk_port_sim_clear_log_fn>("zelk_port_sim_clear_log");
        reg = Entry<zelk_port_sim_register_fn>("zelk_port_sim_register");
        strobe = Entry<zelk_port_sim_strobe_fn>("zelk_port_sim_strobe");
        chip = Entry<zelk_port_sim_chip_fn>("zelk_port_sim_chip");
        dataLogFn = Entry<zelk_port_sim_data_log_fn>("zelk_port_sim_data_log");
        // dlsym gives null for a missing name; checking once here lets tests call the entries
        // without checks of their own.
        if (!(reset && setStatus && refuse && dataWrites && controlWrites && strobeCount &&
              clearLog && reg && strobe && chip && dataLogFn))
            return false;
        reset();
        return true;
    }

    ~PortSim() {
        engine::ResetPortDriver();
        if (handle_) dlclose(handle_);
        unsetenv("ZELK_SIM_PORT");
        for (const char* v : kPortSimVariables)
            unsetenv(v);
        // Empty when Start never ran, for instance in a skipped test; the default values of the
        // other saved fields must not then overwrite the globals.
        if (saved_) {
            core::instrumentSettings() = *saved_;
            engine::sweepAnalysis().PortByte = savedPortByte_;
            engine::sweepControl().PortByteCopy = savedCopy_;
            engine::parallelPortDDS() = savedDDS_;
            engine::identification().LPTDriverOK = savedDriverOK_;
        }
    }

    // Offers room for 8192 bytes and cuts the vector to the count the entry returns.
    std::vector<uint8_t> DataLog() const {
        std::vector<uint8_t> v(8192);
        v.resize(static_cast<size_t>(dataLogFn(v.data(), static_cast<int>(v.size()))));
        return v;
    }

    // Asks for index -1. A failure is recorded but does not end the test, and the caller then gets
    // a zeroed strobe.
    ZelkPortStrobe LastStrobe() const {
        ZelkPortStrobe s{};
        EXPECT_EQ(strobe(-1, &s), 0) << "no update edge";
        return s;
    }

    ZelkPortChip Chip(int i) const {
        ZelkPortChip c{};
        EXPECT_EQ(chip(i, &c), 0);
        return c;
    }

    // Any name other than the first two, a misspelt one included, counts as AD9951.
    static int ChipNumber(const std::string& name) {
        return name == "AD9850" ? core::AD9850 : name == "AD9851" ? core::AD9851 : core::AD9951;
    }

    zelk_port_sim_reset_fn reset = nullptr;
    zelk_port_sim_set_status_fn setStatus = nullptr;
    zelk_port_sim_refuse_fn refuse = nullptr;
    zelk_port_sim_count_fn dataWrites = nullptr, controlWrites = nullptr, strobeCount = nullptr;
    zelk_port_sim_clear_log_fn clearLog = nullptr;
    zelk_port_sim_register_fn reg = nullptr;
    zelk_port_sim_strobe_fn strobe = nullptr;
    zelk_port_sim_chip_fn chip = nullptr;
    zelk_port_sim_data_log_fn dataLogFn = nullptr;

private:
    // Nothing checks the cast, so Fn must be the type that sim/port_sim.h declares for that name.
    template <class Fn> Fn Entry(const char* name) {
        return reinterpret_cast<Fn>(dlsym(handle_, name));
    }

    void* handle_ = nullptr;
    std::optional<core::InstrumentSettings> saved_;
    int savedPortByte_ = 0, savedCopy_ = 0;
    engine::ParallelPortDDSState savedDDS_;
    bool savedDriverOK_ = false;
};

} // namespace simtest
