#include "display/trace_model.h"

#include "core/brix_settings.h"
#include "core/instrument_settings.h"
#include "core/settings_file.h"
#include "engine/measurement_data.h"

#include <algorithm>
#include <numbers>

namespace display {

namespace {

constexpr double kPi = std::numbers::pi;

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

const std::string& EmptyName() {
    static const std::string empty;
    return empty;
}

std::string Key(std::string_view base, int n) {
    std::string k(base);
    k += std::to_string(n);
    k += '=';
    return k;
}

} // namespace

TraceSettings InitialTraceSettings() {
    TraceSettings s;
    constexpr TColor colors[kTraceCount] = {clBlue, clRed, clRed, clFuchsia, clBlack, clBlack};
    constexpr double perDiv[kTraceCount] = {10, 5, 2, 1, 20, 40};
    constexpr double refLevel[kTraceCount] = {0, 11, 12, 13, 14, 15};
    constexpr double refPos[kTraceCount] = {10, 2, 3, 4, 5, 6};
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
        s.AngStop[n] = 2 * kPi;
        s.FFTSource[n] = n - 1;
        s.FFTWindow[n] = 0;
        s.FFT_TPF[n] = false;
        s.FFTMode[n] = 0;
        s.GateOn[n] = false;
    }
    for (int c = 0; c < kTraceSourceCount; ++c) {
        s.TraceSourceNames[c] = kSources[c].name;
        s.TraceSourceShortNames[c] = kSources[c].shortName;
    }
    return s;
}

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
    return code >= 0 && code < kTraceSourceCount ? kSources[code].name : "";
}

std::string_view InitialTraceSourceShortName(int code) {
    return code >= 0 && code < kTraceSourceCount ? kSources[code].shortName : "";
}

const std::string& TraceSourceName(int code) {
    return code >= 0 && code < kTraceSourceCount ? traces().TraceSourceNames[code] : EmptyName();
}

const std::string& TraceSourceShortName(int code) {
    return code >= 0 && code < kTraceSourceCount ? traces().TraceSourceShortNames[code]
                                                 : EmptyName();
}

void SetTraceSourceShortName(int code, std::string_view name) {
    if (code < 0 || code >= kTraceSourceCount) return;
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
    if (code >= 0 && code <= kSourceTimeBase) return true;
    return trace >= 1 && trace <= kTraceCount &&
           (code == kSourceTimeBase + trace || code == kSourceGatedBase + trace);
}

bool IsValidDisplayType(int type) {
    return type >= 0 && type < kDisplayTypeCount;
}

bool IsValidFFTSource(int code) {
    return (code >= 0 && code <= 7) || (code >= kSourceFirstCustom && code <= 32);
}

bool IsPolarDisplayType(int type) {
    return type == kTypeSmith || (type >= kTypeSmithRenormalized && type <= kTypeRadarDB);
}

// ---- Routines ---------------------------------------------------------------------------------

void SetTraceBufferLengths(int n) {
    const auto len = static_cast<size_t>(std::max(n, 0));
    TraceBuffers& b = traceBuffers();
    b.TraceValues.resize(len);
    b.TraceBufA.resize(len);
    b.TraceBufB.resize(len);
}

void SetTraceBufferLengths() {
    SetTraceBufferLengths(engine::measurement().NPoints);
}

double TraceAngleAt(double angStart, double angStop, int count, double pos) {
    const double a = angStart * 180 / kPi;
    const double b = angStop * 180 / kPi;
    if (count < 2) return (a + b) / 2;
    return a + (b - a) * pos / (count - 1);
}

double TraceAngleAt(int trace, int count, double pos) {
    if (trace < 1 || trace > kTraceCount) return 0.0;
    const TraceSettings& s = traces();
    return TraceAngleAt(s.AngStart[trace], s.AngStop[trace], count, pos);
}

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
    const bool rfIv = (is.InstrumentKind >= 0 && is.ZELK_Mode == 2) ||
                      (is.InstrumentKind == -1 && core::brixSettings().RFIV);
    return CalStateColor(index, defaultColor, rfIv);
}

// ---- Settings keys --------------------------------------------------------------------------

namespace {

// Reads an integer key as the settings reader does (a malformed number gives its partial
// value); True when the key was present.
bool ReadInt(core::SettingsReader& r, std::string_view key, int& value) {
    std::string text;
    if (!core::ReadKeyString(r, key, text)) return false;
    core::ParseKeyInteger(text, value);
    return true;
}

// An integer key whose value indexes a table or a data space: a value that is not valid
// falls back to the initial value.
template <class Valid>
void ReadChecked(core::SettingsReader& r, std::string_view key, int& value, int initial,
                 Valid valid) {
    int v = value;
    if (!ReadInt(r, key, v)) return;
    value = valid(v) ? v : initial;
}

// A Boolean is set only by the value 1.
void ReadFlag(core::SettingsReader& r, std::string_view key, bool& flag) {
    int v = 0;
    if (ReadInt(r, key, v)) flag = v == 1;
}

void ReadReal(core::SettingsReader& r, std::string_view key, double& x) {
    core::ReadKeyFloat(r, key, x);
}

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

} // namespace

