#include "setup/services.h"

namespace setup {

bool StartSoftwareVersionCheck() {
    // pending: the software-update window and its version check
    return false;
}

bool DownloadRunning() {
    // pending: software and help downloads (none can run yet)
    return false;
}

void SelectMultTable() {
    // pending: multiplier tables
}

void RestoreRecordingSelect() {
    // pending: the set-up window's recording source
}

int LoadGraphDLL(const std::string& /*fileName*/, std::string& /*initText*/) {
    // pending: the background-picture interface; reported as a library that cannot be loaded
    return -1;
}

} // namespace setup
