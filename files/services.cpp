#include "files/services.h"

#include "core/debug_log.h"

namespace files {

bool RecallInstrumentState(const std::string& stateFileName, bool full) {
    // pending: instrument states; no state can be recalled yet
    if (core::debugLog().DebugLevel >= 0)
        core::DebugLog("State not recalled: " + stateFileName + (full ? " (full)" : ""));
    return false;
}

bool StoreInstrumentState(const std::string& /*stateFileName*/, bool /*withMemorySpaces*/) {
    // pending: instrument states
    return false;
}

void SaveMemorySpaces() {
    // pending: data spaces
}

void SetNPointsEdit(int /*n*/) {
    // pending: the sweep settings dialog
}

void SetSweepTimeTrack(int /*position*/) {
    // pending: the sweep settings dialog
}

int LoadPostProcessDLL(const std::string& /*fileName*/) {
    // pending: the post-processing interface; reported as a library that cannot be loaded
    return -1;
}

void UnloadPostProcessDLL() {
    // pending: the post-processing interface
}

} // namespace files
