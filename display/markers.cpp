/*
 * Keeps the program's marker settings and converts positions between point indexes, frequencies,
 * axis fractions, pixel columns, seconds and angles. The settings half moves the marker state to
 * and from the common settings file, refusing kind codes, slot numbers and positions that are out
 * of range. The conversion half works on a SweepAxis: CurrentSweepAxis gathers one from the
 * measurement, zoom and window state, and the overloads without an axis build a fresh one per
 * call. The conversions from a frequency to an index share RangeToPoint, which clamps to the range
 * ends before it looks at the sweep type. SetDiagramWidth has to be called before pixel columns
 * mean anything.
 */
#include "display/markers.h"

#include "core/common_settings.h"
#include "core/complex.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/rounding.h"
#include "core/settings_file.h"
#include "display/zoom_state.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace display {

// Must be kept in step with the kMarker constants in the header: a kind missing here is refused by
// ReadMarkerKeys, which then frees its slot. The codes have gaps, so a range test would not do; 1
// and 101, for example, are no kinds.
bool IsMarkerKind(int code) {
    switch (code) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 100:
    case 102:
    case 103:
    case 200:
    case 202:
    case 203:
    case 204:
    case 221:
    case 222:
    case 223:
        return true;
    default:
        return false;
    }
}

bool IsUserPlacedMarkerKind(int code) {
    return code == kMarkerNormal || code == kMarkerDelta || code == kMarkerTime ||
           code == kMarkerTimeDelta || code == kMarkerRadar || code == kMarkerRadarDelta;
}

// The one instance is built on the first call, so it exists even when another static initializer
// asks for it.
MarkerState& markers() {
    static MarkerState s;
    return s;
}

// ---- Settings keys ----------------------------------------------------------------------------

namespace {

// The closing "=" belongs to the key: without it "IsMarker1" would also be the start of
// "IsMarker12=".
std::string Indexed(const char* base, int m) {
    return std::string(base) + std::to_string(m) + "=";
}

// A reference slot number as read: 0..12, anything else is not taken.
void ReadSlotNumber(core::SettingsReader& r, const char* key, int& slot) {
    int v = 0;
    if (core::ReadKeyInteger(r, key, v) && v >= 0 && v <= kMarkerCount) slot = v;
}

// Only 1 sets the flag; another number clears it, and a key that cannot be read leaves it as it
// was.
void ReadFlag(core::SettingsReader& r, const std::string& key, bool& flag) {
    int v = 0;
    if (core::ReadKeyInteger(r, key, v)) flag = v == 1;
}

} // namespace

// The first and last keys written here are the ones RegisterMarkerSettings names as the ends of
// the block, so a new key belongs between them.
void WriteMarkerKeys(core::SettingsWriter& w, const MarkerState& s) {
    w.plainReal("MarkerBWLevel=", s.MarkerBWLevel);
    w.text("MarkerBWLevelStr=", s.MarkerBWLevelStr);
    w.plainReal("MarkerBNLevel=", s.MarkerBNLevel);
    w.text("MarkerBNLevelStr=", s.MarkerBNLevelStr);
    w.plainReal("MarkerDownLLevel=", s.MarkerDownLLevel);
    w.plainReal("MarkerDownRLevel=", s.MarkerDownRLevel);
    w.plainReal("MarkerUpLLevel=", s.MarkerUpLLevel);
    w.plainReal("MarkerUpRLevel=", s.MarkerUpRLevel);
    w.plainReal("MarkerAbsLevel=", s.MarkerAbsLevel);
    for (int m = 1; m <= kMarkerCount; ++m) {
        w.boolean(Indexed("IsMarker", m), s.MarkerActive[m]);
        w.integer(Indexed("MarkerType", m), s.MarkerType[m]);
        w.scientific(Indexed("fMarker", m), s.MarkerPos[m]);
        w.scientific(Indexed("pMarker", m), s.MarkerRelX[m]);
    }
    w.integer("RefMarker=", s.RefMarker);
    w.integer("TRefMarker=", s.TRefMarker);
    w.integer("PhiRefMarker=", s.PhiRefMarker);
    w.boolean("IsRefMarker=", s.IsRefMarker);
    w.boolean("IsRefPhiMarker=", s.IsRefPhiMarker);
    w.integer("MarkerDPI=", s.MarkerDPI);
}

