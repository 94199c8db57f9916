#pragma once
// Identification of the instrument after the bus scan: open it, make sure no other program
// holds it, learn edition, firmware version and features, read the stored clock and settings,
// offer a firmware update for outdated firmware and report the interface on the status bar.
//
// Settings come from and go to the instrument settings (core::instrumentSettings()); boxes go
// through the prompt in use (core::prompt()).

#include "engine/usb_discovery.h"
#include "engine/usb_instrument_reads.h"

#include <cstdint>
#include <string>

namespace engine {

struct IdentificationState {
    bool USBDeviceFound = false;   // opened and not held by another program
    bool USBTrafficBlocked = true; // until a read finds a usable firmware
    int PreviousInstrumentKind = 0;
    FirmwareVersionNumber FirmwareVersion;
    bool ClockCalSupported = false;
    bool PowerLevelsAvailable = false;
    bool AutoPreMultAvailable = false;
    bool TemperatureSensorAvailable = false;
    bool ModulationAvailable = false;
    bool ModMode3Available = false;
    uint32_t InstrumentSettingsWord = 0;
    bool LaunchFirmwareWizard = false;
    bool LPTDriverOK = false;
};

IdentificationState& identification();

// What identification needs of the main window.
class InterfaceWindow {
public:
    virtual ~InterfaceWindow() = default;
    // The main window is being created for the first time (FirstFormCreate).
    virtual bool FirstFormCreate() const = 0;
    // The single-sweep or the continuous-sweep button is down.
    virtual bool SweepButtonDown() const = 0;
    virtual void ShowStatus(const std::string& text) = 0;
    // The main menu item PowerLevels.
    virtual void SetPowerLevelsMenuVisible(bool visible) = 0;
};

// The stored identity of the instrument settings, and its update.
UsbIdentity StoredUsbIdentity();
void StoreUsbIdentity(const UsbIdentity& identity);

// Find_USB_Devices with the stored identity of the instrument settings; the status text goes
// to the main window's status bar.
bool Find_USB_Devices(InterfaceWindow& window);

// Opens and identifies the instrument (USB) or checks the parallel-port driver.
//  checkFirmware: the firmware-version check runs also after the main window's first creation
//                 (the set-up dialog's device choice, the sweep start).
//  quiet:         no outdated-firmware prompt and no blocked-firmware warning (firmware
//                 wizard, sweep start, power events); the version check then always runs.
// Callers: main window creation (false, false); sweep start (true, true); the sweep chain's
// re-open (false, false); power resume (false, true); set-up dialog (true, false); firmware
// wizard (false, true).
// True when, under USB control, the instrument was found (opened and not held by another
// program).
bool InitInterface(bool checkFirmware, bool quiet, InterfaceWindow& window);

// PowerLevelsAvailable, the power-level menu and, when available, the DDS levels.
void SetPowerLevelsAvailable(bool available, InterfaceWindow& window);

// True when a newer released firmware exists for the edition (instrumentKind); next = the
// next newer release.
bool IsFirmwareOutdated(FirmwareVersionNumber version, int instrumentKind,
                        FirmwareVersionNumber& next);

// The flash checksum of a released firmware, -1 when the version has none on record.
int64_t ReleasedFirmwareChecksum(FirmwareVersionNumber version);

// Texts of the boxes.
std::string LockConflictText(const UsbIdentity& identity);
std::string OutdatedFirmwareText(FirmwareVersionNumber version);

} // namespace engine
