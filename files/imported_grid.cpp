/*
 * Works out which sweep type a stream of frequencies stands for and switches the sweep to it.
 * GridTracker holds the running state between TrackGridPoint calls; the last two frequencies
 * suffice for each new difference, so the points must arrive in order and in one tracker.
 * DecideSweepType only reads the tracker and closes the still open segment on a copy.
 * ApplySweepTypeDecision then turns the result into a command.
 */
#include "files/imported_grid.h"

#include "core/prompt.h"
#include "display/frequency_axis.h"

#include <cmath>

namespace files {

void TrackGridPoint(GridTracker& g, double f) {
    if (g.n == 0) {
        g.SumLin = 0;
        g.SumLog = 0;
        g.LogError = false;
    }
    ++g.n;
    // A change of step needs three points. For 1, 10, 100 the steps are 9 and 90, which adds 81 to
    // SumLin, while both ratios are 10 and add 0 to SumLog.
    if (g.n > 2) {
        g.SumLin += (f - g.Prev) - (g.Prev - g.PrevPrev);
        if (g.Prev == 0 || g.PrevPrev == 0)
            g.LogError = true;
        else
            g.SumLog += f / g.Prev - g.Prev / g.PrevPrev;
    }
    if (g.n == 1) {
        g.SegIndex = 0;
        g.Prev = f;
    }
    if (g.SegPoints == 1) {
        g.Segments.resize(static_cast<size_t>(g.SegIndex) + 1);
        g.Segments[static_cast<size_t>(g.SegIndex)].First = g.Prev;
    }
    if (g.SegPoints > 1) {
        const double d = (f - g.Prev) - (g.Prev - g.PrevPrev);
        // Both limits must be exceeded to close a segment, so rounding in the file does not split
        // a run. With 1, 2, 3, 5, 7 the 5 closes the segment 1 to 3 with Count 3 and is itself the
        // first point of the next.
        if (std::fabs(d) > 2e-7 && std::fabs(d) > 1e-4 * std::fabs(f - g.Prev)) {
            GridSegment& s = g.Segments[static_cast<size_t>(g.SegIndex)];
            s.Last = g.Prev;
            s.Count = g.SegPoints;
            ++g.SegIndex;
            g.SegPoints = 0;
        }
    }
    ++g.SegPoints;
    g.PrevPrev = g.Prev;
    g.Prev = f;
}

SweepTypeDecision DecideSweepType(const GridTracker& g, bool listTypeKnown, int listType,
                                  int unitExp, double lastFreq) {
    SweepTypeDecision d;
    if (listTypeKnown && listType == 3) {
        d.Choice = SweepTypeChoice::List;
        const double factor = std::pow(10.0, 3 * unitExp);
        std::vector<GridSegment> segments = g.Segments;
        if (g.n > 0) {
            // A segment's entry and First are written when its second point arrives. A last point
            // that opened a segment has none yet and becomes a row of one point here.
            if (segments.size() <= static_cast<size_t>(g.SegIndex)) {
                segments.resize(static_cast<size_t>(g.SegIndex) + 1);
                segments.back().First = lastFreq;
            }
            GridSegment& open = segments[static_cast<size_t>(g.SegIndex)];
            open.Last = lastFreq;
            open.Count = g.SegPoints;
        }
        for (const GridSegment& s : segments)
            d.Rows.push_back({s.First * factor, s.Last * factor, s.Count, factor});
        return d;
    }
    if (listTypeKnown) return d;
    if (g.n == 0) {
        d.Choice = SweepTypeChoice::Linear;
        return d;
    }
    const double L = std::fabs(g.SumLin / g.n);
    const double G = std::fabs(g.SumLog / g.n);
    // 1, 10, 100 gives L = 81 / 3 = 27 and G = 0, so logarithmic. One or two points leave both
    // sums 0 and count as linear; so does a grid that fits neither test.
    if (L == 0 || L < 1e-6) {
        d.Choice = SweepTypeChoice::Linear;
    } else if (G < 1e-6) {
        d.Choice = SweepTypeChoice::Logarithmic;
        d.ZeroFrequencyMessage = g.LogError;
    } else {
        d.Choice = SweepTypeChoice::Linear;
    }
    return d;
}

void ApplyListTypeLine(bool listTypeKnown, int listType, SweepTypeCommands& commands) {
    if (!listTypeKnown) return;
    if (listType == 1) commands.linearsweepClick();
    if (listType == 2) commands.logarithmicsweepClick();
}

namespace {

// Keeps the data spaces while a detected type is applied, also when a command throws.
class KeepDataOnTypeChange {
public:
    KeepDataOnTypeChange() { display::frequencyAxis().ClearOnSweepTypeChange = false; }
    ~KeepDataOnTypeChange() { display::frequencyAxis().ClearOnSweepTypeChange = true; }
    KeepDataOnTypeChange(const KeepDataOnTypeChange&) = delete;
    KeepDataOnTypeChange& operator=(const KeepDataOnTypeChange&) = delete;
};

} // namespace

void ApplySweepTypeDecision(const SweepTypeDecision& d, SweepTypeCommands& commands) {
    KeepDataOnTypeChange keep;
    switch (d.Choice) {
    case SweepTypeChoice::None:
        break;
    case SweepTypeChoice::Linear:
        commands.linearsweepClick();
        break;
    case SweepTypeChoice::Logarithmic:
        if (d.ZeroFrequencyMessage) core::ShowMessage(kZeroFrequencyLogText);
        commands.logarithmicsweepClick();
        break;
    case SweepTypeChoice::List:
        engine::measurement().FListRanges = d.Rows;
        commands.listedsweepClick();
        break;
    }
}

} // namespace files
