/*
 * Opens a PC parallel port and passes single bytes to and from its registers, through the kernel's
 * ppdev device or through a loaded library that simulates the port. Open closes what was open,
 * picks the back end from the environment, and sets started_ once the whole chain of steps has
 * succeeded. Register accesses then tell the back ends apart by library_: non-null means the
 * simulated entries, null means fd_. Failures go through Fail, which stores number and text; a
 * successful access leaves the stored error as it was.
 */
#include "platform/parallel_port.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

// Digits come out lowest first and go in at the front: 0x378 grows as 8, 78, 378. The do loop also
// runs once for 0, which gives "0" and not an empty text.
std::string Hex(unsigned v) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v != 0);
    return s;
}

std::string SystemText(int err) {
    return std::string(std::strerror(err)) + " (error " + std::to_string(err) + ")";
}

} // namespace

// base is written on success alone, so the caller's value survives a rejected text. "888\t1912\n"
// gives 888, which is 0x378; "0x378" fails because an x follows the first digit.
bool ParseParportBase(std::string_view text, unsigned& base) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    unsigned long v = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        v = v * 10 + static_cast<unsigned long>(text[i] - '0');
        // Checking after each digit keeps v at 65535 or less before the next step, so v * 10 + 9
        // cannot overflow however long the digit run is.
        if (v > 0xFFFF) return false;
    }
    if (digits == 0) return false;
    if (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') return false;
    base = static_cast<unsigned>(v);
    return true;
}

std::vector<ParportDevice> ListParportDevices(const std::string& folder) {
    std::vector<ParportDevice> devices;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return devices;
    for (const std::filesystem::directory_entry& entry : it) {
        std::ifstream in(entry.path() / "base-addr");
        if (!in) continue;
        char buffer[64] = {};
        in.read(buffer, sizeof buffer - 1);
        unsigned base = 0;
        if (!ParseParportBase(std::string_view(buffer, static_cast<size_t>(in.gcount())), base))
            continue;
        devices.push_back({entry.path().filename().string(), base});
    }
    // Directory order is unspecified; sorting makes the result repeatable, and with it the choice
    // FindParportDevice makes when two devices report the same base: the first by name.
    std::sort(devices.begin(), devices.end(),
              [](const ParportDevice& a, const ParportDevice& b) { return a.Name < b.Name; });
    return devices;
}

std::string FindParportDevice(const std::string& folder, unsigned base) {
    for (const ParportDevice& d : ListParportDevices(folder))
        if (d.Base == base) return d.Name;
    return {};
}

ParallelPort::~ParallelPort() {
    Close();
}

bool ParallelPort::Fail(int err, const std::string& what) {
    errorNumber_ = err;
    error_ = what;
    return false;
}

bool ParallelPort::Open(unsigned base, const std::string& procFolder) {
    Close();
    error_.clear();
    errorNumber_ = 0;
    base_ = base;
    const char* sim = std::getenv("ZELK_SIM_PORT");
    // An empty variable counts as unset and selects ppdev.
    if (sim != nullptr && *sim != '\0') return OpenSimulated(sim, base);
    return OpenPpdev(base, procFolder);
}

bool ParallelPort::OpenSimulated(const std::string& library, unsigned base) {
    device_ = library;
    library_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* why = dlerror();
        return Fail(ENOENT, "cannot load the simulated port " + library + ": " +
                                (why != nullptr ? why : "unknown error"));
    }
    sim_.Open = reinterpret_cast<int (*)(unsigned)>(dlsym(library_, "zelk_port_open"));
    sim_.Close = reinterpret_cast<void (*)()>(dlsym(library_, "zelk_port_close"));
    sim_.Write = reinterpret_cast<int (*)(int, uint8_t)>(dlsym(library_, "zelk_port_write"));
    sim_.Read = reinterpret_cast<int (*)(int, uint8_t*)>(dlsym(library_, "zelk_port_read"));
    // All four entries are required, because Write and Read call theirs unchecked. Resetting
    // library_ and sim_ on failure keeps Close from calling into the unloaded library.
    if (!sim_.Open || !sim_.Close || !sim_.Write || !sim_.Read) {
        dlclose(library_);
        library_ = nullptr;
        sim_ = {};
        return Fail(ENOSYS, "the simulated port " + library + " lacks its port entries");
    }
    const int err = sim_.Open(base);
    if (err != 0) {
        dlclose(library_);
        library_ = nullptr;
        sim_ = {};
        return Fail(err, "cannot open the simulated port " + library + " at " + Hex(base) + ": " +
                             SystemText(err));
    }
    started_ = true;
    return true;
}

