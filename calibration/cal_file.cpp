/*
 * Saves the calibration state as a text file of one item per line and loads it back, with a
 * CalFileRecord between text and program. SaveCalFile captures the shared state into a record,
 * formats it and replaces the file. LoadCalFile parses the text, compares the instrument with the
 * running one and then applies the record, so a refused file leaves the state as it was.
 * FormatCalFile and ParseBody must agree line by line, and the version in the model word tells the
 * parser which sections exist. The header functions read just the leading lines, for listings.
 */
#include "calibration/cal_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "calibration/cal_data.h"
#include "calibration/cal_file_apply.h"
#include "calibration/cal_file_commands.h"
#include "calibration/cal_status.h"
#include "calibration/error_terms.h"
#include "calibration/kit_expressions.h"
#include "calibration/port_extension.h"
#include "calibration/services.h"
#include "core/instrument_settings.h"
#include "core/number_format.h"
#include "core/prompt.h"
#include "core/settings_file.h"
#include "display/dialogs.h"
#include "display/frequency_axis_dialog.h"
#include "engine/measurement_data.h"
#include "engine/plugin_management.h"
#include "engine/sweep_grid.h"
#include "files/services.h"

namespace calibration {

namespace {

// Lines are written with CR LF; the reader accepts a bare LF too.
constexpr std::string_view kEol = "\r\n";
constexpr std::string_view kHead = "Error reading Cal file!\r\n";

void Real(std::string& s, double v) {
    core::AppendPlainReal(s, v);
}

void Line(std::string& s, std::string_view text) {
    s += text;
    s += kEol;
}

void RealLine(std::string& s, double v) {
    Real(s, v);
    s += kEol;
}

void ComplexLine(std::string& s, const core::TComplex& c) {
    Real(s, c.Re);
    s += ' ';
    Real(s, c.Im);
    s += kEol;
}

void Ints(std::string& s, std::initializer_list<long long> v) {
    bool first = true;
    for (long long i : v) {
        if (!first) s += ' ';
        s += std::to_string(i);
        first = false;
    }
    s += kEol;
}

// Writes n values of a, zero where a is shorter.
void ComplexLines(std::string& s, const core::TComplexArray& a, int n) {
    for (int i = 0; i < n; ++i)
        ComplexLine(s, static_cast<size_t>(i) < a.size() ? a[static_cast<size_t>(i)]
                                                         : core::TComplex{0, 0});
}

// A failed parse: the reason, with the line it was found on.
struct ParseError {
    std::string Reason;
};

// A forward cursor over the text of a file. Its methods consume whole lines and throw ParseError
// on bad input, so the parse functions need no error checks of their own. The views it hands out
// point into the text, which must outlive them.
class Reader {
public:
    Reader(std::string_view text, int maxPoints) : text_(text), maxPoints_(maxPoints) {}

    int LineNumber() const { return line_; }
    bool AtEnd() const { return pos_ >= text_.size(); }

    // The line count goes up after a line was taken, so an error about a value names the line that
    // holds it, while an unexpected end names the last line read. A last line without a line break
    // is still returned.
    std::string_view Next() {
        if (AtEnd()) throw ParseError{"unexpected end of file"};
        const size_t end = text_.find('\n', pos_);
        std::string_view l =
            text_.substr(pos_, end == std::string_view::npos ? text_.size() - pos_ : end - pos_);
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        ++line_;
        return l;
    }
    std::string Text() { return std::string(Next()); }

    // The blank-separated fields of one line.
    std::vector<std::string_view> Fields(std::string_view l) const {
        std::vector<std::string_view> f;
        size_t i = 0;
        while (i < l.size()) {
            while (i < l.size() && (l[i] == ' ' || l[i] == '\t'))
                ++i;
            const size_t b = i;
            while (i < l.size() && l[i] != ' ' && l[i] != '\t')
                ++i;
            if (i > b) f.push_back(l.substr(b, i - b));
        }
        return f;
    }
    static double ToReal(std::string_view t) {
        // std::from_chars does not accept a leading plus sign, so it is removed here.
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        double v = 0;
        const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        // The whole field must be consumed, so "1.5x" is refused. The finite test is needed
        // because std::from_chars also reads "inf" and "nan".
        if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v))
            throw ParseError{"'" + std::string(t) + "' is not a valid number"};
        return v;
    }
    static long long ToInt(std::string_view t) {
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        long long v = 0;
        const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec != std::errc() || p != t.data() + t.size())
            throw ParseError{"'" + std::string(t) + "' is not a valid integer"};
        return v;
    }
    // Fields beyond the requested count are tolerated. This lets the border count line carry words
    // after its number.
    std::vector<std::string_view> Values(size_t count) {
        std::vector<std::string_view> f = Fields(Next());
        if (f.size() < count)
            throw ParseError{std::to_string(count) + " values expected, " +
                             std::to_string(f.size()) + " found"};
        return f;
    }
    double RealValue() { return ToReal(Values(1)[0]); }
    int IntValue(long long lo, long long hi, const char* what) {
        const long long v = ToInt(Values(1)[0]);
        return Checked(v, lo, hi, what);
    }
    // The range is tested in 64 bits before the narrowing, so a huge number in the file is
    // reported instead of wrapping. The limits passed in must themselves fit an int.
    static int Checked(long long v, long long lo, long long hi, const char* what) {
        if (v < lo || v > hi)
            throw ParseError{std::string(what) + " " + std::to_string(v) + " is outside " +
                             std::to_string(lo) + ".." + std::to_string(hi)};
        return static_cast<int>(v);
    }
    core::TComplex ComplexValue() {
        const auto f = Values(2);
        return {ToReal(f[0]), ToReal(f[1])};
    }
    // Memory for n values is taken before the first one is read, so callers pass a count already
    // checked against MaxPoints.
    core::TComplexArray ComplexValues(int n) {
        core::TComplexArray a(static_cast<size_t>(n));
        for (core::TComplex& c : a)
            c = ComplexValue();
        return a;
    }
    int MaxPoints() const { return maxPoints_; }

    // A header read passes over the LLC values without keeping them.
    bool KeepsValues() const { return keepValues_; }
    void PassOverValues() { keepValues_ = false; }
    // The lines are counted but not parsed, so a bad number among them goes unnoticed, whereas
    // running out of text still throws.
    void SkipLines(int n) {
        for (int i = 0; i < n; ++i)
            Next();
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 0;
    int maxPoints_;
    bool keepValues_ = true;
};

