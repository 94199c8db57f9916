// The binary measurement files: their bytes, the writer threads and the export commands, and
// the reader through the importer (round trips, old versions, placements, refused files).

#include "core/main_locks.h"
#include "core/paths_file.h"
#include "engine/measurement_data.h"
#include "files/binary_files.h"
#include "files/frequency_list.h"
#include "files/services.h"
#include "files/touchstone_export.h"
#include "tests/files/import_fixture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace files;
using core::TComplex;
using importtest::Import;

namespace {

// The unit is days, with the time of day as the fraction. Day 2 is 01.01.1900, as the stamp test
// below shows, and .5 is noon.
constexpr double kStamp = 46000.5; // 09.12.2025 12:00:00

// Waits (events flowing) until no writer runs.
bool WaitForWriters() {
    // The limit turns a writer that never ends into a failed check instead of a hung test run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (core::DiskWritersActive() != 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One more pass delivers what was queued while the last writer finished. An error report may
    // still arrive after the count reaches zero, so the write error test goes on polling.
    QCoreApplication::processEvents();
    return true;
}

// Each byte gives two digits and a space, so an expected text ends with a space too. A count
// beyond the end of the bytes stops at the end.
std::string Hex(const std::string& bytes, size_t count) {
    std::string out;
    // Two digits, the space and the terminating null.
    char b[4];
    for (size_t i = 0; i < count && i < bytes.size(); ++i) {
        // The cast through uint8_t stops sign extension. Where char is signed, CA would otherwise
        // widen to FFFFFFCA and be cut to "FFF" by the buffer.
        std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned>(static_cast<uint8_t>(bytes[i])));
        out += b;
    }
    return out;
}

// Builds the single from its low-byte-first form, whatever the host's byte order: 00 00 00 3F
// becomes 0x3F000000, which is 0.5. Nothing checks the range, so the caller must make sure that
// four bytes exist at the offset.
float F32At(const std::string& bytes, size_t at) {
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return std::bit_cast<float>(u);
}

// Fixture for the tests that need the measurement state, the scripted dialogs or the writer
// threads. It puts the export clock under the test's control and collects write errors, so a test
// can compare exact stamps and messages.
class Binary : public Import {
protected:
    void SetUp() override {
        Import::SetUp();
        // A writer left from an earlier test has to end before the hooks below are installed, or
        // its error would be counted in this test.
        ASSERT_TRUE(WaitForWriters());
        // Both hooks capture this, so they must be taken out in TearDown before the fixture is
        // destroyed.
        SetBinaryExportClock([this] { return now_; });
        SetBinaryWriteErrorHandler([this](const std::string& e) { writeErrors_.push_back(e); });
    }
    void TearDown() override {
        // Waiting comes first because a running writer may still report through the handler, which
        // refers to this fixture.
        EXPECT_TRUE(WaitForWriters());
        SetBinaryExportClock(nullptr);
        SetBinaryWriteErrorHandler(nullptr);
        Import::TearDown();
    }
    // Distinct values in every data space.
    static void FillData() {
        engine::MeasurementData& m = engine::measurement();
        // Re repeats after 97 values, so it is Im, falling with the index, that keeps the pairs
        // apart: index 0 gives (-0.3, 0.5) and index 97 gives (-0.3, 0.209).
        for (size_t i = 0; i < m.DataSpaces.size(); ++i)
            m.DataSpaces[i] = {0.01 * static_cast<double>(i % 97) - 0.3,
                               0.5 - 0.003 * static_cast<double>(i)};
    }
    // Exports through the menu command of a kind (1..8, 200) into name; the file's bytes.
    std::string Export(int kind, const std::string& name) {
        // The answer has to be queued before the command runs, because the command asks for the
        // file name before it returns.
        prompt_.queueFile(dir_ + name);
        const BinWriteStart s =
            kind == kBinaryTwoPortKind ? ExportS2PBinary() : ExportTraceBinary(kind);
        // EXPECT rather than ASSERT, since the ASSERT macros return without a value and so only
        // compile in void functions.
        EXPECT_EQ(s, BinWriteStart::Started);
        // Started only means that a thread is under way. The bytes may be read once the writers
        // have ended.
        EXPECT_TRUE(WaitForWriters());
        return testenv::ReadFile(dir_ + name);
    }
    // The clock hook reads this at each call, so a test can move time by changing it.
    double now_ = kStamp;
    std::vector<std::string> writeErrors_;
};

