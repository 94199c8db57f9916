/*
 * Wraps the driver library of the switchable calibration box in one shared CalBoxLibrary that
 * calBox() creates on first use. LoadTobrinDLL fills its function pointers and sets the loaded
 * flag after Init has run; UnloadTobrinDLL undoes this in reverse. The position, temperature and
 * presence calls test that flag and their own pointer first, so without a library they do nothing,
 * return NaN or report false.
 */
#include "calibration/cal_box.h"

#include "core/number_format.h"
#include "core/rounding.h"
#include "platform/program_folder.h"

#include <cmath>
#include <limits>

namespace calibration {

namespace {

void ClearEntries(CalBoxLibrary& b) {
    b.Init = nullptr;
    b.Close = nullptr;
    b.Mounted = nullptr;
    b.SetSOLT = nullptr;
    b.GetTemp = nullptr;
    b.SetSOLT_raw = nullptr;
    b.GetFWVersion = nullptr;
    b.ReadEEPROM_Byte = nullptr;
    b.ReadEEPROM_Double = nullptr;
    b.WriteEEPROM_Byte = nullptr;
    b.WriteEEPROM_Double = nullptr;
}

} // namespace

CalBoxLibrary& calBox() {
    static CalBoxLibrary b;
    return b;
}

int LoadTobrinDLL(const std::string& FileName) {
    CalBoxLibrary& b = calBox();
    // IsLoaded is tested as well as the flag, so a library that is held while the flag is still
    // false is also released before the new bind.
    if (b.TobrinDLLLoaded || b.Library.IsLoaded()) UnloadTobrinDLL();
    const int rc = platform::BindLibrary(b.Library, FileName,
                                         {{"_Init", b.Init},
                                          {"_Close", b.Close},
                                          {"_Mounted", b.Mounted},
                                          {"_SetSOLT", b.SetSOLT},
                                          {"_SetSOLT_raw", b.SetSOLT_raw},
                                          {"_GetTemp", b.GetTemp},
                                          {"_GetFWVersion", b.GetFWVersion},
                                          {"_ReadEEPROM_Byte", b.ReadEEPROM_Byte},
                                          {"_ReadEEPROM_Double", b.ReadEEPROM_Double},
                                          {"_WriteEEPROM_Byte", b.WriteEEPROM_Byte},
                                          {"_WriteEEPROM_Double", b.WriteEEPROM_Double}});
    // A failed bind returns before Init, with the loaded flag still false, so the other functions
    // stay inactive.
    if (rc != 0) return rc;
    b.Init();
    b.TobrinDLLLoaded = true;
    return 0;
}

void UnloadTobrinDLL() {
    CalBoxLibrary& b = calBox();
    b.TobrinDLLLoaded = false;
    // Close lives inside the library, so it has to run before Release, and the pointers are
    // cleared because they would dangle afterwards.
    if (b.Library.IsLoaded() && b.Close) b.Close();
    ClearEntries(b);
    b.Library.Release();
}

std::string CalBoxLibraryPath() {
    return platform::ProgramFolder() + kCalBoxLibraryName;
}

bool CalBoxMounted() {
    const CalBoxLibrary& b = calBox();
    return b.TobrinDLLLoaded && b.Mounted && b.Mounted() != 0;
}

void SetCalBoxPosition(int position) {
    const CalBoxLibrary& b = calBox();
    if (!b.TobrinDLLLoaded || !b.SetSOLT || position < kBoxShort || position > kBoxThru) return;
    b.SetSOLT(position);
}

bool UsableTemperature(double celsius) {
    // Beyond 1e15 the tenths are no longer whole numbers of a double.
    return std::isfinite(celsius) && std::fabs(celsius) < 1e15;
}

double CalBoxTemperature(int sensor) {
    const CalBoxLibrary& b = calBox();
    if (!b.TobrinDLLLoaded || !b.GetTemp) return std::numeric_limits<double>::quiet_NaN();
    return b.GetTemp(sensor);
}

std::string TemperatureText(const std::string& title, double celsius) {
    std::string value = "?";
    if (UsableTemperature(celsius))
        value = core::FloatToStr(static_cast<double>(core::Round(celsius * 10)) / 10);
    // The literal is split before the C because a hex escape takes in every hex digit that
    // follows, and C is one.
    return title + " = " + value +
           " \xC2\xB0"
           "C";
}

} // namespace calibration
