// The sweep logs and the post-processing threads through the program's state: file names, the
// text writer's file read back through the importer, the copies each worker takes when it is
// created, the calls of the post-processing probe library and the counters.

#include "core/main_locks.h"
#include "core/main_window_state.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "files/data_import.h"
#include "files/post_process_library.h"
#include "files/services.h"
#include "files/sweep_logging.h"
#include "platform/program_folder.h"
#include "tests/files/import_fixture.h"
#include "tests/support/post_process_probe.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using core::TComplex;
using importtest::Import;

// 14.12.2024 21:05:33.012 as a date-time value.
const double kStamp = 45640.0 + (21 * 3600 + 5 * 60 + 33.012) / 86400.0;

// Turns a variant name into a library path. "full" can be bound, while "noclose" is the variant
// the binder must refuse.
std::string Probe(const char* kind) {
    return ProbeRecord::Path(kind);
}

// The whole days of the value give the date and the fraction gives the time down to the
// millisecond, with every part zero-padded. 45640.0 has no fraction, so its stamp ends in
// 00_00_00_000.
TEST(SweepLogNames, StampNameAndPathByTheChoices) {
    EXPECT_EQ(files::LogStampOf(kStamp), "14_12_2024_21_05_33_012");
    EXPECT_EQ(files::LogStampOf(45640.0), "14_12_2024_00_00_00_000");
    struct Case {
        int logging, mode;
        const char* ext;
    };
    // Both numbers shape the extension. Kind 5 gives the digit 2 and the other kinds listed give
    // 1; mode 0 gives the "s..p" form and the non-zero modes 1 and 7 give "v..b". So kind 4 with
    // mode 7 ends in .v1b.
    for (const Case& c : {Case{2, 0, ".s1p"}, Case{1, 1, ".v1b"}, Case{4, 7, ".v1b"},
                          Case{5, 0, ".s2p"}, Case{5, 1, ".v2b"}}) {
        const files::LogTarget t = files::LogTargetOf("/logs", kStamp, c.logging, c.mode);
        EXPECT_EQ(t.Name, "LogData_14_12_2024_21_05_33_012");
        // The literal stands for two backslash characters between folder and name, so whatever
        // opens this path must accept a doubled backslash as a separator.
        EXPECT_EQ(t.Path, "/logs\\\\LogData_14_12_2024_21_05_33_012" + std::string(c.ext))
            << c.logging << " " << c.mode;
    }
}

TEST(SweepLogNames, StatusTextWithAndWithoutASensor) {
    EXPECT_EQ(files::LogStatusText("LogData_1", false, -1e30), "Saving LogData_1");
    EXPECT_EQ(files::LogStatusText("LogData_1", true, 23.4),
              "Saving LogData_1   ZELK Temp. = 23.4 deg C");
}

TEST(SweepLogNames, FolderCheckAcceptsBackslashes) {
    const std::string dir = testenv::MakeTempFolder(); // ends in '/'
    // The final slash is cut off so that the checks below can add their own separators: none, two
    // trailing backslashes, or one backslash before a subfolder that does not exist.
    const std::string bare = dir.substr(0, dir.size() - 1);
    EXPECT_TRUE(files::LogFolderExists(bare));
    EXPECT_TRUE(files::LogFolderExists(bare + "\\\\"));
    EXPECT_FALSE(files::LogFolderExists(bare + "\\missing"));
    EXPECT_FALSE(files::LogFolderExists(""));
}

// The sweep state of the importer's fixture (5 points, 1..5 MHz) with distinct values in
// every block, and a clean probe.
class SweepLogging : public Import {
protected:
    // Value i is (0.01 * i - 0.3, 0.5 - 0.003 * i), so a value found in a file or a probe call
    // tells which index it came from. With 5 points, block b starts at index 5 * b. The copies in
    // before_ and freq_ are what the tests compare with after the live arrays have been
    // overwritten.
    void SetUp() override {
        Import::SetUp();
        engine::MeasurementData& m = engine::measurement();
        for (size_t i = 0; i < m.DataSpaces.size(); ++i)
            m.DataSpaces[i] = {0.01 * static_cast<double>(i) - 0.3, 0.5 - 0.003 * double(i)};
        before_ = m.DataSpaces;
        freq_ = m.Freq;
    }
    // The binder lets go of the library first, then the workers still running are awaited, because
    // they may hold it and may still be writing files. Only after that are the probe's own handle
    // and the importer's fixture taken down.
    void TearDown() override {
        files::UnloadPostProcessDLL();
        files::WaitForSweepWorkers();
        probe_.reset();
        Import::TearDown();
    }

