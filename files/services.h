#pragma once
// What the core and the measurement engine call of the data-files subsystem.

#include <string>

namespace files {

// Copies a stored instrument state back into the program folder and rebuilds the main
// window from it; False when the state could not be recalled.
bool RecallInstrumentState(const std::string& stateFileName, bool full);

// Stores the settings, calibration and picture files as the named state.
bool StoreInstrumentState(const std::string& stateFileName, bool withMemorySpaces);

// Writes "MemorySpaces.dat" in the program folder.
void SaveMemorySpaces();

// Writes n into the sweep settings' points edit, whose change handler resizes the sweep.
void SetNPointsEdit(int n);

// Sets the time-per-point scale (0..400) of the sweep settings and applies it.
void SetSweepTimeTrack(int position);

// Options > Clear > "All but Plot data spaces": empties the data spaces, the raw and the
// corrected data and re-creates every per-point array, so all but the plot data spaces are 0.
void ClearAllButPlotDataSpaces();

// Shows the frequency-list editor modally; True when a list was accepted.
bool ShowFrequencyListEditor();

// Binds the post-processing library: 0 success, -1 not loaded, -2 entry missing.
int LoadPostProcessDLL(const std::string& fileName);
void UnloadPostProcessDLL();
// Imports a data file (files/data_import.h): nPorts 1, 2 or 3; target 0..7 a data-space block,
// -23..-26 Plot 1..4 (one port only); an empty name shows the open dialog. True when data
// were stored (the importer reports its own failures).
bool ImportDataFile(int nPorts, int target, const std::string& fileName);
// Writes the frequency list (the frequency-list editor's table) to fileName.
bool WriteFrequencyList(const std::string& fileName);

// The display correction option that a two-port acquisition step put aside.
struct SParCalOptionMemory {
    bool Remembered = false;
    int CalOptDisplay = 3;
};
SParCalOptionMemory& sParCalOption();

// A step of the two-port acquisition: remembers CalOptDisplay (unless a step of the same
// acquisition remembered it already and it was not put back since) and, when CalOptSPar is
// below 3, makes CalOptSPar the display correction option.
void ApplySParCalOption();

} // namespace files
