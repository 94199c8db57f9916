// The command-line parser: the input is the parameters after the program name, separated by
// NUL bytes as the system hands them over.

#include "app/command_line.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>

// Cuts the input into parameters, parses them once, and checks that the resulting options agree
// with one another and with the parameters they came from.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Split returns at least one piece, so params[0] below exists; a trailing NUL adds an empty
    // last parameter, so "a" and a NUL give "a" and "".
    const std::vector<std::string> params =
        fuzz::Split(std::string_view(reinterpret_cast<const char*>(data), size), '\0');
    const core::CommandLineOptions o = core::ParseCommandLine(params);

    fuzz::Check(!o.ScriptMode || o.RemoteMode, "a script run outside remote mode");
    fuzz::Check(!o.ScriptMode || o.ScriptFileName == params[0],
                "the script is not the first parameter");
    fuzz::Check(!o.LoadState ||
                    std::find(params.begin(), params.end(), o.LoadStateFile) != params.end(),
                "a state to recall that is none of the parameters");
    fuzz::Check(o.LoadState || o.LoadStateFile.empty(), "a state file named without -loadstate");
    fuzz::Check(!o.CallbackOn || o.CallbackWnd >= 0, "a callback window below 0");
    // With none of the three set, either value of LoadParamFile passes.
    fuzz::Check(!(o.LoadState || o.CSweepOption || o.RemoteMode) || !o.LoadParamFile,
                "the parameter file is loaded beside a state, a sweep or remote control");

    // Taken from the first parameter whether or not it was parsed as a script name.
    std::string ext = core::FileExtension(params[0]);
    fuzz::Check(ext.empty() || ext[0] == '.', "an extension without its dot");
    return 0;
}
