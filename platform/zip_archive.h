#pragma once
// Zip archives, backed by libzip: packing a list of files into a new archive and unpacking
// an archive into a folder. The unpacker refuses archives whose entries would land outside
// the target folder.

#include <string>
#include <vector>

namespace platform {

struct ZipEntrySource {
    std::string entryName; // name inside the archive ('/' separates folders)
    std::string path;      // file on disk whose content is stored
};

// Writes a new archive zipName holding the given files (an existing archive is replaced, and
// only once the new one is complete). An empty list gives an empty archive.
// False with a reason in error when any file cannot be read or the archive not written.
bool WriteZipArchive(const std::string& zipName, const std::vector<ZipEntrySource>& files,
                     std::string& error);

// True when an entry name stays inside the folder it is unpacked to: relative, no ".."
// component, no drive letter. '\' counts as a folder separator.
bool IsSafeZipEntryName(const std::string& entryName);

// Unpacks zipName into folder (created when missing), replacing files of the same name.
// Every entry is checked first; an archive with an unsafe entry is refused as a whole and
// nothing is written. Each file is written to a temporary name and renamed when complete.
// False with a reason in error on any failure.
bool ExtractZipArchive(const std::string& zipName, const std::string& folder, std::string& error);

} // namespace platform
