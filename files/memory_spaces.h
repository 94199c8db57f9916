#pragma once
// "MemorySpaces.dat": the data spaces kept across program runs.
//
// The file is a sequence of 8-byte little-endian records:
//   "MEMSPC01" | u32 46, u32 N | DataSpaces (47 N complex) | S2PBufferFwd (2 N) |
//   S2PBufferRev (2 N) | CalibratedS[0..3] (N each) | u32 S2PBufferValid, u32 S3PBufferValid |
//   RawData[0..3] (N each) | "PLOT0002" | u16 PlotSweepType[0..3] | u16 P0..P3 |
//   the plot points (frequency, real, imaginary: three doubles each), plot after plot.
// A complex value is two records (real, imaginary). Files written before the plot sweep types
// carry "PLOT0001" and no sweep-type record; a file may end after the raw arrays. An older
// text form of the same content is read too (ParseMemorySpacesText).
//
// The plan: the pure functions serialise the program's arrays into bytes and parse bytes into a
// MemorySpacesContent, checking every count and length before anything is taken over; the
// program-side functions (SaveMemorySpaces, RetrieveMemorySpaces) write through a temporary
// file and a rename, and apply a parsed content to the sweep and the arrays.

#include "core/complex.h"
#include "engine/measurement_data.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace files {

inline constexpr const char* kMemorySpacesFileName = "MemorySpaces.dat";

// The largest plot data space the 16-bit count of the file holds.
inline constexpr size_t kMaxPlotPoints = 65535;

// What a file holds. Arrays the file does not carry are left empty and flagged.
struct MemorySpacesContent {
    int NPoints = 0;
    core::TComplexArray DataSpaces, S2PBufferFwd, S2PBufferRev;
    std::array<core::TComplexArray, 4> CalibratedS;
    bool S2PBufferValid = false;
    bool S3PBufferValid = false;
    bool HasRawData = false; // the text form may end after the plot data spaces
    std::array<core::TComplexArray, 4> RawData;
    // 0: no plot section (the plot data spaces stay as they are), 1: "PLOT0001" (points only),
    // 2: "PLOT0002" (sweep types and points).
    int PlotVersion = 0;
    std::array<int, 4> PlotSweepType{1, 1, 1, 1};
    std::array<engine::TMemArray, 4> PlotSpaces;
};

enum class MemorySpacesParse {
    Ok,
    Foreign, // not a memory-spaces file (or too short to tell): nothing is reported
    Damaged, // a memory-spaces file with a bad count or cut short inside a section
};

struct MemorySpacesParseResult {
    MemorySpacesParse Outcome = MemorySpacesParse::Foreign;
    std::string Problem; // for Damaged: what is wrong, in words for the status bar
};

// The eight characters of the record at offset (fewer when the bytes end earlier).
std::string RecordTagText(std::string_view bytes, size_t offset = 0);

// The file's bytes for the given arrays. False with problem set (nothing in out) when a plot
// data space is too long for its 16-bit count.
bool SerialiseMemorySpaces(const engine::MeasurementData& m, std::string& out,
                           std::string& problem);

// The binary form. maxPoints bounds the stored point count.
MemorySpacesParseResult ParseMemorySpacesBinary(std::string_view bytes, int maxPoints,
                                                MemorySpacesContent& out);
// The older text form: counts bounded by maxPoints (twice that for the two-port buffers,
// kMaxPlotPoints for the plots).
MemorySpacesParseResult ParseMemorySpacesText(std::string_view text, int maxPoints,
                                              MemorySpacesContent& out);

// The program side.

// Writes the data spaces to "MemorySpaces.dat" in the program folder, through a temporary
// file and a rename; a failure leaves the previous file whole and shows a status text.
void SaveMemorySpaces();
// Reads "MemorySpaces.dat" of the program folder when it exists (binary or text form).
void RetrieveMemorySpaces();
// The two readers over the file's bytes.
void ReadMemorySpacesBinary(std::string_view bytes);
void ReadMemorySpacesText(std::string_view bytes);

// The warning of a retrieve whose stored point count differs from the sweep's.
std::string PointCountWarningText(bool forwardCalibrationActive);

} // namespace files
