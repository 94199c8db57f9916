/*
 * Keeps one process-wide binding of the USB library and switches it between unloaded and loaded.
 * Loading begins with an unload, so the handle, the entry table and both flags start from a known
 * state.
 */
#include "engine/libusb_binding.h"

namespace engine {

LibUsbBinding& libUsb() {
    static LibUsbBinding binding;
    return binding;
}

int LoadLibUSB(const std::string& path) {
    UnloadLibUSB();
    LibUsbBinding& b = libUsb();
    LibUsbApi& api = b.Api;
    const int result = platform::BindLibrary(b.Library, path,
                                             {{"usb_init", api.usb_init},
                                              {"usb_find_busses", api.usb_find_busses},
                                              {"usb_find_devices", api.usb_find_devices},
                                              {"usb_get_busses", api.usb_get_busses},
                                              {"usb_open", api.usb_open},
                                              {"usb_close", api.usb_close},
                                              {"usb_get_string_simple", api.usb_get_string_simple},
                                              {"usb_claim_interface", api.usb_claim_interface},
                                              {"usb_control_msg", api.usb_control_msg},
                                              {"usb_strerror", api.usb_strerror}});
    // Clears entries bound before the failure, so no pointer into a released library stays behind.
    if (result != 0) {
        api = LibUsbApi{};
        return result;
    }
    // The result is ignored; UnloadLibUSB tests the pointer before it calls it.
    b.Library.Resolve("usb_shutdown", api.usb_shutdown); // optional
    b.LibUSBLoaded = true;
    b.UsbInitDone = false;
    return 0;
}

void UnloadLibUSB() {
    LibUsbBinding& b = libUsb();
    // Has to come before Release, because the entry's code lies in the library being released.
    if (b.LibUSBLoaded && b.Api.usb_shutdown) b.Api.usb_shutdown();
    b.Library.Release();
    b.Api = LibUsbApi{};
    b.LibUSBLoaded = false;
    b.UsbInitDone = false;
}

std::string LibUsbErrorText() {
    const LibUsbBinding& b = libUsb();
    if (!b.LibUSBLoaded) return {};
    // Calling through the table needs the loaded check above: its entries are null otherwise.
    const char* text = b.Api.usb_strerror();
    return text ? std::string(text) : std::string();
}

} // namespace engine
