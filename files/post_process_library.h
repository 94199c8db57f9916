#pragma once
// The post-processing library named by "PostDLL=": an optional plug-in that the post-processing
// threads hand every finished sweep to. Bound by LoadPostProcessDLL (files/services.h).

#include "platform/dynamic_library.h"

namespace files {

struct PostProcessLibrary {
    bool PostDLLLoaded = false;
    void (*Init)() = nullptr;
    void (*Close)() = nullptr;
    // The post-processing threads give "_Process" its arguments.
    void (*Process)() = nullptr;
    platform::DynamicLibrary Library;
};

PostProcessLibrary& postProcessLibrary();

} // namespace files
