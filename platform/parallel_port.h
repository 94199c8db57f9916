#pragma once
// Byte access to the registers of a PC parallel port: the data register at the base address,
// the status register at base + 1 and the control register at base + 2. Values pass
// unchanged, as the processor's port instructions pass them; the lines the port's hardware
// inverts are the callers' business.
//
// Two back ends:
// - Linux ppdev: the base address is matched against the base address the kernel reports for
//   each parport device (/proc/sys/dev/parport/<name>/base-addr), the device /dev/<name> is
//   opened and claimed, and the registers are written and read with PPWDATA, PPRSTATUS,
//   PPWCONTROL and their partners. The user needs write access to the device (group lp).
// - The simulated port: when the environment variable ZELK_SIM_PORT names a library, that
//   library is loaded and every port operation goes to its entries (sim/port_sim.h), so that
//   the program drives a model of the instrument instead of a real port.
//
// Errors carry the system's error number and a text that names the device.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class PortRegister : int { Data = 0, Status = 1, Control = 2 };

// A parport device the kernel reports: its name ("parport0") and base address.
struct ParportDevice {
    std::string Name;
    unsigned Base = 0;
};

// The base address in the text of a "base-addr" file: its first number, decimal, after
// optional blanks; False for anything else or a value beyond 0xFFFF.
bool ParseParportBase(std::string_view text, unsigned& base);

// The devices listed in folder (one sub-folder per device holding the file "base-addr", whose
// first number is the decimal base address), sorted by name. Entries without a readable base
// address are left out.
std::vector<ParportDevice> ListParportDevices(const std::string& folder);

// The name of the device whose base address is base, empty when none has it.
std::string FindParportDevice(const std::string& folder, unsigned base);

// Where the kernel lists its parport devices.
inline constexpr const char* kParportProcFolder = "/proc/sys/dev/parport";

// The entries of a simulated port library (extern "C", names in sim/port_sim.h).
struct SimPortEntries {
    int (*Open)(unsigned base) = nullptr; // 0 or an error number
    void (*Close)() = nullptr;
    int (*Write)(int reg, uint8_t value) = nullptr; // 0 or an error number
    int (*Read)(int reg, uint8_t* value) = nullptr; // 0 or an error number
};

class ParallelPort {
public:
    ParallelPort() = default;
    ~ParallelPort();
    ParallelPort(const ParallelPort&) = delete;
    ParallelPort& operator=(const ParallelPort&) = delete;

    // Opens the port at this base address (closing one opened before). With ZELK_SIM_PORT set
    // the simulated port, else ppdev through the devices of procFolder. False, with Error()
    // and ErrorNumber(), when it cannot.
    bool Open(unsigned base, const std::string& procFolder = kParportProcFolder);
    void Close();

    // The port is open.
    bool Started() const { return started_; }
    unsigned Base() const { return base_; }
    // "/dev/parport0", or the simulated library's file.
    const std::string& DeviceName() const { return device_; }

    // Direct access on or off. Linux has one way to the port, so this only keeps the state
    // that callers switch and query.
    void SetDirectAccess(bool on) { directAccess_ = on; }
    bool DirectAccess() const { return directAccess_; }

    // One register access; false, with Error(), when the port is not started or the system
    // refused the access.
    bool Write(PortRegister reg, uint8_t value);
    bool Read(PortRegister reg, uint8_t& value);

    // The register at an I/O address (base, base + 1, base + 2); any other address fails.
    bool WriteAddress(unsigned address, uint8_t value);
    bool ReadAddress(unsigned address, uint8_t& value);

    const std::string& Error() const { return error_; }
    int ErrorNumber() const { return errorNumber_; }

private:
    bool OpenSimulated(const std::string& library, unsigned base);
    bool OpenPpdev(unsigned base, const std::string& procFolder);
    bool Fail(int err, const std::string& what);

    bool started_ = false;
    bool directAccess_ = false;
    unsigned base_ = 0;
    int fd_ = -1;
    void* library_ = nullptr;
    SimPortEntries sim_;
    std::string device_;
    std::string error_;
    int errorNumber_ = 0;
};

// The program's port.
ParallelPort& parallelPort();

} // namespace platform
