// The simulated instrument behind the libusb 0.1 interface. Loaded in place of the real
// libusb-0.1.so.4 it presents the busses and devices described by the environment (see
// README.md) and answers control transfers as the instrument's firmware would.

#include "engine/libusb_abi.h"
#include "sim/sim_audio_player.h"
#include "sim/sim_control.h"
#include "sim/sim_firmware.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using engine::usb_bus;
using engine::usb_config_descriptor;
using engine::usb_dev_handle;
using engine::usb_device;
using engine::usb_endpoint_descriptor;
using engine::usb_interface;
using engine::usb_interface_descriptor;

// A handle names its device by index and build number, not by pointer, so DeviceOf can tell one
// that outlived its build without touching a destroyed device.
struct engine::usb_dev_handle {
    int generation;
    size_t device;
    bool claimed;
};

namespace sim {
namespace {

// The defaults describe a complete instrument, so an entry of the device list may stop after any
// field. The embedded dev goes to the caller by address and usb_open finds the device by that
// address again; a SimDevice must therefore stay where it was allocated.
struct SimDevice {
    uint16_t vid = 0x16C0;
    uint16_t pid = 0x05DC;
    std::string manufacturer = "www.obdev.at";
    std::string product = "TALVOR-ZELK 3+";
    std::string serial = "0001";
    int devnum = 2;
    std::string bus = "001";
    bool busy = false;      // claimed by another program
    bool noOpen = false;    // usb_open fails: no permission to open the device file
    bool readOnly = false;  // opened read-only (no write permission): every request fails
    bool noStrings = false; // string descriptors cannot be read
    bool noConfig = false;  // no configuration descriptors
    // Set by a successful usb_claim_interface and cleared when the claiming handle is closed;
    // meanwhile a second handle on the same device gets EBUSY.
    bool claimedByUs = false;
    FirmwareState fw;
    usb_device dev{};
};

// A rule "20@2:3" becomes request 20, length 3, nth 2: the second transfer of request 20 reports 3
// bytes. A bare "20" becomes length -1, nth 0, so that request fails each time.
struct FaultRule {
    int request;
    int length; // forced answer length; -1 = the transfer fails
    int nth;    // only the nth transfer of the request (1 = the first); 0 = every one
};

// The whole state behind the C interface, reached through model(). The descriptor members at its
// end point at one another and the busses point into devices, so a Model must not be copied or
// moved.
struct Model {
    bool built = false;
    // Raised by each build; a handle that carries another number is stale.
    int generation = 0;
    std::vector<std::unique_ptr<SimDevice>> devices;
    std::vector<std::unique_ptr<usb_bus>> busses;
    usb_bus* head = nullptr;
    std::vector<FaultRule> faults;
    std::map<int, int> requestCounts; // transfers per bRequest since the model was built
    // ZELK_SIM_MEMORY: the file that keeps the first device's flash and EEPROM.
    std::string memoryFile;
    // Kept in memory whether or not a log file is named; it grows until zelk_sim_clear_log or
    // zelk_sim_reset empties it.
    std::vector<ZelkSimTransfer> log;
    // Owns the handles given out by usb_open until usb_close erases them, so its size shows the
    // handles a caller forgot to close.
    std::vector<std::unique_ptr<usb_dev_handle>> handles;
    std::string logFile;
    // ZELK_SIM_LOG_TIMES=1: each log line ends with the milliseconds since the model was built.
    bool logTimes = false;
    // Also the origin of the time handed to the firmware (NowMs), so the firmware's times and the
    // log's times can be compared directly.
    std::chrono::steady_clock::time_point logStart;
    // usb_strerror returns a pointer into this string, so the text a caller holds lasts only until
    // the next failure or reset.
    std::string lastError = "no error";
    int sweepDevice = -1; // index of the device that received the last sweep header
    // Descriptors shared by all simulated devices: one configuration, one interface, one
    // interrupt-in endpoint, as the instrument's USB stack reports them.
    usb_endpoint_descriptor endpoint{7, 5, 0x81, 0x03, 8, 10, 0, 0, nullptr, 0};
    usb_interface_descriptor altsetting{9, 4, 0, 0, 1, 0, 0, 0, 0, &endpoint, nullptr, 0};
    usb_interface iface{&altsetting, 1};
    usb_config_descriptor config{9, 2, 25, 1, 1, 0, 0x80, 25, &iface, nullptr, 0};
};

Model& model() {
    static Model m;
    return m;
}

// The fallback stands for an unset variable only; one that is set but empty yields an empty
// string, which Build takes as "no devices" for ZELK_SIM_DEVICES.
std::string Env(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string(fallback);
}

// Empty parts are kept because the fields go by position: "a,,b" gives three parts. An empty
// string gives none.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    // getline reports no empty part after a final separator, so it is added here: "a,b," gives
    // "a", "b" and "".
    if (!s.empty() && s.back() == sep) parts.emplace_back();
    return parts;
}

// The whole text must be a number, so "12x" gives the fallback. Base 0 takes the C prefixes:
// "0x10" is 16 and "010" is 8.
int ToInt(const std::string& s, int base, int fallback) {
    // Without this test strtol would stop at once on the terminator and an empty field would count
    // as a valid 0.
    if (s.empty()) return fallback;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, base);
    return end && *end == 0 ? static_cast<int>(v) : fallback;
}