// ---- the bytes -------------------------------------------------------------------------------

TEST_F(Binary, TheFileLayout) {
    engine::MeasurementData& m = engine::measurement();
    engine::SetNumberOfPoints(3);
    FillData();
    const std::string one = Export(2, "a.v1b");
    // 40 bytes before the data and 8 for each of the 3 points.
    ASSERT_EQ(one.size(), 64u);
    // Byte 4 is the kind, byte 5 the sweep type, and bytes 6 and 7 the point count with the low
    // byte first, so 03 00 is 3.
    EXPECT_EQ(Hex(one, 16), "56 4E 41 02 02 01 03 00 CA F2 49 F1 00 00 00 00 ");
    double stamp = 0, start = 0, stop = 0;
    std::memcpy(&stamp, one.data() + 16, 8);
    std::memcpy(&start, one.data() + 24, 8);
    std::memcpy(&stop, one.data() + 32, 8);
    EXPECT_EQ(stamp, kStamp);
    EXPECT_EQ(start, m.FStart);
    EXPECT_EQ(stop, m.FStop);
    // The data spaces lie one after another with N values each, so point i of block b is at b * N
    // + i. A trace of kind k comes from block k - 1, here kind 2 from index 3 on. The file holds
    // singles, hence the narrowing before the comparison.
    for (int i = 0; i < 3; ++i) {
        const TComplex v = m.DataSpaces[static_cast<size_t>(3 + i)]; // block 1 (S11)
        EXPECT_EQ(F32At(one, 40 + 8 * static_cast<size_t>(i)), static_cast<float>(v.Re));
        EXPECT_EQ(F32At(one, 44 + 8 * static_cast<size_t>(i)), static_cast<float>(v.Im));
    }

    // A two-port file: 32 N data bytes, S21, S11, S12, S22, each block whole.
    m.S2PBufferValid = true;
    // The valid flag set above matters: without it the command first asks a question, and Export
    // queues only a file name.
    const std::string two = Export(kBinaryTwoPortKind, "b.v2b");
    ASSERT_EQ(two.size(), 40u + 32 * 3);
    EXPECT_EQ(static_cast<uint8_t>(two[4]), 200);
    // The file order equals the order of the first four data spaces, so one running index covers
    // all 4 * 3 values.
    for (size_t k = 0; k < 12; ++k)
        EXPECT_EQ(F32At(two, 40 + 8 * k), static_cast<float>(m.DataSpaces[k].Re)) << k;

    // A list sweep of N points: 24 + 8 N + 8 N bytes.
    m.FreqList = {1e6, 2e6, 4e6};
    m.SweepType = 3;
    engine::UpdateSweepFrequencies();
    const std::string list = Export(5, "c.v1b");
    // A list file has no start and stop. The N frequencies follow the time stamp directly from
    // offset 24, and the data comes after them.
    ASSERT_EQ(list.size(), 24u + 8 * 3 + 8 * 3);
    EXPECT_EQ(static_cast<uint8_t>(list[5]), 3);
    double f2 = 0;
    std::memcpy(&f2, list.data() + 24 + 16, 8);
    EXPECT_EQ(f2, 4e6);
}