// Reads the sections that came with successive versions. Each early return ends the layout of one
// version, so the order of the tests follows the order of the lines. The Has flags record which
// sections were present, and ApplyCalFile leaves the matching kit settings alone when a flag is
// false, except for the standard's name and comment.
void ParseModelSections(Reader& in, CalFileRecord& r) {
    const int v = r.Version;
    if (v == 0) return;
    r.HasExtModel = true;
    for (size_t s = 0; s < 3; ++s) {
        r.CalExtModelExpr[s] = in.Text();
        r.CalExtModelType[s] = in.IntValue(0, 2, "model type");
        r.CalExtModelDelay[s] = in.RealValue();
    }
    // Versions 2 and 3 hold six lines here that have no place in the record. Four are passed over
    // unread and two must be integers, which keeps the cursor in step with the port extension line
    // that follows.
    if (v == 2 || v == 3) {
        for (int i = 0; i < 4; ++i)
            in.Next();
        for (int i = 0; i < 2; ++i)
            Reader::ToInt(in.Values(1)[0]);
        return;
    }
    if (v == 1) return;
    r.HasComment = true;
    r.Comment = in.Text();
    r.HasLLC = true;
    const int n = in.IntValue(0, kMaxLLCStandards, "number of LLC standards");
    for (int j = 0; j < n; ++j) {
        T_LLC_Pars p;
        p.Name = in.Text();
        p.ESR_Expr = in.Text();
        p.C = in.RealValue();
        p.delay = in.RealValue();
        p.fStart = in.RealValue();
        p.fStop = in.RealValue();
        p.on = in.IntValue(0, 1, "LLC on flag") == 1;
        r.LLCStandards.push_back(p);
        // The four blocks belong to the calibration indices 0 to 3. Each has its own count, which
        // may be 0 and need not equal the point count of the sweep.
        for (size_t k = 0; k < 4; ++k) {
            const int m = in.IntValue(0, in.MaxPoints(), "LLC value count");
            if (in.KeepsValues())
                r.CalLLC[k].push_back(in.ComplexValues(m));
            else
                in.SkipLines(m);
        }
    }
    if (v == 4) return;
    r.HasThru = true;
    r.CalDelThru = in.RealValue();
    r.CalTThru = in.RealValue();
    r.ThruTrans = in.Text();
    r.ThruRef = in.Text();
    r.ThruDelay = in.RealValue();
    if (v == 5) return;
    r.HasStdName = true;
    r.CalStdName = in.Text();
    r.CalStdComment = in.Text();
}

