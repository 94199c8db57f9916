/*
 * Runs a PulseAudio daemon in a throwaway folder and steers this process's clients to it through
 * environment variables. Start writes the daemon's script, launches it, waits until its socket
 * accepts a connection, and only then saves and replaces the variables. Stop undoes this in
 * reverse: environment first, then the daemon, then the folder. It serves as the cleanup for
 * failed starts and destruction too, so it copes with any part being absent.
 */
#include "tests/support/private_pulse.h"

#include "tests/support/test_env.h"

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testenv {

namespace {

// Must name each variable that Start sets: Stop restores only what was saved from this list.
const char* const kClientVariables[] = {"PULSE_SERVER", "PULSE_COOKIE", "PULSE_CLIENTCONFIG",
                                        "PULSE_SINK"};

// True only when something is listening, which the mere presence of the socket file would not
// prove. A path as long as sun_path is refused because its terminating zero would not fit.
bool SocketAccepts(const std::string& path) {
    sockaddr_un addr{};
    if (path.size() >= sizeof(addr.sun_path)) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

QStringList ToArgs(const std::vector<std::string>& args) {
    QStringList list;
    for (const auto& a : args)
        list << QString::fromStdString(a);
    return list;
}

} // namespace

PrivatePulse::PrivatePulse() = default;

PrivatePulse::~PrivatePulse() {
    Stop();
}

std::vector<PulseSource> PrivatePulse::DefaultSources() {
    return {{"codec", "USB Audio CODEC", 2, 48000}, {"mic", "Other Mic", 1, 44100}};
}

bool PrivatePulse::Running() const {
    return daemon_ && daemon_->state() == QProcess::Running;
}

// A running daemon is stopped first, so a repeated call begins from the original environment. On
// failure the folder is removed again and only the error text stays.
bool PrivatePulse::Start(const std::vector<PulseSource>& sources) {
    Stop();
    error_.clear();
    // Unix socket paths are short: keep the folder in /tmp whatever TMPDIR says.
    std::string tmpl = "/tmp/zelk-pulse-XXXXXX";
    // mkdtemp replaces the X's inside tmpl itself, so the folder's real name is read from there
    // afterwards.
    if (!::mkdtemp(tmpl.data())) {
        error_ = "cannot create the daemon's folder";
        return false;
    }
    folder_ = tmpl + "/";
    for (const char* sub : {"run", "state", "config"})
        std::filesystem::create_directory(folder_ + sub);

    // The script runs from top to bottom, so the sink and its monitor exist before the given
    // sources.
    std::string script =
        "load-module module-native-protocol-unix auth-anonymous=1 socket=" + folder_ +
        "native\n"
        "load-module module-null-sink sink_name=zelk_out rate=48000 "
        "channels=2 sink_properties=device.description=\"Zelk\\ Null\\ "
        "Output\"\n";
    for (const auto& s : sources)
        script += "load-module module-null-source source_name=" + s.Name + " description=\"" +
                  s.Description + "\" channels=" + std::to_string(s.Channels) +
                  " rate=" + std::to_string(s.Rate) + "\n";
    WriteFile(folder_ + "daemon.pa", script);
    // Keeps a client that finds no daemon from launching one by itself.
    WriteFile(folder_ + "client.conf", "autospawn = no\n");

    // The parent-death signal set below is tied to the thread that starts the process, so the
    // thread calling Start has to live as long as the daemon is needed.
    daemon_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString f = QString::fromStdString(folder_);
    // Home, runtime, state and configuration all point into the folder, so what the daemon writes
    // there goes away with it.
    env.insert("HOME", f);
    env.insert("XDG_RUNTIME_DIR", f + "run");
    env.insert("XDG_CONFIG_HOME", f + "config");
    env.insert("PULSE_RUNTIME_PATH", f + "run");
    env.insert("PULSE_STATE_PATH", f + "state");
    daemon_->setProcessEnvironment(env);
    daemon_->setStandardInputFile(QProcess::nullDevice());
    daemon_->setStandardOutputFile(f + "daemon.log");
    daemon_->setProcessChannelMode(QProcess::MergedChannels);
    // The daemon must not outlive a test that crashes.
    daemon_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // As root pulseaudio only warns outside system mode; the flags keep it in the foreground,
    // alive while idle and away from any other daemon's files.
    daemon_->start("pulseaudio",
                   {"-n", "--daemonize=no", "--system=no", "--use-pid-file=no",
                    "--exit-idle-time=-1", "--disallow-exit", "--disable-shm", "--realtime=no",
                    "--high-priority=no", "--log-target=stderr", "-F", f + "daemon.pa"});
    if (!daemon_->waitForStarted(10000)) {
        error_ = "pulseaudio cannot be started: " + daemon_->errorString().toStdString();
        Stop();
        return false;
    }

    // Wait (bounded) until the daemon accepts connections.
    bool ready = false;
    // The 20 ms wait is also the pause between attempts, giving about 10 s in all; a daemon that
    // exits ends the loop early.
    for (int i = 0; i < 500 && !ready; ++i) {
        if (daemon_->waitForFinished(20)) break;
        ready = SocketAccepts(folder_ + "native");
    }
    if (!ready) {
        // The log has to be read before Stop, which deletes it with the folder.
        error_ =
            "the private PulseAudio daemon did not come up: " + ReadFile(folder_ + "daemon.log");
        Stop();
        return false;
    }

    for (const char* name : kClientVariables) {
        const char* old = std::getenv(name);
        // A null value marks a variable that was unset, so that Stop unsets it again and does not
        // leave it empty. The text is copied because the later setenv may invalidate getenv's
        // pointer.
        savedEnv_.emplace_back(name, old ? std::make_unique<std::string>(old) : nullptr);
    }
    ::setenv("PULSE_SERVER", ("unix:" + folder_ + "native").c_str(), 1);
    ::setenv("PULSE_COOKIE", (folder_ + "cookie").c_str(), 1);
    ::setenv("PULSE_CLIENTCONFIG", (folder_ + "client.conf").c_str(), 1);
    ::setenv("PULSE_SINK", "zelk_out", 1);
    return true;
}

void PrivatePulse::Stop() {
    for (auto& [name, value] : savedEnv_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    // Emptied so that a second Stop does not overwrite later changes to the environment.
    savedEnv_.clear();
    if (daemon_) {
        if (daemon_->state() != QProcess::NotRunning) {
            daemon_->terminate();
            // Up to 10 s for an orderly end before it is killed.
            if (!daemon_->waitForFinished(10000)) {
                daemon_->kill();
                daemon_->waitForFinished(10000);
            }
        }
        daemon_.reset();
    }
    if (!folder_.empty()) {
        // With an error code remove_all reports failure without a filesystem exception, which
        // matters as the destructor comes through here.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        folder_.clear();
    }
}

// pactl inherits this process's environment, so it reaches the private daemon only between a
// successful Start and Stop. An exit code of -1 means that pactl crashed.
std::string PrivatePulse::Pactl(const std::vector<std::string>& args, int* exitCode) const {
    QProcess p;
    // Keeps pactl's error messages out of the returned text.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start("pactl", ToArgs(args));
    p.waitForFinished(30000);
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput().toStdString();
}

} // namespace testenv
