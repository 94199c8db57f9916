#pragma once
// Instrument and display states: copies of the program folder's configuration files under one
// chosen name, and the restore that copies them back and re-initialises the program.
//
// A state chosen as "dir/bench.bck_zkcom" has the base "dir/bench."; each copy is the base
// followed by its extension from the copy table. The table is data (StateCopyTable): which
// program-folder file, its extension, whether a display state holds it, and in which phase of
// the restore it comes back. Every copy is written through a temporary file and a rename; a
// missing source is skipped. The window steps of a store and a restore (normal size, creation
// handler, legend, grid window, ...) go through StateWindow, which the main window implements.

#include <string>
#include <string_view>
#include <vector>

namespace files {

// When a copy comes back in a restore.
enum class StatePhase {
    Common,       // "ZKCommon.ini": first, in every restore
    Hardware,     // instrument and Brix settings: only by the full restore
    BeforeCreate, // before the main window's creation handler re-reads the settings
    AfterCreate,  // under the names the settings name after the re-read (master calibrations)
};

// Which file of the program folder a row copies.
enum class StateSource {
    Fixed,      // File names it
    ZelkMaster, // the master calibrations under their set names
    ZkebMaster,
    Zk2bMaster,
    ZkivMaster,
    SaMaster,
    BrixMaster,
};

struct StateCopy {
    const char* File; // program-folder file (Fixed rows)
    StateSource Source;
    const char* Extension; // of the copy, after the state's base
    bool DisplayState;     // a display state holds it
    StatePhase Phase;
    bool MemorySpaces; // stored only when asked for
};

// The rows in the order they are stored.
const std::vector<StateCopy>& StateCopyTable();

// The program-folder file name of a row (no folder), as the settings name it now.
std::string StateCopyFileName(const StateCopy& row);

// "dir/bench.bck_zkcom" -> "dir/bench."; "dir/bench" -> "dir/bench.".
std::string StateBase(std::string_view stateFileName);

// Copies source over target through a temporary file and a rename. False (target untouched)
// when the source cannot be read or the target not written.
bool CopyStateFile(const std::string& source, const std::string& target);

// The main window's part of storing and restoring.
class StateWindow {
public:
    virtual ~StateWindow() = default;
    // SaveInstrumentState of the main window (window bounds, calibration, frequency list,
    // settings and, when asked, the memory spaces).
    virtual void SaveInstrumentState(bool withMemorySpaces) = 0;
    // Normal size, WasMaximized := 0, zoom left, text size reset.
    virtual void ResetWindowForRestore() = 0;
    // Maximises the window again when WasMaximized is 1.
    virtual void MaximizeIfWasMaximized() = 0;
    // TFormMain.FormCreate again: every settings file is read anew.
    virtual void RunFormCreate() = 0;
    // UpdateLegend, then ApplyTraceColors.
    virtual void RefreshLegendAndColors() = 0;
    // The grid window's creation handler, the measurement window's show handler.
    virtual void GridFormCreate() = 0;
    virtual void MeasFormShow() = 0;
    virtual void FaderChange() = 0;
    // The set-up dialog rebuilt (its creation handler).
    virtual void SetupFormCreate() = 0;
    // The storage screen's pictures: saved when it is on; reloaded after a restore.
    virtual bool StorageScreenOn() const = 0;
    virtual void SaveStorageScreen() = 0;
    virtual void ReloadStorageScreen() = 0;
    virtual void ShowStatus(const std::string& text) = 0;
};

// Installs the window (null: none; store and recall then refuse).
void SetStateWindow(StateWindow* window);
StateWindow* InstalledStateWindow();

// Stores every row of the copy table (the memory spaces when asked) as the named state,
// after the settings are written; then the plug-in analyzers' files. False when there is no
// window to store from.
bool StoreInstrumentState(const std::string& stateFileName, bool withMemorySpaces);

// Restores a state and re-initialises the program from it; an empty name asks for the state.
// Full also restores the instrument and Brix settings. False when nothing was restored.
bool RecallInstrumentState(const std::string& stateFileName, bool full);

// The menu commands.
void DisplayState1Click();       // File > Save > Display State
void InstrumentState1Click();    // File > Save > Instrument State
void DisplayState2Click();       // File > Retrieve > Display State
void wohardwaresettings1Click(); // File > Retrieve > Instrument State > Ignore Hardware Settings
void InstrumentState2Click();    // File > Retrieve > Instrument State > Full

} // namespace files