TEST(BinaryBytes, TheReaderRefusesEveryCutAndKeepsNothing) {
    BinaryFile f;
    f.Kind = kBinaryTwoPortKind;
    f.N = 2;
    f.Start = 1e6;
    f.Stop = 2e6;
    // Four blocks of two points each, which makes 64 data bytes.
    f.Data.assign(8, SingleComplex{0.5f, -0.25f});
    const std::string whole = BinaryFileBytes(f);
    ASSERT_EQ(whole.size(), 40u + 64);
    ASSERT_TRUE(ReadBinaryBytes(whole, 100).Ok);
    // Every shorter file is refused, with the part at fault.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        // The view avoids a copy for each cut. It points into whole, which must stay unchanged
        // while the reader runs.
        const BinaryRead r = ReadBinaryBytes(std::string_view(whole).substr(0, cut), 100);
        EXPECT_FALSE(r.Ok) << cut;
        EXPECT_FALSE(r.Error.empty());
        EXPECT_TRUE(r.File.Data.empty() && r.File.FreqList.empty());
    }
    struct Case {
        size_t at;
        char byte;
        int maxPoints;
        const char* error;
    };
    const Case cases[] = {
        {0, 'X', 100, "wrong magic"}, {6, 0, 100, "point count 0"}, {6, 3, 2, "too many points"}};
    // The last case claims 3 points in a file that holds 2, with a limit of 2. The expected text
    // shows that the count is judged against the limit before the missing data is noticed.
    for (const Case& c : cases) {
        std::string bad = whole;
        bad[c.at] = c.byte;
        // The count takes two bytes. With the high byte at zero, the count is exactly the byte of
        // the case.
        if (c.at == 6) bad[7] = 0;
        const BinaryRead r = ReadBinaryBytes(bad, c.maxPoints);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Error, c.error);
    }
}

TEST(BinaryBytes, TheReaderTakesExactlyTheFilesBytesInAnySlices) {
    // A list file of 9000 points (more than one slice of the reader) with a long tail.
    BinaryFile f;
    f.Kind = kBinaryTwoPortKind;
    f.SweepType = 3;
    f.N = 9000;
    for (int i = 0; i < f.N; ++i)
        f.FreqList.push_back(1e6 + 1e3 * i);
    for (int i = 0; i < 4 * f.N; ++i)
        f.Data.push_back({0.25f * static_cast<float>(i % 7), -static_cast<float>(i)});
    const std::string whole = BinaryFileBytes(f);
    // The tail is longer than the file itself, which has 24 + 72000 + 288000 bytes, so a reader
    // that takes too much shows up in HandedOut.
    const std::string tailed = whole + std::string(1 << 20, 'x');
    // Steps of 1 and 3 bytes split the header fields and the 8-byte values across slices, and the
    // last step offers everything at once.
    for (size_t step : {size_t{1}, size_t{3}, size_t{4096}, tailed.size()}) {
        SCOPED_TRACE(step);
        MemoryBinarySource source(tailed, step);
        const BinaryRead r = ReadBinaryFrom(source, 65535);
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(source.HandedOut(), whole.size());
        EXPECT_EQ(r.File.FreqList, f.FreqList);
        EXPECT_EQ(r.File.Data, f.Data);
    }
}

TEST(BinaryBytes, StampAndTemperatureTexts) {
    EXPECT_EQ(BinaryStampText(kStamp), "09.12.2025_12:00:00");
    // Day 2 and three quarters of a day, so 18:00.
    EXPECT_EQ(BinaryStampText(2.75), "01.01.1900_18:00:00");
    // The literal is split before the C because a hex escape takes every hex digit that follows:
    // "\xB0C" would be read as a single escape. The two escaped bytes are the degree sign in
    // UTF-8.
    EXPECT_EQ(LoggedTemperatureText(23.46f, kStamp), " Logged Temperature = 23.5 \xC2\xB0"
                                                     "C at 09.12.2025_12:00:00");
    EXPECT_EQ(LoggedTemperatureText(kNoTemperature, kStamp), "");
    // The marker is not the only value without a text: an impossible temperature gives none
    // either.
    EXPECT_EQ(LoggedTemperatureText(-300.0f, kStamp), "");
}

// ---- the commands ----------------------------------------------------------------------------

// A save dialog that answers a second later.
class SlowPrompt : public core::ScriptedPrompt {
public:
    // Keeps a reference to the fixture's clock, so the prompt must not outlive the fixture.
    explicit SlowPrompt(double& clock) : clock_(clock) {}
    bool saveFile(const core::FileRequest& request, std::string& fileName) override {
        // One second as a fraction of a day. It passes before the answer is given, so a stamp
        // taken after the dialog would differ from kStamp.
        clock_ += 1.0 / 86400;
        return ScriptedPrompt::saveFile(request, fileName);
    }

private:
    double& clock_;
};

