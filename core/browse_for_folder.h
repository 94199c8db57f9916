#pragma once
// The folder browser that the set-up, the tools and the file commands open to let the user
// pick a folder.

#include <string>

namespace core {

// Lets the user choose a folder (through the prompt in use). Title is shown with the
// dialog; InitialDir (either separator) is where it starts, the dialog's default place when
// empty; without NewFolderButton the dialog offers no way to make a new folder. Dir is the
// whole path of the chosen folder, or empty when the user cancelled.
void BrowseForFolder(const std::string& Title, const std::string& InitialDir, bool NewFolderButton,
                     std::string& Dir);

} // namespace core
