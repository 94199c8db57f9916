#pragma once
// The binary measurement files: one data space (".v1b") or the four S-parameters (".v2b")
// with the sweep's frequencies, a time stamp and the instrument temperature.
//
// Layout, every number little-endian, assembled byte by byte (never a struct copy):
//   0  3  "VNA"
//   3  1  format version (2; versions below 2 hold start and stop as singles)
//   4  1  kind: 1..8 one data space (block kind - 1), 200 the four S-parameter blocks
//   5  1  sweep type: 1 linear, 2 logarithmic, 3 frequency list
//   6  2  point count N, unsigned
//   8  4  instrument temperature in degrees Celsius, single; -1e30 when none was read
//  12  4  zero
//  16  8  time stamp, double: days since 30 December 1899 with the day as fraction, local
//  24     frequencies in Hz: sweep type 3 the N point frequencies (doubles); otherwise start
//         and stop (two doubles, two singles before version 2)
//  then   data as pairs of singles (real, imaginary): N values, or 4 N for kind 200 in the
//         block order S21, S11, S12, S22.
//
// The plan: the pure layout (BinaryFileBytes, ReadBinaryBytes) -> the writer thread, which
// takes its own copies in the main thread and writes the file in its own thread -> the export
// commands of File > Export Data. The reader's placement into the program is
// ReadBinaryDataFile (files/binary_import.cpp).

#include "platform/thread_priority.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace files {

inline constexpr int kBinaryVersion = 2;
inline constexpr int kBinaryTwoPortKind = 200;
inline constexpr float kNoTemperature = -1e30f;
inline constexpr size_t kBinaryHeaderSize = 16;

// A complex value as the file holds it.
struct SingleComplex {
    float Re = 0;
    float Im = 0;
    bool operator==(const SingleComplex&) const = default;
};

// The content of a file.
struct BinaryFile {
    int Version = kBinaryVersion;
    int Kind = 1;
    int SweepType = 1;
    int N = 0;
    float Temperature = kNoTemperature;
    double TimeStamp = 0;
    double Start = 0, Stop = 0;      // hertz; sweep types other than 3
    std::vector<double> FreqList;    // hertz; sweep type 3: N frequencies
    std::vector<SingleComplex> Data; // N values, or 4 N for kinds of 200 and more

    bool TwoPort() const { return Kind >= kBinaryTwoPortKind; }
};

// The 16 header bytes; False when the kind or the sweep type does not fit a byte or N does
// not fit 16 bits (or any of them is negative).
bool BinaryHeaderBytes(int kind, int sweepType, int n, float temperature,
                       uint8_t (&header)[kBinaryHeaderSize], int version = kBinaryVersion);

// The whole file. The frequency list and the data must hold what the header promises (the
// caller builds them so); the header fields must fit (BinaryHeaderBytes).
std::string BinaryFileBytes(const BinaryFile& f);

// The reader's view of a file: everything checked before anything is handed on.
struct BinaryRead {
    bool Ok = false;
    std::string Error; // the part at fault, e.g. "short header"
    BinaryFile File;
};

// The bytes of a file in their order. Read copies up to count bytes into `into` and returns
// how many it copied; 0 means the bytes have ended (or could not be read).
class BinarySource {
public:
    virtual ~BinarySource() = default;
    virtual size_t Read(char* into, size_t count) = 0;
};

// Bytes in memory as a source, handed out at most maxSlice bytes a call.
class MemoryBinarySource : public BinarySource {
public:
    explicit MemoryBinarySource(std::string_view bytes, size_t maxSlice = SIZE_MAX)
        : rest_(bytes), maxSlice_(maxSlice) {}
    size_t Read(char* into, size_t count) override;
    size_t HandedOut() const { return handedOut_; }

private:
    std::string_view rest_;
    size_t maxSlice_;
    size_t handedOut_ = 0;
};