    // Loads the probe as the post-processing library and keeps a handle of its own on it, so
    // that its record outlives the binder's release.
    void LoadProbe(int mode, int delayMs = 0) {
        // A failed ASSERT leaves just this helper, not the test, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(files::LoadPostProcessDLL(Probe("full")), 0);
        probe_ = std::make_unique<ProbeRecord>(Probe("full"));
        ASSERT_TRUE(probe_->Open());
        // Has to follow the load: the reset drops what "_Init" recorded, so that call numbers and
        // events start with the first post-processing call.
        probe_->Reset(delayMs);
        core::mainWindow().PostProcessing = mode;
    }
    const ProbeCall* Call(int i) { return probe_->Call(i); }
    int Calls() { return probe_->Calls(); }

    // Changes the grid and every value, as the next sweep or a new point count would.
    static void ChangeEverything() {
        // Runs right after Create, without waiting for the worker. A worker that still read the
        // live state would see 3 points, a start of 7 MHz, values of (9, 9) or frequencies of 1,
        // and the comparisons that follow would fail.
        engine::MeasurementData& m = engine::measurement();
        m.NPoints = 3;
        m.FStart = 7e6;
        for (auto& v : m.DataSpaces)
            v = {9, 9};
        for (auto& f : m.Freq)
            f = 1;
    }

    std::vector<TComplex> before_;
    std::vector<double> freq_;
    std::unique_ptr<ProbeRecord> probe_;
};

TEST_F(SweepLogging, TextLogLayoutAndItsCopiesTakenAtCreation) {
    // Kind 2 (S11): list-type line, option line in capitals, the five points each with a
    // trailing blank, no comment line, whatever happens to the arrays afterwards.
    const std::string name = dir_ + "a.s1p";
    ASSERT_TRUE(files::TDiskWriteThread::Create(name, platform::ThreadPriority::Idle, 2));
    ChangeEverything();
    files::WaitForSweepWorkers();
    const std::vector<std::string> lines = testenv::ReadLines(name);
    // Two header lines and five points. Had the worker used the changed point count of 3, there
    // would be five lines.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "! ListType=Lin");
    EXPECT_EQ(lines[1], "# MHZ S RI R 50");
    // Kind 2 logs block 1, which starts at index 5: 0.01 * 5 - 0.3 = -0.25 and 0.5 - 0.003 * 5 =
    // 0.485.
    EXPECT_EQ(lines[2], "  1.0000000  -0.2500000   0.4850000 ");
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].back(), ' ') << lines[i];
    EXPECT_EQ(core::DiskWritersActive(), 0);
}

TEST_F(SweepLogging, LogsReadBackThroughTheImporterEqualTheData) {
    struct Case {
        int kind, ports;
        const char* file;
    };
    // A one-port kind k logs block k - 1, so kind 2 checks block 1 and kind 4 checks block 3. Kind
    // 5 logs blocks 0 to 3 into one two-port file.
    for (const Case& c : {Case{2, 1, "one.s1p"}, Case{4, 1, "four.s1p"}, Case{5, 2, "two.s2p"}}) {
        SCOPED_TRACE(c.file);
        engine::MeasurementData& m = engine::measurement();
        // Each round ends with arrays that hold just what was imported, so the full data must be
        // put back before the next log is written.
        m.DataSpaces = before_;
        ASSERT_TRUE(
            files::TDiskWriteThread::Create(dir_ + c.file, platform::ThreadPriority::Idle, c.kind));
        files::WaitForSweepWorkers();
        // Clearing the arrays makes sure that the values compared below come from the file and are
        // not left over from before the log.
        std::fill(m.DataSpaces.begin(), m.DataSpaces.end(), TComplex{});
        ASSERT_TRUE(files::ImportDataFile(c.ports, c.ports == 1 ? c.kind - 1 : 0, dir_ + c.file));
        EXPECT_EQ(m.Freq, freq_);
        const int first = c.ports == 1 ? c.kind - 1 : 0, last = c.ports == 1 ? c.kind - 1 : 3;
        for (int b = first; b <= last; ++b)
            for (int i = 0; i < m.NPoints; ++i) {
                const TComplex want = before_[static_cast<size_t>(b * m.NPoints + i)];
                // The text carries seven decimals, so the values agree only to that precision. The
                // frequencies are whole MHz, which survive the text exactly and are compared with
                // ==.
                EXPECT_NEAR(Block(b, i).Re, want.Re, 1e-7) << b << " " << i;
                EXPECT_NEAR(Block(b, i).Im, want.Im, 1e-7) << b << " " << i;
            }
    }
}

