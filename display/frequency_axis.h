#pragma once
// The frequency axis: the axis settings of the frequency axis dialog (divisions, logarithmic
// ticks, mouse-wheel increments), the reading and writing of its start, stop, centre and span
// fields, and the spike-free grid. Pure computations; the dialog is
// display/frequency_axis_dialog.h.

#include <string>
#include <string_view>

namespace core {
class CommonSettings;
} // namespace core

namespace display {

// The x divisions and logarithmic ticks the dialog sets are display::gridSettings().xDivs and
// LOGxDivs (display/grids.h).
struct FrequencyAxisSettings {
    double IncFC = 1e6; // mouse-wheel step of centre, start and stop, Hz
    double IncFS = 1e6; // mouse-wheel step of the span, Hz
    // A change of the sweep type clears every data space but the plot data spaces; off only
    // while a data-file import applies the type it detected.
    bool ClearOnSweepTypeChange = true;
};

FrequencyAxisSettings& frequencyAxis();

// Binds the mouse-wheel steps "IncFC=" and "IncFS=" of the common settings file to a.
void RegisterFrequencyAxisSettings(core::CommonSettings& c,
                                   FrequencyAxisSettings& a = frequencyAxis());

// The largest frequency a field may hold, Hz.
inline constexpr double kMaxAxisFrequency = 1e12;

enum class AxisEntry {
    Ok,
    Empty,
    NotANumber,
    TooLarge, // magnitude above kMaxAxisFrequency
    ZeroStop, // a stop of exactly 0
};

// Reads a frequency field holding a value in unit (0..3 = Hz, kHz, MHz, GHz); hz is set only
// for Ok. isStop refuses an exact 0.
AxisEntry ReadAxisEntry(std::string_view text, int unit, bool isStop, double& hz);

// The field text of a frequency in unit: hz / UnitFactor[unit] rounded at `decade` decades
// below its own (RoundAtDecade) in the general number text.
std::string AxisFieldText(double hz, int unit, int decade);

// The text of a field rescaled from one unit to another (value * 10^(3 * (from - to))); a
// text that is no number is returned unchanged.
std::string RescaleFieldText(std::string_view text, int fromUnit, int toUnit);

// The dependent texts of a frequency field change.
struct StartStopTexts {
    std::string Start, Stop;
};
struct CenterSpanTexts {
    std::string Center, Span;
};
// Start and stop from centre and span (Hz), in unit fUnit. The centre field's change rounds
// the start 9 decades below its own, every other case 12.
StartStopTexts StartStopFromCenterSpan(double centerHz, double spanHz, int fUnit,
                                       bool centreChanged);
// Centre and span from start and stop (Hz), in their units.
CenterSpanTexts CenterSpanFromStartStop(double startHz, double stopHz, int cUnit, int sUnit);

// The grid whose points avoid the spurious responses of the synthesizer: its points lie half
// way between multiples of base (DDS2Clock / 12), or of a decimal fraction of it for a fine
// grid.
struct SpikeFreeGrid {
    bool Valid = false;   // a grid could be computed (at least 2 points, ascending, base > 0)
    bool TooFine = false; // the spacing would be below 50 kHz: nothing is changed
    double OldSpacing = 0;
    double Spacing = 0;
    double Start = 0;
    double Stop = 0;
    long long Points = 0;
};
inline constexpr double kMinSpikeFreeSpacing = 50000; // Hz

SpikeFreeGrid ComputeSpikeFreeGrid(double fStart, double fStop, int nPoints, double base);

// The refusal of a grid too fine ("Grid spacing ...Hz too small for avoiding spikes!" ...).
std::string SpikeGridTooFineText(const SpikeFreeGrid& g);
// The question before the grid is changed.
std::string SpikeGridQuestionText(const SpikeFreeGrid& g, double oldStart, double oldStop,
                                  int oldPoints);
inline constexpr const char* kSpikeGridCaption = "IMPORTANT NOTICE!";

} // namespace display