// Lines 1 to 12: everything before the stored standards.
void ParseHead(Reader& in, CalFileRecord& r) {
    auto f = in.Values(2);
    r.InstrumentKind = Reader::Checked(Reader::ToInt(f[0]), -1000, 1000, "instrument kind");
    r.Mode = Reader::Checked(Reader::ToInt(f[1]), 0, 4, "mode");
    // The extra name line exists for instrument kinds below -1 alone, and FormatCalFile writes it
    // under the same condition.
    if (r.InstrumentKind < -1) r.PluginName = in.Text();
    r.TestSetAvailable = in.IntValue(-1000, 1000, "test set flag") == 1;

    f = in.Values(4);
    // Both options appear again at the end of the model line, and the values read there replace
    // these.
    r.CalOptDisplay = Reader::Checked(Reader::ToInt(f[0]), 0, 4, "display option");
    r.CalOptSPar = Reader::Checked(Reader::ToInt(f[1]), 0, 3, "S-parameter option");
    // This count later sizes the arrays and sets how many lines are read, so it is held between 1
    // and the reader's limit.
    r.NPoints = Reader::Checked(Reader::ToInt(f[2]), 1, in.MaxPoints(), "point count");
    r.SweepType = static_cast<int>(Reader::Checked(Reader::ToInt(f[3]), -1000, 1000, "sweep type"));

    f = in.Values(3);
    r.Unit = Reader::Checked(Reader::ToInt(f[0]), 0, 3, "unit index");
    r.FStart = Reader::ToReal(f[1]);
    r.FStop = Reader::ToReal(f[2]);
    if (r.FStart < 0 || r.FStop < 0) throw ParseError{"negative start or stop frequency"};
    // The file keeps seven decimals: a start or stop below the last of them is written as 0,
    // which the file could not be read back with.
    if (r.SweepType == 2 && (r.FStart < 1e-7 || r.FStop < 1e-7))
        throw ParseError{"a logarithmic sweep cannot start or stop at 0 Hz"};

    f = in.Values(7);
    const long long word = Reader::ToInt(f[0]);
    r.ModelWord = Reader::Checked(word, 0, 0x7FFFFFFF, "model word");
    r.DelayOpen = Reader::ToReal(f[1]);
    r.DelayShort = Reader::ToReal(f[2]);
    r.R_Load = Reader::ToReal(f[3]);
    r.C_Load = Reader::ToReal(f[4]);
    r.CalOptDisplay = Reader::Checked(Reader::ToInt(f[5]), 0, 4, "display option");
    r.CalOptSPar = Reader::Checked(Reader::ToInt(f[6]), 0, 3, "S-parameter option");
    // The word packs the version above bit 15 and the model below it: 262146 is 4 * 65536 + 2, so
    // version 4 and model 2. Words with the sign bit set were refused above, so the shift gives no
    // negative number.
    const int version = r.ModelWord >> 16;
    // The version comes from the word whenever it carries one; a zero load marks version 0
    // only for words without one.
    r.Version = version >= 1 && version <= kCalFileVersion ? version : 0;
    r.HasModel = r.Version > 0 || r.R_Load != 0;
    // The model is range-checked when the line really describes one; otherwise the word stays as
    // read. The upper half goes back unchanged even where r.Version fell to 0, and HeaderOf
    // reports that number.
    if (r.HasModel)
        r.ModelWord = Reader::Checked(r.ModelWord & 0xFFFF, 0, 2, "model") | (version << 16);
    ParseModelSections(in, r);

    f = in.Values(6);
    r.PortExtDelay1 = Reader::ToReal(f[0]);
    r.PortExtDelay2 = Reader::ToReal(f[1]);
    r.PortExtDelayRef = Reader::ToReal(f[2]);
    // An unknown unit is pulled into 0 to 4 instead of failing the file: 7 becomes 4 and -3
    // becomes 0. The inner clamp works on 64 bits, so the cast to int cannot change the value.
    r.PortExtUnit =
        std::clamp(static_cast<int>(std::clamp(Reader::ToInt(f[3]), -10LL, 10LL)), 0, 4);
    r.PortExtOn = Reader::ToInt(f[4]) == 1;
    r.PortExtDelay3 = Reader::ToReal(f[5]);
}

// The bit line that opens a path's standards.
void ParseBits(Reader& in, CalFilePath& p) {
    const auto f = in.Values(2);
    p.Measured = Reader::Checked(Reader::ToInt(f[0]), 0, 0x7FFFFFFF, "measured bits");
    p.Active = Reader::Checked(Reader::ToInt(f[1]), 0, 0x7FFFFFFF, "active bits");
}

// Reads the file in its fixed order: head, forward path, reverse path, frequencies, borders and,
// for list sweeps, row values. No marks separate the blocks, so one miscounted block would make
// everything after it read as something else.
void ParseBody(Reader& in, CalFileRecord& r) {
    ParseHead(in, r);
    const int n = r.NPoints;
    for (CalFilePath& p : r.Paths) {
        ParseBits(in, p);
        // The measured bits decide which blocks follow. With 23 (16 + 7) and 201 points, 201 thru
        // lines are followed by 201 lines of reflection standards.
        if (p.Measured & 8) p.Isolation = in.ComplexValues(n);
        if (p.Measured & 16) p.Thru = in.ComplexValues(n);
        if (p.Measured & 32) p.ThruMatch = in.ComplexValues(n);
        // Open, short and load share one line per point, six numbers in that order. They are
        // stored when all three are measured; an incomplete set such as 3 has its bits in the file
        // but no values.
        if ((p.Measured & 7) == 7) {
            p.Open.resize(static_cast<size_t>(n));
            p.Short.resize(static_cast<size_t>(n));
            p.Load.resize(static_cast<size_t>(n));
            for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
                const auto v = in.Values(6);
                p.Open[i] = {Reader::ToReal(v[0]), Reader::ToReal(v[1])};
                p.Short[i] = {Reader::ToReal(v[2]), Reader::ToReal(v[3])};
                p.Load[i] = {Reader::ToReal(v[4]), Reader::ToReal(v[5])};
            }
        }
    }
    r.FreqList.resize(static_cast<size_t>(n));
    for (double& x : r.FreqList)
        x = in.RealValue();

    const int borders = in.IntValue(0, in.MaxPoints(), "border count");
    // A text that ends early gives a shorter border list, not an error.
    for (int i = 0; i < borders && !in.AtEnd(); ++i)
        r.BorderList.push_back(in.IntValue(-0x7FFFFFFF, 0x7FFFFFFF, "border"));
    // The remaining checks concern list sweeps. For other sweep types the rest of the text is not
    // looked at.
    if (r.SweepType != 3) return;
    // Starting from -1 makes 0 the smallest first border. With 10 points, borders 3 and 6 pass,
    // while 3 and 3, or a border of 9, are refused.
    for (size_t i = 0; i < r.BorderList.size(); ++i) {
        const int prev = i == 0 ? -1 : r.BorderList[i - 1];
        if (r.BorderList[i] <= prev || r.BorderList[i] >= n - 1)
            throw ParseError{"the border list is not increasing below " + std::to_string(n - 1)};
    }
    // The row values are optional even in versions that can hold them: a text that ends here
    // leaves HasRows false.
    if (r.Version >= 3 && !in.AtEnd()) {
        r.HasRows = true;
        const int rows = in.IntValue(0, in.MaxPoints(), "row count");
        for (int i = 0; i < rows; ++i)
            r.RowValues.push_back(in.RealValue());
    }
}

} // namespace

