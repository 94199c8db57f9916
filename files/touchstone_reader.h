#pragma once
// The Touchstone reader: s1p, s2p and s3p text into frequencies and S-parameters referred to
// 50 ohms. Reading changes nothing in the program; the importer places what it returns.
//
// The plan, one pass over the bytes:
//   1. header scan: lines up to the option line (the first line whose first character other
//      than blank and tab is "#"); a "! ListType=Lin", "Log" or "List" line names the sweep
//      type (the last one wins);
//   2. option line (ParseTouchstoneHeader): unit, kind "S", format, "R" and the reference, in
//      this order, each optional; after the reference an "n" block with the port count and
//      the two port lines "# port 1 R X" and "# port 2 R X" may give each port its own
//      resistance;
//   3. records: the frequency and 2, 8 or 18 numbers (S11; S11 S21 S12 S22; s11 s12 s13 s21
//      ... s33), spread over as many lines as they take. Empty lines, "!" lines and "[" lines
//      stand between records; "!" begins a comment anywhere in a data line, and comment lines
//      may stand between the lines of a record. Each number may write its decimal mark as "."
//      or "," (one mark at most) and may carry an exponent. In a two-port file a line of five
//      numbers whose frequency is not above the last record's begins the noise parameters,
//      which end the data;
//   4. every record: its frequency to the grid tracker (imported_grid.h), the value pairs by
//      the format (DB, MA, RI) into complex values and, for references other than 50 ohms,
//      referred to 50 ohms.
// A file that cannot be read whole is refused with the line and the reason: nothing of it is
// taken over.

#include "core/complex.h"
#include "files/imported_grid.h"

#include <string>
#include <string_view>
#include <vector>

namespace files {

// Why a file is refused.
enum class TouchstoneFailure {
    None,
    FileNotFound,   // the file cannot be opened (no message)
    OptionLine,     // no option line, or one (or its port block) that is refused
    NoData,         // an option line and no record
    TooManyRecords, // more records than the point limit
    Unreadable,     // a record that cannot be read
};

// The option line's fields.
struct TouchstoneHeader {
    int UnitExp = 3;    // 0..3: Hz, kHz, MHz, GHz
    int DataFormat = 1; // 0 DB, 1 MA, 2 RI
    double R1 = 50, R2 = 50;
    double X1 = 0, X2 = 0;
};

struct TouchstoneRead {
    TouchstoneFailure Failure = TouchstoneFailure::None;
    int FailLine = 0;    // the line (from 1) where the file was refused
    std::string Reason;  // what is wrong there, for the debug log and the message
    std::string Message; // the message box text of the refusal
    std::string Caption; // and its caption

    int Ports = 1;
    int ListType = 1;           // 1 Lin, 2 Log, 3 List (1 without a list-type line)
    bool ListTypeKnown = false; // a "! ListType=" line named it
    TouchstoneHeader Header;
    int LineCount = 0; // lines before the first data line

    int PointCount = 0;
    double FirstFreq = 0, LastFreq = 0; // as written (file unit)
    std::vector<double> FreqWritten;    // per record, as written
    std::vector<double> FreqHz;         // per record, hertz
    // Ports² values per record in file order (S11; S11 S21 S12 S22; s11 s12 s13 s21 ... s33),
    // referred to 50 ohms.
    std::vector<core::TComplex> Values;
    GridTracker Grid;

    bool ok() const { return Failure == TouchstoneFailure::None; }
    // Value (row, col), both from 1, of record p.
    core::TComplex S(int p, int row, int col) const;
};

// The refusal texts of the option line per port count (1, 2, 3) and their captions.
std::string OptionLineRefusalText(int ports);
std::string OptionLineRefusalCaption(int ports);
// "Max. allowed number of Datapoints = " + limit.
std::string TooManyRecordsText(int limit);
inline constexpr const char* kTooManyRecordsCaption = "ERROR: Too many Datapoints! ";
inline constexpr const char* kNoDataText = "Error: no data points in file!";
inline constexpr const char* kUnreadableCaption = "ERROR: Data not readable! ";

// Parses the option line (the text after its "#") for a port count; False refuses the file.
// needsPortBlock is set when the line ends with "n" and the port count: the port lines
// follow (ParsePortLine).
bool ParseTouchstoneHeader(std::string_view optionText, int ports, TouchstoneHeader& h,
                           bool& needsPortBlock);
// A line of the port block: "#", "port", port (1 or 2), R, X; further tokens are ignored.
bool ParsePortLine(std::string_view line, int port, double& r, double& x);

// One number of a Touchstone file: optional sign, digits with at most one decimal mark ("."
// or ","), optional exponent; the correctly rounded double, whatever the locale. False for
// anything else (also "nan", "inf" and magnitudes beyond the largest double).
bool ReadTouchstoneNumber(std::string_view token, double& x);

// Reads a whole file text for ports 1..3 and at most pointLimit records.
TouchstoneRead ReadTouchstone(std::string_view text, int ports, int pointLimit);

// The same for a file ('\\' or '/' as folder separators).
TouchstoneRead ReadTouchstoneFile(const std::string& fileName, int ports, int pointLimit);

} // namespace files
