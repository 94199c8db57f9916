/*
 * Builds the list of keys of the common settings file from a table of rows and moves their values
 * between the file and the variables that own them. The CommonSettings constructor expands the
 * rows into steps in file order; Bind, BindList and BindBlock attach owners, Read walks the steps
 * to hand over texts, and Text walks the same steps to write the lines. A key without an owner
 * keeps its raw text from the last read, so it survives a load and save. Owners have to be bound
 * before the load, because binding drops kept text and replays nothing.
 */
#include "core/common_settings.h"

#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/screen_control.h"
#include "core/settings_file.h"
#include "core/text_conversions.h"
#include "core/window_positions.h"
#include "platform/program_folder.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <stdexcept>

namespace core {

// ---- The table -------------------------------------------------------------------------------

namespace {

// S, R and X all take a real number and differ only in the formatter that FormatSetting calls for
// them. H encodes its text, which lets it hold line breaks that WriteLine would drop from a plain
// one.
constexpr SettingForm I = SettingForm::Int;
constexpr SettingForm B = SettingForm::Bool;
constexpr SettingForm T = SettingForm::Text;
constexpr SettingForm S = SettingForm::Sci;
constexpr SettingForm R = SettingForm::Real;
constexpr SettingForm X = SettingForm::Fix;
constexpr SettingForm H = SettingForm::HexText;

// Groups of rows written index by index together.
enum : uint8_t {
    // Numbering starts at 1 because 0 means that a row stands alone. The constructor joins only
    // neighbouring rows with the same number, so the rows of a group must stay next to each other
    // in the table.
    kGroupParser = 1,
    kGroupMarker,
    kGroupDisplayMemory,
    kGroupAutoSave,
    kGroupTool,
    kGroupOptSub,
};

// The range 0..-1 is empty, and this is how the constructor recognises a single key; the outer
// range is empty in the same way.
constexpr CommonRow K(std::string_view key, SettingForm form, std::string_view def,
                      uint16_t flags = 0) {
    return CommonRow{key, form, 0, -1, def, flags, 0, 0, -1, 0};
}

// A family of keys, one for each index from first to last, put where '#' stands. defs lists the
// defaults split by '|', beginning with the one for first; when it runs out the last one repeats,
// so "50|104" over 0..4 gives 50, 104, 104, 104, 104.
constexpr CommonRow F(std::string_view key, SettingForm form, int first, int last,
                      std::string_view defs, uint8_t group = 0) {
    return CommonRow{key, form, first, last, defs, 0, group, 0, -1, 0};
}

// Opens a list: the Item rows that directly follow belong to it, and the first other row ends it.
// ReadList refuses a count above limit.
constexpr CommonRow Count(std::string_view key, int limit, uint16_t flags = 0) {
    return CommonRow{key, I, 0,  -1,   "0", static_cast<uint16_t>(flags | kRowListCount),
                     0,   0, -1, limit};
}

constexpr CommonRow Item(std::string_view key, SettingForm form) {
    return CommonRow{key, form, 0, -1, "", kRowListItem, 0, 0, -1, 0};
}

// Display memory: trace # (1..6) inner, display type $ (0..33) outer; defaults per type.
constexpr CommonRow D(std::string_view key, SettingForm form, std::string_view defs) {
    // Defaults are picked by display type, not by trace: all six traces of type 2 start with the
    // third entry, which is 1 for "DMem.YpDiv#_$=".
    return CommonRow{key, form, 1, 6, defs, 0, kGroupDisplayMemory, 0, 33, 0};
}

// Rows up to the window positions.
constexpr CommonRow kRowsBeforeWindows[] = {
    // Screen, impedance, time domain and expressions.
    K("ScreenDepth=", I, "-16"),
    K("Screensaver=", I, "2"),
    K("RealZ0=", S, "50"),
    K("ImagZ0=", S, "0"),
    F("FFTSource#=", I, 1, 6, "0|1|2|3|4|5"),
    F("FFTWindow#=", I, 1, 6, "0"),
    F("FFT_TPF#=", B, 1, 6, "0"),
    F("FFTMode#=", I, 1, 6, "0"),
    F("GateOn#=", B, 1, 6, "0"),
    K("TimeUnit=", I, "2"),
    K("TStart=", S, "0"),
    K("TStop=", S, "1e-9"),
    K("GateStart=", S, "0"),
    K("GateStop=", S, "0"),
    F("GateOn#=", B, 1, 6, "0"), // the same flags a second time; read again
    K("ShorteningFactor=", R, "0.66"),
    K("ShorteningFactorMultiplier=", R, "1"),
    K("TimeLowF=", I, "0"),
    K("TimeImpulsNorm=", I, "0"),
    F("ParserExpr#=", T, 1, 6, "1", kGroupParser),
    F("ParserCaption#=", T, 1, 6, "Cus1|Cus2|Cus3|Cus4|Cus5|Cus6", kGroupParser),
    F("ParserSubExpr#=", T, 1, 6, "1"),
    F("ParserAlias#=", T, 1, 14, ""),
    // Diagrams, colours, trace types.
    K("NumGraphs=", I, "0"),
    K("CheckBoxes=", I, "0"),
    K("EnableMarkers=", I, "63"),
    F("GraphColor#=", I, 1, 6, "16711680|32768|255|16711935|0|0"),
    K("GridLineWidth", I, "1"),
    K("TraceLineWidth=", I, "1"),
    K("ZoomMode=", I, "2"),
    K("ZoomShading=", I, "30"),
    K("GridColor=", I, "0"),
    K("SmithGridColor=", I, "0"),
    K("SmithYGridColor=", I, "0"),
    K("SmithRGridColor=", I, "16711680"),
    K("TransScr=", B, "0"),
    K("BackColor=", I, "16777215"),
    K("RefColor=", I, "255"),
    K("GateColor=", I, "32768"),
    K("TextColor=", I, "0"),
    K("LParserColor=", I, "0"),
    K("ExtendBackColor=", B, "0"),
    K("RefLineThere=", B, "1"),
    F("DisplayType#=", I, 1, 6, "0|1|2|3|4|5"),
    F("TraceType#=", I, 1, 6, "0|1|2|3|4|5"),
    K("DisplaySettings=", I, "1"),
    K("RefCircleThere=", B, "0"),
    K("RefCircR=", R, "0.5"),
    K("RefCircColor=", I, "255"),
    // Scales and grids.
    K("yDivs=", I, "10"),
    K("rDivs=", I, "5"),
    K("phiDivs=", I, "8"),
    F("AngStart#=", R, 1, 6, "0"),
    F("AngStop#=", R, 1, 6, "6.283185307179586"),
    F("YPerDiv#=", S, 1, 6, "10|5|2|1|20|40"),
    F("YRefLevel#=", S, 1, 6, "0|11|12|13|14|15"),
    F("YRefPos#=", X, 1, 6, "10|2|3|4|5|6"),
    F("YMult#=", I, 1, 6, "0"),
    K("YRefLine=", X, "8"),
    K("YRefLine_=", X, "5"),
    K("xDivs=", I, "10"),
    K("FGridMarkings=", B, "0"),
    K("FREQADAPTEDGRID=", B, "0"),
    K("LOGxDivs=", I, "10"),
    K("VGrid=", B, "1"),
    K("HGrid=", B, "1"),
    K("PolarGridColor=", I, "0"),
    K("PolarPhiMarkings=", I, "2"),
    K("PolarRGrid=", B, "1"),
    K("PolarPhiGrid=", B, "1"),
    // Sweep range, units and main-window options.
    K("FStart=", X, "1000000"),
    K("FStop=", X, "60000000"),
    K("SweepType=", I, "1"),
    K("fUnit=", I, "2"),
    K("cUnit=", I, "2"),
    K("sUnit=", I, "2"),
    K("ProgressBarOn=", B, "1"),
    K("ProgressBarColor=", I, "65280"),
    K("ProgressTextOn=", B, "0"),
    K("SetUpPanel=", I, "0"),
    K("MemAuto=", I, "3"),
    K("NoGraphUpdate=", B, "0"),
    K("SyncInf=", I, "0"),
    K("NoAutoState=", B, "0"),
};

// clang-format off
constexpr CommonRow kRowsAfterWindows[] = {
    // Markers.
    K("MarkerBWLevel=", R, "0"),
    K("MarkerBWLevelStr=", T, ""),
    K("MarkerBNLevel=", R, "0"),
    K("MarkerBNLevelStr=", T, ""),
    K("MarkerDownLLevel=", R, "0"),
    K("MarkerDownRLevel=", R, "0"),
    K("MarkerUpLLevel=", R, "0"),
    K("MarkerUpRLevel=", R, "0"),
    K("MarkerAbsLevel=", R, "0"),
    F("IsMarker#=", B, 1, 12, "0", kGroupMarker),
    F("MarkerType#=", I, 1, 12, "0", kGroupMarker),
    F("fMarker#=", S, 1, 12, "0", kGroupMarker),
    F("pMarker#=", S, 1, 12, "0", kGroupMarker),
    K("RefMarker=", I, "0"),
    K("TRefMarker=", I, "0"),
    K("PhiRefMarker=", I, "0"),
    K("IsRefMarker=", B, "0"),
    K("IsRefPhiMarker=", B, "0"),
    K("MarkerDPI=", I, "0"),
    // Display memory, per display type 0..33.
    D("DMem.YpDiv#_$=", R, "10|0|1|0.1|0.1|0.1|36|36|0|1e-5|1000|100|1000|1e-11|1e-11|0.01|0.01|"
                           "1000|1e-11|1e-11|10|10|0|0.2|0.2|20|0|0|0.01|10|10|1|1|100"),
    D("DMem.Ymult#_$=", I, "0|0|0|5|5|5|0|0|0|2|1|1|1|1|1|1|1|1|1|1|0|0|0|5|5|0|0|0|1|0|0|0|-3|3"),
    D("DMem.YrefLevel#_$=", R, "0|0|1|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|-100|0"),
    D("DMem.YRefPos#_$=", R, "10|0|0|0|5|0|5|5|0|0|0|5|0|0|0|0|5|0|0|0|0|0|0|0|0|0|0|0|5|10|10|5|5|5"),
    D("DMem.valid#_$=", B, "1|0|1|1|1|1|1|1|0|1|1|1|1|1|1|1|1|1|1|1|1|1|0|1|1|1|0|0|1"),

    // Averaging, saving, smoothing, tools.
    K("Average=", I, "0"),
    K("AverageSource=", I, "0"),
    K("AverageTarget=", I, "4"),
    F("AutoSave#=", B, 1, 4, "0", kGroupAutoSave),
    F("AutoSaveSource#=", I, 1, 4, "0|1|2|3", kGroupAutoSave),
    F("AutoSaveTarget#=", I, 1, 4, "7|6|5|4", kGroupAutoSave),
    K("Hilbert=", B, "0"),
    K("HSrc=", I, "0"),
    K("HDest=", I, "0"),
    F("DoSmooth#=", I, 1, 6, "0"),
    K("MatcherOn=", B, "1"),
    K("CalculatorOn=", B, "1"),
    F("Tool#On=", B, 1, 4, "0", kGroupTool),
    F("Tool#Name=", T, 1, 4, "", kGroupTool),
    F("Tool#Path=", T, 1, 4, "", kGroupTool),
    F("Tool#Argument=", T, 1, 4, "", kGroupTool),
    F("Tool#AutoSave=", B, 1, 4, "0", kGroupTool),
    K("DataLogging=", I, "0"),
    K("DataLoggingMode=", I, "0"),
    K("DataLoggingPath=", T, ""),
    K("PostProcessing=", I, "0"),
    K("PostDLL=", T, ""),
    K("PrintComment=", T, "Hello World"),
    K("CalComment=", T, ""),
    K("CalStdComment=", T, ""),
    K("CalStdName=", T, ""),
    K("LastCalName=", T, ""),
    K("LastCalComment=", T, ""),
    K("SParComment=", T, ""),
    K("OverlayUnzoomed=", B, "0"),
    K("LCR_Post", I, "2"),
    K("CrystalSource=", I, "0"),
    K("CrystalZ0=", R, "50"),
    // Column widths of tables.
    F("CrystColWidth#=", I, 0, 14, "50|104"),
    F("FListColWidth#=", I, 0, 4, "50|104"),
    F("MultColWidth#=", I, 0, 6, "50|104"),
    F("GridsColWidth#=", I, 0, 3, "50|104"),
    F("CalColWidth#=", I, 0, 9, "150|40|100|100|100|100|50|100|0|10000"),
    K("CalDir=", T, ""),
    F("CalStdColWidth#=", I, 0, 4, "150|40|100|100|10000"),
    K("CalStdDir=", T, ""),
    // Smith chart, cursor, labels, background picture.
    K("Z-Grid=", B, "1"),
    K("Y-Grid=", B, "0"),
    K("C-Grid=", B, "0"),
    K("SmithMarkings=", B, "0"),
    K("SmithMarkingType=", I, "0"),
    Count("NumReSmithLines=", 1000),
    Item("ReSmithLine#=", R),
    Count("NumImSmithLines=", 1000),
    Item("ImSmithLine#=", R),
    Count("NumVCircs=", 1000),
    Item("VCirc#=", R),
    K("YGridMarkingL=", I, "0"),
    K("YGridMarkingR=", I, "0"),
    K("YTopMarking=", I, "0"),
    K("YMarkingColor=", I, "0"),
    K("CurTextLeft=", I, "0"),
    K("CurTextTop=", I, "0"),
    K("CurTextBig=", B, "0"),
    K("CursorOn=", I, "-1"),
    K("MarTextBig=", B, "0"),
    K("IncFC=", R, "1000000"),
    K("IncFS=", R, "1000000"),
    K("svg_autoload=", B, "0"),
    K("svg_x=", R, "0"),
    K("svg_y=", R, "0"),
    K("svg_zoom=", R, "1"),
    K("svg_xzoom=", R, "1"),
    K("svg_opacity=", I, "0"),
    K("svg_crop=", I, "0"),
    K("svg_transparent=", B, "1"),
    K("svg_angle=", R, "0"),
    K("svg_box=", I, "2"),
    K("svg_pos=", I, "0"),
    K("svg_filename=", T, ""),
    K("svg_dllname=", T, ""),
    K("gridoptionspage=", I, "0"),
    K("MarCapLeft=", I, "54"),
    K("MarCapTop=", I, "0"),
    K("MarCapTransparent=", B, "1"),
    K("LPar.Top=", I, "1"),
    K("LPar.Left=", I, "1"),
    K("LPar.Expr=", T, "m(1)"),
    K("LPar.Pre=", T, "Marker1 @"),
    K("LPar.Post=", T, " Hz"),
    K("LPar.mode=", I, "0"),
    K("LPar.Digits=", I, "9"),
    K("LPar.Size=", I, "0"),
    K("LParIsOn=", B, "0"),
    K("MaxChar=", I, "4"),
    K("MinChar=", I, "2"),
    K("LeftChar=", I, "27"),
    K("RightChar=", I, "26"),
    K("VersionString=", T, ZELK_VERSION_TEXT, kRowNeverRead),
    K("MulVersionString=", T, kMulVersionString),
    // Line calibration standards, port extension and panels.
    Count("NumLLCStandards=", 8, kRowStopsWhenMissing),
    Item("LLC#_Name=", T),
    Item("LLC#_ESR_Expr=", T),
    Item("LLC#_C=", R),
    Item("LLC#_delay=", R),
    Item("LLC#_fStart=", R),
    Item("LLC#_fStop=", R),
    Item("LLC#_on=", B),
    K("PEVisible=", B, "0"),
    K("PVF=", R, "0.7"),
    K("CVF=", R, "0.7"),
    K("Sim11=", T, "0"),
    K("Sim21=", T, "1"),
    K("Sim12=", T, "1"),
    K("Sim22=", T, "0"),
    K("FMeterPos=", I, "0"),
    K("SigGenPos=", I, "0"),
    K("AutoCheckSoft=", B, "1"),
    // Specification tester, print, sweep and generator.
    K("SpecLog=", B, "0"),
    K("SpecLogPath=", T, ""),
    K("SpecTimed=", B, "0"),
    K("SpecTime=", R, "2"),
    K("SpecTU", I, "0"),
    K("SpecStopTimer=", B, "0"),
    K("SpecDLL=", T, ""),
    K("PCopies=", I, "1"),
    K("PHAlign=", I, "8"),
    K("PVAlign=", I, "24"),
    K("PSDate=", B, "1"),
    K("PSTime=", B, "1"),
    K("PTitle=", T, "ZELK Measurement"),
    K("PComment=", T, ""),
    K("PLSPT=", I, "0"),
    K("PMSize=", I, "8"),
    K("PMTrans=", I, "1"),
    K("EnfSweep=", I, "0"),
    F("SigGenF#=", R, 1, 9, "0"),
    // ASCII import tool and optimizer.
    K("I_FData=", I, "0"),
    K("I_FCol=", I, "1"),
    K("I_FU=", I, "0"),
    K("I_F1=", R, "1"),
    K("I_F2=", R, "100"),
    K("I_FFU=", I, "2"),
    K("I_FG=", I, "0"),
    K("I_DDest=", I, "8"),
    K("I_DFmt=", I, "4"),
    K("I_DSrc=", I, "2"),
    K("OptExpr=", T, "z2s(i*w*l+r)"),
    K("OptFrom=", I, "2"),
    K("OptTo=", I, "1"),
    K("OptImage=", H, "", kRowHexOrPlain),
    K("OptIText=", H, "Right-click to load\ra descriptive text\ror picture!"),
    F("OptAlias#=", T, 1, 10, "l|r|"),
    F("OptVal#=", R, 1, 10, "1e-8|1"),
    F("OptD#=", R, 1, 10, "1e-9|0.1|0"),
    F("Opt#=", B, 1, 10, "1|1|0"),
    F("Opt#SubA=", T, 1, 3, "", kGroupOptSub),
    F("Opt#Sub=", T, 1, 3, "1", kGroupOptSub),
    K("OptSplitter=", I, "-1"),
    K("OptStayOnTop=", B, "0"),
    K("StorageScreen=", B, "0"),
};
// clang-format on

// The window-position rows: four keys per tag in the table's order, "WasMaximized=" behind the
// main window and "PrintWasMaximized=" behind the print dialog.
void AddWindowPositionRows(std::vector<CommonRow>& rows, std::deque<std::string>& keys) {
    const WindowPositionTable defaults;
    constexpr const char* suffixes[4] = {".L=", ".T=", ".W=", ".H="};
    for (int i = 0; i < kWindowPositionCount; ++i) {
        const std::string tag = kWindowPositionTags[static_cast<size_t>(i)];
        const WindowPosition& p = defaults.Entries[static_cast<size_t>(i)];
        const int values[4] = {p.Left, p.Top, p.Width, p.Height};
        for (int k = 0; k < 4; ++k) {
            // CommonRow holds only string views, so the texts live in the deque. Its push_back
            // leaves references to existing elements valid, whereas a growing vector could move
            // the strings and leave the views dangling.
            keys.push_back(tag + suffixes[k]);
            const std::string_view key = keys.back();
            keys.push_back(std::to_string(values[k]));
            rows.push_back(K(key, I, keys.back()));
        }
        if (tag == "MainF") rows.push_back(K("WasMaximized=", I, "0"));
        if (tag == "FPR") rows.push_back(K("PrintWasMaximized=", I, "0"));
    }
}

} // namespace

std::span<const CommonRow> CommonSettingsRows() {
    // The texts are declared first, so they exist before the rows that view them are built and are
    // destroyed after them. The table is built once, on the first call, and the span handed out
    // stays valid until the program ends.
    static std::deque<std::string> generatedTexts;
    static const std::vector<CommonRow> rows = [] {
        std::vector<CommonRow> r(std::begin(kRowsBeforeWindows), std::end(kRowsBeforeWindows));
        AddWindowPositionRows(r, generatedTexts);
        r.insert(r.end(), std::begin(kRowsAfterWindows), std::end(kRowsAfterWindows));
        return r;
    }();
    return rows;
}

std::string SettingKey(std::string_view base, int n, std::string_view rest) {
    std::string k(base);
    k += std::to_string(n);
    k += rest;
    return k;
}

// ---- Value forms -----------------------------------------------------------------------------

namespace {

// Rounds a real to the nearest integer, halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
// The bound of 9.2e18 lies just below the largest long long, about 9.22e18, beyond which llround
// has no defined result. Such values, NaN, infinities, texts and an empty value give 0.
long long AsInteger(const SettingValue& v) {
    if (const long long* n = std::get_if<long long>(&v)) return *n;
    if (const double* x = std::get_if<double>(&v))
        return std::isfinite(*x) && std::fabs(*x) < 9.2e18 ? std::llround(*x) : 0;
    return 0;
}

double AsReal(const SettingValue& v) {
    if (const double* x = std::get_if<double>(&v)) return *x;
    if (const long long* n = std::get_if<long long>(&v)) return static_cast<double>(*n);
    return 0.0;
}

// The value text of v in form.
std::string FormatSetting(SettingForm form, const SettingValue& v) {
    // A text bypasses the numeric forms, so an owner can write its own spelling even for a key
    // declared as Int or Sci.
    if (const std::string* s = std::get_if<std::string>(&v))
        return form == SettingForm::HexText ? StrToHex(*s) : *s;
    switch (form) {
    case SettingForm::Int:
    case SettingForm::Bool:
    case SettingForm::Text:
        if (form == SettingForm::Text && std::holds_alternative<double>(v))
            return FloatToStr(std::get<double>(v));
        return SettingInteger(AsInteger(v));
    case SettingForm::Hex:
        return SettingHex(static_cast<unsigned long long>(AsInteger(v)));
    case SettingForm::Sci:
        return SettingScientific(AsReal(v));
    case SettingForm::Real:
        return SettingPlainReal(AsReal(v));
    case SettingForm::Fix:
        return SettingFixed(AsReal(v));
    case SettingForm::HexText:
        return StrToHex(SettingInteger(AsInteger(v)));
    }
    return {};
}

// A default as the writer writes it: numbers from their text, texts as they are.
std::string FormatDefault(SettingForm form, std::string_view text) {
    // Numbers are parsed and sent through FormatSetting, so an untouched default is spelled just
    // as an owner's value would be. HexText is encoded here because the table holds it in readable
    // form.
    switch (form) {
    case SettingForm::Text:
        return std::string(text);
    case SettingForm::HexText:
        return StrToHex(text);
    case SettingForm::Int:
    case SettingForm::Bool:
    case SettingForm::Hex: {
        int n = 0;
        ParseKeyInteger(text, n);
        return FormatSetting(form, static_cast<long long>(n));
    }
    default: {
        double x = 0;
        ParseKeyFloat(text, x);
        return FormatSetting(form, x);
    }
    }
}

// The value text as the owner receives it; empty when a HexText value cannot be decoded.
std::optional<std::string> DecodeSetting(SettingForm form, uint16_t flags, const std::string& raw) {
    // Only HexText is encoded in the file. A value that does not decode is passed on raw when the
    // row has kRowHexOrPlain, as "OptImage=" does; otherwise the empty result makes Read leave the
    // owner's value alone.
    if (form != SettingForm::HexText) return raw;
    try {
        return HexToStr(raw);
    } catch (const ConvertError&) {
        if (flags & kRowHexOrPlain) return raw;
        return std::nullopt;
    }
}

// Default number idx (0-based) of a '|' list; the last one repeats.
std::string_view DefaultAt(std::string_view defs, int idx) {
    std::string_view rest = defs;
    // Each pass drops one entry with its bar until idx is reached or no bar is left. A trailing
    // bar makes the repeated default empty: "l|r|" gives l, r and then empty texts for index 2 and
    // above.
    for (int i = 0;; ++i) {
        const size_t bar = rest.find('|');
        if (i == idx || bar == std::string_view::npos) return rest.substr(0, bar);
        rest.remove_prefix(bar + 1);
    }
}

// Puts index for each '#' and outer for each '$': "DMem.YpDiv#_$=" with 3 and 12 becomes
// "DMem.YpDiv3_12=". List items pass 0 as outer, which has no effect on a pattern without '$'.
std::string ExpandKey(std::string_view pattern, int index, int outer) {
    std::string k;
    for (char c : pattern) {
        if (c == '#')
            k += std::to_string(index);
        else if (c == '$')
            k += std::to_string(outer);
        else
            k += c;
    }
    return k;
}

} // namespace

// ---- Bindings --------------------------------------------------------------------------------

IntCheck InRange(int lo, int hi) {
    return [lo, hi](int n) { return n >= lo && n <= hi; };
}

// The closures hold a reference to v, so v must outlive the registry it is bound to. A number that
// check refuses changes nothing and leaves apply uncalled. An accepted one is stored before apply
// runs, so the hook sees the new value.
SettingBinding IntSetting(int& v, IntCheck check, ApplyHook apply) {
    return {[&v, check = std::move(check), apply = std::move(apply)](const std::string& text) {
                int n = v;
                ParseKeyInteger(text, n);
                if (check && !check(n)) return;
                v = n;
                if (apply) apply();
            },
            [&v]() -> SettingValue { return static_cast<long long>(v); }};
}

SettingBinding FlagSetting(bool& v, ApplyHook apply) {
    return {[&v, apply = std::move(apply)](const std::string& text) {
                // Only 1 switches the flag on; 0, 2 and -1 all switch it off.
                int n = 0;
                ParseKeyInteger(text, n);
                v = n == 1;
                if (apply) apply();
            },
            [&v]() -> SettingValue { return v ? 1LL : 0LL; }};
}

SettingBinding RealSetting(double& v, ApplyHook apply) {
    return {[&v, apply = std::move(apply)](const std::string& text) {
                double x = 0;
                // Unreadable text, infinity and NaN leave v as it was and skip the hook, so a
                // value taken from the file is finite.
                if (!ParseKeyFloat(text, x) || !std::isfinite(x)) return;
                v = x;
                if (apply) apply();
            },
            [&v]() -> SettingValue { return v; }};
}

SettingBinding TextSetting(std::string& v, ApplyHook apply) {
    return {[&v, apply = std::move(apply)](const std::string& text) {
                v = text;
                if (apply) apply();
            },
            [&v]() -> SettingValue { return v; }};
}

SettingBinding ColorSetting(uint32_t& v, ApplyHook apply) {
    return {[&v, apply = std::move(apply)](const std::string& text) {
                // The colour is held as unsigned bits but written as a signed 32-bit number:
                // 0xFF00000F, whose top byte marks a system colour, is written as -16777201 and
                // turns back into the same bits when read.
                int n = static_cast<int>(v);
                ParseKeyInteger(text, n);
                v = static_cast<uint32_t>(n);
                if (apply) apply();
            },
            [&v]() -> SettingValue { return static_cast<long long>(static_cast<int32_t>(v)); }};
}

// Fits lists with one item per index: the member argument is ignored and only column 0 is read.
// The vector is first rebuilt with n zeros, so a missing or unreadable line gives 0 in its own
// place and the items behind it keep their index.
SettingListBinding RealListSetting(std::vector<double>& v, ApplyHook apply) {
    return {[&v] { return static_cast<int>(v.size()); },
            [&v](int i, int) -> SettingValue { return v[static_cast<size_t>(i)]; },
            [&v, apply = std::move(apply)](int n, const SettingListItems& items) {
                v.assign(static_cast<size_t>(n), 0.0);
                for (int i = 0; i < n; ++i) {
                    const auto& text = items[static_cast<size_t>(i)][0];
                    double x = 0;
                    if (text && ParseKeyFloat(*text, x) && std::isfinite(x))
                        v[static_cast<size_t>(i)] = x;
                }
                if (apply) apply();
            }};
}

// ---- The registry ----------------------------------------------------------------------------

CommonSettings::CommonSettings() {
    const std::span<const CommonRow> rows = CommonSettingsRows();
    // Adds one key with its default already in file form, and a step that refers to it by
    // position. entryIndex_ collects several entries under one key, because the table lists
    // "GateOn#=" twice and both lines have to be written.
    auto addEntry = [this](std::string key, const CommonRow& row, int defaultIndex) {
        Entry e;
        e.Key = std::move(key);
        e.Form = row.Form;
        e.Flags = row.Flags;
        e.Default = FormatDefault(row.Form, DefaultAt(row.Defaults, defaultIndex));
        entryIndex_[e.Key].push_back(static_cast<int>(entries_.size()));
        steps_.push_back(Step{false, static_cast<int>(entries_.size()), -1, {}});
        entries_.push_back(std::move(e));
    };
    for (size_t r = 0; r < rows.size();) {
        const CommonRow& row = rows[r];
        // A count row takes the item rows behind it into one List, which is a single step. The
        // items get no entries of their own, because their number is known only when a file is
        // read or an owner is asked.
        if (row.Flags & kRowListCount) {
            List list;
            list.CountKey = std::string(row.Key);
            list.CountDefault = FormatDefault(I, row.Defaults);
            list.Flags = row.Flags;
            list.Limit = row.Limit;
            size_t next = r + 1;
            for (; next < rows.size() && (rows[next].Flags & kRowListItem); ++next)
                list.Members.push_back({rows[next].Key, rows[next].Form, rows[next].Flags});
            listIndex_[list.CountKey] = static_cast<int>(lists_.size());
            steps_.push_back(Step{true, static_cast<int>(lists_.size()), -1, {}});
            lists_.push_back(std::move(list));
            r = next;
            continue;
        }
        if (row.Last < row.First) { // a single key
            addEntry(std::string(row.Key), row, 0);
            ++r;
            continue;
        }
        // A family, or a group of families written index by index.
        size_t end = r + 1;
        // The first row's index range serves the whole group, so the rows of a group must share
        // it. Keys go index by index: "Tool1On=", "Tool1Name=" and so on up to "Tool1AutoSave=",
        // then "Tool2On=".
        if (row.Group != 0)
            while (end < rows.size() && rows[end].Group == row.Group)
                ++end;
        const bool twoIndices = row.OuterLast >= row.OuterFirst;
        const int outerFirst = twoIndices ? row.OuterFirst : 0;
        const int outerLast = twoIndices ? row.OuterLast : 0;
        // The outer index is the slow one: "DMem.YpDiv1_0=" is followed by the other four keys of
        // trace 1, then come those of trace 2, and type 1 starts after trace 6. Five rows, 6
        // traces and 34 types make 1020 entries. A family without a second index runs the outer
        // loop once.
        for (int o = outerFirst; o <= outerLast; ++o)
            for (int i = row.First; i <= row.Last; ++i)
                for (size_t g = r; g < end; ++g)
                    addEntry(ExpandKey(rows[g].Key, i, o), rows[g],
                             twoIndices ? o - outerFirst : i - row.First);
        r = end;
    }
}

// Every entry with this key shares the binding, so both "GateOn1=" lines are read into and written
// from one owner. The key is the expanded one, "FFTMode3=" and not "FFTMode#=". An unknown key
// throws before anything is changed.
void CommonSettings::Bind(std::string_view key, SettingBinding binding) {
    const auto it = entryIndex_.find(std::string(key));
    if (it == entryIndex_.end())
        throw std::invalid_argument("the common settings have no key " + std::string(key));
    const int b = static_cast<int>(bindings_.size());
    bindings_.push_back(std::move(binding));
    for (int e : it->second) {
        entries_[static_cast<size_t>(e)].Binding = b;
        // The owner's value takes over from here; text kept from an earlier read would otherwise
        // come back whenever the owner has nothing to write.
        entries_[static_cast<size_t>(e)].Kept.reset();
    }
}

// The list is named by its count key, such as "NumVCircs=". From now on the owner supplies the
// count and each item, so the kept count and the kept items are dropped together and cannot
// disagree.
void CommonSettings::BindList(std::string_view countKey, SettingListBinding binding) {
    const auto it = listIndex_.find(std::string(countKey));
    if (it == listIndex_.end())
        throw std::invalid_argument("the common settings have no list " + std::string(countKey));
    List& list = lists_[static_cast<size_t>(it->second)];
    list.Binding = static_cast<int>(listBindings_.size());
    listBindings_.push_back(std::move(binding));
    list.KeptCount.reset();
    list.KeptItems.clear();
}

// Hands a run of neighbouring keys to one owner that reads and writes them itself. The checks come
// before the first change, so a throw leaves the registry as it was. For a key that occurs twice,
// its first entry marks the border.
void CommonSettings::BindBlock(std::string_view firstKey, std::string_view lastKey,
                               SettingBlockBinding binding) {
    const auto first = entryIndex_.find(std::string(firstKey));
    const auto last = entryIndex_.find(std::string(lastKey));
    if (first == entryIndex_.end() || last == entryIndex_.end())
        throw std::invalid_argument("the common settings have no block " + std::string(firstKey));
    const int a = first->second.front(), z = last->second.front();
    size_t from = 0, to = 0;
    for (size_t s = 0; s < steps_.size(); ++s) {
        if (steps_[s].IsList) continue;
        if (steps_[s].Index == a) from = s;
        if (steps_[s].Index == z) to = s;
    }
    if (to < from) throw std::invalid_argument("block keys out of order: " + std::string(lastKey));
    // A list step's Index counts in lists_, not in entries_, so the loop at the end would reset
    // the wrong entry if a list were allowed.
    for (size_t s = from; s <= to; ++s)
        if (steps_[s].IsList)
            throw std::invalid_argument("a block cannot hold a list: " + std::string(firstKey));
    Entry& e = entries_[static_cast<size_t>(a)];
    e.Block = static_cast<int>(blocks_.size());
    blocks_.push_back(std::move(binding));
    // BlockEnd is one past the last step, and only the first step of the block carries it. Read
    // and Text jump there, so bindings and hooks on keys inside the block are passed over.
    steps_[from].BlockEnd = static_cast<int>(to + 1);
    for (size_t s = from; s <= to; ++s)
        entries_[static_cast<size_t>(steps_[s].Index)].Kept.reset();
}

// A key with two entries gets the hook on both steps, so it runs twice in one Read. A list is
// matched by its count key; the patterns of its items are not found.
void CommonSettings::AddStepHooks(std::string_view key, int hook) {
    bool any = false;
    for (Step& s : steps_) {
        const std::string& k = s.IsList ? lists_[static_cast<size_t>(s.Index)].CountKey
                                        : entries_[static_cast<size_t>(s.Index)].Key;
        if (k == key) {
            s.Hooks.push_back(hook);
            any = true;
        }
    }
    if (!any) throw std::invalid_argument("the common settings have no key " + std::string(key));
}

// The hook runs during Read, right after the step of its key, and learns whether that key was in
// the file. Attached to the last key of a group, it finds the earlier ones already handed to their
// owners.
void CommonSettings::AddGroupHook(std::string_view key, std::function<void(bool present)> hook) {
    hooks_.push_back(std::move(hook));
    AddStepHooks(key, static_cast<int>(hooks_.size()) - 1);
}

bool CommonSettings::IsBound(std::string_view key) const {
    const std::string k(key);
    if (const auto l = listIndex_.find(k); l != listIndex_.end())
        return lists_[static_cast<size_t>(l->second)].Binding >= 0;
    const auto it = entryIndex_.find(k);
    if (it == entryIndex_.end()) return false;
    // A key inside a bound block counts as bound.
    const int e = it->second.front();
    if (entries_[static_cast<size_t>(e)].Binding >= 0) return true;
    // Only the first step of a block knows about it, so each block's range is searched for the
    // entry.
    for (size_t s = 0; s < steps_.size(); ++s) {
        if (steps_[s].BlockEnd < 0) continue;
        for (size_t t = s; t < static_cast<size_t>(steps_[s].BlockEnd); ++t)
            if (!steps_[t].IsList && steps_[t].Index == e) return true;
    }
    return false;
}

bool CommonSettings::HasRow(std::string_view key) const {
    const std::string k(key);
    return entryIndex_.count(k) > 0 || listIndex_.count(k) > 0;
}

// Besides expanded keys it knows item patterns as the table spells them, so "VCirc#=" gives Real
// while "VCirc0=" gives nothing.
std::optional<SettingForm> CommonSettings::FormOf(std::string_view key) const {
    const std::string k(key);
    if (const auto it = entryIndex_.find(k); it != entryIndex_.end())
        return entries_[static_cast<size_t>(it->second.front())].Form;
    if (listIndex_.count(k)) return SettingForm::Int;
    for (const List& l : lists_)
        for (const Member& m : l.Members)
            if (m.Pattern == key) return m.Form;
    return std::nullopt;
}

std::vector<std::string> CommonSettings::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(steps_.size());
    for (const Step& s : steps_)
        keys.push_back(s.IsList ? lists_[static_cast<size_t>(s.Index)].CountKey
                                : entries_[static_cast<size_t>(s.Index)].Key);
    return keys;
}