// Writes the current layout with every section, whatever version the record was read from. A
// change to the order or number of lines here needs the same change in the parse functions, and a
// new version number if older files are to stay readable.
std::string FormatCalFile(const CalFileRecord& r) {
    std::string s;
    const int n = r.NPoints;
    // A rough size, so that the string seldom has to grow while the points are appended; it does
    // not limit the output.
    s.reserve(static_cast<size_t>(n) * 200 + 4096);
    Ints(s, {r.InstrumentKind, r.Mode});
    if (r.InstrumentKind < -1) Line(s, r.PluginName);
    Ints(s, {r.TestSetAvailable ? 1 : 0});
    Ints(s, {r.CalOptDisplay, r.CalOptSPar, n, r.SweepType});
    // Seven decimals in a width of 13 can put several blanks between the numbers; the reader
    // treats a run of blanks as one separator.
    s += std::to_string(r.Unit) + ' ' + core::Format("%13.7f %13.7f", {r.FStart, r.FStop});
    s += kEol;
    // The version half of the record's word is dropped for the current version, because the lines
    // written below are those of the current layout.
    s += std::to_string((r.ModelWord & 0xFFFF) + (kCalFileVersion << 16));
    for (double v : {r.DelayOpen, r.DelayShort, r.R_Load, r.C_Load}) {
        s += ' ';
        Real(s, v);
    }
    // These repeat the options of the sweep line. The reader keeps this second pair, so the two
    // places must carry the same values.
    s += ' ' + std::to_string(r.CalOptDisplay) + ' ' + std::to_string(r.CalOptSPar);
    s += kEol;
    for (size_t i = 0; i < 3; ++i) {
        Line(s, r.CalExtModelExpr[i]);
        Ints(s, {r.CalExtModelType[i]});
        RealLine(s, r.CalExtModelDelay[i]);
    }
    Line(s, r.Comment);
    Ints(s, {static_cast<long long>(r.LLCStandards.size())});
    for (size_t j = 0; j < r.LLCStandards.size(); ++j) {
        const T_LLC_Pars& p = r.LLCStandards[j];
        Line(s, p.Name);
        Line(s, p.ESR_Expr);
        for (double v : {p.C, p.delay, p.fStart, p.fStop})
            RealLine(s, v);
        Ints(s, {p.on ? 1 : 0});
        for (size_t k = 0; k < 4; ++k) {
            const core::TComplexArray empty;
            // A standard without stored values for this index is written with count 0, so the four
            // counts the reader expects are present.
            const core::TComplexArray& a = j < r.CalLLC[k].size() ? r.CalLLC[k][j] : empty;
            Ints(s, {static_cast<long long>(a.size())});
            for (const core::TComplex& c : a)
                ComplexLine(s, c);
        }
    }
    RealLine(s, r.CalDelThru);
    RealLine(s, r.CalTThru);
    Line(s, r.ThruTrans);
    Line(s, r.ThruRef);
    RealLine(s, r.ThruDelay);
    Line(s, r.CalStdName);
    Line(s, r.CalStdComment);
    for (double v : {r.PortExtDelay1, r.PortExtDelay2, r.PortExtDelayRef}) {
        Real(s, v);
        s += ' ';
    }
    s += std::to_string(r.PortExtUnit) + ' ' + (r.PortExtOn ? "1 " : "0 ");
    RealLine(s, r.PortExtDelay3);
    for (const CalFilePath& p : r.Paths) {
        Ints(s, {p.Measured, p.Active});
        if (p.Measured & 8) ComplexLines(s, p.Isolation, n);
        if (p.Measured & 16) ComplexLines(s, p.Thru, n);
        if (p.Measured & 32) ComplexLines(s, p.ThruMatch, n);
        if ((p.Measured & 7) == 7) {
            for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
                const core::TComplexArray* arrays[3] = {&p.Open, &p.Short, &p.Load};
                for (int a = 0; a < 3; ++a) {
                    // Arrays shorter than the point count are filled up with zeros, since the
                    // reader takes exactly n lines once bits 1, 2 and 4 are set.
                    const core::TComplex c =
                        i < arrays[a]->size() ? (*arrays[a])[i] : core::TComplex{0, 0};
                    if (a) s += ' ';
                    Real(s, c.Re);
                    s += ' ';
                    Real(s, c.Im);
                }
                s += kEol;
            }
        }
    }
    // The reader expects one frequency per point, so a shorter list is extended with zeros.
    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
        RealLine(s, i < r.FreqList.size() ? r.FreqList[i] : 0.0);
    // The words after the number are for people; the reader takes the first field and ignores the
    // rest.
    Line(s, std::to_string(r.BorderList.size()) + "  length of borderlist");
    for (int b : r.BorderList)
        Ints(s, {b});
    Ints(s, {static_cast<long long>(r.RowValues.size())});
    for (double v : r.RowValues)
        RealLine(s, v);
    return s;
}

