#pragma once
// The remote-control window as the script and remote-control targets drive it: the real
// window (app/remote_control.h) with the program's end replaced by an answer the input
// chooses, and no main window, dialogs or instrument behind it, so commands that would sweep
// or calibrate fail at once as they do while the program has nothing to measure with.
//
// File names come from the input. The harness only lets a command open a name without a
// folder part, so that the fuzzer reads and writes nothing but files of its private folder
// (the working folder of the process).

#include "app/remote_control.h"
#include "core/program_state.h"
#include "core/text_utils.h"
#include "fuzz/fuzz_support.h"

#include <QListWidget>

#include <filesystem>
#include <initializer_list>
#include <string>

namespace fuzz {

class FakeFormRC : public core::TFormRC {
public:
    bool closes = true;

protected:
    bool CloseMainWindow() override { return closes; }
};

// The window for the next input: one window serves input after input (made anew only once it
// has ended the program, after which it runs no more commands), with its log emptied.
inline FakeFormRC& Window() {
    static FakeFormRC* form = nullptr;
    if (!form || form->Exiting()) {
        delete form;
        form = new FakeFormRC;
        form->FormCreate();
    }
    form->ListBox1->clear();
    return *form;
}

// The private folder as the working folder, the headless application, and the window made
// before the first input, so that what Qt sets up for the first window (fonts, style) does not
// count as the time of that input.
inline void StartRemoteWindowTarget(int* argc, char*** argv) {
    EnterPrivateFolder(argc, argv);
    StartHeadlessApplication();
    Window().AddLog("ready");
}

// The program's remote-control state as after start-up, with the flags of options.
inline void ResetRemoteState(uint8_t options) {
    core::remoteControl() = core::RemoteControlState{};
    core::ProgramState& p = core::program();
    p.RemoteStatus = 0;
    p.RemoteMode = true;
    p.CallbackOn = (options & 1) != 0;
    p.CallbackWnd = 0;
    p.CallbackMsg = 0x400;
    p.SilentOption = (options & 2) != 0;
    p.DebugOption = (options & 4) != 0;
    p.ScriptMode = (options & 8) != 0;
    p.ScriptFileName.clear();
    ForgetPromptRecords();
}

// A file name that stays inside the working folder.
inline bool StaysInFolder(const std::string& name) {
    const std::string path = core::RemoteFilePath(name);
    return path.find('/') == std::string::npos && path != "." && path != "..";
}

// Whether the harness lets a script line run: a line that names a file outside the working
// folder is passed over. The line is tokenised as the window does it.
inline bool ScriptLineStaysInFolder(std::string line) {
    std::string keyword, a, b;
    core::NextToken(line, keyword);
    if (keyword == "loadcal" || keyword == "loadmastercal" || keyword == "writes2p" ||
        keyword == "readsnp") {
        core::NextToken(line, a);
        return StaysInFolder(a);
    }
    if (keyword == "writes1p") {
        core::NextToken(line, a);
        return StaysInFolder(a.empty() ? core::remoteControl().RemoteWriteFile : a);
    }
    return true;
}

// Removes the files the commands of an input wrote into the working folder, but those named,
// so that one input does not meet what another wrote.
inline void RemoveFilesBut(std::initializer_list<std::string> keep) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(PrivateFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        bool kept = false;
        for (const std::string& k : keep)
            kept = kept || name == k;
        if (!kept && entry.is_regular_file(ec)) std::filesystem::remove(entry.path(), ec);
    }
}

} // namespace fuzz
