#pragma once
// The post-processing library named by "PostDLL=": an optional plug-in that the post-processing
// threads (files/sweep_logging.h) hand every finished sweep to. Bound by LoadPostProcessDLL
// (files/services.h).
//
// The library exports, with C linkage:
//   void _Init(void);    once, right after loading
//   void _Close(void);   once, before the library is released
//   void _Process(const double* freq, int32_t sweepType, const TComplex* data, int32_t nPoints,
//                 int32_t mode, double timeStamp, double temperature);
// freq holds the N point frequencies (hertz) of a listed sweep (type 3), else start and stop;
// data holds N values (mode 1..4: block mode - 1) or 4 N values (mode 5: S21, S11, S12, S22 one
// after the other); timeStamp is the sweep's end in days since 30.12.1899, local time;
// temperature the instrument's in degrees Celsius, -1e30 when none was read. The arrays are
// valid during the call only. Several threads may be inside _Process at once.
//
// Lifetime: every post-processing thread holds the bound library while it runs. Unloading
// clears PostDLLLoaded at once, so no new thread starts; "_Close" and the release follow when
// the last running "_Process" has returned (in the thread that returned last).

#include "core/complex.h"
#include "platform/dynamic_library.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace files {

static_assert(sizeof(core::TComplex) == 2 * sizeof(double) &&
                  std::is_standard_layout_v<core::TComplex>,
              "the library reads the values as pairs of doubles");

extern "C" {
using PostInitFn = void();
using PostCloseFn = void();
using PostProcessFn = void(const double* freq, int32_t sweepType, const core::TComplex* data,
                           int32_t nPoints, int32_t mode, double timeStamp, double temperature);
}

// One loaded library. Its destruction calls "_Close" (when "_Init" ran) and releases it.
class BoundPostLibrary {
public:
    BoundPostLibrary();
    ~BoundPostLibrary();
    BoundPostLibrary(const BoundPostLibrary&) = delete;
    BoundPostLibrary& operator=(const BoundPostLibrary&) = delete;

    PostInitFn* Init = nullptr;
    PostCloseFn* Close = nullptr;
    PostProcessFn* Process = nullptr;
    bool Initialised = false; // "_Init" was called
    platform::DynamicLibrary Library;
};

// The main thread's view of the binding.
struct PostProcessLibrary {
    bool PostDLLLoaded = false;
    std::shared_ptr<BoundPostLibrary> Bound; // empty when nothing is loaded
};

PostProcessLibrary& postProcessLibrary();

// The file a "PostDLL=" name stands for: a name without a folder is the file of that name in the
// program folder ('\' and '/' both separate folders). The ".dll" mapping is the loader's.
std::string PostLibraryPath(const std::string& fileName);

// Libraries loaded and not yet released (an unloaded one stays until its last call returned).
int PostLibrariesHeld();

// Waits until every unloaded library has been released (the loaded one stays). Main thread.
void WaitForPostLibraryRelease();

} // namespace files
