#pragma once
// The "Enter Comment" dialog (TFmCom) that the file exports show before they ask for a file.

#include <string>

namespace core {

// Shows `comment` for editing, modally. "OK" (or Enter) answers mrOk with comment := the
// edited text; "No Comment" answers mrOk with comment := empty text; "Abort" answers mrAbort
// and Escape mrCancel, both leaving comment unchanged.
int ExecuteCommentDialog(std::string& comment);

} // namespace core
