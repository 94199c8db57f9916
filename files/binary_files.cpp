/*
 * Turns sweep data into binary measurement files and back, and runs the export commands that write
 * them. An export takes a time stamp, asks for a name and calls Create, which copies the data in
 * the calling thread; Execute then builds the bytes and replaces the file in a detached thread.
 * Reading runs through ReadBinaryFrom, which pulls bytes from a BinarySource and returns a
 * complete BinaryFile or an error with an empty one. BinaryFileBytes and ReadBinaryFrom mirror
 * each other, so a layout change belongs in both. DiskWritersActive counts a writer from before
 * its thread starts until its copies are freed.
 */
#include "files/binary_files.h"

#include "core/debug_log.h"
#include "core/file_utils.h"
#include "core/main_locks.h"
#include "core/number_format.h"
#include "core/paths_file.h"
#include "core/prompt.h"
#include "core/settings_file.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "engine/usb_instrument_reads.h"
#include "files/touchstone_export.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace files {

namespace {

// ---- little-endian fields ---------------------------------------------------------------------

void PutU32(std::string& out, uint32_t v) {
    // Lowest byte first, whatever the byte order of the machine: 1000 (0x3E8) goes out as E8 03 00
    // 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutF32(std::string& out, float v) {
    PutU32(out, std::bit_cast<uint32_t>(v));
}
void PutF64(std::string& out, double v) {
    const auto u = std::bit_cast<uint64_t>(v);
    // The low half goes first, so the two 32-bit writes together form one little-endian 64-bit
    // value.
    PutU32(out, static_cast<uint32_t>(u & 0xFFFFFFFFu));
    PutU32(out, static_cast<uint32_t>(u >> 32));
}

// The caller guarantees that at + 3 lies inside b. The cast to uint8_t is needed because a plain
// char may be signed: a byte of 0xE8 would otherwise be sign-extended and overwrite the bits
// already collected in v.
uint32_t GetU32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}
float GetF32(std::string_view b, size_t at) {
    return std::bit_cast<float>(GetU32(b, at));
}
double GetF64(std::string_view b, size_t at) {
    const uint64_t lo = GetU32(b, at), hi = GetU32(b, at + 4);
    return std::bit_cast<double>(lo | (hi << 32));
}

// ---- hooks ------------------------------------------------------------------------------------

std::mutex g_hookLock;
std::function<void(const std::string&)> g_errorHandler;
std::function<double()> g_clock;

// The handler is copied under the lock and called after its release, so it may take its time or
// even install another handler without blocking on g_hookLock.
void ShowWriteError(const std::string& text) {
    std::function<void(const std::string&)> handler;
    {
        const std::lock_guard<std::mutex> guard(g_hookLock);
        handler = g_errorHandler;
    }
    if (handler)
        handler(text);
    else
        engine::ShowSweepStatus(text);
}

// Uses the error_code overload, so a folder that cannot be queried counts as missing instead of
// throwing.
bool FolderOfExists(const std::string& fileName) {
    const std::string name = core::SlashPath(fileName);
    const size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) return true; // the current folder
    std::error_code ec;
    // The slash stays in the name so that a file in the root, such as "/a.v1b", is checked against
    // "/" and not against an empty path.
    return std::filesystem::is_directory(name.substr(0, slash + 1), ec);
}

SingleComplex ToSingle(const core::TComplex& c) {
    return {static_cast<float>(c.Re), static_cast<float>(c.Im)};
}

} // namespace

// ---- layout -----------------------------------------------------------------------------------

bool BinaryHeaderBytes(int kind, int sweepType, int n, float temperature,
                       uint8_t (&header)[kBinaryHeaderSize], int version) {
    // Checked before the narrowing casts below, which would otherwise silently wrap: a kind of 300
    // would be stored as 44. On False the caller's header is left untouched.
    if (kind < 0 || kind > 255 || sweepType < 0 || sweepType > 255 || n < 0 || n > 65535 ||
        version < 0 || version > 255)
        return false;
    const auto t = std::bit_cast<uint32_t>(temperature);
    // The order here is the file's byte order. A point count of 1001 (0x3E9) fills bytes 6 and 7
    // with E9 03.
    const uint8_t bytes[kBinaryHeaderSize] = {'V',
                                              'N',
                                              'A',
                                              static_cast<uint8_t>(version),
                                              static_cast<uint8_t>(kind),
                                              static_cast<uint8_t>(sweepType),
                                              static_cast<uint8_t>(n & 0xFF),
                                              static_cast<uint8_t>(n >> 8),
                                              static_cast<uint8_t>(t & 0xFF),
                                              static_cast<uint8_t>((t >> 8) & 0xFF),
                                              static_cast<uint8_t>((t >> 16) & 0xFF),
                                              static_cast<uint8_t>(t >> 24),
                                              0,
                                              0,
                                              0,
                                              0};
    std::memcpy(header, bytes, kBinaryHeaderSize);
    return true;
}

