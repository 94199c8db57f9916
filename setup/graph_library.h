#pragma once
// The background-picture library named by "svg_dllname=": an optional plug-in that loads a
// picture file and paints it behind (or over) the diagrams. Bound by LoadGraphDLL
// (setup/services.h).

#include "platform/dynamic_library.h"

namespace setup {

struct GraphLibrary {
    bool GraphDLLLoaded = false;
    const char* (*GInit)() = nullptr; // returns the picture files' filter text
    void (*GClose)() = nullptr;
    void (*LoadGraph)(const char* fileName) = nullptr;
    void (*UnloadGraph)() = nullptr;
    bool (*GraphLoaded)() = nullptr;
    // Paints the loaded picture into a canvas (a QPainter*) at X, Y with scales W, H.
    void (*DoPaint)(void* canvas, float x, float y, float w, float h) = nullptr;
    void (*SetOpacity)(float opacity) = nullptr;
    void (*SetRotation)(float radians) = nullptr;
    void (*SetTransparent)(bool transparent) = nullptr; // optional
    platform::DynamicLibrary Library;
};

GraphLibrary& graphLibrary();

// Calls "GClose" and releases the library when it is loaded.
void UnloadGraphDLL();

} // namespace setup
