// The comment dialog, headless: what each button and key answers and leaves in Comment, the
// edit at every showing, and its bounds in the window-position table.
#include "core/comment_dialog.h"
#include "core/dialogs.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "core/window_positions.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace core;

// Each test starts with an empty shared comment and hands back the window-position table it found.
// The form is destroyed before the table is restored, so nothing written there while it goes away
// can reach the next test.
class CommentDialog : public ::testing::Test {
protected:
    void SetUp() override {
        savedPositions_ = windowPositions();
        commentState().Comment.clear();
    }
    void TearDown() override {
        DestroyFmCom();
        windowPositions() = savedPositions_;
        commentState().Comment.clear();
    }

    // Must stay declared before use_: members are destroyed in reverse order, so the ScopedPrompt
    // that refers to this prompt ends first.
    ScriptedPrompt prompt_;
    ScopedPrompt use_{prompt_};
    WindowPositionTable savedPositions_;
};

TEST_F(CommentDialog, ButtonsAndKeys) {
    CreateFmCom();
    TFmCom* f = FmCom();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Enter Comment"));
    EXPECT_EQ(f->BCancel->text(), QStringLiteral("&No Comment"));
    EXPECT_EQ(f->BOK->text(), QStringLiteral("&OK"));
    EXPECT_EQ(f->Button1->text(), QStringLiteral("&Abort"));

    // Every row types DUT 7 before acting, so the expected comment tells whether the typed text
    // was taken, emptied or dropped. &No Comment also answers mrOk and differs from &OK only in
    // the empty text; Enter counts as OK even when sent to &Abort.
    struct Case {
        const char* what;
        std::function<void(TFmCom&)> act;
        int result;
        std::string comment; // the caller's comment afterwards
    } cases[] = {
        {"&OK", [](TFmCom& d) { d.BOK->click(); }, mrOk, "DUT 7"},
        {"Enter", [](TFmCom& d) { QTest::keyClick(d.Edit1, Qt::Key_Return); }, mrOk, "DUT 7"},
        {"Enter on &Abort", [](TFmCom& d) { QTest::keyClick(d.Button1, Qt::Key_Enter); }, mrOk,
         "DUT 7"},
        {"&No Comment", [](TFmCom& d) { d.BCancel->click(); }, mrOk, ""},
        {"&Abort", [](TFmCom& d) { d.Button1->click(); }, mrAbort, "previous"},
        {"Escape", [](TFmCom& d) { QTest::keyClick(d.Edit1, Qt::Key_Escape); }, mrCancel,
         "previous"},
        {"Escape on &No Comment", [](TFmCom& d) { QTest::keyClick(d.BCancel, Qt::Key_Escape); },
         mrCancel, "previous"},
        {"close box", [](TFmCom& d) { d.close(); }, mrCancel, "previous"},
        {"nothing (unattended)", [](TFmCom&) {}, mrCancel, "previous"},
    };
    for (const auto& c : cases) {
        std::string comment = "previous";
        QString shown;
        // The callback runs inside ExecuteCommentDialog, so its references to c and shown still
        // hold. One form serves all rows, and reading Edit1 first proves that the DUT 7 of the row
        // before was replaced by the caller's text.
        prompt_.queueForm([&](QDialog& d) {
            auto& form = static_cast<TFmCom&>(d);
            shown = form.Edit1->text();
            form.Edit1->setText(QStringLiteral("DUT 7"));
            c.act(form);
        });
        EXPECT_EQ(ExecuteCommentDialog(comment), c.result) << c.what;
        EXPECT_EQ(shown, QStringLiteral("previous")) << c.what;
        EXPECT_EQ(comment, c.comment) << c.what;
        EXPECT_EQ(commentState().Comment, c.comment) << c.what;
        EXPECT_FALSE(f->isVisible()) << c.what;
    }
    const auto& r = prompt_.records().back();
    EXPECT_EQ(r.kind, ScriptedPrompt::Kind::Form);
    EXPECT_EQ(r.form, "FmCom");
    EXPECT_EQ(r.answer, mrCancel);
}

TEST_F(CommentDialog, BoundsComeFromAndGoToTheWindowPositions) {
    // The entry has to be in the table before CreateFmCom, since the form's bounds are checked
    // straight after creation, before any showing.
    windowPositions()["FCOM"] = {40, 30, 420, 90};
    CreateFmCom();
    TFmCom* f = FmCom();
    EXPECT_EQ(f->pos(), QPoint(40, 30));
    EXPECT_EQ(f->size(), QSize(420, 90));

    // Cleared first, so that finding it set at the end shows the run itself raised it.
    mainWindow().RedrawRequest = false;
    prompt_.queueForm([](QDialog& d) {
        d.move(60, 50);
        d.resize(500, 100);
        static_cast<TFmCom&>(d).BOK->click();
    });
    std::string comment;
    EXPECT_EQ(ExecuteCommentDialog(comment), mrOk);
    const WindowPosition& p = windowPositions()["FCOM"];
    EXPECT_EQ(p.Left, 60);
    EXPECT_EQ(p.Top, 50);
    EXPECT_EQ(p.Width, 500);
    EXPECT_EQ(p.Height, 100);
    EXPECT_TRUE(mainWindow().RedrawRequest);
}

TEST_F(CommentDialog, WithoutTheDialogOrWhileItIsOpenNothingGoesOn) {
    std::string comment = "kept";
    EXPECT_EQ(ExecuteCommentDialog(comment), mrCancel);
    EXPECT_EQ(comment, "kept");
    EXPECT_TRUE(prompt_.records().empty());

    // A second caller while the dialog waits for the first one.
    CreateFmCom();
    int second = mrNone;
    std::string other = "other";
    // The inner call comes from within the outer one, on the same form. It must answer at once
    // with mrCancel, leave its argument alone and add no record, hence the single record at the
    // end.
    prompt_.queueForm([&](QDialog& d) {
        second = ExecuteCommentDialog(other);
        static_cast<TFmCom&>(d).BOK->click();
    });
    EXPECT_EQ(ExecuteCommentDialog(comment), mrOk);
    EXPECT_EQ(second, mrCancel);
    EXPECT_EQ(other, "other");
    EXPECT_EQ(comment, "kept");
    EXPECT_EQ(prompt_.records().size(), 1u);
}

} // namespace

namespace {

using namespace core;

// The window system's prompt runs the dialog modally: it answers from its own event loop.
TEST_F(CommentDialog, ModalThroughTheWindowSystem) {
    // Takes the place of the fixture's scripted prompt and is undone at the end, before the
    // fixture's ScopedPrompt is destroyed.
    Prompt* previous = SetPrompt(&DialogPrompt());
    CreateFmCom();
    struct Case {
        std::function<void(TFmCom&)> act;
        int result;
    } cases[] = {
        {[](TFmCom& d) { d.Button1->click(); }, mrAbort},
        {[](TFmCom& d) { d.hide(); }, mrCancel}, // closed without a result
    };
    for (const auto& c : cases) {
        // Queued before the call because ExecuteCommentDialog blocks until the dialog closes; the
        // timer fires once the dialog's event loop runs.
        QTimer::singleShot(0, [&] { c.act(*FmCom()); });
        std::string comment = "x";
        EXPECT_EQ(ExecuteCommentDialog(comment), c.result);
        EXPECT_TRUE(FmCom()->isHidden());
    }
    SetPrompt(previous);
}

} // namespace