std::string BinaryFileBytes(const BinaryFile& f) {
    uint8_t header[kBinaryHeaderSize];
    // An empty string is the sign of header fields that do not fit; a valid file has at least its
    // header and time stamp.
    if (!BinaryHeaderBytes(f.Kind, f.SweepType, f.N, f.Temperature, header, f.Version)) return {};
    std::string out(reinterpret_cast<const char*>(header), kBinaryHeaderSize);
    // Room for the larger of the possible range parts, so the appends need not reallocate. A
    // linear sweep of 201 points with one data space takes 16 + 8 + 16 + 8 * 201 = 1648 bytes.
    out.reserve(kBinaryHeaderSize + 8 + 8 * f.FreqList.size() + 16 + 8 * f.Data.size());
    PutF64(out, f.TimeStamp);
    // A list sweep stores no start and stop; the reader takes them from the first and last list
    // entry.
    if (f.SweepType == 3) {
        for (double v : f.FreqList)
            PutF64(out, v);
    } else if (f.Version < 2) {
        // Singles carry about seven digits, so large frequencies are rounded: 1234567890 Hz is
        // stored as 1234567936 Hz.
        PutF32(out, static_cast<float>(f.Start));
        PutF32(out, static_cast<float>(f.Stop));
    } else {
        PutF64(out, f.Start);
        PutF64(out, f.Stop);
    }
    for (const SingleComplex& c : f.Data) {
        PutF32(out, c.Re);
        PutF32(out, c.Im);
    }
    return out;
}

namespace {

// Exactly count bytes; False when the source ends before.
bool ReadExactly(BinarySource& source, char* into, size_t count) {
    // A source may return less than asked for, so the loop goes on until count is used up. A
    // result above count is refused too, since subtracting it would wrap count and move the
    // pointer past the buffer.
    while (count > 0) {
        const size_t got = source.Read(into, count);
        if (got == 0 || got > count) return false;
        into += got;
        count -= got;
    }
    return true;
}

// count records of `size` bytes, handed to decode(record, index) in slices of at most 64 KiB,
// so that a file promising more than it holds costs no more memory than its count allows.
template <typename Decode>
bool ReadRecords(BinarySource& source, size_t count, size_t size, Decode decode) {
    constexpr size_t kSlice = 65536;
    // Must be at least 1 or the loop below would make no progress, so size may not exceed kSlice.
    // For 8-byte records a slice holds 8192 of them; 20000 records arrive as 8192, 8192 and 3616.
    const size_t perSlice = kSlice / size;
    std::vector<char> buffer(std::min(count, perSlice) * size);
    for (size_t done = 0; done < count;) {
        const size_t now = std::min(count - done, perSlice);
        if (!ReadExactly(source, buffer.data(), now * size)) return false;
        const std::string_view slice(buffer.data(), now * size);
        for (size_t i = 0; i < now; ++i)
            decode(slice, i * size, done + i);
        done += now;
    }
    return true;
}

} // namespace

