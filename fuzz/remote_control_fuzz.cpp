// Remote control as a controlling program drives it, without a socket: the bytes of the
// connection go through the frame reader in pieces, every frame is handed to the
// remote-control window as the socket server hands it (a message posted to the window), and
// the window's own messages run. The first byte is not part of the stream: bits 0 to 3 set the
// command-line flags of remote mode (callback, silent, debug, script), bit 4 refuses the end of
// the program, and bits 4 to 7 give the size of the pieces the stream arrives in (1 to 16
// bytes). The working folder holds a small script, "run.scr", for the script commands.

#include "fuzz/fake_remote_window.h"
#include "platform/remote_socket.h"

#include <QCoreApplication>

namespace {

// The commands that open the read file or the write file.
bool OpensFile(uint32_t command, std::string& name) {
    core::RemoteControlState& rc = core::remoteControl();
    switch (command) {
    case core::rcLoadCal:
    case core::rcLoadMasterCal:
    case core::rcLoadScript:
    case core::rcReadSnp:
    case core::rcLoadSpec:
        name = rc.RemoteReadFile;
        return true;
    case core::rcWriteS2P:
    case core::rcWriteS1P:
        name = rc.RemoteWriteFile;
        return true;
    default:
        return false;
    }
}

const char* const kScript = "; a script for the remote commands\r\nrange 1e6 2e6\r\n"
                            "frame 101 lin\r\ntimeperpoint 2.5\r\nsettxpower $3FFF\r\n"
                            "sweep s11 s21\r\ncaldir reverse\r\ncalsweep open\r\n"
                            "writes1p \"out.s1p\" s11\r\nexitzelk\r\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartRemoteWindowTarget(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = data[0];
    fuzz::WriteFile("run.scr", kScript);
    fuzz::ResetRemoteState(options);
    fuzz::FakeFormRC& form = fuzz::Window();
    // A silent run whose end is refused tries again from a timer; that end is let through, so
    // that no timer of one input fires in a later one.
    const bool retries = (options & 2) && !(options & 4);
    form.closes = retries || (options & 0x10) == 0;

    const size_t piece = 1 + (options >> 4);
    platform::FrameReader reader;
    for (size_t at = 1; at < size; at += piece) {
        reader.append(data + at, std::min(piece, size - at));
        platform::RemoteFrame f;
        while (reader.next(f)) {
            std::string name;
            if (f.Msg == core::WM_RC_COMMAND && OpensFile(f.WParam, name) &&
                !fuzz::StaysInFolder(name))
                continue;
            QCoreApplication::postEvent(&form, new platform::RemoteMessageEvent(f, 1));
            fuzz::ProcessPostedEvents();
        }
        fuzz::Check(reader.pending() < platform::kRemoteFrameSize,
                    "a whole frame was left in the reader");
        fuzz::Check(reader.held() < platform::kRemoteFrameSize + piece,
                    "the frame reader holds more than a partial frame and the last piece");
    }
    // What the window still has to do, and the files its commands wrote, belong to this input.
    QCoreApplication::removePostedEvents(&form);
    fuzz::RemoveFilesBut({"run.scr"});
    return 0;
}
