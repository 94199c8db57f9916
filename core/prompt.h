#pragma once
// Messages to the user: message boxes, questions, file dialogs and the program's own modal
// windows all go through the one prompt in use, so that tests (and unattended runs) can answer
// them without a screen.
//
// The answers are the class library's modal results: OK 1, Cancel 2, Abort 3, Retry 4,
// Ignore 5, Yes 6, No 7. A box closed with Escape or its close box answers Cancel when it
// has a Cancel button, else No, else Abort, else OK.

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QDialog;

namespace core {

enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// Buttons of a message box, combined with '|'. They appear in this order.
enum PromptButtons : unsigned {
    mbOK = 1u << 0,
    mbYes = 1u << 1,
    mbNo = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbOKCancel = mbOK | mbCancel,
    mbYesNo = mbYes | mbNo,
    mbYesNoCancel = mbYes | mbNo | mbCancel,
};

enum class PromptIcon { None, Information, Warning, Error, Question };

// What a message box shows. Lines of text may be separated by CR, LF or CR LF.
struct MessageRequest {
    std::string text;
    std::string caption; // empty: the program's title
    unsigned buttons = mbOK;
    PromptIcon icon = PromptIcon::None;
};

// What a file dialog shows. filter is the class library's form: pairs of a description and
// its masks separated by '|' ("Touchstone files (*.s2p)|*.s2p|All files|*.*").
struct FileRequest {
    std::string title;
    std::string filter;
    std::string defaultExt;        // appended (with '.') to a chosen name that has no extension
    std::string initialDir;        // the folder the dialog starts in
    std::string fileName;          // the name it proposes
    bool mustExist = true;         // open dialogs
    bool confirmOverwrite = false; // save dialogs
    int filterIndex = 0;           // the filter preselected, counted from 1 (0: the first)
    int* chosenFilter = nullptr;   // when set, receives the filter chosen (counted from 1)
};

// The answer of a box closed with Escape or its close box.
ModalResult EscapeResult(unsigned buttons);

class Prompt {
public:
    virtual ~Prompt() = default;
    // Shows the box modally and returns the modal result of the pressed button.
    virtual int message(const MessageRequest& request) = 0;
    // Lets the user choose a file; True with fileName set, False when cancelled.
    virtual bool openFile(const FileRequest& request, std::string& fileName) = 0;
    virtual bool saveFile(const FileRequest& request, std::string& fileName) = 0;
    // Lets the user choose a folder, starting in start (empty: the dialog's default place);
    // True with folder set, False when cancelled. Without newFolderButton the dialog offers
    // no way to make a new folder.
    virtual bool chooseFolder(const std::string& title, const std::string& start,
                              bool newFolderButton, std::string& folder) = 0;
    // Shows one of the program's modal windows (the value input, the comment dialog) and
    // returns the modal result it was closed with; a window closed without one answers Cancel.
    virtual int showModal(QDialog& form) = 0;
};

// The prompt in use: the one set last, else the dialogs of the program's window system. With
// the environment variable ZELK_UNATTENDED set (not empty), runs without a user (tests of the
// whole program) answer every box as if it was closed and cancel every file dialog.
Prompt& prompt();

// Makes p the prompt in use (nullptr: back to the dialogs). Returns the one set before
// (nullptr when the dialogs were in use). p stays owned by the caller.
Prompt* SetPrompt(Prompt* p);

// The dialogs of the window system (defined with the forms).
Prompt& DialogPrompt();

// Shortcuts.
int MessageBox(const std::string& text, const std::string& caption, unsigned buttons,
               PromptIcon icon = PromptIcon::None);
void ShowMessage(const std::string& text);
// Shows a modal window through the prompt in use; a window that is open already (a second
// caller while the first waits for it) gets Cancel and stays as it is.
int ShowModalForm(QDialog& form);

// A prompt that answers from queued answers and records every request; for tests and for
// unattended runs. It never waits: with no answer queued a box answers as if closed with
// Escape and a file dialog as cancelled. A modal window is shown (not modally), handed to
// the next queued form action, which works it through its controls' names; when the window
// is still open after that, or no action was queued, it gets the Escape key as from the user
// and is then closed.
class ScriptedPrompt : public Prompt {
public:
    enum class Kind { Message, OpenFile, SaveFile, ChooseFolder, Form };
    struct Record {
        Kind kind = Kind::Message;
        MessageRequest message;      // Kind::Message
        FileRequest file;            // the dialogs (title in file.title, start in initialDir)
        bool newFolderButton = true; // Kind::ChooseFolder
        std::string form;            // Kind::Form: the window's object name
        int answer = mrNone;         // the modal result given (dialogs: mrOk or mrCancel)
        bool scripted = false;       // the answer came from the queue
    };
    using FormAction = std::function<void(QDialog&)>;

    // Queues the answer of the next message box.
    void queueAnswer(int modalResult);
    // Queues the outcome of the next file or folder dialog; an empty name cancels it. A
    // filter index above 0 is the filter chosen, else the one preselected stays.
    void queueFile(const std::string& name, int filterIndex = 0);
    // Queues what is done with the next modal window while it is shown.
    void queueForm(FormAction action);
    // Queues a click on the button of that object name in the next modal window, after the
    // line edits of the given names got their texts ({{"Edit1", "DUT 7"}}).
    void queueFormClick(const std::string& button,
                        std::vector<std::pair<std::string, std::string>> edits = {});

    int message(const MessageRequest& request) override;
    bool openFile(const FileRequest& request, std::string& fileName) override;
    bool saveFile(const FileRequest& request, std::string& fileName) override;
    bool chooseFolder(const std::string& title, const std::string& start, bool newFolderButton,
                      std::string& folder) override;
    int showModal(QDialog& form) override;

    const std::vector<Record>& records() const { return records_; }
    // Requests answered without a queued answer.
    int unanswered() const;
    size_t pendingAnswers() const { return answers_.size() + files_.size() + forms_.size(); }
    void clear();

private:
    bool nextFile(Kind kind, const FileRequest& request, std::string& out);

    std::vector<int> answers_;
    std::vector<std::pair<std::string, int>> files_;
    std::vector<FormAction> forms_;
    std::vector<Record> records_;
};

// Sets a prompt for the lifetime of a scope and puts the previous one back.
class ScopedPrompt {
public:
    explicit ScopedPrompt(Prompt& p) : previous_(SetPrompt(&p)) {}
    ~ScopedPrompt() { SetPrompt(previous_); }
    ScopedPrompt(const ScopedPrompt&) = delete;
    ScopedPrompt& operator=(const ScopedPrompt&) = delete;

private:
    Prompt* previous_;
};

} // namespace core
