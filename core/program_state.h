#pragma once
// Process-wide values set at start-up from the environment and the command line.

#include <cstdint>
#include <string>
#include <vector>

namespace core {

struct ProgramState {
    int64_t PerfFrequency = 1;         // performance-counter ticks per second
    char SystemDecimalSeparator = '.'; // the locale's separator, saved before '.' is forced
    bool SecondInstance = false;       // another instance already runs for this program folder

    bool RemoteMode = false; // remote control or a script is in charge
    bool ScriptMode = false;
    std::string ScriptFileName;
    bool CSweepOption = false; // start continuous sweeping once the main window shows
    bool SilentOption = false; // remote mode without a visible main window
    bool DebugOption = false;  // remote mode with the remote-control window visible
    bool CallbackOn = false;   // reply channel of the controlling program
    int64_t CallbackWnd = 0;
    uint16_t CallbackMsg = 0x400; // message number of the replies (WM_USER by default)
    bool LoadParamFile = true;    // parameter 1 is a data file imported at first activation
    std::string LoadStateFile;
    bool LoadStateFull = false;
    int FormCountCreated = 0;
    std::vector<std::string> CommandLine; // the parameters after the program name
    int RemoteStatus = 0; // outcome reported to the remote controller (1 failure)         //
                          // running number of the "Form<n> created" lines
};

ProgramState& program();

// Milliseconds of a performance-counter tick count, ticks / perfFrequency * 1000, worked out in
// extended precision.
double TicksToMs(int64_t ticks, int64_t perfFrequency);

} // namespace core
