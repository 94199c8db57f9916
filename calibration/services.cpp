#include "calibration/services.h"

#include "calibration/cal_data.h"
#include "core/debug_log.h"

namespace calibration {

void LoadModeCalibration() {
    // pending: calibration files and master calibration; until they exist the calibration
    // stays off, as with no calibration file in the program folder.
    if (core::debugLog().DebugLevel >= 1) core::DebugLog("No calibration loaded");
}

void InvalidateCalibration() {
    CalibrationData& c = cal();
    c.CalActive[0] = c.CalActive[2] = 0;
    c.CalMeasured[0] = c.CalMeasured[2] = 0;
    // pending: the calibration dialog's indicators (UpdateCalStatus(False)) and the text of
    // the calibration in use (LastCalName), both with the calibration files and dialogs
    UpdateCalSchemes(c);
    UpdateCalLabel();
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

bool MeasureCalStandard(int /*index*/, bool /*prompt*/) {
    // pending: the full calibration dialog; no standard sweep can be started yet
    return false;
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
