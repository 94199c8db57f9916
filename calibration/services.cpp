#include "calibration/services.h"

#include "calibration/cal_data.h"
#include "core/debug_log.h"

namespace calibration {

void LoadModeCalibration() {
    // pending: calibration files and master calibration; until they exist the calibration
    // stays off, as with no calibration file in the program folder.
    if (core::debugLog().DebugLevel >= 1) core::DebugLog("No calibration loaded");
}

void SetTwelveTermLabelVisible(bool /*visible*/) {
    // pending: the main window's "12 term correction" label
}

void ApplyMasterCal() {
    // pending: master calibration (none can be loaded yet)
}

void StoreMasterCalibration() {
    // pending: master calibration
}

void UpdateCalLabel() {
    // pending: the main window's calibration label
}

void UpdatePortExtFactors() {
    // pending: port extensions
}

bool ReadCalFileKeepTiming(const std::string& /*fileName*/) {
    // pending: calibration files
    return false;
}

bool WriteCalFile(const std::string& /*fileName*/, const std::string& /*comment*/) {
    // pending: the calibration files; nothing is written until they exist
    return false;
}

} // namespace calibration