// Tells what Text would write for a key that has no owner, decoded from hex where the form asks
// for it. A bound key gives nothing, because its owner has the value; HexText that cannot be
// decoded gives nothing either.
std::optional<std::string> CommonSettings::KeptText(std::string_view key) const {
    if (IsBound(key)) return std::nullopt;
    const std::string k(key);
    if (const auto l = listIndex_.find(k); l != listIndex_.end()) {
        const List& list = lists_[static_cast<size_t>(l->second)];
        return list.KeptCount ? *list.KeptCount : list.CountDefault;
    }
    const auto it = entryIndex_.find(k);
    if (it == entryIndex_.end()) return std::nullopt;
    const Entry& e = entries_[static_cast<size_t>(it->second.front())];
    return DecodeSetting(e.Form, e.Flags, e.Kept ? *e.Kept : e.Default);
}

// Sends keys without an owner back to their defaults; the variables behind bound keys are not
// touched.
void CommonSettings::ForgetKeptValues() {
    for (Entry& e : entries_)
        e.Kept.reset();
    for (List& l : lists_) {
        l.KeptCount.reset();
        l.KeptItems.clear();
    }
}

// present is passed to the hooks and is true even when the count is then refused. stop asks Read
// to end at once: if "NumLLCStandards=" is missing, the rows behind it keep the values they have.
void CommonSettings::ReadList(SettingsReader& f, List& list, bool& present, bool& stop) {
    std::string text;
    present = ReadKeyString(f, list.CountKey, text);
    stop = !present && (list.Flags & kRowStopsWhenMissing);
    if (!present) return;
    // A count that is no integer, below 0 or above the limit is malformed: the list keeps
    // what it held.
    int n = 0;
    if (!ParseKeyInteger(text, n) || n < 0 || n > list.Limit) return;
    const bool bound = list.Binding >= 0;
    SettingListItems items(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto& item = items[static_cast<size_t>(i)];
        item.resize(list.Members.size());
        for (size_t m = 0; m < list.Members.size(); ++m) {
            const Member& member = list.Members[m];
            std::string value;
            if (!ReadKeyString(f, ExpandKey(member.Pattern, i, 0), value)) continue;
            // An owner gets decoded text, while an unbound list keeps the raw text, since Text
            // writes that back without formatting it.
            item[m] = bound ? DecodeSetting(member.Form, member.Flags, value) : value;
        }
    }
    if (bound) {
        listBindings_[static_cast<size_t>(list.Binding)].read(n, items);
    } else {
        list.KeptCount = text;
        list.KeptItems = std::move(items);
    }
}

