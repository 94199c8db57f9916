/*
 * Keeps the state that the traces share: one settings object and one set of value buffers, both
 * created on first use, together with constant tables of source and display names. Codes index
 * these tables directly, so the validity checks and the name lookups must agree with the row
 * order. The program's names start as copies of the source table and can be replaced later, while
 * the initial-name lookups keep reading the constants. Registration binds the fields of a settings
 * object to text keys, passing the code checks along so that source and display codes are judged
 * by the same rules everywhere. Traces count from 1, codes from 0.
 */
#include "display/trace_model.h"

#include "core/brix_settings.h"
#include "core/common_settings.h"
#include "core/instrument_settings.h"
#include "core/settings_file.h"
#include "engine/measurement_data.h"

#include <algorithm>
#include <numbers>

namespace display {

namespace {

constexpr double kPi = std::numbers::pi;

// The row position is the display type code, so inserting or reordering rows would change the
// meaning of stored DisplayType values. An empty unit marks a type shown without one. The strings
// are literals, which lets the lookups hand out string_views that stay valid for the whole run.
struct DisplayTypeRow {
    const char* name;
    const char* shortName;
    const char* unit;
};

// Two dashes: series equivalent circuit; two bars: parallel equivalent circuit.
constexpr DisplayTypeRow kDisplayTypes[kDisplayTypeCount] = {
    {"dB", "dB", "dB"},
    {"Smith", "Smith", ""},
    {"VSWR", "VSWR", ""},
    {"real part", "Real", ""},
    {"imaginary part", "Imag", ""},
    {"lin. magnitude", "Mag", ""},
    {"phase", "Phase", "°"},
    {"continuous phase", "c.Phase", "°"},
    {"-cont. phase/f", "-cPh./f", "s"},
    {"group delay time", "Delay", "s"},
    {"real Z", "Real Z", "ohm"},
    {"imag Z", "Imag Z", "ohm"},
    {"| Z |", "| Z |", "ohm"},
    {"C --", "C --", "F"},
    {"L --", "L --", "H"},
    {"real Y", "Real Y", "S"},
    {"imag Y", "Imag Y", "S"},
    {"R ||", "R ||", "ohm"},
    {"C ||", "C ||", "F"},
    {"L ||", "L ||", "H"},
    {"QC", "QC", ""},
    {"QL", "QL", ""},
    {"Smith renormalized", "Smith ren.", ""},
    {"Polar", "Polar", ""},
    {"RADAR Mag.", "RAD. Mag", ""},
    {"RADAR dB", "RAD. dB", "dB"},
    {"LCR Meter", "LCR", ""},
    {"signed VSWR", "sVSWR", ""},
    {"|Y|", "|Y|", "S"},
    {"Re dB", "Re dB", "dB"},
    {"Im dB", "Im dB", "dB"},
    {"dFreq", "dF", "Hz"},
    {"dFreq/Freq", "dF/F", ""},
    {"Frequency", "Freq", "Hz"},
};

struct SourceRow {
    const char* name;
    const char* shortName;
};

// The row position is the source code: 0 is S21, 4 is Memory 1, 23 is Plot1 and 27 is Custom1. The
// six time and six gated rows at the end hold one entry per trace, so tim2 at 34 and gat2 at 40
// belong to trace 2. A source count raised without adding rows would leave null name pointers,
// from which no string may be built.
constexpr SourceRow kSources[kTraceSourceCount] = {
    {"S21 ", "S21 "},        {"S11 ", "S11 "},        {"S12 ", "S12 "},
    {"S22 ", "S22 "},        {"Memory 1", "Mem1"},    {"Memory 2", "Mem2"},
    {"Memory 3", "Mem3"},    {"Memory 4", "Mem4"},    {"Unitarity", "Unit"},
    {"M.3/M.4", "M3´4"},     {"S21/M.3", "S21´3"},    {"S11/M.4", "S11´4"},
    {"todo1", "todo1"},      {"todo2", "todo2"},      {"3 port s_11", "s_11"},
    {"3 port s_12", "s_12"}, {"3 port s_13", "s_13"}, {"3 port s_21", "s_21"},
    {"3 port s_22", "s_22"}, {"3 port s_23", "s_23"}, {"3 port s_31", "s_31"},
    {"3 port s_32", "s_32"}, {"3 port s_33", "s_33"}, {"Plot1", "Plot1"},
    {"Plot2", "Plot2"},      {"Plot3", "Plot3"},      {"Plot4", "Plot4"},
    {"Custom1", "Cus1"},     {"Custom2", "Cus2"},     {"Custom3", "Cus3"},
    {"Custom4", "Cus4"},     {"Custom5", "Cus5"},     {"Custom6", "Cus6"},
    {"Time", "tim1"},        {"Time", "tim2"},        {"Time", "tim3"},
    {"Time", "tim4"},        {"Time", "tim5"},        {"Time", "tim6"},
    {"Gated", "gat1"},       {"Gated", "gat2"},       {"Gated", "gat3"},
    {"Gated", "gat4"},       {"Gated", "gat5"},       {"Gated", "gat6"},
};

constexpr int kShortSourceNameWidth = 8;

// Gives the lookups that return a reference something lasting to refer to for an invalid code; a
// reference to a temporary string would dangle.
const std::string& EmptyName() {
    static const std::string empty;
    return empty;
}

} // namespace

TraceSettings InitialTraceSettings() {
    TraceSettings s;
    constexpr TColor colors[kTraceCount] = {clBlue, clRed, clRed, clFuchsia, clBlack, clBlack};
    constexpr double perDiv[kTraceCount] = {10, 5, 2, 1, 20, 40};
    constexpr double refLevel[kTraceCount] = {0, 11, 12, 13, 14, 15};
    constexpr double refPos[kTraceCount] = {10, 2, 3, 4, 5, 6};
    // The settings are indexed from 1 and the local arrays from 0, hence n - 1 throughout. Source
    // and display type both start at n - 1, so trace 1 shows S21 in dB, trace 2 S11 as a Smith
    // chart and trace 3 S12 as VSWR; traces 1 and 2 start enabled.
    for (int n = 1; n <= kTraceCount; ++n) {
        s.TraceEnabled[n] = n <= 2;
        s.TraceType[n] = n - 1;
        s.DisplayType[n] = n - 1;
        s.GraphColor[n] = colors[n - 1];
        s.YPerDiv[n] = perDiv[n - 1];
        s.YRefLevel[n] = refLevel[n - 1];
        s.YRefPos[n] = refPos[n - 1];
        s.YMult[n] = 0;
        s.DoSmooth[n] = 0;
        s.EnableMarkers[n] = true;
        s.AngStart[n] = 0.0;
        // The angles are held in radians, here one full circle; TraceAngleAt converts them to
        // degrees.
        s.AngStop[n] = 2 * kPi;
        s.FFTSource[n] = n - 1;
        s.FFTWindow[n] = 0;
        s.FFT_TPF[n] = false;
        s.FFTMode[n] = 0;
        s.GateOn[n] = false;
    }
    // The names are copied so that they can be changed per settings object without touching the
    // table.
    for (int c = 0; c < kTraceSourceCount; ++c) {
        s.TraceSourceNames[c] = kSources[c].name;
        s.TraceSourceShortNames[c] = kSources[c].shortName;
    }
    return s;
}

// The settings are built on the first call and every later call returns the same object, so a
// change made through the reference is seen by all callers.
TraceSettings& traces() {
    static TraceSettings settings = InitialTraceSettings();
    return settings;
}

TraceBuffers& traceBuffers() {
    static TraceBuffers buffers;
    return buffers;
}

// ---- Name tables ----------------------------------------------------------------------------

std::string_view InitialTraceSourceName(int code) {
    // Reads the constant table, so a renamed source still reports its initial name here.
    return code >= 0 && code < kTraceSourceCount ? kSources[code].name : "";
}

std::string_view InitialTraceSourceShortName(int code) {
    return code >= 0 && code < kTraceSourceCount ? kSources[code].shortName : "";
}

// Returns a reference into the shared settings, not a copy: a caller that needs the text after a
// rename must copy it.
const std::string& TraceSourceName(int code) {
    return code >= 0 && code < kTraceSourceCount ? traces().TraceSourceNames[code] : EmptyName();
}

const std::string& TraceSourceShortName(int code) {
    return code >= 0 && code < kTraceSourceCount ? traces().TraceSourceShortNames[code]
                                                 : EmptyName();
}

void SetTraceSourceShortName(int code, std::string_view name) {
    if (code < 0 || code >= kTraceSourceCount) return;
    // The limit counts characters, not bytes: "Custom filter" becomes "Custom f".
    traces().TraceSourceShortNames[code] = CutToCharacters(name, kShortSourceNameWidth);
}

std::string_view DisplayTypeName(int type) {
    return IsValidDisplayType(type) ? kDisplayTypes[type].name : "";
}

std::string_view DisplayTypeShortName(int type) {
    return IsValidDisplayType(type) ? kDisplayTypes[type].shortName : "";
}

std::string_view DisplayTypeUnit(int type) {
    return IsValidDisplayType(type) ? kDisplayTypes[type].unit : "";
}

// Cuts UTF-8 text without splitting a character. Each round takes one lead byte and then its
// continuation bytes, recognised by the top bits 10. With count 3, "M3´4" yields "M3´", which is
// four bytes long. Shorter text comes back whole, and a count of 0 or less gives an empty string.
std::string CutToCharacters(std::string_view text, int count) {
    size_t i = 0;
    for (int chars = 0; i < text.size() && chars < count; ++chars) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i; // continuation bytes belong to the character before
    }
    return std::string(text.substr(0, i));
}