// Turns the reader's exceptions into a result and a message. On failure the record keeps what was
// read before the bad line, so it must not be used when this returns false.
bool ParseCalFile(std::string_view text, const std::string& fileName, int maxPoints,
                  CalFileRecord& out, std::string& error) {
    Reader in(text, maxPoints);
    out = CalFileRecord{};
    try {
        ParseBody(in, out);
    } catch (const ParseError& e) {
        error = std::string(kHead) + e.Reason + "\r\nFile = " + fileName + ", line " +
                std::to_string(in.LineNumber());
        return false;
    }
    error.clear();
    return true;
}

namespace {

// The table starts at kind -2, hence the shift by 2: -2 picks the first name and 3 the last. Other
// kinds are shown as their number.
std::string KindName(int kind) {
    static constexpr std::array<const char*, 6> kNames = {"DLL VNA", "BRIX VNA", "ZELK1",
                                                          "ZELK2.0", "ZELK2",    "ZELK3"};
    return kind >= -2 && kind <= 3 ? kNames[static_cast<size_t>(kind + 2)] : std::to_string(kind);
}

std::string ModeName(int mode) {
    static constexpr std::array<const char*, 5> kNames = {"ZELK", "ext. bridge", "RF-IV", "SA",
                                                          "int. + ext. bridge"};
    return mode >= 0 && mode <= 4 ? kNames[static_cast<size_t>(mode)] : std::to_string(mode);
}

} // namespace

// Returns an empty string when the file fits the running instrument, otherwise the message to
// show.
std::string CalFileKindMismatch(const CalFileRecord& r, const std::string& fileName,
                                int runningKind, int runningMode,
                                const std::string& runningPlugin) {
    // Kinds of -2 and below are treated as one kind here, so -5 and -2 match; the plugin names
    // then tell them apart.
    const int fileKind = std::max(r.InstrumentKind, -2);
    const int kind = std::max(runningKind, -2);
    const std::string head = std::string(kHead) +
                             "Wrong VNA type or wrong mode indicated.\r\nFile = " + fileName +
                             " for ";
    // The mode matters for kinds from 0 up. For negative kinds a different mode in the file is
    // accepted.
    if (fileKind != kind || (fileKind >= 0 && r.Mode != runningMode)) {
        std::string m = head + KindName(fileKind);
        if (fileKind >= 0) m += ",    Mode = " + ModeName(r.Mode);
        m += "\r\nCurrently running: " + KindName(kind);
        if (kind >= 0) m += ",  Mode = " + ModeName(runningMode);
        return m;
    }
    if (fileKind == -2 && r.PluginName != runningPlugin)
        return head + r.PluginName + "\r\nCurrently running: " + runningPlugin;
    return {};
}

