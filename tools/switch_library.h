#pragma once
// The switch library "SwitchDLL.dll" (SwitchDLL.so in the program folder): an optional plug-in
// that sets an outside test set's switches for the sweep direction. Its "_Process" entry is
// called with 0 for forward and 1 for reverse.

#include "platform/dynamic_library.h"

#include <string>

namespace tools {

inline constexpr const char* kSwitchLibraryName = "SwitchDLL.dll";

struct SwitchLibrary {
    bool SwitchDLLLoaded = false;
    void (*Init)() = nullptr;
    void (*Close)() = nullptr;
    void (*Process)(int direction) = nullptr;
    platform::DynamicLibrary Library;
};

SwitchLibrary& switchLibrary();

// Binds the library's entries "_Init", "_Close" and "_Process": 0 bound (then "_Init" is
// called and SwitchDLLLoaded set), -1 the library cannot be loaded, -2 an entry is missing
// (the library is released again). A library bound before is unloaded first.
int LoadSwitchDLL(const std::string& FileName);

// Calls "_Close" and releases the library when it is loaded.
void UnloadSwitchDLL();

} // namespace tools