void ReadMarkerKeys(core::SettingsReader& r, MarkerState& s) {
    core::ReadKeyFloat(r, "MarkerBWLevel=", s.MarkerBWLevel);
    core::ReadKeyString(r, "MarkerBWLevelStr=", s.MarkerBWLevelStr);
    core::ReadKeyFloat(r, "MarkerBNLevel=", s.MarkerBNLevel);
    core::ReadKeyString(r, "MarkerBNLevelStr=", s.MarkerBNLevelStr);
    core::ReadKeyFloat(r, "MarkerDownLLevel=", s.MarkerDownLLevel);
    core::ReadKeyFloat(r, "MarkerDownRLevel=", s.MarkerDownRLevel);
    core::ReadKeyFloat(r, "MarkerUpLLevel=", s.MarkerUpLLevel);
    core::ReadKeyFloat(r, "MarkerUpRLevel=", s.MarkerUpRLevel);
    core::ReadKeyFloat(r, "MarkerAbsLevel=", s.MarkerAbsLevel);
    for (int m = 1; m <= kMarkerCount; ++m) {
        ReadFlag(r, Indexed("IsMarker", m), s.MarkerActive[m]);
        // The type is checked after the IsMarker flag is read, so that an unknown code has the
        // last word. With IsMarker3=1 and MarkerType3=1, slot 3 ends up inactive and keeps its
        // previous type.
        int type = 0;
        if (core::ReadKeyInteger(r, Indexed("MarkerType", m), type)) {
            if (IsMarkerKind(type))
                s.MarkerType[m] = type;
            else
                s.MarkerActive[m] = false; // a kind this program does not know stays free
        }
        // A NaN or infinite position is dropped and the slot keeps its old one, so later
        // arithmetic on the axis does not inherit it.
        double x = 0;
        if (core::ReadKeyFloat(r, Indexed("fMarker", m), x) && std::isfinite(x)) s.MarkerPos[m] = x;
        if (core::ReadKeyFloat(r, Indexed("pMarker", m), x) && std::isfinite(x))
            s.MarkerRelX[m] = x;
    }
    ReadSlotNumber(r, "RefMarker=", s.RefMarker);
    ReadSlotNumber(r, "TRefMarker=", s.TRefMarker);
    ReadSlotNumber(r, "PhiRefMarker=", s.PhiRefMarker);
    ReadFlag(r, "IsRefMarker=", s.IsRefMarker);
    ReadFlag(r, "IsRefPhiMarker=", s.IsRefPhiMarker);
    int dpi = 0;
    if (core::ReadKeyInteger(r, "MarkerDPI=", dpi) && dpi >= 0) s.MarkerDPI = dpi;
}

// The bound functions hold s by reference and run later, so s must outlive c.
void RegisterMarkerSettings(core::CommonSettings& c, MarkerState& s) {
    c.BindBlock("MarkerBWLevel=", "MarkerDPI=",
                {[&s](core::SettingsReader& r) { ReadMarkerKeys(r, s); },
                 [&s](core::SettingsWriter& w) { WriteMarkerKeys(w, s); }});
    for (const auto& entry : {std::pair<const char*, int*>{"MaxChar=", &s.MaxChar},
                              {"MinChar=", &s.MinChar},
                              {"LeftChar=", &s.LeftChar},
                              {"RightChar=", &s.RightChar}}) {
        // The list of pairs is gone once the loop ends; the lambdas therefore capture a copy of
        // the pointer into s, not the entry.
        int* code = entry.second;
        c.Bind(entry.first,
               {[code](const std::string& text) {
                    // Starts from the present code, so a parse that leaves n alone changes
                    // nothing. The mask then brings the number into 0..255: 283 becomes 27, and -1
                    // becomes 255.
                    int n = *code;
                    core::ParseKeyInteger(text, n);
                    *code = n & 0xFF;
                },
                [code]() -> core::SettingValue { return static_cast<long long>(*code); }});
    }
}

// ---- Conversions ------------------------------------------------------------------------------

namespace {

int DiagramWidth = 0;

// The floor of 1 Hz keeps a start frequency of zero from giving minus infinity; everything up to 1
// Hz maps to 0.
double Log10AtLeast1(double f) {
    return std::log10(std::max(1.0, f));
}

// Bisection over freq[lo..hi] (ascending): the index of f, or of the next higher point when
// f lies between two points.
int Bisect(std::span<const double> freq, int lo, int hi, double f) {
    // Keeps freq[lo] <= f < freq[hi], provided the caller has ruled out values outside the range.
    // Over 10, 20, 30, 40 a search for 20 ends with lo = 1, hi = 2 and returns 1, while 25 ends
    // with the same pair and returns 2. Among equal frequencies the last one is found.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (f >= freq[static_cast<size_t>(mid)])
            lo = mid;
        else
            hi = mid;
    }
    return f == freq[static_cast<size_t>(lo)] ? lo : hi;
}

