#pragma once
// Identification of the instrument after the bus scan: open it, make sure no other program
// holds it, learn edition, firmware version and features, read the stored clock and settings,
// offer a firmware update for outdated firmware and report the interface on the status bar.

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
    int USB_MinTimermult = 30;
    uint32_t InstrumentSettingsWord = 0;
    bool LaunchFirmwareWizard = false;
    bool LPTDriverOK = false;
};

IdentificationState& identification();

// The settings and main-window values identification reads and writes. The caller fills it
// from its owners and takes the written values back.
struct InterfaceSettings {
    int ControlMode = 2; // 0, 1 parallel port, 2 USB
    bool USB_LockDisabled = false;
    int BlockUSB = 0;
    int InstrumentKind = 0; // written: the edition found
    bool FirstFormCreate = false;
    bool IniComplete = true;
    bool SweepButtonDown = false; // the single or continuous sweep button is down
    bool PreMultOn = false;
    double HWClockFactor = 1.0;
    int ZELK_Mode = 0;
    int DDS1Amp = 0, DDS2Amp = 0;
    UsbIdentity Identity;
    // written
    double DDS1Clock = 0, DDS2Clock = 0;
    bool LeftChannel = false;
    int ModMode = 0;
    bool TestSetAvailable = false, TestSetAuto = false, ControlTestSet = false;
    bool ControlS11S21 = false;
    int TestSetDelay = 0;
};

// What identification shows the user; the main window supplies it (tests script it).
class InterfacePresenter {
public:
    virtual ~InterfacePresenter() = default;
    virtual void ShowStatus(const std::string& text) = 0;
    // A message box; an empty title means the application's title.
    virtual void ShowMessage(const std::string& title, const std::string& text) = 0;
    // An OK/Cancel box: True for OK.
    virtual bool AskOkCancel(const std::string& title, const std::string& text) = 0;
    virtual void SetPowerLevelsMenuVisible(bool visible) = 0;
};

// Opens and identifies the instrument (USB) or checks the parallel-port driver.
//  checkFirmware: run the firmware-version check also after the main window's first creation
//                 (the set-up dialog's device choice, the sweep start).
//  quiet:         no outdated-firmware prompt and no blocked-firmware warning (firmware
//                 wizard, sweep start, power events); the version check then always runs.
// True when, under USB control, the instrument was found (opened and not held by another
// program). Raises EUSBDeviceNotFound only where a request needs the open instrument and it
// vanished meanwhile.
bool InitInterface(bool checkFirmware, bool quiet, InterfaceSettings& settings,
                   InterfacePresenter& ui);

// PowerLevelsAvailable, the power-level menu and, when available, the DDS levels.
void SetPowerLevelsAvailable(bool available, const InterfaceSettings& settings,
                             InterfacePresenter& ui);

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