// ---- Code checks ----------------------------------------------------------------------------

bool IsValidTraceSource(int trace, int code) {
    // Codes up to the time base are open to every trace, even when the trace number is out of
    // range. Beyond it a trace may select just its own time-domain or gated response, so the same
    // code can be valid for one trace and invalid for another.
    if (code >= 0 && code <= kSourceTimeBase) return true;
    return trace >= 1 && trace <= kTraceCount &&
           (code == kSourceTimeBase + trace || code == kSourceGatedBase + trace);
}

bool IsValidDisplayType(int type) {
    return type >= 0 && type < kDisplayTypeCount;
}

bool IsValidFFTSource(int code) {
    // Accepts the four S-parameters, the four memories and the custom sources; plot data,
    // three-port and derived sources are excluded, as are the time and gated responses themselves.
    return (code >= 0 && code <= 7) || (code >= kSourceFirstCustom && code <= 32);
}

// The range runs from the renormalized Smith chart through Polar to both RADAR types, so it relies
// on these codes staying adjacent in the type table.
bool IsPolarDisplayType(int type) {
    return type == kTypeSmith || (type >= kTypeSmithRenormalized && type <= kTypeRadarDB);
}

// ---- Routines ---------------------------------------------------------------------------------

void SetTraceBufferLengths(int n) {
    // A negative count is treated as 0, because converting it to size_t would ask for an enormous
    // buffer. All three buffers get the same length, so one index fits each of them. Growing may
    // move the storage, so pointers into the buffers must be fetched again afterwards.
    const auto len = static_cast<size_t>(std::max(n, 0));
    TraceBuffers& b = traceBuffers();
    b.TraceValues.resize(len);
    b.TraceBufA.resize(len);
    b.TraceBufB.resize(len);
}

