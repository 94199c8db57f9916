// zelk-remote: the reference client of the remote control (docs/remote-control.md).
//
//   zelk-remote [options] -- PROGRAM [ARGS...]   starts PROGRAM ARGS -callback HANDLE MSG,
//                                                  waits for its handshake, then runs stdin
//   zelk-remote [options] --window RC            sends to a running remote-control window RC
//
// Options: --handle H (own window handle; default process id x 16), --msg M (reply message
// number, default 1024), --timeout S (longest wait for a reply, the handshake or the program's
// end; default 60), --keep (leave a started program running at the end of the input).
//
// Input, one per line: "N [P]" sends command N with parameter P (decimal, or hexadecimal
// with 0x; P may be negative) and waits for its reply when the command has one (0..25, 255);
// "readfile NAME" and "writefile NAME" send commands 6 / 7 with 0 and then one per byte of
// NAME; "wait [N]" waits for N replies (default 1) without sending; "#" starts a comment.
// Each reply is printed as "0xWWWWWWWW L" (wParam in hexadecimal, lParam as signed decimal).
//
// Exit status: 0 all replies came (and a started program ended with 0), 2 usage, 3 a reply or
// the handshake did not come in time, 4 no connection, 5 a started program did not end in
// time (it is terminated), 6 a started program ended with another status.

#include "platform/remote_socket.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using platform::RemoteFrame;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    platform::WindowHandle handle = 0;
    platform::WindowHandle window = 0;
    unsigned msg = 0x400;
    int timeoutS = 60;
    bool keep = false;
    std::vector<std::string> program;
};

// Runs one session on a single thread: run opens the sockets, gets the target window from the
// options or the handshake, then feeds the input lines to runLine. pollOnce is the one place that
// reads sockets; it appends frames to frames_, and waitHandshake and waitReplies take them from
// the front.
class Client {
public:
    explicit Client(Options o) : opt_(std::move(o)), folder_(platform::RemoteRuntimeFolder()) {}

    int run();

private:
    bool listen();
    bool startProgram();
    bool waitHandshake();
    bool connectWindow();
    // Polls every socket once for up to ms milliseconds, collecting frames.
    void pollOnce(int ms);
    bool waitReplies(size_t count, bool print);
    bool send(uint32_t command, uint32_t parameter, bool print);
    bool childRunning();
    int finishProgram();
    int runLine(const std::string& line);

    Options opt_;
    std::string folder_;
    int listenFd_ = -1;
    int cmdFd_ = -1;
    // Accepted connections; peers_[i] is read through readers_[i], so both lists grow and shrink
    // together.
    std::vector<int> peers_;
    std::vector<platform::FrameReader> readers_;
    platform::FrameReader cmdReader_;
    std::deque<RemoteFrame> frames_;
    pid_t child_ = -1;
    // Stays -1 until waitpid has collected the child, then holds 0 or more.
    int childStatus_ = -1;
};

bool ParseNumber(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0') return false;
    value = v;
    return true;
}

// Has to match what the program replies to. A silent command listed here makes send wait until the
// timeout, and an answering one left out leaves its reply in the queue, where the next wait takes
// it for its own.
bool Answers(uint32_t command) {
    return command <= 25 || command == 255;
}

bool Client::listen() {
    if (opt_.handle == 0) opt_.handle = platform::NewWindowHandle();
    std::string error;
    listenFd_ = platform::ListenWindowSocket(folder_, opt_.handle, error);
    if (listenFd_ < 0) std::cerr << "zelk-remote: " << error << "\n";
    return listenFd_ >= 0;
}

bool Client::startProgram() {
    std::vector<std::string> args = opt_.program;
    args.push_back("-callback");
    args.push_back(std::to_string(opt_.handle));
    args.push_back(std::to_string(opt_.msg));
    child_ = ::fork();
    if (child_ < 0) return false;
    if (child_ == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        // The commands arrive on this process's standard input, so the program gets an empty one
        // and cannot take lines meant for the client.
        if (null >= 0) ::dup2(null, 0);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        // Reached only when execvp failed. _exit skips the exit handlers and buffered output
        // copied from the parent, and 127 reaches the parent as the program's status.
        std::perror("zelk-remote: cannot start the program");
        ::_exit(127);
    }
    return true;
}

