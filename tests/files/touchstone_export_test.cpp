/*
 * Runs the Touchstone exports, from the single file writers up to the menu items, against a
 * temporary folder and checks the exact text they write. The fixture fills the program's global
 * measurement data with values that identify their block and point, and puts the saved globals
 * back afterwards. Tests of the interactive commands queue the answers to the comment, save and
 * message dialogs beforehand, run the export, and then look at the outcome, the file, the status
 * bar and the questions recorded. The remote and tool writers are called without any scripted
 * dialog and report through their return value.
 */
#include "app/form_main.h"
#include "app/forms.h"
#include "core/comment_dialog.h"
#include "core/instrument_settings.h"
#include "core/paths_file.h"
#include "core/prompt.h"
#include "display/trace_model.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "files/touchstone_export.h"
#include "tests/support/test_env.h"

#include <QStatusBar>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using core::ScriptedPrompt;
using core::TComplex;
using namespace files;

// Points per sweep. Block b of the data spaces starts at index b * kN, and that index is the
// offset WriteS1PFile takes.
constexpr int kN = 2;

// The value of block b at point p: distinct for every block and point.
TComplex BlockValue(int b, int p) {
    // The real part tells the block and the imaginary part the point: block 1 at point 0 is
    // (0.125, -0.25). The steps are binary fractions, so they print exactly in seven decimals.
    return {0.0625 * (b + 1), -0.25 * (p + 1)};
}

// Keeps copies of the globals the exports read or change, so that tests can alter them freely
// without affecting each other.
class TouchstoneExport : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testenv::MakeTempFolder();
        saved_ = engine::measurement();
        savedInstrument_ = core::instrumentSettings();
        savedPaths_ = core::paths();
        savedUnit_ = engine::sweepGrid().fUnit;
        savedTrace_ = display::traces().TraceType;
        auto& m = engine::measurement();
        // Starting from a default object leaves the two- and three-port buffers not valid and the
        // plot spaces empty, and several tests rely on that.
        m = engine::MeasurementData{};
        m.NPoints = kN;
        m.Freq = {1e6, 2e6};
        m.FStart = 1e6;
        m.FStop = 2e6;
        // Sweep type 1 is written as ListType=Lin; other tests set 2 for Log and 3 for List.
        m.SweepType = 1;
        m.DataSpaces.resize(engine::kDataSpaceBlocks * kN);
        for (int b = 0; b < engine::kDataSpaceBlocks; ++b)
            for (int p = 0; p < kN; ++p)
                m.DataSpaces[static_cast<size_t>(b * kN + p)] = BlockValue(b, p);
        // Unit 2 writes the frequencies in MHz. ToolFileIsWrittenBesideTheToolOnly switches to 1
        // for kHz.
        engine::sweepGrid().fUnit = 2;
        // The stored paths are a folder plus a file mask. The save dialog is offered the whole
        // string as file name and the folder part as its start folder.
        core::paths().S1PDir = dir_ + "*.s1p";
        core::paths().S2PDir = dir_ + "*.s2p";
        core::paths().S3PDir = dir_ + "*.s3p";
        // A comment left over from another test would add a line to the files and shift every line
        // after it.
        touchstoneExport().SParComment.clear();
        // The form has to exist before it is published as the main form and the sweep window; the
        // comment dialog is created last.
        form_ = std::make_unique<core::TFormMain>();
        core::forms().FormMain = form_.get();
        engine::SetSweepWindow(form_.get());
        core::CreateFmCom();
    }
    void TearDown() override {
        // Undoes SetUp from the end: the dialog goes first, and the global form pointer is cleared
        // before the form it points to is freed.
        core::DestroyFmCom();
        core::forms().FormMain = nullptr;
        form_.reset();
        engine::measurement() = saved_;
        core::instrumentSettings() = savedInstrument_;
        core::paths() = savedPaths_;
        engine::sweepGrid().fUnit = savedUnit_;
        display::traces().TraceType = savedTrace_;
        touchstoneExport().SParComment.clear();
    }

    std::string Status() const { return form_->StatusBar1->currentMessage().toStdString(); }
    // The next comment question is answered "&OK" with the comment it shows.
    void AcceptComment() { prompt_.queueFormClick("BOK"); }

    std::string dir_;
    engine::MeasurementData saved_;
    core::InstrumentSettings savedInstrument_;
    core::TPaths savedPaths_;
    int savedUnit_ = 2;
    display::PerTrace<int> savedTrace_{};
    std::unique_ptr<core::TFormMain> form_;
    // Tests that expect dialogs install it through a ScopedPrompt. Its records then list the
    // questions in the order in which they were asked.
    ScriptedPrompt prompt_;
};

