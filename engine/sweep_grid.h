#pragma once
// The sweep grid and its display in the main window.

namespace engine {

// Checks the sweep range against the instrument and refreshes the frequency labels.
void UpdateSweepLabels();

// Enables or disables the menus that must not be used while a sweep runs.
void SetMenusEnabled(bool enabled);

} // namespace engine
