/*
 * Turns the start-up parameters into a CommandLineOptions value and decides whether the run can do
 * without a display. ParseCommandLine uses the two option parsers for "-loadstate" and "-csweep",
 * then reads the remaining options only in remote mode, which a script also switches on.
 * ChooseDisplay combines that result with what DisplayConfigured finds in the environment.
 */
#include "app/command_line.h"

#include <charconv>
#include <cstdlib>

namespace core {

namespace {

// A non-negative decimal number with nothing around it.
bool ParseDecimal(const std::string& text, int64_t& value) {
    // from_chars accepts a leading minus, so the first character is checked here to turn away
    // "-5".
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    // The end pointer rejects trailing characters, as in "12a", and ec rejects numbers too large
    // for 64 bits. On failure value keeps what it held.
    if (ec != std::errc() || ptr != text.data() + text.size()) return false;
    value = v;
    return true;
}

} // namespace

DisplayChoice ChooseDisplay(const CommandLineOptions& options, bool displayConfigured) {
    if (displayConfigured) return DisplayChoice::Desktop;
    // RemoteMode covers script runs as well, because ParseCommandLine sets it for both.
    return options.RemoteMode && options.SilentOption ? DisplayChoice::Offscreen
                                                      : DisplayChoice::Missing;
}

bool DisplayConfigured() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

// Changes only A to Z, whatever the locale, so the bytes of UTF-8 letters in file names stay
// intact.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string FileExtension(const std::string& name) {
    const auto sep = name.find_last_of("/\\:");
    const auto dot = name.rfind('.');
    // A dot before the last separator belongs to a folder: "run.d/data" has no extension, while
    // "run.d/data.scr" gives ".scr".
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
    return name.substr(dot);
}

bool ParseLoadStateOption(const std::vector<std::string>& params, std::string& fileName, bool& full,
                          bool& loadParamFile) {
    fileName.clear();
    full = false;
    int index = -1;
    const int count = static_cast<int>(params.size());
    for (int i = 0; i < count; ++i)
        if (LowerAscii(params[i]) == "-loadstate") index = i;
    if (index < 0 || index == count - 1) return false;
    loadParamFile = false;
    fileName = params[index + 1];
    // The bound makes params[index + 2] valid: with "-loadstate", "a", "-full" the index is 0 and
    // the count 3, so 1 < 2 holds and params[2] is read.
    if (index + 1 < count - 1 && LowerAscii(params[index + 2]) == "-full") full = true;
    return true;
}

bool ParseCSweepOption(const std::vector<std::string>& params, bool& cSweepOption,
                       bool& loadParamFile) {
    for (const auto& p : params) {
        if (LowerAscii(p) == "-csweep") {
            loadParamFile = false;
            cSweepOption = true;
            return true;
        }
    }
    // Without a match both flags keep the caller's values.
    return false;
}

CommandLineOptions ParseCommandLine(const std::vector<std::string>& params) {
    CommandLineOptions o;
    // Needed before params[0] is read below.
    if (params.empty()) return o;
    const std::string first = LowerAscii(params[0]);
    const bool script = LowerAscii(FileExtension(params[0])) == ".scr";

    // First pass: only whether remote control is in charge.
    if (script || first == "-remote") o.RemoteMode = true;

    // Second pass.
    o.LoadState = ParseLoadStateOption(params, o.LoadStateFile, o.LoadStateFull, o.LoadParamFile);
    if (!o.LoadState) o.LoadStateFile.clear();
    ParseCSweepOption(params, o.CSweepOption, o.LoadParamFile);
    if (first == "-remote") o.RemoteMode = true;
    if (script) {
        o.ScriptFileName = params[0];
        o.ScriptMode = true;
        o.RemoteMode = true;
    }
    if (o.RemoteMode) {
        o.LoadParamFile = false;
        // Starts at 1 because params[0] is the "-remote" or the script name that switched remote
        // mode on.
        for (size_t i = 1; i < params.size(); ++i) {
            const std::string p = LowerAscii(params[i]);
            if (p == "-csweep") {
                o.CSweepOption = true;
            } else if (p == "-silent") {
                o.SilentOption = true;
            } else if (p == "-debug") {
                o.DebugOption = true;
            } else if (p == "-callback") {
                o.CallbackOn = true;
                int64_t wnd = 0;
                // The handle and the message are the next two parameters; if either is missing or
                // malformed, the callback is off. "-callback 1234 1025" gives handle 1234 and
                // message 1025.
                if (i + 1 < params.size() && ParseDecimal(params[i + 1], wnd))
                    o.CallbackWnd = wnd;
                else
                    o.CallbackOn = false;
                int64_t msg = 0;
                // The message must fit 16 bits: 70000 is refused instead of being cut down, and
                // CallbackMsg keeps its default.
                if (i + 2 < params.size() && ParseDecimal(params[i + 2], msg) && msg <= 0xFFFF)
                    o.CallbackMsg = static_cast<uint16_t>(msg);
                else
                    o.CallbackOn = false;
            }
        }
    }
    return o;
}

} // namespace core