TEST_F(TouchstoneExport, OnePortOfADataSpaceAsksForTheFileAndWritesIt) {
    core::ScopedPrompt scope(prompt_);
    AcceptComment();
    prompt_.queueFile(dir_ + "sub.s1p");
    // Offset 1 * kN picks block 1, so the real part is 0.0625 * 2 = 0.125 in both rows. The
    // one-port command writes "MHz", while the two-port, three-port and remote files have "MHZ".
    EXPECT_EQ(WriteS1PFile(1 * kN, tfRI), ExportOutcome::Written);
    EXPECT_EQ(testenv::ReadFile(dir_ + "sub.s1p"), "! ListType=Lin\r\n"
                                                   "# MHz S RI R 50\r\n"
                                                   "  1.0000000   0.1250000  -0.2500000 \r\n"
                                                   "  2.0000000   0.1250000  -0.5000000 \r\n");
    // The comment is asked for first and the file name second.
    ASSERT_EQ(prompt_.records().size(), 2u);
    EXPECT_EQ(prompt_.records()[0].kind, ScriptedPrompt::Kind::Form);
    const auto& r = prompt_.records()[1];
    EXPECT_EQ(r.kind, ScriptedPrompt::Kind::SaveFile);
    EXPECT_EQ(r.file.filter, "Touchstone files (*.s1p)|*.s1p");
    EXPECT_EQ(r.file.defaultExt, "*.s1p");
    EXPECT_EQ(r.file.fileName, dir_ + "*.s1p");
    EXPECT_EQ(r.file.initialDir, dir_);
    EXPECT_EQ(core::paths().S1PDir, dir_ + "*.s1p");
}

TEST_F(TouchstoneExport, TheChosenFoldersMaskIsStoredBack) {
    core::ScopedPrompt scope(prompt_);
    const std::string other = testenv::MakeTempFolder();
    // The file is queued ahead of the answer, although the message about the buffer is asked
    // first. Answers are matched by the kind of question, so the order between kinds does not
    // matter.
    prompt_.queueFile(other + "x.s2p");
    engine::measurement().S2PBufferValid = false;
    prompt_.queueAnswer(core::mrOk);
    AcceptComment();
    EXPECT_EQ(ExportS2P(tfRI, false), ExportOutcome::Written);
    // The mask is rebuilt from the folder of the chosen file; the name x.s2p itself is not kept.
    EXPECT_EQ(core::paths().S2PDir, other + "*.s2p");
}

TEST_F(TouchstoneExport, OverwriteQuestionDecides) {
    core::ScopedPrompt scope(prompt_);
    const std::string name = dir_ + "old.s1p";
    testenv::WriteFile(name, "old");
    AcceptComment();
    prompt_.queueFile(name);
    prompt_.queueAnswer(core::mrCancel);
    // Refusing the overwrite ends the whole command, without a second save dialog, and leaves the
    // old content untouched.
    EXPECT_EQ(WriteS1PFile(0, tfRI), ExportOutcome::Cancelled);
    EXPECT_EQ(testenv::ReadFile(name), "old");
    ASSERT_EQ(prompt_.records().size(), 3u);
    EXPECT_EQ(prompt_.records()[2].message.text, "File " + name + " exists.\r\nOk to overwrite?");
    EXPECT_EQ(prompt_.records()[2].message.caption, "Warning");
    EXPECT_EQ(prompt_.records()[2].message.buttons, core::mbOKCancel);

    AcceptComment();
    prompt_.queueFile(name);
    prompt_.queueAnswer(core::mrOk);
    // Another format is used this time, so the MA option line proves that the file was really
    // replaced.
    EXPECT_EQ(WriteS1PFile(0, tfMA), ExportOutcome::Written);
    EXPECT_NE(testenv::ReadFile(name).find("# MHz S MA R 50"), std::string::npos);

    // A cancelled save dialog ends the command.
    AcceptComment();
    // No file name is queued, so the save dialog comes back cancelled although the comment was
    // accepted.
    EXPECT_EQ(WriteS1PFile(0, tfRI), ExportOutcome::Cancelled);
}

