#pragma once
// The master calibration: a calibration made once over a wide, dense grid and kept in a file
// of its own. Its raw standard measurements (CalibrationData::MasterCalFreq and the Master*
// arrays of calibration/cal_data.h) are mapped onto the current grid whenever the grid
// changes, into the master slots 1 and 3; the error terms are then solved on the new grid,
// never interpolated themselves. A current calibration of the same term group takes
// precedence over the master one (the schemes and term sources of calibration/cal_data.h).
//
// Plan of the mapping: find for every grid frequency its master interval (MasterCalIntervals),
// then interpolate each of the twelve master arrays over those intervals (MapMasterArray).
// Both steps work on plain data, so the benchmark and the tests call the same steps as
// ApplyMasterCal.
//
// The grid proposal (ProposeMasterCalGrid) cuts a range into segments of a listed sweep that
// never cross a row of the clock-multiplier table.

#include "calibration/cal_data.h"
#include "core/complex.h"

#include <span>
#include <string>
#include <vector>

namespace calibration {

// ---- mapping -------------------------------------------------------------------------------

// For every grid frequency f the upper index k of the master interval it is interpolated in:
// the first master index with a frequency >= f, or M - 1 when there is none, and at least 1.
// A point below the first or above the last master frequency thus lies on the first or the
// last segment. An ascending master grid is searched by bisection (and from the previous
// point's interval while the grid ascends too); any other one point by point from the start,
// with the same result. Needs M >= 2.
std::vector<int> MasterCalIntervals(std::span<const double> masterFreq,
                                    std::span<const double> grid);

// out[p] := the straight line through (masterFreq[k-1], values[k-1]) and (masterFreq[k],
// values[k]) at grid[p], real and imaginary parts alike, with k = intervals[p]. A grid
// frequency equal to one of the two master frequencies takes that master value unchanged; an
// interval of zero width gives the lower value. out must hold grid.size() values and values
// masterFreq.size().
void MapMasterArray(std::span<const double> masterFreq, std::span<const core::TComplex> values,
                    std::span<const double> grid, std::span<const int> intervals,
                    std::span<core::TComplex> out);

// The shared calibration and the sweep:

// Copies the current calibration of both paths (all standards, whatever the bits) and the
// current grid into the master calibration; only the low 16 bits of CalMeasured and CalActive
// are kept (a master calibration has no low-loss capacitor standards).
void StoreMasterCalibration();

// The file a master calibration name stands for: an absolute name as it is, any other name
// in the program folder.
std::string MasterCalPath(const std::string& name);

// Reads the master calibration file (MasterCalPath of MasterCalFileName of the settings
// session) and stores it as the master calibration. The reading replaces the current
// calibration, point count and grid (the mode's own calibration file is read afterwards).
// A file that does not open leaves no master calibration (MasterCalFreq empty), without a
// message; a file of another analyzer is refused by the reader with its message.
void LoadMasterCalibration();

// Maps the master calibration onto the current grid into the slots 1 and 3, takes over its
// bits and solves the error terms of both slots on the new grid; MasterCalLoaded := True.
// Nothing happens without a master calibration. A master calibration of one frequency is
// refused with a message and withdrawn (MasterCalFreq emptied).
void ApplyMasterCal();

// True when a master calibration exists (MasterCalFreq not empty): callers map it after
// every change of the grid or the point count.
bool MasterCalExists();

// ---- grid proposal -------------------------------------------------------------------------

struct MasterGridSegment {
    double Start = 0; // hertz
    double Stop = 0;
    int Points = 0;
    bool operator==(const MasterGridSegment&) const = default;
};

// The segments proposed for a master calibration from fStart to fStop with about nPoints
// points (at most 8000 are taken for the spacing), given the first column of the
// clock-multiplier table (rising frequency ratios) and the DDS 1 clock:
// - nothing when fStop <= 200 kHz;
// - a start below 200 kHz (30 kHz at least) gets a segment up to 196 kHz with 4 kHz spacing
//   (and 3 points at least); the next segment starts at 200 kHz;
// - then each segment runs from its start to 1 Hz below the next table row's frequency
//   (ratio x clock) or to fStop, with (stop - start) / spacing points, 3 at least. Rows are
//   passed in order and never revisited. Beyond the table's last row (or without a table) the
//   segment runs to fStop.
std::vector<MasterGridSegment> ProposeMasterCalGrid(double fStart, double fStop, int nPoints,
                                                    std::span<const double> tableRatios,
                                                    double dds1Clock);

// The notice shown before the proposal: start, stop, the approximate number of points and the
// grid spacing, each frequency in engineering notation with 4 digits.
std::string MasterCalGridNotice(double fStart, double fStop, int nPoints);

} // namespace calibration
