/*
 * Runs the text logging and the post-processing of a finished sweep in detached threads. Each
 * Create copies what its job needs out of the live measurement, so the next sweep can overwrite
 * the originals, and StartWorker counts the worker in and starts it. Until the start succeeds a
 * unique_ptr owns the worker; afterwards the thread does, and Execute deletes the object and
 * counts it out last. WaitForSweepWorkers relies on those counters and then on the count of
 * libraries still held.
 */
#include "files/sweep_logging.h"

#include "core/file_utils.h"
#include "core/main_locks.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "engine/measurement_data.h"
#include "engine/sweep_completion.h"
#include "engine/sweep_grid.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

namespace files {

namespace {

constexpr double kUnixEpochDate = 25569.0; // 01.01.1970 as a date-time value
constexpr double kMsPerDay = 86'400'000.0;

std::mutex g_clockLock;
std::function<double()> g_clock;

// A writer's failure, "Write error: " + why, shown in the main thread's status bar.
void PostWriteError(const std::string& why) {
    // The queued call owns a copy of the text, because the worker that reported the error may be
    // gone when the main thread gets to it. Without an application object the message is dropped.
    const std::string text = "Write error: " + why;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [text] { engine::ShowSweepStatus(text); }, Qt::QueuedConnection);
}

bool FolderOfFileExists(const std::string& fileName) {
    const std::string name = core::SlashPath(fileName);
    const size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) return true; // the current folder
    std::error_code ec;
    // The slash stays in the tested name, so for "/x" the root is tested and not an empty name.
    // The error_code form turns a failed query into False instead of an exception.
    return std::filesystem::is_directory(name.substr(0, slash + 1), ec);
}

// n values of each of the blocks first..last, one after the other; false when the data spaces
// do not hold them.
bool CopyBlocks(int first, int last, std::vector<core::TComplex>& out) {
    const engine::MeasurementData& m = engine::measurement();
    if (m.NPoints <= 0 || first < 0) return false;
    // With 201 points, blocks 0..3 are the values 0 to 803, and block 2 alone is 402 to 602. The
    // end is compared with the size before any iterator is formed.
    const auto n = static_cast<size_t>(m.NPoints);
    const size_t begin = static_cast<size_t>(first) * n;
    const size_t end = (static_cast<size_t>(last) + 1) * n;
    if (m.DataSpaces.size() < end) return false;
    out.assign(m.DataSpaces.begin() + static_cast<std::ptrdiff_t>(begin),
               m.DataSpaces.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
}

void CountIn(std::mutex& lock, int& count, int by) {
    const std::lock_guard<std::mutex> guard(lock);
    count += by;
}

// Counts a worker in and runs its body (which frees it and counts it out) in a thread of its
// own. False, counted out again and with the reason in why, when no thread could start; the
// worker then stays with the caller.
template <class Body>
bool StartWorker(Body body, platform::ThreadPriority priority, std::mutex& lock, int& count,
                 std::string& why) {
    // Counted before the thread exists: if the thread counted itself, WaitForSweepWorkers could
    // read 0 between the start and the count and let the program close under it.
    CountIn(lock, count, +1);
    try {
        std::thread([body, priority] {
            platform::SetCurrentThreadPriority(priority);
            body();
        }).detach();
    } catch (const std::exception& e) {
        // This undoes the count of a thread that never started. An exception inside body is thrown
        // in the other thread and does not arrive here.
        CountIn(lock, count, -1);
        why = e.what();
        return false;
    }
    return true;
}

} // namespace

// ---- names -----------------------------------------------------------------------------------

std::string LogStampOf(double dateTime) {
    // The value 25569.5 gives 0.5 * 86,400,000 = 43,200,000 ms, noon of 01.01.1970. Rounding
    // matters because a day fraction is seldom exact in a double, and truncation could lose a
    // millisecond.
    const auto ms = static_cast<int64_t>(std::llround((dateTime - kUnixEpochDate) * kMsPerDay));
    return engine::LogStampText(ms);
}

LogTarget LogTargetOf(const std::string& folder, double dateTime, int dataLogging, int mode) {
    LogTarget t;
    t.Stamp = LogStampOf(dateTime);
    t.Name = "LogData_" + t.Stamp;
    t.Path = folder + "\\\\" + t.Name +
             engine::LogFileExtension(dataLogging >= 5 ? 5 : dataLogging, mode);
    return t;
}

std::string LogStatusText(const std::string& name, bool sensor, double temperature) {
    std::string text = "Saving " + name;
    if (sensor) text += "   ZELK Temp. = " + core::FloatToStr(temperature) + " deg C";
    return text;
}

bool LogFolderExists(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    return std::filesystem::is_directory(core::SlashPath(folder), ec);
}

void SetSweepLogClock(std::function<double()> clock) {
    const std::lock_guard<std::mutex> guard(g_clockLock);
    g_clock = std::move(clock);
}

