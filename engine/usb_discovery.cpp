/*
 * Finds the instrument on the USB buses, opens it and claims it, calling libusb through the
 * function table of the binding. Find_USB_Devices closes the current device, scans, ranks the
 * finds against the stored identity and writes the winner back, partly into that identity and
 * partly into the shared usb() state. OpenUSBDevice searches the buses again for exactly those
 * values and keeps the handle in usb(), where ClaimUSBInterface and CloseUSBDevice pick it up. The
 * working order is therefore find, open, claim, close. Functions that call the library check first
 * that it is loaded.
 */
#include "engine/usb_discovery.h"

#include "core/debug_log.h"
#include "core/instrument_routines.h"
#include "engine/libusb_binding.h"
#include "engine/usb_access.h"
#include "engine/usb_requests.h"

#include <array>
#include <cerrno>
#include <cstdio>

namespace engine {

namespace {

// Ample for a string descriptor, whose one-byte length allows 255 bytes: a 2-byte header and at
// most 126 characters.
constexpr int kStringBufferSize = 256;
constexpr int kLangEnglishUS = 0x0409;

std::string Hex(unsigned value, int digits) {
    char buf[16];
    // digits is a minimum width, padded with zeros: Hex(0xAB, 4) gives "00AB". A wider value is
    // not cut, and the 8 digits of a 32-bit value still fit the buffer.
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

bool DebugAtLeast(int level) {
    return core::debugLog().DebugLevel >= level;
}

// The scan's trace lines: only at debug level 1 exactly.
void Trace(const std::string& line) {
    if (core::debugLog().DebugLevel == 1) core::DebugLog(line);
}

// A null log switches the scan lines off, which is how Find_USB_Devices runs the scan.
void Log(std::vector<std::string>* log, std::string line) {
    if (log) log->push_back(std::move(line));
}

std::string Field(const char* name, unsigned value) {
    return name + std::to_string(value);
}
std::string HexField(const char* name, unsigned value) {
    return name + Hex(value, 2) + "h";
}

// One string of the device for the scan: > 0 read, 0 empty, < 0 failed.
int ScanString(const LibUsbApi& api, usb_dev_handle* h, int index, std::string& out) {
    std::array<char, kStringBufferSize> buf{};
    const int n = api.usb_get_string_simple(h, index, buf.data(), buf.size());
    // Capping at size - 1 keeps the length inside the buffer and leaves out the terminator. When
    // nothing was read, out keeps its old content, so the caller must look at the result first.
    if (n > 0) out.assign(buf.data(), std::min<size_t>(static_cast<size_t>(n), buf.size() - 1));
    return n;
}

// A device the user may not open: the reason and the remedy, in the scan log (when given) and
// in the debug log.
void ReportNoPermission(std::vector<std::string>* log, const std::string& device) {
    // The rules files are looked up anew for each report, so the advice matches what is installed
    // at that moment.
    const std::string text = UsbPermissionText(device);
    Log(log, "- " + text);
    core::DebugLog(text);
}

// Gives bus, device and IDs in the form "001/005 (0x1234/0x00AB)".
std::string DeviceName(const usb_bus& bus, const usb_device& dev) {
    return std::string(bus.dirname) + "/" + dev.filename + " (0x" +
           Hex(dev.descriptor.idVendor, 4) + "/0x" + Hex(dev.descriptor.idProduct, 4) + ")";
}

} // namespace

UsbDiscoveryState& usbDiscovery() {
    // Created on the first call and kept until the program ends, so all callers share one device
    // list and one selection.
    static UsbDiscoveryState state;
    return state;
}

bool IsZelkProduct(const std::string& product) {
    // rfind with start position 0 can match only at the beginning, which makes it a prefix test:
    // "TALVOR-ZELK 3B" passes, "TALVOR-ZELK 2" does not.
    return product == kZelkProduct || product.rfind("TALVOR-ZELK 3", 0) == 0;
}

// Walks the tree configuration, interface, alternate setting, endpoint, and indents each deeper
// group of lines. A null pointer at some level ends only that branch: the fields already read are
// kept and the walk goes on with the next sibling.
void AppendDescriptorDump(const usb_device& dev, std::vector<std::string>& log) {
    if (!dev.config) return;
    for (int c = 0; c < dev.descriptor.bNumConfigurations; ++c) {
        const usb_config_descriptor& cfg = dev.config[c];
        log.push_back(Field("  wTotalLength:         ", cfg.wTotalLength));
        log.push_back(Field("  bNumInterfaces:       ", cfg.bNumInterfaces));
        log.push_back(Field("  bConfigurationValue:  ", cfg.bConfigurationValue));
        log.push_back(Field("  iConfiguration:       ", cfg.iConfiguration));
        log.push_back(HexField("  bmAttributes:         ", cfg.bmAttributes));
        log.push_back(Field("  MaxPower:             ", cfg.MaxPower));
        if (!cfg.interface) continue;
        for (int i = 0; i < cfg.bNumInterfaces; ++i) {
            const usb_interface& itf = cfg.interface[i];
            if (!itf.altsetting) continue;
            for (int a = 0; a < itf.num_altsetting; ++a) {
                const usb_interface_descriptor& d = itf.altsetting[a];
                log.push_back(Field("    bInterfaceNumber:   ", d.bInterfaceNumber));
                log.push_back(Field("    bAlternateSetting:  ", d.bAlternateSetting));
                log.push_back(Field("    bNumEndpoints:      ", d.bNumEndpoints));
                log.push_back(Field("    bInterfaceClass:    ", d.bInterfaceClass));
                log.push_back(Field("    bInterfaceSubClass: ", d.bInterfaceSubClass));
                log.push_back(Field("    bInterfaceProtocol: ", d.bInterfaceProtocol));
                log.push_back(Field("    iInterface:         ", d.iInterface));
                if (!d.endpoint) continue;
                for (int e = 0; e < d.bNumEndpoints; ++e) {
                    const usb_endpoint_descriptor& ep = d.endpoint[e];
                    log.push_back(HexField("      bEndpointAddress: ", ep.bEndpointAddress));
                    log.push_back(HexField("      bmAttributes:     ", ep.bmAttributes));
                    log.push_back(Field("      wMaxPacketSize:   ", ep.wMaxPacketSize));
                    log.push_back(Field("      bInterval:        ", ep.bInterval));
                    log.push_back(Field("      bRefresh:         ", ep.bRefresh));
                    log.push_back(Field("      bSynchAddress:    ", ep.bSynchAddress));
                }
            }
        }
    }
}

void ScanUSBBuses(std::vector<std::string>* log, TDevices& devices) {
    const LibUsbBinding& lib = libUsb();
    if (!lib.LibUSBLoaded) return;
    const LibUsbApi& api = lib.Api;
    Trace("   initializing libusb");
    // libusb 0.1 needs this order: initialise, find the buses, find the devices on them, and only
    // then fetch the list, which would otherwise be empty or out of date.
    api.usb_init();
    Trace("   scanning busses");
    api.usb_find_busses();
    Trace("   scanning devices");
    api.usb_find_devices();
    Trace("   retrieving list of busses");
    usb_bus* busses = api.usb_get_busses();
    Trace("   tracing through all busses");
    Log(log, "bus/device  idVendor/idProduct");

    for (usb_bus* bus = busses; bus; bus = bus->next) {
        for (usb_device* dev = bus->devices; dev; dev = dev->next) {
            TDevice entry;
            Trace("   found device ");
            const usb_device_descriptor& desc = dev->descriptor;
            Log(log, std::string(bus->dirname) + "/" + dev->filename + "     0x" +
                         Hex(desc.idVendor, 4) + "/0x" + Hex(desc.idProduct, 4));
            entry.VID = desc.idVendor;
            entry.PID = desc.idProduct;
            bool unreadable = false;
            // Strings are requested only from supported vendors. Any other device keeps an empty
            // Product and so drops out at the product test below, although it is opened and its
            // descriptors are logged.
            const bool supported = core::IsSupportedVendorID(desc.idVendor);
            // usb_open reports failure only as a null handle, so the reason has to come from
            // errno. It is cleared first so that an older error is not mistaken for this one, and
            // copied at once because later calls may overwrite it.
            errno = 0;
            usb_dev_handle* h = api.usb_open(dev);
            const int openError = errno;
            if (!h && supported && IsPermissionError(openError))
                ReportNoPermission(log, DeviceName(*bus, *dev));
            if (h) {
                entry.DevNum = dev->devnum;
                Trace("     --device assigned: VID = 0x" + Hex(desc.idVendor, 4) + "   PID = 0x" +
                      Hex(desc.idProduct, 4));
                // One row per string: the descriptor index, the field of entry that receives the
                // text, and the trace and log lines for each outcome. The loop below can then
                // treat manufacturer, product and serial number alike.
                struct StringItem {
                    uint8_t index;
                    std::string* field;
                    const char* getting;
                    const char* received;
                    const char* saving;
                    const char* saved;
                    const char* empty;
                    const char* logLabel;
                    const char* logEmpty;
                    const char* checked;
                };
                const StringItem items[] = {
                    {desc.iManufacturer, &entry.Manufacturer, "       ---getting vendor string",
                     "       ---vendor string received", "       ---saving vendor string",
                     "       ---vendor string saved", "       ---vendor string empty",
                     "- Manufacturer : ", "- Unable to fetch manufacturer string",
                     "     --vendor string checked"},
                    {desc.iProduct, &entry.Product, "       ---getting product string",
                     "       ---product string received", "       ---saving product string",
                     "       ---product string saved", "       ---product string empty",
                     "- Product      : ", "- Unable to fetch product string",
                     "     --productstring checked"},
                    {desc.iSerialNumber, &entry.SerialNumber, "       ---getting serial string",
                     "       ---serial string received", "       ---saving serial string",
                     "       ---serial string saved", "       ---serial string empty",
                     "- Serial Number: ", "- Unable to fetch serial number string",
                     "     --serial string checked"},
                };
                for (const StringItem& item : items) {
                    if (unreadable) break;
                    // In USB an index of 0 means that the device has no such string, so there is
                    // nothing to request and the field stays empty.
                    if (item.index > 0 && supported) {
                        Trace(item.getting);
                        std::string text;
                        const int n = ScanString(api, h, item.index, text);
                        Trace(item.received);
                        if (n < 0) {
                            // A device whose strings cannot be read is left out; the scan goes on.
                            Log(log, "- Unable to read the device's strings: " + LibUsbErrorText());
                            // A device opened read-only answers no request.
                            if (IsPermissionError(n))
                                ReportNoPermission(log, DeviceName(*bus, *dev));
                            // The break leaves only the string loop, so the handle is still closed
                            // below. The flag then makes the outer loop drop the entry before its
                            // descriptors are dumped.
                            unreadable = true;
                            break;
                        }
                        if (n > 0) {
                            Trace(item.saving);
                            *item.field = text;
                            Trace(item.saved);
                            Log(log, item.logLabel + text);
                        } else {
                            // An empty string is no failure: the device stays in the scan, and an
                            // empty manufacturer or serial number does not keep it out of the
                            // list.
                            Trace(item.empty);
                            item.field->clear();
                            Log(log, item.logEmpty);
                        }
                    }
                    Trace(item.checked);
                }
                api.usb_close(h);
                Trace("     --device closed");
            }
            if (unreadable) {
                Trace("    Device discarded, no ZELK");
                continue;
            }
            // libusb leaves config null when it could not fetch the descriptors. That is only
            // logged; the device can still be accepted by its product string.
            if (!dev->config || desc.bNumConfigurations == 0) {
                Log(log, "  Couldn't retrieve descriptors");
                Trace("     ---couldn t retrieve descriptors");
            } else {
                std::vector<std::string> dump;
                AppendDescriptorDump(*dev, dump);
                if (log) log->insert(log->end(), dump.begin(), dump.end());
                for (int c = 0; c < desc.bNumConfigurations; ++c)
                    Trace("     --config " + std::to_string(c));
            }
            // The product string alone decides. A device that could not be opened has none, so it
            // ends here too.
            if (IsZelkProduct(entry.Product))
                devices.push_back(entry);
            else
                Trace("    Device discarded, no ZELK");
        }
    }
}

// Clearing the handle makes a repeated call harmless, since the null handle is not passed to
// usb_close again.
void CloseUSBDevice() {
    UsbState& u = usb();
    const LibUsbBinding& lib = libUsb();
    if (u.USBDeviceHandle && lib.LibUSBLoaded) lib.Api.usb_close(u.USBDeviceHandle);
    u.USBDeviceHandle = nullptr;
    u.USBDeviceOpen = false;
}

bool Find_USB_Devices(UsbIdentity& identity, std::string* statusText) {
    // Without the library nothing is changed: an open device, the previous list and identity stay
    // as they are, and statusText is not written.
    if (!libUsb().LibUSBLoaded) return false;
    UsbDiscoveryState& state = usbDiscovery();
    // A handle left behind by a failed transfer is closed as well.
    CloseUSBDevice();
    // Reset before the scan, so that an empty result leaves an empty list with index 0. Callers
    // must check the return value before they index the list.
    state.SelectedUSBDevice = 0;
    state.USBDevices.clear();
    TDevices found;
    ScanUSBBuses(nullptr, found);
    state.USBDevices = found;
    if (found.empty()) {
        if (statusText) *statusText = "No ZELK hardware found on USB buses!";
        return false;
    }
    // Best matches from strict to loose, -1 for none: a needs product, serial number, manufacturer
    // and device number, b drops the device number, c also the manufacturer, and d needs the
    // product only. The looser ranks matter because the device number usually changes when the
    // instrument is plugged in again. Within a rank the last device in scan order wins.
    int a = -1, b = -1, c = -1, d = -1;
    for (size_t i = 0; i < found.size(); ++i) {
        const TDevice& dev = found[i];
        const bool product = dev.Product == identity.ZELK_ID;
        const bool serial = dev.SerialNumber == identity.ZELK_Serial;
        const bool maker = dev.Manufacturer == identity.USBDEV_WEB;
        const int n = static_cast<int>(i);
        if (product) d = n;
        if (product && serial) c = n;
        if (product && serial && maker) b = n;
        if (product && serial && maker && dev.DevNum == identity.ZELK_NO) a = n;
    }
    // Takes the strictest rank that matched. If entries 0 and 1 both have the stored product, but
    // only entry 0 has the stored serial number and neither the stored manufacturer, then d = 1, c
    // = 0, a = b = -1, and entry 0 is chosen. With no match at all the index stays 0, the first
    // instrument found.
    for (int candidate : {a, b, c, d}) {
        if (candidate >= 0) {
            state.SelectedUSBDevice = candidate;
            break;
        }
    }
    const TDevice& chosen = found[static_cast<size_t>(state.SelectedUSBDevice)];
    // Writing the identity back lets OpenUSBDevice find this same device, and makes the next
    // search prefer it.
    identity.ZELK_Serial = chosen.SerialNumber;
    usb().USBVendorID = chosen.VID;
    usb().USBProductID = chosen.PID;
    identity.USBDEV_WEB = chosen.Manufacturer;
    identity.ZELK_ID = chosen.Product;
    identity.ZELK_NO = chosen.DevNum;
    return true;
}

bool OpenUSBDevice(const UsbIdentity& identity) {
    UsbState& u = usb();
    if (DebugAtLeast(1)) core::DebugLog("--------------> opening USB device");
    const LibUsbBinding& lib = libUsb();
    if (!lib.LibUSBLoaded) {
        u.USBDeviceOpen = false;
        return false;
    }
    lib.Api.usb_init();
    usb_dev_handle* handle = nullptr;
    // The numeric IDs come from usb(), the strings and device number from identity, so both must
    // describe the same device, as they do after Find_USB_Devices.
    const int r = OpenUSBDeviceByName(handle, u.USBVendorID, identity.USBDEV_WEB, u.USBProductID,
                                      identity.ZELK_ID, identity.ZELK_NO);
    // A new handle replaces the stored one without closing it, so an earlier device has to be
    // closed before this call.
    if (r == 0) u.USBDeviceHandle = handle;
    u.USBDeviceOpen = r == 0;
    return u.USBDeviceOpen;
}

int OpenUSBDeviceByName(usb_dev_handle*& handle, int32_t vid, const std::string& vendor,
                        int32_t pid, const std::string& product, int devNo) {
    LibUsbBinding& lib = libUsb();
    if (!lib.LibUSBLoaded) return 1;
    const LibUsbApi& api = lib.Api;
    if (!lib.UsbInitDone) {
        api.usb_init();
        lib.UsbInitDone = true;
    }
    api.usb_find_busses();
    api.usb_find_devices();
    for (usb_bus* bus = api.usb_get_busses(); bus; bus = bus->next) {
        for (usb_device* dev = bus->devices; dev; dev = dev->next) {
            // Comparing the IDs first avoids opening devices that cannot be the instrument.
            if (dev->descriptor.idVendor != vid || dev->descriptor.idProduct != pid) continue;
            errno = 0;
            usb_dev_handle* h = api.usb_open(dev);
            if (!h) {
                // Copied before the logging calls, which may change errno.
                const int openError = errno;
                // Many hobby devices share these IDs: one that cannot be opened is skipped.
                core::DebugLog("Warning: cannot open USB device " + LibUsbErrorText());
                if (IsPermissionError(openError))
                    core::DebugLog(UsbPermissionText(DeviceName(*bus, *dev)));
                continue;
            }
            // With no names to compare, the first device with these IDs that opens is taken, and
            // devNo is not checked.
            if (vendor.empty() && product.empty()) {
                handle = h;
                return 0;
            }
            std::string text;
            bool chosen = false;
            // The product is read only if the manufacturer matches, and the device number then
            // tells identical instruments apart. The serial number is not compared. Both reads
            // share r, so the permission test after them covers whichever one failed.
            int r = ReadUSBStringDescriptor(h, dev->descriptor.iManufacturer, kLangEnglishUS, text,
                                            kStringBufferSize);
            if (r < 0) {
                core::DebugLog("Warning: cannot query manufacturer for device: " +
                               LibUsbErrorText());
            } else if (text == vendor) {
                r = ReadUSBStringDescriptor(h, dev->descriptor.iProduct, kLangEnglishUS, text,
                                            kStringBufferSize);
                if (r < 0)
                    core::DebugLog("Warning: cannot query product for device: " +
                                   LibUsbErrorText());
                else
                    chosen = text == product && dev->devnum == devNo;
            }
            if (r < 0 && IsPermissionError(r))
                core::DebugLog(UsbPermissionText(DeviceName(*bus, *dev)));
            if (chosen) {
                handle = h;
                return 0;
            }
            // Every opened device that was not chosen is closed before the search moves on; only
            // the two successful returns leave a handle open, and it then belongs to the caller.
            api.usb_close(h);
        }
    }
    return 1;
}

int ReadUSBStringDescriptor(usb_dev_handle* handle, int index, int langId, std::string& text,
                            int bufLen) {
    const LibUsbBinding& lib = libUsb();
    text.clear();
    // The index must fit the low byte of the request value, and the language its 16-bit index
    // field. Rejected arguments also clear USBDeviceOpen, whereas a failed transfer only returns
    // its negative code.
    if (!handle || !lib.LibUSBLoaded || index < 0 || index > 255 || langId < 0 || langId > 0xFFFF) {
        usb().USBDeviceOpen = false;
        return -1;
    }
    std::array<uint8_t, 256> buf{};
    // A standard GET_DESCRIPTOR request (6) from device to host (0x80). The high byte of the value
    // is the descriptor type, 3 for string, and the low byte the index, so string 2 is requested
    // as 0x0302.
    const int result = lib.Api.usb_control_msg(handle, 0x80, 6, 0x0300 + index, langId,
                                               reinterpret_cast<char*>(buf.data()),
                                               static_cast<int>(buf.size()), kUSBStringTimeoutMs);
    if (result < 0) return result;
    // Byte 1 holds the descriptor type. As buf starts zeroed, an answer shorter than two bytes
    // also ends here with 0.
    if (buf[1] != 3) return 0;
    // The length byte comes from the device, so it is limited by what was really received and by
    // the buffer.
    const int n = std::min<int>(std::min<int>(result, static_cast<int>(buf.size())), buf[0]);
    int count = 0;
    // Starts at 1 to skip the 2-byte header: n = 10 gives 4 characters, from bytes 2 to 9. An n
    // below 4 gives none, and an odd last byte is ignored. The bufLen - 1 limit leaves room for a
    // terminator.
    for (int i = 1; i <= n / 2 - 1 && count < bufLen - 1; ++i, ++count) {
        const uint8_t low = buf[static_cast<size_t>(2 * i)];
        const uint8_t high = buf[static_cast<size_t>(2 * i + 1)];
        // Characters arrive as UTF-16, low byte first. Those up to 0xFF keep their low byte,
        // anything above becomes '?': the bytes AC 20 (U+20AC) give '?'.
        text.push_back(high != 0 ? '?' : static_cast<char>(low));
    }
    return count;
}

int ClaimUSBInterface() {
    if (DebugAtLeast(1)) core::DebugLog("Trying to claim ZELK");
    const LibUsbBinding& lib = libUsb();
    const UsbState& u = usb();
    // Stands for a missing handle or library; negative library codes are folded into the same
    // value below, so the log shows -99 for them too.
    int result = -99;
    if (u.USBDeviceHandle && lib.LibUSBLoaded) {
        result = lib.Api.usb_claim_interface(u.USBDeviceHandle, 0);
        if (result < 0) result = -99;
    }
    if (DebugAtLeast(1)) core::DebugLog("Claim result = " + std::to_string(result));
    return result;
}

} // namespace engine
