#include "engine/libusb_binding.h"

#include <dlfcn.h>

namespace engine {

namespace {

// The only place that talks to the dynamic loader for this library; it moves over to the
// program's shared run-time library wrapper once that exists.
void* OpenLibrary(const std::string& path) {
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
void* Resolve(void* library, const char* name) {
    return dlsym(library, name);
}
void CloseLibrary(void* library) {
    dlclose(library);
}

template <typename F> bool Bind(void* library, const char* name, F& fn) {
    fn = reinterpret_cast<F>(Resolve(library, name));
    return fn != nullptr;
}

} // namespace

LibUsbBinding& libUsb() {
    static LibUsbBinding binding;
    return binding;
}

int LoadLibUSB(const std::string& path) {
    UnloadLibUSB();
    LibUsbBinding& b = libUsb();
    void* library = OpenLibrary(path);
    if (!library) return -1;
    LibUsbApi api;
    bool ok = Bind(library, "usb_init", api.usb_init);
    ok = Bind(library, "usb_find_busses", api.usb_find_busses) && ok;
    ok = Bind(library, "usb_find_devices", api.usb_find_devices) && ok;
    ok = Bind(library, "usb_get_busses", api.usb_get_busses) && ok;
    ok = Bind(library, "usb_open", api.usb_open) && ok;
    ok = Bind(library, "usb_close", api.usb_close) && ok;
    ok = Bind(library, "usb_get_string_simple", api.usb_get_string_simple) && ok;
    ok = Bind(library, "usb_claim_interface", api.usb_claim_interface) && ok;
    ok = Bind(library, "usb_control_msg", api.usb_control_msg) && ok;
    ok = Bind(library, "usb_strerror", api.usb_strerror) && ok;
    if (!ok) {
        CloseLibrary(library);
        return -2;
    }
    Bind(library, "usb_shutdown", api.usb_shutdown);
    b.Library = library;
    b.Api = api;
    b.LibUSBLoaded = true;
    b.UsbInitDone = false;
    return 0;
}

void UnloadLibUSB() {
    LibUsbBinding& b = libUsb();
    if (b.LibUSBLoaded && b.Api.usb_shutdown) b.Api.usb_shutdown();
    if (b.Library) CloseLibrary(b.Library);
    b = LibUsbBinding{};
}

std::string LibUsbErrorText() {
    const LibUsbBinding& b = libUsb();
    if (!b.LibUSBLoaded) return {};
    const char* text = b.Api.usb_strerror();
    return text ? std::string(text) : std::string();
}

} // namespace engine
