/*
 * Holds one switch plug-in in a static record; loading drops the old one first, so a failed load
 * leaves none bound.
 */
#include "tools/switch_library.h"

namespace tools {

SwitchLibrary& switchLibrary() {
    static SwitchLibrary s;
    return s;
}

int LoadSwitchDLL(const std::string& FileName) {
    SwitchLibrary& s = switchLibrary();
    UnloadSwitchDLL();
    const int rc = platform::BindLibrary(
        s.Library, FileName, {{"_Init", s.Init}, {"_Close", s.Close}, {"_Process", s.Process}});
    if (rc != 0) return rc;
    s.Init();
    s.SwitchDLLLoaded = true;
    return 0;
}

void UnloadSwitchDLL() {
    SwitchLibrary& s = switchLibrary();
    // LoadSwitchDLL sets the flag after Init returns, so a failed bind never leads to Close here.
    if (s.SwitchDLLLoaded && s.Close) s.Close();
    s.SwitchDLLLoaded = false;
    s.Init = nullptr;
    s.Close = nullptr;
    s.Process = nullptr;
    s.Library.Release();
}

} // namespace tools
