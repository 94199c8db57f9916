/*
 * Drives saving and retrieving a calibration through a chain of dialogs, where a cancel at any
 * step ends the command. Both commands work on the one CalFileState: saving takes its folder and
 * comment as proposals, and either command records the file name and comment as the calibration in
 * use only after the file has been written or read. RegisterCalFileSettings ties that same state,
 * with two texts of the kit, to the settings file.
 */
#include "calibration/cal_file_commands.h"

#include "calibration/cal_data.h"
#include "calibration/cal_file.h"
#include "calibration/cal_file_browser.h"
#include "calibration/cal_kit.h"
#include "calibration/services.h"
#include "core/comment_dialog.h"
#include "core/common_settings.h"
#include "core/prompt.h"
#include "engine/sweep_grid.h"
#include "platform/program_folder.h"

#include <filesystem>
#include <system_error>

namespace calibration {

namespace {

constexpr const char* kCalFilter = "Calibration files (*.cal)|*.cal";

// The folder of a chosen file, ending in '/'.
std::string FolderOf(const std::string& fileName) {
    std::string folder = std::filesystem::path(fileName).parent_path().string();
    // The slash is added only where it is missing: /data/a.cal gives /data/, /a.cal gives / as it
    // is, and a bare file name gives an empty folder.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

CalFileState& calFileState() {
    static CalFileState s;
    return s;
}

void RegisterCalFileSettings(core::CommonSettings& c) {
    CalFileState& s = calFileState();
    CalKit& k = kit();
    c.Bind("CalDir=", core::TextSetting(s.CalDir));
    c.Bind("CalComment=", core::TextSetting(s.CalComment));
    c.Bind("CalStdName=", core::TextSetting(k.CalStdName));
    c.Bind("CalStdComment=", core::TextSetting(k.CalStdComment));
    c.Bind("LastCalName=", core::TextSetting(s.LastCalName));
    c.Bind("LastCalComment=", core::TextSetting(s.LastCalComment));
}

void SaveCalibration1Click() {
    const CalibrationData& c = cal();
    if (c.CalMeasured[static_cast<std::size_t>(c.CalDirection)] == 0) {
        engine::ShowSweepStatus("No calibration to save");
        return;
    }
    CalFileState& s = calFileState();
    std::string comment = s.CalComment;
    if (core::ExecuteCommentDialog(comment) != core::mrOk) return;
    // Kept before a file is chosen, so the edited comment is proposed again even when the file
    // dialog is cancelled.
    s.CalComment = comment;

    core::FileRequest request;
    request.filter = kCalFilter;
    request.defaultExt = "cal";
    request.initialDir = s.CalDir;
    request.fileName = "*.cal";
    request.mustExist = false;
    std::string name;
    if (!core::prompt().saveFile(request, name)) return;
    // Set before the overwrite question, so the next save starts in this folder even if the user
    // declines.
    s.CalDir = FolderOf(name);

    std::error_code ec;
    if (std::filesystem::exists(name, ec) &&
        core::MessageBox("File " + name + " exists.\n\rOk to overwrite?", "Warning",
                         core::mbOKCancel, core::PromptIcon::Warning) != core::mrOk)
        return;

    std::string error;
    if (!SaveCalFile(name, s.CalComment, error)) {
        // The old file (if any) stays whole; the calibration in use keeps its name.
        core::MessageBox("Calibration not saved: " + name + "\r\n" + error, "Error", core::mbOK,
                         core::PromptIcon::Error);
        return;
    }
    s.LastCalName = name;
    s.LastCalComment = s.CalComment;
}

void RetrieveCalibration1Click() {
    // Comes before the browser opens, so zoom mode is left even when the user then picks nothing.
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->LeaveZoomMode();
    CalFileState& s = calFileState();
    TF_OpenCal* browser = F_OpenCal();
    // Without the browser (not created) there is nothing to choose from.
    if (!browser || browser->ShowModal() != core::mrOk) return;
    const std::string name = browser->ResultPath();
    if (!ReadCalFileKeepTiming(name)) return;
    s.LastCalName = name;
    s.LastCalComment = s.CalFileComment;
}

} // namespace calibration