// Parts that do not parse leave their number as it was: "3.15" gives 3 and 15, "3." changes the
// major number only, and text without a dot changes nothing.
void ParseVersion(const std::string& text, int& major, int& minor) {
    const auto dot = text.find('.');
    if (dot == std::string::npos) return;
    major = ToInt(text.substr(0, dot), 10, major);
    minor = ToInt(text.substr(dot + 1), 10, minor);
}

// Firmware settings common to every device, from the environment.
void ConfigureFirmware(FirmwareState& fw, const std::string& product) {
    // Editions before 3 have the small flash and no pre-multiplier.
    if (product.rfind("TALVOR-ZELK 3", 0) != 0) {
        // Has to precede the check of ZELK_SIM_FIRST below, which takes FlashLast as its upper
        // limit.
        fw.FlashLast = 0x1FFF;
        fw.HasPreMult = false;
    }
    ParseVersion(Env("ZELK_SIM_FIRMWARE"), fw.Major, fw.Minor);
    // The current value is the fallback in these lines, so an unset or malformed variable keeps
    // the firmware's own default.
    fw.Features = static_cast<uint8_t>(ToInt(Env("ZELK_SIM_FEATURES"), 0, fw.Features));
    fw.MinTimerMult = static_cast<uint8_t>(ToInt(Env("ZELK_SIM_MINTIMERMULT"), 0, fw.MinTimerMult));
    fw.MaxSegments = static_cast<uint8_t>(ToInt(Env("ZELK_SIM_MAXSEGMENTS"), 0, fw.MaxSegments));
    const std::string clock = Env("ZELK_SIM_CLOCK");
    if (!clock.empty()) fw.Clock = std::strtod(clock.c_str(), nullptr);
    fw.SettingsWord =
        static_cast<uint32_t>(std::strtoul(Env("ZELK_SIM_SETTINGS", "0").c_str(), nullptr, 0));
    fw.RawTemperature =
        static_cast<uint16_t>(ToInt(Env("ZELK_SIM_TEMPERATURE"), 0, fw.RawTemperature));
    fw.Blocked = Env("ZELK_SIM_BLOCKED") == "1";
    const std::string sum = Env("ZELK_SIM_CHECKSUM");
    // Stored only when the variable is set; otherwise the override keeps its initial value, while
    // a given "0" is a real override.
    if (!sum.empty()) fw.ChecksumOverride = std::strtoll(sum.c_str(), nullptr, 0);
    fw.ModStopPolls = ToInt(Env("ZELK_SIM_MODSTOP_POLLS"), 0, fw.ModStopPolls);
    fw.FlashInfoFourBytes = Env("ZELK_SIM_FLASHINFO4") == "1";
    fw.PowerUpByte = static_cast<uint8_t>(ToInt(Env("ZELK_SIM_POWERUP"), 0, fw.PowerUpByte));
    fw.BlockSize = static_cast<uint8_t>(ToInt(Env("ZELK_SIM_BLOCKSIZE"), 0, fw.BlockSize));
    // The boot area ends below the first writable address (at least 2: the marker word).
    const int first = ToInt(Env("ZELK_SIM_FIRST"), 0, fw.FlashFirst);
    // LoadMemory writes the two bytes below FlashFirst. With 2, the lowest value let through,
    // these are bytes 0 and 1; a smaller one would index before the array.
    if (first >= 2 && first <= fw.FlashLast) fw.FlashFirst = static_cast<uint16_t>(first);
    fw.SweepAudioHook = SweepAudioHook;
}

// Fields in order: vendor and product id (hexadecimal), manufacturer, product, serial, device
// number, bus, flags joined by "+". "16C0,05DC,,TALVOR-ZELK 2,0007,5,002,busy+fw=2.8" gives a
// device without a manufacturer string, number 5 on bus 002, with the small flash, claimed
// elsewhere and reporting firmware 2.8.
std::unique_ptr<SimDevice> ParseDevice(const std::string& entry) {
    auto d = std::make_unique<SimDevice>();
    const std::vector<std::string> f = Split(entry, ',');
    if (f.size() > 0) d->vid = static_cast<uint16_t>(ToInt(f[0], 16, d->vid));
    if (f.size() > 1) d->pid = static_cast<uint16_t>(ToInt(f[1], 16, d->pid));
    // Text fields are taken even when empty, which is how an entry asks for a missing string;
    // empty numbers and an empty bus keep their defaults.
    if (f.size() > 2) d->manufacturer = f[2];
    if (f.size() > 3) d->product = f[3];
    if (f.size() > 4) d->serial = f[4];
    if (f.size() > 5) d->devnum = ToInt(f[5], 10, d->devnum);
    if (f.size() > 6 && !f[6].empty()) d->bus = f[6];
    std::string firmware;
    if (f.size() > 7)
        for (const std::string& flag : Split(f[7], '+')) {
            if (flag == "busy") d->busy = true;
            if (flag == "noopen") d->noOpen = true;
            if (flag == "readonly") d->readOnly = true;
            if (flag == "nostrings") d->noStrings = true;
            if (flag == "noconfig") d->noConfig = true;
            // Only remembered here, because ConfigureFirmware below would overwrite the version
            // with that of ZELK_SIM_FIRMWARE.
            if (flag.rfind("fw=", 0) == 0) firmware = flag.substr(3);
        }
    // Needs the product parsed above to choose the flash size. The device's own "fw=" is applied
    // after it and so wins over the common setting.
    ConfigureFirmware(d->fw, d->product);
    ParseVersion(firmware, d->fw.Major, d->fw.Minor);
    return d;
}

