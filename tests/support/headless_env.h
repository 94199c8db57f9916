#pragma once
// The environment of a whole-program run on a machine without a display: no DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM, a runtime folder of its own for the remote-control
// sockets, the first start's notices answered without a user, and the simulator with no
// instrument on its buses (so that no real USB device is touched).

#include "tests/support/test_env.h"

#include <QProcessEnvironment>

namespace testenv {

inline QProcessEnvironment HeadlessEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("ZELK_RUNTIME_DIR", QString::fromStdString(MakeTempFolder() + "run"));
    env.insert("ZELK_UNATTENDED", "1");
    env.insert("LD_LIBRARY_PATH", ZELK_BUILD_DIR "/sim");
    env.insert("ZELK_SIM_DEVICES", "none");
    env.insert("ZELK_SIM_AUDIO", "0");
    return env;
}

} // namespace testenv
