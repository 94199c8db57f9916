// The shared dialogs in the program: created in the window order, the value input showing a
// trace as the display does, and File > Export Data asking for the comment that the Touchstone
// file carries.
#include "app/form_main.h"
#include "app/forms.h"
#include "core/comment_dialog.h"
#include "core/input_dialog.h"
#include "core/main_window_state.h"
#include "core/paths_file.h"
#include "core/prompt.h"
#include "display/trace_model.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "files/touchstone_export.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace core;

TEST(SharedDialogs, CreatedWithTheWindowsAndTheInputShowsTheTracesUnits) {
    testenv::UseFreshProgramFolder();
    // display::traces() hands out shared state by reference, so this copy is taken before anything
    // is changed and is assigned back at the end.
    const display::TraceSettings savedTraces = display::traces();
    CreateForms();
    ASSERT_NE(FmCom(), nullptr);
    ASSERT_NE(FInput(), nullptr);
    display::traces().DisplayType[2] = 12; // |Z|
    display::traces().YMult[2] = 2;
    mainWindow().TraceUnits[2] = "ohm";
    TFInput& f = *FInput();
    f.Trace = 2;
    // 3300 in the trace's unit, ohm, is expected to read 3.3 in the edit, which is the value in
    // kohm.
    f.Value = 3300;
    ScriptedPrompt script;
    {
        ScopedPrompt use(script);
        // The click is queued before ShowModal because that call returns only once the dialog has
        // closed.
        script.queueFormClick("BOK");
        EXPECT_EQ(f.ShowModal(), mrOk);
    }
    QStringList items;
    for (int i = 0; i < f.CUnit->count(); ++i)
        items << f.CUnit->itemText(i);
    EXPECT_EQ(items, (QStringList{"mohm", "ohm", "kohm"}));
    EXPECT_EQ(f.EVal->text(), QStringLiteral("3.3"));
    DestroyForms();
    EXPECT_EQ(FmCom(), nullptr);
    EXPECT_EQ(FInput(), nullptr);
    display::traces() = savedTraces;
}

class CommentExport : public ::testing::Test {
protected:
    // Saves the global measurement and paths, then installs a small sweep of two points. The form
    // has to exist before its pointer is registered in forms() and as the sweep window.
    void SetUp() override {
        dir_ = testenv::MakeTempFolder();
        saved_ = engine::measurement();
        savedPaths_ = paths();
        auto& m = engine::measurement();
        m = engine::MeasurementData{};
        m.NPoints = 2;
        m.Freq = {1e6, 2e6};
        m.FStart = 1e6;
        m.FStop = 2e6;
        m.SweepType = 1;
        // Two values per block, one for each point, all equal, so the export reads the same number
        // whichever block it uses.
        m.DataSpaces.assign(engine::kDataSpaceBlocks * 2, TComplex{0.5, -0.25});
        paths().S1PDir = dir_ + "*.s1p";
        files::touchstoneExport().SParComment = "last one";
        form_ = std::make_unique<TFormMain>();
        forms().FormMain = form_.get();
        engine::SetSweepWindow(form_.get());
        CreateFmCom();
    }
    // The global pointers to the form are cleared before the form is destroyed, so none is left
    // dangling.
    void TearDown() override {
        DestroyFmCom();
        engine::SetSweepWindow(nullptr);
        forms().FormMain = nullptr;
        form_.reset();
        engine::measurement() = saved_;
        paths() = savedPaths_;
        files::touchstoneExport().SParComment.clear();
    }

    void ExportS11() { form_->findChild<QAction*>(QStringLiteral("RealImag2"))->trigger(); }

    std::string dir_;
    engine::MeasurementData saved_;
    TPaths savedPaths_;
    std::unique_ptr<TFormMain> form_;
    ScriptedPrompt prompt_;
    // Declared after prompt_, which it refers to: members are built in this order and destroyed in
    // reverse.
    ScopedPrompt use_{prompt_};
};

TEST_F(CommentExport, TheEnteredCommentIsWrittenIntoTheFile) {
    QString shown;
    // Runs while the dialog is open. The prefilled text is read before it is overwritten, and the
    // click then ends the dialog.
    prompt_.queueForm([&](QDialog& d) {
        auto& f = static_cast<TFmCom&>(d);
        shown = f.Edit1->text();
        f.Edit1->setText(QStringLiteral("DUT 7"));
        f.BOK->click();
    });
    prompt_.queueFile(dir_ + "dut.s1p");
    ExportS11();
    EXPECT_EQ(shown, QStringLiteral("last one"));
    const auto lines = testenv::ReadLines(dir_ + "dut.s1p");
    // Three header lines plus one for each of the two points.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "! ListType=Lin");
    EXPECT_EQ(lines[1], "! Comment=DUT 7");
    EXPECT_EQ(lines[2], "# MHz S RI R 50");
    EXPECT_EQ(files::touchstoneExport().SParComment, "DUT 7");

    // "&No Comment": the file has no comment line.
    prompt_.queueFormClick("BCancel");
    prompt_.queueFile(dir_ + "none.s1p");
    ExportS11();
    // Without the comment line the option line moves up from index 2 to 1.
    EXPECT_EQ(testenv::ReadLines(dir_ + "none.s1p")[1], "# MHz S RI R 50");
    EXPECT_EQ(files::touchstoneExport().SParComment, "");
}

TEST_F(CommentExport, AbortOrEscapeWritesNothing) {
    for (const char* button : {"Button1", ""}) { // "&Abort", then Escape (nothing clicked)
        // Drops the file answer the previous pass left unused, and its records, so the count below
        // covers one pass.
        prompt_.clear();
        prompt_.queueFormClick(button, {{"Edit1", "DUT 7"}});
        // Queued although it should stay unused: an export that wrongly went on would then create
        // the file and fail the check.
        prompt_.queueFile(dir_ + "no.s1p");
        ExportS11();
        EXPECT_FALSE(testenv::FileExists(dir_ + "no.s1p")) << button;
        EXPECT_EQ(files::touchstoneExport().SParComment, "last one") << button;
        // The file was never asked for.
        ASSERT_EQ(prompt_.records().size(), 1u) << button;
        // *button is the first character, so a named button expects mrAbort and an empty name
        // mrCancel.
        EXPECT_EQ(prompt_.records()[0].answer, *button ? mrAbort : mrCancel);
    }
}

} // namespace