BinaryRead ReadBinaryFrom(BinarySource& source, int maxPoints) {
    BinaryRead r;
    // Drops whatever has been decoded so far, so a refused file cannot leave half-filled content
    // in the result.
    auto fail = [&r](const char* why) {
        r.Error = why;
        r.File = BinaryFile{};
        return r;
    };
    // Holds the header and the time stamp behind it. The view below spans both, but bytes from
    // kBinaryHeaderSize on may be used only after the second read has filled them.
    char head[kBinaryHeaderSize + 8];
    if (!ReadExactly(source, head, kBinaryHeaderSize)) return fail("short header");
    const std::string_view bytes(head, sizeof head);
    if (bytes.substr(0, 3) != "VNA") return fail("wrong magic");
    BinaryFile& f = r.File;
    f.Version = static_cast<uint8_t>(bytes[3]);
    f.Kind = static_cast<uint8_t>(bytes[4]);
    f.SweepType = static_cast<uint8_t>(bytes[5]);
    // Bytes E9 03 give 233 + 3 * 256 = 1001. Without the unsigned casts a low byte above 127 could
    // turn the count negative.
    f.N = static_cast<uint8_t>(bytes[6]) | (static_cast<uint8_t>(bytes[7]) << 8);
    f.Temperature = GetF32(bytes, 8);
    // Both limits are checked before anything is sized by N: the lower one makes front() and
    // back() below valid, the upper one bounds the memory a header can ask for.
    if (f.N < 1) return fail("point count 0");
    if (f.N > maxPoints) return fail("too many points");
    if (!ReadExactly(source, head + kBinaryHeaderSize, 8)) return fail("missing time stamp");
    f.TimeStamp = GetF64(bytes, kBinaryHeaderSize);
    const auto n = static_cast<size_t>(f.N);
    if (f.SweepType == 3) {
        f.FreqList.resize(n);
        if (!ReadRecords(source, n, 8, [&f](std::string_view b, size_t at, size_t i) {
                f.FreqList[i] = GetF64(b, at);
            }))
            return fail("short frequency part");
        f.Start = f.FreqList.front();
        f.Stop = f.FreqList.back();
    } else {
        // Big enough for either form; before version 2 only the first 8 bytes are filled and read.
        char range[16];
        const std::string_view b(range, sizeof range);
        if (f.Version < 2) {
            if (!ReadExactly(source, range, 8)) return fail("short frequency part");
            f.Start = GetF32(b, 0);
            f.Stop = GetF32(b, 4);
        } else {
            if (!ReadExactly(source, range, 16)) return fail("short frequency part");
            f.Start = GetF64(b, 0);
            f.Stop = GetF64(b, 8);
        }
    }
    // Four blocks of n values follow one another in the two-port case, so value i of block b lands
    // at Data[b * n + i].
    const size_t values = f.TwoPort() ? 4 * n : n;
    f.Data.resize(values);
    if (!ReadRecords(source, values, 8, [&f](std::string_view b, size_t at, size_t i) {
            f.Data[i] = {GetF32(b, at), GetF32(b, at + 4)};
        }))
        return fail("short data part");
    r.Ok = true;
    return r;
}

size_t MemoryBinarySource::Read(char* into, size_t count) {
    // Returns 0 once the bytes are used up, which ReadExactly takes as the end. With maxSlice 5, a
    // 16-byte header arrives as 5, 5, 5 and 1 bytes. The source holds a view, so the caller's
    // bytes must outlive it.
    const size_t n = std::min({count, maxSlice_, rest_.size()});
    std::memcpy(into, rest_.data(), n);
    rest_.remove_prefix(n);
    handedOut_ += n;
    return n;
}

BinaryRead ReadBinaryBytes(std::string_view bytes, int maxPoints) {
    MemoryBinarySource source(bytes);
    return ReadBinaryFrom(source, maxPoints);
}

std::string BinaryStampText(double dateTime) {
    using namespace std::chrono;
    // Must come before the rounding, because llround has no defined result for NaN, infinity or
    // values beyond its range.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3e6) return "00.00.0000_00:00:00";
    // Rounding to whole milliseconds first keeps a time that falls just short of a full second in
    // binary from showing one second too little.
    const auto totalMs = static_cast<long long>(std::llround(dateTime * 86'400'000.0));
    long long days = totalMs / 86'400'000;
    long long ms = totalMs % 86'400'000;
    // Division truncates toward zero, so times before the base date need a borrow: -0.25 is
    // -21,600,000 ms, becomes 64,800,000 ms of day -1 and prints as 29.12.1899_18:00:00.
    if (ms < 0) {
        ms += 86'400'000;
        --days;
    }
    const year_month_day ymd{sys_days{1899y / December / 30} + std::chrono::days{days}};
    const long long secs = ms / 1000;
    char text[40];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d_%02lld:%02lld:%02lld",
                  static_cast<unsigned>(ymd.day()), static_cast<unsigned>(ymd.month()),
                  static_cast<int>(ymd.year()), secs / 3600, secs / 60 % 60, secs % 60);
    return text;
}

