// The optional libraries of the main window: each binder gives 0, -1 (cannot be loaded) or -2
// (an entry is missing; the library is released again), and a missing library only switches
// its feature off.
#include "files/post_process_library.h"
#include "files/services.h"
#include "setup/graph_library.h"
#include "setup/services.h"
#include "tools/switch_library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

// Checks the binders of the switch, post-processing and graph libraries against fake libraries in
// three folders: full has the required entries, partial lacks one and none has no file. Each test
// loads through the binder, looks at the result code and the global library record, and, where it
// matters, asks the dynamic loader whether the file is still held. The records are shared by the
// whole process, so every successful load is followed by its unload.
std::string Fake(const char* kind, const char* file) {
    return std::string(ZELK_BUILD_DIR) + "/fakes/" + kind + "/" + file;
}

// True while the process still holds the library file.
bool Resident(const std::string& path) {
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so asking does not load
    // it. A handle obtained this way still adds a reference, which dlclose must drop or the
    // library would stay resident.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return false;
    dlclose(h);
    return true;
}

// Reads the call counter that the fake exports; -1 means the library is not loaded or has no such
// entry, which keeps it distinct from zero calls.
int InitCalls(const platform::DynamicLibrary& lib) {
    void* h = dlopen(lib.FileName().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return -1;
    auto calls = reinterpret_cast<int (*)()>(dlsym(h, "fake_plugin_calls"));
    const int n = calls ? calls() : -1;
    dlclose(h);
    return n;
}

TEST(SwitchLibrary, CompleteLibraryIsBoundAndInitialisedThenUnloaded) {
    const std::string path = Fake("full", "SwitchDLL.dll"); // the Windows name maps to .so
    ASSERT_EQ(tools::LoadSwitchDLL(path), 0);
    tools::SwitchLibrary& s = tools::switchLibrary();
    EXPECT_TRUE(s.SwitchDLLLoaded);
    EXPECT_NE(s.Process, nullptr);
    // Binding alone must have run the initialisation, exactly once.
    EXPECT_EQ(InitCalls(s.Library), 1);
    tools::UnloadSwitchDLL();
    EXPECT_FALSE(s.SwitchDLLLoaded);
    EXPECT_EQ(s.Process, nullptr);
    // The loader knows the file by its real name, so the .so path is asked for here.
    EXPECT_FALSE(Resident(Fake("full", "SwitchDLL.so")));
}

TEST(SwitchLibrary, MissingEntryGivesMinusTwoAndReleasesTheLibrary) {
    EXPECT_EQ(tools::LoadSwitchDLL(Fake("partial", "SwitchDLL.so")), -2);
    const tools::SwitchLibrary& s = tools::switchLibrary();
    EXPECT_FALSE(s.SwitchDLLLoaded);
    EXPECT_FALSE(s.Library.IsLoaded());
    // A pointer left behind would lead into a library that has been released.
    EXPECT_EQ(s.Init, nullptr);
    EXPECT_FALSE(Resident(Fake("partial", "SwitchDLL.so")));
}

TEST(SwitchLibrary, MissingLibraryGivesMinusOne) {
    EXPECT_EQ(tools::LoadSwitchDLL(Fake("none", "SwitchDLL.dll")), -1);
    EXPECT_FALSE(tools::switchLibrary().SwitchDLLLoaded);
    tools::UnloadSwitchDLL(); // nothing loaded: harmless
}

TEST(PostProcessLibrary, BindsTheThreeEntriesOrFailsCleanly) {
    // The post-processing library has the same three entries as the switch library.
    ASSERT_EQ(files::LoadPostProcessDLL(Fake("full", "SwitchDLL.so")), 0);
    EXPECT_TRUE(files::postProcessLibrary().PostDLLLoaded);
    files::UnloadPostProcessDLL();
    EXPECT_FALSE(files::postProcessLibrary().PostDLLLoaded);
    EXPECT_EQ(files::LoadPostProcessDLL(Fake("partial", "SwitchDLL.so")), -2);
    EXPECT_EQ(files::postProcessLibrary().Bound, nullptr);
    // The failed bind must not keep a handle, nor may the earlier successful load after its
    // unload.
    EXPECT_EQ(files::PostLibrariesHeld(), 0);
    EXPECT_EQ(files::LoadPostProcessDLL(Fake("none", "post.dll")), -1);
    EXPECT_FALSE(files::postProcessLibrary().PostDLLLoaded);
}

TEST(GraphLibrary, BindsWithoutTheOptionalEntryAndHandsBackTheFilter) {
    std::string filter;
    ASSERT_EQ(setup::LoadGraphDLL(Fake("full", "graph.dll"), filter), 0);
    setup::GraphLibrary& g = setup::graphLibrary();
    EXPECT_TRUE(g.GraphDLLLoaded);
    // The filter text comes from the library and is returned through the reference argument.
    EXPECT_EQ(filter, "Pictures|*.svg");
    EXPECT_EQ(g.SetTransparent, nullptr); // optional, absent
    // Called through the bound pointer, which shows that the entry works and not merely that it
    // was found.
    g.LoadGraph("picture.svg");
    EXPECT_TRUE(g.GraphLoaded());
    setup::UnloadGraphDLL();
    EXPECT_FALSE(g.GraphDLLLoaded);
    EXPECT_FALSE(Resident(Fake("full", "graph.so")));
}

TEST(GraphLibrary, MissingRequiredEntryOrLibrary) {
    std::string filter = "unchanged";
    EXPECT_EQ(setup::LoadGraphDLL(Fake("partial", "graph.so"), filter), -2);
    EXPECT_FALSE(setup::graphLibrary().GraphDLLLoaded);
    EXPECT_FALSE(Resident(Fake("partial", "graph.so")));
    EXPECT_EQ(setup::LoadGraphDLL(Fake("none", "graph.so"), filter), -1);
    // Neither failure may touch the caller's filter, so the text from before both attempts
    // survives.
    EXPECT_EQ(filter, "unchanged");
}

} // namespace
