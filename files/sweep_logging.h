#pragma once
// Sweep logging and post-processing: after every completed sweep the sweep-done step can write
// the new data to a time-stamped file of the logging folder and hand them to the post-processing
// library, without holding up the next sweep.
//
// The plan: the pure naming (LogTargetOf) -> the workers, each of which takes its own copies of
// the sweep grid and the data spaces in the main thread (Create), does its job in a thread of
// its own (Execute), frees its copies and counts itself out on every path -> the sweep-done
// step (SaveSweepOutputs of the main window) decides what starts.
//
// Counters: core::mainLocks().DiskWritersActive under DiskWriteLock (text and binary writers),
// PostThreadsActive under PostProcessLock. Nobody waits for a worker while the program runs;
// the program's close waits for all of them (WaitForSweepWorkers).

#include "core/complex.h"
#include "files/post_process_library.h"
#include "files/touchstone_writer.h"
#include "platform/thread_priority.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace files {

// ---- names -----------------------------------------------------------------------------------

// "dd_mm_yyyy_hh_nn_ss_zzz" of a date-time value (days since 30.12.1899, local time): the
// milliseconds rounded, every character but digits, ASCII letters and '{' made '_'.
std::string LogStampOf(double dateTime);

// Where one sweep's log goes.
struct LogTarget {
    std::string Stamp; // LogStampOf the sweep's time
    std::string Name;  // "LogData_" + Stamp
    std::string Path;  // folder + two backslashes + Name + extension
};

// dataLogging 1..4 one data space (".s1p" / ".v1b"), 5 the four S-parameters (".s2p" / ".v2b"),
// by mode 0 text, else binary.
LogTarget LogTargetOf(const std::string& folder, double dateTime, int dataLogging, int mode);

// The status text of a started log: "Saving " + name, with a temperature sensor followed by
// "   ZELK Temp. = " + the temperature (general number text) + " deg C".
std::string LogStatusText(const std::string& name, bool sensor, double temperature);

// True when the logging folder exists ('\' and '/' both separate folders).
bool LogFolderExists(const std::string& folder);

// The clock of the sweep logs (a local date-time value); tests fix it. nullptr: the real one.
void SetSweepLogClock(std::function<double()> clock);
double SweepLogNow();

// ---- the text log writer ---------------------------------------------------------------------

// Writes one Touchstone log: "! ListType=Lin|Log|List", "# " + the axis unit in capitals +
// " S RI R 50", then the points; no comment line. One data space (kind 1..4, block kind - 1)
// gives a one-port file whose lines end in a blank; kind 5 and more the two-port file of blocks
// 1, 0, 2, 3 (S11, S21, S12, S22). The file is written through a temporary file and a rename; a
// write error is posted to the main thread's status bar.
class TDiskWriteThread {
public:
    // In the main thread. False, with nothing started and nothing counted, when the folder of
    // fileName does not exist or the data spaces do not hold the blocks.
    static bool Create(const std::string& fileName, platform::ThreadPriority priority, int kind);

    TDiskWriteThread(const TDiskWriteThread&) = delete;
    TDiskWriteThread& operator=(const TDiskWriteThread&) = delete;

private:
    TDiskWriteThread() = default;
    void Execute(); // the thread's body; frees the object

    std::string fileName_;
    TouchstoneLayout layout_;
    std::vector<double> freq_;         // hertz, N
    std::vector<core::TComplex> data_; // N, or 4 N in the block order 0..3
    int n_ = 0;
};

// ---- the post-processing thread --------------------------------------------------------------

// Hands one sweep to the post-processing library's "_Process". The copies: the sweep type,
// mode = PostProcessing, N = NPoints, the frequencies (all N for a listed sweep, else start and
// stop) and the data (block mode - 1, or blocks 0..3 for mode 5 and more).
class TPostProcessUser {
public:
    // In the main thread. False, with nothing started and nothing counted, when no library is
    // bound, PostProcessing is 0 or the data spaces do not hold the blocks.
    static bool Create(platform::ThreadPriority priority, double temperature, double timeStamp);

    TPostProcessUser(const TPostProcessUser&) = delete;
    TPostProcessUser& operator=(const TPostProcessUser&) = delete;

private:
    TPostProcessUser() = default;
    void Execute(); // the thread's body; frees the object

    std::shared_ptr<BoundPostLibrary> library_; // kept loaded until the call returned
    double timeStamp_ = 0;
    double temperature_ = 0;
    int sweepType_ = 1;
    int mode_ = 0;
    int n_ = 0;
    std::vector<double> freq_;
    std::vector<core::TComplex> data_;
};

// Waits until no writer and no post-processing thread runs and every unloaded post-processing
// library has been released (the program's close).
void WaitForSweepWorkers();

} // namespace files
