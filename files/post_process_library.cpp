#include "files/post_process_library.h"

#include "files/services.h"

namespace files {

PostProcessLibrary& postProcessLibrary() {
    static PostProcessLibrary p;
    return p;
}

// Entries "_Init", "_Close", "_Process": 0 bound (then "_Init" is called), -1 the library
// cannot be loaded, -2 an entry is missing (the library is released again).
int LoadPostProcessDLL(const std::string& fileName) {
    PostProcessLibrary& p = postProcessLibrary();
    UnloadPostProcessDLL();
    const int rc = platform::BindLibrary(
        p.Library, fileName, {{"_Init", p.Init}, {"_Close", p.Close}, {"_Process", p.Process}});
    if (rc != 0) return rc;
    p.Init();
    p.PostDLLLoaded = true;
    return 0;
}

void UnloadPostProcessDLL() {
    PostProcessLibrary& p = postProcessLibrary();
    if (p.PostDLLLoaded && p.Close) p.Close();
    p.PostDLLLoaded = false;
    p.Init = nullptr;
    p.Close = nullptr;
    p.Process = nullptr;
    p.Library.Release();
}

} // namespace files