void SetTraceBufferLengths() {
    SetTraceBufferLengths(engine::measurement().NPoints);
}

// Spreads count points evenly from start to stop, both ends included, and returns degrees for
// angles given in radians. From 0 to 2 pi with 5 points, position 1 gives 360 * 1 / 4 = 90. pos
// may be fractional and is not clamped, so values outside 0 to count - 1 extrapolate.
double TraceAngleAt(double angStart, double angStop, int count, double pos) {
    const double a = angStart * 180 / kPi;
    const double b = angStop * 180 / kPi;
    // A single point has no spacing and would divide by zero, so it sits in the middle of the
    // range.
    if (count < 2) return (a + b) / 2;
    return a + (b - a) * pos / (count - 1);
}

double TraceAngleAt(int trace, int count, double pos) {
    if (trace < 1 || trace > kTraceCount) return 0.0;
    const TraceSettings& s = traces();
    return TraceAngleAt(s.AngStart[trace], s.AngStop[trace], count, pos);
}

// rfIv affects indexes 1 and 2 alone, turning both lime; 0 stays red and 3 lime in either mode.
// Any other index keeps the caller's colour.
TColor CalStateColor(int index, TColor defaultColor, bool rfIv) {
    switch (index) {
    case 0:
        return clRed;
    case 1:
        return rfIv ? clLime : clBlue;
    case 2:
        return rfIv ? clLime : clYellow;
    case 3:
        return clLime;
    default:
        return defaultColor;
    }
}

