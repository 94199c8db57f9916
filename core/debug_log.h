#pragma once
// The debug log "Debug.txt" and the statistics log "statistics", both in the program folder.
//
// Debug.txt exists only when the user (or a support request) created it: its first line
// "DebugLevel=" sets the level; -100 switches logging off, every writer writes at -99 and
// above, and callers add detail at their own thresholds. Each line is the message right-
// aligned in 50 characters, " at ", the time since the time base in milliseconds ("%11.3f")
// and " ms".

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace core {

inline constexpr int kDebugOff = -100;
inline constexpr int kUSBDumpBufferSize = 32768;

struct DebugLogState {
    int DebugLevel = kDebugOff;
    bool DebugFileOpen = false;
    std::FILE* DebugFile = nullptr;
    std::string DebugFileName;
    int64_t DebugTimeBase = 0;
    int64_t DebugNow = 0;
    bool WriteFailed = false; // a write failed once: logging was switched off and reported
    std::array<uint8_t, kUSBDumpBufferSize> USBDumpBuffer{};
};

DebugLogState& debugLog();

// Start-up: when Debug.txt exists in folder, reads its level (0 when the key is missing),
// rewrites it to the single line "DebugLevel=<level>", sets the time base and, at level 0 or
// above, logs the start line. Without the file nothing is written and the level stays -100.
void DebugLogStartup(const std::string& folder);

// Closes Debug.txt and switches the log off (exit, and tests).
void DebugLogShutdown();

// The debug report's handling of the log. DebugLogCopyLive closes the live log, copies it to
// dest and reopens it for appending; False when the copy or the reopening failed (logging is
// then off). DebugLogOpenReport makes fileName the log at level 5 with a fresh time base;
// DebugLogCloseReport closes it and switches the log off.
bool DebugLogCopyLive(const std::string& dest);
bool DebugLogOpenReport(const std::string& fileName);
void DebugLogCloseReport();

// The line text for a message at a time in milliseconds.
std::string DebugLogLine(std::string_view message, double ms);

void DebugLog(std::string_view message);
void DebugLogRaw(std::string_view line);
void DebugLogTimeReset(std::string_view message);
// Writes title, then the first count bytes of USBDumpBuffer as upper-case hex, 16 to a line.
// Callers test the level.
void DebugLogHexDump(int count, std::string_view title);

// The statistics line for a local date and time: "dd.mm.yyyy hh:nn:ss.zzz  message".
std::string StatisticsLine(std::string_view message, int day, int month, int year, int hour,
                           int minute, int second, int millisecond);

// Appends a dated line to the file "statistics"; safe from any thread; never fails loudly.
void StatisticsLog(std::string_view message);

// The version text of the start line.
inline constexpr const char* kProgramVersionLine = "ZELK Version 36.6.2 started";

} // namespace core
