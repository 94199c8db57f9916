#pragma once
// Where the program keeps its settings, logs, calibrations and states.

#include <string>

namespace platform {

// The program folder, always ending in '/':
// $ZELK_HOME when set and not empty, else the folder of the executable when it is
// writable, else ~/.local/share/zelk (created when missing).
std::string ProgramFolder();

// Full path of the running executable.
std::string ExecutablePath();

} // namespace platform
