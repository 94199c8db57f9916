/*
 * Passes the request on to the prompt in use and fills Dir only on success, emptying it in any
 * other case.
 */
#include "core/browse_for_folder.h"

#include "core/file_utils.h"
#include "core/prompt.h"

namespace core {

void BrowseForFolder(const std::string& Title, const std::string& InitialDir, bool NewFolderButton,
                     std::string& Dir) {
    std::string chosen;
    if (prompt().chooseFolder(Title, SlashPath(InitialDir), NewFolderButton, chosen))
        Dir = chosen;
    else
        Dir.clear();
}

} // namespace core
