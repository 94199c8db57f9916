/*
 * Reads measurement data from three CSV dialects, told apart by their first line, and places it in
 * a data space. ReadForeignCsvFile loads the file and has ReadCsvText parse it completely into a
 * CsvRead; a refused text leaves sweep and data spaces alone. The rows then go to ReadExeterFile
 * or ReadQuotedCsvFile, which share PlaceRows for the values and SetRange for the start and stop.
 * PlaceRows has to run first, because SetRange uses the point count it leaves in force.
 */
#include "files/csv_import.h"

#include "core/file_utils.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/text_utils.h"
#include "display/trace_model.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "files/data_import.h"
#include "files/imported_grid.h"
#include "files/services.h"
#include "setup/sweep_settings_dialog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

namespace files {

namespace {

// The lines of a text; a last line without a line end counts, an empty text has none.
std::vector<std::string_view> Lines(std::string_view text) {
    // The entries are views into text, which must outlive them. Blank lines are kept, so index i
    // is line i + 1 of the file in error messages.
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        at = next;
    }
    return lines;
}

std::string LineText(size_t index) {
    return "line " + std::to_string(index + 1);
}

// A row: frequency, real part, imaginary part. restIsImag: the imaginary part is the rest of
// the line (keyword dialect); else it ends at the next separator.
bool ParseRow(std::string_view line, char sep, bool restIsImag, double& f, core::TComplex& v) {
    // For a quoted dialect "1000000;0.5;-0.25;7" yields -0.25 as the imaginary part and ignores
    // the fourth column. On False, f and v may already hold the parts that parsed; ReadRows
    // discards them through Fail.
    const size_t a = line.find(sep);
    if (a == std::string_view::npos) return false;
    const size_t b = line.find(sep, a + 1);
    if (b == std::string_view::npos) return false;
    std::string_view im = line.substr(b + 1);
    if (!restIsImag) {
        const size_t c = im.find(sep);
        if (c != std::string_view::npos) im = im.substr(0, c);
    }
    return core::TryStrToFloat(line.substr(0, a), f) &&
           core::TryStrToFloat(line.substr(a + 1, b - a - 1), v.Re) &&
           core::TryStrToFloat(im, v.Im);
}

// Keeps Dialect and TooManyPoints, which the caller still needs, and clears the rows so that no
// partial data is left beside an error.
CsvRead Fail(CsvRead r, std::string why) {
    r.Ok = false;
    r.Error = std::move(why);
    r.Freq.clear();
    r.Values.clear();
    return r;
}

CsvRead ReadRows(CsvRead r, const std::vector<std::string_view>& lines, size_t first, int n,
                 char sep, bool restIsImag) {
    // The caller has checked that n is at least 1 and within maxPoints, so the sizes here are
    // bounded before any row is looked at.
    const auto count = static_cast<size_t>(n);
    r.Freq.resize(count);
    r.Values.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = first + i;
        // A promised count larger than the text is refused; lines after the last counted row are
        // not looked at.
        if (at >= lines.size()) return Fail(std::move(r), LineText(at) + ": row missing");
        if (lines[at].empty()) return Fail(std::move(r), LineText(at) + ": empty line");
        if (!ParseRow(lines[at], sep, restIsImag, r.Freq[i], r.Values[i]))
            return Fail(std::move(r), LineText(at) + ": no number");
    }
    r.Ok = true;
    return r;
}

} // namespace

CsvDialect CsvDialectOf(std::string_view firstLine) {
    // The match is exact in case and includes the opening quote, so a first line with anything in
    // front of the keyword is of no known dialect.
    if (firstLine.starts_with("Exeter")) return CsvDialect::Exeter;
    if (firstLine.starts_with("\"frequency\"")) return CsvDialect::Semicolon;
    if (firstLine.starts_with("\"myVNA")) return CsvDialect::Comma;
    return CsvDialect::None;
}

CsvRead ReadCsvText(std::string_view text, int maxPoints) {
    CsvRead r;
    const std::vector<std::string_view> lines = Lines(text);
    if (lines.empty()) return Fail(std::move(r), "empty file");
    r.Dialect = CsvDialectOf(lines[0]);
    switch (r.Dialect) {
    case CsvDialect::None:
        return Fail(std::move(r), "line 1: unknown dialect");
    case CsvDialect::Exeter: {
        size_t at = 1;
        while (at < lines.size() && !lines[at].starts_with("NPoints"))
            ++at;
        if (at >= lines.size()) return Fail(std::move(r), "no NPoints line");
        // Skips the seven letters of the keyword and the two characters after them: "NPoints: 201"
        // leaves "201". A line too short for that gives an empty count, refused below.
        std::string_view count = lines[at].size() > 9 ? lines[at].substr(9) : std::string_view();
        while (!count.empty() && count.front() == ' ')
            count.remove_prefix(1);
        int n = 0;
        const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
        // The number must fill the rest of the line: "201.5" and "201 " are refused, as is a value
        // too large for an int. Since from_chars accepts no leading spaces, they were removed
        // above.
        if (ec != std::errc() || end != count.data() + count.size() || count.empty())
            return Fail(std::move(r), LineText(at) + ": the point count is no integer");
        if (n > maxPoints) {
            r.TooManyPoints = true;
            return Fail(std::move(r), kCsvTooManyPointsText);
        }
        if (n < 1) return Fail(std::move(r), LineText(at) + ": no points");
        if (at + 1 >= lines.size()) return Fail(std::move(r), LineText(at + 1) + ": row missing");
        return ReadRows(std::move(r), lines, at + 2, n, ',', true);
    }
    case CsvDialect::Semicolon:
    case CsvDialect::Comma: {
        const size_t headerLines = r.Dialect == CsvDialect::Semicolon ? 1 : 2;
        if (lines.size() <= headerLines)
            return Fail(std::move(r), LineText(headerLines) + ": row missing");
        size_t n = 1;
        for (size_t i = headerLines + 1; i < lines.size(); ++i)
            if (!lines[i].empty()) ++n;
        // The max keeps a negative limit from turning into a huge unsigned number that would let
        // any count pass.
        if (n > static_cast<size_t>(std::max(maxPoints, 0))) {
            r.TooManyPoints = true;
            return Fail(std::move(r), kCsvTooManyPointsText);
        }
        const char sep = r.Dialect == CsvDialect::Semicolon ? ';' : ',';
        return ReadRows(std::move(r), lines, headerLines, static_cast<int>(n), sep, false);
    }
    }
    return r;
}

