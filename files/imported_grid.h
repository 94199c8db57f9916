#pragma once
// The frequency grid of an imported file becomes the sweep's grid: imports into a data space do
// not interpolate. The plan:
//   1. track: the importer hands every frequency it reads, in file order and in the file's
//      unit, to TrackGridPoint (the tracker sums the changes of step and of ratio and cuts the
//      frequencies into segments of one constant step);
//   2. decide: after reading, DecideSweepType follows the file's list-type line or classifies
//      the frequencies as a linear or a logarithmic grid; a list file gives the rows of the
//      frequency-list editor;
//   3. apply: ApplySweepTypeDecision runs the main window's sweep-type commands without letting
//      the type change clear the data spaces.
// Steps 1 and 2 are pure; step 3 works through the SweepTypeCommands the main window provides.

#include "engine/measurement_data.h"

#include <string>
#include <vector>

namespace files {

// One run of points with one constant step, in the file's unit.
struct GridSegment {
    double First = 0;
    double Last = 0;
    int Count = 0;
};

// The tracker's state; a new import starts from the default state.
struct GridTracker {
    int n = 0;             // frequencies tracked so far
    double SumLin = 0;     // sum of the second differences
    double SumLog = 0;     // sum of the differences of successive ratios
    bool LogError = false; // a ratio had a zero divisor
    double Prev = 0, PrevPrev = 0;
    std::vector<GridSegment> Segments;
    int SegIndex = 0;  // the open segment
    int SegPoints = 0; // points of the open segment so far
};

// Tracks one frequency (file unit).
void TrackGridPoint(GridTracker& g, double freq);

// What a grid is taken over as.
enum class SweepTypeChoice {
    None,        // a list-type line named linear or logarithmic: applied before reading
    Linear,      // linearsweepClick
    Logarithmic, // logarithmicsweepClick
    List,        // the rows replace the editor's list, then listedsweepClick
};

struct SweepTypeDecision {
    SweepTypeChoice Choice = SweepTypeChoice::None;
    // A zero frequency in a grid classified as logarithmic: the message goes first.
    bool ZeroFrequencyMessage = false;
    engine::TAFList Rows; // List: one row per segment
};

// The sweep-type decision after reading. listType 1 Lin, 2 Log, 3 List; listTypeKnown: a
// "! ListType=" line named it; unitExp 0..3 the file's unit; lastFreq the last record's
// frequency as written. A classification needs a tracked frequency (no frequency: linear).
SweepTypeDecision DecideSweepType(const GridTracker& g, bool listTypeKnown, int listType,
                                  int unitExp, double lastFreq);

inline constexpr const char* kZeroFrequencyLogText =
    "Error: Zero frequency in logarithmic grid detected!\r"
    "Frequency grid will be invalid.\r"
    "Manually remove zero frequency point from file before reading.";

// The main window's sweep-type commands (TFormMain implements them).
class SweepTypeCommands {
public:
    virtual ~SweepTypeCommands() = default;
    virtual void linearsweepClick() = 0;
    virtual void logarithmicsweepClick() = 0;
    virtual void listedsweepClick() = 0;
};

// The type a list-type line names, applied before the data are placed: 1 linear, 2
// logarithmic; a change of type clears the data spaces other than the plot data spaces.
// Nothing for a list file (handled by the decision) or a file without the line.
void ApplyListTypeLine(bool listTypeKnown, int listType, SweepTypeCommands& commands);

// Applies a decision: the zero-frequency message, the list rows (engine::measurement()'s
// FListRanges) and the command, with the data spaces kept (frequencyAxis()'s
// ClearOnSweepTypeChange is off meanwhile).
void ApplySweepTypeDecision(const SweepTypeDecision& d, SweepTypeCommands& commands);

} // namespace files