// The flag tells a file that cannot be opened from one that is merely empty; both return an empty
// string.
std::string ReadWholeFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = in.is_open();
    return ok ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// The first device's flash and EEPROM: from the memory file when it exists, else the flash
// from the Intel-HEX image of ZELK_SIM_FLASH (the rest $FF), else the built-in pattern.
void LoadMemory(FirmwareState& fw) {
    const Model& m = model();
    bool ok = false;
    if (!m.memoryFile.empty()) {
        const std::string bytes = ReadWholeFile(m.memoryFile, ok);
        // A successful restore ends the search, so ZELK_SIM_FLASH has no effect once the memory
        // file holds valid contents. PowerUp runs only after the restored bytes are in place.
        if (ok && RestoreMemory(fw, bytes)) {
            fw.PowerUp();
            return;
        }
        // A file that does not exist yet is normal on a first run and passes silently; only one
        // that opens but cannot be restored is reported. Either way the flash image is tried next.
        if (ok) std::fprintf(stderr, "zelk sim: %s is not a memory file\n", m.memoryFile.c_str());
    }
    const std::string image = Env("ZELK_SIM_FLASH");
    if (image.empty()) return;
    const std::string text = ReadWholeFile(image, ok);
    // The image is decoded into a separate buffer, so one that turns out to be bad halfway leaves
    // the device's flash untouched.
    std::array<uint8_t, 65536> flash;
    flash.fill(0xFF);
    std::string error = "cannot be read";
    if (!ok || !ReadIntelHex(text, flash, error)) {
        std::fprintf(stderr, "zelk sim: flash image %s: %s\n", image.c_str(), error.c_str());
        return;
    }
    fw.Flash = flash;
    // A blocked firmware stays blocked whatever the image holds.
    if (fw.Blocked) fw.Flash[fw.FlashFirst - 2u] = fw.Flash[fw.FlashFirst - 1u] = 0;
}

// Writes the first device's memory to the memory file (a temporary file renamed over it).
void SaveMemory(const FirmwareState& fw) {
    const Model& m = model();
    if (m.memoryFile.empty()) return;
    // The temporary name lies in the same folder, so the rename stays within one file system and
    // replaces the old file in a single step; a reader finds the old contents or the new ones.
    const std::string temp = m.memoryFile + ".tmp";
    {
        // The enclosing block closes the stream, and with it flushes the buffer, before the
        // rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        const std::string bytes = MemoryFileBytes(fw);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.good()) return;
    }
    std::rename(temp.c_str(), m.memoryFile.c_str());
}

