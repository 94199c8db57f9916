#pragma once
// Key=value settings files: the line form, the three key readers and their search, and the
// two decimal-separator helpers. A reader looks for a key anywhere in a line, searching on
// from the line after the last key found and wrapping to the top once, so keys read in the
// writer's order are found one line at a time.

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace core {

// A text file opened for key reading (the shared "text file" of the readers). The text is
// held in memory while the file is open: a settings file has a few hundred short lines, and a
// key search then is one scan of the text instead of a line-by-line read.
class SettingsReader {
public:
    SettingsReader() = default;
    SettingsReader(const SettingsReader&) = delete;
    SettingsReader& operator=(const SettingsReader&) = delete;

    bool isOpen() const { return open_; }
    void close();

    // Searches key from the current position, wrapping to the top once. When found, value
    // is everything behind the key's first occurrence in the line (nothing trimmed) and the
    // file stays positioned behind that line; when not found it is rewound to its start.
    bool findKey(std::string_view key, std::string& value);

private:
    friend bool OpenTextForRead(SettingsReader& f, const std::string& name);

    // Opens f on a text held in memory, as if it were a file's content (readers of settings
    // that do not come from a file, and fuzzing of the readers).
    void OpenTextFromBuffer(SettingsReader& f, std::string text);
    friend void OpenTextFromBuffer(SettingsReader& f, std::string text);

    std::string text_;
    size_t pos_ = 0; // start of the next line to search
    bool open_ = false;
};

// True when name is not empty and the file can be opened for reading.
bool FileExistsByOpen(const std::string& name);

// Opens f on name for reading at its first line; False (f unopened) when it does not exist.
bool OpenTextForRead(SettingsReader& f, const std::string& name);

// Opens f on a text held in memory, as if it were a file's content (readers of settings
// that do not come from a file, and fuzzing of the readers).
void OpenTextFromBuffer(SettingsReader& f, std::string text);

// When key is found: s := its value, True. Otherwise s is unchanged, False.
bool ReadKeyString(SettingsReader& f, std::string_view key, std::string& s);

// When key is found: n := the integer parse of its value (see ParseKeyInteger) and the result
// says whether the whole value was a valid integer. Not found: n unchanged, False.
bool ReadKeyInteger(SettingsReader& f, std::string_view key, int& n);

// When key is found and its value is a valid decimal number: x := it, True.
// Malformed or not found: x unchanged, False.
bool ReadKeyFloat(SettingsReader& f, std::string_view key, double& x);

// The integer parse of the readers: leading blanks, optional sign, optional hexadecimal
// prefix ("$", "x", "X", "0x", "0X"), digits. On the first character that is not a digit,
// n := the magnitude read so far (no sign) and False; empty gives 0 and False; a value
// outside the 32-bit range gives False with the magnitude reached before the overflow.
bool ParseKeyInteger(std::string_view text, int& n);

// The float parse of the readers: optional blanks around, optional sign, digits with at most
// one '.', optional exponent. True and x := value when valid; x unchanged otherwise. A
// magnitude below the smallest double reads as 0; the largest double's 15-digit text
// ("1.79769313486232E+308", just above it) reads as the largest double, anything larger fails.
bool ParseKeyFloat(std::string_view text, double& x);

// r := s with its first '.' replaced by the locale's decimal separator saved at start-up.
void LocalizeDecimal(const std::string& s, std::string& r);

// r := s with its first ',' (or, when there is none, its first '.') replaced by '.'.
void NormalizeDecimal(const std::string& s, std::string& r);

// ---- Writing -------------------------------------------------------------------------------

// The value forms of the settings writers; all use '.' as the decimal separator.
std::string SettingInteger(long long value);      // 1500; Booleans 0/1
std::string SettingScientific(double value);      // "%e": 1.50000000000000E+003
std::string SettingPlainReal(double value);       // 23 characters: " 1.50000000000000E+0003"
std::string SettingFixed(double value);           // "%f": 1500.00
std::string SettingHex(unsigned long long value); // upper case, at least three digits: 5DC

// A settings file could not be written. what() names the file and the cause.
class SettingsWriteError : public std::runtime_error {
public:
    SettingsWriteError(const std::string& fileName, const std::string& cause);
    const std::string& fileName() const { return fileName_; }

private:
    std::string fileName_;
};

// Writes a settings file anew: lines are collected and commit() writes them, each ended by
// CR LF, to a temporary file in the same folder, which is then renamed over the old file.
// Whatever fails, the old file stays whole; a failure throws SettingsWriteError. A writer
// destroyed without commit() leaves the old file untouched.
class SettingsWriter {
public:
    explicit SettingsWriter(std::string fileName);
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    const std::string& fileName() const { return fileName_; }

    // One line as given (CR and LF inside it are dropped so the line form holds).
    void line(std::string_view text);

    // key followed by the value in one of the forms above.
    void integer(std::string_view key, long long value);
    void boolean(std::string_view key, bool value) { integer(key, value ? 1 : 0); }
    void text(std::string_view key, std::string_view value);
    void scientific(std::string_view key, double value);
    void plainReal(std::string_view key, double value);
    void fixed(std::string_view key, double value);
    void hex(std::string_view key, unsigned long long value);

    // The collected text (tests, and callers that copy a file's content elsewhere).
    const std::string& content() const { return content_; }

    void commit();

private:
    std::string fileName_;
    std::string content_;
    bool committed_ = false;
};

// Writes content to fileName through a temporary file in the same folder and a rename.
// Throws SettingsWriteError; the old file stays whole on any failure.
void ReplaceFileContent(const std::string& fileName, std::string_view content);
// The same for a content given as consecutive parts (large binary files written straight
// from their arrays).
void ReplaceFileContent(const std::string& fileName, std::span<const std::string_view> parts);

} // namespace core