void WriteTimeDomainKeys(core::SettingsWriter& w, const TraceSettings& s) {
    w.scientific("RealZ0=", s.RealZ0);
    w.scientific("ImagZ0=", s.ImagZ0);
    for (int n = 1; n <= kTraceCount; ++n)
        w.integer(Key("FFTSource", n), s.FFTSource[n]);
    for (int n = 1; n <= kTraceCount; ++n)
        w.integer(Key("FFTWindow", n), s.FFTWindow[n]);
    for (int n = 1; n <= kTraceCount; ++n)
        w.boolean(Key("FFT_TPF", n), s.FFT_TPF[n]);
    for (int n = 1; n <= kTraceCount; ++n)
        w.integer(Key("FFTMode", n), s.FFTMode[n]);
    for (int n = 1; n <= kTraceCount; ++n)
        w.boolean(Key("GateOn", n), s.GateOn[n]);
    w.integer("TimeUnit=", s.TimeUnit);
    w.scientific("TStart=", s.TStart);
    w.scientific("TStop=", s.TStop);
    w.scientific("GateStart=", s.GateStart);
    w.scientific("GateStop=", s.GateStop);
    for (int n = 1; n <= kTraceCount; ++n) // the file holds the gate flags twice
        w.boolean(Key("GateOn", n), s.GateOn[n]);
    w.plainReal("ShorteningFactor=", s.ShorteningFactor);
    w.plainReal("ShorteningFactorMultiplier=", s.ShorteningFactorMultiplier);
    w.integer("TimeLowF=", s.TimeLowF);
    w.integer("TimeImpulsNorm=", s.TimeImpulsNorm);
}

void ReadTimeDomainKeys(core::SettingsReader& r, TraceSettings& s) {
    const TraceSettings initial = InitialTraceSettings();
    ReadReal(r, "RealZ0=", s.RealZ0);
    ReadReal(r, "ImagZ0=", s.ImagZ0);
    for (int n = 1; n <= kTraceCount; ++n)
        ReadChecked(r, Key("FFTSource", n), s.FFTSource[n], initial.FFTSource[n], IsValidFFTSource);
    for (int n = 1; n <= kTraceCount; ++n)
        ReadChecked(r, Key("FFTWindow", n), s.FFTWindow[n], initial.FFTWindow[n],
                    [](int v) { return v >= 0 && v <= 4; });
    for (int n = 1; n <= kTraceCount; ++n)
        ReadFlag(r, Key("FFT_TPF", n), s.FFT_TPF[n]);
    for (int n = 1; n <= kTraceCount; ++n)
        ReadChecked(r, Key("FFTMode", n), s.FFTMode[n], initial.FFTMode[n],
                    [](int v) { return v >= 0 && v <= 5; });
    for (int n = 1; n <= kTraceCount; ++n)
        ReadFlag(r, Key("GateOn", n), s.GateOn[n]);
    ReadChecked(r, "TimeUnit=", s.TimeUnit, initial.TimeUnit,
                [](int v) { return v >= 0 && v <= 5; });
    ReadReal(r, "TStart=", s.TStart);
    ReadReal(r, "TStop=", s.TStop);
    ReadReal(r, "GateStart=", s.GateStart);
    ReadReal(r, "GateStop=", s.GateStop);
    for (int n = 1; n <= kTraceCount; ++n)
        ReadFlag(r, Key("GateOn", n), s.GateOn[n]);
    ReadReal(r, "ShorteningFactor=", s.ShorteningFactor);
    ReadReal(r, "ShorteningFactorMultiplier=", s.ShorteningFactorMultiplier);
    ReadInt(r, "TimeLowF=", s.TimeLowF);
    ReadInt(r, "TimeImpulsNorm=", s.TimeImpulsNorm);
}

void WriteTraceKeys(core::SettingsWriter& w, const TraceSettings& s) {
    w.integer("NumGraphs=", Bits(s.TraceEnabled));
    w.integer("EnableMarkers=", Bits(s.EnableMarkers));
    for (int n = 1; n <= kTraceCount; ++n)
        w.integer(Key("GraphColor", n), s.GraphColor[n]);
    w.integer("TraceLineWidth=", s.TraceLineWidth);
    for (int n = 1; n <= kTraceCount; ++n)
        w.integer(Key("DisplayType", n), s.DisplayType[n]);
    for (int n = 1; n <= kTraceCount; ++n)
        w.integer(Key("TraceType", n), s.TraceType[n]);
}