// Turns the environment into devices and linked bus lists. Entry points call it freely since it
// returns at once when the model stands; changed variables take effect only after zelk_sim_reset
// has cleared the built flag.
void Build() {
    Model& m = model();
    if (m.built) return;
    m.built = true;
    ++m.generation;
    // This ends the life of all bus and device pointers a caller obtained from the previous build;
    // they have to be fetched again.
    m.devices.clear();
    m.busses.clear();
    m.head = nullptr;
    m.logFile = Env("ZELK_SIM_LOG");
    m.logTimes = Env("ZELK_SIM_LOG_TIMES") == "1";
    m.logStart = std::chrono::steady_clock::now();

    const std::string devices = Env("ZELK_SIM_DEVICES", "default");
    if (devices != "none" && !devices.empty()) {
        if (devices == "default") {
            auto d = std::make_unique<SimDevice>();
            // ZELK_SIM_PRODUCT and ZELK_SIM_SERIAL apply to this single default device only;
            // entries of a device list carry their own. The product must be set before
            // ConfigureFirmware looks at it.
            d->product = Env("ZELK_SIM_PRODUCT", d->product.c_str());
            d->serial = Env("ZELK_SIM_SERIAL", d->serial.c_str());
            ConfigureFirmware(d->fw, d->product);
            m.devices.push_back(std::move(d));
        } else {
            // Empty entries are dropped, so a trailing semicolon does not add a device made of
            // defaults.
            for (const std::string& entry : Split(devices, ';'))
                if (!entry.empty()) m.devices.push_back(ParseDevice(entry));
        }
    }

    // Fault rules "code[@n]:length" or "code[@n]" (a failing transfer), comma separated;
    // "@n" limits the rule to the nth transfer of the request.
    m.faults.clear();
    // Restarted with the rules, so that "@1" means the first transfer of this build.
    m.requestCounts.clear();
    for (const std::string& rule : Split(Env("ZELK_SIM_FAULTS"), ',')) {
        if (rule.empty()) continue;
        const auto colon = rule.find(':');
        // Without a colon the position is npos and substr takes the whole rule; the same holds for
        // the code when there is no "@".
        const std::string head = rule.substr(0, colon);
        const auto at = head.find('@');
        const int code = ToInt(head.substr(0, at), 10, -1);
        const int nth = at == std::string::npos ? 0 : ToInt(head.substr(at + 1), 10, -1);
        const int length = colon == std::string::npos ? -1 : ToInt(rule.substr(colon + 1), 10, -1);
        // A malformed code or count becomes -1 and drops the rule. A malformed length also becomes
        // -1 but keeps it, as a failing transfer.
        if (code >= 0 && nth >= 0) m.faults.push_back({code, length, nth});
    }
    // Has to be set before the loop below, where LoadMemory reads it.
    m.memoryFile = Env("ZELK_SIM_MEMORY");

    // Busses in order of first appearance, devices in the order given.
    for (auto& d : m.devices) {
        // Initialise goes first, so that the loaded flash and EEPROM land on top of its contents
        // and are not overwritten by them.
        d->fw.Initialise(d->serial);
        if (d == m.devices.front()) LoadMemory(d->fw);
        usb_bus* bus = nullptr;
        // Busses are matched by name, so entries that share a bus need not stand next to each
        // other in the list.
        for (auto& b : m.busses)
            if (d->bus == b->dirname) bus = b.get();
        if (!bus) {
            auto b = std::make_unique<usb_bus>();
            // Leaves all links null; the code below sets only those that have a neighbour.
            std::memset(b.get(), 0, sizeof(usb_bus));
            std::snprintf(b->dirname, sizeof b->dirname, "%s", d->bus.c_str());
            b->location = static_cast<uint32_t>(m.busses.size() + 1);
            if (!m.busses.empty()) {
                // The raw links stay valid while the vector grows, because it moves the owning
                // pointers and not the busses themselves.
                m.busses.back()->next = b.get();
                b->prev = m.busses.back().get();
            }
            bus = b.get();
            m.busses.push_back(std::move(b));
        }
        usb_device& u = d->dev;
        // Device number 2 becomes "002", the last part of the path in usb_open's error text.
        std::snprintf(u.filename, sizeof u.filename, "%03d", d->devnum);
        u.bus = bus;
        u.devnum = static_cast<uint8_t>(d->devnum);
        // An empty string gets index 0, by which USB says that there is none; the others get the
        // indexes StringDescriptor answers to. Under "noconfig" the count is 0 and the config
        // pointer below is null, so the two agree.
        u.descriptor = {18,
                        1,
                        0x0110,
                        0xFF,
                        0,
                        0,
                        8,
                        d->vid,
                        d->pid,
                        0x0100,
                        static_cast<uint8_t>(d->manufacturer.empty() ? 0 : 1),
                        static_cast<uint8_t>(d->product.empty() ? 0 : 2),
                        static_cast<uint8_t>(d->serial.empty() ? 0 : 3),
                        static_cast<uint8_t>(d->noConfig ? 0 : 1)};
        // The devices share this one descriptor, so a change made through one of them would show
        // in all.
        u.config = d->noConfig ? nullptr : &m.config;
        if (!bus->devices) {
            bus->devices = &u;
        } else {
            // Appended at the tail, so a bus lists its devices in the order of the environment.
            usb_device* last = bus->devices;
            while (last->next)
                last = last->next;
            last->next = &u;
            u.prev = last;
        }
    }
    m.head = m.busses.empty() ? nullptr : m.busses.front().get();
}

// The device of a handle; a handle that is not open (closed, or from before a reset) has none.
SimDevice* DeviceOf(usb_dev_handle* h) {
    Model& m = model();
    for (const auto& open : m.handles) {
        // The pointer is compared before it is dereferenced, so a handle already closed is looked
        // up without reading its freed memory.
        if (open.get() != h) continue;
        if (h->generation != m.generation || h->device >= m.devices.size()) return nullptr;
        return m.devices[h->device].get();
    }
    return nullptr;
}

// As libusb 0.1: the error text for usb_strerror, errno set, the negated number returned.
int Fail(int err, const std::string& text) {
    // The text is stored before errno is set, since the string assignment may allocate and disturb
    // errno.
    model().lastError = text;
    errno = err;
    return -err;
}