// Frequency to fractional index over an ascending range F0..F1 of last + 1 points, as the
// sweep type says; listed sweeps bisect freq[first..first + last].
double RangeToPoint(int sweepType, double f, double F0, double F1, int last,
                    std::span<const double> freq, int first) {
    // The order of these tests matters: past them F0 < f < F1 holds, so the linear case cannot
    // divide by zero and the bisection starts from a valid bracket. Linear example: 1250 in
    // 1000..2000 with last = 100 gives 25.
    if (last < 0) return 0;
    if (f <= F0 || F0 == F1) return 0;
    if (f >= F1) return last;
    switch (sweepType) {
    case 1:
        return (f - F0) / (F1 - F0) * last;
    case 2: {
        // With F0 = 100, F1 = 10000 and last = 200, f = 1000 gives (3 - 2) / (4 - 2) * 200 = 100.
        // The logarithms are equal when both ends lie at or below 1 Hz, which would otherwise
        // divide by zero.
        const double a = Log10AtLeast1(F0), b = Log10AtLeast1(F1);
        if (a == b) return 0;
        return (Log10AtLeast1(f) - a) / (b - a) * last;
    }
    case 3: {
        // The slice is cut at the end of freq, and the result counts from first, not from the
        // start of the list.
        const int hi = std::min(first + last, static_cast<int>(freq.size()) - 1);
        if (first < 0 || hi < first) return 0;
        return Bisect(freq, first, hi, f) - first;
    }
    default:
        return 0;
    }
}

// Takes a displayed frequency into the scale of the Freq array; FractionToFrequency applies the
// inverse for listed sweeps.
double BrixMapped(const SweepAxis& a, double f) {
    return a.Brix ? f * a.fScale + a.fOffset : f;
}

} // namespace

void SetDiagramWidth(int w) {
    DiagramWidth = w;
}

// The numbers are copied, but Freq is a view into the measurement's own array, so an axis must not
// be kept across a change of that array's size.
SweepAxis CurrentSweepAxis() {
    const engine::MeasurementData& m = engine::measurement();
    const core::InstrumentSettings& s = core::instrumentSettings();
    SweepAxis a;
    a.NPoints = m.NPoints;
    // A negative NPoints counts as zero, and a shorter array shortens the view; Freq can thus hold
    // fewer than NPoints entries, which PointToFrequency checks for.
    a.Freq = std::span<const double>(m.Freq.data(),
                                     std::min<size_t>(m.Freq.size(), std::max(0, m.NPoints)));
    a.SweepType = m.SweepType;
    a.FStart = m.FStart;
    a.FStop = m.FStop;
    a.Brix = s.InstrumentKind == -1;
    a.fScale = m.fScale;
    a.fOffset = m.fOffset;
    a.DispFStart = engine::sweepGrid().DispFStart;
    a.DispFStop = engine::sweepGrid().DispFStop;
    a.ZoomFirstPoint = zoom().ZoomFirstPoint;
    a.NPointsDisplay = m.NPointsDisplay;
    a.InZoom = core::mainWindow().InZoom;
    a.Width = DiagramWidth;
    a.USBControl = s.ControlMode == 2;
    a.MsPerPoint = m.MsPerPoint;
    a.TimerPeriodMs = m.TimerPeriodMs;
    return a;
}

double PointToFrequency(const SweepAxis& a, double x) {
    const int N = a.NPoints;
    double F0 = a.FStart, F1 = a.FStop;
    // The measured end points take precedence over FStart and FStop, but only when the array
    // covers all N points.
    if (!a.Brix && N >= 1 && static_cast<int>(a.Freq.size()) >= N) {
        F0 = a.Freq[0];
        F1 = a.Freq[static_cast<size_t>(N - 1)];
    }
    // Tested before the lower end, so a sweep of one point returns F1 for x = 0.
    if (x >= N - 1) return F1;
    if (x <= 0) return F0;
    if (F0 == F1 && a.SweepType != 3) return F0;
    const double steps = std::max(1, N - 1);
    switch (a.SweepType) {
    case 1:
        return F0 + (F1 - F0) * x / steps;
    case 2: {
        const double lo = Log10AtLeast1(F0), hi = Log10AtLeast1(F1);
        return std::pow(10.0, lo + (hi - lo) * x / steps);
    }
    case 3: {
        // A listed sweep has nothing between its points, so the nearest one is taken; in the
        // default rounding mode halves go to the even index, 2.5 to 2 and 3.5 to 4.
        const auto i = static_cast<size_t>(std::nearbyint(x));
        return i < a.Freq.size() ? a.Freq[i] : F1;
    }
    default:
        return F0;
    }
}

