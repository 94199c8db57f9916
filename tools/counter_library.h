#pragma once
// The frequency meter's counter library (the "postprocessing DLL" of its menus): an optional
// plug-in that is handed a 256-byte buffer after every reading and writes one line of text
// into it, which the program shows and appends to the frequency log. Its entries "_Init",
// "_Close" and "_Process" are all required.

#include "platform/dynamic_library.h"

#include <string>

namespace tools {

struct CounterLibrary {
    bool FreqDLLLoaded = false;
    void (*Init)() = nullptr;
    void (*Close)() = nullptr;
    void (*Process)(char* buffer) = nullptr;
    platform::DynamicLibrary Library;
};

CounterLibrary& counterLibrary();

// Binds the library FileName: 0 bound ("_Init" called, FreqDLLLoaded set), -1 the library
// cannot be loaded, -2 an entry is missing (the library is released again). The name must
// name a file by its path ('\' or '/'): a bare name is never looked up on the library search
// path and gives -1. A library bound before is unloaded first.
int LoadCounterDLL(const std::string& FileName);

// Clears FreqDLLLoaded; a bound library's "_Close" is called and the library released.
void UnloadCounterDLL();

// The library's text for the last reading: "_Process" fills a zeroed 256-byte buffer; the
// text ends at its first zero byte, or after 256 bytes. Empty when nothing is bound.
std::string GetCounterDLLText();

} // namespace tools