bool Client::childRunning() {
    // Once collected, the child is gone for waitpid, which would then fail and make this function
    // report it as still running.
    if (child_ <= 0 || childStatus_ >= 0) return false;
    int status = 0;
    if (::waitpid(child_, &status, WNOHANG) == child_) {
        childStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

void Client::pollOnce(int ms) {
    std::vector<pollfd> fds;
    if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
    if (cmdFd_ >= 0) fds.push_back({cmdFd_, POLLIN, 0});
    for (int fd : peers_)
        fds.push_back({fd, POLLIN, 0});
    // Timeout, error and interruption by a signal all end the call quietly; the callers loop
    // against their own deadlines. The list is a copy, so peers_ may change while it is walked.
    if (::poll(fds.data(), fds.size(), ms) <= 0) return;
    for (const pollfd& p : fds) {
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (p.fd == listenFd_) {
            int fd;
            while ((fd = platform::AcceptConnection(listenFd_)) >= 0) {
                // Only our own user's programs may answer.
                if (platform::PeerUid(fd) != static_cast<int64_t>(::getuid())) {
                    ::close(fd);
                    continue;
                }
                peers_.push_back(fd);
                readers_.emplace_back();
            }
        } else if (p.fd == cmdFd_) {
            // A closed command connection is forgotten here so that send connects again. Frames
            // that came before the close are still taken from cmdReader_ below.
            if (!platform::ReadAvailable(cmdFd_, cmdReader_)) {
                ::close(cmdFd_);
                cmdFd_ = -1;
            }
            RemoteFrame f;
            while (cmdReader_.next(f))
                frames_.push_back(f);
        } else {
            for (size_t i = 0; i < peers_.size(); ++i) {
                if (peers_[i] != p.fd) continue;
                // The result is kept instead of acted on at once: whole frames already read must
                // leave the reader before it is erased.
                const bool open = platform::ReadAvailable(p.fd, readers_[i]);
                RemoteFrame f;
                while (readers_[i].next(f))
                    frames_.push_back(f);
                if (!open) {
                    ::close(p.fd);
                    peers_.erase(peers_.begin() + static_cast<long>(i));
                    readers_.erase(readers_.begin() + static_cast<long>(i));
                }
                break;
            }
        }
    }
}

bool Client::waitHandshake() {
    const auto deadline = Clock::now() + std::chrono::seconds(opt_.timeoutS);
    while (Clock::now() < deadline) {
        while (!frames_.empty()) {
            const RemoteFrame f = frames_.front();
            frames_.pop_front();
            // The handshake carries the program's window handle in lParam. Other frames that
            // arrive before it are dropped, so they cannot count as replies later.
            if (f.WParam == 0x402 && f.LParam != 0) {
                opt_.window = f.LParam;
                return true;
            }
        }
        if (child_ > 0 && !childRunning()) {
            std::cerr << "zelk-remote: the program ended before its handshake\n";
            return false;
        }
        pollOnce(100);
    }
    std::cerr << "zelk-remote: no handshake\n";
    return false;
}

bool Client::connectWindow() {
    std::string error;
    cmdFd_ = platform::ConnectWindowSocket(folder_, opt_.window, error);
    if (cmdFd_ < 0) std::cerr << "zelk-remote: " << error << "\n";
    return cmdFd_ >= 0;
}

// Takes count frames in order of arrival, whichever connection brought them, without matching them
// to commands. Surplus frames stay queued for the next wait; a count of 0 succeeds at once.
bool Client::waitReplies(size_t count, bool print) {
    const auto deadline = Clock::now() + std::chrono::seconds(opt_.timeoutS);
    size_t got = 0;
    while (got < count) {
        while (got < count && !frames_.empty()) {
            const RemoteFrame f = frames_.front();
            frames_.pop_front();
            ++got;
            if (print) {
                char text[64];
                std::snprintf(text, sizeof text, "0x%08X %d", f.WParam,
                              static_cast<int32_t>(f.LParam));
                std::cout << text << std::endl;
            }
        }
        // Without this, the last reply coming right at the deadline would be reported as missing.
        if (got == count) break;
        if (Clock::now() >= deadline) {
            std::cerr << "zelk-remote: no reply in time\n";
            return false;
        }
        // An ended program may have left replies unread in a socket, so the wait is given up early
        // only when no connection remains. With --window there is no child, and only the deadline
        // ends the wait.
        if (child_ > 0 && !childRunning() && peers_.empty() && cmdFd_ < 0) {
            std::cerr << "zelk-remote: the program ended without replying\n";
            return false;
        }
        pollOnce(100);
    }
    return true;
}

bool Client::send(uint32_t command, uint32_t parameter, bool print) {
    if (cmdFd_ < 0 && !connectWindow()) return false;
    if (!platform::WriteFrame(cmdFd_, RemoteFrame{0x402, command, parameter})) {
        std::cerr << "zelk-remote: cannot send\n";
        return false;
    }
    return !Answers(command) || waitReplies(1, print);
}

int Client::runLine(const std::string& raw) {
    std::string line = raw;
    if (const auto hash = line.find('#'); hash == 0) return 0;
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) return 0;
    if (word == "readfile" || word == "writefile") {
        std::string name;
        std::getline(in, name);
        const size_t start = name.find_first_not_of(" \t");
        name = start == std::string::npos ? std::string() : name.substr(start);
        const uint32_t cmd = word == "readfile" ? 6 : 7;
        // Each byte's reply is waited for, but only the last one is printed: "readfile ab" sends 6
        // with 0, 97 and 98, takes three replies and prints the third. An empty name prints the
        // reply to the 0.
        if (!send(cmd, 0, name.empty())) return 3;
        // The cast through unsigned char keeps bytes above 127 positive: 0xE9 is sent as 233 and
        // not sign-extended.
        for (size_t i = 0; i < name.size(); ++i)
            if (!send(cmd, static_cast<unsigned char>(name[i]), i + 1 == name.size())) return 3;
        return 0;
    }
    if (word == "wait") {
        int64_t n = 1;
        std::string count;
        if (in >> count && !ParseNumber(count, n)) return 2;
        return waitReplies(static_cast<size_t>(std::max<int64_t>(n, 0)), true) ? 0 : 3;
    }
    int64_t command = 0, parameter = 0;
    std::string p;
    if (!ParseNumber(word, command) || command < 0 || command > 0xFFFFFFFFll) return 2;
    if (in >> p && !ParseNumber(p, parameter)) return 2;
    // The parameter travels as its low 32 bits, so -1 is sent as 0xFFFFFFFF.
    return send(static_cast<uint32_t>(command), static_cast<uint32_t>(parameter), true) ? 0 : 3;
}

// Nothing here asks the program to end: the input must already have done so, or SIGTERM follows
// after the timeout. Polling meanwhile keeps reading its sockets. With --keep neither happens.
int Client::finishProgram() {
    if (child_ <= 0) return 0;
    if (opt_.keep) return 0;
    const auto deadline = Clock::now() + std::chrono::seconds(opt_.timeoutS);
    while (childRunning() && Clock::now() < deadline)
        pollOnce(100);
    if (childRunning()) {
        ::kill(child_, SIGTERM);
        int status = 0;
        ::waitpid(child_, &status, 0);
        std::cerr << "zelk-remote: the program did not end; terminated\n";
        return 5;
    }
    return childStatus_ == 0 ? 0 : 6;
}

int Client::run() {
    // A write to a connection the program has closed then returns an error that send can report,
    // instead of ending the client.
    std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    if (!platform::PrepareRuntimeFolder(folder_, error)) {
        std::cerr << "zelk-remote: " << error << "\n";
        return 4;
    }
    // The socket must exist before the program starts, because the program is given its handle to
    // answer to. With --window alone nothing listens, and replies can come only over the command
    // connection.
    if (!opt_.program.empty() || opt_.handle != 0) {
        if (!listen()) return 4;
    }
    if (!opt_.program.empty()) {
        if (!startProgram()) return 4;
        if (!waitHandshake()) {
            finishProgram();
            return 3;
        }
        std::cout << "window " << opt_.window << std::endl;
    }
    if (opt_.window == 0) {
        std::cerr << "zelk-remote: no window to send to\n";
        return 2;
    }
    int result = 0;
    std::string line;
    while (result == 0 && std::getline(std::cin, line))
        result = runLine(line);
    // Runs after a failed line too, and before the listening socket closes, so a program that is
    // still ending can reach it. A failed line's status wins over the program's.
    const int end = finishProgram();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(platform::WindowSocketPath(folder_, opt_.handle).c_str());
    }
    return result != 0 ? result : end;
}

