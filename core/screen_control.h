#pragma once
// The desktop's screen saver and display mode, as the main window and the common settings
// switch them.
//
// The screen saver is held off through the desktop's screen-saver service on the session bus
// (platform/screen_saver.h): Off inhibits it and keeps the cookie, On releases that cookie.
// An inhibition ends at the latest when the program ends, so the desktop never keeps a
// screen saver switched off by a program that is gone. Without a bus or service both do
// nothing and nothing fails.

#include <cstdint>

namespace core {

struct ScreenSaverState {
    bool Inhibited = false; // Off succeeded and On has not released it yet
    uint32_t Cookie = 0;    // the service's cookie of that inhibition
};

ScreenSaverState& screenSaver();

// Switches the screen saver off; a second Off while it is off asks nothing more.
void ScreenSaverOff();
// Switches it on again (releases the inhibition of Off); nothing when it is not off.
void ScreenSaverOn();

// Would switch the display to a mode of width x height pixels and bitsPerPixel colour depth.
// The desktops of this system (X11, Wayland) keep their colour depth for the whole session and
// offer no per-program switch of it, so no mode is ever set: False, and nothing changes.
bool SetDisplayMode(int width, int height, int bitsPerPixel);

// SetDisplayMode at the primary screen's current size ("ScreenDepth=" above 0).
bool SetDisplayDepth(int bitsPerPixel);

} // namespace core
