/*
 * Asks for one line of comment text and reports how the user answered. The text travels through
 * the shared CommentState: ExecuteCommentDialog puts the caller's text there, showing the dialog
 * copies it into the edit, and the OK and No Comment buttons write the result back before the
 * dialog ends. CreateFmCom has to run first, since without a dialog every request is answered with
 * Cancel.
 */
#include "core/comment_dialog.h"

#include "core/dialogs.h"
#include "core/form_controls.h"
#include "core/main_window_state.h"
#include "core/prompt.h"
#include "core/screen_utils.h"
#include "core/window_positions.h"

#include <QHideEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace core {

namespace {

constexpr const char* kPositionTag = "FCOM";

} // namespace

CommentState& commentState() {
    static CommentState s;
    return s;
}

TFmCom* FmCom() {
    return dialogs().FmCom;
}

void CreateFmCom() {
    if (dialogs().FmCom) return;
    dialogs().FmCom = new TFmCom();
    dialogs().FmCom->FormCreate();
}

// Clearing the pointer lets FmCom report that the dialog is gone and lets CreateFmCom build a new
// one later.
void DestroyFmCom() {
    delete dialogs().FmCom;
    dialogs().FmCom = nullptr;
}

int ExecuteCommentDialog(std::string& comment) {
    TFmCom* f = FmCom();
    // Without the dialog, or while it is open for another caller, nothing goes on.
    if (!f || f->isVisible()) return mrCancel;
    commentState().Comment = comment;
    const int result = f->ShowModal();
    // Abort and Cancel leave the caller's text alone; "&No Comment" arrives here as OK with an
    // empty text, so it empties it.
    if (result == mrOk) comment = commentState().Comment;
    return result;
}

TFmCom::TFmCom(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FmCom"));
    setWindowTitle(QStringLiteral("Enter Comment"));
    // No minimize and maximize boxes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    resize(400, 80);

    Edit1 = Make<QLineEdit>(this, "Edit1", 8, 8, 384, 24);
    BCancel = Make<QPushButton>(this, "BCancel", 8, 44, 120, 28);
    BCancel->setText(QStringLiteral("&No Comment"));
    BOK = Make<QPushButton>(this, "BOK", 140, 44, 120, 28);
    BOK->setText(QStringLiteral("&OK"));
    Button1 = Make<QPushButton>(this, "Button1", 272, 44, 120, 28);
    Button1->setText(QStringLiteral("&Abort"));
    // Enter anywhere in the dialog is "&OK".
    for (QPushButton* b : {BCancel, BOK, Button1})
        b->setAutoDefault(false);
    BOK->setDefault(true);

    connect(BOK, &QPushButton::clicked, this, [this] { BOKClick(); });
    connect(BCancel, &QPushButton::clicked, this, [this] { BCancelClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

int TFmCom::ShowModal() {
    return ShowModalForm(*this);
}

void TFmCom::FormCreate() {
    const WindowPosition& p = windowPositions()[kPositionTag];
    move(p.Left, p.Top);
    // An entry without a stored size keeps the 400 by 80 set in the constructor.
    if (p.Width > 0 && p.Height > 0) resize(p.Width, p.Height);
    Edit1->setText(QString::fromStdString(commentState().Comment));
}

void TFmCom::FormShow() {
    EnsureFormOnScreen(this);
}

void TFmCom::FormActivate() {
    Edit1->setText(QString::fromStdString(commentState().Comment));
    Edit1->setFocus();
}

// Runs from hideEvent, so the position is stored whichever way the dialog was closed.
void TFmCom::FormClose() {
    WindowPosition& p = windowPositions()[kPositionTag];
    p.Left = x();
    p.Top = y();
    p.Width = width();
    p.Height = height();
    mainWindow().RedrawRequest = true;
}

void TFmCom::BOKClick() {
    commentState().Comment = Edit1->text().toStdString();
    done(mrOk);
}

void TFmCom::BCancelClick() {
    commentState().Comment.clear();
    done(mrOk);
}

void TFmCom::Button1Click() {
    done(mrAbort);
}

void TFmCom::reject() {
    done(mrCancel);
}

void TFmCom::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored; reloading the edit then would discard what the user has typed.
    if (e->spontaneous()) return;
    FormShow();
    FormActivate();
}

void TFmCom::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    if (!e->spontaneous()) FormClose();
}

} // namespace core
