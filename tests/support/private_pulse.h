#pragma once
// A private PulseAudio daemon for one test: started in a temporary folder of its own, with a
// null sink and a chosen set of null sources, and stopped again. While it runs, this process's
// PulseAudio clients (and the pactl runs below) talk to it and to nothing else.
//
// The daemon always has the null sink "zelk_out" ("Zelk Null Output", 2 channels, 48000 Hz),
// whose monitor "Monitor of Zelk Null Output" is the first source; the given sources follow
// in their order. The shell script tests/support/with-pulse does the same for a whole command.

#include <memory>
#include <string>
#include <vector>

class QProcess;

namespace testenv {

struct PulseSource {
    std::string Name;        // the source's name ("codec")
    std::string Description; // what programs show ("USB Audio CODEC")
    int Channels = 2;
    int Rate = 48000;
};

class PrivatePulse {
public:
    PrivatePulse();
    ~PrivatePulse();
    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;

    // "codec" ("USB Audio CODEC", 2 ch, 48000 Hz) and "mic" ("Other Mic", 1 ch, 44100 Hz).
    static std::vector<PulseSource> DefaultSources();

    // Starts the daemon and points PULSE_SERVER (and the client's cookie and configuration)
    // at it. False, with Error() saying why, when it does not come up.
    bool Start(const std::vector<PulseSource>& sources = DefaultSources());

    // Stops the daemon, removes its folder and restores the environment. Safe to repeat.
    void Stop();

    bool Running() const;
    const std::string& Error() const { return error_; }
    const std::string& Folder() const { return folder_; }

    // Runs pactl against the daemon; its standard output, and the exit code in *exitCode.
    std::string Pactl(const std::vector<std::string>& args, int* exitCode = nullptr) const;

private:
    std::unique_ptr<QProcess> daemon_;
    std::string folder_;
    std::string error_;
    std::vector<std::pair<std::string, std::unique_ptr<std::string>>> savedEnv_;
};

} // namespace testenv
