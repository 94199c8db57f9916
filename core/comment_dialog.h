#pragma once
// The "Enter Comment" dialog (TFmCom) that the file exports, the calibration files and the
// prints show before they ask for a file: the comment they write.

#include <QDialog>

#include <string>

class QHideEvent;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace core {

// The comment of the last comment dialog; callers preset it.
struct CommentState {
    std::string Comment;
};

CommentState& commentState();

class TFmCom : public QDialog {
    Q_OBJECT
public:
    explicit TFmCom(QWidget* parent = nullptr);

    // Shows the dialog modally (through the prompt in use) and returns its modal result:
    // "&OK" (or Enter) OK with Comment := the edit's text; "&No Comment" OK with Comment
    // emptied; "&Abort" Abort; Escape or the close box Cancel. Comment stays unless OK.
    int ShowModal();

    // Window events and handlers.
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    void BOKClick();
    void BCancelClick();
    void Button1Click();

    QLineEdit* Edit1 = nullptr;
    QPushButton* BCancel = nullptr; // "&No Comment"
    QPushButton* BOK = nullptr;     // "&OK"
    QPushButton* Button1 = nullptr; // "&Abort"

public slots:
    // Escape and the close box.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
};

TFmCom* FmCom();
void CreateFmCom();
void DestroyFmCom();

// Shows the comment dialog with `comment` (which becomes Comment) and returns its modal
// result; on OK comment := Comment. Without the dialog (not created) the answer is Cancel.
int ExecuteCommentDialog(std::string& comment);

} // namespace core
