#pragma once
// Run-time loading of libraries by file name and of their entries by name.
//
// A library named for Windows, "X.dll", is the file "X.so" at the same place. A name without
// a '/' is looked up by the system's library search (LD_LIBRARY_PATH, the cache), as for the
// outside libraries that come with the operating system.

#include <functional>
#include <initializer_list>
#include <string>

namespace platform {

// The file that stands for a library name: "X.dll" (any letter case of ".dll") gives "X.so";
// every other name is returned as it is.
std::string LibraryFileName(const std::string& name);

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Loads the library (releasing one loaded before); false, with Error(), when it cannot.
    bool Load(const std::string& name);
    // Releases the library; every entry resolved from it becomes invalid.
    void Release();

    bool IsLoaded() const { return handle_ != nullptr; }
    // The file actually loaded (after the ".dll" mapping), empty when none.
    const std::string& FileName() const { return fileName_; }
    // Why the last Load or Resolve failed.
    const std::string& Error() const { return error_; }

    // The address of an exported entry, nullptr when missing or nothing is loaded.
    void* Resolve(const char* entryName);

    // Resolves into a function pointer; false (and the pointer nullptr) when missing.
    template <class Fn> bool Resolve(const char* entryName, Fn*& entry) {
        entry = reinterpret_cast<Fn*>(Resolve(entryName));
        return entry != nullptr;
    }

private:
    void* handle_ = nullptr;
    std::string fileName_;
    std::string error_;
};

// One entry to bind: its exported name and the function pointer that receives it.
class LibraryEntry {
public:
    template <class Fn>
    LibraryEntry(const char* name, Fn*& slot)
        : name_(name), assign_([&slot](void* p) { slot = reinterpret_cast<Fn*>(p); }) {}

    const char* Name() const { return name_; }
    void Assign(void* address) const { assign_(address); }

private:
    const char* name_;
    std::function<void(void*)> assign_;
};

// The library binders' common step: loads name into library and resolves every entry, in
// the order given. 0 when all were found; -1 when the library cannot be loaded; -2 when an
// entry is missing -- the library is then released again. On failure every entry pointer is
// nullptr.
int BindLibrary(DynamicLibrary& library, const std::string& name,
                std::initializer_list<LibraryEntry> entries);

} // namespace platform
