/*
 * Sends each message, file dialog and modal window to the prompt in use, and implements the prompt
 * that answers from queues. prompt() decides anew on each call, so a change through SetPrompt
 * takes effect with the next request. ScriptedPrompt keeps separate first-in, first-out queues for
 * boxes, for file and folder dialogs, and for windows; a request takes the front entry of its
 * queue, if there is one, and appends a record.
 */
#include "core/prompt.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdlib>

namespace core {

namespace {
// Not owned: whoever sets a prompt must replace it here before destroying it.
Prompt* g_current = nullptr;
}

// For example mbYesNo has no Cancel bit but has the No bit, so it gives mrNo (7); mbOK alone falls
// through to mrOk.
ModalResult EscapeResult(unsigned buttons) {
    if (buttons & mbCancel) return mrCancel;
    if (buttons & mbNo) return mrNo;
    if (buttons & mbAbort) return mrAbort;
    return mrOk;
}

Prompt& prompt() {
    if (g_current) return *g_current;
    if (const char* v = std::getenv("ZELK_UNATTENDED"); v && *v) {
        // One instance serves all unattended calls, so its records add up over the run.
        static ScriptedPrompt unattended;
        return unattended;
    }
    return DialogPrompt();
}

Prompt* SetPrompt(Prompt* p) {
    Prompt* previous = g_current;
    g_current = p;
    return previous;
}

int MessageBox(const std::string& text, const std::string& caption, unsigned buttons,
               PromptIcon icon) {
    return prompt().message({text, caption, buttons, icon});
}

void ShowMessage(const std::string& text) {
    prompt().message({text, "", mbOK, PromptIcon::None});
}

int ShowModalForm(QDialog& form) {
    // Tested before the prompt is called, because showModal resets the form's result, which the
    // first caller still waits for.
    if (form.isVisible()) return mrCancel;
    return prompt().showModal(form);
}

void ScriptedPrompt::queueAnswer(int modalResult) {
    answers_.push_back(modalResult);
}

void ScriptedPrompt::queueFile(const std::string& name, int filterIndex) {
    files_.emplace_back(name, filterIndex);
}

void ScriptedPrompt::queueForm(FormAction action) {
    forms_.push_back(std::move(action));
}

// The names and texts are captured by value because the action runs later. Names not found are
// skipped; if the button is missing, the window stays open and showModal closes it.
void ScriptedPrompt::queueFormClick(const std::string& button,
                                    std::vector<std::pair<std::string, std::string>> edits) {
    queueForm([button, edits = std::move(edits)](QDialog& form) {
        for (const auto& [name, text] : edits)
            if (auto* e = form.findChild<QLineEdit*>(QString::fromStdString(name)))
                e->setText(QString::fromStdString(text));
        if (auto* b = form.findChild<QAbstractButton*>(QString::fromStdString(button))) b->click();
    });
}

int ScriptedPrompt::message(const MessageRequest& request) {
    Record r;
    r.kind = Kind::Message;
    r.message = request;
    if (!answers_.empty()) {
        // The queued answer is returned as it is, without a check against the buttons offered.
        r.answer = answers_.front();
        answers_.erase(answers_.begin());
        r.scripted = true;
    } else {
        r.answer = EscapeResult(request.buttons);
    }
    records_.push_back(r);
    return r.answer;
}

bool ScriptedPrompt::nextFile(Kind kind, const FileRequest& request, std::string& out) {
    Record r;
    r.kind = kind;
    r.file = request;
    bool chosen = false;
    if (!files_.empty()) {
        r.scripted = true;
        // An empty name uses up its entry and counts as scripted, but leaves out and the chosen
        // filter untouched.
        if (!files_.front().first.empty()) {
            out = files_.front().first;
            chosen = true;
            // A queued index of 2 reports 2; a queued 0 with filter 3 preselected reports 3; with
            // both 0 it reports 1.
            if (request.chosenFilter)
                *request.chosenFilter = files_.front().second > 0
                                            ? files_.front().second
                                            : std::max(1, request.filterIndex);
        }
        files_.erase(files_.begin());
    }
    r.answer = chosen ? mrOk : mrCancel;
    records_.push_back(r);
    return chosen;
}

bool ScriptedPrompt::openFile(const FileRequest& request, std::string& fileName) {
    return nextFile(Kind::OpenFile, request, fileName);
}

bool ScriptedPrompt::saveFile(const FileRequest& request, std::string& fileName) {
    return nextFile(Kind::SaveFile, request, fileName);
}

bool ScriptedPrompt::chooseFolder(const std::string& title, const std::string& start,
                                  bool newFolderButton, std::string& folder) {
    FileRequest request;
    request.title = title;
    request.initialDir = start;
    const bool chosen = nextFile(Kind::ChooseFolder, request, folder);
    // nextFile has just appended this request's record, even on cancel, so back() is the right
    // one.
    records_.back().newFolderButton = newFolderButton;
    return chosen;
}

int ScriptedPrompt::showModal(QDialog& form) {
    Record r;
    r.kind = Kind::Form;
    r.form = form.objectName().toStdString();
    form.setResult(mrNone);
    form.show();
    if (!forms_.empty()) {
        // Taken off the queue before it runs, so that a window opened from within the action gets
        // the next entry. The records of such nested requests come before this one.
        const FormAction action = std::move(forms_.front());
        forms_.erase(forms_.begin());
        r.scripted = true;
        if (action) action(form);
    }
    if (form.isVisible()) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &escape);
    }
    // The form may ignore the Escape key, so reject() and then hide() follow, each only while it
    // is still visible. A result left at mrNone becomes mrCancel.
    if (form.isVisible()) form.reject();
    if (form.isVisible()) form.hide();
    r.answer = form.result() != mrNone ? form.result() : mrCancel;
    records_.push_back(r);
    return r.answer;
}

int ScriptedPrompt::unanswered() const {
    int n = 0;
    for (const Record& r : records_)
        if (!r.scripted) ++n;
    return n;
}

void ScriptedPrompt::clear() {
    answers_.clear();
    files_.clear();
    records_.clear();
}

} // namespace core