// The string descriptor with the given index: 0 the language list, 1 to 3 the strings.
std::vector<uint8_t> StringDescriptor(const SimDevice& d, int index) {
    // The length byte is a placeholder, filled in once the size is known; 3 is the USB type of a
    // string descriptor.
    std::vector<uint8_t> out{0, 3};
    if (index == 0) {
        // Language 0x0409, US English, low byte first.
        out.push_back(0x09);
        out.push_back(0x04);
    } else {
        // Indexes other than 1 and 2 fall through to the serial number.
        const std::string& s = index == 1 ? d.manufacturer : index == 2 ? d.product : d.serial;
        // UTF-8 to UTF-16LE (the basic plane is all the instrument knows).
        for (size_t i = 0; i < s.size();) {
            unsigned c = static_cast<unsigned char>(s[i]);
            // The lead byte tells how many bytes follow and which of its bits count. For C3 A9 one
            // byte follows: C3 keeps 03, then 03 shifted by six with 29 added gives E9, stored as
            // E9 00.
            int extra = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            if (extra) c &= extra == 2 ? 0x0F : 0x1F;
            ++i;
            // The size check ends a sequence that the text cuts short, so the loop does not read
            // past the string.
            for (; extra > 0 && i < s.size(); --extra, ++i)
                c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
            out.push_back(static_cast<uint8_t>(c));
            out.push_back(static_cast<uint8_t>(c >> 8));
        }
    }
    // The length counts this header and two bytes per character: "TALVOR-ZELK 3+" has 14
    // characters and gives 30. The field is one byte wide, hence the limit of 255.
    out[0] = static_cast<uint8_t>(std::min<size_t>(out.size(), 255));
    return out;
}

void Record(const ZelkSimTransfer& t) {
    Model& m = model();
    m.log.push_back(t);
    if (m.logFile.empty()) return;
    // Opened for appending and closed again for each transfer, so the file can be read while the
    // program runs, and a reset adds to it instead of starting over.
    if (std::FILE* f = std::fopen(m.logFile.c_str(), "ab")) {
        std::fprintf(f,
                     "dev=%d type=%02X req=%d value=%d index=%d size=%d result=%d data=", t.devnum,
                     t.requesttype, t.request, t.value, t.index, t.size, t.result);
        // Prints the bytes kept in the record, which can be fewer than size or result says when
        // the transfer exceeds its data array.
        for (int i = 0; i < t.datalen; ++i)
            std::fprintf(f, "%02X", t.data[i]);
        if (m.logTimes)
            std::fprintf(f, " ms=%.1f",
                         std::chrono::duration<double, std::milli>(
                             std::chrono::steady_clock::now() - m.logStart)
                             .count());
        std::fprintf(f, "\n");
        std::fclose(f);
    }
}

} // namespace
} // namespace sim

using namespace sim;

