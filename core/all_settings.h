#pragma once
// Loading and saving all settings files in their fixed order: once while the main window is
// created (and again after an instrument switch), and at shut-down and before the instrument
// kind is switched.

#include <string>
#include <vector>

namespace core {

struct SettingsSession {
    bool FirstStart = false;            // "ZELK.ini" was missing at this start
    bool FirstStartAutoPreMult = false; // the user accepted automatic clock multipliers then
    std::string MasterCalFileName;      // master calibration of the current mode (program folder)
    std::vector<std::string> SaveFailures; // texts of the files the last save could not write
};

SettingsSession& settingsSession();

// The boxes of the very first start.
extern const char* const kFirstStartCaption;
std::string FirstStartNotice();
std::string UsageHints();

void LoadAllSettings();

// Writes every settings file. A file that cannot be written is reported and the others are
// still written; True when all were written.
bool SaveAllSettings();

// The master-calibration file name for the instrument kind and mode; empty for a mode that
// has none (the name then stays as it was).
std::string MasterCalFileFor(int instrumentKind, int mode);

} // namespace core
