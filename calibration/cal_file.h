#pragma once
// Calibration files (*.cal): the whole file is parsed into a record and checked before anything
// of the running program changes. The writer always writes format 6; the reader takes formats 0
// to 6. The record holds what the file holds, in the file's order.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/cal_kit.h"
#include "core/complex.h"

namespace calibration {

inline constexpr int kCalFileVersion = 6;

struct CalFileLLC {
    T_LLC_Pars Pars; // name, ESR expression, C, delay, fStart, fStop, on
};

// The stored standards of one path (file slot 0 forward, 1 reverse).
struct CalFilePath {
    int Measured = 0;
    int Active = 0;
    core::TComplexArray Isolation, Thru, ThruMatch; // present by bits 8, 16, 32
    core::TComplexArray Open, Short, Load;          // present when bits 1, 2 and 4 are all set
};

struct CalFileRecord {
    int InstrumentKind = 0;
    int Mode = 0;
    std::string PluginName; // only for kinds below -1
    bool TestSetAvailable = false;
    int CalOptDisplay = 3;
    int CalOptSPar = 3;
    int NPoints = 0;
    int SweepType = 1;
    int Unit = 0; // 0 Hz, 1 kHz, 2 MHz, 3 GHz
    double FStart = 0, FStop = 0;

    // Line 6. Version 0 words carry no model (the kit's model stays).
    int ModelWord = 0;
    int Version = 0;
    bool HasModel = false;
    double DelayOpen = 0, DelayShort = 0, R_Load = 50, C_Load = 0;

    // Sections of the newer versions.
    bool HasExtModel = false; // the three standard blocks
    std::array<std::string, 3> CalExtModelExpr;
    std::array<int, 3> CalExtModelType{};
    std::array<double, 3> CalExtModelDelay{};
    bool HasComment = false;
    std::string Comment;
    bool HasLLC = false;
    std::vector<T_LLC_Pars> LLCStandards;
    std::array<std::vector<core::TComplexArray>, 4> CalLLC; // [k][standard]
    bool HasThru = false;
    double CalDelThru = 0, CalTThru = 1;
    std::string ThruTrans, ThruRef;
    double ThruDelay = 0;
    bool HasStdName = false;
    std::string CalStdName, CalStdComment;

    // Port extensions.
    double PortExtDelay1 = 0, PortExtDelay2 = 0, PortExtDelayRef = 0, PortExtDelay3 = 0;
    int PortExtUnit = 0;
    bool PortExtOn = false;

    std::array<CalFilePath, 2> Paths; // forward (index 0), reverse (index 2)
    std::vector<double> FreqList;
    std::vector<int> BorderList;
    bool HasRows = false; // a row count was read (listed sweeps from version 3 on)
    std::vector<double> RowValues;
};

// Format 6 text of a record, CR LF lines.
std::string FormatCalFile(const CalFileRecord& r);

// Parses and checks a whole file. False with `error` = "Error reading Cal file!" + the reason,
// the file name and the line; `out` is then unspecified. maxPoints bounds N and every array.
bool ParseCalFile(std::string_view text, const std::string& fileName, int maxPoints,
                  CalFileRecord& out, std::string& error);

// Empty when the file was made for the running analyzer, else the message that refuses it.
std::string CalFileKindMismatch(const CalFileRecord& r, const std::string& fileName,
                                int runningKind, int runningMode, const std::string& runningPlugin);

// The record of the running program's calibration (options, grid, kit, port extensions and the
// standards of paths 0 and 2), with the given comment.
CalFileRecord CaptureCalFile(const std::string& comment);

// Writes the running calibration to fileName (temporary file and rename). False with the
// reason in `error` when the file cannot be written; the old file then stays whole.
bool SaveCalFile(const std::string& fileName, const std::string& comment, std::string& error);

// Puts a checked record into the running program: options, point count and grid, kit, port
// extensions, sweep type, the standards of both paths with their bits (set before the terms
// are solved), and the listed sweep's frequencies and borders.
void ApplyCalFile(const CalFileRecord& r);

// Reads fileName whole, checks it and applies it; the time-per-point settings stay. A file that
// does not open gives False without a message; a damaged file or one of another analyzer
// shows its message, gives False and changes nothing.
bool LoadCalFile(const std::string& fileName);

// The calibration file of an analyzer and mode (no folder): the plug-in's base name + ".cal",
// "BRIX.cal", or by mode "ZELK.cal", "ZKEB.cal", "ZKIV.cal", "SA.cal", "ZK2B.cal".
std::string ModeCalFileName(int instrumentKind, int mode, const std::string& pluginFileName);

} // namespace calibration

namespace calibration {

// The header of one calibration file as the file browser shows it: lines 1 to 12 and the
// forward path's bit line.
struct TCalInfo {
    int Kind = 0;
    std::string PlugInName; // kinds below -1 only
    int Mode = 0;
    int TestSet = 0;
    bool TestSetAvailable = false;
    int CalOptDisplay = 0, CalOptSPar = 0, NPoints = 0, SweepType = 0;
    int Unit = 0;
    double Start = 0, Stop = 0; // Hz
    double DelayOpen = 0, DelayShort = 0, R_Load = 0, C_Load = 0;
    int Model = 0;   // model word and $FFFF
    int Version = 0; // model word shr 16
    int LLCCount = 0;
    std::string Comment = "-"; // "-" when the file has none
    double PortExtDelay1 = 0, PortExtDelay2 = 0, PortExtDelayRef = 0, PortExtDelay3 = 0;
    int PortExtUnit = 0;
    bool PortExtOn = false;
    int Measured = 0, Active = 0; // bits of the forward path
    bool Valid = false;           // the header was read to its end
};

// Reads the header of a calibration file's text with the file reader's own checks, passing
// over the model sections as the file's version lays them out (LLC values are not kept) and
// stopping after the forward path's bit line. Info.Valid tells whether it got there.
void ParseCalFileHeader(std::string_view text, TCalInfo& Info);

// The same for a file; a file that cannot be opened leaves Info with Valid false.
void ReadCalFileHeader(const std::string& FileName, TCalInfo& Info);

} // namespace calibration
