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

bool ImportDataFile(int /*kind*/, int /*trace*/, const std::string& /*fileName*/) {
    // pending: Touchstone and binary import; nothing is imported yet
    return false;
}

bool WriteFrequencyList(const std::string& /*fileName*/) {
    // pending: the frequency-list editor; nothing is written yet
    return false;
}

} // namespace files