TColor CalStateColor(int index, TColor defaultColor) {
    const core::InstrumentSettings& is = core::instrumentSettings();
    // Which setting decides depends on the instrument: kinds from 0 up use ZELK_Mode, kind -1 uses
    // the RFIV flag, and a kind below -1 never counts as RF-IV.
    const bool rfIv = (is.InstrumentKind >= 0 && is.ZELK_Mode == 2) ||
                      (is.InstrumentKind == -1 && core::brixSettings().RFIV);
    return CalStateColor(index, defaultColor, rfIv);
}

// ---- Settings keys --------------------------------------------------------------------------

namespace {

// Trace n occupies bit n - 1, so traces 1 and 2 enabled give 1 + 2 = 3. SetBits is the inverse and
// ignores bits beyond the last trace.
int Bits(const PerTrace<bool>& flags) {
    int bits = 0;
    for (int n = 1; n <= kTraceCount; ++n)
        if (flags[n]) bits |= 1 << (n - 1);
    return bits;
}

void SetBits(int bits, PerTrace<bool>& flags) {
    for (int n = 1; n <= kTraceCount; ++n)
        flags[n] = (bits & (1 << (n - 1))) != 0;
}

// Six flags kept as the bits of one integer key.
core::SettingBinding TraceBitsSetting(PerTrace<bool>& flags) {
    return {[&flags](const std::string& text) {
                // Starting from the current flags means that text which leaves bits unchanged
                // writes the same flags back instead of clearing them.
                int bits = Bits(flags);
                core::ParseKeyInteger(text, bits);
                SetBits(bits, flags);
            },
            [&flags]() -> core::SettingValue { return static_cast<long long>(Bits(flags)); }};
}

} // namespace

int TraceBits(const PerTrace<bool>& flags) {
    return Bits(flags);
}

