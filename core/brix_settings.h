#pragma once
// The Brix hardware settings file "BRIX.ini".

#include <string>

namespace core {

inline constexpr const char* kBrixSettingsFileName = "BRIX.ini";

// Reads the file; False when it was not read (every Brix setting keeps its value).
bool LoadBrixSettings();

// Writes the file; throws SettingsWriteError when it cannot be written.
void SaveBrixSettings();

// The master-calibration file of the Brix hardware ("MasterCalFile=").
std::string BrixMasterCalFile();

} // namespace core