extern "C" {

__attribute__((visibility("default"))) void usb_init(void) {
    Build();
}

__attribute__((visibility("default"))) int usb_find_busses(void) {
    // Returns the total at each call, not the changes since the last one, so a second call does
    // not return 0.
    Build();
    return static_cast<int>(model().busses.size());
}

__attribute__((visibility("default"))) int usb_find_devices(void) {
    Build();
    return static_cast<int>(model().devices.size());
}

__attribute__((visibility("default"))) usb_bus* usb_get_busses(void) {
    Build();
    return model().head;
}

__attribute__((visibility("default"))) usb_dev_handle* usb_open(usb_device* dev) {
    Model& m = model();
    Build();
    for (size_t i = 0; i < m.devices.size(); ++i) {
        // The device is recognised by address, so dev has to come from the lists of the current
        // build; a copy of the structure ends in ENODEV.
        if (&m.devices[i]->dev != dev) continue;
        // This device is listed but cannot be opened. A read-only one does open, and fails only
        // when it is claimed or asked something.
        if (m.devices[i]->noOpen) {
            Fail(EACCES, "failed to open /dev/bus/usb/" + m.devices[i]->bus + "/" + dev->filename +
                             ": Permission denied");
            return nullptr;
        }
        // Opening is not exclusive: several handles may refer to one device, and only claiming
        // tells them apart.
        m.handles.push_back(
            std::make_unique<usb_dev_handle>(usb_dev_handle{m.generation, i, false}));
        return m.handles.back().get();
    }
    Fail(ENODEV, "could not open device: No such device");
    return nullptr;
}

__attribute__((visibility("default"))) int usb_close(usb_dev_handle* h) {
    Model& m = model();
    for (auto it = m.handles.begin(); it != m.handles.end(); ++it) {
        if (it->get() != h) continue;
        // Only the handle that holds the claim gives it up. This has to happen before the erase,
        // because DeviceOf searches the same list and the handle is destroyed with its entry.
        if (SimDevice* d = DeviceOf(h); d && h->claimed) d->claimedByUs = false;
        m.handles.erase(it);
        return 0;
    }
    return Fail(EINVAL, "invalid handle");
}

__attribute__((visibility("default"))) int usb_claim_interface(usb_dev_handle* h, int interface) {
    SimDevice* d = DeviceOf(h);
    if (!d) return Fail(ENODEV, "could not claim interface: No such device");
    if (interface != 0) return Fail(EINVAL, "could not claim interface: Invalid argument");
    if (d->readOnly) return Fail(EPERM, "could not claim interface 0: Operation not permitted");
    // Claiming again through the handle that already holds the claim succeeds.
    if (d->busy || (d->claimedByUs && !h->claimed))
        return Fail(EBUSY, "could not claim interface 0: Device or resource busy");
    d->claimedByUs = true;
    h->claimed = true;
    return 0;
}

// Finds the device, lets the firmware or the descriptor code fill a local buffer, applies the
// fault rules to the result, then copies the answer out. Refused and failed transfers are recorded
// too, so the log shows what the caller attempted.
__attribute__((visibility("default"))) int usb_control_msg(usb_dev_handle* h, int requesttype,
                                                           int request, int value, int index,
                                                           char* bytes, int size, int timeout) {
    (void)timeout;
    Model& m = model();
    SimDevice* d = DeviceOf(h);
    ZelkSimTransfer t{};
    t.devnum = d ? d->devnum : -1;
    t.requesttype = requesttype;
    t.request = request;
    t.value = value;
    t.index = index;
    t.size = size;
    const bool in = (requesttype & 0x80) != 0;
    // Sent bytes are recorded up front, so they appear in the log even when the transfer fails;
    // received ones are recorded after the answer is known.
    if (!in && bytes && size > 0) {
        t.datalen = std::min<int>(size, static_cast<int>(sizeof t.data));
        std::memcpy(t.data, bytes, static_cast<size_t>(t.datalen));
    }
    int result;
    if (!d) {
        result = Fail(ENODEV, "error sending control message: No such device");
    } else if (d->readOnly) {
        // The device file was opened read-only: the kernel refuses every request on it.
        result = Fail(EPERM, "error sending control message: Operation not permitted");
    } else if (size < 0 || (size > 0 && !bytes)) {
        result = Fail(EINVAL, "error sending control message: Invalid argument");
    } else {
        // Zeroed, so a fault rule that lengthens the answer delivers zeros beyond what was
        // written. The firmware works on this buffer and the caller's is written only at the end.
        uint8_t answer[4096] = {};
        const int n = std::min(size, static_cast<int>(sizeof answer));
        if (!in && n > 0) std::memcpy(answer, bytes, static_cast<size_t>(n));
        // Bits 5 and 6 hold the request type and 0x40 means vendor; 0x40 (out) and 0xC0 (in) both
        // pass, while 0x80, a standard request, does not.
        if ((requesttype & 0x60) == 0x40) {
            // Set before each request, so the firmware sees the time of this transfer.
            d->fw.NowMs = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - m.logStart)
                              .count();
            result = HandleVendorRequest(d->fw, in, request, value, index, answer, n);
            // What the instrument keeps across power cycles changed.
            const bool stored =
                (!in && request == 238) || (in && (request == 20 || request == 248));
            // The memory file belongs to the first device alone. It is written before the fault
            // rules run, so a transfer they turn into a failure has still changed the stored
            // memory.
            if (stored && result >= 0 && d == m.devices.front().get()) SaveMemory(d->fw);
            // The zelk_sim_sweep functions report on the device noted here, the last one to be
            // sent a header.
            if (!in && request == 64)
                for (size_t i = 0; i < m.devices.size(); ++i)
                    if (m.devices[i].get() == d) m.sweepDevice = static_cast<int>(i);
        } else if (requesttype == 0x80 && request == 6 && (value >> 8) == 3) {
            if (d->noStrings) {
                result = Fail(EPIPE, "error sending control message: Broken pipe");
            } else {
                // The low byte selects the string: value 0x0302 asks for string 2, the product.
                const std::vector<uint8_t> s = StringDescriptor(*d, value & 0xFF);
                // A caller may ask for 2 bytes first and read the full length from the first of
                // them.
                result = std::min(n, static_cast<int>(s.size()));
                std::memcpy(answer, s.data(), static_cast<size_t>(result));
            }
        } else {
            result = Fail(EPIPE, "error sending control message: Broken pipe");
        }
        // Counted before the comparison, so the first transfer is number 1. Transfers refused
        // above, on a closed handle or a read-only device, are not counted and meet no rule.
        const int nth = ++m.requestCounts[request];
        // The firmware has already acted here, so a rule alters only what the caller sees.
        // Matching rules apply in order, and a later length does not revive a failed transfer.
        // With size 8, a forced length of 4 returns 4 and one of 20 returns 8.
        for (const FaultRule& f : m.faults) {
            if (f.request != request || (f.nth != 0 && f.nth != nth)) continue;
            if (f.length < 0) {
                result = Fail(EIO, "error sending control message: Input/output error");
            } else if (result >= 0) {
                // A forced answer length: the firmware's answer padded with zeros or cut.
                result = std::min(f.length, n);
            }
        }
        // Only the reported bytes are copied; the rest of the caller's buffer keeps its contents,
        // and an out request leaves it alone entirely.
        if (in && result > 0) {
            std::memcpy(bytes, answer, static_cast<size_t>(result));
            t.datalen = std::min<int>(result, static_cast<int>(sizeof t.data));
            std::memcpy(t.data, answer, static_cast<size_t>(t.datalen));
        }
    }
    t.result = result;
    Record(t);
    return result;
}

