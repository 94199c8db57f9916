#pragma once
// The alert beep of the main window: the system's default beep, sounded on invalid input in
// dialogs and on sweep and audio events.

namespace core {

// Sounds the desktop's beep; does nothing without a GUI application (tests, the headless
// platform).
void AlertBeep();

// How many beeps were sounded (or asked for without a GUI) since the program started.
int AlertBeepCount();

} // namespace core
