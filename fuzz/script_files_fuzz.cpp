// Script files: the input is a script file, loaded by the remote-control window as a script
// run loads it, and every line of it run through the window's tokeniser and its keywords in
// turn (a line that fails does not end the run here, so that the lines after it are reached).
// There is no main window or instrument, so sweep lines fail at once instead of sweeping.

#include "fuzz/fake_remote_window.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartRemoteWindowTarget(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::WriteFile("fuzz.scr", bytes);
    fuzz::ResetRemoteState(size > 0 ? data[0] : 0);
    fuzz::FakeFormRC& form = fuzz::Window();
    // A refused end keeps the window running commands for the lines after "exitzelk".
    form.closes = false;

    const bool loaded = form.LoadScriptFile(path);
    core::RemoteControlState& rc = core::remoteControl();
    fuzz::Check(loaded == !rc.ScriptLines.empty(), "a loaded script without lines");
    const std::vector<std::string> lines = rc.ScriptLines;
    for (const std::string& line : lines)
        fuzz::Check(!line.empty() && line.find('\n') == std::string::npos,
                    "a script line that is empty or holds a line end");

    for (size_t i = 0; i < lines.size(); ++i) {
        if (!fuzz::ScriptLineStaysInFolder(lines[i])) continue;
        rc.ScriptLines = lines;
        rc.ScriptLineIndex = static_cast<int>(i);
        core::program().RemoteStatus = 0;
        form.ProcessScriptLine();
        fuzz::Check(rc.ScriptLineIndex == static_cast<int>(i) ||
                        rc.ScriptLineIndex == static_cast<int>(i) + 1,
                    "a script line moved the run by more than one line");
        // The step that would run the next line is left out: the loop runs it.
        QCoreApplication::removePostedEvents(&form);
    }
    fuzz::RemoveFilesBut({});
    return 0;
}