namespace {

// The spectrum-analyser sweep keeps its own point count: the network-analyser dialog's edit,
// which every dialect writes, does not change it there. Empty when the rows fit the sweep.
std::string SpectrumModeRefusal(const CsvRead& r) {
    const int n = static_cast<int>(r.Values.size());
    const int sweep = engine::measurement().NPoints;
    // Tested before PlaceRows runs, so a refusal leaves the target untouched: a sweep of 401
    // points refuses a file of 201 rows.
    if (core::instrumentSettings().ZELK_Mode != 3 || n == sweep) return {};
    return "the spectrum analyser sweeps " + std::to_string(sweep) + " points, the file holds " +
           std::to_string(n);
}

// The point count, the values in the target block and CalibratedS for targets below 4. The
// count goes into the network-analyser sweep dialog's edit in every mode.
void PlaceRows(int target, const CsvRead& r) {
    const int n = static_cast<int>(r.Values.size());
    if (setup::TFormSettings* f = setup::FormSettings()) f->SetPointsText(n);
    display::SetTraceBufferLengths();
    engine::MeasurementData& m = engine::measurement();
    if (m.NPoints != n) engine::SetNumberOfPoints(n);
    // Read again after SetNumberOfPoints, because the count in force decides the length of the
    // block, not the count of the file. Surplus rows are dropped, and missing ones keep the
    // array's initial value.
    const int N = m.NPoints;
    core::TComplexArray v(static_cast<size_t>(N));
    std::copy_n(r.Values.begin(), std::min(N, n), v.begin());
    SetImportBlock(target, N, v.data());
    if (target < 4) m.CalibratedS[static_cast<size_t>(target)] = v;
}

// The start and stop edits of the axis dialog in the unit selected there.
void SetRange(const CsvRead& r) {
    const int unit = engine::sweepGrid().fUnit;
    // The unit counts steps of a thousand: unit 2 gives 1e6, so 50,000,000 Hz is entered as 50.
    // front() and back() are valid since a successful read has at least one row.
    const double factor = std::pow(10.0, 3 * unit);
    TakeOverImportGrid(engine::measurement().NPoints, unit, r.Freq.front() / factor,
                       r.Freq.back() / factor, true);
}

} // namespace

// Takes just the first and last frequency from the rows; unlike the quoted dialects, no sweep type
// is derived from the points between them.
bool ReadExeterFile(int target, const CsvRead& r) {
    if (!r.Ok || r.Dialect != CsvDialect::Exeter) return false;
    PlaceRows(target, r);
    SetRange(r);
    return true;
}

bool ReadQuotedCsvFile(int target, const CsvRead& r) {
    if (!r.Ok || (r.Dialect != CsvDialect::Semicolon && r.Dialect != CsvDialect::Comma))
        return false;
    // The tracker sees the frequencies in file order; the sweep type is decided from it after
    // values and range are in place.
    GridTracker g;
    for (double f : r.Freq)
        TrackGridPoint(g, f);
    PlaceRows(target, r);
    SetRange(r);
    ApplySweepTypeDecision(DecideSweepType(g, false, 0, 0, r.Freq.back()), ImportSweepCommands());
    return true;
}

bool ReadForeignCsvFile(int target, const std::string& fileName, std::string& error) {
    std::ifstream in(core::SlashPath(fileName), std::ios::binary);
    if (!in) {
        engine::ShowSweepStatus("File open error!");
        error = "file open error";
        return false;
    }
    // The stream is binary, so line ends arrive as stored and Lines strips the carriage returns
    // itself.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Set before the checks below, so a file that opens but is refused also leads to a redraw.
    core::mainWindow().RedrawRequest = true;
    if (target < 0 || target >= engine::kDataSpaceBlocks) {
        error = "no data-space target";
        return false;
    }
    const CsvRead r = ReadCsvText(text, engine::MaxPointsForDevice());
    if (!r.Ok) {
        // Of the parse errors, this one is also shown in the status line; the others reach the
        // caller through error alone.
        if (r.TooManyPoints) engine::ShowSweepStatus(kCsvTooManyPointsText);
        error = r.Error;
        return false;
    }
    // An accepted file leaves error empty here, which also clears any text the caller passed in.
    error = SpectrumModeRefusal(r);
    if (!error.empty()) return false;
    return r.Dialect == CsvDialect::Exeter ? ReadExeterFile(target, r)
                                           : ReadQuotedCsvFile(target, r);
}

} // namespace files
