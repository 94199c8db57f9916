/*
 * Brings the instrument interface up and reports how that went. InitInterface clears the feature
 * flags, opens and claims the USB device, reads the blocked marker and lets ReadInstrument fill
 * the shared identification state and the instrument settings. After that it compares the version
 * with the release tables and picks the status text. The order matters: the claim comes before any
 * read, and the version is known before the requests that early firmware does not answer.
 */
#include "engine/usb_identification.h"

#include "core/debug_log.h"
#include "core/instrument_routines.h"
#include "core/instrument_settings.h"
#include "core/prompt.h"
#include "engine/libusb_binding.h"
#include "engine/parallel_port_dds.h"
#include "engine/usb_requests.h"
#include "engine/usb_settings.h"

#include <algorithm>
#include <array>

namespace engine {

namespace {

// Both tables must stay ascending and start with 0, because IsFirmwareOutdated takes the last
// entry as the newest release and index 0 as its starting point. They also need equal lengths,
// since one reference is bound to either of them.
constexpr std::array<int, 5> kReleases4 = {0, 3, 5, 7, 15};
constexpr std::array<int, 5> kReleases5 = {0, 11, 15, 21, 22};

struct ReleasedChecksum {
    int minor;
    uint32_t sum;
};
// A minor that is absent here gives -1 in ReleasedFirmwareChecksum, which switches the comparison
// off for that version.
constexpr ReleasedChecksum kChecksums5[] = {
    {17, 0x0066D4B3}, {18, 0x006685DF}, {19, 0x00667DFC}, {20, 0x0065E6E5}, {22, 0x006566FC}};

void Trace(int level, std::string_view line) {
    if (core::debugLog().DebugLevel >= level) core::DebugLog(line);
}

// Firmware that knows none of the requests after the version.
bool IsEarlyFirmware5(FirmwareVersionNumber v) {
    return v.Major == 5 && (v.Minor == 0 || v.Minor == 11 || v.Minor == 15 || v.Minor == 21);
}

// Needs an open device and flags already cleared by InitInterface, because the early returns leave
// everything they skip as it was.
void ReadInstrument(core::InstrumentSettings& s, InterfaceWindow& window) {
    IdentificationState& id = identification();
    id.PreviousInstrumentKind = s.InstrumentKind;
    // This product name caps the kind at 2, so a stored 3 becomes 2 while a 1 stays 1. The next
    // test is a prefix match that sets 3 whatever was stored.
    if (s.ZELK_ID == kZelkProduct) s.InstrumentKind = std::min(2, s.InstrumentKind);
    if (s.ZELK_ID.rfind("TALVOR-ZELK 3", 0) == 0) s.InstrumentKind = 3;

    uint16_t address = 0;
    uint8_t extra = 0;
    if (GetUSBSerialAddress(address, extra)) instrumentReads().SerialAddress = address;
    GetUSBFirmwareVersion(id.FirmwareVersion);

    // Starting values for a first run without complete settings. A clock stored in the instrument
    // can still replace them further down.
    if (window.FirstFormCreate() && !s.IniComplete && s.InstrumentKind == 3) {
        s.DDS1Clock = s.DDS2Clock = 12000000.0;
        s.LeftChannel = true;
    }
    // For these versions the feature flags keep the cleared state from InitInterface, and the
    // clock, settings word and timer multiplier are not requested.
    if (IsEarlyFirmware5(id.FirmwareVersion)) return;

    if (!window.SweepButtonDown()) {
        const int64_t sum = GetUSBChecksum();
        // Either side can be -1, for a failed read or a version without a recorded sum, and the
        // warning needs both to be known.
        const int64_t released = ReleasedFirmwareChecksum(id.FirmwareVersion);
        if (sum != -1 && released != -1 && sum != released)
            core::ShowMessage("WARNING: ZELK flash checksum error!\rCheck your firmware!");
    }

    // A set feature bit means the feature is absent.
    const uint8_t features = GetUSBCapabilities();
    // With features = 10 (2 + 8) the power levels and the temperature sensor are absent while the
    // other tested features are present. A failed read gives 255, so every feature counts as
    // absent and the function returns at the test of bit 1.
    SetPowerLevelsAvailable((features & 2) == 0, window);
    id.AutoPreMultAvailable = (features & 4) == 0;
    id.TemperatureSensorAvailable = (features & 8) == 0;
    id.ModulationAvailable = (features & 16) == 0;
    // A stored mode that the firmware cannot run falls back to 0, here and for mode 3 below.
    if (!id.ModulationAvailable) s.ModMode = 0;
    id.ModMode3Available = (features & 32) == 0;
    if (!id.ModMode3Available && s.ModMode == 3) s.ModMode = 0;
    if (id.TemperatureSensorAvailable) GetUSBTemperatureOffset();
    if (features & 1) return;

    id.ClockCalSupported = true;
    // Kind 3 without PreMultOn and with a clock factor of at most 1 keeps its configured clocks.
    // In the other cases both clocks take the stored value, provided the read accepts it.
    if (!(s.InstrumentKind == 3 && !s.PreMultOn && s.HWClockFactor <= 1.0)) {
        double clock = 0;
        if (GetUSBClockFrequency(clock)) s.DDS2Clock = s.DDS1Clock = clock;
    }
    uint32_t word = 0;
    // The low five bits are switches and the upper half is the delay. For 0x00640009, bits 1 and 8
    // turn on TestSetAvailable and ControlS11S21, the other three are off, and TestSetDelay
    // becomes 0x64 = 100.
    if (ReadUSBSettingsWord(word)) {
        id.InstrumentSettingsWord = word;
        if (s.ZELK_Mode != 2) {
            s.TestSetAvailable = (word & 1) != 0;
            s.TestSetAuto = (word & 2) != 0;
            s.ControlTestSet = (word & 4) != 0;
            core::SetTestSetPortBytes(s);
        }
        s.ControlS11S21 = (word & 8) != 0;
        // The path bits follow the polarity just read, or reflection and transmission swap.
        core::SetPathControlBits(s.ZELK_Mode, s.ControlS11S21);
        s.LeftChannel = (word & 16) != 0;
        s.TestSetDelay = static_cast<int>(word >> 16);
    }
    const uint8_t minMult = GetUSBMinTimerMult();
    // 255 is what the read returns on failure, so 30 takes its place.
    s.USB_MinTimermult = minMult < 255 ? minMult : 30;
}

} // namespace

IdentificationState& identification() {
    static IdentificationState state;
    return state;
}

// InitInterface calls this with false before opening, which hides the menu and sends nothing.
// ReadInstrument calls it again with the answer of the instrument, and only then can levels go
// out.
void SetPowerLevelsAvailable(bool available, InterfaceWindow& window) {
    identification().PowerLevelsAvailable = available;
    window.SetPowerLevelsMenuVisible(available);
    if (available) SetUSBDDSLevels();
}

UsbIdentity StoredUsbIdentity() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    return {s.USBDEV_WEB, s.ZELK_ID, s.ZELK_Serial, s.ZELK_NO};
}

