/*
 * Gathers the instrument state, statistics, log and system details in a work folder, zips them and
 * passes the archive to the mail program. SendDebugReport runs the steps in order, and
 * CollectDebugReport either copies a log already being written or writes a new one. Folder names
 * travel as strings ending in a slash, since file names are appended directly.
 */
#include "app/debug_report.h"

#include "core/debug_log.h"
#include "core/file_utils.h"
#include "core/instrument_settings.h"
#include "core/os_info.h"
#include "core/send_mail.h"
#include "engine/firmware_flash.h"
#include "engine/usb_identification.h"
#include "engine/usb_requests.h"
#include "files/services.h"

#include <filesystem>
#include <system_error>

namespace core {

namespace fs = std::filesystem;

std::string InstrumentModeLine(int instrumentKind) {
    // Kinds outside the known ranges, such as 4 or -1000, end in the empty string, and
    // CollectDebugReport then writes no mode line.
    if (instrumentKind >= -999 && instrumentKind <= -2) return "DLL Device Mode";
    switch (instrumentKind) {
    case -1:
        return "BRIX Mode";
    case 0:
        return "ZELK1.0 Mode";
    case 1:
        return "ZELK2.0 Mode";
    case 2:
        return "ZELK2 Mode";
    case 3:
        return "ZELK3 Mode";
    default:
        return "";
    }
}

std::string PrepareReportFolder(const std::string& programFolder) {
    const fs::path folder = fs::path(programFolder) / "tmp" / "debug";
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        // Removes the files of an earlier report so that they do not end up in the new archive;
        // subfolders stay.
        for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
            if (!e.is_directory(ec)) fs::remove(e.path(), ec);
    } else {
        fs::create_directories(folder, ec);
    }
    return folder.string() + "/";
}

namespace {

// The instrument's lines of a report written afresh: its firmware and its program flash.
void LogInstrumentInfo(int instrumentKind) {
    // Without an open USB device the report carries neither firmware version nor flash.
    if (!engine::usb().USBDeviceOpen) return;
    const engine::FirmwareVersionNumber v = engine::identification().FirmwareVersion;
    DebugLogRaw("Firmware v" + std::to_string(v.Major) + "." + std::to_string(v.Minor));
    bool flashRead = false;
    try {
        flashRead = engine::ReadUSBFlashDump();
    } catch (const std::exception&) {
        flashRead = false; // the instrument went away: the report goes without its flash
    }
    if (!flashRead) return;
    // All kinds below 3 take the smaller size, the negative ones included.
    DebugLogHexDump(instrumentKind < 3 ? 8192 : 32768, "Flash");
    DebugLogRaw("END");
}

} // namespace

void CollectDebugReport(const std::string& reportFolder, const std::string& programFolder) {
    std::error_code ec;
    // Errors go into ec and are ignored, so a missing statistics file does not stop the report.
    fs::copy_file(programFolder + "statistics", reportFolder + "statistics",
                  fs::copy_options::overwrite_existing, ec);
    if (debugLog().DebugFileOpen) {
        // The live log: a copy, and logging goes on in the same file.
        DebugLogCopyLive(reportFolder + "Debug.txt");
        return;
    }
    if (DebugLogOpenReport(reportFolder + "Debug.txt")) {
        for (const std::string& line : SystemReportLines(OSVersion()))
            DebugLogRaw(line);
        DebugLogRaw("ZELK Version = 36.6.2");
        const int kind = instrumentSettings().InstrumentKind;
        const std::string mode = InstrumentModeLine(kind);
        if (!mode.empty()) DebugLogRaw(mode);
        DebugLogRaw("Installation folder = " + programFolder);
        LogInstrumentInfo(kind);
    }
    // Reached whether or not the report could be opened.
    DebugLogCloseReport();
}

int SendDebugReport(const std::string& programFolder) {
    // Must come first, as it empties the folder that the next two calls fill.
    const std::string reportFolder = PrepareReportFolder(programFolder);
    files::StoreInstrumentState(reportFolder + "debug", true);
    CollectDebugReport(reportFolder, programFolder);
    // The archive lies beside the debug folder, not inside it, so it is not packed into itself.
    const std::string archive = programFolder + "tmp/debug.zip";
    ZipFolder(archive, reportFolder);
    return MailDebugReport("Add your comments here...", archive, programFolder);
}

} // namespace core
