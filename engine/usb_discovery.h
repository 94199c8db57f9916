#pragma once
// Finding the instrument on the USB buses: the bus scan with its log, the choice among
// several instruments, opening by stored identity, string descriptors and the interface claim.

#include "engine/libusb_abi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// One device found on the buses.
struct TDevice {
    int32_t VID = 0;
    int32_t PID = 0;
    std::string Manufacturer;
    std::string Product;
    std::string SerialNumber;
    uint8_t DevNum = 0;
};
using TDevices = std::vector<TDevice>;

struct UsbDiscoveryState {
    TDevices USBDevices;       // the result of the last Find_USB_Devices
    int SelectedUSBDevice = 0; // index of the chosen entry
};

UsbDiscoveryState& usbDiscovery();

// The stored identity of the instrument, kept in the instrument settings file. The caller
// passes the settings' values; Find_USB_Devices writes the chosen device's identity back.
struct UsbIdentity {
    std::string USBDEV_WEB;  // manufacturer string
    std::string ZELK_ID;     // product string
    std::string ZELK_Serial; // serial-number string
    int ZELK_NO = 1;         // device number on the bus ("USB port ID")
};

inline constexpr const char* kZelkProduct = "TALVOR-ZELK";

// The product strings of the instrument: exactly "TALVOR-ZELK", or beginning "TALVOR-ZELK 3".
bool IsZelkProduct(const std::string& product);

// Appends one entry per instrument found; writes the scan log to log when given. The trace
// lines go to the debug log at debug level 1 exactly. A device that cannot be opened or whose
// strings cannot be read is logged and left out; the scan goes on.
void ScanUSBBuses(std::vector<std::string>* log, TDevices& devices);

// The descriptor dump of one device's configurations (the bus-scan log's lines).
void AppendDescriptorDump(const usb_device& dev, std::vector<std::string>& log);

// Closes the open device, rescans, chooses the device and stores its identity in identity and
// in the vendor and product IDs. False when the USB library is not loaded or no instrument
// was found; statusText then receives the main status bar's text when there is one.
bool Find_USB_Devices(UsbIdentity& identity, std::string* statusText);

// Opens the device of the stored identity; the result is also stored in USBDeviceOpen.
bool OpenUSBDevice(const UsbIdentity& identity);

// 0 found and opened (handle set, the device stays open), 1 not found.
int OpenUSBDeviceByName(usb_dev_handle*& handle, int32_t vid, const std::string& vendor,
                        int32_t pid, const std::string& product, int devNo);

// Reads string descriptor index in language langId into text (at most bufLen - 1
// characters, as a zero-terminated buffer of bufLen bytes holds them). Returns the number of
// characters, 0 when the answer is not a string descriptor, negative on transfer failure.
int ReadUSBStringDescriptor(usb_dev_handle* handle, int index, int langId, std::string& text,
                            int bufLen);

// Claims interface 0 of the open device: the library's result, -99 for any failure.
int ClaimUSBInterface();

// Closes the open device (if any) and marks it closed.
void CloseUSBDevice();

} // namespace engine
