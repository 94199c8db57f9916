/*
 * Turns a folder, a mask and typed text into file names, cell texts and decisions, without holding
 * state. ConfirmTypedName is the centre: it settles the folder part, then completes the name,
 * finds the file or makes the text a mask, and returns everything in a TypedNameOutcome for the
 * window to apply. File-system calls made here use error codes, so a failed query counts as "no"
 * and does not throw.
 */
#include "calibration/file_browser_rules.h"

#include "core/file_utils.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <numeric>
#include <system_error>

#include <sys/stat.h>

namespace calibration {

namespace fs = std::filesystem;

namespace {

// The last dot counts, so "a.b.cal" gives 3. A dot before the last slash belongs to a folder:
// "v1.2/name" has no extension.
size_t ExtensionDot(std::string_view name) {
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string_view::npos;
    return dot;
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::string TwoDigits(int v) {
    return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10);
}

} // namespace

std::vector<std::string> BrowserFileNames(const std::string& folder, const std::string& mask) {
    std::vector<std::string> names;
    core::ListFiles(BrowserFolder(folder), mask, names);
    return names;
}

std::string BrowserCaption(std::string_view fileName) {
    const std::string name = core::FileNameOnly(fileName);
    const size_t dot = ExtensionDot(name);
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string BrowserExtension(std::string_view fileName) {
    const std::string name = core::FileNameOnly(fileName);
    const size_t dot = ExtensionDot(name);
    return dot == std::string::npos ? std::string() : name.substr(dot + 1, 3);
}

std::string BrowserDateText(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "-";
    const std::time_t t = st.st_mtime;
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return "-";
    // tm counts months from 0 and years from 1900.
    return TwoDigits(tm.tm_mday) + "." + TwoDigits(tm.tm_mon + 1) + "." +
           std::to_string(tm.tm_year + 1900) + " " + TwoDigits(tm.tm_hour) + ":" +
           TwoDigits(tm.tm_min);
}

// Returns positions, not texts, so the caller can reorder its own rows: {"b", "a", "a"} gives {1,
// 2, 0}.
std::vector<size_t> ByteWiseOrder(const std::vector<std::string>& texts) {
    std::vector<size_t> order(texts.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // std::string compares its characters as unsigned bytes.
    std::stable_sort(order.begin(), order.end(),
                     [&texts](size_t a, size_t b) { return texts[a] < texts[b]; });
    return order;
}

// An empty folder stays empty; adding a slash would turn it into the root.
std::string BrowserFolder(std::string_view folder) {
    std::string f = core::SlashPath(folder);
    if (!f.empty() && f.back() != '/') f += '/';
    return f;
}

std::string MaskExtension(std::string_view mask) {
    const size_t dot = ExtensionDot(mask);
    return dot == std::string_view::npos ? std::string() : std::string(mask.substr(dot + 1));
}

// With mask "*.cal" and no forced extension, "x" is shown as "x.cal" and refills; an existing
// "x.cal" opens; a missing "x.s1p" becomes the mask.
TypedNameOutcome ConfirmTypedName(std::string_view text, const std::string& folder,
                                  const std::string& mask, const TypedNameRules& rules) {
    TypedNameOutcome out;
    out.Folder = BrowserFolder(folder);
    out.Mask = mask;
    const std::string typed = core::SlashPath(text);
    const size_t slash = typed.rfind('/');
    if (slash != std::string::npos) {
        std::string part = typed.substr(0, slash + 1);
        if (part.front() != '/') part = out.Folder + part;
        // Normalising folds steps such as "/cal/sub/../" into "/cal/", so the folder does not grow
        // with each typed "..".
        if (IsFolder(part)) out.Folder = BrowserFolder(fs::path(part).lexically_normal().string());
    }
    std::string name = slash == std::string::npos ? typed : typed.substr(slash + 1);
    if (name.empty()) return out;

    const size_t dot = ExtensionDot(name);
    // A forced extension completes the name at once, so it goes straight to the test for an
    // existing file.
    if (!rules.ForcedExtension.empty()) {
        name = core::ReplaceExt(name, rules.ForcedExtension);
    } else if (dot == std::string::npos || dot + 1 == name.size()) {
        // "x" and "x." both end up as "x." before the mask's extension is added.
        if (dot == std::string::npos) name += '.';
        out.Shown = name + MaskExtension(mask);
        out.Step = TypedNameStep::Refill;
        return out;
    }
    out.Shown = name;
    std::error_code ec;
    const std::string path = out.Folder + name;
    if (fs::is_regular_file(path, ec)) {
        out.Step = TypedNameStep::Open;
        out.Path = path;
        return out;
    }
    out.Mask = name.substr(0, rules.MaskLength);
    out.Step = TypedNameStep::Refill;
    return out;
}

// An empty name is refused because the path would then be the folder itself, and fs::remove
// deletes an empty folder. A missing file gives False without an error code.
bool DeleteBrowserFile(const std::string& folder, const std::string& name) {
    if (name.empty()) return false;
    std::error_code ec;
    return fs::remove(BrowserFolder(folder) + name, ec) && !ec;
}

} // namespace calibration
