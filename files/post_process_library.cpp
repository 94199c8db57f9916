#include "files/post_process_library.h"

#include "core/file_utils.h"
#include "files/services.h"
#include "platform/program_folder.h"

#include <condition_variable>
#include <mutex>

namespace files {

namespace {

std::mutex g_heldLock;
std::condition_variable g_released;
int g_held = 0; // BoundPostLibrary objects alive, under g_heldLock

} // namespace

BoundPostLibrary::BoundPostLibrary() {
    const std::lock_guard<std::mutex> guard(g_heldLock);
    ++g_held;
}

BoundPostLibrary::~BoundPostLibrary() {
    if (Initialised && Close) Close();
    Library.Release();
    {
        const std::lock_guard<std::mutex> guard(g_heldLock);
        --g_held;
    }
    g_released.notify_all();
}

PostProcessLibrary& postProcessLibrary() {
    static PostProcessLibrary p;
    return p;
}

std::string PostLibraryPath(const std::string& fileName) {
    if (fileName.find_first_of("/\\") == std::string::npos)
        return platform::ProgramFolder() + fileName;
    return core::SlashPath(fileName);
}

int PostLibrariesHeld() {
    const std::lock_guard<std::mutex> guard(g_heldLock);
    return g_held;
}

void WaitForPostLibraryRelease() {
    const int bound = postProcessLibrary().Bound ? 1 : 0; // the loaded one stays
    std::unique_lock<std::mutex> lock(g_heldLock);
    g_released.wait(lock, [bound] { return g_held <= bound; });
}

// Entries "_Init", "_Close", "_Process": 0 bound (then "_Init" is called), -1 the library
// cannot be loaded, -2 an entry is missing (the library is released again). A library unloaded
// a moment ago is released first, so its "_Close" never follows the new "_Init".
int LoadPostProcessDLL(const std::string& fileName) {
    PostProcessLibrary& p = postProcessLibrary();
    if (p.PostDLLLoaded || p.Bound) UnloadPostProcessDLL();
    WaitForPostLibraryRelease();
    auto bound = std::make_shared<BoundPostLibrary>();
    const int rc = platform::BindLibrary(
        bound->Library, PostLibraryPath(fileName),
        {{"_Init", bound->Init}, {"_Close", bound->Close}, {"_Process", bound->Process}});
    if (rc != 0) return rc;
    bound->Init();
    bound->Initialised = true;
    p.Bound = std::move(bound);
    p.PostDLLLoaded = true;
    return 0;
}

void UnloadPostProcessDLL() {
    PostProcessLibrary& p = postProcessLibrary();
    p.PostDLLLoaded = false;
    p.Bound.reset(); // "_Close" and the release now, or after the last running call
}

} // namespace files
