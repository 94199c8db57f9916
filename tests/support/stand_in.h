#pragma once
// A stand-in for an outside program (xdg-open, xdg-email), put first on PATH for the lifetime
// of the object.

#include "tests/support/test_env.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace testenv {

// Puts a stand-in for a program first on PATH: it records its argument count and arguments,
// one a line, into <folder>/<name>.args, then sleeps for sleepSeconds (a viewer that stays
// open) and exits with exitCode.
class StandIn {
public:
    explicit StandIn(const std::string& name, int sleepSeconds = 3, int exitCode = 0)
        : folder_(testenv::MakeTempFolder()), name_(name) {
        testenv::WriteFile(
            folder_ + name,
            "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" + folder_ +
                name + ".tmp\"\nmv \"" + folder_ + name + ".tmp\" \"" + folder_ + name +
                ".args\"\nsleep " + std::to_string(sleepSeconds) + "\nexit " +
                std::to_string(exitCode) + "\n");
        std::filesystem::permissions(folder_ + name, std::filesystem::perms::owner_all);
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (folder_.substr(0, folder_.size() - 1) + ":" + oldPath_).c_str(), 1);
    }
    ~StandIn() { setenv("PATH", oldPath_.c_str(), 1); }
    // The recorded lines (count first), waiting up to 5 s for them; empty when never started.
    std::vector<std::string> Recorded() const {
        const std::string file = folder_ + name_ + ".args";
        for (int i = 0; i < 500 && !testenv::FileExists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return testenv::FileExists(file) ? testenv::ReadLines(file) : std::vector<std::string>{};
    }

private:
    std::string folder_, name_, oldPath_;
};

} // namespace testenv
