#pragma once
// The Touchstone writer: the one place that lays out the s1p, s2p and s3p text the program
// writes. Every writer of the program (the File > Export Data commands, the two-port
// acquisition, the tools' "default.s2p", the remote-control writers and the sweep logs) fills a
// TouchstoneLayout and a TouchstoneData and calls TouchstoneText or WriteTouchstoneFile.
//
// The text:
//   "! ListType=" Lin | Log | List
//   "! Comment=" + comment                      (only when the comment is not empty)
//   five zero-span lines                        (only when ZeroSpan is given)
//   "# " + unit + " S RI R 50" | " S MA R 50" | " S DB R 50"
//   one data line per point (three per point for s3p)
// Every number is "%11.7f" followed by one blank; the last number of a line in the one-port
// MA and DB files and in the two-port files has no blank behind it. Lines end with CR LF.
//
// The frequency column normally has 7 decimals. Where 7 decimals would write two different
// frequencies as the same text (a low start frequency in GHz, say), the column takes as many
// more decimals as keep every frequency distinct.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/complex.h"

namespace files {

enum class TouchstonePorts { One, Two, Three };

// Value forms of the data lines.
enum TouchstoneFormat : int { tfRI = 0, tfMA = 1, tfDB = 2 };

// The extra "!" lines of a zero-span sweep of the own USB instrument.
struct ZeroSpanInfo {
    int NPoints = 0;
    double MsPerPoint = 0;    // ms
    double DDS1Clock = 0;     // hertz
    int DDS1Mult = 0;         // LO clock multiplier
    int DDS2Mult = 0;         // RF clock multiplier
    double HWClockFactor = 0; // pre-multiplier
};

struct TouchstoneLayout {
    TouchstonePorts Ports = TouchstonePorts::One;
    int Format = tfRI;           // TouchstoneFormat
    int ListType = 1;            // sweep type: 1 linear, 2 logarithmic, 3 listed
    int Unit = 2;                // frequency unit 0..3: Hz, kHz, MHz, GHz
    bool UnitInCapitals = false; // "MHZ" rather than "MHz" in the option line
    std::string Comment;         // empty: no comment line
    std::optional<ZeroSpanInfo> ZeroSpan;
};

// The points: one frequency (hertz) per point and the parameter columns, each with at least as
// many values as there are frequencies. One-port: 1 column; two-port: 4 columns in the order
// S11, S21, S12, S22; three-port: 9 columns s11 s12 s13 s21 s22 s23 s31 s32 s33.
struct TouchstoneData {
    std::span<const double> Freq;
    std::vector<std::span<const core::TComplex>> Columns;
};

// Columns a layout needs: 1, 4 or 9.
int TouchstoneColumnCount(TouchstonePorts ports);

// "Lin", "Log" or "List" for sweep type 1, 2, 3; empty for any other.
std::string_view ListTypeName(int sweepType);

// The option line's unit: "Hz", "kHz", "MHz", "GHz", or "HZ", "KHZ", "MHZ", "GHZ".
// Throws std::out_of_range for a unit outside 0..3.
std::string UnitText(int unit, bool capitals);

// The angle of v in degrees within [-180, 180): CArg(v)·180/π, π in extended precision.
double AngleDeg(core::TComplex v);

// The continuous phase of a sequence in degrees: the first point's angle, then each point adds
// the angle of its quotient by the point before. Never wrapped. out has values.size() elements.
void ContinuousPhaseDeg(std::span<const core::TComplex> values, std::span<double> out);

// Decimals of the frequency column for frequencies freqHz written in units of `factor`: 7, or
// more where 7 would write two different frequencies as the same text (at most 17).
int FrequencyDecimals(std::span<const double> freqHz, double factor);

// The whole file text. Throws std::invalid_argument when the columns do not fit the layout.
// Angles of NaN values raise core::FpError.
std::string TouchstoneText(const TouchstoneLayout& layout, const TouchstoneData& data);

// Writes the text to fileName ('\' or '/' as folder separators) through a temporary file and
// a rename, so the old file stays whole on failure. Throws core::SettingsWriteError when the
// file cannot be written.
void WriteTouchstoneFile(const std::string& fileName, const TouchstoneLayout& layout,
                         const TouchstoneData& data);

} // namespace files
