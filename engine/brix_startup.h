#pragma once
// Start-up of the Brix analyzer hardware.

#include <string>

namespace engine {

// The Brix interface library's file (the Windows library vnadll.dll) in the program folder.
inline constexpr const char* kBrixInterfaceLibraryName = "vnadll.so";

// The Brix hardware can be chosen: "BRIX.ini" in the program folder can be opened, or the
// interface library lies there.
bool BrixAvailable();

} // namespace engine
