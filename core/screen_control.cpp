/*
 * Holds at most one screen-saver inhibition for the whole process and declines display-mode
 * changes. ScreenSaverOff stores the cookie it obtains in the shared state, and ScreenSaverOn
 * hands that cookie back and clears the state, so the pair can be repeated.
 */
#include "core/screen_control.h"

#include "core/debug_log.h"
#include "platform/screen_saver.h"

#include <QGuiApplication>
#include <QScreen>

namespace core {

ScreenSaverState& screenSaver() {
    static ScreenSaverState state;
    return state;
}

void ScreenSaverOff() {
    ScreenSaverState& s = screenSaver();
    // A second request would overwrite the first cookie, leaving ScreenSaverOn unable to release
    // that inhibition.
    if (s.Inhibited) return;
    const std::optional<uint32_t> cookie =
        platform::InhibitScreenSaver("ZELK", "Screen saver switched off by ZELK");
    if (!cookie) {
        if (debugLog().DebugLevel >= 5) DebugLog("Screen saver not reachable");
        return;
    }
    s.Inhibited = true;
    s.Cookie = *cookie;
}

void ScreenSaverOn() {
    ScreenSaverState& s = screenSaver();
    if (!s.Inhibited) return;
    // The service forgets the cookie when it or the bus went away; either way it is spent.
    platform::UnInhibitScreenSaver(s.Cookie);
    s.Inhibited = false;
    s.Cookie = 0;
}

bool SetDisplayMode(int /*width*/, int /*height*/, int /*bitsPerPixel*/) {
    return false;
}

bool SetDisplayDepth(int bitsPerPixel) {
    const QScreen* screen = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    const QSize size = screen ? screen->size() : QSize();
    return SetDisplayMode(size.width(), size.height(), bitsPerPixel);
}

} // namespace core