int Usage() {
    std::cerr << "usage: zelk-remote [--handle H] [--msg M] [--timeout S] [--keep]"
                 " (--window RC | -- PROGRAM [ARGS...])\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        int64_t v = 0;
        // Consumes the following argument by advancing i, and fails when it is missing, not a
        // number or outside lo..hi.
        auto value = [&](int64_t lo, int64_t hi) {
            return i + 1 < argc && ParseNumber(argv[++i], v) && v >= lo && v <= hi;
        };
        if (a == "--") {
            for (++i; i < argc; ++i)
                o.program.emplace_back(argv[i]);
        } else if (a == "--handle") {
            if (!value(1, platform::kMaxWindowHandle)) return Usage();
            o.handle = static_cast<platform::WindowHandle>(v);
        } else if (a == "--window") {
            if (!value(1, platform::kMaxWindowHandle)) return Usage();
            o.window = static_cast<platform::WindowHandle>(v);
        } else if (a == "--msg") {
            if (!value(0, 0xFFFF)) return Usage();
            o.msg = static_cast<unsigned>(v);
        } else if (a == "--timeout") {
            if (!value(1, 86400)) return Usage();
            o.timeoutS = static_cast<int>(v);
        } else if (a == "--keep") {
            o.keep = true;
        } else {
            return Usage();
        }
    }
    // Exactly one target is needed: with neither, both sides are true, with both, both are false,
    // and either case is a usage error.
    if (o.program.empty() == (o.window == 0)) return Usage();
    return Client(std::move(o)).run();
}
