#pragma once

namespace core {

// The whole start-up: single-instance check, debug log, number format, windows, calibration,
// command line; then the message loop. Returns the process exit code.
int ProgramMain(int argc, char** argv);

} // namespace core
