#pragma once
// What the core and the measurement engine call of the set-up subsystem.

#include <string>

namespace setup {

// WM_USER+7: a newer software version exists (posted by the version check).
inline constexpr unsigned WM_NEW_VERSION = 0x0407;

// Starts the background software-version check; True when it was started.
bool StartSoftwareVersionCheck();

// True while a software-update or help download runs (the main window then refuses to close).
bool DownloadRunning();

// Copies the multiplier table that fits the instrument into the active table.
void SelectMultTable();

// At exit, restores the recording source found selected at start.
void RestoreRecordingSelect();

// Binds the background-picture library: 0 success, -1 not loaded, -2 entry missing.
int LoadGraphDLL(const std::string& fileName, std::string& initText);

} // namespace setup
