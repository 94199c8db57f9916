#pragma once
// Run-time binding of the USB library (the libusb 0.1 programming interface,
// libusb-0.1.so.4). The program works without it: USB instruments are then not found.

#include "engine/libusb_abi.h"
#include "platform/dynamic_library.h"

#include <cstddef>
#include <string>

namespace engine {

inline constexpr const char* kLibUsbFileName = "libusb-0.1.so.4";

struct LibUsbApi {
    void (*usb_init)() = nullptr;
    int (*usb_find_busses)() = nullptr;
    int (*usb_find_devices)() = nullptr;
    usb_bus* (*usb_get_busses)() = nullptr;
    usb_dev_handle* (*usb_open)(usb_device*) = nullptr;
    int (*usb_close)(usb_dev_handle*) = nullptr;
    int (*usb_get_string_simple)(usb_dev_handle*, int, char*, size_t) = nullptr;
    int (*usb_claim_interface)(usb_dev_handle*, int) = nullptr;
    int (*usb_control_msg)(usb_dev_handle*, int, int, int, int, char*, int, int) = nullptr;
    char* (*usb_strerror)() = nullptr;
    void (*usb_shutdown)() = nullptr; // optional: not every build of the library has it
};

struct LibUsbBinding {
    bool LibUSBLoaded = false;
    bool UsbInitDone = false; // usb_init ran once for this library
    platform::DynamicLibrary Library;
    LibUsbApi Api;
};

LibUsbBinding& libUsb();

// Loads the library: by the normal library search when path is the bare file name, else the
// given file. 0 loaded, -1 the library cannot be loaded, -2 an entry is missing (the library
// is then released). A library already loaded is released first.
int LoadLibUSB(const std::string& path = kLibUsbFileName);

// Calls usb_shutdown when the library has it, and releases the library.
void UnloadLibUSB();

// The library's last error text ("" when the library is not loaded).
std::string LibUsbErrorText();

} // namespace engine
