/*
 * Carries window messages between processes of one user over Unix stream sockets, one socket file
 * per window handle in a private runtime folder. On the receiving side RemoteWindowServer accepts
 * connections of the allowed user, collects their bytes in a FrameReader each and posts complete
 * frames to target_ as RemoteMessageEvent, whose connection id lets sendTo answer. On the sending
 * side RemoteWindowClient keeps one connected descriptor per handle and reconnects once when a
 * write fails. The server needs a running Qt event loop, since socket notifiers drive both
 * accepting and reading.
 */
#include "platform/remote_socket.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// Low byte first whatever the host's byte order, so 0x218 becomes the bytes 18 02 00 00; GetWord
// reverses it.
void PutWord(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads errno, so it has to run before close or another call that may change it.
std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Fills addr with path; False when the path does not fit.
bool SocketAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, so that the zeros from memset leave a terminator
    // after it.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

int NewSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

bool SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Connects fd to path (blocking); True when a window listens there.
bool ConnectPath(int fd, const std::string& path) {
    sockaddr_un addr;
    if (!SocketAddress(path, addr)) {
        errno = ENAMETOOLONG;
        return false;
    }
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace

std::array<uint8_t, kRemoteFrameSize> EncodeFrame(const RemoteFrame& f) {
    std::array<uint8_t, kRemoteFrameSize> b{};
    PutWord(b.data(), f.Msg);
    PutWord(b.data() + 4, f.WParam);
    PutWord(b.data() + 8, f.LParam);
    return b;
}

RemoteFrame DecodeFrame(const uint8_t* bytes) {
    return RemoteFrame{GetWord(bytes), GetWord(bytes + 4), GetWord(bytes + 8)};
}

void FrameReader::append(const uint8_t* data, size_t size) {
    // The frames handed out go first: a stream whose reads end inside frames would otherwise
    // keep every byte it ever sent.
    if (start_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

// Hands out one frame per call and leaves an incomplete tail for the next append. start_ moves
// over the buffer instead of erasing after each frame; once it reaches the end, the buffer is
// emptied without moving bytes.
bool FrameReader::next(RemoteFrame& f) {
    if (pending() < kRemoteFrameSize) return false;
    f = DecodeFrame(buffer_.data() + start_);
    start_ += kRemoteFrameSize;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return true;
}

std::string RemoteRuntimeFolder() {
    // ZELK_RUNTIME_DIR is taken as it stands, XDG_RUNTIME_DIR only when it is absolute. Without
    // either, user id 1000 gets /tmp/zelk-1000.
    if (const char* own = std::getenv("ZELK_RUNTIME_DIR"); own && *own) return own;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/zelk";
    return "/tmp/zelk-" + std::to_string(::getuid());
}

bool PrepareRuntimeFolder(const std::string& folder, std::string& error) {
    if (folder.empty()) {
        error = "no runtime folder";
        return false;
    }
    // An existing folder is accepted at this point; the checks below decide about it. mkdir makes
    // one level, so the parent must exist.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = ErrnoText("cannot create " + folder);
        return false;
    }
    struct stat st {};
    // lstat looks at a symbolic link itself, so a link to a folder is refused below as not a
    // folder.
    if (::lstat(folder.c_str(), &st) != 0) {
        error = ErrnoText("cannot examine " + folder);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = folder + " is not a folder";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        error = folder + " belongs to another user";
        return false;
    }
    // 077 covers the group and other bits: mode 0750 leaves 050 and is refused, 0700 leaves 0.
    if ((st.st_mode & 077) != 0) {
        error = folder + " is open to other users (mode must be 0700)";
        return false;
    }
    return true;
}

std::string WindowSocketPath(const std::string& folder, WindowHandle handle) {
    return folder + "/" + std::to_string(handle);
}

WindowHandle NewWindowHandle() {
    static unsigned counter = 0;
    const auto pid = static_cast<uint32_t>(::getpid());
    // The low four bits count calls, the bits above come from the process id: process 1000 yields
    // 16000, 16001 and so on before the mask, and the 17th call gives 16000 again.
    return ((pid << 4) | (counter++ & 15u)) & kMaxWindowHandle;
}

int ListenWindowSocket(const std::string& folder, WindowHandle handle, std::string& error) {
    if (handle == 0 || handle > kMaxWindowHandle) {
        error = "window handle out of range";
        return -1;
    }
    if (!PrepareRuntimeFolder(folder, error)) return -1;
    const std::string path = WindowSocketPath(folder, handle);
    sockaddr_un addr;
    if (!SocketAddress(path, addr)) {
        error = "socket path too long: " + path;
        return -1;
    }
    struct stat st {};
    // bind fails when the path exists, so a leftover socket has to be removed first; a file of
    // another type is left alone and reported.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path + " exists and is no socket";
            return -1;
        }
        // A live window answers; a socket left by a crashed program does not.
        const int probe = NewSocket();
        const bool live = probe >= 0 && ConnectPath(probe, path);
        if (probe >= 0) ::close(probe);
        if (live) {
            error = "window handle " + std::to_string(handle) + " is in use";
            return -1;
        }
        ::unlink(path.c_str());
    }
    const int fd = NewSocket();
    if (fd < 0) {
        error = ErrnoText("socket");
        return -1;
    }
    // The folder already keeps other users out; the file itself is the user's only as well.
    const mode_t old = ::umask(0077);
    const int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    // Non-blocking matters for onAccept, which accepts until no connection is waiting; a blocking
    // listener would hang the event loop there.
    if (rc != 0 || ::listen(fd, 16) != 0 || !SetNonBlocking(fd)) {
        error = ErrnoText("cannot listen at " + path);
        ::close(fd);
        return -1;
    }
    return fd;
}

int ConnectWindowSocket(const std::string& folder, WindowHandle handle, std::string& error) {
    if (handle == 0 || handle > kMaxWindowHandle) {
        error = "window handle out of range";
        return -1;
    }
    const int fd = NewSocket();
    if (fd < 0) {
        error = ErrnoText("socket");
        return -1;
    }
    if (!ConnectPath(fd, WindowSocketPath(folder, handle)) || !SetNonBlocking(fd)) {
        error = ErrnoText("no window " + std::to_string(handle));
        ::close(fd);
        return -1;
    }
    return fd;
}

int AcceptConnection(int listenFd) {
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

// The kernel reports the peer's user as it was when the connection was made. The wider signed
// result keeps -1 apart from the 32-bit user ids.
int64_t PeerUid(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return -1;
    return static_cast<int64_t>(cred.uid);
}

// A frame sent in part counts as a failure, and the connection must then be dropped: the receiver
// would read the following frame from the wrong offset. MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE, and MSG_DONTWAIT makes a full send buffer fail at once.
bool WriteFrame(int fd, const RemoteFrame& f) {
    const auto bytes = EncodeFrame(f);
    ssize_t n;
    do {
        n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(bytes.size());
}

// Drains the socket until it would block, which returns true. False means end of stream or an
// error, but bytes received before that are already in reader.
bool ReadAvailable(int fd, FrameReader& reader) {
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            reader.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// ---- Qt side -----------------------------------------------------------------------------

RemoteMessageEvent::RemoteMessageEvent(const RemoteFrame& f, int connection)
    : WindowMessageEvent(f.Msg, static_cast<WPARAM>(f.WParam),
                         static_cast<LPARAM>(static_cast<int32_t>(f.LParam))),
      connection_(connection) {}

RemoteWindowServer::RemoteWindowServer(QObject* target, QObject* parent)
    : QObject(parent), target_(target), allowedUid_(::getuid()) {}

RemoteWindowServer::~RemoteWindowServer() {
    close();
}

bool RemoteWindowServer::listen(WindowHandle handle, const std::string& folder) {
    close();
    const std::string dir = folder.empty() ? RemoteRuntimeFolder() : folder;
    const int fd = ListenWindowSocket(dir, handle, error_);
    if (fd < 0) return false;
    listenFd_ = fd;
    handle_ = handle;
    path_ = WindowSocketPath(dir, handle);
    error_.clear();
    listenNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(listenNotifier_, &QSocketNotifier::activated, this, &RemoteWindowServer::onAccept);
    return true;
}

void RemoteWindowServer::close() {
    while (!connections_.empty())
        drop(connections_.begin()->first);
    if (listenFd_ >= 0) {
        // The notifier goes before its descriptor is closed, so it does not watch a number the
        // system may hand out again.
        delete listenNotifier_;
        listenNotifier_ = nullptr;
        ::close(listenFd_);
        listenFd_ = -1;
        // Only our own socket file goes; a later window of the same handle keeps its own.
        struct stat st {};
        if (!path_.empty() && ::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            ::unlink(path_.c_str());
    }
    path_.clear();
    handle_ = 0;
}

void RemoteWindowServer::onAccept() {
    for (;;) {
        const int fd = AcceptConnection(listenFd_);
        if (fd < 0) return;
        if (PeerUid(fd) != static_cast<int64_t>(allowedUid_)) {
            ++refused_;
            ::close(fd);
            continue;
        }
        // The lambda below holds this id and not a reference, so a signal for a connection already
        // dropped finds no entry in onReadable. Ids count up, so a late sendTo does not reach a
        // newer connection.
        const int id = nextId_++;
        Connection& c = connections_[id];
        c.fd = fd;
        c.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(c.notifier, &QSocketNotifier::activated, this, [this, id] { onReadable(id); });
    }
}

void RemoteWindowServer::onReadable(int id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    // The result is kept until the loop below has run, so that frames which arrived before the
    // peer closed are still posted.
    const bool open = ReadAvailable(it->second.fd, it->second.reader);
    RemoteFrame f;
    while (it->second.reader.next(f))
        if (target_) QCoreApplication::postEvent(target_, new RemoteMessageEvent(f, id));
    if (!open) drop(id);
}

void RemoteWindowServer::drop(int id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    // The notifier may be the one whose signal is being handled right now.
    it->second.notifier->setEnabled(false);
    it->second.notifier->deleteLater();
    ::close(it->second.fd);
    connections_.erase(it);
}

// A failed or partial write ends the connection, also when the peer merely reads too slowly and
// the buffer is full.
bool RemoteWindowServer::sendTo(int connection, const RemoteFrame& f) {
    auto it = connections_.find(connection);
    if (it == connections_.end()) return false;
    if (WriteFrame(it->second.fd, f)) return true;
    drop(connection);
    return false;
}

RemoteWindowClient::~RemoteWindowClient() {
    closeAll();
}

void RemoteWindowClient::closeAll() {
    for (auto& [handle, fd] : fds_)
        ::close(fd);
    fds_.clear();
}

bool RemoteWindowClient::post(WindowHandle handle, const RemoteFrame& f) {
    if (handle == 0) {
        error_ = "no window 0";
        return false;
    }
    // The first attempt may use a descriptor kept from a window that has since closed; the failed
    // write removes it and the second attempt connects anew, reaching a window reopened under that
    // handle. A failed connect returns at once without a retry.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto it = fds_.find(handle);
        if (it == fds_.end()) {
            const std::string dir = folder_.empty() ? RemoteRuntimeFolder() : folder_;
            const int fd = ConnectWindowSocket(dir, handle, error_);
            if (fd < 0) return false;
            it = fds_.emplace(handle, fd).first;
        }
        if (WriteFrame(it->second, f)) return true;
        error_ = ErrnoText("cannot write to window " + std::to_string(handle));
        ::close(it->second);
        fds_.erase(it);
    }
    return false;
}

} // namespace platform
