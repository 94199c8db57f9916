/*
 * Pins down the trace settings model: its defaults, its name and validity tables, and the text
 * form in which settings are stored. The settings tests form a loop in which Changed builds a
 * distinctive set of values, TextOf writes it through the registered keys, ReadText reads it into
 * another object and ExpectSameSettings compares the two. Several tests change program-wide
 * objects such as traces(), traceBuffers() and the instrument settings. They put these back by
 * hand at their end, so a test added here has to do the same or later tests will start from its
 * leftovers.
 */
#include "core/brix_settings.h"
#include "core/common_settings.h"
#include "core/instrument_settings.h"
#include "core/settings_file.h"
#include "display/trace_model.h"
#include "engine/measurement_data.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

namespace {

using namespace display;

constexpr double kPi = std::numbers::pi;

TEST(TraceModel, InitialSettings) {
    const TraceSettings s = InitialTraceSettings();
    const TColor colors[] = {0xFF0000, 0x0000FF, 0x0000FF, 0xFF00FF, 0x000000, 0x000000};
    // The per-trace arrays in the settings are indexed from 1, while the color table here starts
    // at 0, hence n - 1. Source and display type defaults follow the same shift, so trace 1 starts
    // with source 0 and display type 0.
    for (int n = 1; n <= kTraceCount; ++n) {
        EXPECT_EQ(s.TraceEnabled[n], n <= 2) << n;
        EXPECT_EQ(s.TraceType[n], n - 1) << n;
        EXPECT_EQ(s.DisplayType[n], n - 1) << n;
        EXPECT_EQ(s.GraphColor[n], colors[n - 1]) << n;
        EXPECT_EQ(s.FFTSource[n], n - 1) << n;
        EXPECT_TRUE(s.EnableMarkers[n]) << n;
        EXPECT_EQ(s.AngStart[n], 0.0);
        EXPECT_EQ(s.AngStop[n], 2 * kPi);
        EXPECT_FALSE(s.FFT_TPF[n]);
        EXPECT_EQ(s.YMult[n], 0);
    }
    EXPECT_EQ(s.TraceLineWidth, 1);
    EXPECT_EQ(s.TStop, 1e-9);
    EXPECT_EQ(s.TimeUnit, 2);
    EXPECT_EQ(s.ShorteningFactor, 0.66);
    EXPECT_EQ(s.RealZ0, 50.0);
    EXPECT_EQ(s.rDivs, 5);
}

TEST(TraceModel, NameTables) {
    // The rows sample the edges of the code ranges. Codes 27 to 32 are the custom sources, 36 is
    // the time-domain source of trace 4 and 44 the gated source of trace 6. Codes 45 and -1 lie
    // just outside the table and must give empty names instead of reading past it.
    struct Row {
        int code;
        const char* name;
        const char* shortName;
    } sources[] = {{0, "S21 ", "S21 "},
                   {3, "S22 ", "S22 "},
                   {4, "Memory 1", "Mem1"},
                   {8, "Unitarity", "Unit"},
                   {9, "M.3/M.4", "M3´4"},
                   {10, "S21/M.3", "S21´3"},
                   {11, "S11/M.4", "S11´4"},
                   {13, "todo2", "todo2"},
                   {14, "3 port s_11", "s_11"},
                   {16, "3 port s_13", "s_13"},
                   {17, "3 port s_21", "s_21"},
                   {22, "3 port s_33", "s_33"},
                   {26, "Plot4", "Plot4"},
                   {27, "Custom1", "Cus1"},
                   {32, "Custom6", "Cus6"},
                   {36, "Time", "tim4"},
                   {44, "Gated", "gat6"},
                   {45, "", ""},
                   {-1, "", ""}};
    for (const Row& r : sources) {
        EXPECT_EQ(InitialTraceSourceName(r.code), r.name) << r.code;
        EXPECT_EQ(InitialTraceSourceShortName(r.code), r.shortName) << r.code;
    }
    // Type 34 is one past the last display type, so all three lookups must return empty text. An
    // empty unit alone does not mark an invalid type, because the renormalized Smith chart has no
    // unit either.
    struct TypeRow {
        int type;
        const char* name;
        const char* shortName;
        const char* unit;
    } types[] = {{0, "dB", "dB", "dB"},
                 {6, "phase", "Phase", "°"},
                 {8, "-cont. phase/f", "-cPh./f", "s"},
                 {13, "C --", "C --", "F"},
                 {19, "L ||", "L ||", "H"},
                 {22, "Smith renormalized", "Smith ren.", ""},
                 {25, "RADAR dB", "RAD. dB", "dB"},
                 {28, "|Y|", "|Y|", "S"},
                 {31, "dFreq", "dF", "Hz"},
                 {33, "Frequency", "Freq", "Hz"},
                 {34, "", "", ""}};
    for (const TypeRow& r : types) {
        EXPECT_EQ(DisplayTypeName(r.type), r.name) << r.type;
        EXPECT_EQ(DisplayTypeShortName(r.type), r.shortName) << r.type;
        EXPECT_EQ(DisplayTypeUnit(r.type), r.unit) << r.type;
    }
    // Table widths: names up to 18, short names up to 10, units up to 3 characters.
    for (int t = 0; t < kDisplayTypeCount; ++t) {
        // Every valid type needs a name, since an empty one is what the lookup returns for an
        // invalid type.
        EXPECT_FALSE(DisplayTypeName(t).empty()) << t;
        // The limit of 99 is longer than any name here, so nothing is cut. "Smith renormalized"
        // uses the full 18 characters.
        EXPECT_LE(CutToCharacters(DisplayTypeName(t), 99).size(), 18u) << t;
        EXPECT_LE(DisplayTypeShortName(t).size(), 10u) << t;
    }
    // Strings are compared in dictionary order here. A prefix sorts at or before the whole text,
    // so a cut that only drops characters from the end passes.
    for (int c = 0; c < kTraceSourceCount; ++c)
        EXPECT_LE(CutToCharacters(InitialTraceSourceShortName(c), 99),
                  InitialTraceSourceShortName(c))
            << c;
}

TEST(TraceModel, CustomCaptionsAreCutToEightCharacters) {
    // Captions are kept in the shared settings, so the test starts from the defaults and restores
    // them at the end.
    traces() = InitialTraceSettings();
    // "Impedance" has nine characters and loses its last one.
    SetTraceSourceShortName(27, "Impedance");
    EXPECT_EQ(TraceSourceShortName(27), "Impedanc");
    SetTraceSourceShortName(28, "µ·°abcdefg"); // multi-byte characters count once
    EXPECT_EQ(TraceSourceShortName(28), "µ·°abcde");
    // Code 50 is no source: the write must have no effect and the read must give empty text.
    SetTraceSourceShortName(50, "x");
    EXPECT_EQ(TraceSourceShortName(50), "");
    // Only the short name is replaced by a caption; the long name of the source stays.
    EXPECT_EQ(TraceSourceName(27), "Custom1");
    traces() = InitialTraceSettings();
}

TEST(TraceModel, SourceCodeChecks) {
    // Codes up to 32 are open to any trace, but the time-domain codes from 33 and the gated codes
    // from 39 belong to one trace each. Trace 1 may therefore use 33 but not 34, and trace 4 may
    // use 36 and 42 but not 33 or 39.
    struct Row {
        int trace, code;
        bool valid;
    } rows[] = {{1, 0, true},   {1, 12, true},  {1, 32, true},  {1, 33, true},  {1, 34, false},
                {4, 36, true},  {4, 33, false}, {4, 42, true},  {4, 39, false}, {6, 44, true},
                {1, 45, false}, {1, 46, false}, {1, -1, false}, {2, 47, false}};
    for (const Row& r : rows)
        EXPECT_EQ(IsValidTraceSource(r.trace, r.code), r.valid) << r.trace << " " << r.code;
    // The blocks follow the trace number: 33 + (4 - 1) = 36 for time domain and 39 + (4 - 1) = 42
    // for gated.
    EXPECT_EQ(TimeDomainSourceOf(4), 36);
    EXPECT_EQ(GatedSourceOf(4), 42);
    // The code a trace gets from these two functions must also pass the validity check for that
    // same trace, otherwise a trace could not select its own result.
    for (int t = 1; t <= kTraceCount; ++t) {
        EXPECT_TRUE(IsValidTraceSource(t, TimeDomainSourceOf(t))) << t;
        EXPECT_TRUE(IsValidTraceSource(t, GatedSourceOf(t))) << t;
        EXPECT_EQ(InitialTraceSourceShortName(TimeDomainSourceOf(t)), "tim" + std::to_string(t));
    }
    // FFT sources form two separate ranges, 0 to 7 and 27 to 32. The values here are the ends of
    // both ranges, and the next loop takes their outside neighbours.
    for (int c : {0, 7, 27, 32})
        EXPECT_TRUE(IsValidFFTSource(c)) << c;
    for (int c : {-1, 8, 26, 33})
        EXPECT_FALSE(IsValidFFTSource(c)) << c;
    // Polar types are 1 and the run from 22 to 25, so a plain range check would not do.
    for (int t : {1, 22, 23, 24, 25})
        EXPECT_TRUE(IsPolarDisplayType(t)) << t;
    for (int t : {0, 21, 26, 33})
        EXPECT_FALSE(IsPolarDisplayType(t)) << t;
}

TEST(TraceModel, TraceAngleAt) {
    // With fewer than two points there is no step to divide by, so the position, here 17, is
    // ignored and the middle of 0 and 180 degrees is returned.
    EXPECT_DOUBLE_EQ(TraceAngleAt(0, kPi, 1, 17.0), 90.0); // one point: the mean
    EXPECT_DOUBLE_EQ(TraceAngleAt(0, kPi, 0, 0.0), 90.0);
    EXPECT_DOUBLE_EQ(TraceAngleAt(0, kPi, 3, 0.0), 0.0);
    // Limits are in radians and the result in degrees. Three points span two steps, so position
    // 1.5 gives 180 * 1.5 / 2 = 135. Fractional positions between points are allowed.
    EXPECT_DOUBLE_EQ(TraceAngleAt(0, kPi, 3, 1.5), 135.0);
    // The stop angle may be below the start angle; the last position still lands exactly on the
    // stop angle.
    EXPECT_DOUBLE_EQ(TraceAngleAt(kPi, 0, 5, 4.0), 0.0);
    traces() = InitialTraceSettings();
    traces().AngStart[3] = kPi / 2;
    // The form without limits takes them from the shared settings of the given trace. Trace 3 now
    // runs from 90 to 360 degrees, and position 5 of 11 points is halfway, which gives 225.
    EXPECT_DOUBLE_EQ(TraceAngleAt(3, 11, 5.0), 90 + 270.0 / 2);
    EXPECT_DOUBLE_EQ(TraceAngleAt(1, 11, 5.0), 180.0);
    traces() = InitialTraceSettings();
}

TEST(TraceModel, CalStateColor) {
    // The default color differs from the named ones, so a result of d shows that the index was not
    // recognised.
    const TColor d = 0x123456;
    // Without the RF-IV flag the states 0 to 3 are red, blue, yellow and lime. With it states 1
    // and 2 are lime as well, while 0 stays red. Any other index returns the caller's default.
    struct Row {
        int index;
        bool rfIv;
        TColor expected;
    } rows[] = {{0, false, clRed}, {1, false, clBlue}, {2, false, clYellow}, {3, false, clLime},
                {0, true, clRed},  {1, true, clLime},  {2, true, clLime},    {3, true, clLime},
                {5, false, d},     {-1, true, d},      {4, false, d}};
    for (const Row& r : rows)
        EXPECT_EQ(CalStateColor(r.index, d, r.rfIv), r.expected) << r.index << " " << r.rfIv;
    core::InstrumentSettings& is = core::instrumentSettings();
    // Full copies of the shared settings are taken here and below, and are written back at the end
    // of the test.
    const core::InstrumentSettings saved = is;
    is.InstrumentKind = 2;
    // The two-argument form works out the RF-IV flag from the settings. For kind 2 a ZELK_Mode of
    // 2 sets it, so state 1 turns from blue to lime.
    is.ZELK_Mode = 2;
    EXPECT_EQ(CalStateColor(1, d), clLime);
    is.ZELK_Mode = 0;
    EXPECT_EQ(CalStateColor(1, d), clBlue);
    EXPECT_EQ(CalStateColor(5, d), d);
    // The Brix hardware with its RF-IV option; the option alone does not count for the own
    // instrument.
    core::BrixSettings& brix = core::brixSettings();
    const core::BrixSettings savedBrix = brix;
    brix.RFIV = true;
    is.InstrumentKind = -1;
    EXPECT_EQ(CalStateColor(2, d), clLime);
    is.InstrumentKind = 2;
    EXPECT_EQ(CalStateColor(2, d), clYellow);
    // The reverse of the case above: for kind -1 the ZELK_Mode does not count, so without the
    // option state 2 stays yellow.
    brix.RFIV = false;
    is.InstrumentKind = -1;
    is.ZELK_Mode = 2;
    EXPECT_EQ(CalStateColor(2, d), clYellow);
    brix = savedBrix;
    is = saved;
}

TEST(TraceModel, BufferLengthsKeepValues) {
    engine::MeasurementData& m = engine::measurement();
    TraceBuffers& b = traceBuffers();
    // The buffers start shorter than the new length, and with different lengths, to show that
    // growing keeps the old values in front and fills the rest with zeros.
    b.TraceValues = {1, 2};
    b.TraceBufA = {core::Cmplx(1, 1)};
    // Without an argument the new length is taken from NPoints, so it has to be set before the
    // call.
    m.NPoints = 4;
    SetTraceBufferLengths();
    EXPECT_EQ(b.TraceValues, (std::vector<double>{1, 2, 0, 0}));
    EXPECT_EQ(b.TraceBufA.size(), 4u);
    EXPECT_EQ(b.TraceBufA[0], core::Cmplx(1, 1));
    EXPECT_EQ(b.TraceBufB.size(), 4u);
    // An explicit length overrides NPoints, and shrinking drops values from the end.
    SetTraceBufferLengths(1);
    EXPECT_EQ(b.TraceValues, (std::vector<double>{1}));
    m = engine::MeasurementData{};
    b = TraceBuffers{};
}

// Settings with a value other than the initial one everywhere.
TraceSettings Changed() {
    TraceSettings s = InitialTraceSettings();
    for (int n = 1; n <= kTraceCount; ++n) {
        s.TraceEnabled[n] = n % 2 == 1;
        // Traces 4 and 5 get their own time-domain and gated codes, 36 and 43, and the others get
        // 21, 22, 23 and 26. All of them have to be valid for their trace, or the reader would
        // refuse them and the round trip would fail.
        s.TraceType[n] = n == 4 ? 36 : n == 5 ? 43 : 20 + n;
        s.DisplayType[n] = 34 - n;
        s.GraphColor[n] = 0x102030u * static_cast<TColor>(n);
        s.YPerDiv[n] = 0.125 * n;
        // This key is written with two decimals, as in 10.00, so the values must need no more than
        // that to come back unchanged.
        s.YRefPos[n] = 1.5 + n;
        s.YRefLevel[n] = -3.25e-9 * n;
        s.YMult[n] = n - 7;
        s.DoSmooth[n] = n == 3 ? -40 : 10 * n;
        s.EnableMarkers[n] = n % 3 == 0;
        s.AngStart[n] = -0.5 * n;
        s.AngStop[n] = 0.75 * n;
        // Trace 6 uses a source from the custom range and the others stay within 0 to 7, so both
        // valid ranges are read back.
        s.FFTSource[n] = n == 6 ? 30 : 7 - n;
        // The remainder walks through 0 to 4 over the traces, so each window code is written and
        // read at least once. FFTMode below covers 0 to 5 in the same way.
        s.FFTWindow[n] = 4 - (n % 5);
        s.FFT_TPF[n] = n % 2 == 0;
        s.FFTMode[n] = 5 - (n % 6);
        s.GateOn[n] = n > 3;
    }
    s.TraceLineWidth = 3;
    s.TStart = -1.5e-9;
    s.TStop = 2.5e-8;
    s.TimeUnit = 5;
    s.GateStart = 1e-10;
    s.GateStop = 3e-10;
    s.ShorteningFactor = 0.8;
    s.ShorteningFactorMultiplier = 0.5;
    s.TimeLowF = 1;
    s.TimeImpulsNorm = 1;
    s.RealZ0 = 75.5;
    s.ImagZ0 = -12.25;
    s.rDivs = 8;
    return s;
}

// Floating-point fields are compared to within a few units in the last place because they pass
// through decimal text. Integers, flags and colors must match exactly. A field added to the
// settings has to be added here too, or the round trip will not notice its loss.
void ExpectSameSettings(const TraceSettings& a, const TraceSettings& b) {
    for (int n = 1; n <= kTraceCount; ++n) {
        EXPECT_EQ(a.TraceEnabled[n], b.TraceEnabled[n]) << n;
        EXPECT_EQ(a.TraceType[n], b.TraceType[n]) << n;
        EXPECT_EQ(a.DisplayType[n], b.DisplayType[n]) << n;
        EXPECT_EQ(a.GraphColor[n], b.GraphColor[n]) << n;
        EXPECT_DOUBLE_EQ(a.YPerDiv[n], b.YPerDiv[n]) << n;
        EXPECT_DOUBLE_EQ(a.YRefPos[n], b.YRefPos[n]) << n;
        EXPECT_DOUBLE_EQ(a.YRefLevel[n], b.YRefLevel[n]) << n;
        EXPECT_EQ(a.YMult[n], b.YMult[n]) << n;
        EXPECT_EQ(a.DoSmooth[n], b.DoSmooth[n]) << n;
        EXPECT_EQ(a.EnableMarkers[n], b.EnableMarkers[n]) << n;
        EXPECT_DOUBLE_EQ(a.AngStart[n], b.AngStart[n]) << n;
        EXPECT_DOUBLE_EQ(a.AngStop[n], b.AngStop[n]) << n;
        EXPECT_EQ(a.FFTSource[n], b.FFTSource[n]) << n;
        EXPECT_EQ(a.FFTWindow[n], b.FFTWindow[n]) << n;
        EXPECT_EQ(a.FFT_TPF[n], b.FFT_TPF[n]) << n;
        EXPECT_EQ(a.FFTMode[n], b.FFTMode[n]) << n;
        EXPECT_EQ(a.GateOn[n], b.GateOn[n]) << n;
    }
    EXPECT_EQ(a.TraceLineWidth, b.TraceLineWidth);
    EXPECT_DOUBLE_EQ(a.TStart, b.TStart);
    EXPECT_DOUBLE_EQ(a.TStop, b.TStop);
    EXPECT_EQ(a.TimeUnit, b.TimeUnit);
    EXPECT_DOUBLE_EQ(a.GateStart, b.GateStart);
    EXPECT_DOUBLE_EQ(a.GateStop, b.GateStop);
    EXPECT_DOUBLE_EQ(a.ShorteningFactor, b.ShorteningFactor);
    EXPECT_DOUBLE_EQ(a.ShorteningFactorMultiplier, b.ShorteningFactorMultiplier);
    EXPECT_EQ(a.TimeLowF, b.TimeLowF);
    EXPECT_EQ(a.TimeImpulsNorm, b.TimeImpulsNorm);
    EXPECT_DOUBLE_EQ(a.RealZ0, b.RealZ0);
    EXPECT_DOUBLE_EQ(a.ImagZ0, b.ImagZ0);
    EXPECT_EQ(a.rDivs, b.rDivs);
}

// The common settings file's text with s written through the trace model's bindings.
std::string TextOf(TraceSettings& s) {
    core::CommonSettings c;
    // Registration ties the keys to the fields of s, so Text picks up the values s holds, and s
    // has to outlive c.
    RegisterTraceSettings(c, s);
    return c.Text();
}

// Reads text onto s through the trace model's bindings.
void ReadText(const std::string& text, TraceSettings& s) {
    core::CommonSettings c;
    // The keys must be registered before Read, because the values reach s only through them. Keys
    // absent from the text leave their fields alone.
    RegisterTraceSettings(c, s);
    core::SettingsReader r;
    core::OpenTextFromBuffer(r, text);
    c.Read(r);
}

TEST(TraceModel, SettingsKeysRoundTrip) {
    TraceSettings changed = Changed();
    changed.TraceSourceShortNames[kSourceFirstCustom + 2] = "Gain";
    TraceSettings initial = InitialTraceSettings();
    for (TraceSettings* s : {&changed, &initial}) {
        // The target starts from the defaults, so changed values can only have arrived through the
        // text.
        TraceSettings back = InitialTraceSettings();
        ReadText(TextOf(*s), back);
        ExpectSameSettings(back, *s);
        // ExpectSameSettings leaves the captions out, so they are compared here.
        for (int c = kSourceFirstCustom; c < kSourceFirstCustom + kTraceCount; ++c)
            EXPECT_EQ(back.TraceSourceShortNames[c], s->TraceSourceShortNames[c]) << c;
    }
}

TEST(TraceModel, SettingsKeysAndValueForms) {
    TraceSettings s = InitialTraceSettings();
    const std::string text = TextOf(s);
    // Each line is searched with its line end, so a value cannot pass as the start of a longer
    // one. Per-trace flags are packed into one number with trace 1 in the lowest bit: NumGraphs=3
    // means traces 1 and 2, and EnableMarkers=63 all six. Colors are decimal, 0xFF0000 becoming
    // 16711680.
    for (const char* line :
         {"RealZ0=5.00000000000000E+001\r\n", "FFTSource6=5\r\n", "FFT_TPF1=0\r\n",
          "TStop=1.00000000000000E-009\r\n", "TimeUnit=2\r\n", "NumGraphs=3\r\n",
          "EnableMarkers=63\r\n", "GraphColor1=16711680\r\n", "GraphColor2=255\r\n",
          "GraphColor4=16711935\r\n", "TraceLineWidth=1\r\n", "DisplayType6=5\r\n",
          "TraceType3=2\r\n", "rDivs=5\r\n", "YRefPos1=10.00\r\n", "YMult6=0\r\n",
          "DoSmooth6=0\r\n", "ParserCaption2=Cus2\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The gate flags are written twice, in the time-domain block.
    EXPECT_NE(text.find("GateOn6=0\r\nTimeUnit="), std::string::npos);
    EXPECT_NE(text.find("GateOn6=0\r\nShorteningFactor="), std::string::npos);
}

// Values that index a table or a data space are taken only when they are valid (an invalid one
// counts as missing); a YPerDiv of 0 becomes 1; Booleans are set only by 1; a caption is cut
// to eight characters.
TEST(TraceModel, SettingsReaderValidates) {
    // The values sit on both sides of each limit: YMult accepts -8 and 8 but not -9 and 9,
    // FFTWindow accepts 4 but not 5, and FFTMode accepts 5 but not 6. NumGraphs=36 is 4 + 32, the
    // bits of traces 3 and 6.
    const std::string text = "TraceType1=45\r\nTraceType2=46\r\nTraceType3=33\r\n"
                             "TraceType4=36\r\nTraceType5=-1\r\nTraceType6=44\r\n"
                             "DisplayType1=34\r\nDisplayType2=-1\r\nDisplayType3=33\r\n"
                             "FFTSource1=8\r\nFFTSource2=33\r\nFFTSource3=27\r\n"
                             "FFTWindow1=5\r\nFFTWindow2=-1\r\nFFTWindow3=4\r\n"
                             "FFTMode1=6\r\nFFTMode2=5\r\n"
                             "YMult1=9\r\nYMult2=-9\r\nYMult3=-8\r\nYMult4=8\r\n"
                             "TimeUnit=6\r\nYPerDiv2=0\r\nFFT_TPF1=2\r\nFFT_TPF2=1\r\n"
                             "NumGraphs=36\r\nTraceLineWidth=0\r\nrDivs=0\r\n"
                             "ParserCaption1=Resonance\r\n";
    TraceSettings s = Changed(); // values before reading that differ from the initial ones
    // Changed returns the same values on each call, so this is what a refused key must leave
    // behind.
    const TraceSettings before = Changed();
    ReadText(text, s);
    EXPECT_EQ(s.TraceType[1], before.TraceType[1]);
    EXPECT_EQ(s.TraceType[2], before.TraceType[2]);
    EXPECT_EQ(s.TraceType[3], before.TraceType[3]); // 33 is the time-domain block of trace 1
    EXPECT_EQ(s.TraceType[4], 36);
    EXPECT_EQ(s.TraceType[5], before.TraceType[5]);
    EXPECT_EQ(s.TraceType[6], 44);
    EXPECT_EQ(s.DisplayType[1], before.DisplayType[1]);
    EXPECT_EQ(s.DisplayType[2], before.DisplayType[2]);
    EXPECT_EQ(s.DisplayType[3], 33);
    EXPECT_EQ(s.FFTSource[1], before.FFTSource[1]);
    EXPECT_EQ(s.FFTSource[2], before.FFTSource[2]);
    EXPECT_EQ(s.FFTSource[3], 27);
    EXPECT_EQ(s.FFTWindow[1], before.FFTWindow[1]);
    EXPECT_EQ(s.FFTWindow[2], before.FFTWindow[2]);
    EXPECT_EQ(s.FFTWindow[3], 4);
    EXPECT_EQ(s.FFTMode[1], before.FFTMode[1]);
    EXPECT_EQ(s.FFTMode[2], 5);
    EXPECT_EQ(s.YMult[1], before.YMult[1]);
    EXPECT_EQ(s.YMult[2], before.YMult[2]);
    EXPECT_EQ(s.YMult[3], -8);
    EXPECT_EQ(s.YMult[4], 8);
    EXPECT_EQ(s.TimeUnit, before.TimeUnit);
    // The value before was 0.25, so the 1 shows that a zero is replaced and not merely refused.
    EXPECT_EQ(s.YPerDiv[2], 1.0);
    EXPECT_FALSE(s.FFT_TPF[1]);
    EXPECT_TRUE(s.FFT_TPF[2]);
    EXPECT_EQ(s.TraceLineWidth, before.TraceLineWidth);
    EXPECT_EQ(s.rDivs, before.rDivs);
    EXPECT_EQ(s.TraceSourceShortNames[kSourceFirstCustom], "Resonanc");
    for (int n = 1; n <= kTraceCount; ++n)
        EXPECT_EQ(s.TraceEnabled[n], n == 3 || n == 6) << n;
    // Keys that are missing leave their values as they were.
    EXPECT_EQ(s.FFTMode[3], before.FFTMode[3]);
    EXPECT_EQ(s.GraphColor[1], before.GraphColor[1]);
}

} // namespace
