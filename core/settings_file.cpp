/*
 * Turns lines made of a key followed directly by its value into program values and back. Opening a
 * SettingsReader loads the whole text into memory; the ReadKey functions then go through
 * findKey(), which cuts out the value and moves the shared search position, so the order of reads
 * decides which occurrence of a repeated key is found. The parse functions report a bad value
 * through their result. In the other direction, the SettingsWriter methods build lines in memory,
 * and nothing reaches the disk until commit() hands the text to ReplaceFileContent(), which fills
 * a temporary file and renames it over the target.
 */
#include "core/settings_file.h"

#include "core/number_format.h"
#include "core/program_state.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {
// Compares the range directly, so bytes above 0x7F, which may be negative as char, simply fail;
// std::isdigit would need a cast first.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns 0 to 15, or -1 as the signal on which ParseKeyInteger stops reading digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

// Both open functions call this first and rely on pos_ being 0 afterwards, so that a newly loaded
// text is searched from its first line.
void SettingsReader::close() {
    text_.clear();
    text_.shrink_to_fit();
    pos_ = 0;
    open_ = false;
}

namespace {
// First occurrence of key in text at or after from; npos when there is none.
size_t FindFrom(const std::string& text, std::string_view key, size_t from) {
    // Keeps the unsigned subtraction below from wrapping. from may equal the size, which is where
    // findKey() leaves the position after the last line.
    if (from > text.size()) return std::string::npos;
    // An empty key matches where the search starts, so findKey() then returns the whole line at
    // its current position.
    if (key.empty()) return from;
    const void* hit = ::memmem(text.data() + from, text.size() - from, key.data(), key.size());
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data())
               : std::string::npos;
}
} // namespace

// Example: in "A=1\r\nB=2\r\n" the key "B=" is found at 5, so the value begins at 7. The line feed
// is at 9, so the next search starts at 10. The carriage return at 8 is cut off and the value is
// "2".
bool SettingsReader::findKey(std::string_view key, std::string& value) {
    if (!open_) return false;
    // A key holds no line end, so the first occurrence from the start of a line lies in the
    // first line that holds the key, and is that line's first occurrence.
    size_t at = FindFrom(text_, key, pos_);
    // The second scan covers the text from its top, so keys that stand before the current position
    // are still found. At position 0 it would only repeat the first scan.
    if (at == std::string::npos && pos_ > 0) at = FindFrom(text_, key, 0);
    if (at == std::string::npos) {
        pos_ = 0;
        return false;
    }
    const size_t begin = at + key.size();
    size_t end = text_.find('\n', begin);
    // Must be set before end is adjusted below: the next search starts behind the line feed, not
    // at the end of the value. A last line without a line feed leaves the position at the end of
    // the text.
    pos_ = end == std::string::npos ? text_.size() : end + 1;
    if (end == std::string::npos) end = text_.size();
    // Files are loaded in binary mode and the writer ends lines with CR LF, so the CR would
    // otherwise become part of the value. The test against begin keeps an empty value from
    // reaching back into the key.
    if (end > begin && text_[end - 1] == '\r') --end;
    value.assign(text_, begin, end - begin);
    return true;
}

bool FileExistsByOpen(const std::string& name) {
    if (name.empty()) return false;
    std::ifstream probe(name, std::ios::binary);
    return probe.is_open();
}

// The probe runs before close(), so a name that cannot be opened leaves f and any text it holds as
// they were. An empty file opens successfully as an empty text in which no key is found.
bool OpenTextForRead(SettingsReader& f, const std::string& name) {
    if (!FileExistsByOpen(name)) return false;
    f.close();
    std::ifstream in(name, std::ios::binary);
    if (!in.is_open()) return false;
    std::ostringstream content;
    content << in.rdbuf();
    f.text_ = std::move(content).str();
    f.open_ = true;
    return true;
}

void OpenTextFromBuffer(SettingsReader& f, std::string text) {
    f.close();
    f.text_ = std::move(text);
    f.open_ = true;
}

bool ReadKeyString(SettingsReader& f, std::string_view key, std::string& s) {
    std::string value;
    if (!f.findKey(key, value)) return false;
    s = std::move(value);
    return true;
}

// A False result has two meanings: a missing key leaves n alone, while a malformed value has
// already overwritten it. A caller that keeps a default in n must set it again after a malformed
// value.
bool ReadKeyInteger(SettingsReader& f, std::string_view key, int& n) {
    std::string value;
    if (!f.findKey(key, value)) return false;
    return ParseKeyInteger(value, n);
}

bool ReadKeyFloat(SettingsReader& f, std::string_view key, double& x) {
    std::string value;
    if (!f.findKey(key, value)) return false;
    return ParseKeyFloat(value, x);
}