// The range ends come from Freq itself, not from FStart and FStop. For a listed sweep a frequency
// between two points gives the higher one, whereas PointToFrequency rounds a fractional index to
// the nearest.
double FrequencyToPoint(const SweepAxis& a, double f) {
    if (a.Freq.empty()) return 0;
    f = BrixMapped(a, f);
    const int last = static_cast<int>(a.Freq.size()) - 1;
    return RangeToPoint(a.SweepType, f, a.Freq.front(), a.Freq.back(), last, a.Freq, 0);
}

// The index counts from the first shown point: with ZoomFirstPoint = 20 and NPointsDisplay = 11,
// DispFStart gives 0 and DispFStop gives 10.
double FrequencyToDisplayPoint(const SweepAxis& a, double f) {
    return RangeToPoint(a.SweepType, BrixMapped(a, f), BrixMapped(a, a.DispFStart),
                        BrixMapped(a, a.DispFStop), a.NPointsDisplay - 1, a.Freq, a.ZoomFirstPoint);
}

// Only f is mapped for Brix; plotFreqs must already be in the mapped scale, and ascending.
double FrequencyToPlotPoint(const SweepAxis& a, std::span<const double> plotFreqs, double f) {
    if (plotFreqs.empty()) return -1;
    const int last = static_cast<int>(plotFreqs.size()) - 1;
    return RangeToPoint(a.SweepType, BrixMapped(a, f), plotFreqs.front(), plotFreqs.back(), last,
                        plotFreqs, 0);
}

double FractionToFrequency(const SweepAxis& a, double x) {
    const double D0 = a.DispFStart, D1 = a.DispFStop;
    if (x >= 1) return D1;
    if (x <= 0) return D0;
    if (D0 == D1 && a.SweepType != 3) return D0;
    switch (a.SweepType) {
    case 1:
        return D0 + (D1 - D0) * x;
    case 2: {
        const double lo = Log10AtLeast1(D0), hi = Log10AtLeast1(D1);
        return std::pow(10.0, lo + (hi - lo) * x);
    }
    case 3: {
        if (a.Freq.empty()) return D0;
        // With ZoomFirstPoint = 20 and NPointsDisplay = 11, x = 0.52 rounds 5.2 to 5 and reads
        // point 25. The limits on both sides keep the index inside Freq.
        const int i = std::min(static_cast<int>(std::nearbyint((a.NPointsDisplay - 1) * x)) +
                                   a.ZoomFirstPoint,
                               static_cast<int>(a.Freq.size()) - 1);
        double r = a.Freq[static_cast<size_t>(std::max(0, i))];
        // Undoes BrixMapped, as the shown axis is in unmapped units: with scale 2 and offset 10,
        // 100 is stored as 210 and comes back as 100. A zero scale has no inverse, so the stored
        // value is returned.
        if (a.Brix && a.fScale != 0) r = (r - a.fOffset) / a.fScale;
        return r;
    }
    default:
        return D0;
    }
}

double FrequencyToFraction(const SweepAxis& a, double f) {
    const double D0 = a.DispFStart, D1 = a.DispFStop;
    // A zero span divides by zero; the infinity or NaN that results becomes fraction 0, and finite
    // values are held to 0..1.
    auto limited = [](double v) {
        return std::isfinite(v) ? std::min(1.0, std::max(0.0, v)) : 0.0;
    };
    switch (a.SweepType) {
    case 1:
        return limited((f - D0) / (D1 - D0));
    case 2:
        if (f == 0) return 0;
        return limited(std::log(f / D0) / std::log(D1 / D0));
    case 3: {
        const int first = std::max(0, a.ZoomFirstPoint);
        const int end = std::min(first + a.NPointsDisplay, static_cast<int>(a.Freq.size()));
        if (end <= first) return 0;
        // Picks the shown point closest to f; the strict comparison leaves a tie with the lower
        // index.
        int best = first;
        for (int i = first + 1; i < end; ++i)
            if (std::abs(a.Freq[static_cast<size_t>(i)] - f) <
                std::abs(a.Freq[static_cast<size_t>(best)] - f))
                best = i;
        return static_cast<double>(best - first) / std::max(a.NPointsDisplay - 1, 1);
    }
    default:
        return 0;
    }
}

