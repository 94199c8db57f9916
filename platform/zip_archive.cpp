/*
 * Packs files into a zip archive and unpacks one into a folder, using libzip. Unpacking makes two
 * passes: the first resolves and checks the entries and collects their targets, the second reads
 * each entry fully into memory and writes it through a temporary file. Names are turned to '/'
 * separators before they are judged or stored. Errors come back as a false result with a text in
 * error, and each exit path after a successful zip_open must release the archive handle.
 */
#include "platform/zip_archive.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

std::string ZipErrorText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    // The text belongs to e, so it is copied before zip_error_fini releases it.
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

std::string Slashed(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// True when path lies inside root (both absolute and in canonical form).
bool IsInside(const fs::path& root, const fs::path& path) {
    // Compares component by component rather than as text, so /a/bc does not count as inside /a/b.
    // A path equal to root passes; the caller tests for that case itself.
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue; // a trailing separator of root
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

// Writes data to a temporary file beside target, then renames it over target.
bool WriteFileAtomically(const fs::path& target, const std::string& data, std::string& error) {
    // mkstemp replaces the XXXXXX in place, so tmpl afterwards holds the real name. The temporary
    // file shares the target's folder because rename cannot cross file systems.
    std::string tmpl = target.string() + ".XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        error = "Cannot create " + target.string();
        return false;
    }
    size_t done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than asked, so the loop continues from done until everything
        // is out or a call fails.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The data is flushed to disk before the rename, so the target name does not come to stand for
    // content that was never stored.
    const bool ok = done == data.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (ok) {
        // mkstemp makes the file private; unpacked files are ordinary files.
        ::chmod(tmpl.c_str(), 0644);
        if (std::rename(tmpl.c_str(), target.c_str()) == 0) return true;
    }
    // Reached after a failed write or a failed rename; the target keeps its old content and only
    // the temporary file goes.
    std::remove(tmpl.c_str());
    error = "Cannot write " + target.string();
    return false;
}

// The end record of an archive without entries.
bool WriteEmptyArchive(const std::string& zipName, std::string& error) {
    static const char record[22] = {'P', 'K', 5, 6};
    // The length is passed explicitly because the record contains zero bytes, at which a plain C
    // string would end.
    return WriteFileAtomically(fs::path(zipName), std::string(record, sizeof record), error);
}

} // namespace

bool WriteZipArchive(const std::string& zipName, const std::vector<ZipEntrySource>& files,
                     std::string& error) {
    error.clear();
    if (files.empty()) return WriteEmptyArchive(zipName, error);
    int code = 0;
    zip_t* za = zip_open(zipName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) {
        error = "Cannot create " + zipName + ": " + ZipErrorText(code);
        return false;
    }
    for (const ZipEntrySource& f : files) {
        std::error_code ec;
        // libzip opens a source file only when it needs the content, so a missing file is caught
        // here, where the message can name it. The files must stay in place until zip_close has
        // read them.
        if (!fs::is_regular_file(f.path, ec)) {
            error = "Cannot read " + f.path;
            zip_discard(za);
            return false;
        }
        zip_source_t* src = zip_source_file(za, f.path.c_str(), 0, -1);
        if (!src) {
            error = "Cannot read " + f.path + ": " + zip_strerror(za);
            zip_discard(za);
            return false;
        }
        // A successful zip_file_add takes over src; only after a failure must it be freed here.
        // With ZIP_FL_OVERWRITE, a repeated entry name replaces the earlier entry.
        if (zip_file_add(za, Slashed(f.entryName).c_str(), src,
                         ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            error = "Cannot add " + f.entryName + ": " + zip_strerror(za);
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
    }
    // libzip writes the archive to a temporary file and renames it when complete.
    if (zip_close(za) != 0) {
        error = "Cannot write " + zipName + ": " + zip_strerror(za);
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(za);
        return false;
    }
    return true;
}

bool IsSafeZipEntryName(const std::string& entryName) {
    const std::string name = Slashed(entryName);
    if (name.empty() || name[0] == '/') return false;
    if (name.size() >= 2 && name[1] == ':') return false; // a drive letter
    size_t start = 0;
    // Checks whole components: "a/../b" fails at its second component, while "a..b" passes. The
    // bound includes name.size() so that the empty piece after a trailing '/' ends the loop
    // normally.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

bool ExtractZipArchive(const std::string& zipName, const std::string& folder, std::string& error) {
    error.clear();
    int code = 0;
    zip_t* za = zip_open(zipName.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) {
        error = "Cannot open " + zipName + ": " + ZipErrorText(code);
        return false;
    }
    // Carries the checked target from the first pass to the second, so names are not resolved
    // again.
    struct Entry {
        zip_uint64_t index;
        fs::path target;
        bool isFolder;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    fs::create_directories(Slashed(folder), ec);
    // Entry targets are compared with root in canonical form, so root itself must have its links
    // resolved too.
    const fs::path root = fs::weakly_canonical(fs::absolute(Slashed(folder), ec), ec);
    if (ec) {
        error = "Cannot create folder " + folder;
        zip_discard(za);
        return false;
    }

    // First every entry is checked, so that a bad archive leaves the folder untouched.
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(za, index, 0);
        // An entry without a readable name becomes an empty string, which the check below refuses;
        // name.back() can therefore rely on at least one character.
        const std::string name = raw ? Slashed(raw) : std::string();
        if (!IsSafeZipEntryName(name)) {
            error = "Unsafe file name in archive: " + name;
            zip_discard(za);
            return false;
        }
        const bool isFolder = name.back() == '/';
        fs::path target = fs::weakly_canonical(root / name, ec);
        // A folder of the target that is a link to elsewhere must not carry files out.
        if (ec || !IsInside(root, target) || target == root) {
            if (isFolder && !ec && target == root) continue; // "./" and the like
            error = "Unsafe file name in archive: " + name;
            zip_discard(za);
            return false;
        }
        entries.push_back({index, target, isFolder});
    }

    for (const Entry& e : entries) {
        if (e.isFolder) {
            fs::create_directories(e.target, ec);
            if (ec) {
                error = "Cannot create folder " + e.target.string();
                zip_discard(za);
                return false;
            }
            continue;
        }
        fs::create_directories(e.target.parent_path(), ec);
        zip_stat_t st;
        zip_stat_init(&st);
        zip_file_t* zf = nullptr;
        if (ec || zip_stat_index(za, e.index, 0, &st) != 0 ||
            !(zf = zip_fopen_index(za, e.index, 0))) {
            error = "Cannot extract " + e.target.string();
            zip_discard(za);
            return false;
        }
        std::string data;
        char buf[65536];
        zip_int64_t n;
        while ((n = zip_fread(zf, buf, sizeof buf)) > 0)
            data.append(buf, static_cast<size_t>(n));
        // libzip checks the CRC when the entry has been read to its end.
        const bool readOk = n == 0 && zip_fclose(zf) == 0;
        // The handle is closed once on either path: after a clean read by the condition above,
        // after a read error here.
        if (n != 0) zip_fclose(zf);
        if (!readOk || ((st.valid & ZIP_STAT_SIZE) && data.size() != st.size)) {
            error = "Damaged archive entry " + std::string(zip_get_name(za, e.index, 0));
            zip_discard(za);
            return false;
        }
        // The entry is complete and checked by now, so a damaged one does not replace an existing
        // file. Files unpacked earlier in this loop stay when a later entry fails.
        if (!WriteFileAtomically(e.target, data, error)) {
            zip_discard(za);
            return false;
        }
    }
    zip_discard(za);
    return true;
}

} // namespace platform
