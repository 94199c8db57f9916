/*
 * Turns frequencies in hertz and complex parameter columns into a complete Touchstone text and, on
 * request, puts that text in a file. TouchstoneText checks that the columns fit the layout, writes
 * the comment lines and the option line, settles one decimal count for the whole frequency column
 * and then appends the data lines. These go through a DataWriter, which borrows the caller's
 * string and must be destroyed before that string is used. The decimal search and the frequency
 * output divide by the same unit factor, so both work on the same quotients.
 */
#include "files/touchstone_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/file_utils.h"
#include "core/number_format.h"
#include "core/readout_texts.h"
#include "core/settings_file.h"

namespace files {

namespace {

constexpr long double kPiExt = 3.141592653589793238462643383279502884L;
constexpr int kColumnDecimals = 7;
constexpr int kColumnWidth = 11;
constexpr int kMaxFrequencyDecimals = 17;
constexpr const char* kLineEnd = "\r\n";

// The data lines, written in place at the end of the file text: room is made in large
// steps, and the numbers are formatted straight into it.
class DataWriter {
public:
    // used_ counts the characters really written, while text_ is kept longer than that; whatever
    // lies beyond used_ is filler.
    DataWriter(std::string& text, size_t expected) : text_(text), used_(text.size()) {
        text_.resize(used_ + expected);
    }
    // Cuts off the filler, also when an exception leaves the data loops.
    ~DataWriter() { text_.resize(used_); }
    DataWriter(const DataWriter&) = delete;
    DataWriter& operator=(const DataWriter&) = delete;

    // One "%W.Df" number.
    void Number(double value, int decimals) {
        // A negative count means that the direct way did not deliver the number; used_ has not
        // moved, and the number is formatted as a string instead.
        const int n = core::FixedWidthChars(value, kColumnWidth, decimals,
                                            Room(kColumnWidth + core::kFixedCharsRoom));
        if (n >= 0)
            used_ += static_cast<size_t>(n);
        else
            Text(core::FormatFixedWidth(value, kColumnWidth, decimals));
    }
    // One "%11.7f" number.
    void Number(double value) { Number(value, kColumnDecimals); }
    void Blank() {
        *Room(1) = ' ';
        ++used_;
    }
    void LineEnd() {
        char* p = Room(2);
        p[0] = '\r';
        p[1] = '\n';
        used_ += 2;
    }
    void Text(std::string_view t) {
        std::copy(t.begin(), t.end(), Room(t.size()));
        used_ += t.size();
    }

private:
    // The pointer holds only until the next call, because growing may move the string's storage;
    // callers write at once and then advance used_. Doubling keeps such moves few, and the max
    // covers a single text longer than the doubled size.
    char* Room(size_t n) {
        if (used_ + n > text_.size()) text_.resize(std::max(2 * text_.size(), used_ + n));
        return text_.data() + used_;
    }