// Answers straight from the descriptor without usb_control_msg, so these reads do not appear in
// the transfer log, are not counted and meet no fault rules.
__attribute__((visibility("default"))) int usb_get_string_simple(usb_dev_handle* h, int index,
                                                                 char* buf, size_t buflen) {
    SimDevice* d = DeviceOf(h);
    if (!d) return Fail(ENODEV, "could not get string: No such device");
    if (d->readOnly) return Fail(EPERM, "error sending control message: Operation not permitted");
    if (d->noStrings) return Fail(EPIPE, "error sending control message: Broken pipe");
    if (!buf || buflen == 0) return Fail(EINVAL, "invalid argument");
    const std::vector<uint8_t> s = StringDescriptor(*d, index);
    size_t n = 0;
    // Skips the two header bytes and keeps room for the terminator: a buffer of 4 receives at most
    // 3 characters. Characters above 0xFF become "?"; those up to it are passed as one byte.
    for (size_t i = 2; i + 1 < s.size() && n + 1 < buflen; i += 2)
        buf[n++] = s[i + 1] ? '?' : static_cast<char>(s[i]);
    buf[n] = 0;
    return static_cast<int>(n);
}

__attribute__((visibility("default"))) char* usb_strerror(void) {
    return model().lastError.data();
}

// Leaves the model, its log and open handles as they are; zelk_sim_reset is what starts afresh.
__attribute__((visibility("default"))) void usb_shutdown(void) {}

// Reads the environment anew and replaces the devices, much like a power cycle: flash and EEPROM
// survive only through the memory file.
__attribute__((visibility("default"))) void zelk_sim_reset(void) {
    // Comes first, while the devices of the old build still exist.
    StopSweepAudio();
    Model& m = model();
    m.built = false;
    m.log.clear();
    // Handles from before the reset now get ENODEV, and closing one returns EINVAL.
    m.handles.clear();
    m.lastError = "no error";
    m.sweepDevice = -1;
    Build();
}

__attribute__((visibility("default"))) int zelk_sim_transfer_count(void) {
    return static_cast<int>(model().log.size());
}

// Index 0 is the oldest transfer since the log was last emptied.
__attribute__((visibility("default"))) int zelk_sim_get_transfer(int i, ZelkSimTransfer* out) {
    const Model& m = model();
    if (i < 0 || static_cast<size_t>(i) >= m.log.size() || !out) return -1;
    *out = m.log[static_cast<size_t>(i)];
    return 0;
}

// Null until some device has received a sweep header since the last reset.
static const sim::SimDevice* SweepDevice() {
    const Model& m = model();
    if (m.sweepDevice < 0 || static_cast<size_t>(m.sweepDevice) >= m.devices.size()) return nullptr;
    return m.devices[static_cast<size_t>(m.sweepDevice)].get();
}

// Returns -1 when no header was sent as well as when the stored one cannot be decoded.
__attribute__((visibility("default"))) int zelk_sim_sweep_header(ZelkSimSweepHeader* out) {
    const SimDevice* d = SweepDevice();
    DecodedHeader h;
    if (!d || !out || !DecodeHeader(d->fw.Sweep.Header, h)) return -1;
    *out = {d->devnum,      h.PeriodsPerPoint,  h.SegmentGap,
            h.SegmentCount, h.TimingCode,       h.LeadIn,
            h.LogSweep,     d->fw.Sweep.Starts, d->fw.Sweep.StartParameter};
    return 0;
}

__attribute__((visibility("default"))) int zelk_sim_sweep_segment_count(void) {
    const SimDevice* d = SweepDevice();
    return d ? static_cast<int>(d->fw.Sweep.Segments.size()) : 0;
}

__attribute__((visibility("default"))) int zelk_sim_sweep_segment(int i, ZelkSimSegment* out) {
    const SimDevice* d = SweepDevice();
    if (!d || !out || i < 0 || static_cast<size_t>(i) >= d->fw.Sweep.Segments.size()) return -1;
    // One index serves three parallel lists: the segment's raw bytes, the index it was sent with
    // and whether it is logarithmic.
    const size_t k = static_cast<size_t>(i);
    DecodedSegment s;
    if (!DecodeSegment(d->fw.Sweep.Segments[k], d->fw.Sweep.SegmentIndexes[k],
                       d->fw.Sweep.SegmentLog[k] == 1, s))
        return -1;
    *out = {s.Index,        s.Logarithmic ? 1 : 0, s.Count,    s.RFMult, s.LOMult,
            s.PreMultIndex, s.StartWord,           s.StepWord, s.Start,  s.Ratio};
    return 0;
}

// Decodes the whole sweep to count it; a sweep that cannot be decoded gives 0, like an absent one.
__attribute__((visibility("default"))) int zelk_sim_sweep_point_count(void) {
    const SimDevice* d = SweepDevice();
    std::vector<DecodedPoint> points;
    if (!d || !DecodeSweepPoints(d->fw, points)) return 0;
    return static_cast<int>(points.size());
}

