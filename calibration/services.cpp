/*
 * Brings the calibration state in line with the current instrument and mode, and withdraws or
 * writes calibration files on request. Loading runs in a fixed order: master calibration, mode
 * file, mapping of the master, then the timing, frequency plan and port extension values.
 * Withdrawing the master changes the file first and the shared calibration data after it, then
 * refreshes schemes and label.
 */
#include "calibration/services.h"

#include "calibration/cal_data.h"
#include "calibration/cal_file.h"
#include "calibration/cal_form_windows.h"
#include "calibration/master_cal.h"
#include "calibration/port_extension.h"
#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/program_state.h"
#include "core/settings_file.h"
#include "core/settings_session.h"
#include "engine/frequency_plan.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "engine/usb_settings.h"
#include "files/memory_spaces.h"
#include "files/services.h"
#include "platform/program_folder.h"
#include "setup/brix_sweep_dialog.h"
#include "setup/dialogs.h"

#include <filesystem>

namespace calibration {

void LoadModeCalibration() {
    const core::InstrumentSettings& is = core::instrumentSettings();
    engine::sweepUpload().SweepSetupChanged = true;
    if (is.InstrumentKind == -1)
        if (setup::TFBXSweep* brix = setup::dialogs().FBXSweep) brix->ShowSweepMode();
    LoadMasterCalibration();
    // The file name depends on instrument kind, mode and plug-in, so these settings must already
    // hold their new values when this runs.
    const std::string name = platform::ProgramFolder() +
                             ModeCalFileName(is.InstrumentKind, is.ZELK_Mode, is.PluginFileName);
    if (ReadCalFileKeepTiming(name)) {
        UpdateCalLabel();
    } else if (core::debugLog().DebugLevel >= 1) {
        core::DebugLog("No calibration loaded");
    }
    if (MasterCalExists()) ApplyMasterCal();
    // Mode 3 has its own time per point; the other modes share one. Negative instrument kinds
    // leave the track bar alone.
    if (is.InstrumentKind >= 0)
        files::SetSweepTimeTrack(is.ZELK_Mode == 3 ? is.SA_MillisecsPerPoint
                                                   : is.ZELK_MillisecsPerPoint);
    engine::InitFrequencyPlan();
    UpdatePortExtFactors();
    engine::measurement().FMeterBaseFreq = engine::ZeroSpanDDSOffset();
    // Last: the saved data spaces, when they are to follow the calibration.
    if (core::mainWindow().MemAutoRetrieve && !core::program().RemoteMode)
        files::RetrieveMemorySpaces();
}

void SetTwelveTermLabelVisible(bool visible) {
    if (engine::SweepWindow* w = engine::sweepGrid().Window)
        w->SetControlVisible("L12term", visible);
}

void DeleteMasterCal(const std::string& masterCalFileName) {
    const std::string name = MasterCalPath(masterCalFileName);
    if (!core::FileExistsByOpen(name)) return;
    // The last three characters are replaced, whatever they are: "Master.cal" becomes
    // "Master.bak".
    const std::string backup = (name.size() >= 3 ? name.substr(0, name.size() - 3) : name) + "bak";
    std::error_code ignored;
    // An error here is dropped, as an absent backup is the normal case.
    std::filesystem::remove(backup, ignored);
    // This overload throws on failure, and it runs before the data below is touched, so a failed
    // rename leaves the loaded master calibration in force.
    std::filesystem::rename(name, backup);
    CalibrationData& c = cal();
    c.MasterCalLoaded = false;
    c.MasterCalActive = {0, 0};
    c.MasterCalMeasured = {0, 0};
    c.MasterCalFreq.clear();
    // Runs after the bits are cleared, so that the schemes and then the label are worked out from
    // the withdrawn state.
    UpdateCalSchemes(c);
    UpdateCalLabel();
}

// The current calibration is withdrawn even when no master file exists, because just the second
// call depends on the file.
void ClearCalAndMasterCal(const std::string& masterCalFileName) {
    InvalidateCalibration();
    DeleteMasterCal(masterCalFileName);
}

void UpdateCalLabel() {
    const CalibrationData& c = cal();
    ShowCalLabel(ComputeCalLabel(c.CalActive[0], c.CalActive[2], c.MasterCalLoaded,
                                 core::settingsSession().MasterCalFileName));
}

bool ReadCalFileKeepTiming(const std::string& fileName) {
    return LoadCalFile(fileName);
}

// The reason for a failure goes to the debug log at level 1 or higher; the caller learns no more
// than False.
bool WriteCalFile(const std::string& fileName, const std::string& comment) {
    std::string error;
    if (SaveCalFile(fileName, comment, error)) return true;
    if (core::debugLog().DebugLevel >= 1) core::DebugLog("Cal file not written: " + error);
    return false;
}

} // namespace calibration
