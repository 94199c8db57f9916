#pragma once
// The decisions of the calibration and kit file browsers, apart from their windows: the files
// of a folder by mask, the texts of a row's name, extension and date, the byte-wise column
// order, and what a name typed into the name field does (open a file, complete the name, or
// become the new mask). Nothing here knows which kind of file is browsed.
//
// Folders end in '/'; typed paths may use '\' or '/'. Masks ignore letter case and "*.*"
// lists every file.

#include <string>
#include <string_view>
#include <vector>

namespace calibration {

// The names (no folder) of the files, not folders, of folder that match mask.
std::vector<std::string> BrowserFileNames(const std::string& folder, const std::string& mask);

// A row's caption: the name without its extension.
std::string BrowserCaption(std::string_view fileName);
// A row's extension: the extension without its dot, at most 3 characters.
std::string BrowserExtension(std::string_view fileName);
// The file's last modification time as local "dd.mm.yyyy hh:nn"; "-" when it cannot be read.
std::string BrowserDateText(const std::string& path);

// The order of rows sorted ascending by their texts, compared byte by byte (stable).
std::vector<size_t> ByteWiseOrder(const std::vector<std::string>& texts);

// folder with '/' separators and one trailing '/'.
std::string BrowserFolder(std::string_view folder);

// How a browser completes a typed name.
struct TypedNameRules {
    // Kit browser: the typed name's extension is replaced by this one (or it is appended).
    // Empty (calibration browser): a name without extension, or ending in '.', gets the mask's
    // extension and the list is refilled; a name with an extension opens or becomes the mask.
    std::string ForcedExtension;
    size_t MaskLength = 8; // a typed mask is cut to this many characters
};

enum class TypedNameStep {
    Nothing, // no file name part
    Refill,  // the name field shows Shown; the list is refilled with Mask
    Open,    // Path exists: the browser closes with OK and Path
};

struct TypedNameOutcome {
    TypedNameStep Step = TypedNameStep::Nothing;
    std::string Folder; // the current folder afterwards (a typed folder part that exists)
    std::string Shown;  // the name field's text afterwards (Refill and Open)
    std::string Mask;   // the mask afterwards
    std::string Path;   // Open: folder + name
};

// Enter in the name field (or "Open"): text as typed, the browser's folder and mask. A typed
// folder part that exists becomes the folder (a relative one lies in the current folder); one
// that does not exist is ignored.
TypedNameOutcome ConfirmTypedName(std::string_view text, const std::string& folder,
                                  const std::string& mask, const TypedNameRules& rules);

// The extension of a mask without its dot ("*.cal" gives "cal").
std::string MaskExtension(std::string_view mask);

// Deletes folder + name; False when it could not be removed.
bool DeleteBrowserFile(const std::string& folder, const std::string& name);

} // namespace calibration