// Applies the file step by step in table order. Outside a block, a key missing from the file
// changes neither its owner nor its kept text, so a second load works as an update and not as a
// reset.
void CommonSettings::Read(SettingsReader& f) {
    for (size_t s = 0; s < steps_.size(); ++s) {
        const Step& step = steps_[s];
        bool present = false;
        if (step.IsList) {
            bool stop = false;
            ReadList(f, lists_[static_cast<size_t>(step.Index)], present, stop);
            if (stop) return;
        } else {
            Entry& e = entries_[static_cast<size_t>(step.Index)];
            if (step.BlockEnd >= 0) {
                blocks_[static_cast<size_t>(e.Block)].read(f);
                s = static_cast<size_t>(step.BlockEnd) - 1;
                continue;
            }
            // "VersionString=" has this flag: its value in an existing file is passed over, so it
            // is not carried into the next save.
            if (e.Flags & kRowNeverRead) continue;
            std::string text;
            present = ReadKeyString(f, e.Key, text);
            if (!present && (e.Flags & kRowStopsWhenMissing)) return;
            if (present) {
                if (e.Binding >= 0)
                    if (auto value = DecodeSetting(e.Form, e.Flags, text))
                        bindings_[static_cast<size_t>(e.Binding)].read(*value);
                // Kept for an owner that has no value to write back (its window is not there).
                e.Kept = std::move(text);
            }
        }
        for (int h : step.Hooks)
            hooks_[static_cast<size_t>(h)](present);
    }
}

