#pragma once
// What the loading and saving of the settings files found out at this start: the first start,
// the master calibration file of the current mode, and the files the last save could not write.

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

} // namespace core