// The bindings refer to the fields of s instead of copying them, so s must outlive their use by c.
void RegisterTraceSettings(core::CommonSettings& c, TraceSettings& s) {
    using core::SettingKey;
    c.Bind("RealZ0=", core::RealSetting(s.RealZ0));
    c.Bind("ImagZ0=", core::RealSetting(s.ImagZ0));
    for (int n = 1; n <= kTraceCount; ++n) {
        c.Bind(SettingKey("FFTSource", n), core::IntSetting(s.FFTSource[n], IsValidFFTSource));
        c.Bind(SettingKey("FFTWindow", n), core::IntSetting(s.FFTWindow[n], core::InRange(0, 4)));
        c.Bind(SettingKey("FFT_TPF", n), core::FlagSetting(s.FFT_TPF[n]));
        c.Bind(SettingKey("FFTMode", n), core::IntSetting(s.FFTMode[n], core::InRange(0, 5)));
        // Both runs of the gate flags.
        c.Bind(SettingKey("GateOn", n), core::FlagSetting(s.GateOn[n]));
    }
    c.Bind("TimeUnit=", core::IntSetting(s.TimeUnit, core::InRange(0, 5)));
    c.Bind("TStart=", core::RealSetting(s.TStart));
    c.Bind("TStop=", core::RealSetting(s.TStop));
    c.Bind("GateStart=", core::RealSetting(s.GateStart));
    c.Bind("GateStop=", core::RealSetting(s.GateStop));
    c.Bind("ShorteningFactor=", core::RealSetting(s.ShorteningFactor));
    c.Bind("ShorteningFactorMultiplier=", core::RealSetting(s.ShorteningFactorMultiplier));
    c.Bind("TimeLowF=", core::IntSetting(s.TimeLowF));
    c.Bind("TimeImpulsNorm=", core::IntSetting(s.TimeImpulsNorm));
    // The caption of custom trace n names source 26 + n, cut to the width of the short names.
    for (int n = 1; n <= kTraceCount; ++n) {
        const size_t code = static_cast<size_t>(kSourceFirstCustom + n - 1);
        // Writes into s directly, since SetTraceSourceShortName would change the shared settings
        // even when s is another object. code is captured by value because it ends with each loop
        // pass.
        c.Bind(SettingKey("ParserCaption", n),
               {[&s, code](const std::string& text) {
                    s.TraceSourceShortNames[code] = CutToCharacters(text, kShortSourceNameWidth);
                },
                [&s, code]() -> core::SettingValue { return s.TraceSourceShortNames[code]; }});
    }

    c.Bind("NumGraphs=", TraceBitsSetting(s.TraceEnabled));
    c.Bind("EnableMarkers=", TraceBitsSetting(s.EnableMarkers));
    for (int n = 1; n <= kTraceCount; ++n)
        c.Bind(SettingKey("GraphColor", n), core::ColorSetting(s.GraphColor[n]));
    c.Bind("TraceLineWidth=", core::IntSetting(s.TraceLineWidth, core::InRange(1, 9)));
    for (int n = 1; n <= kTraceCount; ++n) {
        c.Bind(SettingKey("DisplayType", n),
               core::IntSetting(s.DisplayType[n], IsValidDisplayType));
        // The check carries its own copy of n, because the permitted time and gated codes differ
        // from trace to trace.
        c.Bind(SettingKey("TraceType", n),
               core::IntSetting(s.TraceType[n], [n](int v) { return IsValidTraceSource(n, v); }));
    }

    // A polar diagram needs at least one ring.
    c.Bind("rDivs=", core::IntSetting(s.rDivs, core::InRange(1, 100)));
    for (int n = 1; n <= kTraceCount; ++n) {
        c.Bind(SettingKey("AngStart", n), core::RealSetting(s.AngStart[n]));
        c.Bind(SettingKey("AngStop", n), core::RealSetting(s.AngStop[n]));
        // A scale of 0 units per division would flatten the trace: it becomes 1.
        double& perDiv = s.YPerDiv[n];
        // perDiv names the array element itself, so the lambda keeps working on s.YPerDiv[n] after
        // the loop pass has ended.
        c.Bind(SettingKey("YPerDiv", n), core::RealSetting(perDiv, [&perDiv] {
                   if (perDiv == 0.0) perDiv = 1.0;
               }));
        c.Bind(SettingKey("YRefLevel", n), core::RealSetting(s.YRefLevel[n]));
        c.Bind(SettingKey("YRefPos", n), core::RealSetting(s.YRefPos[n]));
        c.Bind(SettingKey("YMult", n), core::IntSetting(s.YMult[n], core::InRange(-8, 8)));
        c.Bind(SettingKey("DoSmooth", n), core::IntSetting(s.DoSmooth[n]));
    }
}

} // namespace display
