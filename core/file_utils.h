#pragma once
// Small file helpers shared by the whole program: file-name splitting, file masks and listing,
// zip and unzip, file times, bitmap sizes and appending a line.
//
// Paths accept '/' and '\' as folder separators (files from Windows installations carry
// backslashes); paths built here are written with '/'. File masks keep their Windows meaning:
// '*' matches any run of characters, '?' one character, names compare without regard to
// case, and "*.*" (any mask ending in ".*") also matches names without an extension.

#include <string>
#include <string_view>
#include <vector>

namespace core {

// File attribute bits of the directory search.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
// Every file, no folders: read-only, hidden, system, volume label, archive.
inline constexpr int faFilesOnly = 47;

bool IsPathSeparator(char c);

// path with every '\' turned into '/'.
std::string SlashPath(std::string_view path);

// The characters after the last folder separator; the whole path when it has none.
std::string FileNameOnly(std::string_view path);

// FileNameOnly in lower case.
std::string FileNameLower(std::string_view path);

// FileNameOnly without its extension (the part from the name's last '.').
std::string BaseFileName(std::string_view path);

// The file name with its extension replaced by ext, or with "." + ext appended when the name
// has none. Only the file name is searched for the '.', never a folder.
std::string ReplaceExt(std::string_view fileName, std::string_view ext);

// The folder of fileName + "*" + its extension (with the dot): the mask for files of the
// same kind.
std::string MakeFileMask(std::string_view fileName);

// True when name matches the file mask (Windows meaning, case ignored).
bool MatchesFileMask(std::string_view name, std::string_view mask);

// Adds the name (without folder) of every file matching dir + mask; folders are left out.
void ListFiles(std::string_view dir, std::string_view mask, std::vector<std::string>& list);

// Adds the full name (folder of mask + name) of every entry matching mask whose kind the
// attribute bits admit: ordinary files always, hidden files (names starting with '.') with
// faHidden, folders with faDirectory. Names are added in case-insensitive name order; when
// nothing matches, list is left unchanged.
void AddFilesToList(std::string_view mask, int attr, std::vector<std::string>& list);

// Packs every file of folder (not its subfolders) into a new archive zipName. The archive
// itself is left out when it lies in folder. False with a reason in error on failure.
bool ZipFolder(const std::string& zipName, const std::string& folder, std::string& error);
bool ZipFolder(const std::string& zipName, const std::string& folder);

// Unpacks zipName into folder. True when the extraction reports no error; an archive with
// an entry that would land outside folder is refused whole.
bool UnzipFile(const std::string& zipName, const std::string& folder, std::string& error);
bool UnzipFile(const std::string& zipName, const std::string& folder);

// A local date-time value (days since 30 December 1899 with the day fraction, milliseconds
// included) of a time given in seconds and nanoseconds since 1970 (UTC).
double UnixTimeToDateTime(long long seconds, long nanoseconds);

// The creation, last-write and last-access times of the file as local date-time values.
// All three are 0 first; False when the file cannot be opened for reading; a time the file
// system does not keep (creation on some file systems) stays 0.
bool GetFileTimes(const std::string& fileName, double& created, double& modified, double& accessed);

// Reads width and height (signed 32-bit little-endian) from the information header of a
// Windows bitmap file. Nothing else is checked. False with a reason in error when the file
// cannot be opened or is shorter than its two headers.
bool ReadBMPSize(const std::string& fileName, int& width, int& height, std::string& error);

// Appends line and a line end (CR LF) to the text file, creating it when missing. An existing
// file is never truncated. Every input/output error is swallowed.
void AppendLineToFile(const std::string& fileName, const std::string& line);

} // namespace core
