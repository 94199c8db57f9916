/*
 * Loads a shared library and looks up its entry points through dlopen and dlsym. A DynamicLibrary
 * owns at most one handle and closes it on release, reload or destruction, after which resolved
 * addresses are no longer valid. BindLibrary fills a set of entries completely or leaves them all
 * null.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <utility>

namespace platform {

std::string LibraryFileName(const std::string& name) {
    const std::string::size_type n = name.size();
    // A name must have something before the extension: "Abc.DLL" becomes "Abc.so", while ".dll"
    // alone stays as it is.
    if (n > 4 && name[n - 4] == '.') {
        const std::string ext = name.substr(n - 3);
        bool dll = true;
        for (int i = 0; i < 3; ++i) {
            const char c = ext[i];
            const char want = "dll"[i];
            dll = dll && (c == want || c == want - 'a' + 'A');
        }
        if (dll) return name.substr(0, n - 4) + ".so";
    }
    return name;
}

DynamicLibrary::~DynamicLibrary() {
    Release();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), fileName_(std::move(other.fileName_)),
      error_(std::move(other.error_)) {
    other.fileName_.clear();
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        Release();
        handle_ = std::exchange(other.handle_, nullptr);
        fileName_ = std::move(other.fileName_);
        other.fileName_.clear();
        error_ = std::move(other.error_);
    }
    return *this;
}

bool DynamicLibrary::Load(const std::string& name) {
    // The previous library is closed first and stays closed even if the new one fails to load.
    Release();
    error_.clear();
    const std::string file = LibraryFileName(name);
    if (file.empty()) {
        error_ = "no library name";
        return false;
    }
    ::dlerror();
    // RTLD_NOW makes missing functions fail here and not at a later call; RTLD_LOCAL keeps the
    // symbols from libraries loaded afterwards.
    handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        error_ = why ? why : "cannot load " + file;
        return false;
    }
    fileName_ = file;
    return true;
}

void DynamicLibrary::Release() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
    fileName_.clear();
}

void* DynamicLibrary::Resolve(const char* entryName) {
    if (!handle_ || !entryName) return nullptr;
    ::dlerror();
    void* address = ::dlsym(handle_, entryName);
    // A null address counts as missing, even if dlsym reports no error.
    if (!address) {
        const char* why = ::dlerror();
        error_ = why ? why : std::string("entry missing: ") + entryName;
    }
    return address;
}

int BindLibrary(DynamicLibrary& library, const std::string& name,
                std::initializer_list<LibraryEntry> entries) {
    for (const auto& e : entries)
        e.Assign(nullptr);
    if (!library.Load(name)) return -1;
    bool all = true;
    for (const auto& e : entries) {
        void* address = library.Resolve(e.Name());
        e.Assign(address);
        if (!address) {
            all = false;
            break;
        }
    }
    if (all) return 0;
    // Entries bound before the failure are cleared too, so none points into the library about to
    // be closed. Release keeps the error text.
    for (const auto& e : entries)
        e.Assign(nullptr);
    library.Release();
    return -2;
}

} // namespace platform
