#pragma once
// "Report Software Problem" of the About box: the debug log, the usage statistics, the
// instrument state, system and instrument information and a dump of the instrument's program
// flash are gathered in programFolder + "tmp/debug/", zipped into "tmp/debug.zip" and handed
// to the mail program.

#include <string>

namespace core {

// The mode line of the report for an instrument kind; empty for kinds without one.
std::string InstrumentModeLine(int instrumentKind);

// Creates programFolder + "tmp/debug/" (and "tmp/"), or deletes every file in it when it
// exists. Returns the folder, ending in '/'.
std::string PrepareReportFolder(const std::string& programFolder);

// Writes the report folder's contents: a copy of "statistics"; then a copy of the live debug
// log when logging is on (which goes on afterwards in the same file), else a "Debug.txt" of
// its own with the system report, the version, mode and folder lines and, with the instrument
// open over USB, its firmware version and program flash. The debug log's state is as before.
void CollectDebugReport(const std::string& reportFolder, const std::string& programFolder);

// The whole report: prepare, store the instrument state, collect, zip into
// programFolder + "tmp/debug.zip" and mail. The result of the mail (0 sent).
int SendDebugReport(const std::string& programFolder);

} // namespace core