// Copies the running state into a record without changing it. The point arrays come from the
// current paths, indices 0 and 2; measurements of the master calibration are not saved, apart from
// the low-loss capacitor values, which are taken for all four indices.
CalFileRecord CaptureCalFile(const std::string& comment) {
    const core::InstrumentSettings& is = core::instrumentSettings();
    const engine::MeasurementData& m = engine::measurement();
    const CalibrationData& c = cal();
    const CalKit& k = kit();
    const PortExtension& pe = portExtension();
    CalFileRecord r;
    r.InstrumentKind = is.InstrumentKind;
    r.Mode = is.ZELK_Mode;
    if (r.InstrumentKind < -1) r.PluginName = engine::DLLDeviceBaseName();
    r.TestSetAvailable = is.TestSetAvailable;
    r.CalOptDisplay = c.CalOptDisplay;
    r.CalOptSPar = c.CalOptSPar;
    r.NPoints = m.NPoints;
    r.SweepType = m.SweepType;
    // Kept within 0 to 3 because the parser rejects a file with another unit index.
    r.Unit = std::clamp(engine::sweepGrid().fUnit, 0, 3);
    r.FStart = m.FStart;
    r.FStop = m.FStop;
    r.ModelWord = k.CalStandardModel;
    r.DelayOpen = k.DelayOpen;
    r.DelayShort = k.DelayShort;
    r.R_Load = k.R_Load;
    r.C_Load = k.C_Load;
    r.CalExtModelExpr = k.CalExtModelExpr;
    r.CalExtModelType = k.CalExtModelType;
    for (size_t i = 0; i < 3; ++i)
        r.CalExtModelDelay[i] = k.CalExtModelDelay[i];
    r.Comment = comment;
    r.LLCStandards = k.LLCStandards;
    // More standards than this would index past the fixed arrays in the loop below, and the parser
    // would refuse the file.
    if (r.LLCStandards.size() > static_cast<size_t>(kMaxLLCStandards))
        r.LLCStandards.resize(static_cast<size_t>(kMaxLLCStandards));
    for (size_t kk = 0; kk < 4; ++kk)
        for (size_t j = 0; j < r.LLCStandards.size(); ++j)
            r.CalLLC[kk].push_back(c.CalLLC[kk][j]);
    r.CalDelThru = k.CalDelThru;
    r.CalTThru = k.CalTThru;
    r.ThruTrans = k.CalExtModelThruTrans;
    r.ThruRef = k.CalExtModelThruRef;
    r.ThruDelay = k.CalExtModelDelay[kThruDelayIndex];
    r.CalStdName = k.CalStdName;
    r.CalStdComment = k.CalStdComment;
    r.PortExtDelay1 = pe.PortExtDelay1;
    r.PortExtDelay2 = pe.PortExtDelay2;
    r.PortExtDelayRef = pe.PortExtDelayRef;
    r.PortExtUnit = pe.PortExtUnit;
    r.PortExtOn = pe.PortExtOn;
    // Values below -1e98 are stored as a delay of 0, so loading the file sets this delay to 0 and
    // not back to the huge negative number.
    r.PortExtDelay3 = pe.ThreePortDelays[2] < -1e98 ? 0.0 : pe.ThreePortDelays[2];
    for (size_t p = 0; p < 2; ++p) {
        // Path 0 is forward and uses index 0; path 1 is reverse and uses index 2.
        const size_t k2 = p * 2;
        CalFilePath& out = r.Paths[p];
        out.Measured = c.CalMeasured[k2];
        out.Active = c.CalActive[k2];
        out.Isolation = c.CalIsolation[k2];
        out.Thru = c.CalThru[k2];
        out.ThruMatch = c.CalThruMatch[k2];
        out.Open = c.CalOpen[k2];
        out.Short = c.CalShort[k2];
        out.Load = c.CalLoad[k2];
    }
    r.FreqList = m.FreqList;
    r.BorderList = m.BorderList;
    for (const engine::TFListRange& row : m.FListRanges)
        r.RowValues.push_back(row.UnitScale);
    return r;
}

