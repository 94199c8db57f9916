#include "core/comment_dialog.h"

#include "core/prompt.h"

namespace core {

int ExecuteCommentDialog(std::string& comment) {
    // pending: the comment dialog TFmCom; until it exists every export goes on as if
    // "No Comment" had been chosen.
    comment.clear();
    return mrOk;
}

} // namespace core
