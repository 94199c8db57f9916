/*
 * Converts frequency lists between text, table rows and the frequencies of a listed sweep.
 * ParseFListText cuts a text into rows without judging them, and FListText writes rows back.
 * BuildFListFreqs then takes the rows in order: ParseFListRow checks each one and scales it to
 * hertz, AppendFListPoints spreads its points, and the first bad row discards the whole result and
 * leaves only its number. FListRowOf and SweepRangeRow go the other way, from ranges in hertz to
 * rows. The state behind frequencyList() is one object shared by all callers.
 */
#include "files/frequency_list.h"

#include "core/number_format.h"
#include "core/readout_texts.h"
#include "core/text_utils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace files {

namespace {

using LD = long double;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}


// The four fields of one line. Blanks and TABs around a field are skipped; a comma ends a
// field, so two commas in a row hold an empty field between them (the writer's empty cell);
// without a comma, a run of blanks and TABs parts two fields.
FListRow RowOfLine(std::string_view line) {
    FListRow row;
    std::string* cells[4] = {&row.Start, &row.Stop, &row.Unit, &row.Points};
    size_t i = 0;
    // Runs four times whatever the line holds: missing fields come out empty, and text after the
    // fourth field is dropped.
    for (std::string* cell : cells) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        const size_t begin = i;
        while (i < line.size() && line[i] != ',' && !IsBlank(line[i]))
            ++i;
        cell->assign(line.substr(begin, i - begin));
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        // At most one comma is taken per field, after the blanks before it, so "1 , 2" has a
        // single separator while the second comma of "1,,MHz" closes an empty field.
        if (i < line.size() && line[i] == ',') ++i;
    }
    return row;
}

// A finite number, read in extended precision (the forms TryStrToFloat accepts).
bool ReadFrequency(std::string_view text, LD& value) {
    // The double serves only to test the form and the range; the value itself is read again below
    // as long double. text.front() relies on this test having refused blank text.
    double check = 0;
    if (!core::TryStrToFloat(text, check) || !std::isfinite(check)) return false;
    text = core::TrimBlanks(text);
    bool negative = false;
    // from_chars accepts no leading plus, so the sign is taken off here and applied at the end.
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    LD v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    value = negative ? -v : v;
    // A long double can hold values that overflow a double, hence the test after narrowing.
    return std::isfinite(static_cast<double>(value));
}

// A whole number in 32 bits: an optional sign and decimal digits, blanks around them.
bool ReadWholeNumber(std::string_view text, int32_t& value) {
    text = core::TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    int32_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // Refuses trailing characters, as in "5x", and numbers outside 32 bits; value is written only
    // on success.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    value = v;
    return true;
}

// The factor of a unit text in any letter case (empty: hertz); 0 for a text that is no unit.
double UnitFactorOf(std::string_view unit) {
    if (unit.empty()) return 1;
    const std::string lower = core::LowerCase(unit);
    for (size_t u = 0; u < core::FreqUnitNames.size(); ++u)
        if (lower == core::LowerCase(core::FreqUnitNames[u])) return core::UnitFactor[u];
    return 0;
}

} // namespace

FListRows ParseFListText(std::string_view text) {
    FListRows rows;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        rows.push_back(RowOfLine(text.substr(i, end - i)));
        i = end;
        // A CR, an LF or the pair CR LF ends one line. An empty line still gives a row, whose
        // empty Start later ends the list in BuildFListFreqs; a line end at the very end of the
        // text adds none.
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
    }
    return rows;
}

std::string FListText(const FListRows& rows) {
    std::string out;
    const FListRow empty;
    // The first row is written even when there is none, so an empty list becomes ",,," and a line
    // end. From the second row on, an empty Start ends the output and the rows behind it are left
    // out.
    for (size_t r = 0; r == 0 || r < rows.size(); ++r) {
        const FListRow& row = r < rows.size() ? rows[r] : empty;
        if (r > 0 && row.Start.empty()) break;
        out += row.Start + "," + row.Stop + "," + row.Unit + "," + row.Points + "\r\n";
    }
    return out;
}