TEST_F(Binary, CommandsTakeTheirTimeBeforeTheDialogAndAskAsTouchstoneDoes) {
    SlowPrompt slow(now_);
    core::ScopedPrompt scoped(slow);
    slow.queueFile(dir_ + "t.v1b");
    ASSERT_EQ(ExportTraceBinary(1), BinWriteStart::Started);
    ASSERT_TRUE(WaitForWriters());
    const std::string bytes = testenv::ReadFile(dir_ + "t.v1b");
    double stamp = 0;
    std::memcpy(&stamp, bytes.data() + 16, 8);
    EXPECT_EQ(stamp, kStamp);
    EXPECT_EQ(slow.records().back().file.filter, "ZELK binary files (*.v1b)|*.v1b");
    // The folder is remembered together with the file mask, not as a bare path.
    EXPECT_EQ(core::paths().S1PDir, dir_ + "*.v1b");

    // An existing file: the overwrite box; Cancel writes nothing.
    slow.queueFile(dir_ + "t.v1b");
    slow.queueAnswer(core::mrCancel);
    EXPECT_EQ(ExportTraceBinary(1), BinWriteStart::Cancelled);
    EXPECT_EQ(slow.records().back().message.text,
              "File " + dir_ + "t.v1b exists.\r\nOk to overwrite?");

    // S2P without valid two-port data, OK: the buffer is filled and valid even when the
    // save dialog is then cancelled.
    engine::MeasurementData& m = engine::measurement();
    m.S2PBufferValid = false;
    FillData();
    // Only the answer to the question is queued. With no file name waiting, the save dialog that
    // follows counts as cancelled.
    slow.queueAnswer(core::mrOk);
    EXPECT_EQ(ExportS2PBinary(), BinWriteStart::Cancelled);
    EXPECT_TRUE(m.S2PBufferValid);
    // Two values for each of the 5 points. The reverse buffer holds the blocks S12 and S22, so its
    // first value is data space index 2 * 5 = 10.
    ASSERT_EQ(m.S2PBufferRev.size(), 10u);
    EXPECT_EQ(m.S2PBufferRev[0], m.DataSpaces[10]);
    EXPECT_EQ(slow.records().back().file.filter, "ZELK binary file (*.v2b)|*.v2b");
}