void ReadTraceKeys(core::SettingsReader& r, TraceSettings& s) {
    const TraceSettings initial = InitialTraceSettings();
    int bits = 0;
    if (ReadInt(r, "NumGraphs=", bits)) SetBits(bits, s.TraceEnabled);
    if (ReadInt(r, "EnableMarkers=", bits)) SetBits(bits, s.EnableMarkers);
    for (int n = 1; n <= kTraceCount; ++n) {
        int c = static_cast<int>(s.GraphColor[n]);
        if (ReadInt(r, Key("GraphColor", n), c)) s.GraphColor[n] = static_cast<TColor>(c);
    }
    ReadInt(r, "TraceLineWidth=", s.TraceLineWidth);
    for (int n = 1; n <= kTraceCount; ++n)
        ReadChecked(r, Key("DisplayType", n), s.DisplayType[n], initial.DisplayType[n],
                    IsValidDisplayType);
    for (int n = 1; n <= kTraceCount; ++n)
        ReadChecked(r, Key("TraceType", n), s.TraceType[n], initial.TraceType[n],
                    [n](int v) { return IsValidTraceSource(n, v); });
}

void WriteScaleKeys(core::SettingsWriter& w, const TraceSettings& s) {
    w.integer("rDivs=", s.rDivs);
    for (int n = 1; n <= kTraceCount; ++n)
        w.plainReal(Key("AngStart", n), s.AngStart[n]);
    for (int n = 1; n <= kTraceCount; ++n)
        w.plainReal(Key("AngStop", n), s.AngStop[n]);
    for (int n = 1; n <= kTraceCount; ++n)
        w.scientific(Key("YPerDiv", n), s.YPerDiv[n]);
    for (int n = 1; n <= kTraceCount; ++n)
        w.scientific(Key("YRefLevel", n), s.YRefLevel[n]);
    for (int n = 1; n <= kTraceCount; ++n)
        w.fixed(Key("YRefPos", n), s.YRefPos[n]);
    for (int n = 1; n <= kTraceCount; ++n)
        w.integer(Key("YMult", n), s.YMult[n]);
}

void ReadScaleKeys(core::SettingsReader& r, TraceSettings& s) {
    const TraceSettings initial = InitialTraceSettings();
    ReadInt(r, "rDivs=", s.rDivs);
    for (int n = 1; n <= kTraceCount; ++n)
        ReadReal(r, Key("AngStart", n), s.AngStart[n]);
    for (int n = 1; n <= kTraceCount; ++n)
        ReadReal(r, Key("AngStop", n), s.AngStop[n]);
    for (int n = 1; n <= kTraceCount; ++n) {
        ReadReal(r, Key("YPerDiv", n), s.YPerDiv[n]);
        if (s.YPerDiv[n] == 0.0) s.YPerDiv[n] = 1.0;
    }
    for (int n = 1; n <= kTraceCount; ++n)
        ReadReal(r, Key("YRefLevel", n), s.YRefLevel[n]);
    for (int n = 1; n <= kTraceCount; ++n)
        ReadReal(r, Key("YRefPos", n), s.YRefPos[n]);
    for (int n = 1; n <= kTraceCount; ++n)
        ReadChecked(r, Key("YMult", n), s.YMult[n], initial.YMult[n],
                    [](int v) { return v >= -8 && v <= 8; });
}

void WriteSmoothingKeys(core::SettingsWriter& w, const TraceSettings& s) {
    for (int n = 1; n <= kTraceCount; ++n)
        w.integer(Key("DoSmooth", n), s.DoSmooth[n]);
}

void ReadSmoothingKeys(core::SettingsReader& r, TraceSettings& s) {
    for (int n = 1; n <= kTraceCount; ++n)
        ReadInt(r, Key("DoSmooth", n), s.DoSmooth[n]);
}

void WriteTraceSettings(core::SettingsWriter& w, const TraceSettings& s) {
    WriteTimeDomainKeys(w, s);
    WriteTraceKeys(w, s);
    WriteScaleKeys(w, s);
    WriteSmoothingKeys(w, s);
}

void ReadTraceSettings(core::SettingsReader& r, TraceSettings& s) {
    ReadTimeDomainKeys(r, s);
    ReadTraceKeys(r, s);
    ReadScaleKeys(r, s);
    ReadSmoothingKeys(r, s);
}

} // namespace display
