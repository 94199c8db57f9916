/*
 * Converts between frequencies in Hz and the texts of the axis fields, and computes a sweep grid
 * shifted to half multiples of a clock-derived base. Field texts are parsed and checked by
 * ReadAxisEntry and written by AxisFieldText, with the unit number selecting the factor in both
 * directions. Apart from the settings object behind frequencyAxis(), the functions work from their
 * arguments alone and report refusals through their results.
 */
#include "display/frequency_axis.h"

#include "core/common_settings.h"
#include "core/number_format.h"
#include "core/readout_texts.h"
#include "core/rounding.h"

#include <algorithm>
#include <cmath>

namespace display {

namespace {

double Factor(int unit) {
    return core::UnitFactor[static_cast<size_t>(std::clamp(unit, 0, 3))];
}

// An empty text counts as blank too, since all_of is true for an empty range.
bool Blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string Eng4(double hz) {
    return core::EngText(core::SplitEngPrefix(hz), 4);
}

} // namespace

FrequencyAxisSettings& frequencyAxis() {
    static FrequencyAxisSettings s;
    return s;
}

void RegisterFrequencyAxisSettings(core::CommonSettings& c, FrequencyAxisSettings& a) {
    c.Bind("IncFC=", core::RealSetting(a.IncFC));
    c.Bind("IncFS=", core::RealSetting(a.IncFS));
}

AxisEntry ReadAxisEntry(std::string_view text, int unit, bool isStop, double& hz) {
    if (Blank(text)) return AxisEntry::Empty;
    double v = 0;
    if (!core::TryStrToFloat(text, v) || std::isnan(v)) return AxisEntry::NotANumber;
    const double f = v * Factor(unit);
    // The limit applies to the value in Hz: "2000" with unit 3 is 2e12 and too large. Written as a
    // negated <=, the test refuses infinity as well, while negative values within the limit pass.
    // hz is written only after the last check, so a refused text leaves the caller's value alone.
    if (!(std::fabs(f) <= kMaxAxisFrequency)) return AxisEntry::TooLarge;
    if (isStop && v == 0) return AxisEntry::ZeroStop;
    hz = f;
    return AxisEntry::Ok;
}

std::string AxisFieldText(double hz, int unit, int decade) {
    return core::FloatToStr(core::RoundAtDecade(decade, hz / Factor(unit)));
}

std::string RescaleFieldText(std::string_view text, int fromUnit, int toUnit) {
    double v = 0;
    if (Blank(text) || !core::TryStrToFloat(text, v) || !std::isfinite(v)) return std::string(text);
    // From unit 2 to unit 3 the factor is 10^-3, so "1500" becomes 1.5.
    return core::FloatToStr(
        v * core::Pow10(3 * (std::clamp(fromUnit, 0, 3) - std::clamp(toUnit, 0, 3))));
}

StartStopTexts StartStopFromCenterSpan(double centerHz, double spanHz, int fUnit,
                                       bool centreChanged) {
    return {AxisFieldText(centerHz - spanHz / 2, fUnit, centreChanged ? -9 : -12),
            AxisFieldText(centerHz + spanHz / 2, fUnit, -12)};
}

CenterSpanTexts CenterSpanFromStartStop(double startHz, double stopHz, int cUnit, int sUnit) {
    return {AxisFieldText((startHz + stopHz) / 2, cUnit, -12),
            AxisFieldText(stopHz - startHz, sUnit, -12)};
}

SpikeFreeGrid ComputeSpikeFreeGrid(double fStart, double fStop, int nPoints, double base) {
    SpikeFreeGrid g;
    // A descending grid would make the refinement below run for ever; it is left as it is,
    // as is a grid without a clock to refer to.
    if (nPoints < 2 || !(fStop > fStart) || !(base > 0) || !std::isfinite(base) ||
        !std::isfinite(fStart) || !std::isfinite(fStop))
        return g;
    g.OldSpacing = (fStop - fStart) / (nPoints - 1);
    double r = g.OldSpacing / base;
    if (r <= 0.5) {
        // Scales r by tens into the range above 0.5 up to 5, with m holding the matching power of
        // ten, then rounds it up to 1, 2 or 5. With base 12 MHz and a spacing of 1 MHz, r goes
        // from 0.083 to 0.83, m is 0.1, q is 1 and the new spacing is 1.2 MHz.
        double m = 1;
        while (r <= 0.5) {
            r = 10 * r;
            m = 0.1 * m;
        }
        const double q = r <= 1 ? 1 : r <= 2 ? 2 : 5;
        g.Spacing = q * m * base;
        if (g.Spacing < kMinSpikeFreeSpacing) {
            g.TooFine = true;
            return g;
        }
        // Half a spacing below the nearest multiple: for a start of 10 MHz and a spacing of 1.2
        // MHz, 8 * 1.2 - 0.6 = 9 MHz. The two corrections below lift a negative start by one
        // spacing and keep the start less than one spacing under the old one.
        double start =
            static_cast<double>(core::Round(fStart / g.Spacing)) * g.Spacing - g.Spacing / 2;
        if (start < 0) start += g.Spacing;
        if (fStart - start >= g.Spacing) start += g.Spacing;
        g.Start = start;
    } else {
        // The spacing is a whole multiple of base, at least 1 since r is above 0.5. Starting at a
        // half multiple therefore keeps the later points on half multiples too.
        g.Spacing = static_cast<double>(core::Round(r)) * base;
        double k = static_cast<double>(core::Round(fStart / base)) - 0.5;
        if (k < 0) k += 1;
        g.Start = k * base;
    }
    // The stop is recomputed from the rounded count and can lie on either side of the old one.
    // From 9 MHz in steps of 1.2 MHz towards 20 MHz there are 9 + 1 = 10 points, ending at 19.8
    // MHz.
    g.Points = core::Round((fStop - g.Start) / g.Spacing) + 1;
    g.Stop = static_cast<double>(g.Points - 1) * g.Spacing + g.Start;
    g.Valid = true;
    return g;
}

std::string SpikeGridTooFineText(const SpikeFreeGrid& g) {
    return "Grid spacing " + Eng4(g.OldSpacing) + "Hz too small for avoiding spikes!" + "\r" +
           "Must be >= 50kHz!";
}

std::string SpikeGridQuestionText(const SpikeFreeGrid& g, double oldStart, double oldStop,
                                  int oldPoints) {
    return "Grid spacing will be changed from " + Eng4(g.OldSpacing) + "Hz to " + Eng4(g.Spacing) +
           "Hz" + "\r\n" + "Number of points will be changed from " + std::to_string(oldPoints) +
           " to " + std::to_string(g.Points) + "\r\n" + "Start will be changed from " +
           Eng4(oldStart) + "Hz to " + Eng4(g.Start) + "Hz" + "\r\n" +
           "Stop will be changed from " + Eng4(oldStop) + "Hz to " + Eng4(g.Stop) + "Hz" + "\r\n";
}

} // namespace display
