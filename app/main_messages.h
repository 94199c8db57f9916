#pragma once
// Rules of the main window's display timer, activation and dropped files that do not need
// the window.

#include <string>
#include <vector>

namespace core {

// The display timer's interval in ms for a point count: below 500 points 20, below 2000 40,
// below 10000 100, from 10000 on 200; the Brix hardware (instrumentKind -1) with trace lines
// thicker than 1 pixel always 200.
int DisplayTimerInterval(int nPoints, int instrumentKind, int traceLineWidth);

// How a data file named on the command line is imported, by its extension only
// (case-insensitive): 1 one-port (".s1p"), 2 two-port (".s2p", ".pli"), 3 three-port
// (".s3p"), 0 not at all.
int CommandLineImportKind(const std::string& fileName);

// How a dropped file is imported, once, by its extension only (case-insensitive): 1 a one-port
// file whose target data space the user picks (".s1p", ".v1b", ".csv"), 2 a two-port file
// (".s2p", ".pli", ".v2b"), 3 a three-port file (".s3p"), 0 not at all.
int DroppedFileKind(const std::string& fileName);

// The status text of a loaded file: "   File \"<name>\" loaded."
std::string FileLoadedText(const std::string& fileName);

} // namespace core