// Each call decodes the complete sweep again, so a loop over many points is better served by
// zelk_sim_sweep_points.
__attribute__((visibility("default"))) int zelk_sim_sweep_point(int i, ZelkSimPoint* out) {
    const SimDevice* d = SweepDevice();
    std::vector<DecodedPoint> points;
    if (!d || !out || !DecodeSweepPoints(d->fw, points) || i < 0 ||
        static_cast<size_t>(i) >= points.size())
        return -1;
    *out = {points[static_cast<size_t>(i)].Normalised, points[static_cast<size_t>(i)].TimeMs};
    return 0;
}

// Returns the full number of points whatever max is: with 201 points and max 100, it writes 100
// and returns 201. A null out just asks for the number.
__attribute__((visibility("default"))) int zelk_sim_sweep_points(ZelkSimPoint* out, int max) {
    const SimDevice* d = SweepDevice();
    std::vector<DecodedPoint> points;
    if (!d || !DecodeSweepPoints(d->fw, points)) return 0;
    // A negative max is raised to 0 first; converted directly to size_t it would become a huge
    // limit.
    for (size_t i = 0; out && i < points.size() && i < static_cast<size_t>(std::max(max, 0)); ++i)
        out[i] = {points[i].Normalised, points[i].TimeMs};
    return static_cast<int>(points.size());
}

// Builds the model when needed, so the flash, EEPROM and generator queries work before any usb
// call.
static sim::SimDevice* FirstDevice() {
    Build();
    Model& m = model();
    return m.devices.empty() ? nullptr : m.devices.front().get();
}

__attribute__((visibility("default"))) int zelk_sim_write_flash_hex(const char* path, int from,
                                                                    int to) {
    const SimDevice* d = FirstDevice();
    if (!d || !path) return -1;
    // A negative bound selects the end of the range: address 0 for from, the device's last flash
    // address for to.
    if (from < 0) from = 0;
    if (to < 0) to = d->fw.FlashLast;
    const std::string text = IntelHexText(d->fw.Flash, from, to);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return -1;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The file is closed even after a short write, and a failing close counts as an error because
    // buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok ? 0 : -1;
}

__attribute__((visibility("default"))) int zelk_sim_read_flash(uint8_t* out, int from, int count) {
    const SimDevice* d = FirstDevice();
    // All or nothing: from 65530 a count of 6 is read and 7 is refused. The EEPROM function below
    // shortens the count instead.
    if (!d || !out || from < 0 || count < 0 || from + count > 65536) return -1;
    std::memcpy(out, d->fw.Flash.data() + from, static_cast<size_t>(count));
    return count;
}

__attribute__((visibility("default"))) int zelk_sim_read_eeprom(uint8_t* out, int count) {
    const SimDevice* d = FirstDevice();
    if (!d || !out || count < 0) return -1;
    const int n = std::min(count, static_cast<int>(d->fw.EEPROM.size()));
    std::memcpy(out, d->fw.EEPROM.data(), static_cast<size_t>(n));
    return n;
}

// The caller supplies the clock in Hz for the frequencies; the firmware's own Clock setting is not
// used.
__attribute__((visibility("default"))) int zelk_sim_generator(ZelkSimGenerator* out, double clock) {
    const SimDevice* d = FirstDevice();
    if (!d || !out) return -1;
    const FirmwareState& fw = d->fw;
    *out = ZelkSimGenerator{};
    out->modulationMode = fw.ModulationMode;
    for (int i = 0; i < FirmwareState::kModRequests; ++i) {
        out->modValue[i] = fw.ModValue[static_cast<size_t>(i)];
        out->modIndex[i] = fw.ModIndex[static_cast<size_t>(i)];
    }
    out->switchbox2 = fw.Switchbox2;
    out->txLevel = fw.TxLevel;
    out->loLevel = fw.LoLevel;
    // The words count only while the fixed generator is the source; otherwise both are reported as
    // 0, and so are the frequencies computed from them.
    const bool fixed = fw.Source == FirmwareState::DDSSource::Fixed;
    out->txWord = fixed ? fw.Fixed.TuningWord : 0;
    out->loWord = fixed ? fw.LoWord : 0;
    out->txMult = fw.Fixed.ClockMult;
    out->loMult = fw.FixedLOMult;
    out->preMultIndex = fw.PreMultIndex;
    out->preMultOn = fw.PreMultOn;
    const double pre = PreMultFactorOf(fw, fw.PreMultIndex);
    // Output is word / 2^32 of the multiplied clock. Word 0x40000000 is a quarter, so with
    // multiplier 20, a 10 MHz clock and a pre-multiplier factor of 1 it gives 50 MHz.
    out->txFreq = out->txWord * static_cast<double>(out->txMult) * clock * pre / 4294967296.0;
    out->loFreq = out->loWord * static_cast<double>(out->loMult) * clock * pre / 4294967296.0;
    return 0;
}

__attribute__((visibility("default"))) void zelk_sim_clear_log(void) {
    // Empties the list in memory only; the log file and the counts behind the "@n" fault rules
    // carry on.
    model().log.clear();
}

__attribute__((visibility("default"))) int zelk_sim_open_handles(void) {
    return static_cast<int>(model().handles.size());
}

} // extern "C"
