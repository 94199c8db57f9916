#pragma once
// The calibration box: an electronic calibration standard that the program switches between
// short, open, load and thru through the box's driver library "Tobrin.dll" -- the file
// "Tobrin.so" in the program folder. The library does not come with the program; without it
// (or with an incomplete one) the feature stays dormant and the full calibration dialog asks
// the user to connect every standard.
//
// The library's entries have C linkage. The program calls five of the eleven:
//   void _Init(void)              once, right after the library was bound
//   void _Close(void)             before the library is released
//   unsigned char _Mounted(void)  non-zero when a box is connected
//   int _SetSOLT(int standard)    0 short, 1 open, 2 load, 3 thru (the result is ignored)
//   double _GetTemp(int sensor)   0 the box, 1 the reference, in degrees Celsius
// "_SetSOLT_raw", "_GetFWVersion", "_ReadEEPROM_Byte", "_ReadEEPROM_Double",
// "_WriteEEPROM_Byte" and "_WriteEEPROM_Double" must exist but are never called.
//
// The library is outside input: a position outside 0..3 is never sent, and a temperature
// that is not a usable number is shown as unknown.

#include "platform/dynamic_library.h"

#include <string>

namespace calibration {

inline constexpr const char* kCalBoxLibraryName = "Tobrin.dll";

// The box's positions ("_SetSOLT").
enum CalBoxPosition : int { kBoxShort = 0, kBoxOpen = 1, kBoxLoad = 2, kBoxThru = 3 };

struct CalBoxLibrary {
    // Set between a successful bind and the unload.
    bool TobrinDLLLoaded = false;
    void (*Init)() = nullptr;
    void (*Close)() = nullptr;
    unsigned char (*Mounted)() = nullptr;
    int (*SetSOLT)(int standard) = nullptr;
    double (*GetTemp)(int sensor) = nullptr;
    // Bound only: their arguments and results are the library's own business.
    using Unused = void (*)();
    Unused SetSOLT_raw = nullptr;
    Unused GetFWVersion = nullptr;
    Unused ReadEEPROM_Byte = nullptr;
    Unused ReadEEPROM_Double = nullptr;
    Unused WriteEEPROM_Byte = nullptr;
    Unused WriteEEPROM_Double = nullptr;
    platform::DynamicLibrary Library;
};

CalBoxLibrary& calBox();

// Binds the eleven entries by name: 0 bound ("_Init" called, TobrinDLLLoaded set), -1 the
// library cannot be loaded, -2 an entry is missing (the library is released again). A
// library bound before is unloaded first.
int LoadTobrinDLL(const std::string& FileName);

// Clears the loaded flag; when a library is held, calls "_Close" and releases it.
void UnloadTobrinDLL();

// The box's library in the program folder.
std::string CalBoxLibraryPath();

// A box answers "_Mounted" with non-zero (False when no library is loaded).
bool CalBoxMounted();

// Switches the box to position 0..3 when the library is loaded; other positions are ignored.
void SetCalBoxPosition(int position);

// A temperature reading fit to show: finite and of a size that rounding to 0.1 handles.
bool UsableTemperature(double celsius);

// The reading of sensor 0 or 1, NaN when the library is not loaded.
double CalBoxTemperature(int sensor);

// The text of a temperature label: title + " = " + the reading rounded to 0.1 (half to even,
// shortest decimal form) + " °C"; "?" in place of a reading that is not usable.
// TemperatureText("Temperature", 23.25) is "Temperature = 23.2 °C".
std::string TemperatureText(const std::string& title, double celsius);

} // namespace calibration
