// The Save and Retrieve calibration commands, reached through the full calibration dialog's
// "Calibration" menu and its key, with scripted comment, file and question answers.

#include "calibration/cal_file.h"
#include "calibration/cal_file_browser.h"
#include "calibration/cal_file_commands.h"
#include "core/comment_dialog.h"
#include "core/common_settings.h"
#include "core/settings_file.h"
#include "tests/calibration/cal_dialog_fixture.h"
#include "tests/calibration/cal_test_support.h"

#include <QAction>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using calibration::calFileState;

// Binary mode keeps the CR LF pairs, so two results can be compared byte for byte. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts entries directly in the folder whose extension is exactly ".cal", case included.
// Subfolders are not searched, and a missing folder throws.
int CalFilesIn(const std::string& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        n += e.path().extension() == ".cal" ? 1 : 0;
    return n;
}

class CalFileCommandsTest : public caltest::CalDialogTest {
protected:
    void SetUp() override {
        CalDialogTest::SetUp();
        core::CreateFmCom();
        calibration::CreateF_OpenCal();
        // The file state is shared by the whole program, so a name or comment left by an earlier
        // test would otherwise reach the checks.
        calFileState() = calibration::CalFileState{};
        core::instrumentSettings().InstrumentKind = 2;
        caltest::ResetSharedState(3);
        calibration::CalibrationData& c = calibration::cal();
        // Bit 16 marks a measured thru. The values differ between the paths, point 1 being (0.8,
        // 0.05) on path 0 and (0.8, 0.07) on path 2, so exchanged paths would change the saved
        // text. The elements are assigned in place, which needs the three points from
        // ResetSharedState(3).
        for (size_t k : {0u, 2u}) {
            c.CalMeasured[k] = c.CalActive[k] = 16;
            for (int i = 0; i < 3; ++i)
                c.CalThru[k][static_cast<size_t>(i)] = {0.9 - 0.1 * i, 0.05 * i + 0.01 * k};
        }
        engine::measurement().FStart = 1e6;
        engine::measurement().FStop = 2e8;
    }
    void TearDown() override {
        calibration::DestroyF_OpenCal();
        core::DestroyFmCom();
        CalDialogTest::TearDown();
    }
    // The action's slots run before trigger() returns, so a test must queue its answers first. A
    // failed ASSERT leaves this helper but not the test that called it.
    void Trigger(const char* action) {
        auto* a = form->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    // Turns the calibration in use into file text, so one string comparison covers the whole
    // state. The fixed comment "c" keeps the user's comment out of that comparison.
    static std::string Running() {
        return calibration::FormatCalFile(calibration::CaptureCalFile("c"));
    }
};

// Saved with its comment, the calibration comes back into a reset program; an existing file is
// overwritten only after the user agrees; a refused file changes nothing; invalidating the
// calibration forgets its file.
TEST_F(CalFileCommandsTest, SaveAndRetrieveIntoAResetProgram) {
    const std::string name = folder + "bench.cal";
    // Answers are queued in the order the command asks: first the comment, then the file name.
    answers.queueFormClick("BOK", {{"Edit1", "bench cal"}});
    answers.queueFile(name);
    Trigger("SaveCal");
    ASSERT_TRUE(fs::exists(name));
    EXPECT_EQ(calFileState().LastCalName, name);
    EXPECT_EQ(calFileState().LastCalComment, "bench cal");
    EXPECT_EQ(calFileState().CalComment, "bench cal");
    EXPECT_EQ(calFileState().CalDir, folder);
    const std::string saved = Running();

    // Seven points instead of three, and an empty file state: the values checked after loading can
    // then come from the file alone.
    caltest::ResetSharedState(7);
    calFileState() = calibration::CalFileState{};
    answers.queueFormClick("BOpen", {{"EName", name}});
    Trigger("LoadCal");
    EXPECT_EQ(Running(), saved);
    EXPECT_EQ(engine::measurement().NPoints, 3);
    EXPECT_EQ(calFileState().LastCalName, name);
    EXPECT_EQ(calFileState().LastCalComment, "bench cal");

    // Key "a" saves too; the existing file is kept when the overwrite question is cancelled.
    const std::string before = ReadAll(name);
    // The calibration must differ from the one on disk, otherwise a kept file and an overwritten
    // one would hold the same bytes. Path 0 now has isolation (bit 8) in place of its thru.
    calibration::cal().CalMeasured[0] = calibration::cal().CalActive[0] = 8;
    calibration::cal().CalIsolation[0].assign(3, core::TComplex{1e-3, 0});
    // Cancel goes first because "before" is read once; after the agreed overwrite the file no
    // longer matches it. Each pass makes three requests: comment, file, question.
    for (int answer : {core::mrCancel, core::mrOk}) {
        answers.clear();
        answers.queueFormClick("BOK", {{"Edit1", "second"}});
        answers.queueFile(name);
        answers.queueAnswer(answer);
        form->FormKeyPress('a');
        ASSERT_EQ(answers.records().size(), 3u);
        EXPECT_EQ(answers.records()[2].message.text,
                  "File " + name + " exists.\n\rOk to overwrite?");
        EXPECT_EQ(answers.records()[2].message.caption, "Warning");
        EXPECT_EQ(ReadAll(name) == before, answer == core::mrCancel);
    }
    EXPECT_EQ(calFileState().LastCalComment, "second");

    // A damaged file shows its error and leaves the calibration and its name.
    const std::string bad = folder + "bad.cal";
    // The third line has "x" where the number of points belongs. The temporary stream is closed at
    // the end of the statement, so the text is on disk before it is loaded.
    std::ofstream(bad, std::ios::binary) << "2 0\r\n0\r\n3 3 x 1\r\n";
    const std::string running = Running();
    answers.clear();
    answers.queueFormClick("BOpen", {{"EName", bad}});
    Trigger("LoadCal");
    EXPECT_EQ(Running(), running);
    EXPECT_EQ(calFileState().LastCalName, name);
    // The browser is the first request and the error message the second.
    ASSERT_EQ(answers.records().size(), 2u);
    EXPECT_EQ(answers.records()[1].message.text.rfind("Error reading Cal file!", 0), 0u);

    calibration::InvalidateCalibration();
    EXPECT_EQ(calFileState().LastCalName, "");
}

// Every way out before the file is written leaves the folder and the calibration in use as
// they were.
TEST_F(CalFileCommandsTest, CancelledOrEmptySaveWritesNothing) {
    struct Case {
        const char* what;
        bool measured;
        const char* commentButton; // nullptr: the comment dialog gets Escape
        bool fileChosen;
        const char* comment; // CalComment afterwards
    };
    // In the last row the comment has been accepted before the file dialog is cancelled, so
    // CalComment is already "typed"; the earlier exits keep the old one.
    const Case cases[] = {
        {"nothing measured", false, "BOK", true, "kept"},
        {"comment aborted", true, "Button1", true, "kept"},
        {"comment closed with Escape", true, nullptr, true, "kept"},
        {"file dialog cancelled", true, "BOK", false, "typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own script in place of the fixture's, so answers that a case leaves
        // unused cannot serve the next one.
        core::ScriptedPrompt script;
        core::ScopedPrompt scoped(script);
        calFileState().LastCalName = "in use.cal";
        calFileState().CalComment = "kept";
        // Path 2 keeps the 16 from SetUp. With path 0 at zero the command still has to stop before
        // its first prompt.
        calibration::cal().CalMeasured[0] = c.measured ? 16 : 0;
        if (c.commentButton) script.queueFormClick(c.commentButton, {{"Edit1", "typed"}});
        if (c.fileChosen) script.queueFile(folder + "x.cal");
        Trigger("SaveCal");
        EXPECT_EQ(CalFilesIn(folder), 0);
        EXPECT_EQ(calFileState().LastCalName, "in use.cal");
        EXPECT_EQ(calFileState().CalComment, c.comment);
        if (!c.measured) {
            EXPECT_TRUE(script.records().empty());
        }
    }
}

// The six keys are written with the common settings and read back onto the same values.
TEST(CalFileSettings, KeysRoundTrip) {
    core::CommonSettings table;
    calibration::RegisterCalFileSettings(table);
    calibration::CalFileState& s = calFileState();
    calibration::CalKit& k = calibration::kit();
    // The values go straight into the shared state after registration, so the table must read them
    // when Text() is called, not when the keys are registered.
    s = {"/home/u/cals/", "two port", "/home/u/cals/a.cal", "first", ""};
    k.CalStdName = "/home/u/kits/sma.std";
    k.CalStdComment = "SMA kit";
    const std::string text = table.Text();
    for (const char* line : {"CalDir=/home/u/cals/\r\n", "CalComment=two port\r\n",
                             "LastCalName=/home/u/cals/a.cal\r\n", "LastCalComment=first\r\n",
                             "CalStdName=/home/u/kits/sma.std\r\n", "CalStdComment=SMA kit\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // Cleared between writing and reading, so the values below can come only from the text.
    s = {};
    k.CalStdName.clear();
    k.CalStdComment.clear();
    core::SettingsReader f;
    core::OpenTextFromBuffer(f, text);
    table.Read(f);
    EXPECT_EQ(s.CalDir, "/home/u/cals/");
    EXPECT_EQ(s.CalComment, "two port");
    EXPECT_EQ(s.LastCalName, "/home/u/cals/a.cal");
    EXPECT_EQ(s.LastCalComment, "first");
    EXPECT_EQ(k.CalStdName, "/home/u/kits/sma.std");
    EXPECT_EQ(k.CalStdComment, "SMA kit");
}

} // namespace