// The result is not limited to the diagram: a frequency outside the shown span gives a column
// below 0 or beyond Width - 1. With Width = 501 and a linear span of 1000..2000, 1250 falls on
// column 125. Listed sweeps get -1, no column.
int FrequencyToPixelX(const SweepAxis& a, double f) {
    const double D0 = a.DispFStart, D1 = a.DispFStop;
    switch (a.SweepType) {
    case 1:
        return core::SafeRound((f - D0) / (D1 - D0) * (a.Width - 1));
    case 2:
        if (f == 0) return 0;
        return core::SafeRound(std::log(f / D0) / std::log(D1 / D0) * (a.Width - 1));
    case 3:
        return -1;
    default:
        return 0;
    }
}

double PointToSeconds(const SweepAxis& a, double x) {
    return x * (a.USBControl ? a.MsPerPoint : a.TimerPeriodMs) * 0.001;
}

// The parts are swapped on purpose: with dy as the real part the angle starts at the top and grows
// clockwise. An offset of (1, 0) gives 90, and (-1, 0) gives -90, shifted to 270. The last test is
// needed because a tiny negative angle plus 360 can round to exactly 360.
double PixelAngle(int dx, int dy) {
    double deg = core::CArgDeg(core::TComplex{static_cast<double>(dy), static_cast<double>(dx)});
    if (deg < 0) deg += 360.0;
    return deg >= 360.0 ? deg - 360.0 : deg;
}

double AngleToPoint(double angStart, double angStop, int nPoints, double angle) {
    const double a = angle * std::numbers::pi / 180.0;
    const double lo = std::min(angStart, angStop), hi = std::max(angStart, angStop);
    // A trace without angular extent puts every angle at its middle. For a trace running downwards
    // the fraction is mirrored: from pi to 0 over 181 points, 45 degrees gives 0.25, then 0.75,
    // index 135. Angles outside the trace are not clamped and give indexes outside 0..nPoints - 1.
    double u = hi == lo ? 0.5 : (a - lo) / (hi - lo);
    if (angStart > angStop) u = 1 - u;
    return (nPoints - 1) * u;
}

// This and the overloads below collect the program's state anew on each call; a loop over many
// values can take one CurrentSweepAxis() and use the overloads with an axis.
double PointToFrequency(double x) {
    return PointToFrequency(CurrentSweepAxis(), x);
}
double FrequencyToPoint(double f) {
    return FrequencyToPoint(CurrentSweepAxis(), f);
}
double FrequencyToDisplayPoint(double f) {
    return FrequencyToDisplayPoint(CurrentSweepAxis(), f);
}
double FrequencyToPlotPoint(int p, double f) {
    if (p < 0 || p > 3) return -1;
    const engine::TMemArray& plot = engine::measurement().PlotSpaces[static_cast<size_t>(p)];
    // The frequencies sit inside larger plot points, while the conversion needs a contiguous run
    // of doubles, so they are copied out on every call.
    std::vector<double> freqs(plot.size());
    for (size_t k = 0; k < plot.size(); ++k)
        freqs[k] = plot[k].Freq;
    return FrequencyToPlotPoint(CurrentSweepAxis(), freqs, f);
}
double FractionToFrequency(double x) {
    return FractionToFrequency(CurrentSweepAxis(), x);
}
double FrequencyToFraction(double f) {
    return FrequencyToFraction(CurrentSweepAxis(), f);
}
int FrequencyToPixelX(double f) {
    return FrequencyToPixelX(CurrentSweepAxis(), f);
}
double PointToSeconds(double x) {
    return PointToSeconds(CurrentSweepAxis(), x);
}
double AngleToPoint(int t, double angle) {
    // A trace number out of range gives index 0, which a caller cannot tell from the first point.
    if (t < 1 || t > kTraceCount) return 0;
    const TraceSettings& s = traces();
    return AngleToPoint(s.AngStart[t], s.AngStop[t], engine::measurement().NPoints, angle);
}

} // namespace display
