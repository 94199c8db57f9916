#pragma once
// "Paths.ini": the folder, with a file mask, that each kind of file dialog starts from.

#include <string>

namespace core {

// Each field is a folder followed by a file mask, e.g. the program folder and "*.s1p".
struct TPaths {
    std::string StateDir;
    std::string S1PDir;
    std::string S2PDir;
    std::string S3PDir;
    std::string BMPDir;
    std::string DatDir;
    std::string FreqDir;
    std::string DLLDir;
    std::string ModelDir;
};

// The dialog start folders of the program (written by the file dialogs and LoadPaths).
TPaths& paths();

// The defaults: the program folder followed by each dialog's mask.
TPaths DefaultPaths();

// Sets the defaults, then reads "Paths.ini" from the program folder (a missing key keeps its
// default; a missing file keeps them all).
void LoadPaths();

// Writes "Paths.ini" in the program folder. Throws core::SettingsWriteError when it cannot be
// written.
void SavePaths();

} // namespace core
