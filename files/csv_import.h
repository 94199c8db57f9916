#pragma once
// Comma- and semicolon-separated files of other programs, read into one data space. Three
// dialects, chosen by the beginning of the first line (case-sensitive):
//   "Exeter"           keyword file (ReadExeterFile): "," separates; the point count stands
//                      in the line beginning "NPoints" (from its tenth character); the line
//                      after it is passed over; then exactly that many rows;
//   "\"frequency\""    semicolon export (ReadQuotedCsvFile, 1 header line, ";");
//   "\"myVNA"          comma export (ReadQuotedCsvFile, 2 header lines, ",").
// The quoted dialects count their rows: every non-empty line after the header (an empty line
// among the rows is an error; empty lines at the end are not rows). Every row holds the
// frequency in Hz, the real and the imaginary part, numbers with "." only; the quoted dialects
// ignore fields after the third.
//
// The plan: ReadCsvText checks the whole file and hands back the rows (pure; nothing in the
// program changes) -> the dialect's reader takes over the point count, places the values,
// sets start and stop and, for the quoted dialects, decides the sweep type.

#include "core/complex.h"

#include <string>
#include <string_view>
#include <vector>

namespace files {

enum class CsvDialect { None, Exeter, Semicolon, Comma };

// The dialect a first line names.
CsvDialect CsvDialectOf(std::string_view firstLine);

inline constexpr const char* kCsvTooManyPointsText =
    "File Read Error: Maximum number of points exceeded!";

struct CsvRead {
    bool Ok = false;
    CsvDialect Dialect = CsvDialect::None;
    bool TooManyPoints = false; // the count exceeds maxPoints (kCsvTooManyPointsText)
    std::string Error;          // the line or part at fault, e.g. "line 5: no number"
    std::vector<double> Freq;   // hertz
    core::TComplexArray Values;
};

// Reads a whole file's text with at most maxPoints rows. Both line ends are read.
CsvRead ReadCsvText(std::string_view text, int maxPoints);

// The readers of the importer's dispatch (data-space targets 0..7). True when data were
// stored; False changes nothing, with the reason in `error`. ReadForeignCsvFile shows "File
// open error!" for a file it cannot open, and requests a redraw once the file was opened.
// Every dialect writes its count into the network-analyser sweep dialog's points edit; in
// the spectrum-analyser mode that edit leaves the sweep as it is, so there a file whose row
// count differs from the sweep's is refused.
bool ReadForeignCsvFile(int target, const std::string& fileName, std::string& error);
bool ReadExeterFile(int target, const CsvRead& r);
bool ReadQuotedCsvFile(int target, const CsvRead& r);

} // namespace files