TEST_F(TouchstoneExport, NothingToExport) {
    core::ScopedPrompt scope(prompt_);
    auto& m = engine::measurement();
    // With 8 or 9 values even offset 0 is refused, although a single block needs just 2. The other
    // rows start past the end, start below zero, or run over it: offset 11 needs 13 values and
    // there are 12.
    struct Case {
        size_t dataSpaces;
        int offset;
    } cases[] = {
        {4 * kN, 0}, {5 * kN - 1, 0}, {47 * kN, 47 * kN}, {47 * kN, -1}, {6 * kN, 5 * kN + 1}};
    for (const auto& c : cases) {
        m.DataSpaces.resize(c.dataSpaces);
        // Cleared in each round, so that the text found afterwards comes from this call and not
        // from the one before.
        form_->StatusBar1->clearMessage();
        EXPECT_EQ(WriteS1PFile(c.offset, tfRI), ExportOutcome::NothingToExport) << c.offset;
        EXPECT_EQ(Status(), "Nothing to export!");
    }
    form_->StatusBar1->clearMessage();
    EXPECT_EQ(WritePlotS1PFile(1, tfRI), ExportOutcome::NothingToExport);
    EXPECT_EQ(Status(), "Nothing to export!");
    // The check comes before any dialog, so the user is not asked for a comment or a file that
    // could not be used.
    EXPECT_TRUE(prompt_.records().empty());
}

TEST_F(TouchstoneExport, ZeroSpanLinesOnlyInDataSpaceFilesOfTheOwnUsbInstrument) {
    core::ScopedPrompt scope(prompt_);
    auto& m = engine::measurement();
    auto& s = core::instrumentSettings();
    // Equal start and stop make this a zero-span sweep. The plot space below gets equal
    // frequencies too, so in the plot row the source is the one thing that differs.
    m.FStart = m.FStop = 10e6;
    m.Freq = {10e6, 10e6};
    m.MsPerPoint = 1000.0 / 3.0;
    m.PlotSpaces[0] = {{10e6, {1, 0}}, {10e6, {0, 1}}};
    s.DDS1Clock = 12e6;
    s.DDS1Mult = 9;
    s.DDS2Mult = 10;
    s.HWClockFactor = 1;
    // The first two rows meet all conditions: kind 2 or 3, control mode 2, start equal to stop,
    // and a data space as source. Each later row breaks a single one of them and must lose the
    // extra lines.
    struct Case {
        int kind;
        int control;
        double start;
        bool plot;
        bool lines;
    } cases[] = {
        {2, 2, 10e6, false, true},   {3, 2, 10e6, false, true},  {1, 2, 10e6, false, false},
        {-1, 2, 10e6, false, false}, {2, 1, 10e6, false, false}, {2, 2, 9e6, false, false},
        {2, 2, 10e6, true, false},
    };
    int k = 0;
    for (const auto& c : cases) {
        s.InstrumentKind = c.kind;
        s.ControlMode = c.control;
        m.FStart = c.start;
        // A new name in each round keeps the overwrite question away, for which no answer is
        // queued.
        const std::string name = dir_ + "z" + std::to_string(k++) + ".s1p";
        AcceptComment();
        prompt_.queueFile(name);
        const auto outcome = c.plot ? WritePlotS1PFile(0, tfRI) : WriteS1PFile(0, tfRI);
        ASSERT_EQ(outcome, ExportOutcome::Written);
        const auto lines = testenv::ReadLines(name);
        if (c.lines) {
            // List type, five extra lines, option line and two points. Without the extra lines
            // four are left.
            ASSERT_EQ(lines.size(), 9u);
            // Two points of 1000 / 3 ms each take 666.67 ms, written in seconds. The clock below
            // is likewise converted, from 12e6 Hz to 12 MHz.
            EXPECT_EQ(lines[1], "! SweepTime= 6.66666666666667E-0001 s");
            EXPECT_EQ(lines[2], "! Clock= 1.20000000000000E+0001 MHz");
            EXPECT_EQ(lines[3], "! LO_Mult=9");
            EXPECT_EQ(lines[4], "! RF_Mult=10");
            EXPECT_EQ(lines[5], "! PreMult= 1.00000000000000E+0000");
            EXPECT_EQ(lines[6], "# MHz S RI R 50");
        } else {
            ASSERT_EQ(lines.size(), 4u) << k;
            EXPECT_EQ(lines[1], "# MHz S RI R 50");
        }
    }
}