// Create itself reports the missing folder. No wait is needed before the counter is read, since no
// worker was started.
TEST_F(SweepLogging, MissingFolderStartsNothing) {
    EXPECT_FALSE(
        files::TDiskWriteThread::Create(dir_ + "gone/a.s1p", platform::ThreadPriority::Idle, 1));
    EXPECT_EQ(core::DiskWritersActive(), 0);
    EXPECT_FALSE(testenv::FileExists(dir_ + "gone/a.s1p"));
}

// ---- post-processing -----------------------------------------------------------------------

TEST_F(SweepLogging, ProcessGetsTheGridTheBlocksAndItsCopies) {
    struct Case {
        int sweepType, mode;
        int nFreq;      // start and stop, or the N frequencies
        int firstBlock; // data: blocks firstBlock.. one after the other
        int blocks;
    };
    // Sweep types 1 and 2 pass the start and stop frequencies, type 3 the whole list of 5. Modes 1
    // to 4 pass the single block mode - 1, and mode 5 passes blocks 0 to 3 in a row.
    const Case cases[] = {{1, 2, 2, 1, 1}, {2, 5, 2, 0, 4}, {3, 1, 5, 0, 1}, {1, 4, 2, 3, 1}};
    ASSERT_NO_FATAL_FAILURE(LoadProbe(1));
    int call = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sweep type " << c.sweepType << " mode " << c.mode);
        engine::MeasurementData& m = engine::measurement();
        m.SweepType = c.sweepType;
        m.FStart = 1e6;
        m.FStop = 5e6;
        m.DataSpaces = before_;
        m.Freq = freq_;
        m.NPoints = 5;
        core::mainWindow().PostProcessing = c.mode;
        // The two temperatures alternate, so that a value kept from the previous call would show.
        // Both must arrive unchanged, -1e30 included.
        const double temperature = call % 2 ? 23.4 : -1e30;
        ASSERT_TRUE(
            files::TPostProcessUser::Create(platform::ThreadPriority::Lower, temperature, kStamp));
        ChangeEverything();
        // One thread is started per round and awaited here, so the record number call belongs to
        // this case.
        files::WaitForSweepWorkers();
        const ProbeCall* p = Call(call++);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->sweepType, c.sweepType);
        EXPECT_EQ(p->nPoints, 5);
        EXPECT_EQ(p->mode, c.mode);
        EXPECT_EQ(p->timeStamp, kStamp);
        EXPECT_EQ(p->temperature, temperature);
        ASSERT_EQ(p->nFreq, c.nFreq);
        if (c.nFreq == 2) {
            EXPECT_EQ(p->freq[0], 1e6);
            EXPECT_EQ(p->freq[1], 5e6);
        } else {
            EXPECT_EQ(std::vector<double>(p->freq, p->freq + 5), freq_);
        }
        ASSERT_EQ(p->nData, 5 * c.blocks);
        for (int k = 0; k < p->nData; ++k) {
            const TComplex want = before_[static_cast<size_t>(c.firstBlock * 5 + k)];
            // The library gets plain doubles with real and imaginary parts interleaved, so complex
            // value k sits at 2k and 2k + 1. In the last case k = 0 is index 15, that is (-0.15,
            // 0.455).
            EXPECT_EQ(p->data[2 * k], want.Re) << k;
            EXPECT_EQ(p->data[2 * k + 1], want.Im) << k;
        }
    }
    EXPECT_EQ(core::PostThreadsActive(), 0);
}

