// Run-time library loading: file names, loading, entries and the binders' results.
#include "platform/dynamic_library.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// ZELK_BUILD_DIR has to be a macro for a string literal, because the path is joined to it by
// literal concatenation. Both fakes share one file name and differ only by folder.
const std::string kFullFake = ZELK_BUILD_DIR "/fakes/full/Sonvar.so";
const std::string kPartialFake = ZELK_BUILD_DIR "/fakes/partial/Sonvar.so";

// Only a .dll ending, in any letter case and with something before it in the file name, becomes
// .so: x.Dll gives x.so, while a bare .dll, the ending .dllx and a dll elsewhere in the path stay
// unchanged.
TEST(LibraryFileName, AWindowsLibraryIsTheSoFileAtTheSamePlace) {
    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {"/opt/zelk/Sonvar.dll", "/opt/zelk/Sonvar.so"},
        {"Sonvar.dll", "Sonvar.so"},
        {"dll_devices/Plug.DLL", "dll_devices/Plug.so"},
        {"x.Dll", "x.so"},
        {"libusb-0.1.so.4", "libusb-0.1.so.4"},
        {"/a/b.so", "/a/b.so"},
        {"name.dllx", "name.dllx"},
        {"dll", "dll"},
        {".dll", ".dll"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::LibraryFileName(c.name), c.file) << c.name;
}

TEST(DynamicLibrary, LoadsByDllNameAndResolvesEntriesByName) {
    const std::string folder = testenv::MakeTempFolder();
    // The copy gets the .so name while Load below is asked for .dll, so a success shows that Load
    // maps the name itself.
    std::filesystem::copy_file(kFullFake, folder + "Sonvar.so");
    platform::DynamicLibrary lib;
    ASSERT_TRUE(lib.Load(folder + "Sonvar.dll")) << lib.Error();
    EXPECT_TRUE(lib.IsLoaded());
    EXPECT_EQ(lib.FileName(), folder + "Sonvar.so");
    EXPECT_NE(lib.Resolve("openCodec"), nullptr);
    int32_t (*close)(intptr_t) = nullptr;
    // This overload fills the caller's typed function pointer and returns whether it could; the
    // ASSERT keeps a null pointer from being called on the next line.
    ASSERT_TRUE(lib.Resolve("closeCodec", close));
    EXPECT_EQ(close(5), 1);

    EXPECT_EQ(lib.Resolve("noSuchEntry"), nullptr);
    EXPECT_FALSE(lib.Error().empty());
    EXPECT_EQ(lib.Resolve(nullptr), nullptr);
    // Only exported entries can be resolved.
    EXPECT_EQ(lib.Resolve("record"), nullptr);

    // Moving hands the loaded library over: the source then answers like an object with nothing
    // loaded, and entries resolve through the new owner.
    platform::DynamicLibrary moved(std::move(lib));
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_EQ(lib.Resolve("openCodec"), nullptr);
    EXPECT_NE(moved.Resolve("openCodec"), nullptr);
    moved.Release();
    EXPECT_FALSE(moved.IsLoaded());
    EXPECT_EQ(moved.Resolve("openCodec"), nullptr);
    moved.Release(); // twice is harmless
}

TEST(DynamicLibrary, FilesThatAreNoLibraryDoNotLoad) {
    const std::string folder = testenv::MakeTempFolder();
    testenv::WriteFile(folder + "Text.so", "this is no library\n");
    for (const std::string& name : {folder + "Missing.dll", folder + "Text.dll", folder,
                                    std::string(), std::string("no-such-library.so.9")}) {
        SCOPED_TRACE(name);
        platform::DynamicLibrary lib;
        EXPECT_FALSE(lib.Load(name));
        EXPECT_FALSE(lib.IsLoaded());
        EXPECT_FALSE(lib.Error().empty());
        EXPECT_EQ(lib.Resolve("openCodec"), nullptr);
    }
}

using OpenFn = intptr_t(const char*);
using CloseFn = int32_t(intptr_t);
using BalanceFn = int32_t(intptr_t);

// Binding is all or nothing. The partial fake lacks one of the three entries, so the result is -2,
// the library does not stay loaded and all three pointers become null, not just the one for the
// missing entry.
TEST(BindLibrary, ResultTellsLoadedCannotLoadOrEntryMissing) {
    struct Case {
        std::string file;
        int result;
    };
    const Case cases[] = {
        {kFullFake, 0},
        {kPartialFake, -2}, // has no balanceChannels
        {ZELK_BUILD_DIR "/fakes/none/Sonvar.so", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        platform::DynamicLibrary lib;
        // Stale values, to see that a failure clears them.
        OpenFn* open = reinterpret_cast<OpenFn*>(1);
        CloseFn* close = reinterpret_cast<CloseFn*>(1);
        BalanceFn* balance = reinterpret_cast<BalanceFn*>(1);
        const int result = platform::BindLibrary(
            lib, c.file,
            {{"openCodec", open}, {"closeCodec", close}, {"balanceChannels", balance}});
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(lib.IsLoaded(), c.result == 0);
        if (c.result == 0) {
            ASSERT_NE(open, nullptr);
            EXPECT_NE(close, nullptr);
            EXPECT_NE(balance, nullptr);
            EXPECT_EQ(open("Fake Codec"), 4711);
        } else {
            EXPECT_EQ(open, nullptr);
            EXPECT_EQ(close, nullptr);
            EXPECT_EQ(balance, nullptr);
        }
    }
}

// A failed second bind leaves nothing loaded, not even the library of the first. The pointer open
// is not in the second list, so nothing is expected of it here, and it must not be called once its
// library is released.
TEST(BindLibrary, ASecondBindReleasesTheFirstLibrary) {
    platform::DynamicLibrary lib;
    OpenFn* open = nullptr;
    ASSERT_EQ(platform::BindLibrary(lib, kFullFake, {{"openCodec", open}}), 0);
    BalanceFn* balance = nullptr;
    EXPECT_EQ(platform::BindLibrary(lib, kPartialFake, {{"balanceChannels", balance}}), -2);
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_EQ(balance, nullptr);
}

} // namespace