bool ParseFListRow(const FListRow& row, engine::TFListRange& entry) {
    if (row.Start.empty() || row.Start == " ") return false;
    LD start = 0, stop = 0;
    int32_t points = 0;
    if (!ReadFrequency(row.Start, start) || !ReadFrequency(row.Stop, stop)) return false;
    if (!ReadWholeNumber(row.Points, points) || points < 1 || points > kMaxFListPoints)
        return false;
    const double factor = UnitFactorOf(row.Unit);
    if (factor == 0) return false;
    // The product is formed in long double and rounded to double once. It is tested again because
    // the unit's factor can push a finite number out of range. entry is not touched until every
    // test has passed.
    const double startHz = static_cast<double>(start * factor);
    const double stopHz = static_cast<double>(stop * factor);
    if (!std::isfinite(startHz) || !std::isfinite(stopHz)) return false;
    entry = {startHz, stopHz, points, factor};
    return true;
}

void AppendFListPoints(const engine::TFListRange& entry, std::vector<double>& freqs) {
    const int n = entry.Points;
    if (n < 1) return;
    // A single point takes Start and ignores Stop; the formula below would divide by n - 1 = 0.
    if (n == 1) {
        freqs.push_back(entry.Start);
        return;
    }
    // Every point is computed from the start, so rounding errors do not add up: 100 to 200 with 5
    // points gives 100, 125, 150, 175, 200. A Stop below Start makes the span negative and the
    // points descend.
    const LD start = entry.Start;
    const LD span = static_cast<LD>(entry.Stop) - start;
    const LD last = n - 1;
    for (int k = 0; k < n; ++k)
        freqs.push_back(static_cast<double>(start + span * k / last));
}

FListBuild BuildFListFreqs(const FListRows& rows) {
    FListBuild b;
    for (size_t i = 0; i < rows.size(); ++i) {
        engine::TFListRange entry;
        // The limit holds for all rows together, not just for one. entry.Points is looked at only
        // if the row was parsed, and subtracting the points so far avoids an overflowing sum.
        const bool valid = ParseFListRow(rows[i], entry) &&
                           entry.Points <= kMaxFListPoints - static_cast<int>(b.Freqs.size());
        if (!valid) {
            // An empty Start ends the list without an error, and later rows are not read. A Start
            // of one blank is not empty and counts as an error. Row numbers are reported from 1.
            if (rows[i].Start.empty()) break;
            return FListBuild{static_cast<int>(i) + 1, {}, {}, {}};
        }
        b.Ranges.push_back(entry);
        AppendFListPoints(entry, b.Freqs);
        // Index of the range's last point. Ranges of 3 and 5 points give 2 and 7; the final entry
        // is removed after the loop because no range follows it, which leaves only 2.
        b.Borders.push_back(static_cast<int>(b.Freqs.size()) - 1);
    }
    if (!b.Borders.empty()) b.Borders.pop_back();
    return b;
}

std::string FListErrorText(int row) {
    return "Input error in Line " + std::to_string(row) + "!";
}

// Compares point by point with a tolerance of 0.1. The negated test makes a NaN count as a change.
bool FListChanged(const std::vector<double>& listFreqs, const std::vector<double>& sweepFreqs) {
    if (listFreqs.size() != sweepFreqs.size()) return true;
    for (size_t i = 0; i < listFreqs.size(); ++i)
        if (!(std::fabs(listFreqs[i] - sweepFreqs[i]) < 0.1)) return true;
    return false;
}

FListRow FListRowOf(const engine::TFListRange& entry) {
    int unit = -1;
    // The scale is matched by its rounded power of ten: 1e6 gives 6 = 3 * 2, so unit 2. A scale
    // such as 1e5 matches none; the row then gets plain hertz and an empty unit, which
    // ParseFListRow reads back as hertz.
    if (entry.UnitScale > 0 && std::isfinite(entry.UnitScale)) {
        const double decade = std::round(std::log10(entry.UnitScale));
        for (int u = 0; u < 4; ++u)
            if (decade == 3.0 * u) unit = u;
    }
    const size_t u = static_cast<size_t>(std::max(unit, 0));
    const double factor = unit >= 0 ? core::UnitFactor[u] : 1;
    return {core::FloatToStr(entry.Start / factor), core::FloatToStr(entry.Stop / factor),
            unit >= 0 ? std::string(core::FreqUnitNames[u]) : std::string(),
            std::to_string(entry.Points)};
}

// Always written in MHz, whatever unit the sweep shows: 3000000 Hz becomes 3.
FListRow SweepRangeRow(double fStart, double fStop, int nPoints) {
    return {core::FloatToStr(fStart / 1e6), core::FloatToStr(fStop / 1e6), "MHz",
            std::to_string(nPoints)};
}

FrequencyListState& frequencyList() {
    static FrequencyListState s;
    return s;
}

} // namespace files