TEST_F(TouchstoneExport, PlotDataSpaceUsesItsOwnGridAndSweepType) {
    core::ScopedPrompt scope(prompt_);
    auto& m = engine::measurement();
    // Three points here against two in the sweep, so a writer that took the sweep's point count or
    // frequencies would give a different file.
    m.PlotSpaces[2] = {{5e3, {1, 0}}, {50e3, {0, 1}}, {500e3, {-1, 0}}};
    m.PlotSweepType[2] = 2;
    // Trace type 25 leads to plot space 2, whose own sweep type 2 gives "Log" although the
    // measurement itself is linear.
    display::traces().TraceType[4] = 25;
    AcceptComment();
    prompt_.queueFile(dir_ + "plot.s1p");
    EXPECT_EQ(ExportTraceToS1P(4), ExportOutcome::Written);
    EXPECT_EQ(testenv::ReadFile(dir_ + "plot.s1p"), "! ListType=Log\r\n"
                                                    "# MHz S RI R 50\r\n"
                                                    "  0.0050000   1.0000000   0.0000000 \r\n"
                                                    "  0.0500000   0.0000000   1.0000000 \r\n"
                                                    "  0.5000000  -1.0000000   0.0000000 \r\n");
    // Any other source exports its data-space block.
    display::traces().TraceType[1] = 5;
    AcceptComment();
    prompt_.queueFile(dir_ + "mem2.s1p");
    EXPECT_EQ(ExportTraceToS1P(1), ExportOutcome::Written);
    // Trace type 5 is taken as block 5, so the real part is 0.0625 * 6 = 0.375.
    EXPECT_NE(testenv::ReadFile(dir_ + "mem2.s1p").find("  1.0000000   0.3750000  -0.2500000 "),
              std::string::npos);
}

TEST_F(TouchstoneExport, S2PWithoutValidBufferOffersTheDisplayData) {
    core::ScopedPrompt scope(prompt_);
    auto& m = engine::measurement();
    // Cancel: nothing written, the buffer stays invalid.
    prompt_.queueAnswer(core::mrCancel);
    EXPECT_EQ(ExportS2P(tfRI, false), ExportOutcome::Cancelled);
    ASSERT_EQ(prompt_.records().size(), 1u);
    EXPECT_EQ(prompt_.records()[0].message.caption, "WARNING: No valid 2-port data in buffer!");
    EXPECT_EQ(prompt_.records()[0].message.text, "Do you want to save the display buffer data?");
    EXPECT_FALSE(m.S2PBufferValid);

    prompt_.queueAnswer(core::mrOk);
    AcceptComment();
    prompt_.queueFile(dir_ + "a.s2p");
    EXPECT_EQ(ExportS2P(tfRI, false), ExportOutcome::Written);
    EXPECT_TRUE(m.S2PBufferValid);
    // The forward buffer holds S21 and then S11, kN points each, and the reverse buffer S12 and
    // then S22. Index kN + 1 in the reverse buffer is therefore block 3 at point 1.
    ASSERT_EQ(m.S2PBufferFwd.size(), 2u * kN);
    EXPECT_EQ(m.S2PBufferFwd[0], BlockValue(0, 0));
    EXPECT_EQ(m.S2PBufferFwd[kN], BlockValue(1, 0));
    EXPECT_EQ(m.S2PBufferRev[kN + 1], BlockValue(3, 1));
    // S11, S21, S12, S22 = blocks 1, 0, 2, 3.
    EXPECT_EQ(testenv::ReadFile(dir_ + "a.s2p"),
              "! ListType=Lin\r\n"
              "# MHZ S RI R 50\r\n"
              "  1.0000000   0.1250000  -0.2500000   0.0625000  -0.2500000   0.1875000  -0.2500000"
              "   0.2500000  -0.2500000\r\n"
              "  2.0000000   0.1250000  -0.5000000   0.0625000  -0.5000000   0.1875000  -0.5000000"
              "   0.2500000  -0.5000000\r\n");

    // Now valid: no more question; the buffer, not the data spaces, is written.
    m.S2PBufferFwd[kN] = {0.75, 0};
    const size_t before = prompt_.records().size();
    AcceptComment();
    prompt_.queueFile(dir_ + "b.s2p");
    EXPECT_EQ(ExportS2P(tfMA, false), ExportOutcome::Written);
    // Two new records, the comment and the save dialog. A third would mean that the question about
    // the display data came up again.
    EXPECT_EQ(prompt_.records().size(), before + 2);
    // Element kN of the forward buffer is S11, the first pair in the row. 0.75 with no imaginary
    // part has magnitude 0.75 and phase 0.
    EXPECT_NE(testenv::ReadFile(dir_ + "b.s2p").find("  1.0000000   0.7500000   0.0000000"),
              std::string::npos);
}