double SweepLogNow() {
    {
        const std::lock_guard<std::mutex> guard(g_clockLock);
        // The clock runs while g_clockLock is held, so it must not call SweepLogNow or
        // SetSweepLogClock itself: the mutex is not recursive.
        if (g_clock) return g_clock();
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return core::UnixTimeToDateTime(ts.tv_sec, ts.tv_nsec);
}

// ---- the text log writer ---------------------------------------------------------------------

bool TDiskWriteThread::Create(const std::string& fileName, platform::ThreadPriority priority,
                              int kind) {
    if (!FolderOfFileExists(fileName)) return false;
    const engine::MeasurementData& m = engine::measurement();
    std::unique_ptr<TDiskWriteThread> w(new TDiskWriteThread());
    w->fileName_ = core::SlashPath(fileName);
    w->layout_.Ports = kind >= 5 ? TouchstonePorts::Two : TouchstonePorts::One;
    w->layout_.Format = tfRI;
    w->layout_.ListType = m.SweepType;
    w->layout_.Unit = engine::sweepGrid().fUnit;
    w->layout_.UnitInCapitals = true;
    w->n_ = m.NPoints;
    // CopyBlocks refuses a point count of 0 or less, so the copy of the frequencies below works
    // with a positive count that Freq is known to hold.
    if (kind < 1 || m.Freq.size() < static_cast<size_t>(std::max(m.NPoints, 0)) ||
        !(kind >= 5 ? CopyBlocks(0, 3, w->data_) : CopyBlocks(kind - 1, kind - 1, w->data_)))
        return false;
    w->freq_.assign(m.Freq.begin(), m.Freq.begin() + m.NPoints);
    core::MainLocks& locks = core::mainLocks();
    std::string why;
    if (!StartWorker([t = w.get()] { t->Execute(); }, priority, locks.DiskWriteLock,
                     locks.DiskWritersActive, why)) {
        PostWriteError(fileName + ": " + why);
        return false;
    }
    // Execute may already have deleted the object by now, so w must not be dereferenced after a
    // successful start. Giving up the pointer touches no member and prevents a second delete.
    w.release(); // the thread frees it
    return true;
}

void TDiskWriteThread::Execute() {
    // Nothing may escape from here: an exception leaving a thread's function ends the whole
    // program.
    try {
        const auto n = static_cast<size_t>(n_);
        const std::span<const core::TComplex> all(data_);
        TouchstoneData d;
        d.Freq = freq_;
        // The file wants S11 first while the copy starts with S21, so with 201 points the columns
        // begin at 201, 0, 402 and 603.
        if (layout_.Ports == TouchstonePorts::Two)
            d.Columns = {all.subspan(n, n), all.subspan(0, n), all.subspan(2 * n, n),
                         all.subspan(3 * n, n)};
        else
            d.Columns = {all};
        WriteTouchstoneFile(fileName_, layout_, d);
    } catch (const std::exception& e) {
        PostWriteError(e.what()); // names the file
    } catch (...) {
        PostWriteError(fileName_);
    }
    delete this; // the copies go first; the count goes last
    // No member may be used from here on. Once the count reaches 0 the program's close may go on,
    // so the object's memory has to be freed before.
    core::MainLocks& locks = core::mainLocks();
    CountIn(locks.DiskWriteLock, locks.DiskWritersActive, -1);
}

// ---- the post-processing thread --------------------------------------------------------------

bool TPostProcessUser::Create(platform::ThreadPriority priority, double temperature,
                              double timeStamp) {
    const PostProcessLibrary& lib = postProcessLibrary();
    const int mode = core::mainWindow().PostProcessing;
    if (!lib.PostDLLLoaded || !lib.Bound || mode <= 0) return false;
    const engine::MeasurementData& m = engine::measurement();
    std::unique_ptr<TPostProcessUser> u(new TPostProcessUser());
    // This shared pointer keeps the library loaded for the thread even when UnloadPostProcessDLL
    // drops its own pointer meanwhile.
    u->library_ = lib.Bound;
    u->timeStamp_ = timeStamp;
    u->temperature_ = temperature;
    u->sweepType_ = m.SweepType;
    u->mode_ = mode;
    u->n_ = m.NPoints;
    if (m.SweepType >= 3) {
        if (m.NPoints <= 0 || m.Freq.size() < static_cast<size_t>(m.NPoints)) return false;
        u->freq_.assign(m.Freq.begin(), m.Freq.begin() + m.NPoints);
    } else {
        u->freq_ = {m.FStart, m.FStop};
    }
    if (!(mode >= 5 ? CopyBlocks(0, 3, u->data_) : CopyBlocks(mode - 1, mode - 1, u->data_)))
        return false;
    core::MainLocks& locks = core::mainLocks();
    std::string why;
    if (!StartWorker([t = u.get()] { t->Execute(); }, priority, locks.PostProcessLock,
                     locks.PostThreadsActive, why))
        return false;
    u.release(); // the thread frees it
    return true;
}

void TPostProcessUser::Execute() {
    library_->Process(freq_.data(), sweepType_, data_.data(), n_, mode_, timeStamp_, temperature_);
    // The copies and this thread's hold on the library go first ("_Close" and the release
    // follow here when the library was unloaded meanwhile and this was its last call).
    delete this;
    // When this thread held the library last, "_Close" has already run inside the delete, so a
    // count of 0 also means that this call's clean-up is finished.
    core::MainLocks& locks = core::mainLocks();
    CountIn(locks.PostProcessLock, locks.PostThreadsActive, -1);
}

// ---- the program's close ---------------------------------------------------------------------

void WaitForSweepWorkers() {
    using namespace std::chrono_literals;
    // The workers are waited for first, since each post-processing thread holds its library until
    // it ends. The loaded library does not block the second wait, which allows for it.
    while (core::DiskWritersActive() != 0 || core::PostThreadsActive() != 0)
        std::this_thread::sleep_for(2ms);
    WaitForPostLibraryRelease();
}

} // namespace files
