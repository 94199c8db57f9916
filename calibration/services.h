#pragma once
// What the core and the measurement engine call of the calibration subsystem.

#include <string>

#include "calibration/master_cal.h"     // ApplyMasterCal, StoreMasterCalibration
#include "calibration/port_extension.h" // UpdatePortExtFactors

namespace calibration {

// Loads the master calibration, then the calibration file of the current instrument and
// mode from the program folder (a missing file leaves the calibration off), maps the master
// calibration onto the grid and brings the sweep timing, the frequency plan, the port
// extensions and the frequency meter's base in line.
void LoadModeCalibration();

// Withdraws the current calibration of both directions and refreshes its indicators
// (full_cal_dialog.cpp).
void InvalidateCalibration();

// Shows or hides the main window's label "12 term correction" (lime, hidden by default)
// while the full two-port correction runs over a sweep.
void SetTwelveTermLabelVisible(bool visible);

// Withdraws the master calibration file (program folder + masterCalFileName): the file becomes
// the backup of the same name ending "bak" (an older backup is deleted first), and the master
// calibration is withdrawn (not loaded, no bits, no grid). Nothing happens when the file does not
// exist. A failed rename throws std::filesystem::filesystem_error.
void DeleteMasterCal(const std::string& masterCalFileName);

// Withdraws the current calibration, then the master calibration file.
void ClearCalAndMasterCal(const std::string& masterCalFileName);

// Rebuilds the kit dialog's low-loss capacitor pages from kit().LLCStandards (nothing before
// the dialog exists).
void RebuildLLCPages();

// Refreshes the main window's calibration label.
void UpdateCalLabel();

// Starts the measurement sweep of standard index (0 short, 1 open, 2 load, 3 isolation,
// 4 thru, 5 thru match) through the full calibration dialog; prompt: ask the user to connect
// the standard first (Cancel starts nothing). True when the sweep was started; any other
// index starts nothing and gives False. Defined with the dialog (full_cal_dialog.cpp).
bool MeasureCalStandard(int index, bool prompt);

// Reads a calibration file keeping the time-per-point settings; True when read.
bool ReadCalFileKeepTiming(const std::string& fileName);
// Writes the current calibration to fileName with a comment line; True when written.
bool WriteCalFile(const std::string& fileName, const std::string& comment);

} // namespace calibration