void StoreUsbIdentity(const UsbIdentity& identity) {
    core::InstrumentSettings& s = core::instrumentSettings();
    s.USBDEV_WEB = identity.USBDEV_WEB;
    s.ZELK_ID = identity.ZELK_ID;
    s.ZELK_Serial = identity.ZELK_Serial;
    s.ZELK_NO = identity.ZELK_NO;
}

// The scan works on a copy, so a search without a result leaves the stored identity alone. The
// status text is shown in both cases.
bool Find_USB_Devices(InterfaceWindow& window) {
    UsbIdentity identity = StoredUsbIdentity();
    std::string status;
    const bool found = Find_USB_Devices(identity, &status);
    if (found) StoreUsbIdentity(identity);
    if (!status.empty()) window.ShowStatus(status);
    return found;
}

// Kinds 2 and 3 accept only their own major version, other kinds are judged by the version alone.
// When the result is false, next is written only for major 6.
bool IsFirmwareOutdated(FirmwareVersionNumber version, int instrumentKind,
                        FirmwareVersionNumber& next) {
    const int major = version.Major;
    if (instrumentKind == 2 && major != 4) return false;
    if (instrumentKind == 3 && major != 5) return false;
    if (major == 6) {
        next = version;
        return false;
    }
    if (major != 4 && major != 5) return false;
    const auto& releases = major == 4 ? kReleases4 : kReleases5;
    // This exit also keeps highest + 1 inside the table in the last step.
    if (version.Minor >= releases.back()) return false;
    // The first release above the highest release not greater than the minor.
    size_t highest = 0;
    for (size_t i = 0; i < releases.size(); ++i)
        if (releases[i] <= version.Minor) highest = i;
    // For 5.17 the loop stops at 15 (index 2), so next is 5.21.
    next = {major, releases[highest + 1]};
    return true;
}

// The 64-bit result leaves room for -1 beside every unsigned 32-bit sum.
int64_t ReleasedFirmwareChecksum(FirmwareVersionNumber version) {
    if (version.Major != 5) return -1;
    for (const ReleasedChecksum& c : kChecksums5)
        if (c.minor == version.Minor) return c.sum;
    return -1;
}

std::string LockConflictText(const UsbIdentity& identity) {
    return "Selected ZELK:\r\n" + identity.ZELK_ID + ",  serial = \"" + identity.ZELK_Serial +
           "\",  USB port ID = " + std::to_string(identity.ZELK_NO) +
           "\r\n\r\nThis ZELK is currently in use by another program.\r\nSelect a different ZELK!";
}

std::string OutdatedFirmwareText(FirmwareVersionNumber version) {
    return "Your firmware version  v" + std::to_string(version.Major) + "." +
           std::to_string(version.Minor) +
           "  is outdated.\r\n\r\nIt is strongly recommended to upgrade your firmware.\r\n\n\r"
           "Would you like to launch the Firmware Upgrade Wizard now?";
}

