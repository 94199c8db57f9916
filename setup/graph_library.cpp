#include "setup/graph_library.h"

#include "setup/services.h"

namespace setup {

GraphLibrary& graphLibrary() {
    static GraphLibrary g;
    return g;
}

// The eight required entries, then the optional "SetTransparent". 0 bound (then "GInit" is
// called and its text handed back), -1 the library cannot be loaded, -2 a required entry is
// missing (the library is released again).
int LoadGraphDLL(const std::string& fileName, std::string& initText) {
    GraphLibrary& g = graphLibrary();
    UnloadGraphDLL();
    const int rc = platform::BindLibrary(g.Library, fileName,
                                         {{"GInit", g.GInit},
                                          {"GClose", g.GClose},
                                          {"LoadGraph", g.LoadGraph},
                                          {"UnloadGraph", g.UnloadGraph},
                                          {"GraphLoaded", g.GraphLoaded},
                                          {"DoPaint", g.DoPaint},
                                          {"SetOpacity", g.SetOpacity},
                                          {"SetRotation", g.SetRotation}});
    if (rc != 0) return rc;
    g.Library.Resolve("SetTransparent", g.SetTransparent);
    const char* text = g.GInit();
    initText = text ? text : "";
    g.GraphDLLLoaded = true;
    return 0;
}

void UnloadGraphDLL() {
    GraphLibrary& g = graphLibrary();
    if (g.GraphDLLLoaded && g.GClose) g.GClose();
    g.GraphDLLLoaded = false;
    g.GInit = nullptr;
    g.GClose = nullptr;
    g.LoadGraph = nullptr;
    g.UnloadGraph = nullptr;
    g.GraphLoaded = nullptr;
    g.DoPaint = nullptr;
    g.SetOpacity = nullptr;
    g.SetRotation = nullptr;
    g.SetTransparent = nullptr;
    g.Library.Release();
}

} // namespace setup
