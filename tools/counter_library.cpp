/*
 * Keeps at most one counter plug-in bound, in a single static record that the functions here
 * share. Loading drops the old library first, then binds, then initialises, so a failed load
 * leaves none bound.
 */
#include "tools/counter_library.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tools {

CounterLibrary& counterLibrary() {
    static CounterLibrary c;
    return c;
}

int LoadCounterDLL(const std::string& FileName) {
    CounterLibrary& c = counterLibrary();
    UnloadCounterDLL();
    std::string path = FileName;
    // A choice such as "plug\a.dll" becomes "plug/a.dll" and so passes the path test below.
    std::replace(path.begin(), path.end(), '\\', '/');
    // A bare name would be searched on the library path: only the file the user chose counts.
    if (path.find('/') == std::string::npos) return -1;
    const int rc = platform::BindLibrary(
        c.Library, path, {{"_Init", c.Init}, {"_Close", c.Close}, {"_Process", c.Process}});
    if (rc != 0) return rc;
    c.Init();
    c.FreqDLLLoaded = true;
    return 0;
}

void UnloadCounterDLL() {
    CounterLibrary& c = counterLibrary();
    c.FreqDLLLoaded = false;
    // Close is code inside the library, so it has to run before its pointer is cleared and the
    // library released.
    if (c.Library.IsLoaded() && c.Close) c.Close();
    c.Init = nullptr;
    c.Close = nullptr;
    c.Process = nullptr;
    c.Library.Release();
}

std::string GetCounterDLLText() {
    CounterLibrary& c = counterLibrary();
    if (!c.Library.IsLoaded() || !c.Process) return {};
    std::array<char, 256> buffer{};
    c.Process(buffer.data());
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return std::string(buffer.begin(), end);
}

} // namespace tools
