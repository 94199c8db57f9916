/*
 * Splits paths, matches file masks, lists folders, and wraps zip, file-time, bitmap and
 * text-append work. The path functions rest on NameStart and ExtensionDot, so both separators are
 * accepted and a dot in a folder name is not taken for an extension. Listing runs through
 * FindEntries, which splits the mask, scans one folder and filters by kind and then by
 * MatchesFileMask. ZipFolder builds on that listing. Nothing is kept between calls, and failures
 * come back as false, an empty result or zeros.
 */
#include "core/file_utils.h"

#include "platform/zip_archive.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace core {

namespace {

// Only A to Z change, whatever the locale, so bytes of multi-byte characters pass through
// untouched.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Position just after the last folder separator (0 when there is none).
size_t NameStart(std::string_view path) {
    // Scanning from the end finds the last separator; "a/b" gives 2, and "a/" gives 2 as well,
    // which leaves an empty name.
    for (size_t i = path.size(); i > 0; --i)
        if (IsPathSeparator(path[i - 1])) return i;
    return 0;
}

// Position of the extension's '.' within path, npos when the file name has none.
size_t ExtensionDot(std::string_view path) {
    const size_t dot = path.rfind('.');
    // A dot before the name belongs to a folder: in "run.1/data" the dot is at 3 but the name
    // starts at 6, so there is no extension.
    if (dot == std::string_view::npos || dot < NameStart(path)) return std::string_view::npos;
    return dot;
}

// Matches without recursion by remembering only the latest '*'. For name "aab" and mask "*ab", the
// star first takes nothing, 'a' matches, then 'b' fails against 'a'; the star is widened to one
// character and "ab" fits the rest.
bool GlobMatch(std::string_view name, std::string_view mask) {
    size_t n = 0, m = 0;
    size_t starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() &&
            (mask[m] == '?' || (mask[m] != '*' && AsciiLower(mask[m]) == AsciiLower(name[n])))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            // The star starts out matching nothing; starM and starN record where to resume if that
            // proves too short.
            starM = m++;
            starN = n;
        } else if (starM != std::string_view::npos) {
            // Mismatch after a star: let it swallow one more character and retry the mask behind
            // it. Earlier stars need no retry, since the latest one can absorb whatever they
            // would.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars, which may match nothing, can remain in the mask.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

bool CaseInsensitiveLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = AsciiLower(a[i]), y = AsciiLower(b[i]);
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    // Names differing only in case still get a fixed order, so the result of a sort does not
    // depend on the order the folder was read in.
    return a < b;
}

// The names of the entries of the mask's folder that match its name part and its attributes.
std::vector<std::string> FindEntries(std::string_view mask, int attr, std::string& folder) {
    const size_t start = NameStart(mask);
    // The folder keeps its trailing '/', so callers can put it straight in front of a name. It is
    // empty for a bare mask, which searches the current folder yet yields names without "./".
    folder = SlashPath(mask.substr(0, start));
    const std::string_view nameMask = mask.substr(start);
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder),
                              fs::directory_options::skip_permission_denied, ec);
    // A folder that is missing or cannot be opened counts as one without matches.
    if (ec) return names;
    for (const fs::directory_entry& e : it) {
        const std::string name = e.path().filename().string();
        if (!name.empty() && name[0] == '.' && !(attr & faHidden)) continue;
        std::error_code kindEc;
        // The kind test follows symbolic links, so a link to a file is listed as a file and a link
        // to a folder needs faDirectory.
        if (e.is_directory(kindEc)) {
            if (!(attr & faDirectory)) continue;
        } else if (!e.is_regular_file(kindEc)) {
            continue; // devices, sockets, broken links
        }
        if (MatchesFileMask(name, nameMask)) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), CaseInsensitiveLess);
    return names;
}

} // namespace

bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string SlashPath(std::string_view path) {
    std::string r(path);
    std::replace(r.begin(), r.end(), '\\', '/');
    return r;
}

std::string FileNameOnly(std::string_view path) {
    return std::string(path.substr(NameStart(path)));
}

std::string FileNameLower(std::string_view path) {
    std::string r = FileNameOnly(path);
    for (char& c : r)
        c = AsciiLower(c);
    return r;
}