bool SaveCalFile(const std::string& fileName, const std::string& comment, std::string& error) {
    try {
        // The whole text is built before the file is touched, so an exception while capturing or
        // formatting leaves the old file in place.
        core::ReplaceFileContent(fileName, FormatCalFile(CaptureCalFile(comment)));
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    error.clear();
    return true;
}

// Overwrites the shared state with a record that was parsed without error and fits the running
// instrument; it makes neither check itself. The order matters: point count and arrays first, then
// the axis and the kit, then the measured values, whose error terms depend on the kit, and finally
// the values derived from them.
void ApplyCalFile(const CalFileRecord& r) {
    core::InstrumentSettings& is = core::instrumentSettings();
    engine::MeasurementData& m = engine::measurement();
    CalibrationData& c = cal();
    CalKit& k = kit();
    PortExtension& pe = portExtension();
    // The path loop below moves CalDirection, so the user's direction is kept here and put back
    // near the end.
    const int direction = c.CalDirection;
    calFileState().CalFileComment = r.HasComment ? r.Comment : std::string();
    is.TestSetAvailable = r.TestSetAvailable;
    c.CalOptDisplay = r.CalOptDisplay;
    c.CalOptSPar = r.CalOptSPar;
    SetCalFilePointCount(r.NPoints);
    // Old sweep data belongs to the previous grid. It is emptied before the arrays are allocated
    // anew, so that no sample of it survives under the file's frequencies.
    for (auto& a : m.RawData)
        a.clear();
    for (auto& a : m.CalibratedS)
        a.clear();
    m.S2PBufferFwd.clear();
    m.S2PBufferRev.clear();
    m.S2PBufferValid = false;
    engine::AllocateSweepArrays();
    SetCalFileAxis(r.Unit, r.FStart, r.FStop);

    // A section the file lacks leaves the kit as it is. A version 3 file, for instance, replaces
    // the model and its expressions but not the capacitor standards or the thru.
    if (r.HasModel) {
        k.CalStandardModel = r.ModelWord & 0xFFFF;
        k.DelayOpen = r.DelayOpen;
        k.DelayShort = r.DelayShort;
        k.R_Load = r.R_Load;
        k.C_Load = r.C_Load;
    }
    if (r.HasExtModel) {
        k.CalExtModelExpr = r.CalExtModelExpr;
        k.CalExtModelType = r.CalExtModelType;
        for (size_t i = 0; i < 3; ++i)
            k.CalExtModelDelay[i] = r.CalExtModelDelay[i];
        // The texts have just been replaced, so they are compiled again before CalcReflectionTerms
        // runs further down.
        CompileAllStandardExprs();
    }
    if (r.HasLLC) {
        k.LLCStandards = r.LLCStandards;
        // Runs over every slot, not just those in the file, so that measurements of an earlier,
        // longer list of standards are emptied.
        for (size_t kk = 0; kk < 4; ++kk)
            for (size_t j = 0; j < static_cast<size_t>(kMaxLLCStandards); ++j)
                c.CalLLC[kk][j] = j < r.CalLLC[kk].size() ? r.CalLLC[kk][j] : core::TComplexArray{};
        for (size_t j = 0; j < k.LLCStandards.size(); ++j)
            CompileLLCExpr(static_cast<int>(j));
        RebuildLLCPages();
    }
    if (r.HasThru) {
        k.CalDelThru = r.CalDelThru;
        k.CalTThru = r.CalTThru;
        k.CalExtModelThruTrans = r.ThruTrans;
        k.CalExtModelThruRef = r.ThruRef;
        k.CalExtModelDelay[kThruDelayIndex] = r.ThruDelay;
        CompileThruExpr(0, false);
        CompileThruExpr(1, false);
    }
    if (r.HasStdName) {
        k.CalStdName = r.CalStdName;
        k.CalStdComment = r.CalStdComment;
    } else {
        // Unlike the other sections, a missing name does not leave the old one, which would label
        // the loaded data with the previous kit.
        k.CalStdName = "unknown";
        k.CalStdComment.clear();
    }
    // Derived from the model in the kit, so it is also refreshed when the file brought no model of
    // its own.
    k.IdealStandards = k.CalStandardModel == 1;

    pe.PortExtDelay1 = r.PortExtDelay1;
    pe.PortExtDelay2 = r.PortExtDelay2;
    pe.PortExtDelayRef = r.PortExtDelayRef;
    pe.PortExtUnit = r.PortExtUnit;
    pe.ThreePortDelays[2] = r.PortExtDelay3;
    SetCalFilePortExtensions(r.PortExtOn);
    SetCalFileSweepType(r.SweepType);
    // The grid of the file's start, stop and sweep type, whichever windows took them.
    engine::UpdateSweepFrequencies();

    for (size_t p = 0; p < 2; ++p) {
        const CalFilePath& in = r.Paths[p];
        const size_t kk = p * 2;
        // The calls at the end of this loop take no path argument, so the direction is set to the
        // path being filled before they run.
        c.CalDirection = static_cast<int>(kk);
        // Values are copied under the same bits the parser used. Without its bit the record's
        // array is empty, and copying it would shrink the array that was sized for the sweep.
        if (in.Measured & kCalIsolationBit) c.CalIsolation[kk] = in.Isolation;
        if (in.Measured & kCalThruBit) c.CalThru[kk] = in.Thru;
        if (in.Measured & kCalThruMatchBit) c.CalThruMatch[kk] = in.ThruMatch;
        if ((in.Measured & kCalReflectionSet) == kCalReflectionSet) {
            c.CalOpen[kk] = in.Open;
            c.CalShort[kk] = in.Short;
            c.CalLoad[kk] = in.Load;
        }
        // The bits first: they choose the LLC refinement of the terms.
        c.CalMeasured[kk] = in.Measured;
        c.CalActive[kk] = in.Active;
        if ((in.Measured & kCalReflectionSet) == kCalReflectionSet) CalcReflectionTerms();
        UpdateCalStatus(false);
    }
    // Set after the grid was computed, so the lists of the file have the last word.
    m.FreqList = r.FreqList;
    m.BorderList = r.BorderList;
    // For a list sweep the file's own points replace the computed frequencies, and the ranges are
    // rebuilt from the points, borders and row values.
    if (m.SweepType == 3) {
        m.Freq = m.FreqList;
        m.FListRanges = CalFileListRows(m.FreqList, m.BorderList, r.RowValues);
    }
    RebuildCalFileSegments();
    c.CalDirection = direction;
    // The loop changed CalActive. The bits of the master calibration were left alone and still
    // take part in the choice of scheme.
    UpdateCalSchemes(c);
    UpdatePortExtFactors();
}

// A file that cannot be opened gives false without a message; a parse error or a wrong instrument
// is shown to the user. The shared calibration state changes after both checks have passed.
bool LoadCalFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CalFileRecord r;
    std::string error;
    // The running device sets the limit here, so a file with more points than it can sweep is
    // refused.
    if (!ParseCalFile(text, fileName, engine::MaxPointsForDevice(), r, error)) {
        core::ShowMessage(error);
        return false;
    }
    const core::InstrumentSettings& is = core::instrumentSettings();
    const std::string plugin = is.InstrumentKind < -1 ? engine::DLLDeviceBaseName() : "";
    error = CalFileKindMismatch(r, fileName, is.InstrumentKind, is.ZELK_Mode, plugin);
    if (!error.empty()) {
        core::ShowMessage(error);
        return false;
    }
    // The time per point is noted before the file is applied and written back afterwards, so
    // loading a calibration leaves the user's sweep speed unchanged.
    core::InstrumentSettings& timing = core::instrumentSettings();
    const int zelk = timing.ZELK_MillisecsPerPoint;
    const int sa = timing.SA_MillisecsPerPoint;
    const int position = timing.TimePerPointPosition;
    ApplyCalFile(r);
    timing.ZELK_MillisecsPerPoint = zelk;
    timing.SA_MillisecsPerPoint = sa;
    timing.TimePerPointPosition = position;
    return true;
}

