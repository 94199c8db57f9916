#pragma once
// What every fuzz target shares: a private program folder, files written from the fuzzer's
// bytes for readers that only take a file name, copies of exactly the input's size (so that
// AddressSanitizer sees a read one byte past a text), a headless application for the targets
// that need windows, and a check that stops the run when a reader breaks a promise of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The private program folder of this process (ZELK_HOME, ending in '/'), made on first use
// under $TMPDIR and removed at exit.
const std::string& PrivateFolder();

// Writes bytes to PrivateFolder() + name (replacing it) and returns the full path.
std::string WriteFile(const std::string& name, std::string_view bytes);

// The bytes as a text, and as a heap block of exactly their size: reading past the end of
// what it views is reported by AddressSanitizer (a std::string keeps a terminator behind).
class ExactText {
public:
    explicit ExactText(std::string_view bytes);
    std::string_view view() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<char[]> data_;
    size_t size_;
};

// The input cut into pieces at every byte `separator`.
std::vector<std::string> Split(std::string_view bytes, char separator);

// Enters the private folder as the working folder, for targets whose readers take file names
// relative to it. The fuzzer's own paths among the arguments (corpus folders, dictionary,
// where findings go, by default the folder it was started in) are made absolute first, so
// that they still name what they named. Call from LLVMFuzzerInitialize with its arguments.
void EnterPrivateFolder(int* argc, char*** argv);

// A headless QApplication (QT_QPA_PLATFORM=offscreen) and the unattended prompt (every box
// answered as if closed, every file dialog cancelled), made once.
void StartHeadlessApplication();

// Forgets what the unattended prompt recorded (call once per input, or it grows).
void ForgetPromptRecords();

// Runs the events posted so far, and those they post, a bounded number of rounds.
void ProcessPostedEvents(int rounds = 4);

// A reader broke its own promise: prints what and aborts, so the fuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);
inline void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

} // namespace fuzz
