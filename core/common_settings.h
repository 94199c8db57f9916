#pragma once
// The common settings file "ZKCommon.ini": display, markers, processing, tools and options.

#include <string>

namespace core {

inline constexpr const char* kCommonSettingsFileName = "ZKCommon.ini";

// Reads the file; False when it was not read (every setting keeps its value).
bool LoadCommonSettings();

// Writes the file; throws SettingsWriteError when it cannot be written.
void SaveCommonSettings();

} // namespace core