// Examples: "$FFFFFFFF" gives -1, "-12a" gives 12 and False, and "3000000000" gives 300000000 and
// False, because the last digit would pass the limit. Blanks are skipped only in front, so "12 "
// gives 12 and False.
bool ParseKeyInteger(std::string_view text, int& n) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // A "0x" prefix.
#ifndef ZELK_FUZZ_PLANTED_DEFECT
    const bool zeroX =
        i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
#else
    // Never in the program: the fuzzing self-check builds this file with the bound left out,
    // so that a value ending in "0" is read one byte past its end, and expects the report.
    const bool zeroX =
        i < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
#endif
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (zeroX) {
        base = 16;
        i += 2;
    }
    // Decimal values must fit the signed range; hexadecimal ones may use all 32 bits.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    uint64_t magnitude = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const int d = base == 16 ? HexValue(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
        if (d < 0) {
            n = static_cast<int>(static_cast<uint32_t>(magnitude));
            return false;
        }
        // Cannot overflow 64 bits: magnitude never exceeds limit, which is at most 0xFFFFFFFF, so
        // the product plus a digit stays below 2^36.
        const uint64_t next = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        if (next > limit) {
            n = static_cast<int>(static_cast<uint32_t>(magnitude));
            return false;
        }
        magnitude = next;
        any = true;
    }
    // Reached with no digit read, as for "", "-" or "0x".
    if (!any) {
        n = 0;
        return false;
    }
    uint32_t bits = static_cast<uint32_t>(magnitude);
    // Negating as unsigned is defined for every value; negating an int would overflow for
    // 2147483648, whose bits stay 0x80000000 here.
    if (negative) bits = 0u - bits;
    n = static_cast<int>(bits);
    return true;
}

// The text is checked by hand before std::from_chars reads it, because from_chars also accepts
// words such as "inf" and "nan". x is assigned only at the very end, so each failure leaves the
// caller's value alone.
bool ParseKeyFloat(std::string_view text, double& x) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    std::string_view t = text.substr(b, e - b);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    // The number is converted from behind the sign, since from_chars refuses a leading '+'. The
    // sign is put back when x is assigned.
    const size_t mantissaStart = i;
    size_t digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (IsDigit(t[i])) {
            ++digits;
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // At least one digit is needed, before or after the point: "5." and ".5" pass, "." does not.
    if (digits == 0) return false;
    if (i < t.size()) {
        if (t[i] != 'e' && t[i] != 'E') return false;
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < t.size() && IsDigit(t[i])) {
            ++i;
            ++expDigits;
        }
        // An exponent needs digits and must end the text, so "1e" and "1e5x" both fail.
        if (expDigits == 0 || i != t.size()) return false;
    }
    std::string_view body = t.substr(mantissaStart);
    double value = 0.0;
    auto [ptr, ec] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // This test may come before the range check because from_chars moves ptr past the whole number
    // even when the result is out of range.
    if (ptr != body.data() + body.size()) return false;
    if (ec == std::errc::result_out_of_range) {
        // Beyond the range of a double, read once more in extended precision. A magnitude below
        // the smallest double reads as 0. The largest double written with 15 significant
        // digits, as the writers write it ("1.79769313486232E+308"), lies just above it and
        // reads as it; anything larger fails.
        constexpr long double kMax = std::numeric_limits<double>::max();
        long double wide = 0;
        const auto r = std::from_chars(body.data(), body.data() + body.size(), wide,
                                       std::chars_format::general);
        const auto ePos = body.find_first_of("eE");
        // Where even extended precision cannot hold the number, wide is not usable and the sign of
        // the exponent decides: "1E-99999" counts as tiny, "1E+99999" does not.
        const bool tiny = r.ec == std::errc() ? wide < 1
                                              : ePos != std::string_view::npos &&
                                                    ePos + 1 < body.size() && body[ePos + 1] == '-';
        // The tolerance of 1e-14 covers the rounding to 15 digits, which lifts the largest double
        // by about 2.4e-15 of its value. "1E+309" is far above it and fails.
        if (tiny)
            value = 0.0;
        else if (r.ec == std::errc() && wide <= kMax * (1 + 1e-14L))
            value = std::numeric_limits<double>::max();
        else
            return false;
    } else if (ec != std::errc()) {
        return false;
    }
    x = negative ? -value : value;
    return true;
}

void LocalizeDecimal(const std::string& s, std::string& r) {
    r = s;
    const auto pos = r.find('.');
    if (pos != std::string::npos) r[pos] = program().SystemDecimalSeparator;
}

// Only one character changes, so grouping marks are not removed: "1,5" becomes "1.5", but
// "1.234,5" becomes "1.234.5", which ParseKeyFloat rejects for its second point.
void NormalizeDecimal(const std::string& s, std::string& r) {
    r = s;
    auto pos = r.find(',');
    if (pos == std::string::npos) pos = r.find('.');
    if (pos != std::string::npos) r[pos] = '.';
}