TEST_F(SweepLogging, BinderResultsAndTheProgramFolderName) {
    // A library without "_Close" is refused and released; a missing one gives -1.
    EXPECT_EQ(files::LoadPostProcessDLL(Probe("noclose")), -2);
    EXPECT_FALSE(files::postProcessLibrary().PostDLLLoaded);
    EXPECT_EQ(files::PostLibrariesHeld(), 0);
    // RTLD_NOLOAD loads nothing and gives a handle only if the library is still in the process, so
    // null proves that the refused library was really released. A non-null handle would count as a
    // further reference and is therefore closed again.
    void* still = dlopen(Probe("noclose").c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr);
    if (still) dlclose(still);
    EXPECT_EQ(files::LoadPostProcessDLL(dir_ + "nothere.dll"), -1);
    EXPECT_EQ(files::PostLibrariesHeld(), 0);
    // A name without a folder is the file in the program folder, whatever the search path.
    std::filesystem::copy_file(Probe("full"), platform::ProgramFolder() + "probe.so");
    // The extension is adapted as well: asking for "probe.dll" binds "probe.so".
    ASSERT_EQ(files::LoadPostProcessDLL("probe.dll"), 0);
    EXPECT_EQ(files::postProcessLibrary().Bound->Library.FileName(),
              platform::ProgramFolder() + "probe.so");
    // A failed load also drops the library bound before it, so the old one does not stay in use
    // under a new name.
    EXPECT_EQ(files::LoadPostProcessDLL("elsewhere.dll"), -1);
    EXPECT_FALSE(files::postProcessLibrary().PostDLLLoaded);
    // No library, no thread.
    core::mainWindow().PostProcessing = 2;
    EXPECT_FALSE(files::TPostProcessUser::Create(platform::ThreadPriority::Lower, -1e30, kStamp));
    EXPECT_EQ(core::PostThreadsActive(), 0);
}

TEST_F(SweepLogging, UnloadDuringASlowCallClosesAfterItReturned) {
    ASSERT_NO_FATAL_FAILURE(LoadProbe(2, 500));
    ASSERT_TRUE(files::TPostProcessUser::Create(platform::ThreadPriority::Lower, -1e30, kStamp));
    ASSERT_TRUE(files::TPostProcessUser::Create(platform::ThreadPriority::Lower, -1e30, kStamp));
    // The count is already 2 when the second Create returns, which means that threads are counted
    // at creation and not when they get to run.
    EXPECT_EQ(core::PostThreadsActive(), 2);
    // Returns while both calls are still inside the library. New threads are refused from here on,
    // but the library stays held until the last running call is done.
    files::UnloadPostProcessDLL();
    EXPECT_FALSE(files::postProcessLibrary().PostDLLLoaded);
    EXPECT_EQ(files::PostLibrariesHeld(), 1); // still held by the running calls
    EXPECT_FALSE(files::TPostProcessUser::Create(platform::ThreadPriority::Lower, -1e30, kStamp));
    files::WaitForSweepWorkers();
    EXPECT_EQ(files::PostLibrariesHeld(), 0);
    // Both calls begin, both return, and then the close comes. The 500 ms delay makes the two
    // calls overlap. The record can still be read because the fixture has its own handle on the
    // library.
    EXPECT_EQ(probe_->Events(), "PPppC"); // recorded since the reset after "_Init"
    EXPECT_EQ(probe_->ActiveAtClose(), 0);
    EXPECT_EQ(probe_->MaxActive(), 2);
}

TEST_F(SweepLogging, ManyQuickHandOffsAllEndAndEveryFileIsWhole) {
    ASSERT_NO_FATAL_FAILURE(LoadProbe(5, 5));
    constexpr int kSweeps = 200;
    for (int i = 0; i < kSweeps; ++i) {
        // Overwritten while earlier workers may still be running. Each file shows its own number
        // only if Create has copied the data before it returns.
        engine::measurement().DataSpaces[0] = {static_cast<double>(i), 0};
        ASSERT_TRUE(
            files::TPostProcessUser::Create(platform::ThreadPriority::Lower, -1e30, kStamp));
        ASSERT_TRUE(files::TDiskWriteThread::Create(dir_ + "log" + std::to_string(i) + ".s2p",
                                                    platform::ThreadPriority::Idle, 5));
    }
    files::WaitForSweepWorkers();
    EXPECT_EQ(core::PostThreadsActive(), 0);
    EXPECT_EQ(core::DiskWritersActive(), 0);
    // Every hand-off led to a call; none was dropped or merged while others were busy.
    EXPECT_EQ(Calls(), kSweeps);
    for (int i = 0; i < kSweeps; ++i) {
        const std::vector<std::string> lines =
            testenv::ReadLines(dir_ + "log" + std::to_string(i) + ".s2p");
        ASSERT_EQ(lines.size(), 7u) << i;
        // S21 of the first point (the second pair) is the sweep's own number.
        char want[16];
        std::snprintf(want, sizeof want, "%11.7f", static_cast<double>(i));
        // The frequency takes 11 characters and each number after it a blank and 11 more, so the
        // second pair starts at 11 + 2 * 12 + 1 = 36. The largest value, 199.0000000, just fills
        // the 11 characters.
        EXPECT_EQ(lines[2].substr(36, 11), want) << i;
    }
}

} // namespace
