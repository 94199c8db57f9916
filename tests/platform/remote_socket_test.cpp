// Window messages between programs: the frame layout, the runtime folder's checks, the
// listening window, answers on the sending connection, and the refusal of other users.
#include "platform/remote_socket.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// Records the window messages it is posted.
class Sink : public QObject {
public:
    struct Got {
        unsigned msg;
        WPARAM w;
        LPARAM l;
        int connection;
    };
    std::vector<Got> got;
    bool event(QEvent* e) override {
        if (e->type() != WindowMessageEvent::eventType()) return QObject::event(e);
        auto* m = static_cast<WindowMessageEvent*>(e);
        auto* r = dynamic_cast<RemoteMessageEvent*>(m);
        got.push_back({m->msg(), m->wParam(), m->lParam(), r ? r->connection() : -1});
        return true;
    }
};

// Lets the event loop run until cond holds (at most a generous number of rounds).
template <class F> bool Pump(F cond) {
    for (int i = 0; i < 400; ++i) {
        if (cond()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return false;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(RemoteFrames, ThreeLittleEndianWordsInAnyPieces) {
    const RemoteFrame f{0x402, 0x100FF, 0xFFFFFFFEu};
    const auto b = EncodeFrame(f);
    const uint8_t expected[12] = {0x02, 0x04, 0, 0, 0xFF, 0x00, 0x01, 0, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(std::equal(b.begin(), b.end(), expected));
    EXPECT_EQ(DecodeFrame(b.data()), f);

    // Two frames arriving in pieces of 5 bytes come out whole and in order.
    std::vector<uint8_t> stream(b.begin(), b.end());
    const auto second = EncodeFrame({1, 2, 3});
    stream.insert(stream.end(), second.begin(), second.end());
    FrameReader reader;
    std::vector<RemoteFrame> out;
    for (size_t i = 0; i < stream.size(); i += 5) {
        reader.append(stream.data() + i, std::min<size_t>(5, stream.size() - i));
        RemoteFrame g;
        while (reader.next(g))
            out.push_back(g);
    }
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], f);
    EXPECT_EQ(out[1], (RemoteFrame{1, 2, 3}));
    EXPECT_EQ(reader.pending(), 0u);
}

// Found by fuzzing: a stream whose reads always end inside a frame (here pieces of 13 bytes)
// made the reader keep every byte it had handed out.
TEST(RemoteFrames, ReaderKeepsNoMoreThanAPartialFrameAndTheLastPiece) {
    std::vector<uint8_t> stream;
    for (uint32_t i = 0; i < 1000; ++i) {
        const auto b = EncodeFrame({0x402, 255, i});
        stream.insert(stream.end(), b.begin(), b.end());
    }
    FrameReader reader;
    uint32_t next = 0;
    for (size_t i = 0; i < stream.size(); i += 13) {
        const size_t piece = std::min<size_t>(13, stream.size() - i);
        reader.append(stream.data() + i, piece);
        RemoteFrame g;
        while (reader.next(g))
            ASSERT_EQ(g, (RemoteFrame{0x402, 255, next++}));
        ASSERT_LT(reader.held(), kRemoteFrameSize + piece) << "after byte " << i;
    }
    EXPECT_EQ(next, 1000u);
    EXPECT_EQ(reader.pending(), 0u);
}

TEST(RuntimeFolder, MadePrivateAndRefusedWhenOpenOrNotAFolder) {
    const std::string base = testenv::MakeTempFolder();
    std::string error;
    const std::string made = base + "run";
    ASSERT_TRUE(PrepareRuntimeFolder(made, error)) << error;
    EXPECT_EQ(ModeOf(made), 0700u);

    const std::string open = base + "open";
    ::mkdir(open.c_str(), 0755);
    ::chmod(open.c_str(), 0755);
    EXPECT_FALSE(PrepareRuntimeFolder(open, error));
    EXPECT_NE(error.find("0700"), std::string::npos);

    const std::string link = base + "link";
    ASSERT_EQ(::symlink(made.c_str(), link.c_str()), 0);
    EXPECT_FALSE(PrepareRuntimeFolder(link, error));

    const std::string file = base + "file";
    testenv::WriteFile(file, "x");
    EXPECT_FALSE(PrepareRuntimeFolder(file, error));

    if (::getuid() == 0) {
        const std::string foreign = base + "foreign";
        ::mkdir(foreign.c_str(), 0700);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(PrepareRuntimeFolder(foreign, error));
        EXPECT_NE(error.find("another user"), std::string::npos);
    }
}

TEST(RuntimeFolder, ChosenFromTheEnvironment) {
    const char* keepOwn = std::getenv("ZELK_RUNTIME_DIR");
    const std::string own = keepOwn ? keepOwn : "";
    const char* keepXdg = std::getenv("XDG_RUNTIME_DIR");
    const std::string xdg = keepXdg ? keepXdg : "";

    ::setenv("ZELK_RUNTIME_DIR", "/tmp/mine", 1);
    EXPECT_EQ(RemoteRuntimeFolder(), "/tmp/mine");
    ::unsetenv("ZELK_RUNTIME_DIR");
    ::setenv("XDG_RUNTIME_DIR", "/run/user/7", 1);
    EXPECT_EQ(RemoteRuntimeFolder(), "/run/user/7/zelk");
    ::setenv("XDG_RUNTIME_DIR", "relative", 1);
    EXPECT_EQ(RemoteRuntimeFolder(), "/tmp/zelk-" + std::to_string(::getuid()));

    if (keepOwn) ::setenv("ZELK_RUNTIME_DIR", own.c_str(), 1);
    if (keepXdg)
        ::setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

class RemoteWindow : public ::testing::Test {
protected:
    void SetUp() override { folder = testenv::MakeTempFolder() + "run"; }
    std::string folder;
};

TEST_F(RemoteWindow, DeliversFramesAndAnswersOnTheSendingConnection) {
    Sink sink;
    RemoteWindowServer server(&sink);
    const WindowHandle h = NewWindowHandle();
    ASSERT_TRUE(server.listen(h, folder)) << server.error();
    EXPECT_EQ(server.socketPath(), folder + "/" + std::to_string(h));
    EXPECT_EQ(ModeOf(folder), 0700u);

    RemoteWindowClient client;
    client.setFolder(folder);
    ASSERT_TRUE(client.post(h, {0x402, 255, 0xFFFFFFF9u}));
    ASSERT_TRUE(client.post(h, {0x402, 6, 100}));
    ASSERT_TRUE(Pump([&] { return sink.got.size() == 2; }));
    EXPECT_EQ(sink.got[0].msg, 0x402u);
    EXPECT_EQ(sink.got[0].w, 255u);
    EXPECT_EQ(sink.got[0].l, -7); // lParam is a signed 32-bit number
    EXPECT_EQ(sink.got[1].w, 6u);
    EXPECT_EQ(sink.got[1].connection, sink.got[0].connection);

    // A second program on its own connection; the answer goes to the one that asked.
    std::string error;
    const int other = ConnectWindowSocket(folder, h, error);
    ASSERT_GE(other, 0) << error;
    ASSERT_TRUE(WriteFrame(other, {0x402, 1, 0}));
    ASSERT_TRUE(Pump([&] { return sink.got.size() == 3; }));
    EXPECT_NE(sink.got[2].connection, sink.got[0].connection);
    ASSERT_TRUE(server.sendTo(sink.got[2].connection, {0x400, 0x20000, 0}));
    FrameReader reader;
    RemoteFrame answer;
    ASSERT_TRUE(Pump([&] {
        ReadAvailable(other, reader);
        return reader.next(answer);
    }));
    EXPECT_EQ(answer, (RemoteFrame{0x400, 0x20000, 0}));
    ::close(other);

    server.close();
    EXPECT_FALSE(testenv::FileExists(folder + "/" + std::to_string(h)));
    EXPECT_FALSE(client.post(h, {0x402, 255, 1}));
}

TEST_F(RemoteWindow, HandleInUseLeftoverSocketAndForeignFiles) {
    Sink sink;
    RemoteWindowServer first(&sink);
    const WindowHandle h = NewWindowHandle();
    ASSERT_TRUE(first.listen(h, folder));
    RemoteWindowServer second(&sink);
    EXPECT_FALSE(second.listen(h, folder));
    EXPECT_NE(second.error().find("in use"), std::string::npos);

    // A socket file nobody listens at any more (a crashed program) is taken over.
    const WindowHandle stale = NewWindowHandle();
    const std::string stalePath = WindowSocketPath(folder, stale);
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, stalePath.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    EXPECT_TRUE(second.listen(stale, folder)) << second.error();

    // Any other file of that name stays as it is.
    const WindowHandle taken = NewWindowHandle();
    testenv::WriteFile(WindowSocketPath(folder, taken), "keep");
    RemoteWindowServer third(&sink);
    EXPECT_FALSE(third.listen(taken, folder));
    EXPECT_EQ(testenv::ReadFile(WindowSocketPath(folder, taken)), "keep");
    EXPECT_FALSE(third.listen(0, folder));
}

TEST_F(RemoteWindow, PeersOfAnotherUserAreRefused) {
    Sink sink;
    RemoteWindowServer server(&sink);
    const WindowHandle h = NewWindowHandle();
    // This window serves only another user: our own connection now counts as foreign.
    server.setAllowedUid(::getuid() + 1);
    ASSERT_TRUE(server.listen(h, folder));
    std::string error;
    const int fd = ConnectWindowSocket(folder, h, error);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteFrame(fd, {0x402, 255, 1}));
    ASSERT_TRUE(Pump([&] { return server.refusedPeers() == 1; }));
    // The connection is closed without a frame being taken.
    FrameReader reader;
    EXPECT_TRUE(Pump([&] { return !ReadAvailable(fd, reader); }));
    EXPECT_TRUE(sink.got.empty());
    ::close(fd);
}

TEST_F(RemoteWindow, AnotherUsersProgramCannotReachTheWindow) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    Sink sink;
    RemoteWindowServer server(&sink);
    const WindowHandle h = NewWindowHandle();
    ASSERT_TRUE(server.listen(h, folder));
    const std::string path = server.socketPath();

    // Runs a connect-and-send as user nobody; the child's exit status tells how far it got:
    // 1 connect refused, 0 frame written.
    auto attempt = [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strcpy(addr.sun_path, path.c_str());
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(1);
            ::_exit(WriteFrame(fd, {0x402, 255, 9}) ? 0 : 2);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WEXITSTATUS(status);
    };
    // The private folder keeps the other user out.
    EXPECT_EQ(attempt(), 1);
    // Even with the folders and the socket opened up, the window refuses the peer.
    ::chmod(folder.substr(0, folder.rfind('/')).c_str(), 0711);
    ::chmod(folder.c_str(), 0711);
    ::chmod(path.c_str(), 0777);
    EXPECT_EQ(attempt(), 0);
    EXPECT_TRUE(Pump([&] { return server.refusedPeers() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sink.got.empty());
}

} // namespace
