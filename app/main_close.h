#pragma once
// Shut-down of the main window: the close query's decision and the instrument-state save.

#include "core/main_locks.h"

#include <string>

namespace core {

class TFormMain;

// Creates the locks (first call only).
void MainUnitInitialization();

// What the close query looks at.
struct CloseConditions {
    bool SoftwareDownload = false; // the software-update check is downloading
    bool HelpDownload = false;     // the help dialog downloads a document
    int InstrumentKind = 0;
    int ControlMode = 2;
    bool UninterruptibleSweep = false; // USB time-base code below 125, or NoUSBAbort
    bool SweepButtonDown = false;      // SpeedButtonSweep is down
    bool CaptureActive = false;        // the main capture runs
    bool PluginSweepStopped = true;    // stopping the plug-in sweep succeeded
};

// The close query's outcome.
struct CloseDecision {
    bool CanClose = true;
    std::string StatusText;    // empty: the status bar stays as it is
    bool DeferredStop = false; // the running sweep ends normally and then stops
    bool StopSweep = false;    // release the sweep button and stop the sweep (capture)
    bool StopBrix = false;     // ask the Brix USB thread to end, show the idle sweep state
};

CloseDecision DecideCloseQuery(const CloseConditions& c);

// The steps of SaveInstrumentState that other parts of the program carry out; a test
// replaces them to see what is written in which order.
class InstrumentStateWriters {
public:
    virtual ~InstrumentStateWriters() = default;
    virtual void WriteCalFile(const std::string& fileName, const std::string& comment);
    virtual void WriteFrequencyList(const std::string& fileName);
    virtual void SaveAllSettings();
    virtual void SaveMemorySpaces();
};

// The calibration file of the current instrument and mode (no folder).
std::string InstrumentStateCalFileName(int instrumentKind, int mode,
                                       const std::string& pluginFileName);

// Saves window state, calibration ("Autosave Instrument State"), "FList.csv", all settings
// and, when asked, the memory spaces -- in this order. writers null: the program's own.
void SaveInstrumentState(TFormMain& form, bool saveMemorySpaces,
                         InstrumentStateWriters* writers = nullptr);

} // namespace core