// Names the calibration file that belongs to an instrument and mode. Plugin instruments use their
// own file name with the extension replaced, so "abc.dll" gives "abc.cal"; for kinds from 0 up an
// unknown mode falls back to the name of mode 0.
std::string ModeCalFileName(int instrumentKind, int mode, const std::string& pluginFileName) {
    if (instrumentKind <= -2) return std::filesystem::path(pluginFileName).stem().string() + ".cal";
    if (instrumentKind == -1) return "BRIX.cal";
    static constexpr std::array<const char*, 5> kModeFiles = {"ZELK.cal", "ZKEB.cal", "ZKIV.cal",
                                                              "SA.cal", "ZK2B.cal"};
    return mode >= 0 && mode <= 4 ? kModeFiles[static_cast<size_t>(mode)] : "ZELK.cal";
}

} // namespace calibration

namespace calibration {

namespace {

// Headers are read for listing, whatever analyzer runs: the largest point count of any.
constexpr int kHeaderMaxPoints = 1048576;
// About one million characters without a line break end the search in ReadCalFileHeader.
constexpr size_t kHeaderMaxLine = 1 << 20;

// False when the text ran out before the header's end (it may be the start of a file only).
bool HeaderOf(std::string_view text, TCalInfo& Info) {
    Info = TCalInfo{};
    Reader in(text, kHeaderMaxPoints);
    // The capacitor values stand in the middle of the head, so their lines must still be passed to
    // reach the port extension line. Skipping them saves parsing and memory.
    in.PassOverValues();
    CalFileRecord r;
    CalFilePath forward;
    try {
        ParseHead(in, r);
        ParseBits(in, forward);
    } catch (const ParseError&) {
        // With text left, the error lies in the content and more text would not help, so the
        // answer is true with Info still marked invalid. At the end of the text the header may
        // just be cut off, and false asks the caller for more.
        return !in.AtEnd();
    }
    Info.Kind = r.InstrumentKind;
    Info.PlugInName = r.PluginName;
    Info.Mode = r.Mode;
    Info.TestSetAvailable = r.TestSetAvailable;
    Info.TestSet = r.TestSetAvailable ? 1 : 0;
    Info.CalOptDisplay = r.CalOptDisplay;
    Info.CalOptSPar = r.CalOptSPar;
    Info.NPoints = r.NPoints;
    Info.SweepType = r.SweepType;
    Info.Unit = r.Unit;
    Info.Start = r.FStart;
    Info.Stop = r.FStop;
    Info.DelayOpen = r.DelayOpen;
    Info.DelayShort = r.DelayShort;
    Info.R_Load = r.R_Load;
    Info.C_Load = r.C_Load;
    Info.Model = r.ModelWord & 0xFFFF;
    // Taken from the word and not from r.Version, so a version number above the known ones is
    // listed as it stands in the file.
    Info.Version = (r.ModelWord >> 16) & 0xFFFF;
    Info.LLCCount = static_cast<int>(r.LLCStandards.size());
    if (r.HasComment) Info.Comment = r.Comment;
    Info.PortExtDelay1 = r.PortExtDelay1;
    Info.PortExtDelay2 = r.PortExtDelay2;
    Info.PortExtDelayRef = r.PortExtDelayRef;
    Info.PortExtUnit = r.PortExtUnit;
    Info.PortExtOn = r.PortExtOn;
    Info.PortExtDelay3 = r.PortExtDelay3;
    // The bits come from the forward path alone, since the reverse path's bit line stands after
    // the forward measurements.
    Info.Measured = forward.Measured;
    Info.Active = forward.Active;
    // Set last, so a header that failed anywhere leaves the defaults with Valid not set here.
    Info.Valid = true;
    return true;
}

} // namespace

// The result is dropped because there is no further text to fetch; Info tells whether the header
// was readable.
void ParseCalFileHeader(std::string_view text, TCalInfo& Info) {
    HeaderOf(text, Info);
}

void ReadCalFileHeader(const std::string& FileName, TCalInfo& Info) {
    Info = TCalInfo{};
    std::ifstream in(FileName, std::ios::binary);
    if (!in) return;
    // The header lies at the start; more is read only when LLC values stand before its end.
    std::string text;
    // Each round appends a chunk twice as large and parses again from the start: 16384 bytes, then
    // 49152 in total, then 114688. Short headers need a single small read, and long ones few
    // repeats.
    for (size_t chunk = 16384;; chunk *= 2) {
        const size_t had = text.size();
        text.resize(had + chunk);
        in.read(text.data() + had, static_cast<std::streamsize>(chunk));
        text.resize(had + static_cast<size_t>(in.gcount()));
        // A read that comes up short puts the stream in a failed state, which marks the end of the
        // file. If the file ends exactly with a chunk, the next round reads nothing and finds out
        // then.
        const bool whole = !in;
        // Only whole lines: a line cut at the chunk's end could read as another number.
        std::string_view lines = text;
        // Without any line break rfind returns npos, and adding 1 wraps to 0. The view is then
        // empty, HeaderOf returns false and the loop reads on.
        if (!whole) lines = lines.substr(0, lines.rfind('\n') + 1);
        if (HeaderOf(lines, Info) || whole) return;
        // No line of a calibration file comes near this: the file is something else.
        if (text.size() - lines.size() > kHeaderMaxLine) return;
    }
}

} // namespace calibration