bool InitInterface(bool checkFirmware, bool quiet, InterfaceWindow& window) {
    IdentificationState& id = identification();
    core::InstrumentSettings& s = core::instrumentSettings();
    UsbState& u = usb();
    // The state outlives a call, so features of an instrument opened earlier would remain if they
    // were not cleared here.
    id.ClockCalSupported = false;
    id.ModulationAvailable = false;
    id.ModMode3Available = false;
    id.AutoPreMultAvailable = false;
    id.TemperatureSensorAvailable = false;
    SetPowerLevelsAvailable(false, window);

    const bool usbControl = s.ControlMode == 2;
    if (usbControl && !libUsb().LibUSBLoaded) id.USBDeviceFound = false;
    // A device that is already open is not claimed or checked for the marker again, but
    // ReadInstrument below still runs.
    if (usbControl && libUsb().LibUSBLoaded && !u.USBDeviceOpen) {
        Trace(1, "Attempting to open USB Device");
        const UsbIdentity identity = StoredUsbIdentity();
        OpenUSBDevice(identity);
        if (!s.USB_LockDisabled && u.USBDeviceOpen && ClaimUSBInterface() < 0) {
            CloseUSBDevice();
            core::MessageBox(LockConflictText(identity), "USB LOCK CONFLICT!", core::mbOK,
                             core::PromptIcon::Warning);
        }
        // Taken after the claim, so a device given up there counts as not found.
        id.USBDeviceFound = u.USBDeviceOpen;
        if (u.USBDeviceOpen) {
            uint16_t word = 0;
            // A marker of 0 means blocked. If the read fails the flag keeps its value, which
            // starts as true.
            if (GetUSBBlockedInfo(word, s.ZELK_ID)) id.USBTrafficBlocked = word == 0;
            if (s.BlockUSB == 1) id.USBTrafficBlocked = true;
            Trace(1, "USB Device opened");
            if (id.USBTrafficBlocked) {
                Trace(1, "USB traffic is blocked");
                // USBDeviceFound stays true here, so the report below says blocked and not
                // missing, and the function still returns true.
                CloseUSBDevice();
            }
        }
        if (u.USBDeviceOpen) GetUSBMaxSegments();
    }

    if (usbControl && u.USBDeviceOpen) ReadInstrument(s, window);

    if ((window.FirstFormCreate() || checkFirmware || quiet) && usbControl && id.USBDeviceFound &&
        s.BlockUSB == 0) {
        // The substitute version decides the prompt: for kind 2, 4.7 is outdated with 4.15 as
        // next, while kind 3 rejects major 4 and gets the blocked warning further down.
        if (id.USBTrafficBlocked) id.FirmwareVersion = {4, 7};
        FirmwareVersionNumber next;
        if (IsFirmwareOutdated(id.FirmwareVersion, s.InstrumentKind, next) && !quiet)
            id.LaunchFirmwareWizard =
                core::MessageBox(OutdatedFirmwareText(id.FirmwareVersion), "NOTIFICATION",
                                 core::mbOKCancel, core::PromptIcon::Question) == core::mrOk;
    }

    id.LPTDriverOK = PortDriverStarted();
    bool interfaceUsable = true;
    if (s.ControlMode < 2 && !id.LPTDriverOK) {
        interfaceUsable = false;
        window.ShowStatus("Error: Couldnt start parallel port driver!");
        core::MessageBox("Couldnt start parallel port driver.\rDriver file zlportio.sys could "
                         "not be installed or not found!\rProvide driver or switch to USB mode!",
                         "ERROR", core::mbOK, core::PromptIcon::Error);
    }
    // Tested before the blocked flag, which starts as true and so says nothing when no device was
    // opened.
    if (usbControl && !id.USBDeviceFound) {
        interfaceUsable = false;
        window.ShowStatus("Error: Could not find ZELK USB device!");
        Trace(0, "USB Device not found");
    } else if (usbControl && id.USBTrafficBlocked) {
        interfaceUsable = false;
        window.ShowStatus("Warning: USB Traffic blocked!");
        Trace(0, "USB firmware not functional, blocked.");
        // Accepting the firmware wizard above makes this box needless.
        if (!id.LaunchFirmwareWizard && !quiet)
            core::MessageBox("USB firmware not functional! Reflash with functional firmware!",
                             "WARNING", core::mbOK, core::PromptIcon::Warning);
    }
    // The mode is reported only for an interface that works: an error stays on the status bar.
    if (interfaceUsable) {
        if (s.ControlMode == 0) window.ShowStatus("ZELK LPT Mode 0 started.");
        if (s.ControlMode == 1) window.ShowStatus("ZELK LPT Mode 1 started.");
        if (s.ControlMode == 2) window.ShowStatus("ZELK USB Mode started.");
    }
    // With the driver started under parallel-port control the port's switch is set.
    if (id.LPTDriverOK && s.ControlMode < 2) SetS11S21Switch();
    return usbControl && id.USBDeviceFound;
}

} // namespace engine
