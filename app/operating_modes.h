#pragma once
// Operating modes of the own instrument and the choice of the analyzer: the mode menu, the
// instrument menu, Options > Setup, the instrument's power cycle and DDS reset, and the
// system's suspend and resume. The handlers are TFormMain methods (operating_modes.cpp); the
// decisions they apply are the plain functions below, so tests drive them as tables.
//
// A mode switch, in the handler's order: generator off and panels closed; nothing more when
// the mode is already current; otherwise the calibration is saved under the old mode's file
// ("Autosave Mode Change"), the timing of the spectrum analyzer (mode 3) or of the other modes
// is kept and the new mode's timing restored, the captions, path bits and frequency plan
// follow the mode, the calibration is invalidated and the new mode's calibration loaded, and
// the second receiver and the test set follow the mode.

#include "app/main_close.h"
#include "core/instrument_settings.h"

#include <array>
#include <string>

namespace core {

// One operating mode of the own instrument.
struct OperatingModeRow {
    int Mode;
    const char* MenuItem;    // objectName of its menu item
    const char* TitleSuffix; // ModeTitleSuffix, appended to the window title
    const char* CalFile;     // its calibration file in the program folder
};

inline constexpr std::array<OperatingModeRow, 5> kOperatingModes = {{
    {0, "MenuZELK", "", "ZELK.cal"},
    {1, "MenuZELK_EB", " - External Bridge Mode", "ZKEB.cal"},
    {2, "MenuZELKRFIV", " - RF-IV Mode", "ZKIV.cal"},
    {3, "MenuSA", " - Spectrum Analyzer Mode", "SA.cal"},
    {4, "MenuZELK_2BR", " - Two Bridges Mode", "ZK2B.cal"},
}};

// The title suffix of a mode; empty outside 0..4.
std::string ModeTitleSuffixOf(int mode);

// The menu item SParameters1 is shown in modes 0 and 3 only.
bool SParametersItemVisible(int mode);

// Steps 5 to 7 of a mode switch on the settings: leaving the spectrum analyzer (mode 3) keeps
// its timing (SA_SamplesPerPeriod, SA_SampleRate, SA_NPoints from nPoints,
// SA_MillisecsPerPoint), entering it keeps the network analyzer's (ZELK_*); then ZELK_Mode :=
// newMode and the working values SamplesPerPeriod, CurSampleRate and TimePerPointPosition are
// those of the new mode. The point counts are applied by the sweep settings dialogs.
void SwitchModeTiming(InstrumentSettings& s, int nPoints, int newMode);

// Step 9, modes 0 and 3 only: the capture buffer for the new rate (SetBufferFrames:
// BufferFrames := CurSampleRate x BufferSize rounded half to even, SamplesPerBuffer := that
// down to a multiple of 8). The other modes keep theirs.
void SetModeBufferSize(InstrumentSettings& s);

// Step 11: the second receiver follows the codec in modes 0, 1, 3 and 4; RF-IV (mode 2)
// needs the test set, switching by itself, and no second receiver; two bridges (mode 4) need
// the test set too.
void SetModeReceivers(InstrumentSettings& s);

// Rebuilds the frequency plan for the current mode, ticks its menu item (the other four
// unticked), shows SParameters1 in modes 0 and 3 only, sets ModeTitleSuffix and the path
// control bits of the mode. The menus are reached through the installed sweep window.
void UpdateModeCaptions();

// Stops the instrument's modulation: request 145 with value, sent without letting messages
// run, until the instrument answers 115 ('s'), at most 502 times. The number of requests sent
// when one was answered with 115, else -1.
int WaitForDeviceReply(int value);

// The question before the set-up opens while calibration data exist ("WARNING", OK/Cancel).
std::string SetupWarningText(bool noAutoState);

// The name of the state stored before the set-up opens (program folder).
inline constexpr const char* kPreSetupStateName = "PreSetup.";

// The steps of the mode and instrument handlers that other parts of the program carry out
// (besides the state writers of the close: the calibration file and all settings). A test
// replaces them to see what is done in which order (TFormMain::SetModeServices).
class ModeServices : public InstrumentStateWriters {
public:
    // Loads the master calibration and the calibration of the current instrument and mode.
    virtual void LoadModeCalibration();
    // Withdraws the current calibration and switches the master calibration off.
    virtual void InvalidateCalibration();
    virtual void StoreInstrumentState(const std::string& fileName);
    // The set-up windows of a plug-in analyzer, of the Brix hardware and of the own
    // instrument, shown and brought to the front; True when one was shown.
    virtual bool ShowPluginSetup();
    virtual bool ShowBrixSetUpWindow();
    virtual bool ShowSetUpWindow();
};

} // namespace core
