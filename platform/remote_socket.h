#pragma once
// Window messages between programs of one user (docs/remote-control.md).
//
// Every window that takes messages from other programs has a window handle, a positive number
// below 2^31, and listens on a Unix-domain stream socket named by that handle (its decimal
// digits) in the user's runtime folder. A message is one frame of three little-endian 32-bit
// words: message number, wParam, lParam. Whoever connects may send any number of frames; the
// listening side may answer frames addressed to handle 0 on the same connection. Peers of
// another user are refused.
//
// The first half is plain POSIX (used by the program and by the reference client in
// tests/support/); RemoteWindowServer and RemoteWindowClient bring it to Qt's event loop.

#include "platform/window_message.h"

#include <QObject>

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QSocketNotifier;

namespace platform {

using WindowHandle = uint32_t;

inline constexpr size_t kRemoteFrameSize = 12;
inline constexpr WindowHandle kMaxWindowHandle = 0x7FFFFFFF;

struct RemoteFrame {
    uint32_t Msg = 0;
    uint32_t WParam = 0;
    uint32_t LParam = 0;
    bool operator==(const RemoteFrame&) const = default;
};

std::array<uint8_t, kRemoteFrameSize> EncodeFrame(const RemoteFrame& f);
RemoteFrame DecodeFrame(const uint8_t* bytes);

// Collects the bytes of a stream and hands out the complete frames in order.
class FrameReader {
public:
    void append(const uint8_t* data, size_t size);
    // True with f set when a whole frame is buffered.
    bool next(RemoteFrame& f);
    size_t pending() const { return buffer_.size() - start_; }
    // Bytes held: what is pending, and at most the last appended bytes before them that
    // were handed out already.
    size_t held() const { return buffer_.size(); }

private:
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
};

// The runtime folder: $ZELK_RUNTIME_DIR when set, else $XDG_RUNTIME_DIR/zelk when
// XDG_RUNTIME_DIR is an absolute path, else /tmp/zelk-<uid>.
std::string RemoteRuntimeFolder();

// Creates the folder (mode 0700) when it is missing. Refuses (False, error set) a folder that
// is a symbolic link, not a folder, owned by another user, or open to group or others.
bool PrepareRuntimeFolder(const std::string& folder, std::string& error);

// The socket file of a window: folder + "/" + decimal handle.
std::string WindowSocketPath(const std::string& folder, WindowHandle handle);

// A handle for a new window of this process: process id x 16 + a running number 0..15.
WindowHandle NewWindowHandle();

// Listens at the socket of handle in folder (prepared first). A live window with the same
// handle makes it fail; a socket file left by a crashed program is replaced; any other file
// of that name is left alone and makes it fail. Returns the listening descriptor
// (non-blocking, close-on-exec) or -1 with error set.
int ListenWindowSocket(const std::string& folder, WindowHandle handle, std::string& error);

// Connects to the window handle in folder; the descriptor is non-blocking afterwards. -1 with
// error set when no window of that handle listens.
int ConnectWindowSocket(const std::string& folder, WindowHandle handle, std::string& error);

// Accepts one pending connection (non-blocking, close-on-exec); -1 when none is waiting.
int AcceptConnection(int listenFd);

// The user id of the peer of a connected socket, -1 when it cannot be told.
int64_t PeerUid(int fd);

// Writes one whole frame without waiting and without SIGPIPE. False when the frame could not
// be written whole (the connection is then unusable for frames).
bool WriteFrame(int fd, const RemoteFrame& f);

// Reads what is available into reader. False at the end of the stream or on an error.
bool ReadAvailable(int fd, FrameReader& reader);

// ---- Qt side -----------------------------------------------------------------------------

// A message that came from another program: a WindowMessageEvent that also names the
// connection it arrived on, so that an answer to handle 0 can go back there.
class RemoteMessageEvent : public WindowMessageEvent {
public:
    RemoteMessageEvent(const RemoteFrame& f, int connection);
    int connection() const { return connection_; }

private:
    int connection_;
};

// Listens for one window (the target) and posts every frame that arrives to it as a
// RemoteMessageEvent (msg, wParam, lParam; lParam as a signed 32-bit number).
class RemoteWindowServer : public QObject {
    Q_OBJECT
public:
    // allowedUid: the only user whose peers are served (this process's user by default).
    explicit RemoteWindowServer(QObject* target, QObject* parent = nullptr);
    ~RemoteWindowServer() override;

    void setAllowedUid(uid_t uid) { allowedUid_ = uid; }

    // Starts listening at handle in the runtime folder (or folder when given). False with
    // error() set when it cannot.
    bool listen(WindowHandle handle, const std::string& folder = {});
    // Stops listening, closes every connection and removes the socket file.
    void close();
    bool isListening() const { return listenFd_ >= 0; }
    WindowHandle handle() const { return handle_; }
    const std::string& socketPath() const { return path_; }
    const std::string& error() const { return error_; }

    // Writes a frame back on a connection that sent messages. False when it is gone.
    bool sendTo(int connection, const RemoteFrame& f);

    int refusedPeers() const { return refused_; }

private:
    struct Connection {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
        FrameReader reader;
    };
    void onAccept();
    void onReadable(int id);
    void drop(int id);

    QObject* target_;
    uid_t allowedUid_;
    int listenFd_ = -1;
    QSocketNotifier* listenNotifier_ = nullptr;
    WindowHandle handle_ = 0;
    std::string path_;
    std::string error_;
    int nextId_ = 1;
    int refused_ = 0;
    std::map<int, Connection> connections_;
};

// Posts frames to windows of other programs, keeping one connection per handle.
class RemoteWindowClient {
public:
    RemoteWindowClient() = default;
    ~RemoteWindowClient();
    RemoteWindowClient(const RemoteWindowClient&) = delete;
    RemoteWindowClient& operator=(const RemoteWindowClient&) = delete;

    // The runtime folder to use (empty: RemoteRuntimeFolder() at each post).
    void setFolder(const std::string& folder) { folder_ = folder; }

    // Sends the frame to window handle (not 0). A broken connection is opened anew once.
    // False when no window of that handle listens or the frame could not be written.
    bool post(WindowHandle handle, const RemoteFrame& f);
    void closeAll();
    const std::string& error() const { return error_; }

private:
    std::string folder_;
    std::string error_;
    std::map<WindowHandle, int> fds_;
};

} // namespace platform