// Reads a file with at most maxPoints points from its source, taking exactly the bytes the
// header promises and never one more (whatever follows the data stays unread). Refused:
// fewer than 16 header bytes, a magic other than "VNA", a point count of 0 or above
// maxPoints, a missing time stamp, a short frequency or data part.
BinaryRead ReadBinaryFrom(BinarySource& source, int maxPoints);

// The same over the bytes of a whole file in memory; bytes after the data are ignored.
BinaryRead ReadBinaryBytes(std::string_view bytes, int maxPoints);

// "dd.mm.yyyy_hh:nn:ss" of a date-time value (days since 30 December 1899).
std::string BinaryStampText(double dateTime);

// The status-text addition of a logged temperature: " Logged Temperature = 23.5 °C at " +
// date + "_" + time; empty for a temperature of -300 and below (no temperature read).
std::string LoggedTemperatureText(float temperature, double timeStamp);

// ---- the writer thread ----------------------------------------------------------------------

// How a writer's creation ended.
enum class BinWriteStart {
    Started,       // the thread runs and counts in DiskWritersActive
    FolderMissing, // the folder of the file name does not exist: nothing written or reported
    RangeError,    // kind, sweep type or point count out of range: nothing written
    NoData,        // the data spaces do not hold the blocks: nothing written
    Cancelled,     // the export command was cancelled at a prompt
};

// Writes one file in its own thread. Create takes its copies of the sweep grid and the data
// spaces in the calling (main) thread; the thread writes the file through a temporary file
// in the target folder and a rename, posts a write error to the main thread's status bar,
// frees its copies and, last, decrements core::mainLocks().DiskWritersActive under
// DiskWriteLock, on every path. Nobody waits for a writer; it frees itself.
class TBinDiskWriteThread {
public:
    // kind 1..8: data-space block kind - 1; 200 and more: blocks 0..3. timeStamp a date-time
    // value; temperature in degrees Celsius (-1e30: none).
    static BinWriteStart
    Create(const std::string& fileName, int kind, double timeStamp, double temperature,
           platform::ThreadPriority priority = platform::ThreadPriority::Normal);

    // The same for an explicit file content (sweep logging builds its own).
    static BinWriteStart
    Create(const std::string& fileName, BinaryFile content,
           platform::ThreadPriority priority = platform::ThreadPriority::Normal);

    // The file content Create takes from the program's state; False (content unchanged) when
    // the data spaces do not hold the blocks of the kind or the grid lacks frequencies.
    static bool ContentFromProgram(int kind, double timeStamp, double temperature,
                                   BinaryFile& content);

    TBinDiskWriteThread(const TBinDiskWriteThread&) = delete;
    TBinDiskWriteThread& operator=(const TBinDiskWriteThread&) = delete;

private:
    TBinDiskWriteThread(std::string fileName, BinaryFile content);
    void Execute(); // the thread's body

    std::string fileName_;
    BinaryFile content_;
};

// Writer errors are shown through this hook in the main thread (tests replace it; default:
// the sweep status bar).
void SetBinaryWriteErrorHandler(std::function<void(const std::string&)> handler);

// ---- the export commands ---------------------------------------------------------------------

// The clock of the export commands (a date-time value); tests fix it. nullptr: the real one.
void SetBinaryExportClock(std::function<double()> clock);
double BinaryExportNow();

// File > Export Data > Trace > ... > binary: one data space (kind = code, 1..8).
BinWriteStart ExportTraceBinary(int code);
// File > Export Data > S2P > binary: the four S-parameters (kind 200).
BinWriteStart ExportS2PBinary();

} // namespace files

namespace files {

// The importer's reader of binary files into data-space target 0..7 (files/binary_import.cpp):
// the whole file is checked first; False changes nothing, with the part at fault in `error`.
// Success: the file's sweep type, grid, point count and values; a two-port file fills blocks
// 0..3 and the two-port buffer whatever the target; a logged temperature extends the status.
bool ReadBinaryDataFile(int target, const std::string& fileName, std::string& error);

} // namespace files
