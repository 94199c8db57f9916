/*
 * Brings up the Brix analyzer over the parallel port or over USB; on success both DDS are tuned to
 * the sweep's start frequency and the sweep controls are set forward. Either route scans twice and
 * keeps the second mask, offers one rescan when it differs from the expected mask, and reports an
 * error for mask 0. The outcome stays in shared state: BrixDetectorMask in brixDriver() and, for
 * USB, the handle and active flag in brixUsb(). The library must be bound before StartBrixUSBBound
 * calls its entries.
 */
#include "engine/brix_startup.h"

#include "core/brix_settings.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "core/settings_file.h"
#include "engine/brix_port_driver.h"
#include "engine/brix_usb.h"
#include "engine/measurement_data.h"
#include "platform/program_folder.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

// Asks whether to scan again when the mask differs from the expected detectors; true unless
// the answer is Cancel.
bool RescanWanted(int mask) {
    // ExpADCs is compared as a mask, not as a count: with ExpADCs 2, a scan that finds only
    // detector 1 (mask 1) asks too, although both masks count one detector.
    const int expected = core::brixSettings().ExpADCs;
    if (mask == expected) return false;
    const int answer =
        core::MessageBox(BrixRescanQuestion(BrixDetectorCount(mask), BrixDetectorCount(expected)),
                         "ZELK: Available BRIX detectors", core::mbOKCancel);
    return answer != core::mrCancel;
}

std::string DetectorsFoundText(const char* lead, int mask) {
    return std::string(lead) + std::to_string(BrixDetectorCount(mask)) + " detectors found!";
}

} // namespace

bool BrixAvailable() {
    const std::string folder = platform::ProgramFolder();
    if (core::FileExistsByOpen(folder + core::kBrixSettingsFileName)) return true;
    std::error_code ignored;
    return std::filesystem::exists(folder + kBrixInterfaceLibraryName, ignored);
}

// Bit 1 is shifted down to count as one, so mask 3 gives 1 + (2 >> 1) = 2; higher bits are
// ignored.
int BrixDetectorCount(int mask) {
    return (mask & 1) + ((mask & 2) >> 1);
}

std::string BrixRescanQuestion(int found, int expected) {
    return "Found " + std::to_string(found) + " detectors, not number of expected detectors ( " +
           std::to_string(expected) + " )! Rescan?";
}

void StartBrixLPT(BrixStartWindow& window) {
    core::mainWindow().ModeTitleSuffix = kBrixLPTModeSuffix;
    BrixDriverState& d = brixDriver();
    const bool running = BrixPortStarted();
    if (running) {
        window.SelectBackward();
        for (int i = 0; i < 2; ++i) {
            BrixStartADCs();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        for (int i = 0; i < 2; ++i)
            d.BrixDetectorMask = static_cast<uint8_t>(BrixDetectHardware());
    }
    if (RescanWanted(d.BrixDetectorMask) && running) {
        for (int i = 0; i < 2; ++i)
            d.BrixDetectorMask = static_cast<uint8_t>(BrixDetectHardware());
    }
    if (d.BrixDetectorMask != 0) {
        window.ShowStatus(DetectorsFoundText("BRIX VNA support started, ", d.BrixDetectorMask));
        // The reset also enters serial mode, so it must come before the words are loaded.
        BrixResetDDS();
        const double f = measurement().FStart;
        BrixWriteDDS(0, 0, f, f);
    } else {
        window.ShowStatus("Error: BRIX-VNA not found or missing driver!");
    }
    if (running) window.SelectForward();
}

int StartBrixUSB(BrixStartWindow& window) {
    core::mainWindow().ModeTitleSuffix = kBrixUSBModeSuffix;
    const int r = LoadTervna();
    // Set before StartBrixUSBBound runs, because BrixScanDetectorsUSB returns 0 at once while the
    // flag is false.
    brixUsb().BrixUsbActive = r == 0;
    if (r == -1) {
        window.ShowStatus("Error loading tervna.dll or vnadll.dll");
        return -1;
    }
    if (r != 0) {
        window.ShowStatus("Error: Wrong tervna.dll, function not found!");
        return -2;
    }
    return StartBrixUSBBound(window);
}

int StartBrixUSBBound(BrixStartWindow& window) {
    BrixUsbState& u = brixUsb();
    const TervnaEntries& e = u.Entries;
    e.UsbVnaInit(u.BrixUsbHandle);
    if (u.BrixUsbHandle == 0) {
        window.ShowStatus("Error: Could not initialize Quell USB-interface!");
        return -3;
    }
    const int32_t versions = e.UsbVnaGetVersions(u.BrixUsbHandle);
    // A negative value leaves by exception, not by a return code, so a caller has to be ready for
    // both.
    if (versions < 0) throw std::out_of_range("Range check error");
    if ((versions & 0xFF) == 0) {
        window.ShowStatus("Error: Firmware string could not be read. Powercycle USB interface!");
        return -3;
    }
    if (e.UsbVnaGetState(u.BrixUsbHandle) == -1) {
        window.ShowStatus("Error: Quell USB-interface not plugged in!");
        return -4;
    }
    uint8_t buffer[kBrixReadBufferSize] = {};
    // The reads share one buffer, so the status test below looks at it after the fourth.
    for (int i = 0; i < 4; ++i)
        e.UsbVnaDeviceRead(u.BrixUsbHandle, buffer);
    if (buffer[1] & kBrixStatusSwitchedOff) {
        window.ShowStatus("Error: BRIX VNA appears to be switched off!");
        return -5;
    }
    BrixDriverState& d = brixDriver();
    for (int i = 0; i < 2; ++i)
        d.BrixDetectorMask = static_cast<uint8_t>(BrixScanDetectorsUSB());
    if (RescanWanted(d.BrixDetectorMask)) {
        for (int i = 0; i < 2; ++i)
            d.BrixDetectorMask = static_cast<uint8_t>(BrixScanDetectorsUSB());
    }
    if (d.BrixDetectorMask == 0) {
        window.ShowStatus("Error: No BRIX-detectors found in USB mode!");
        return -6;
    }
    window.ShowStatus(
        DetectorsFoundText("BRIX VNA USB mode support started, ", d.BrixDetectorMask));
    const double f = measurement().FStart;
    BrixSetDDSPacketC0(0, 0, f, f);
    window.SelectForward();
    return 0;
}

int BrixScanDetectorsUSB() {
    const BrixUsbState& u = brixUsb();
    if (!u.BrixUsbActive) return 0;
    int mask = 0;
    // The detector number doubles as its mask bit, which works for 1 and 2 only; a number 3 would
    // set both bits.
    for (int detector = 1; detector <= 2; ++detector) {
        const BrixPacket p = BrixDetectorScanPacket(detector);
        BrixSendPacket(p.data(), p.size());
        uint8_t buffer[kBrixReadBufferSize] = {};
        const Clock::time_point start = Clock::now();
        bool ready = false;
        for (;;) {
            u.Entries.UsbVnaDeviceRead(u.BrixUsbHandle, buffer);
            if (buffer[1] & kBrixStatusReady) {
                ready = true;
                break;
            }
            // The limit is tested after a read, so at least one read takes place; a detector that
            // is not ready after 100 ms is left out of the mask.
            if (Clock::now() - start > std::chrono::milliseconds(100)) break;
            std::this_thread::yield();
        }
        if (ready && !(buffer[1] & kBrixStatusAbsent)) mask |= detector;
    }
    return mask;
}

} // namespace engine