TEST_F(TouchstoneExport, S2PAndS3PDoNothingWhileASweepRuns) {
    core::ScopedPrompt scope(prompt_);
    // Both buffers are marked valid, so the running sweep, passed as true, is the one reason left
    // to refuse. The user gets no message about it.
    engine::measurement().S2PBufferValid = true;
    engine::measurement().S3PBufferValid = true;
    EXPECT_EQ(ExportS2P(tfRI, true), ExportOutcome::Cancelled);
    EXPECT_EQ(ExportS3P(tfRI, true), ExportOutcome::Cancelled);
    EXPECT_TRUE(prompt_.records().empty());
}

TEST_F(TouchstoneExport, S3PNeedsAValidBuffer) {
    core::ScopedPrompt scope(prompt_);
    // Unlike the two-port export, this one does not offer the display data instead; it reports the
    // error and ends.
    EXPECT_EQ(ExportS3P(tfRI, false), ExportOutcome::NothingToExport);
    ASSERT_EQ(prompt_.records().size(), 1u);
    EXPECT_EQ(prompt_.records()[0].message.text,
              "No valid 3-port data in buffer, nothing to save!");
    EXPECT_EQ(prompt_.records()[0].message.caption, "Error");
    EXPECT_EQ(prompt_.records()[0].message.buttons, core::mbOK);

    // Setting the flag is enough here, because the values are taken from the data-space blocks
    // filled in SetUp.
    engine::measurement().S3PBufferValid = true;
    AcceptComment();
    prompt_.queueFile(dir_ + "t.s3p");
    EXPECT_EQ(ExportS3P(tfDB, false), ExportOutcome::Written);
    const auto lines = testenv::ReadLines(dir_ + "t.s3p");
    // Each point takes three rows, one per row of the 3x3 matrix, after the two header lines.
    ASSERT_EQ(lines.size(), 2u + 3 * kN);
    EXPECT_EQ(lines[1], "# MHZ S DB R 50");
    EXPECT_EQ(lines[2].substr(0, 12), "  1.0000000 ");
    EXPECT_EQ(lines[2].back(), ' ');
    // Row 2 of point 0 starts with s21 = block 17: 1.125 - 0.25j.
    EXPECT_EQ(lines[3].substr(0, 24), "  1.2323895 -12.5288077 ");
}

TEST_F(TouchstoneExport, CommentLineComesFromTheStoredComment) {
    auto& m = engine::measurement();
    // WriteS2PFile reads the buffers and asks nothing, so the test fills them itself: blocks 0 and
    // 1 forward, 2 and 3 reverse.
    m.S2PBufferFwd.assign(m.DataSpaces.begin(), m.DataSpaces.begin() + 2 * kN);
    m.S2PBufferRev.assign(m.DataSpaces.begin() + 2 * kN, m.DataSpaces.begin() + 4 * kN);
    touchstoneExport().SParComment = "DUT 7, 20 dB pad";
    ASSERT_TRUE(WriteS2PFile(dir_ + "c.s2p", tfRI));
    EXPECT_EQ(testenv::ReadLines(dir_ + "c.s2p")[1], "! Comment=DUT 7, 20 dB pad");
    // The tools' file and the remote files never carry it.
    ASSERT_TRUE(WriteS2PFileRI(dir_ + "tool.exe", "default.s2p"));
    // Finding the option line directly after the list type shows that no comment line was put
    // between them, although a comment is still stored.
    EXPECT_EQ(testenv::ReadLines(dir_ + "default.s2p")[1], "# MHZ S RI R 50");
    EXPECT_EQ(RemoteWriteS1PFile(dir_ + "r.s1p", 0), 0);
    EXPECT_EQ(testenv::ReadLines(dir_ + "r.s1p")[1], "# MHZ S RI R 50");
    // Short buffers write nothing.
    m.S2PBufferRev.resize(2 * kN - 1);
    // The reverse buffer now has 3 values where two parameters of 2 points need 4. The size is
    // checked before the file is created, so not even an empty file is left.
    EXPECT_FALSE(WriteS2PFile(dir_ + "d.s2p", tfRI));
    EXPECT_FALSE(testenv::FileExists(dir_ + "d.s2p"));
}