    std::string& text_;
    size_t used_;
};

// The two numbers of one value in the file's form (the one-port MA and DB files pass their
// continuous phase as `phase`).
void AppendValue(DataWriter& out, int format, core::TComplex v, double phase) {
    switch (format) {
    case tfMA:
        out.Number(core::CAbs(v));
        // The blank is needed although the columns have a fixed width: a phase of -100 prints as
        // -100.0000000, 12 characters in a column of 11, and would touch the number before it.
        out.Blank();
        out.Number(phase);
        break;
    case tfDB:
        out.Number(core::CdB(v));
        out.Blank();
        out.Number(phase);
        break;
    default:
        out.Number(v.Re);
        out.Blank();
        out.Number(v.Im);
        break;
    }
}

double WrappedPhase(int format, core::TComplex v) {
    // Real-imaginary files take no angle, so a NaN value in them does not meet the error that its
    // angle would raise.
    return format == tfRI ? 0.0 : AngleDeg(v);
}

std::string_view FormatOption(int format) {
    switch (format) {
    case tfMA:
        return " S MA R 50";
    case tfDB:
        return " S DB R 50";
    default:
        return " S RI R 50";
    }
}

// Must run before the data loops, which index each column up to the frequency count without a
// check of their own. Longer columns pass; their surplus values are not written.
void CheckData(const TouchstoneLayout& layout, const TouchstoneData& data) {
    if (layout.Format < tfRI || layout.Format > tfDB)
        throw std::invalid_argument("Touchstone format must be 0, 1 or 2");
    if (static_cast<int>(data.Columns.size()) != TouchstoneColumnCount(layout.Ports))
        throw std::invalid_argument("Touchstone data has the wrong number of columns");
    for (const auto& c : data.Columns)
        if (c.size() < data.Freq.size())
            throw std::invalid_argument("Touchstone column shorter than the frequency list");
}

} // namespace

int TouchstoneColumnCount(TouchstonePorts ports) {
    switch (ports) {
    case TouchstonePorts::Two:
        return 4;
    case TouchstonePorts::Three:
        return 9;
    default:
        return 1;
    }
}

std::string_view ListTypeName(int sweepType) {
    switch (sweepType) {
    case 1:
        return "Lin";
    case 2:
        return "Log";
    case 3:
        return "List";
    default:
        return "";
    }
}

std::string UnitText(int unit, bool capitals) {
    if (unit < 0 || unit >= static_cast<int>(core::FreqUnitNames.size()))
        throw std::out_of_range("frequency unit index outside 0..3");
    std::string s(core::FreqUnitNames[static_cast<size_t>(unit)]);
    if (capitals)
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

double AngleDeg(core::TComplex v) {
    // Where long double is wider than double, the scaling is done in the wider type and rounded to
    // double once, at the end.
    return static_cast<double>(static_cast<long double>(core::CArg(v)) * 180 / kPiExt);
}

// The quotient of neighbours has the phase step as its angle, so a crossing of ±180 needs no
// special case: 170 followed by -170 gives a step of 20 and is written as 190. A real change of
// more than half a turn between two points cannot be told from the shorter way round.
void ContinuousPhaseDeg(std::span<const core::TComplex> values, std::span<double> out) {
    if (values.empty()) return;
    double phase = AngleDeg(values[0]);
    out[0] = phase;
    for (size_t i = 1; i < values.size(); ++i) {
        core::TComplex q;
        double step;
        if (core::CDiv(values[i], values[i - 1], q)) {
            step = AngleDeg(q);
        } else {
            // A divisor too large to divide by: the same step from the two angles, wrapped.
            step = AngleDeg(values[i]) - AngleDeg(values[i - 1]);
            // The two angles differ by less than a full turn, so one correction is enough: -170
            // minus 170 is -340, which becomes 20.
            if (step >= 180) step -= 360;
            if (step < -180) step += 360;
        }
        phase += step;
        out[i] = phase;
    }
}

int FrequencyDecimals(std::span<const double> freqHz, double factor) {
    std::vector<double> f;
    f.reserve(freqHz.size());
    // NaN has no place in an ordering and would upset the sort and the neighbour comparison.
    for (double x : freqHz)
        if (std::isfinite(x)) f.push_back(x / factor);
    if (!std::is_sorted(f.begin(), f.end())) std::sort(f.begin(), f.end()); // sweeps come sorted
    // Equal frequencies share their text at any number of decimals; left in, one repeated point
    // would drive the count to the maximum.
    f.erase(std::unique(f.begin(), f.end()), f.end());
    // Two texts rounded to d decimals can only coincide for neighbours closer than 10^-d. More
    // decimals can join a pair that fewer kept apart, so every pair is checked again.
    auto collides = [&f](int d) {
        // The gap test is a cheap filter that spares formatting most pairs of an ordinary sweep.
        // Comparing neighbours suffices, since in a sorted list rounding cannot make distant
        // values equal while those between them differ.
        const double gap = std::pow(10.0, -d);
        for (size_t i = 1; i < f.size(); ++i)
            if (f[i] - f[i - 1] < gap &&
                core::FormatFixed(f[i], d) == core::FormatFixed(f[i - 1], d))
                return true;
        return false;
    };
    // 9000 Hz and 9010 Hz in GHz both read 0.0000090 with 7 decimals; with 8 they read 0.00000900
    // and 0.00000901, so 8 is returned. The maximum is returned without being tested.
    int decimals = kColumnDecimals;
    while (decimals < kMaxFrequencyDecimals && collides(decimals))
        ++decimals;
    return decimals;
}

namespace {

// The data lines at the end of text.
void WriteDataLines(std::string& text, const TouchstoneLayout& layout, const TouchstoneData& data,
                    double factor, int freqDecimals) {
    const size_t n = data.Freq.size();
    // Each point: the frequency and two numbers per column, each with its blank, and the line
    // ends; wider numbers make more room on their own.
    DataWriter out(text, ((2 * data.Columns.size() + 1) * (kColumnWidth + 1) + 6) * n);
    auto appendFreq = [&](double hz) { out.Number(hz / factor, freqDecimals); };

    switch (layout.Ports) {
    case TouchstonePorts::One: {
        // Stays empty for real-imaginary files, so phase[i] may be read only for the other two
        // formats.
        std::vector<double> phase(layout.Format == tfRI ? 0 : n);
        if (layout.Format != tfRI) ContinuousPhaseDeg(data.Columns[0].first(n), phase);
        for (size_t i = 0; i < n; ++i) {
            appendFreq(data.Freq[i]);
            out.Blank();
            AppendValue(out, layout.Format, data.Columns[0][i],
                        layout.Format == tfRI ? 0.0 : phase[i]);
            // The real-imaginary file ends each line with a blank, the others do not.
            if (layout.Format == tfRI) out.Blank();
            out.LineEnd();
        }
        break;
    }
    case TouchstonePorts::Two:
        for (size_t i = 0; i < n; ++i) {
            appendFreq(data.Freq[i]);
            for (const auto& column : data.Columns) {
                // The blank stands before each value rather than behind it, which leaves none at
                // the line end.
                out.Blank();
                AppendValue(out, layout.Format, column[i], WrappedPhase(layout.Format, column[i]));
            }
            out.LineEnd();
        }
        break;
    case TouchstonePorts::Three:
        for (size_t i = 0; i < n; ++i) {
            for (int row = 0; row < 3; ++row) {
                // Rows 2 and 3 hold no frequency; their first number starts the line.
                if (row == 0) {
                    appendFreq(data.Freq[i]);
                    out.Blank();
                }
                for (int col = 0; col < 3; ++col) {
                    // The columns lie row by row: row 1 and col 2, counted from 0, pick column 5,
                    // which is s23.
                    const core::TComplex v = data.Columns[static_cast<size_t>(3 * row + col)][i];
                    AppendValue(out, layout.Format, v, WrappedPhase(layout.Format, v));
                    out.Blank();
                }
                out.LineEnd();
            }
        }
        break;
    }
}

} // namespace

std::string TouchstoneText(const TouchstoneLayout& layout, const TouchstoneData& data) {
    CheckData(layout, data);
    // The clamp only keeps this lookup in range; a unit outside 0..3 is still refused by UnitText
    // on the next line.
    const double factor = core::UnitFactor.at(static_cast<size_t>(std::clamp(layout.Unit, 0, 3)));
    const std::string unit = UnitText(layout.Unit, layout.UnitInCapitals);

    std::string text;
    // The comment lines must precede the option line, because the reader looks for the list type
    // only up to there.
    text += "! ListType=";
    text += ListTypeName(layout.ListType);
    text += kLineEnd;
    if (!layout.Comment.empty()) {
        text += "! Comment=" + layout.Comment;
        text += kLineEnd;
    }
    if (layout.ZeroSpan) {
        const ZeroSpanInfo& z = *layout.ZeroSpan;
        // Points times milliseconds per point, in seconds: 200 points of 5 ms make 1 s.
        text += "! SweepTime=" + core::PlainReal(z.NPoints * z.MsPerPoint / 1000) + " s" + kLineEnd;
        text += "! Clock=" + core::PlainReal(z.DDS1Clock / 1e6) + " MHz" + kLineEnd;
        text += "! LO_Mult=" + core::Format("%d", {z.DDS1Mult}) + kLineEnd;
        text += "! RF_Mult=" + core::Format("%d", {z.DDS2Mult}) + kLineEnd;
        text += "! PreMult=" + core::PlainReal(z.HWClockFactor) + kLineEnd;
    }
    text += "# " + unit;
    text += FormatOption(layout.Format);
    text += kLineEnd;

    WriteDataLines(text, layout, data, factor, FrequencyDecimals(data.Freq, factor));
    return text;
}

void WriteTouchstoneFile(const std::string& fileName, const TouchstoneLayout& layout,
                         const TouchstoneData& data) {
    // The whole text is built before the replacement starts, so data refused by TouchstoneText
    // leave an existing file untouched.
    core::ReplaceFileContent(core::SlashPath(fileName), TouchstoneText(layout, data));
}

} // namespace files
