/*
 * Writes timed lines to a single open debug file and date-stamped lines to a separate statistics
 * file. Startup or a report opens the debug file and sets level and time base in one shared state;
 * the logging calls then check the level, format the elapsed time and pass the text to one writer.
 * That writer flushes each line and turns the log off on the first failure. The statistics path
 * uses none of this state and takes a mutex around its append.
 */
#include "core/debug_log.h"

#include "core/file_utils.h"
#include "core/number_format.h"
#include "core/program_state.h"
#include "core/settings_file.h"
#include "platform/perf_counter.h"
#include "platform/program_folder.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace core {

namespace {

std::mutex& StatisticsMutex() {
    static std::mutex m;
    return m;
}

// Writes one line to Debug.txt. A failed write (disk full, file gone) switches logging off
// and is reported once on the standard error stream; it never throws into the caller.
void WriteDebugLine(std::string_view text) {
    DebugLogState& d = debugLog();
    if (!d.DebugFile) return;
    bool ok = std::fwrite(text.data(), 1, text.size(), d.DebugFile) == text.size();
    ok = ok && std::fwrite("\r\n", 1, 2, d.DebugFile) == 2;
    // Flushing per line hands each message to the system at once, so the lines before a crash are
    // kept and a full disk shows up here, not at closing.
    ok = ok && std::fflush(d.DebugFile) == 0;
    if (!ok) {
        if (!d.WriteFailed)
            std::fprintf(stderr, "ZELK: cannot write the debug log %s; debug logging is off.\n",
                         d.DebugFileName.c_str());
        d.WriteFailed = true;
        std::fclose(d.DebugFile);
        d.DebugFile = nullptr;
        d.DebugFileOpen = false;
        d.DebugLevel = kDebugOff;
    }
}

bool LogOn() {
    // kDebugOff is -100, so it fails this test while -99 passes. The level says nothing about the
    // file; WriteDebugLine checks the handle itself.
    return debugLog().DebugLevel >= -99;
}

} // namespace

DebugLogState& debugLog() {
    static DebugLogState state;
    return state;
}

void DebugLogStartup(const std::string& folder) {
    DebugLogState& d = debugLog();
    d.DebugLevel = kDebugOff;
    d.DebugFileOpen = false;
    const std::string name = folder + "Debug.txt";
    SettingsReader reader;
    if (!OpenTextForRead(reader, name)) return;
    // A missing key means level 0; a malformed value keeps what the integer parse read.
    int level = 0;
    std::string value;
    if (ReadKeyString(reader, "DebugLevel=", value)) ParseKeyInteger(value, level);
    // The reader must be done with the file before "wb" below truncates it; the level survives
    // only in the local variable.
    reader.close();

    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return;
    d.DebugFile = f;
    d.DebugFileName = name;
    d.DebugFileOpen = true;
    d.WriteFailed = false;
    d.DebugLevel = level;
    WriteDebugLine("DebugLevel=" + std::to_string(level));
    // A failed first write has already closed the file and reset the level, so there is nothing
    // left to time.
    if (!d.DebugFile) return;
    program().PerfFrequency = platform::QueryPerformanceFrequency();
    d.DebugTimeBase = platform::QueryPerformanceCounter();
    if (d.DebugLevel >= 0) DebugLog(kProgramVersionLine);
}

void DebugLogShutdown() {
    DebugLogState& d = debugLog();
    if (d.DebugFile) std::fclose(d.DebugFile);
    d.DebugFile = nullptr;
    d.DebugFileOpen = false;
    d.DebugLevel = kDebugOff;
}

bool DebugLogCopyLive(const std::string& dest) {
    DebugLogState& d = debugLog();
    if (!d.DebugFile) return false;
    // Closing first puts all buffered text on disk, so the copy is complete. Append mode then
    // keeps the existing lines when the log reopens. If only the copy fails, the result is false
    // but logging continues at the same level.
    std::fclose(d.DebugFile);
    d.DebugFile = nullptr;
    std::error_code ec;
    std::filesystem::copy_file(d.DebugFileName, dest,
                               std::filesystem::copy_options::overwrite_existing, ec);
    d.DebugFile = std::fopen(d.DebugFileName.c_str(), "ab");
    if (!d.DebugFile) {
        d.DebugFileOpen = false;
        d.DebugLevel = kDebugOff;
        return false;
    }
    return !ec;
}