std::string LoggedTemperatureText(float temperature, double timeStamp) {
    // Written as a negated comparison so that NaN also counts as no temperature.
    if (!(temperature > -300.0f)) return {};
    // One decimal: 23.46 becomes 234.6, then 235, then 23.5.
    const double tenths = std::nearbyint(10.0 * static_cast<double>(temperature)) / 10.0;
    // The "C" is a literal of its own because C is a hex digit and would be read as part of the
    // escape before it.
    return " Logged Temperature = " + core::FloatToStr(tenths) + " \xC2\xB0" + "C" + " at " +
           BinaryStampText(timeStamp);
}

// ---- the writer thread ------------------------------------------------------------------------

void SetBinaryWriteErrorHandler(std::function<void(const std::string&)> handler) {
    const std::lock_guard<std::mutex> guard(g_hookLock);
    g_errorHandler = std::move(handler);
}

// Builds the content in a local and moves it out at the end, which is what leaves the caller's
// content unchanged on False.
bool TBinDiskWriteThread::ContentFromProgram(int kind, double timeStamp, double temperature,
                                             BinaryFile& content) {
    const engine::MeasurementData& m = engine::measurement();
    BinaryFile f;
    f.Kind = kind;
    f.SweepType = m.SweepType;
    f.N = m.NPoints;
    f.Temperature = static_cast<float>(temperature);
    f.TimeStamp = timeStamp;
    f.Start = m.FStart;
    f.Stop = m.FStop;
    if (f.N < 0) return false;
    const auto n = static_cast<size_t>(f.N);
    if (f.SweepType == 3) {
        if (m.Freq.size() < n) return false;
        f.FreqList.assign(m.Freq.begin(), m.Freq.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // With 201 points, kind 3 starts at value 402 and needs 603 values in all; kind 200 starts at
    // 0 and needs 804. The max keeps kind 0 from wrapping to a huge offset before the test on kind
    // below rejects it.
    const size_t first = f.TwoPort() ? 0 : static_cast<size_t>(std::max(kind - 1, 0)) * n;
    const size_t count = f.TwoPort() ? 4 * n : n;
    if (kind < 1 || m.DataSpaces.size() < first + count) return false;
    f.Data.resize(count);
    for (size_t i = 0; i < count; ++i)
        f.Data[i] = ToSingle(m.DataSpaces[first + i]);
    content = std::move(f);
    return true;
}

BinWriteStart TBinDiskWriteThread::Create(const std::string& fileName, int kind, double timeStamp,
                                          double temperature, platform::ThreadPriority priority) {
    if (!FolderOfExists(fileName)) return BinWriteStart::FolderMissing;
    const engine::MeasurementData& m = engine::measurement();
    uint8_t header[kBinaryHeaderSize];
    // Tested ahead of the data, so a kind or count that does not fit is reported as RangeError.
    // Kind 0 fits its byte and comes back as NoData from the next step.
    if (!BinaryHeaderBytes(kind, m.SweepType, m.NPoints, static_cast<float>(temperature), header))
        return BinWriteStart::RangeError;
    BinaryFile content;
    if (!ContentFromProgram(kind, timeStamp, temperature, content)) return BinWriteStart::NoData;
    return Create(fileName, std::move(content), priority);
}

BinWriteStart TBinDiskWriteThread::Create(const std::string& fileName, BinaryFile content,
                                          platform::ThreadPriority priority) {
    if (!FolderOfExists(fileName)) return BinWriteStart::FolderMissing;
    uint8_t header[kBinaryHeaderSize];
    // Checked again for callers with their own content: Execute has no way to report a misfit, and
    // BinaryFileBytes would hand it an empty string to write over the file.
    if (!BinaryHeaderBytes(content.Kind, content.SweepType, content.N, content.Temperature, header,
                           content.Version))
        return BinWriteStart::RangeError;
    std::unique_ptr<TBinDiskWriteThread> writer(
        new TBinDiskWriteThread(core::SlashPath(fileName), std::move(content)));
    {
        // Counted before the thread starts; a fast writer could otherwise decrement first and the
        // counter would drop below the number of writers.
        core::MainLocks& locks = core::mainLocks();
        const std::lock_guard<std::mutex> guard(locks.DiskWriteLock);
        ++locks.DiskWritersActive;
    }
    try {
        // The thread gets the bare pointer while the unique_ptr still owns the object, so a failed
        // start frees it on the way out.
        std::thread([w = writer.get(), priority] {
            platform::SetCurrentThreadPriority(priority);
            w->Execute();
        }).detach();
    } catch (const std::exception& e) {
        // The thread could not start: nothing runs, so nothing counts.
        core::MainLocks& locks = core::mainLocks();
        const std::lock_guard<std::mutex> guard(locks.DiskWriteLock);
        --locks.DiskWritersActive;
        ShowWriteError("Write error: " + std::string(e.what()));
        return BinWriteStart::NoData;
    }
    // Execute may already have deleted the object here; release merely forgets the pointer and
    // does not touch it.
    writer.release(); // the thread frees it
    return BinWriteStart::Started;
}

TBinDiskWriteThread::TBinDiskWriteThread(std::string fileName, BinaryFile content)
    : fileName_(std::move(fileName)), content_(std::move(content)) {}

// Catches everything, since an exception leaving a thread's function ends the whole program.
void TBinDiskWriteThread::Execute() {
    std::string error;
    try {
        core::ReplaceFileContent(fileName_, BinaryFileBytes(content_));
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error";
    }
    if (!error.empty()) {
        const std::string text = "Write error: " + fileName_ + ": " + error;
        // The text is captured by value because this object is gone by the time the event loop
        // runs the call. Without an application object the message is dropped.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [text] { ShowWriteError(text); }, Qt::QueuedConnection);
    }
    // No member may be used from here on. A reader that sees the counter at zero under the lock
    // can rely on the copies being freed.
    delete this; // the copies go first; the count goes last
    core::MainLocks& locks = core::mainLocks();
    const std::lock_guard<std::mutex> guard(locks.DiskWriteLock);
    --locks.DiskWritersActive;
}

// ---- the export commands ----------------------------------------------------------------------

void SetBinaryExportClock(std::function<double()> clock) {
    const std::lock_guard<std::mutex> guard(g_hookLock);
    g_clock = std::move(clock);
}

// An installed clock runs with g_hookLock held, so it must not call the hook setters itself.
double BinaryExportNow() {
    {
        const std::lock_guard<std::mutex> guard(g_hookLock);
        if (g_clock) return g_clock();
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return core::UnixTimeToDateTime(ts.tv_sec, ts.tv_nsec);
}

namespace {

// The value for a missing sensor lies far below the -300 limit of LoggedTemperatureText, so a
// later import shows no temperature.
double ExportTemperature() {
    return engine::TemperatureSensorPresent() ? engine::GetUSBTemperatureCelsius() : -1e30;
}

// FolderMissing and a successful start pass through without a message; the caller sees them in the
// result.
BinWriteStart StartExport(const std::string& name, int kind, double stamp) {
    const BinWriteStart s = TBinDiskWriteThread::Create(name, kind, stamp, ExportTemperature());
    if (s == BinWriteStart::RangeError)
        core::MessageBox("Range check error", "Error", core::mbOK, core::PromptIcon::Error);
    if (s == BinWriteStart::NoData) engine::ShowSweepStatus("Nothing to export!");
    return s;
}

} // namespace

BinWriteStart ExportTraceBinary(int code) {
    // Taken before the file prompt, so the time spent choosing a name does not shift the stamp.
    const double stamp = BinaryExportNow();
    std::string name;
    if (!AskExportFileName(core::paths().S1PDir, "ZELK binary files (*.v1b)|*.v1b", "*.v1b", name))
        return BinWriteStart::Cancelled;
    return StartExport(name, code, stamp);
}

BinWriteStart ExportS2PBinary() {
    const double stamp = BinaryExportNow();
    engine::MeasurementData& m = engine::measurement();
    // Without valid two-port data the user may take the display data instead. The buffer is then
    // filled and marked valid, and cancelling the file prompt afterwards does not undo that.
    if (!m.S2PBufferValid) {
        const int answer =
            core::MessageBox("Do you want to save the display buffer data?",
                             "WARNING: No valid 2-port data in buffer!", core::mbOKCancel);
        if (answer != core::mrOk) return BinWriteStart::Cancelled;
        if (!FillTwoPortBufferFromDataSpaces()) return BinWriteStart::NoData;
        m.S2PBufferValid = true;
    }
    std::string name;
    if (!AskExportFileName(core::paths().S2PDir, "ZELK binary file (*.v2b)|*.v2b", "*.v2b", name))
        return BinWriteStart::Cancelled;
    // The values written come from data-space blocks 0 to 3, read by ContentFromProgram after the
    // prompt has closed.
    return StartExport(name, kBinaryTwoPortKind, stamp);
}

} // namespace files
