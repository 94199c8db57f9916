#pragma once
// Frequency lists: the segments of a listed sweep (sweep type 3) as the frequency-list editor
// holds them, their list files and the per-point frequencies they give.
//
// A segment is a row of four cell texts: start frequency, stop frequency, unit and number of
// points. Its points run evenly from start to stop, both included. Everything here works on
// cell texts and plain values; the editor window (files/frequency_list_editor.h) only moves
// texts between its grid and these functions and applies the result to the sweep.
//
// List files ("FList.csv" in the program folder, and any file the editor opens or saves) are
// text, one segment per line, lines ended by CR LF (CR, LF and CR LF are read). They come from
// outside: ParseFListText takes any bytes and never fails, and a row that does not make a
// segment is reported by BuildFListFreqs as the faulty row, with nothing taken over.

#include "engine/measurement_data.h"

#include <string>
#include <string_view>
#include <vector>

namespace files {

inline constexpr const char* kFListFileName = "FList.csv";
// The list files' dialogs.
inline constexpr const char* kFListFilter = "comma separated files (*.csv)|*.csv";
inline constexpr const char* kFListDefaultExt = "csv";

// The largest number of points a list may hold: the most any analyzer takes (a plug-in
// analyzer's limit); a list beyond it is refused before its points are made.
inline constexpr int kMaxFListPoints = 1048576;

// The four cell texts of a grid row.
struct FListRow {
    std::string Start, Stop, Unit, Points;
    bool operator==(const FListRow&) const = default;
};
using FListRows = std::vector<FListRow>;

// The rows of a list file's text, line k in row k. On every line the fields are parted by a
// comma or by a run of blanks and TABs; blanks and TABs around a comma belong to it, and two
// commas in a row hold an empty field (so a line reads like the plain comma-separated line
// with blanks or TABs in place of the commas or after them, and every line the writer makes
// reads back as written). The first four fields fill start, stop, unit and points, further
// fields are ignored, missing ones stay empty. A final line end adds no row.
FListRows ParseFListText(std::string_view text);

// The text of a list file: row 0 always, then the following rows as long as their start cell
// is not empty; each line the four cell texts joined by "," and ended by CR LF. No rows give
// the line of an empty row, ",,," + CR LF.
std::string FListText(const FListRows& rows);

// Checks one row. It makes a segment when the start cell is neither empty nor a single blank,
// start and stop are finite numbers, points is a whole number from 1 to kMaxFListPoints and the
// unit is empty (Hz), "Hz", "kHz", "MHz" or "GHz" in any letter case. entry gets start and
// stop in hertz (worked out in extended precision), the points and the unit's factor.
bool ParseFListRow(const FListRow& row, engine::TFListRange& entry);

// Appends the points of a segment: point k of n is Start + (Stop - Start) * k / (n - 1),
// worked out in extended precision; a one-point segment is its start.
void AppendFListPoints(const engine::TFListRange& entry, std::vector<double>& freqs);

// The list that rows give.
struct FListBuild {
    // 0 when the list is valid; else the number (from 1) of the first faulty row, and the
    // other fields are empty.
    int FaultyRow = 0;
    engine::TAFList Ranges;    // one entry per valid row, in order
    std::vector<double> Freqs; // every point of every segment, hertz
    // The index in Freqs of the last point of every segment but the last.
    std::vector<int> Borders;
};

// Checks rows 1, 2, ... until one does not make a segment. When that row's start cell is
// empty, the list ends there and the rows above are the list (also when that is no row at
// all); the rows below are not looked at. Otherwise that row is faulty. A row whose points
// would take the list beyond kMaxFListPoints is faulty too.
FListBuild BuildFListFreqs(const FListRows& rows);

// "Input error in Line " + row + "!".
std::string FListErrorText(int row);

// Whether a list's points differ from the sweep's: another count, or a point that lies 0.1 Hz
// or more from its counterpart.
bool FListChanged(const std::vector<double>& listFreqs, const std::vector<double>& sweepFreqs);

// The cell texts that show a segment: start and stop in the segment's unit in the general
// number text, the unit's name and the points. A unit factor that is not 1, 1e3, 1e6 or 1e9
// (to the nearest power of ten) shows the segment in hertz with an empty unit cell.
FListRow FListRowOf(const engine::TFListRange& entry);

// The row that stands for a linear sweep: start and stop in megahertz, "MHz" and the points.
FListRow SweepRangeRow(double fStart, double fStop, int nPoints);

// The list's per-point frequencies as the editor last built them from a valid list (empty
// after a faulty one).
struct FrequencyListState {
    std::vector<double> FListFreqs;
};

FrequencyListState& frequencyList();

} // namespace files