TEST_F(TouchstoneExport, ToolFileIsWrittenBesideTheToolOnly) {
    auto& m = engine::measurement();
    m.SweepType = 3;
    engine::sweepGrid().fUnit = 1;
    // Just the folder of the tool's path counts; the tool itself does not exist in any of these
    // calls. A missing folder is refused, and so is a name without a folder.
    EXPECT_FALSE(WriteS2PFileRI(dir_ + "missing/tool.exe", "default.s2p"));
    EXPECT_FALSE(testenv::FileExists(dir_ + "missing/default.s2p"));
    EXPECT_FALSE(WriteS2PFileRI("tool.exe", "default.s2p"));
    // A tool path with backslashes.
    std::string path = dir_ + "tool.exe";
    for (char& c : path)
        if (c == '/') c = '\\';
    ASSERT_TRUE(WriteS2PFileRI(path, "default.s2p"));
    // The two-port buffers are empty in this test, so the values come from the data spaces, in the
    // order of blocks 1, 0, 2, 3. In kHz the frequency needs 12 characters instead of 11 and moves
    // the rest of the row by one.
    EXPECT_EQ(testenv::ReadFile(dir_ + "default.s2p"),
              "! ListType=List\r\n"
              "# KHZ S RI R 50\r\n"
              "1000.0000000   0.1250000  -0.2500000   0.0625000  -0.2500000   0.1875000  -0.2500000"
              "   0.2500000  -0.2500000\r\n"
              "2000.0000000   0.1250000  -0.5000000   0.0625000  -0.5000000   0.1875000  -0.5000000"
              "   0.2500000  -0.5000000\r\n");
}

TEST_F(TouchstoneExport, RemoteWritersReportTheirStatus) {
    // Status 1 means that nothing was tried because the folder or the block number is not valid, 2
    // that the write itself failed, and 0 success.
    EXPECT_EQ(RemoteWriteS2PFile(dir_ + "nofolder/x.s2p"), 1);
    EXPECT_EQ(RemoteWriteS1PFile(dir_ + "nofolder/x.s1p", 0), 1);
    // The second argument is a block number, not an offset into the values as in WriteS1PFile. 47
    // and -1 lie just outside the range.
    EXPECT_EQ(RemoteWriteS1PFile(dir_ + "x.s1p", 47), 1);
    EXPECT_EQ(RemoteWriteS1PFile(dir_ + "x.s1p", -1), 1);
    EXPECT_FALSE(testenv::FileExists(dir_ + "x.s1p"));
    // The target is a folder: the write fails.
    EXPECT_EQ(RemoteWriteS2PFile(dir_.substr(0, dir_.size() - 1)), 2);

    EXPECT_EQ(RemoteWriteS1PFile(dir_ + "s22.s1p", 3), 0);
    EXPECT_EQ(testenv::ReadFile(dir_ + "s22.s1p"), "! ListType=Lin\r\n"
                                                   "# MHZ S RI R 50\r\n"
                                                   "  1.0000000   0.2500000  -0.2500000 \r\n"
                                                   "  2.0000000   0.2500000  -0.5000000 \r\n");
    // No two-port buffer was filled here, so this writer also takes its values from the data
    // spaces.
    EXPECT_EQ(RemoteWriteS2PFile(dir_ + "r.s2p"), 0);
    ASSERT_EQ(testenv::ReadLines(dir_ + "r.s2p").size(), 2u + kN);
    EXPECT_EQ(testenv::ReadLines(dir_ + "r.s2p")[2],
              "  1.0000000   0.1250000  -0.2500000   0.0625000  -0.2500000   0.1875000  -0.2500000"
              "   0.2500000  -0.2500000");
}

TEST_F(TouchstoneExport, WriteErrorEndsTheCommandWithAMessage) {
    core::ScopedPrompt scope(prompt_);
    AcceptComment();
    prompt_.queueFile(dir_ + "gone/a.s1p");
    EXPECT_EQ(WriteS1PFile(0, tfRI), ExportOutcome::Failed);
    // Comment, save dialog and then the error message. There is no overwrite question, since the
    // target does not exist.
    ASSERT_EQ(prompt_.records().size(), 3u);
    EXPECT_EQ(prompt_.records()[2].kind, ScriptedPrompt::Kind::Message);
    EXPECT_NE(prompt_.records()[2].message.text.find("gone/a.s1p"), std::string::npos);
}