bool DebugLogOpenReport(const std::string& fileName) {
    DebugLogState& d = debugLog();
    // Opening before touching the state means a failure leaves the current log as it was.
    std::FILE* f = std::fopen(fileName.c_str(), "wb");
    if (!f) return false;
    d.DebugFile = f;
    d.DebugFileName = fileName;
    d.DebugFileOpen = true;
    d.WriteFailed = false;
    d.DebugLevel = 5;
    program().PerfFrequency = platform::QueryPerformanceFrequency();
    d.DebugTimeBase = platform::QueryPerformanceCounter();
    return true;
}

void DebugLogCloseReport() {
    DebugLogShutdown();
    debugLog().DebugFileName.clear();
}

std::string DebugLogLine(std::string_view message, double ms) {
    std::string line = PadLeft(message, 50);
    line += " at ";
    line += FormatFixedWidth(ms, 11, 3);
    line += " ms";
    return line;
}

void DebugLog(std::string_view message) {
    if (!LogOn()) return;
    DebugLogState& d = debugLog();
    d.DebugNow = platform::QueryPerformanceCounter();
    std::string text(message);
    // pending: at level 7 the crystal-analyzer window's visibility ("   XTal Visible = 1/0")
    // is appended once that window exists.
    WriteDebugLine(
        DebugLogLine(text, TicksToMs(d.DebugNow - d.DebugTimeBase, program().PerfFrequency)));
}

void DebugLogRaw(std::string_view line) {
    if (!LogOn()) return;
    WriteDebugLine(line);
}

void DebugLogTimeReset(std::string_view message) {
    if (!LogOn()) return;
    DebugLogState& d = debugLog();
    d.DebugNow = platform::QueryPerformanceCounter();
    WriteDebugLine(DebugLogLine("Time reset",
                                TicksToMs(d.DebugNow - d.DebugTimeBase, program().PerfFrequency)));
    // The base moves to the reading just logged, not to a new one, so no time is lost between the
    // two lines: with base 1000 and now 4000, the first line shows 3000 ticks and the next starts
    // from 0.
    d.DebugTimeBase = d.DebugNow;
    WriteDebugLine(DebugLogLine(message, 0.0));
}

void DebugLogHexDump(int count, std::string_view title) {
    DebugLogState& d = debugLog();
    if (count > kUSBDumpBufferSize) count = kUSBDumpBufferSize;
    WriteDebugLine(title);
    static const char hex[] = "0123456789ABCDEF";
    std::string line;
    for (int i = 0; i < count; ++i) {
        // A full row is written only when another byte follows, and the rest after the loop. 20
        // bytes give rows of 32 and 8 digits, 32 bytes give two full rows with no blank line, and
        // a count of 0 or less gives just the title.
        if (i > 0 && i % 16 == 0) {
            WriteDebugLine(line);
            line.clear();
        }
        // High nibble first: 0x3F gives index 3, then 15, hence "3F".
        line.push_back(hex[d.USBDumpBuffer[static_cast<size_t>(i)] >> 4]);
        line.push_back(hex[d.USBDumpBuffer[static_cast<size_t>(i)] & 15]);
    }
    if (count > 0) WriteDebugLine(line);
}

std::string StatisticsLine(std::string_view message, int day, int month, int year, int hour,
                           int minute, int second, int millisecond) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d.%02d.%04d %02d:%02d:%02d.%03d", day, month, year, hour,
                  minute, second, millisecond);
    std::string line(stamp);
    line += "  ";
    line += message;
    return line;
}

void StatisticsLog(std::string_view message) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_mon counts from 0 and tm_year from 1900, hence the offsets.
    const std::string line = StatisticsLine(message, tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                                            tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    // Only the append is serialized. The time is taken before the lock, so lines from competing
    // threads can land slightly out of time order.
    std::lock_guard<std::mutex> lock(StatisticsMutex());
    AppendLineToFile(platform::ProgramFolder() + "statistics", line);
}

} // namespace core
