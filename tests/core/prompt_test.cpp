/*
 * Checks the layer through which the program asks its questions, with scripted answers and with
 * real Qt boxes. Calls such as MessageBox() and prompt().openFile() go to whichever prompt is
 * installed at that moment. SetPrompt() exchanges it and returns the previous one, and
 * ScopedPrompt does the same for the length of a block. As the installed prompt is shared by the
 * whole process, each test that replaces it also puts the old one back.
 */
#include "core/prompt.h"
#include "tests/support/when_shown.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

using namespace core;

// Cancel wins where it is offered, even beside No; then No answers for a Yes/No box, and Abort for
// Abort/Retry/Ignore. A box with just OK has no refusal to give, so it answers OK.
TEST(Prompt, EscapeAnswersLikeTheCloseBox) {
    struct Case {
        unsigned buttons;
        int expected;
    } cases[] = {
        {mbOK, mrOk},
        {mbOKCancel, mrCancel},
        {mbYesNo, mrNo},
        {mbYesNoCancel, mrCancel},
        {mbAbort | mbRetry | mbIgnore, mrAbort},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeResult(c.buttons), c.expected) << c.buttons;
}

TEST(Prompt, ScriptedAnswersAreGivenInOrderAndRecorded) {
    ScriptedPrompt script;
    ScopedPrompt use(script);
    script.queueAnswer(mrYes);
    script.queueFile("/tmp/a.s2p");
    script.queueFile(""); // a cancelled dialog

    EXPECT_EQ(MessageBox("Overwrite?", "Question", mbYesNo, PromptIcon::Question), mrYes);
    // Serves as output for all the file calls below: an accepted dialog overwrites it, while a
    // cancelled one must leave the last value in place.
    std::string name = "unchanged";
    FileRequest req;
    req.title = "Open";
    req.filter = "Touchstone (*.s2p)|*.s2p";
    EXPECT_TRUE(prompt().openFile(req, name));
    EXPECT_EQ(name, "/tmp/a.s2p");
    EXPECT_FALSE(prompt().saveFile(req, name));
    EXPECT_EQ(name, "/tmp/a.s2p");
    // Nothing queued any more: the box answers as if closed, the dialog is cancelled.
    EXPECT_EQ(MessageBox("Sure?", "Warning", mbOKCancel), mrCancel);
    EXPECT_FALSE(prompt().chooseFolder("Folder", "/tmp", true, name));
    ShowMessage("Done");

    const auto& r = script.records();
    // Six calls, six records, in order: three used up queued answers and three found the queue
    // empty.
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].kind, ScriptedPrompt::Kind::Message);
    EXPECT_EQ(r[0].message.text, "Overwrite?");
    EXPECT_EQ(r[0].message.caption, "Question");
    EXPECT_EQ(r[0].message.buttons, unsigned(mbYesNo));
    EXPECT_TRUE(r[0].scripted);
    EXPECT_EQ(r[1].kind, ScriptedPrompt::Kind::OpenFile);
    EXPECT_EQ(r[1].file.filter, "Touchstone (*.s2p)|*.s2p");
    EXPECT_EQ(r[1].answer, mrOk);
    EXPECT_EQ(r[2].kind, ScriptedPrompt::Kind::SaveFile);
    EXPECT_EQ(r[2].answer, mrCancel);
    // An empty file name is a planned cancel, so it counts as scripted although its answer equals
    // that of a dialog nobody prepared.
    EXPECT_TRUE(r[2].scripted);
    EXPECT_FALSE(r[3].scripted);
    EXPECT_EQ(r[4].kind, ScriptedPrompt::Kind::ChooseFolder);
    EXPECT_EQ(r[4].file.initialDir, "/tmp");
    EXPECT_EQ(r[5].message.text, "Done");
    EXPECT_EQ(r[5].answer, mrOk);
    // The second box, the folder dialog and ShowMessage() came after the queue had run out.
    EXPECT_EQ(script.unanswered(), 3);
    EXPECT_EQ(script.pendingAnswers(), 0u);
}

TEST(Prompt, ScopedPromptPutsThePreviousOneBack) {
    Prompt* outer = &prompt();
    {
        ScriptedPrompt inner;
        ScopedPrompt use(inner);
        EXPECT_EQ(&prompt(), &inner);
    }
    EXPECT_EQ(&prompt(), outer);
}

TEST(Prompt, UnattendedRunsNeverWait) {
    // Taking the installed prompt away leads to the real dialogs, which would wait for a user; the
    // environment variable is what makes them answer at once, as Escape would.
    Prompt* previous = SetPrompt(nullptr);
    setenv("ZELK_UNATTENDED", "1", 1);
    EXPECT_EQ(MessageBox("Go on?", "Question", mbYesNo), mrNo);
    std::string name = "kept";
    EXPECT_FALSE(prompt().openFile({}, name));
    EXPECT_EQ(name, "kept");
    unsetenv("ZELK_UNATTENDED");
    EXPECT_EQ(&prompt(), &DialogPrompt());
    // Later tests in the same process rely on the prompt that was installed before.
    SetPrompt(previous);
}

// The window-system prompt: a box is answered by pressing one of its buttons from the event
// loop that the box itself runs.
void PressWhenShown(std::function<void(QMessageBox&)> press) {
    // Has to be called before the box is opened, because message() does not return until the box
    // has been answered.
    testenv::WhenShown<QMessageBox>(std::move(press));
}

TEST(Prompt, DialogPromptMapsButtonsToModalResults) {
    QMessageBox* seen = nullptr;
    QString text;
    PressWhenShown([&](QMessageBox& box) {
        // Kept to prove that the handler ran; the pointer is compared with null and not followed,
        // since the box may be gone by then.
        seen = &box;
        text = box.text();
        box.button(QMessageBox::No)->click();
    });
    EXPECT_EQ(
        DialogPrompt().message({"line 1\rline 2", "Caption", mbYesNoCancel, PromptIcon::Question}),
        mrNo);
    ASSERT_NE(seen, nullptr);
    // The program's texts may break lines with "\r", which has to reach the box as "\n".
    EXPECT_EQ(text, QStringLiteral("line 1\nline 2"));

    PressWhenShown([](QMessageBox& box) { box.reject(); }); // Escape or the close box
    EXPECT_EQ(DialogPrompt().message({"Go on?", "", mbOKCancel, PromptIcon::None}), mrCancel);

    PressWhenShown([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    EXPECT_EQ(DialogPrompt().message({"Saved.", "Info", mbOK, PromptIcon::Information}), mrOk);
}

} // namespace