void CommonSettings::WriteLine(std::string& out, const std::string& key,
                               const std::string& value) const {
    // A value never breaks the line form.
    out += key;
    // A line break inside a value would start a new line that could be taken for another key, so
    // "a\r\nb" is written as "ab". Nothing is put between key and value; the '=' is part of the
    // key.
    for (char c : value)
        if (c != '\r' && c != '\n') out += c;
    out += "\r\n";
}

// Builds the whole file in memory in step order. For a single key the owner's value comes first,
// then the text kept from the last read, then the default.
std::string CommonSettings::Text() const {
    std::string out;
    out.reserve(64 * 1024);
    for (size_t s = 0; s < steps_.size(); ++s) {
        const Step& step = steps_[s];
        if (step.IsList) {
            const List& list = lists_[static_cast<size_t>(step.Index)];
            if (list.Binding >= 0) {
                const SettingListBinding& b = listBindings_[static_cast<size_t>(list.Binding)];
                const int n = std::max(0, b.count());
                WriteLine(out, list.CountKey, SettingInteger(n));
                for (int i = 0; i < n; ++i)
                    for (size_t m = 0; m < list.Members.size(); ++m) {
                        const Member& member = list.Members[m];
                        const SettingValue v = b.item(i, static_cast<int>(m));
                        WriteLine(out, ExpandKey(member.Pattern, i, 0),
                                  FormatSetting(member.Form, v));
                    }
            } else {
                // Kept items that had no line in the file are skipped, so the gaps stay as they
                // were read. Without a kept count the default 0 is written, and there are no kept
                // items to follow it.
                WriteLine(out, list.CountKey, list.KeptCount ? *list.KeptCount : list.CountDefault);
                for (size_t i = 0; i < list.KeptItems.size(); ++i)
                    for (size_t m = 0; m < list.Members.size(); ++m)
                        if (const auto& v = list.KeptItems[i][m])
                            WriteLine(out,
                                      ExpandKey(list.Members[m].Pattern, static_cast<int>(i), 0),
                                      *v);
            }
            continue;
        }
        const Entry& e = entries_[static_cast<size_t>(step.Index)];
        if (step.BlockEnd >= 0) {
            SettingsWriter w(std::string{});
            blocks_[static_cast<size_t>(e.Block)].write(w);
            out += w.content();
            s = static_cast<size_t>(step.BlockEnd) - 1;
            continue;
        }
        std::string value = e.Kept ? *e.Kept : e.Default;
        if (e.Binding >= 0) {
            const SettingValue v = bindings_[static_cast<size_t>(e.Binding)].write();
            // An owner that has no value at the moment returns the empty alternative; the kept
            // text or the default then stays in the file, where formatting the empty value would
            // give a 0.
            if (!std::holds_alternative<std::monostate>(v)) value = FormatSetting(e.Form, v);
        }
        WriteLine(out, e.Key, value);
    }
    return out;
}