// ---- Writing -------------------------------------------------------------------------------

std::string SettingInteger(long long value) {
    return std::to_string(value);
}

std::string SettingScientific(double value) {
    return FormatE(value);
}

std::string SettingPlainReal(double value) {
    return PlainReal(value);
}

std::string SettingFixed(double value) {
    return FormatFixed(value, 2);
}

// The buffer is ample, as 64 bits need at most 16 digits. to_chars writes lower-case letters,
// hence the conversion; 5 is padded to "005".
std::string SettingHex(unsigned long long value) {
    char buf[32];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
    std::string s(buf, ec == std::errc() ? ptr : buf);
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
    return s;
}

SettingsWriteError::SettingsWriteError(const std::string& fileName, const std::string& cause)
    : std::runtime_error("Could not write " + fileName + ": " + cause), fileName_(fileName) {}

SettingsWriter::SettingsWriter(std::string fileName) : fileName_(std::move(fileName)) {}

// Dropping line ends keeps a value from starting a line of its own, which findKey() could take for
// another setting: "a\nb" is stored as "ab".
void SettingsWriter::line(std::string_view text) {
    for (char c : text)
        if (c != '\r' && c != '\n') content_.push_back(c);
    content_ += "\r\n";
}

// No '=' is added here or in the sibling methods, so the key must carry it: "A=" with 1500 gives
// "A=1500". The same key text then serves for reading.
void SettingsWriter::integer(std::string_view key, long long value) {
    line(std::string(key) + SettingInteger(value));
}

void SettingsWriter::text(std::string_view key, std::string_view value) {
    line(std::string(key) + std::string(value));
}

void SettingsWriter::scientific(std::string_view key, double value) {
    line(std::string(key) + SettingScientific(value));
}

void SettingsWriter::plainReal(std::string_view key, double value) {
    line(std::string(key) + SettingPlainReal(value));
}

void SettingsWriter::fixed(std::string_view key, double value) {
    line(std::string(key) + SettingFixed(value));
}

void SettingsWriter::hex(std::string_view key, unsigned long long value) {
    line(std::string(key) + SettingHex(value));
}

// The flag is set only after the replacement succeeded, so a commit that threw can be tried again
// with the same content. After a success further calls do nothing, even if lines were added since.
void SettingsWriter::commit() {
    if (committed_) return;
    ReplaceFileContent(fileName_, content_);
    committed_ = true;
}

namespace {

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// Closes a descriptor once; the temporary file is removed unless it was renamed.
struct TempFile {
    std::string name;
    int fd = -1;
    bool renamed = false;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!renamed && !name.empty()) ::unlink(name.c_str());
    }
};

} // namespace

void ReplaceFileContent(const std::string& fileName, std::string_view content) {
    ReplaceFileContent(fileName, std::span<const std::string_view>(&content, 1));
}

// The steps must keep their order: create, set permissions, write, flush, close, rename. The
// target is touched only by the last one, so an exception before it leaves just the temporary
// file, which TempFile removes.
void ReplaceFileContent(const std::string& fileName, std::span<const std::string_view> parts) {
    if (fileName.empty()) throw SettingsWriteError(fileName, "no file name");
    TempFile tmp;
    // mkstemp replaces the six X characters in place with a unique suffix. Staying in the target's
    // folder keeps both names on one file system, which rename needs.
    std::string pattern = fileName + ".XXXXXX";
    tmp.fd = ::mkstemp(pattern.data());
    if (tmp.fd < 0) throw SettingsWriteError(fileName, ErrnoText(errno));
    tmp.name = pattern;
    // Keep the permissions of the file being replaced; a new file gets rw-r--r--.
    struct stat st {};
    // mkstemp creates a file that only its owner can access, so without this step a replaced file
    // would lose its permissions.
    const mode_t mode = ::stat(fileName.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(tmp.fd, mode);
    for (const std::string_view content : parts) {
        const char* p = content.data();
        size_t left = content.size();
        while (left > 0) {
            // write may take fewer bytes than asked, so the loop goes on from where it stopped. A
            // signal that interrupts it before any byte was written is no failure.
            const ssize_t n = ::write(tmp.fd, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw SettingsWriteError(fileName, ErrnoText(errno));
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    // The data must be on disk before the rename; otherwise a crash could leave the final name on
    // an incomplete file.
    if (::fsync(tmp.fd) != 0) throw SettingsWriteError(fileName, ErrnoText(errno));
    const int fd = tmp.fd;
    // Given up before close() so that the destructor does not close the same number again, which
    // by then may belong to another open file.
    tmp.fd = -1;
    if (::close(fd) != 0) throw SettingsWriteError(fileName, ErrnoText(errno));
    if (::rename(tmp.name.c_str(), fileName.c_str()) != 0)
        throw SettingsWriteError(fileName, ErrnoText(errno));
    tmp.renamed = true;
}

} // namespace core
