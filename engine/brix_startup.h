#pragma once
// Start-up of the Brix analyzer hardware: over the parallel port (engine/brix_port_driver.h) or
// over the USB interface library (engine/brix_usb.h). Both count the detectors, compare them
// with the expected ones (the Brix settings' ExpADCs) and report in the main status bar.

#include <string>

namespace engine {

// The Brix interface library's file (the Windows library vnadll.dll) in the program folder.
inline constexpr const char* kBrixInterfaceLibraryName = "vnadll.so";

inline constexpr const char* kBrixLPTModeSuffix = " - BRIX - LPT Mode";
inline constexpr const char* kBrixUSBModeSuffix = " - BRIX - USB Mode";

// The Brix hardware can be chosen: "BRIX.ini" in the program folder can be opened, or the
// interface library lies there.
bool BrixAvailable();

// What the start-up needs of the main window.
class BrixStartWindow {
public:
    virtual ~BrixStartWindow() = default;
    virtual void ShowStatus(const std::string& text) = 0;
    // The direction handlers of the sweep controls.
    virtual void SelectForward() = 0;
    virtual void SelectBackward() = 0;
};

// Number of detectors in a mask.
int BrixDetectorCount(int mask);
// "Found n detectors, not number of expected detectors ( m )! Rescan?"
std::string BrixRescanQuestion(int found, int expected);

// Start-up over the parallel port; sets ModeTitleSuffix and BrixDetectorMask.
void StartBrixLPT(BrixStartWindow& window);
// Start-up over USB: 0, or -1 (library not loadable), -2 (an entry missing), -3 (no handle,
// or no firmware string), -4 (interface not plugged in), -5 (analyzer switched off), -6 (no
// detector). Each failure shows its status text.
int StartBrixUSB(BrixStartWindow& window);
// Steps after a successful binding (the library's entries in brixUsb()).
int StartBrixUSBBound(BrixStartWindow& window);
// The detectors that answer the scan packet over USB: bit 0 detector 1, bit 1 detector 2.
int BrixScanDetectorsUSB();

} // namespace engine