bool ParallelPort::OpenPpdev(unsigned base, const std::string& procFolder) {
    const std::string name = FindParportDevice(procFolder, base);
    if (name.empty())
        return Fail(ENODEV,
                    "no parallel port with the base address " + Hex(base) + " in " + procFolder);
    device_ = "/dev/" + name;
    const int fd = ::open(device_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved before the text is built and the cleanup calls run, since both may change
        // it.
        const int err = errno;
        return Fail(err, "cannot open " + device_ + ": " + SystemText(err));
    }
    // ppdev grants register access to a descriptor that has claimed the port, so the claim comes
    // before the direction and the first byte.
    if (::ioctl(fd, PPCLAIM) != 0) {
        const int err = errno;
        ::close(fd);
        return Fail(err, "cannot claim " + device_ + ": " + SystemText(err));
    }
    // The data lines drive outputs, whatever the last user of the port left.
    int forward = 0;
    if (::ioctl(fd, PPDATADIR, &forward) != 0) {
        const int err = errno;
        ::ioctl(fd, PPRELEASE);
        ::close(fd);
        return Fail(err,
                    "cannot set the data lines of " + device_ + " to output: " + SystemText(err));
    }
    // fd_ is set after the last step that can fail; the failing paths above undo their own steps,
    // and Close then finds nothing to release.
    fd_ = fd;
    started_ = true;
    return true;
}

// Can be called repeatedly and on a port that was not opened. base_, device_ and the last error
// stay readable afterwards.
void ParallelPort::Close() {
    if (fd_ >= 0) {
        ::ioctl(fd_, PPRELEASE);
        ::close(fd_);
        fd_ = -1;
    }
    if (library_ != nullptr) {
        // The simulated port is closed while its code is still mapped; after dlclose the pointers
        // in sim_ lead nowhere, so they are cleared too.
        if (sim_.Close) sim_.Close();
        dlclose(library_);
        library_ = nullptr;
        sim_ = {};
    }
    started_ = false;
}

bool ParallelPort::Write(PortRegister reg, uint8_t value) {
    if (!started_) return Fail(ENODEV, "the parallel port is not open");
    // The simulated library gets the register as its number 0, 1 or 2 and decides itself about a
    // status write; the refusal below is for ppdev.
    if (library_ != nullptr) {
        const int err = sim_.Write(static_cast<int>(reg), value);
        if (err == 0) return true;
        return Fail(err, "write to " + device_ + " refused: " + SystemText(err));
    }
    unsigned char v = value;
    int request = PPWDATA;
    if (reg == PortRegister::Control)
        request = PPWCONTROL;
    else if (reg == PortRegister::Status)
        return Fail(EINVAL, "the status register of " + device_ + " cannot be written");
    if (::ioctl(fd_, request, &v) == 0) return true;
    const int err = errno;
    return Fail(err, "write to " + device_ + " refused: " + SystemText(err));
}

bool ParallelPort::Read(PortRegister reg, uint8_t& value) {
    if (!started_) return Fail(ENODEV, "the parallel port is not open");
    if (library_ != nullptr) {
        const int err = sim_.Read(static_cast<int>(reg), &value);
        if (err == 0) return true;
        return Fail(err, "read from " + device_ + " refused: " + SystemText(err));
    }
    unsigned char v = 0;
    int request = PPRDATA;
    if (reg == PortRegister::Status)
        request = PPRSTATUS;
    else if (reg == PortRegister::Control)
        request = PPRCONTROL;
    if (::ioctl(fd_, request, &v) != 0) {
        const int err = errno;
        return Fail(err, "read from " + device_ + " refused: " + SystemText(err));
    }
    value = v;
    return true;
}

// With base 0x378, address 0x37A becomes 2, the control register; 0x377 and 0x37B fail with
// EINVAL. The range check keeps the cast within the values of PortRegister.
bool ParallelPort::WriteAddress(unsigned address, uint8_t value) {
    if (address < base_ || address > base_ + 2)
        return Fail(EINVAL, "the I/O address " + Hex(address) + " is no register of the port at " +
                                Hex(base_));
    return Write(static_cast<PortRegister>(address - base_), value);
}

bool ParallelPort::ReadAddress(unsigned address, uint8_t& value) {
    if (address < base_ || address > base_ + 2)
        return Fail(EINVAL, "the I/O address " + Hex(address) + " is no register of the port at " +
                                Hex(base_));
    return Read(static_cast<PortRegister>(address - base_), value);
}

ParallelPort& parallelPort() {
    static ParallelPort port;
    return port;
}

} // namespace platform
