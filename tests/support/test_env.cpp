/*
 * Gives the tests their temporary folders and small file readers. MakeTempFolder registers the
 * folder it makes in one process-wide list, and that list's destructor deletes the folders when
 * static objects are destroyed at a normal exit; UseFreshProgramFolder builds on it and sets
 * ZELK_HOME. The readers share no state: ReadTouchstoneRows parses what ReadLines has split, and a
 * file that cannot be opened reads as empty instead of raising an error.
 */
#include "tests/support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace testenv {

namespace {

// The folders a test process made, removed when it ends normally (an installed copy of the
// program alone is 250 MB); ZELK_KEEP_TEST_FOLDERS keeps them for a look afterwards.
class MadeFolders {
public:
    ~MadeFolders() {
        // A forked child that ends through exit() must not take its parent's folders along.
        if (std::getenv("ZELK_KEEP_TEST_FOLDERS") || getpid() != owner_) return;
        std::error_code ignored;
        for (const std::string& f : folders_)
            std::filesystem::remove_all(f, ignored);
    }
    void Add(const std::string& folder) {
        std::lock_guard<std::mutex> lock(mutex_);
        folders_.push_back(folder);
    }

private:
    // Taken when the list is first used, so a child forked later carries the parent's id here
    // while its own getpid() differs.
    const pid_t owner_ = getpid();
    std::mutex mutex_;
    std::vector<std::string> folders_;
};

MadeFolders& madeFolders() {
    static MadeFolders folders;
    return folders;
}

} // namespace

std::string MakeTempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-test-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    if (!made) return std::string();
    madeFolders().Add(made);
    return std::string(made) + "/";
}

std::string UseFreshProgramFolder() {
    const std::string folder = MakeTempFolder();
    setenv("ZELK_HOME", folder.c_str(), 1);
    return folder;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // getline drops only the LF; the CR of a CR LF file would otherwise stay at the end of the
        // line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool HaveScikitRf() {
    const std::string cmd = std::string(kPython) +
                            " -c \"import numpy; numpy.complex = complex; import skrf\""
                            " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::vector<std::vector<double>> ReadTouchstoneRows(const std::string& path) {
    std::vector<std::vector<double>> rows;
    for (const std::string& l : ReadLines(path)) {
        if (l.empty() || l[0] == '!' || l[0] == '#') continue;
        std::istringstream in(l);
        std::vector<double> row;
        double x;
        // Stops at the first word that is not a number: "1.5 2 x" gives the row 1.5, 2, and a line
        // of blanks gives an empty row.
        while (in >> x)
            row.push_back(x);
        rows.push_back(row);
    }
    return rows;
}

} // namespace testenv