TEST_F(Binary, OutOfRangeHeadersWriteNothingAndCountNothing) {
    engine::MeasurementData& m = engine::measurement();
    struct Case {
        const char* name;
        int kind;
        int points;
    };
    // Each value lies just outside its header field: 65536 needs more than two bytes, and 256 and
    // -1 do not fit one unsigned byte.
    const Case cases[] = {{"points", 1, 65536}, {"kind", 256, 5}, {"negative", -1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = m.NPoints;
        m.NPoints = c.points; // the header is checked before any value is taken
        EXPECT_EQ(TBinDiskWriteThread::Create(dir_ + c.name, c.kind, kStamp, -1e30),
                  BinWriteStart::RangeError);
        // Put back at once, because the arrays still have their old size and would not match the
        // changed count.
        m.NPoints = n;
        EXPECT_EQ(core::DiskWritersActive(), 0);
        EXPECT_FALSE(testenv::FileExists(dir_ + c.name));
    }
    // Through the command: the range error box.
    m.NPoints = 65536;
    prompt_.queueFile(dir_ + "big.v1b");
    EXPECT_EQ(ExportTraceBinary(1), BinWriteStart::RangeError);
    m.NPoints = 5;
    EXPECT_EQ(prompt_.records().back().message.text, "Range check error");
    EXPECT_FALSE(testenv::FileExists(dir_ + "big.v1b"));
    // A missing folder: nothing written, nothing reported, nothing counted.
    EXPECT_EQ(TBinDiskWriteThread::Create(dir_ + "no/such.v1b", 1, kStamp, -1e30),
              BinWriteStart::FolderMissing);
    // The count is read without waiting first: a refused start must not raise it, or a later wait
    // for the writers would run to its limit.
    EXPECT_EQ(core::DiskWritersActive(), 0);
}

TEST_F(Binary, ManyWritersAtOnceEachWriteTheirWholeFile) {
    engine::SetNumberOfPoints(2000);
    FillData();
    constexpr int kWriters = 24;
    // Odd numbers write two-port files and even ones the kinds 1, 3, 5 and 7, so files of both
    // sizes and both priorities run side by side. The extension is the same for all because the
    // writer is given the kind, not told it by the name.
    for (int i = 0; i < kWriters; ++i)
        ASSERT_EQ(TBinDiskWriteThread::Create(dir_ + "w" + std::to_string(i) + ".v2b",
                                              i % 2 ? kBinaryTwoPortKind : 1 + i % 8, kStamp, 20.0,
                                              i % 3 == 0 ? platform::ThreadPriority::Idle
                                                         : platform::ThreadPriority::Lower),
                  BinWriteStart::Started);
    ASSERT_TRUE(WaitForWriters());
    EXPECT_EQ(core::DiskWritersActive(), 0);
    for (int i = 0; i < kWriters; ++i) {
        const std::string bytes = testenv::ReadFile(dir_ + "w" + std::to_string(i) + ".v2b");
        // 64040 bytes for a two-port file and 16040 for a trace.
        EXPECT_EQ(bytes.size(), 40u + (i % 2 ? 32u : 8u) * 2000) << i;
    }
    EXPECT_TRUE(writeErrors_.empty());
}

TEST_F(Binary, TheExitWaitsForTheWritersStillRunning) {
    // The largest file there is, started just before the event loop would end: the exit's
    // wait returns once it is whole, without any event being processed.
    engine::SetNumberOfPoints(65535);
    FillData();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(TBinDiskWriteThread::Create(dir_ + "exit" + std::to_string(i) + ".v2b",
                                              kBinaryTwoPortKind, kStamp, -1e30,
                                              platform::ThreadPriority::Idle),
                  BinWriteStart::Started);
    // Called directly instead of through WaitForWriters, which would process events.
    EXPECT_TRUE(core::WaitForDiskWriters(std::chrono::seconds(20)));
    EXPECT_EQ(core::DiskWritersActive(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::filesystem::file_size(dir_ + "exit" + std::to_string(i) + ".v2b"),
                  40u + 32u * 65535);
    // A writer that never ends does not hold the exit beyond the limit.
    core::MainLocks& locks = core::mainLocks();
    {
        // The count is guarded by DiskWriteLock. The inner scope releases the lock before the wait
        // below starts.
        const std::lock_guard<std::mutex> guard(locks.DiskWriteLock);
        ++locks.DiskWritersActive;
    }
    EXPECT_FALSE(core::WaitForDiskWriters(std::chrono::milliseconds(30)));
    const std::lock_guard<std::mutex> guard(locks.DiskWriteLock);
    // Takes the pretended writer back. Otherwise TearDown would wait its full 20 seconds and fail.
    --locks.DiskWritersActive;
}

TEST_F(Binary, AWriteErrorIsShownAndTheOldFileStays) {
    // A folder in place of the file: the rename fails, the folder stays, the error is shown.
    const std::string target = dir_ + "taken.v1b";
    std::filesystem::create_directory(target);
    // The start succeeds because the folder exists. The failure only comes up later, in the writer
    // thread.
    ASSERT_EQ(TBinDiskWriteThread::Create(target, 1, kStamp, -1e30), BinWriteStart::Started);
    ASSERT_TRUE(WaitForWriters());
    // The report comes through the event loop and can lag behind the count, so this allows up to
    // 50 * 5 ms more for it.
    for (int i = 0; i < 50 && writeErrors_.empty(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(writeErrors_.size(), 1u);
    EXPECT_NE(writeErrors_[0].find(target), std::string::npos) << writeErrors_[0];
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(core::DiskWritersActive(), 0);
    // No temporary file is left beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_))
        ++entries;
    // The one entry is the folder made above.
    EXPECT_EQ(entries, 1);
}

TEST(ExportMenu, TheNineBinaryItems) {
    struct Case {
        const char* name;
        const char* submenu;
        ExportTarget target;
        int kind;
    };
    // The kinds follow the order of the data spaces, not of the menu: S21 is 1 and S11 is 2, while
    // the menu starts with S11.
    const Case cases[] = {
        {"binary2", "Trace/S11", ExportTarget::BinaryTrace, 2},
        {"binary3", "Trace/S21", ExportTarget::BinaryTrace, 1},
        {"binary4", "Trace/S12", ExportTarget::BinaryTrace, 3},
        {"binary5", "Trace/S22", ExportTarget::BinaryTrace, 4},
        {"binary6", "Trace/Memory 1", ExportTarget::BinaryTrace, 5},
        {"binary7", "Trace/Memory 2", ExportTarget::BinaryTrace, 6},
        {"binary8", "Trace/Memory 3", ExportTarget::BinaryTrace, 7},
        {"binary9", "Trace/Memory 4", ExportTarget::BinaryTrace, 8},
        {"binary1", "S2P", ExportTarget::BinaryTwoPort, 200},
    };
    int binaryItems = 0;
    for (const auto& item : TouchstoneExportMenu())
        binaryItems += item.Caption == "binary";
    EXPECT_EQ(binaryItems, 9);
    for (const Case& c : cases) {
        const TouchstoneMenuItem* item = FindTouchstoneMenuItem(c.name);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->Caption, "binary");
        EXPECT_EQ(item->Submenu, c.submenu);
        EXPECT_EQ(item->Target, c.target);
        // Index carries the kind for traces only, so it is not compared for the two-port item.
        if (c.target == ExportTarget::BinaryTrace) {
            EXPECT_EQ(item->Index, c.kind);
        }
    }
}

// ---- reading ---------------------------------------------------------------------------------

TEST_F(Binary, RoundTripsGiveTheGridAndTheSinglesBack) {
    struct Case {
        const char* name;
        int kind;
        int sweepType;
    };
    const Case cases[] = {
        {"v1b-lin", 2, 1},   {"v1b-log", 6, 2},   {"v1b-list", 1, 3},
        {"v2b-lin", 200, 1}, {"v2b-log", 200, 2}, {"v2b-list", 200, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a fresh fixture within one test. TearDown also waits for the previous
        // case's writers before SetUp installs the hooks again.
        TearDown();
        SetUp();
        engine::MeasurementData& m = engine::measurement();
        engine::SetNumberOfPoints(7);
        m.FStart = 2e6;
        m.FStop = 80e6;
        m.SweepType = c.sweepType;
        // Two constant-step runs.
        m.FreqList = {1e6, 2e6, 3e6, 10e6, 30e6, 50e6, 70e6};
        engine::UpdateSweepFrequencies();
        FillData();
        m.S2PBufferValid = true;
        const std::string name = std::string(c.name) + (c.kind == 200 ? ".v2b" : ".v1b");
        const std::string first = Export(c.kind, name);
        // A copy, because the grid is replaced before the import and has to be compared
        // afterwards.
        const std::vector<double> grid = m.Freq;
        const int block = c.kind == 200 ? 0 : 4; // import one data space into Memory 1
        const size_t values = c.kind == 200 ? 28 : 7;
        std::vector<float> singles;
        for (size_t i = 0; i < values; ++i) {
            const TComplex v =
                m.DataSpaces[static_cast<size_t>(c.kind == 200 ? 0 : 7 * (c.kind - 1)) + i];
            // What is expected back is the value narrowed to a single, since that is all the file
            // keeps of the double.
            singles.push_back(static_cast<float>(v.Re));
            singles.push_back(static_cast<float>(v.Im));
        }
        // Another grid, cleared data, then the import.
        m.SweepType = c.sweepType == 1 ? 2 : 1;
        // Everything the file carries is set to something else, so a value the import failed to
        // restore cannot pass by chance.
        m.FStart = 10e6;
        m.FStop = 20e6;
        engine::SetNumberOfPoints(3);
        std::fill(m.DataSpaces.begin(), m.DataSpaces.end(), TComplex{});
        m.S2PBufferValid = false;
        ASSERT_TRUE(ImportDataFile(c.kind == 200 ? 2 : 1, block, dir_ + name)) << window_.Status;
        EXPECT_EQ(m.NPoints, 7);
        EXPECT_EQ(m.SweepType, c.sweepType);
        EXPECT_EQ(m.S2PBufferValid, c.kind == 200);
        if (c.sweepType == 3) {
            // One list row per constant-step run; the list editor lays the grid out of them.
            ASSERT_EQ(m.FListRanges.size(), 2u);
            // 1, 2 and 3 MHz have a step of 1 MHz, then 10, 30, 50 and 70 MHz one of 20 MHz.
            EXPECT_EQ(m.FListRanges[0].Points, 3);
            EXPECT_EQ(m.FListRanges[1].Points, 4);
            std::vector<double> freqs;
            for (const engine::TFListRange& r : m.FListRanges)
                AppendFListPoints(r, freqs);
            EXPECT_EQ(freqs, grid);
            // The import is checked for its list rows. Turning them into the frequency list is
            // done here by the test, before the grid is compared.
            m.FreqList = freqs;
            engine::UpdateSweepFrequencies();
        }
        EXPECT_EQ(m.Freq, grid);
        for (size_t i = 0; i < values; ++i) {
            const TComplex v = m.DataSpaces[static_cast<size_t>(7 * block) + i];
            EXPECT_EQ(v.Re, static_cast<double>(singles[2 * i])) << i;
            EXPECT_EQ(v.Im, static_cast<double>(singles[2 * i + 1])) << i;
        }
        // Exported again: the same bytes.
        const std::string again = Export(c.kind == 200 ? 200 : block + 1, "again_" + name);
        // Byte 4 is left out because the kind may change: a trace of kind 2 imported into block 4
        // is exported as kind 5. The stamp matches since the test clock stands still.
        EXPECT_EQ(again.substr(5), first.substr(5));
        EXPECT_EQ(again.substr(0, 4), first.substr(0, 4));
    }
}

// A file written field by field by the test.
std::string FileBytes(int version, int kind, int sweepType, int n, float temperature, double start,
                      double stop, const std::vector<SingleComplex>& data) {
    BinaryFile f;
    f.Version = version;
    f.Kind = kind;
    f.SweepType = sweepType;
    // The count is set apart from the data, so the caller must pass n values for a trace and 4 * n
    // for a two-port file.
    f.N = n;
    f.Temperature = temperature;
    f.TimeStamp = kStamp;
    f.Start = start;
    f.Stop = stop;
    f.Data = data;
    return BinaryFileBytes(f);
}

// Steps of 0.125 are exact in binary, so the values imported as doubles can be compared without a
// tolerance.
std::vector<SingleComplex> Ramp(int n, float base) {
    std::vector<SingleComplex> v;
    for (int i = 0; i < n; ++i)
        v.push_back({base + 0.125f * static_cast<float>(i), -0.5f});
    return v;
}

TEST_F(Binary, VersionsTemperaturesAndPlacements) {
    engine::MeasurementData& m = engine::measurement();
    // Version 1 (start and stop as singles) reads like its version-2 twin.
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        const std::string name =
            Write("v" + std::to_string(version) + ".v1b",
                  FileBytes(version, 2, 1, 4, kNoTemperature, 2e6, 8e6, Ramp(4, 0.25f)));
        // A known text shows that a file without a temperature leaves the status alone.
        window_.Status = "before";
        // Target 5 with 4 points starts at index 20, so the last value of the ramp, 0.25 + 3 *
        // 0.125 = 0.625, lands at index 23.
        ASSERT_TRUE(ImportDataFile(1, 5, name));
        EXPECT_EQ(m.NPoints, 4);
        EXPECT_DOUBLE_EQ(m.FStart, 2e6);
        EXPECT_DOUBLE_EQ(m.FStop, 8e6);
        // The kind names S11; the target (Memory 2) decides.
        EXPECT_EQ(m.DataSpaces[5 * 4 + 3], (TComplex{0.625, -0.5}));
        EXPECT_EQ(window_.Status, "before");
    }
    // A logged temperature extends the status text.
    const std::string warm = Write("warm.v1b", FileBytes(2, 1, 1, 4, 23.46f, 2e6, 8e6, Ramp(4, 0)));
    window_.Status = "Logged:";
    ASSERT_TRUE(ImportDataFile(1, 0, warm));
    EXPECT_EQ(window_.Status, "Logged: Logged Temperature = 23.5 \xC2\xB0"
                              "C at 09.12.2025_12:00:00");
    // A two-port file chosen from the one-port menu fills the four blocks and the buffer.
    m.S2PBufferValid = false;
    const std::string two =
        Write("two.v1b", FileBytes(2, 200, 1, 3, kNoTemperature, 1e6, 3e6, Ramp(12, 1)));
    // The target 6 has no say here: a two-port file goes to blocks 0 to 3.
    ASSERT_TRUE(ImportDataFile(1, 6, two));
    EXPECT_TRUE(m.S2PBufferValid);
    ASSERT_EQ(m.NPoints, 3);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(m.DataSpaces[static_cast<size_t>(k)].Re, 1 + 0.125 * k) << k;
    // The forward buffer holds S21 and then S11, N values each, so S11 at point 1 is index 3 + 1.
    // The reverse buffer does the same with S12 and S22, which puts S22 at point 2 at index 3 + 2.
    EXPECT_EQ(m.S2PBufferFwd[4].Re, 1 + 0.125 * 4);  // S11, point 1
    EXPECT_EQ(m.S2PBufferRev[5].Re, 1 + 0.125 * 11); // S22, point 2
}

TEST_F(Binary, MalformedFilesChangeNothing) {
    const std::string good = FileBytes(2, 1, 2, 4, kNoTemperature, 2e6, 8e6, Ramp(4, 0));
    std::string zero = good;
    zero[6] = 0;
    std::string magic = good;
    magic[1] = 'M';
    std::string tooMany = good;
    // The count still fits its two bytes, so it is the importer's own limit that refuses it. The
    // file holds only 4 points, yet the error names the count and not the short data.
    tooMany[6] = static_cast<char>(0xE9);
    tooMany[7] = static_cast<char>(0xFD); // 65001
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The cuts each end inside a different part: 15 of the 16 header bytes, 20 within the time
    // stamp at 16 to 23, 39 one byte before the end of the stop frequency, and the last one byte
    // before the end of the data.
    const Case cases[] = {
        {"short header", good.substr(0, 15)},
        {"wrong magic", magic},
        {"missing time stamp", good.substr(0, 20)},
        {"short frequency part", good.substr(0, 39)},
        {"short data part", good.substr(0, good.size() - 1)},
        {"point count 0", zero},
        {"too many points", tooMany},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill();
        engine::MeasurementData& m = engine::measurement();
        // A full copy taken before the import, so the checks below compare values and not
        // references to the same state.
        const engine::MeasurementData before = m;
        // The unit is kept outside the measurement data, so the copy above does not cover it.
        const int unit = engine::sweepGrid().fUnit;
        EXPECT_FALSE(ImportDataFile(1, 4, Write("bad.v1b", c.bytes)));
        EXPECT_EQ(window_.Status, std::string("binary file load error! (") + c.name + ")");
        EXPECT_EQ(m.DataSpaces, before.DataSpaces);
        EXPECT_EQ(m.CalibratedS, before.CalibratedS);
        EXPECT_EQ(m.S2PBufferFwd, before.S2PBufferFwd);
        EXPECT_EQ(m.S2PBufferValid, before.S2PBufferValid);
        EXPECT_EQ(m.NPoints, before.NPoints);
        EXPECT_EQ(m.SweepType, before.SweepType);
        EXPECT_EQ(m.Freq, before.Freq);
        EXPECT_EQ(m.FStart, before.FStart);
        EXPECT_EQ(engine::sweepGrid().fUnit, unit);
    }
    EXPECT_FALSE(ImportDataFile(1, 4, dir_ + "missing.v1b"));
    // rfind with position 0 tests for a prefix. The reason given for a missing file is left open.
    EXPECT_EQ(window_.Status.rfind("binary file load error!", 0), 0u);
}

} // namespace