CommonSettings& commonSettings() {
    static CommonSettings s;
    return s;
}

namespace {
std::string CommonSettingsPath() {
    return platform::ProgramFolder() + kCommonSettingsFileName;
}
} // namespace

// False means that the file could not be opened; owners and kept texts then stay as they were.
bool LoadCommonSettings() {
    SettingsReader f;
    if (!OpenTextForRead(f, CommonSettingsPath())) return false;
    commonSettings().Read(f);
    f.close();
    return true;
}

void LoadCommonSettingsText(std::string text) {
    SettingsReader f;
    OpenTextFromBuffer(f, std::move(text));
    commonSettings().Read(f);
}

void SaveCommonSettings() {
    // Text() is finished before the file is replaced, so an exception from an owner leaves the old
    // file in place.
    ReplaceFileContent(CommonSettingsPath(), commonSettings().Text());
}

// ---- The core's own keys -----------------------------------------------------------------

CoreSettings& coreSettings() {
    static CoreSettings s;
    return s;
}

PrintSettings& printSettings() {
    static PrintSettings s;
    return s;
}

// Has to run before LoadCommonSettings if these variables are to receive the stored values, since
// binding alone fetches nothing. The bindings keep references to the settings objects, so those
// must live as long as the registry is used.
void RegisterCoreCommonSettings(CommonSettings& s) {
    CoreSettings& c = coreSettings();
    // The empty check takes any integer. With the default -16 the hook runs but leaves the display
    // alone; a stored 32 would ask for a depth of 32.
    s.Bind("ScreenDepth=", IntSetting(c.ScreenDepth, {}, [] {
               // A depth above 0 asks for that colour depth at the screen's current size.
               if (coreSettings().ScreenDepth > 0) SetDisplayDepth(coreSettings().ScreenDepth);
           }));
    s.Bind("NoAutoState=", FlagSetting(mainWindow().NoAutoState));

    WindowPositionTable& w = windowPositions();
    // Hands over the whole run of window keys in one piece, including any maximized flag that lies
    // between these two. A tag placed outside this range in the tag table would not be covered by
    // the block.
    s.BindBlock("MainF.L=", "FIT.H=",
                {[&w](SettingsReader& f) { ReadWindowPositionKeys(f, w); },
                 [&w](SettingsWriter& out) { WriteWindowPositionKeys(out, w); }});

    PrintSettings& p = printSettings();
    s.Bind("PCopies=", IntSetting(p.PCopies));
    s.Bind("PHAlign=", IntSetting(p.PHAlign));
    s.Bind("PVAlign=", IntSetting(p.PVAlign));
    s.Bind("PSDate=", FlagSetting(p.PSDate));
    s.Bind("PSTime=", FlagSetting(p.PSTime));
    s.Bind("PTitle=", TextSetting(p.PTitle));
    s.Bind("PComment=", TextSetting(p.PComment));
    s.Bind("PLSPT=", IntSetting(p.PLSPT));
    s.Bind("PMTrans=", IntSetting(p.PMTrans));
}

} // namespace core