TEST(TouchstoneExportMenu, ItemsNamesAndCaptions) {
    const auto& items = TouchstoneExportMenu();
    ASSERT_EQ(items.size(), 51u); // 42 Touchstone items and the nine binary ones
    // Items are looked up by name, so a second item with the same name could not be reached. A
    // failed insert into the set reveals it.
    std::set<std::string_view> names;
    for (const auto& i : items)
        EXPECT_TRUE(names.insert(i.Name).second) << i.Name;
    // Index is the block for data spaces, so S11 has 1 and S21 has 0, and it counts from zero for
    // plots, so Plot3 has 2. Formats 0, 1 and 2 are real-imaginary, magnitude and dB. The captions
    // differ in the blank after "cont." and are compared exactly.
    struct Case {
        std::string_view name, submenu, caption;
        ExportTarget target;
        int index, format;
    } cases[] = {
        {"RealImag2", "Trace/S11", "Real-Imag", ExportTarget::DataSpace, 1, 0},
        {"MagnitudeContPhase1", "Trace/S11", "Magnitude-cont.Phase", ExportTarget::DataSpace, 1, 1},
        {"MagcPhase1", "Trace/S21", "Magnitude-cont. Phase", ExportTarget::DataSpace, 0, 1},
        {"dBcontPhase2", "Trace/S21", "dB-cont. Phase", ExportTarget::DataSpace, 0, 2},
        {"MagnitudecontPhase6", "Trace/S12", "Magnitude-cont.Phase", ExportTarget::DataSpace, 2, 1},
        {"MagnitudecontPhase7", "Trace/S22", "Magnitude-cont.Phase", ExportTarget::DataSpace, 3, 1},
        {"Real1", "Trace/Memory 2", "Real-Imag", ExportTarget::DataSpace, 5, 0},
        {"dBcontPhase6", "Trace/Memory 4", "dB-cont. Phase", ExportTarget::DataSpace, 7, 2},
        {"MagnitudecontPhase10", "Trace/Plot3", "Magnitude-cont. Phase", ExportTarget::Plot, 2, 1},
        {"RealImag7", "S2P", "Real-Imag", ExportTarget::TwoPort, 0, 0},
        {"MagPhase1", "S2P", "Mag-Phase", ExportTarget::TwoPort, 0, 1},
        {"DBPhase1", "S2P", "dB-Phase", ExportTarget::TwoPort, 0, 2},
        {"dBPhase2", "S3P", "dB-Phase", ExportTarget::ThreePort, 0, 2},
    };
    for (const auto& c : cases) {
        const TouchstoneMenuItem* i = FindTouchstoneMenuItem(c.name);
        ASSERT_NE(i, nullptr) << c.name;
        EXPECT_EQ(i->Submenu, c.submenu) << c.name;
        EXPECT_EQ(i->Caption, c.caption) << c.name;
        EXPECT_EQ(i->Target, c.target) << c.name;
        EXPECT_EQ(i->Index, c.index) << c.name;
        EXPECT_EQ(i->Format, c.format) << c.name;
        EXPECT_EQ(i->Shortcut, c.name == "DBPhase1" ? "Shift+Ctrl+2" : "") << c.name;
    }
    // An unknown name gives null, even when it differs from existing ones by no more than its
    // digit.
    EXPECT_EQ(FindTouchstoneMenuItem("RealImag1"), nullptr);
}

TEST_F(TouchstoneExport, MenuItemRunsItsExport) {
    core::ScopedPrompt scope(prompt_);
    AcceptComment();
    prompt_.queueFile(dir_ + "m.s1p");
    // The false says that no sweep is running. The item supplies block 3 and the dB format, so the
    // prompts are the same as for a direct one-port export.
    EXPECT_EQ(RunTouchstoneMenuItem(*FindTouchstoneMenuItem("dBcontPhase8"), false),
              ExportOutcome::Written);
    const auto lines = testenv::ReadLines(dir_ + "m.s1p");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "# MHz S DB R 50");
    // S22 = block 3: 0.25 - 0.25j -> -9.0309 dB at -45 degrees.
    EXPECT_EQ(lines[2], "  1.0000000  -9.0308999 -45.0000000");
}

} // namespace