std::string BaseFileName(std::string_view path) {
    const std::string name = FileNameOnly(path);
    const size_t dot = name.rfind('.');
    // Only the last dot counts: "a.b.txt" gives "a.b", and ".txt" gives an empty string.
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ReplaceExt(std::string_view fileName, std::string_view ext) {
    const size_t dot = ExtensionDot(fileName);
    // With no extension dot is npos, and substr then keeps the whole name. ext comes without its
    // dot: "run.dat" with "txt" gives "run.txt".
    std::string r = SlashPath(fileName.substr(0, dot));
    r += '.';
    r += ext;
    return r;
}

std::string MakeFileMask(std::string_view fileName) {
    const size_t start = NameStart(fileName);
    const size_t dot = ExtensionDot(fileName);
    std::string r = SlashPath(fileName.substr(0, start));
    r += '*';
    if (dot != std::string_view::npos) r += fileName.substr(dot);
    return r;
}

// The plain match is tried first. "readme" fails against "read*.*" for want of a dot, then matches
// the shortened mask "read*".
bool MatchesFileMask(std::string_view name, std::string_view mask) {
    if (GlobMatch(name, mask)) return true;
    // "name.*" also finds "name" without an extension, so "*.*" finds every file.
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return GlobMatch(name, mask.substr(0, mask.size() - 2));
    return false;
}

void ListFiles(std::string_view dir, std::string_view mask, std::vector<std::string>& list) {
    std::string folder;
    // The two parts are simply joined, so dir must end in a separator; "data" with "*.txt" would
    // search the current folder for "data*.txt".
    const std::string pattern = std::string(dir) + std::string(mask);
    for (std::string& name : FindEntries(pattern, faFilesOnly, folder))
        list.push_back(std::move(name));
}

void AddFilesToList(std::string_view mask, int attr, std::vector<std::string>& list) {
    std::string folder;
    for (const std::string& name : FindEntries(mask, attr, folder))
        list.push_back(folder + name);
}

bool ZipFolder(const std::string& zipName, const std::string& folder, std::string& error) {
    std::string dir = SlashPath(folder);
    // Without the slash the folder's own name would become part of the file mask. An empty folder
    // stays empty and means the current one.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::vector<std::string> files;
    AddFilesToList(dir + "*.*", faFilesOnly, files);
    std::error_code ec;
    // Both sides are made absolute and canonical, so the archive is recognised even when the two
    // names spell its path differently. The weak form also accepts an archive that does not exist
    // yet.
    const fs::path archive = fs::weakly_canonical(fs::absolute(SlashPath(zipName), ec), ec);
    std::vector<platform::ZipEntrySource> sources;
    for (const std::string& f : files) {
        std::error_code fec;
        if (!ec && fs::weakly_canonical(fs::absolute(f, fec), fec) == archive) continue;
        // Entries carry the bare file name, so the archive holds no folder paths.
        sources.push_back({FileNameOnly(f), f});
    }
    return platform::WriteZipArchive(SlashPath(zipName), sources, error);
}

bool ZipFolder(const std::string& zipName, const std::string& folder) {
    std::string error;
    return ZipFolder(zipName, folder, error);
}

bool UnzipFile(const std::string& zipName, const std::string& folder, std::string& error) {
    return platform::ExtractZipArchive(SlashPath(zipName), SlashPath(folder), error);
}

bool UnzipFile(const std::string& zipName, const std::string& folder) {
    std::string error;
    return UnzipFile(zipName, folder, error);
}

double UnixTimeToDateTime(long long seconds, long nanoseconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return 0.0;
    // Adding the zone offset in force at that moment, daylight saving included, turns UTC seconds
    // into local ones.
    const long long local = seconds + tm.tm_gmtoff;
    const long long ms = nanoseconds / 1'000'000;
    // Whole days and the day's milliseconds are split first, so the fraction stays exact.
    long long days = local / 86400;
    long long rest = local % 86400;
    // Division truncates toward zero, so times before 1970 need a borrow: local -1 gives day 0 and
    // rest -1, corrected to day -1 and rest 86399.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // 25569 is the day number of 1 January 1970; local second 90000 gives day 1 and rest 3600,
    // about 25570.0417.
    return 25569.0 + static_cast<double>(days) +
           static_cast<double>(rest * 1000 + ms) / 86'400'000.0;
}

bool GetFileTimes(const std::string& fileName, double& created, double& modified,
                  double& accessed) {
    created = modified = accessed = 0.0;
    const std::string name = SlashPath(fileName);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct statx st {};
    // The empty path with AT_EMPTY_PATH queries the opened descriptor itself, so the times belong
    // to the very file that was opened.
    const int rc = ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME | STATX_ATIME, &st);
    ::close(fd);
    if (rc != 0) return false;
    if (S_ISDIR(st.stx_mode)) return false;
    // The mask tells which times the file system really supplied; the others keep their zero.
    if (st.stx_mask & STATX_BTIME)
        created = UnixTimeToDateTime(st.stx_btime.tv_sec, st.stx_btime.tv_nsec);
    if (st.stx_mask & STATX_MTIME)
        modified = UnixTimeToDateTime(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    if (st.stx_mask & STATX_ATIME)
        accessed = UnixTimeToDateTime(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
    return true;
}

bool ReadBMPSize(const std::string& fileName, int& width, int& height, std::string& error) {
    std::ifstream in(SlashPath(fileName), std::ios::binary);
    if (!in) {
        error = "Cannot open file " + fileName;
        return false;
    }
    unsigned char header[54];
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (in.gcount() != static_cast<std::streamsize>(sizeof header)) {
        error = "Read beyond end of file " + fileName;
        return false;
    }
    // Assembled byte by byte, so the host's byte order does not matter: 80 02 00 00 (hex) gives
    // 640. The casts to unsigned keep the top byte's shift out of the sign bit.
    auto le32 = [&](size_t at) {
        const uint32_t u = static_cast<uint32_t>(header[at]) |
                           static_cast<uint32_t>(header[at + 1]) << 8 |
                           static_cast<uint32_t>(header[at + 2]) << 16 |
                           static_cast<uint32_t>(header[at + 3]) << 24;
        return static_cast<int32_t>(u);
    };
    // The information header follows the 14-byte file header, with width 4 and height 8 bytes into
    // it. A negative height, used for top-down bitmaps, is passed on with its sign.
    width = le32(14 + 4);
    height = le32(14 + 8);
    error.clear();
    return true;
}

void AppendLineToFile(const std::string& fileName, const std::string& line) {
    // Binary mode writes the CR LF below exactly as given.
    std::FILE* f = std::fopen(fileName.c_str(), "ab");
    if (!f) return;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fwrite("\r\n", 1, 2, f);
    std::fclose(f);
}

} // namespace core
