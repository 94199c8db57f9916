#include "fuzz/fuzz_support.h"

#include "core/prompt.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

// The sanitizers' settings of every target, also when it is run by hand.
extern "C" {
// A smaller quarantine than the default 256 MB, and no filling of new blocks, keep the memory
// of a run warm: several times the executions, and a block used soon after it was freed is
// still reported.
const char* __asan_default_options() {
    return "detect_leaks=1:quarantine_size_mb=32:max_malloc_fill_size=0";
}
const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
// Fontconfig keeps what it loads for the life of the process; Qt asks it for fonts as texts are
// first laid out, which can happen during any input.
const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
}

namespace fuzz {

namespace {

void RemovePrivateFolder() {
    std::error_code ec;
    std::filesystem::remove_all(PrivateFolder(), ec);
}

core::ScriptedPrompt& Unattended() {
    static core::ScriptedPrompt prompt;
    return prompt;
}

} // namespace

const std::string& PrivateFolder() {
    static const std::string folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zelk-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) Fail("cannot make a private folder in " + pattern);
        std::string made = pattern + "/";
        ::setenv("ZELK_HOME", made.c_str(), 1);
        ::setenv("ZELK_RUNTIME_DIR", (made + "run").c_str(), 1);
        return made;
    }();
    static const bool cleaned = std::atexit(RemovePrivateFolder) == 0;
    (void)cleaned;
    return folder;
}

std::string WriteFile(const std::string& name, std::string_view bytes) {
    const std::string path = PrivateFolder() + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) Fail("cannot write " + path);
    return path;
}

ExactText::ExactText(std::string_view bytes)
    : data_(new char[bytes.empty() ? 1 : bytes.size()]), size_(bytes.size()) {
    if (!bytes.empty()) std::memcpy(data_.get(), bytes.data(), bytes.size());
}

std::vector<std::string> Split(std::string_view bytes, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = bytes.find(separator, start);
        parts.emplace_back(bytes.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

void EnterPrivateFolder(int* argc, char*** argv) {
    static std::vector<std::string> texts;
    static std::vector<char*> args;
    const std::string cwd = std::filesystem::current_path().string() + "/";
    auto absolute = [&](const std::string& path) {
        return path.empty() || path[0] == '/' ? path : cwd + path;
    };
    bool artifactPrefix = false;
    texts.reserve(static_cast<size_t>(*argc) + 1);
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        const size_t eq = a.find('=');
        if (i > 0 && a[0] != '-') {
            a = absolute(a);
        } else if (eq != std::string::npos) {
            const std::string flag = a.substr(0, eq + 1);
            if (flag == "-artifact_prefix=" || flag == "-exact_artifact_path=" ||
                flag == "-dict=" || flag == "-seed_inputs=")
                a = flag + absolute(a.substr(eq + 1));
            artifactPrefix = artifactPrefix || flag == "-artifact_prefix=";
        }
        texts.push_back(a);
    }
    if (!artifactPrefix) texts.push_back("-artifact_prefix=" + cwd);
    for (std::string& t : texts)
        args.push_back(t.data());
    args.push_back(nullptr);
    *argc = static_cast<int>(texts.size());
    *argv = args.data();
    if (::chdir(PrivateFolder().c_str()) != 0) Fail("cannot enter " + PrivateFolder());
}

void StartHeadlessApplication() {
    if (QCoreApplication::instance()) return;
    PrivateFolder();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "zelk-fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives as long as the process
    core::SetPrompt(&Unattended());
}

void ForgetPromptRecords() {
    Unattended().clear();
}

void ProcessPostedEvents(int rounds) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::sendPostedEvents();
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "==zelk-fuzz== %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzz
