#include "calibration/services.h"

#include "core/debug_log.h"

namespace calibration {

void LoadModeCalibration() {
    // pending: calibration files and master calibration; until they exist the calibration
    // stays off, as with no calibration file in the program folder.
    if (core::debugLog().DebugLevel >= 1) core::DebugLog("No calibration loaded");
}

void InvalidateCalibration() {
    // pending: calibration data and indicators (nothing is calibrated yet, so nothing to drop)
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

bool MeasureCalStandard(int /*index*/, bool /*prompt*/) {
    // pending: the full calibration dialog; no standard sweep can be started yet
    return false;
}

bool ReadCalFileKeepTiming(const std::string& /*fileName*/) {
    // pending: calibration files
    return false;
}

} // namespace calibration
