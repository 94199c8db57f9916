#pragma once
// The command line: a data file to open, "-loadstate" name ["-full"], "-csweep", "-remote",
// a script "*.scr", and in remote mode "-silent", "-debug" and "-callback" handle message.
// Parameters are compared after lower-casing; params[0] is the first parameter after the
// program name.

#include <cstdint>
#include <string>
#include <vector>

namespace core {

struct CommandLineOptions {
    bool RemoteMode = false;
    bool ScriptMode = false;
    std::string ScriptFileName;
    bool CSweepOption = false;
    bool SilentOption = false;
    bool DebugOption = false;
    bool CallbackOn = false;
    int64_t CallbackWnd = 0;
    uint16_t CallbackMsg = 0x400; // WM_USER unless "-callback" names another
    bool LoadParamFile = true;
    bool LoadState = false; // a state is to be recalled
    std::string LoadStateFile;
    bool LoadStateFull = false;
};

// The last "-loadstate" that is not the last parameter names the state; "-full" right after
// the name asks for a full recall. Clears loadParamFile when a state is named.
bool ParseLoadStateOption(const std::vector<std::string>& params, std::string& fileName, bool& full,
                          bool& loadParamFile);

// The first "-csweep" anywhere sets cSweepOption and clears loadParamFile.
bool ParseCSweepOption(const std::vector<std::string>& params, bool& cSweepOption,
                       bool& loadParamFile);

// Both passes of the start-up over the parameters, without their side effects.
CommandLineOptions ParseCommandLine(const std::vector<std::string>& params);

// Where the windows go. A silent remote or script run needs no screen: without a display it
// runs on Qt's offscreen platform. Any other run without a display ends at once.
enum class DisplayChoice { Desktop, Offscreen, Missing };

// displayConfigured: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set (and not empty).
DisplayChoice ChooseDisplay(const CommandLineOptions& options, bool displayConfigured);

// Whether the environment names a display or a Qt platform.
bool DisplayConfigured();

// The line on standard error when there is no display for a run that needs one.
inline constexpr const char* kNoDisplayText =
    "zelk: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); start it on the desktop, "
    "or run a script or -remote with -silent";

// The extension of a file name including its dot ("" when none), as written.
std::string FileExtension(const std::string& name);

std::string LowerAscii(std::string s);

} // namespace core
