#pragma once
// The main window's keys of the common settings file ("ZKCommon.ini"), what the reader does
// with them on the window (menu ticks, colours, visibility, positions), and the registration of
// every module's keys before the file is first read.

namespace core {

class CommonSettings;
class TFormMain;

// Binds the keys of every module to the program's registry. Runs once; later calls do nothing.
void RegisterCommonSettings();

// Binds the main window's own keys to c.
void RegisterMainWindowSettings(CommonSettings& c);

// The storage-screen menu, its "active" tick and the two storage pictures follow the setting
// "StorageScreen="; with the setting off the storage screen is switched off and its two stored
// pictures are deleted.
void UpdateStorageScreenVisibility(TFormMain& form);

// Options > Screensaver: ticks the item of mode (0 "ON", 1 "OFF", 2 "off while sweeping") and
// switches the system screen saver on for "ON" and "off while sweeping", off for "OFF".
void ScreensaverMenuHandler(int mode);

} // namespace core
