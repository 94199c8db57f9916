#pragma once
// What putting a calibration file into the running program does beyond the calibration data:
// the point count and the frequency axis go through the windows that own them (so their
// handlers run as for a user's entry), the port-extension switch and its "Dly" label, the main
// window's sweep-type command, and a listed sweep's rows rebuilt from its borders.
// Every routine works without its window too (start-up, tests): the value is then set directly.

#include <vector>

#include "engine/measurement_data.h"

namespace calibration {

// The point count through the analyzer's sweep settings: a plug-in's count is set when it
// differs; the Brix sweep window's points field, or the own instrument's sweep settings
// window (the spectrum-analyser window in mode 3), gets n and its change handler runs.
void SetCalFilePointCount(int n);

// The frequency-axis dialog's unit list takes unit (0 Hz .. 3 GHz, kept in fUnit), its start
// and stop fields the frequencies in that unit as text, and their handlers set the grid.
void SetCalFileAxis(int unit, double fStart, double fStop);

// PortExtOn := on through the port-extension dialog's switch: the main window's "Dly" label
// stands exactly while it is on, and the dialog refreshes and applies the delays.
void SetCalFilePortExtensions(bool on);

// The main window's sweep-type command of type (1 linear, 2 logarithmic, 3 listed) with the
// start-up flag raised meanwhile (a listed sweep opens no list editor); other types change
// nothing.
void SetCalFileSweepType(int type);

// The rows of a listed sweep's frequency-list table from its frequencies and borders: row 0
// from point 0 to the first border, each next row from the point after a border to the next
// one, the last row to the last point. Every row's fourth value (UnitScale) is 1000000, or
// the file's value when the file holds one per row.
engine::TAFList CalFileListRows(const std::vector<double>& freq, const std::vector<int>& borders,
                                const std::vector<double>& rowValues);

// The own instrument on USB: the instrument's segment table is rebuilt (not while the program
// starts) and the next sweep uploads again.
void RebuildCalFileSegments();

} // namespace calibration
