#pragma once
// Touchstone export commands: File > Export Data (one-port files of the data spaces and plot
// data spaces, two-port and three-port files), "Export Trace to s1p" of the trace-label menu,
// the two-port file of the acquisition, the tools' "default.s2p" and the remote-control
// writers. All of them lay out their files with the one writer of files/touchstone_writer.h.
//
// The commands ask through core/prompt.h (comment, save dialog, overwrite question). A file
// that cannot be written ends the command with a message box of the error's text.

#include <string>
#include <string_view>
#include <vector>

#include "files/touchstone_writer.h"

namespace core {
class CommonSettings;
} // namespace core

namespace files {

// This subsystem's export setting: the comment of exported S-parameter files ("SParComment="
// of the common settings file).
struct TouchstoneExportSettings {
    std::string SParComment;
};

TouchstoneExportSettings& touchstoneExport();

// Binds "SParComment=" of the common settings file.
void RegisterTouchstoneExportSettings(core::CommonSettings& c);

// How a command ended.
enum class ExportOutcome {
    Written,         // the file was written
    NothingToExport, // "Nothing to export!" or one of the no-data boxes
    Cancelled,       // a prompt was cancelled, or a sweep runs
    Failed,          // the file could not be written (reported in a message box)
};

// The save dialog with filter and default extension, started at the stored mask (its folder and
// name), then the question "File <name> exists." / "Ok to overwrite?" when the file exists. The
// mask of a chosen file is stored back (also when the overwrite question is then cancelled).
enum class FileChoice { Chosen, DialogCancelled, OverwriteRefused };
FileChoice AskExportFile(std::string& mask, const std::string& filter,
                         const std::string& defaultExt, std::string& name);
// The same for a Touchstone file with extension ext ("s2p").
FileChoice AskTouchstoneFileName(std::string& mask, const std::string& ext, std::string& name);

// ---- Files without prompts -------------------------------------------------------------------

// The two-port file of the two-port buffer (capital unit, comment line from SParComment).
// False, with nothing written, when the buffers hold fewer than 2 * NPoints values. Throws
// core::SettingsWriteError when the file cannot be written.
bool WriteS2PFile(const std::string& fileName, int format);

// The three-port file of data-space blocks 14..22. False, with nothing written, when the data
// spaces do not reach block 22. Throws core::SettingsWriteError.
bool WriteS3PFile(const std::string& fileName, int format);

// The tools' two-port file (real and imaginary parts, capital unit, no comment) of data-space
// blocks 1, 0, 2, 3, written as the folder part of toolPath + fileName. Writes nothing and
// returns False when that folder does not exist or the data spaces are too short. Throws
// core::SettingsWriteError when the file cannot be written.
bool WriteS2PFileRI(const std::string& toolPath, const std::string& fileName);

// The remote-control writers: real and imaginary parts, capital unit, no comment and no
// zero-span lines; the two-port file from blocks 1, 0, 2, 3, the one-port file from `block`.
// Result: the remote status, 0 written, 1 the folder of fileName does not exist or block is no
// data-space block, 2 the file could not be written.
int RemoteWriteS2PFile(const std::string& fileName);
int RemoteWriteS1PFile(const std::string& fileName, int block);

// AskExportFile, true with the chosen name.
bool AskExportFileName(std::string& mask, const std::string& filter, const std::string& defaultExt,
                       std::string& name);

// Fills the two-port buffer from data-space blocks 0..3 (forward S21, S11; reverse S12, S22).
// False, with "Nothing to export!" in the status bar, when the data spaces are too short.
bool FillTwoPortBufferFromDataSpaces();

// ---- Commands --------------------------------------------------------------------------------

// One-port export of the data space starting at `offset` (block * NPoints), format 0 RI,
// 1 MA, 2 DB: data check, comment, save dialog, overwrite question, file.
ExportOutcome WriteS1PFile(int offset, int format);

// The same for plot data space `plot` (0..3), with its own frequencies and sweep type.
ExportOutcome WritePlotS1PFile(int plot, int format);

// The S2P and S3P commands of the main window. sweepRunning: the main window's sweep button
// is down; the commands then do nothing.
ExportOutcome ExportS2P(int format, bool sweepRunning);
ExportOutcome ExportS3P(int format, bool sweepRunning);

// "Export Trace to s1p" of the trace-label menu for trace 1..6 (real and imaginary parts).
ExportOutcome ExportTraceToS1P(int trace);

// ---- The File > Export Data menu ------------------------------------------------------------

// BinaryTrace: a binary file of one data space (Index = its kind 1..8); BinaryTwoPort: the
// binary file of the four S-parameters.
enum class ExportTarget { DataSpace, Plot, TwoPort, ThreePort, BinaryTrace, BinaryTwoPort };

// One item of the Touchstone export menu. The main window builds its menu from this table:
// Submenu is the path below File > Export Data ("Trace/S11", "S2P"), Name the item's
// objectName (its handler is Name + "Click").
struct TouchstoneMenuItem {
    std::string_view Submenu;
    std::string_view Caption;
    std::string_view Name;
    ExportTarget Target;
    int Index;  // data-space block, plot data space or binary kind
    int Format; // 0 RI, 1 MA, 2 DB
    std::string_view Shortcut;
};

const std::vector<TouchstoneMenuItem>& TouchstoneExportMenu();

// Runs a menu item (sweepRunning as for ExportS2P).
ExportOutcome RunTouchstoneMenuItem(const TouchstoneMenuItem& item, bool sweepRunning);

// The item named `name` (its objectName); nullptr when there is none.
const TouchstoneMenuItem* FindTouchstoneMenuItem(std::string_view name);

} // namespace files
