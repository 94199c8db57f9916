#include "core/prompt.h"

namespace core {

namespace {
Prompt* g_current = nullptr;
}

ModalResult EscapeResult(unsigned buttons) {
    if (buttons & mbCancel) return mrCancel;
    if (buttons & mbNo) return mrNo;
    if (buttons & mbAbort) return mrAbort;
    return mrOk;
}

Prompt& prompt() {
    return g_current ? *g_current : DialogPrompt();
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

void ScriptedPrompt::queueAnswer(int modalResult) {
    answers_.push_back(modalResult);
}

void ScriptedPrompt::queueFile(const std::string& name) {
    files_.push_back(name);
}

int ScriptedPrompt::message(const MessageRequest& request) {
    Record r;
    r.kind = Kind::Message;
    r.message = request;
    if (!answers_.empty()) {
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
        if (!files_.front().empty()) {
            out = files_.front();
            chosen = true;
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
                                  std::string& folder) {
    FileRequest request;
    request.title = title;
    request.initialDir = start;
    return nextFile(Kind::ChooseFolder, request, folder);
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
