#include "files/touchstone_reader.h"

#include "core/complex_matrix.h"
#include "core/text_utils.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

namespace files {

using core::TComplex;

namespace {

constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t kExactMantissa = uint64_t{1} << 53;

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
inline bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}
inline char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsLower(std::string_view token, std::string_view lower) {
    if (token.size() != lower.size()) return false;
    for (size_t i = 0; i < token.size(); ++i)
        if (Lower(token[i]) != lower[i]) return false;
    return true;
}

// The tokens of one line: maximal runs of characters other than blank and tab.
class Tokens {
public:
    explicit Tokens(std::string_view line) : s_(line) {}
    std::string_view next() {
        while (i_ < s_.size() && IsBlank(s_[i_]))
            ++i_;
        const size_t b = i_;
        while (i_ < s_.size() && !IsBlank(s_[i_]))
            ++i_;
        return s_.substr(b, i_ - b);
    }

private:
    std::string_view s_;
    size_t i_ = 0;
};

inline bool IsDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

// Four digits at p (four bytes must be there) as their value, or -1.
inline int FourDigits(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native != std::endian::little) {
        int r = 0;
        for (int i = 0; i < 4; ++i) {
            if (!IsDigit(p[i])) return -1;
            r = r * 10 + (p[i] - '0');
        }
        return r;
    }
    const uint32_t d = v - 0x30303030u;
    if (((d | (d + 0x06060606u)) & 0xF0F0F0F0u) != 0) return -1;
    const uint32_t pairs = d * 10 + (d >> 8); // bytes 0 and 2: the two pairs
    return static_cast<int>((((pairs & 0x00FF00FFu) * (1u + (100u << 16))) >> 16) & 0xFFFFu);
}

// Takes the digits at p into m (as far as 19 significant digits go; sig counts all of them).
inline const char* TakeDigits(const char* p, const char* const e, uint64_t& m, int& sig) {
    while (e - p >= 4 && sig <= 15) {
        const int four = FourDigits(p);
        if (four < 0) break;
        m = m * 10000 + static_cast<uint64_t>(four);
        sig += 4;
        p += 4;
    }
    for (; p < e && IsDigit(*p); ++p, ++sig)
        if (sig < 19) m = m * 10 + static_cast<uint64_t>(*p - '0');
    return p;
}

// The number at p: optional sign, digits with at most one decimal mark ("." or ","),
// optional exponent. Returns the end of what it read, or null when no number begins at p.
// What follows is not looked at.
const char* ParseNumber(const char* p, const char* const e, double& x) {
    bool neg = false;
    if (p < e && (*p == '+' || *p == '-')) neg = *p++ == '-';
    const char* const text = p;
    uint64_t m = 0;    // the significant digits, as far as 19 of them go
    int sig = 0;       // significant digits seen
    int frac = 0;      // fraction digits in m (zeros after the mark included)
    int fracZeros = 0; // zeros between the mark and the first significant digit
    bool mark = false;
    while (p < e && *p == '0')
        ++p;
    p = TakeDigits(p, e, m, sig);
    const int intSig = sig;
    if (p < e && (*p == '.' || *p == ',')) {
        mark = true;
        ++p;
        if (sig == 0) {
            const char* z = p;
            while (p < e && *p == '0')
                ++p;
            fracZeros = static_cast<int>(p - z);
            frac = fracZeros;
        }
        const int before = sig;
        p = TakeDigits(p, e, m, sig);
        frac += std::min(sig, 19) - std::min(before, 19);
    }
    if (p - text - (mark ? 1 : 0) == 0) return nullptr; // no digit
    long exp = 0;
    if (p < e && (*p == 'e' || *p == 'E')) {
        ++p;
        bool eneg = false;
        if (p < e && (*p == '+' || *p == '-')) eneg = *p++ == '-';
        if (p == e || !IsDigit(*p)) return nullptr;
        for (; p < e && IsDigit(*p); ++p)
            if (exp < 100000) exp = exp * 10 + (*p - '0');
        if (eneg) exp = -exp;
    }
    if (m == 0) {
        x = neg ? -0.0 : 0.0;
        return p;
    }
    // Plain decimals: the digits as an integer and a power of ten, both exact, give the
    // correctly rounded double in one operation.
    const long scale = exp + (sig > 19 ? intSig - std::min(intSig, 19) : 0) - frac;
    if (sig <= 19 && m <= kExactMantissa && scale >= -22 && scale <= 22) {
        double d = static_cast<double>(m);
        d = scale < 0 ? d / kPow10[-scale] : d * kPow10[scale];
        x = neg ? -d : d;
        return p;
    }
    // The general case: the mantissa with "." as its mark, then the exponent.
    char local[128];
    std::string heap;
    const size_t n = static_cast<size_t>(p - text);
    char* buf = local;
    if (n > sizeof local) {
        heap.resize(n);
        buf = heap.data();
    }
    for (size_t i = 0; i < n; ++i)
        buf[i] = text[i] == ',' ? '.' : text[i];
    double d = 0;
    const auto [ptr, ec] = std::from_chars(buf, buf + n, d);
    if (ec == std::errc::result_out_of_range) {
        // Below the smallest double reads as 0; above the largest is no number.
        const long magnitude = (intSig > 0 ? intSig - 1 : -(fracZeros + 1)) + exp;
        if (magnitude >= 0) return nullptr;
        d = 0;
    } else if (ec != std::errc() || ptr != buf + n || !std::isfinite(d)) {
        return nullptr;
    }
    x = neg ? -d : d;
    return p;
}

// A reference resistance: a number above 0.
bool ReadResistance(std::string_view token, double& r) {
    return ReadTouchstoneNumber(token, r) && r > 0;
}

// The lines of a text with their numbers; a line ends with LF, CR LF or CR.
class Lines {
public:
    explicit Lines(std::string_view t) : t_(t) {}
    bool next(std::string_view& line) {
        if (pos_ >= t_.size()) return false;
        size_t e = pos_;
        while (e < t_.size() && !IsLineEnd(t_[e]))
            ++e;
        line = t_.substr(pos_, e - pos_);
        pos_ = e;
        if (pos_ < t_.size()) {
            if (t_[pos_] == '\r' && pos_ + 1 < t_.size() && t_[pos_ + 1] == '\n') ++pos_;
            ++pos_;
        }
        ++number_;
        return true;
    }
    size_t pos() const { return pos_; }
    int number() const { return number_; }

private:
    std::string_view t_;
    size_t pos_ = 0;
    int number_ = 0;
};

// The record reader: one pass over the data lines.
class RecordReader {
public:
    RecordReader(std::string_view text, size_t pos, int line, TouchstoneRead& r, int limit)
        : begin_(text.data()), p_(text.data() + pos), end_(text.data() + text.size()), line_(line),
          r_(r), limit_(limit), count_(r.Ports == 1 ? 3 : (r.Ports == 2 ? 9 : 19)) {}

    void run();

private:
    // At a line end: past it, on the next line.
    void passLineEnd() {
        if (*p_ == '\r' && p_ + 1 < end_ && p_[1] == '\n') ++p_;
        ++p_;
        ++line_;
    }
    void skipBlanks() {
        while (p_ < end_ && IsBlank(*p_))
            ++p_;
    }
    void skipToLineEnd() {
        while (p_ < end_ && !IsLineEnd(*p_))
            ++p_;
    }
    // The token at p_: up to a blank, a line end or a comment.
    std::string_view token() {
        const char* b = p_;
        while (p_ < end_ && !IsBlank(*p_) && !IsLineEnd(*p_) && *p_ != '!')
            ++p_;
        return {b, static_cast<size_t>(p_ - b)};
    }
    // The line the end of the text is on: a final line end closes the last line.
    int endLine() const { return p_ > begin_ && IsLineEnd(p_[-1]) ? line_ - 1 : line_; }
    bool fail(TouchstoneFailure f, int line, std::string reason) {
        r_.Failure = f;
        r_.FailLine = line;
        r_.Reason = std::move(reason);
        return false;
    }
    // Room for as many records as the rest of the text holds when they are as long as the
    // first one (at most the limit), so a regular file is stored without growing the arrays.
    void reserveLike(const char* recordStart) {
        const size_t length = std::max<size_t>(static_cast<size_t>(p_ - recordStart), 1);
        const size_t records = std::min<size_t>(
            static_cast<size_t>(end_ - recordStart) / length + 1, static_cast<size_t>(limit_));
        r_.FreqWritten.reserve(records);
        r_.FreqHz.reserve(records);
        r_.Values.reserve(records * static_cast<size_t>((count_ - 1) / 2));
    }
    enum class Outcome { Read, Noise, Failed };
    Outcome readRecord(double* v);
    bool store(const double* v);

    const char* begin_;
    const char* p_;
    const char* end_;
    int line_;           // the line p_ is on
    int recordLine_ = 0; // the first line of the record being read
    TouchstoneRead& r_;
    int limit_;
    int count_; // numbers per record
};

RecordReader::Outcome RecordReader::readRecord(double* v) {
    bool firstLine = true;
    for (int k = 0; k < count_; ++k) {
        for (;;) {
            skipBlanks();
            if (p_ < end_ && *p_ == '!') skipToLineEnd();
            if (p_ < end_ && !IsLineEnd(*p_)) break;
            // In a two-port file a first line of five numbers whose frequency is not above
            // the last record's begins the noise parameters.
            if (firstLine && k == 5 && r_.Ports == 2 && r_.PointCount > 0 && !(v[0] > r_.LastFreq))
                return Outcome::Noise;
            if (p_ >= end_) {
                fail(TouchstoneFailure::Unreadable, endLine(),
                     "record cut short at the end of the file");
                return Outcome::Failed;
            }
            passLineEnd();
            firstLine = false;
        }
        const char* q = ParseNumber(p_, end_, v[k]);
        if (!q || (q < end_ && !IsBlank(*q) && !IsLineEnd(*q) && *q != '!')) {
            const std::string_view t = token();
            fail(TouchstoneFailure::Unreadable, line_,
                 "\"" + std::string(t.substr(0, 40)) + "\" is no number");
            return Outcome::Failed;
        }
        p_ = q;
    }
    skipBlanks();
    if (p_ < end_ && *p_ == '!') skipToLineEnd();
    if (p_ < end_ && !IsLineEnd(*p_)) {
        fail(TouchstoneFailure::Unreadable, line_, "more numbers than a record holds");
        return Outcome::Failed;
    }
    if (p_ < end_) passLineEnd();
    return Outcome::Read;
}

bool RecordReader::store(const double* v) {
    const TouchstoneHeader& h = r_.Header;
    const double f = v[0];
    const double hz = f * kPow10[3 * h.UnitExp];
    const int pairs = (count_ - 1) / 2;
    TComplex s[9];
    bool finite = std::isfinite(hz);
    for (int k = 0; k < pairs; ++k) {
        const double a = v[1 + 2 * k], b = v[2 + 2 * k];
        if (h.DataFormat == 2) {
            s[k] = {a, b};
        } else {
            const double phi = b * std::numbers::pi / 180;
            const double m = h.DataFormat == 0 ? std::pow(10.0, a / 20) : a;
            s[k] = {m * std::cos(phi), m * std::sin(phi)};
        }
    }
    if (pairs == 1 && h.R1 != 50) {
        TComplex z;
        if (core::GammaToZ(s[0], z, h.R1)) core::ZToGamma(z, s[0], 50);
    }
    // File order S11 S21 S12 S22.
    if (pairs == 4 && (h.R1 != 50 || h.R2 != 50))
        core::RenormalizeTo50Ohm(s[1], s[0], s[2], s[3], h.R1, h.R2);
    for (int k = 0; k < pairs; ++k)
        finite = finite && std::isfinite(s[k].Re) && std::isfinite(s[k].Im);
    if (!finite) return fail(TouchstoneFailure::Unreadable, recordLine_, "value out of range");
    TrackGridPoint(r_.Grid, f);
    if (r_.PointCount == 0) r_.FirstFreq = f;
    r_.LastFreq = f;
    ++r_.PointCount;
    r_.FreqWritten.push_back(f);
    r_.FreqHz.push_back(hz);
    r_.Values.insert(r_.Values.end(), s, s + pairs);
    return true;
}

void RecordReader::run() {
    double v[19];
    bool first = true;
    for (;;) {
        skipBlanks();
        if (p_ >= end_) break;
        if (IsLineEnd(*p_)) {
            passLineEnd();
            continue;
        }
        if (*p_ == '!' || *p_ == '[') {
            skipToLineEnd();
            if (p_ < end_) passLineEnd();
            continue;
        }
        if (first) {
            r_.LineCount = line_ - 1;
            first = false;
        }
        recordLine_ = line_;
        const char* const start = p_;
        const Outcome o = readRecord(v);
        if (o == Outcome::Noise) break;
        if (o == Outcome::Failed) return;
        if (r_.PointCount >= limit_) {
            fail(TouchstoneFailure::TooManyRecords, recordLine_,
                 "more than " + std::to_string(limit_) + " records");
            return;
        }
        if (!store(v)) return;
        if (r_.PointCount == 1) reserveLike(start);
    }
    if (r_.PointCount == 0) fail(TouchstoneFailure::NoData, endLine(), "no data points");
}

void SetMessages(TouchstoneRead& r, int limit) {
    switch (r.Failure) {
    case TouchstoneFailure::None:
    case TouchstoneFailure::FileNotFound:
        return;
    case TouchstoneFailure::OptionLine:
        r.Message = OptionLineRefusalText(r.Ports);
        r.Caption = OptionLineRefusalCaption(r.Ports);
        return;
    case TouchstoneFailure::TooManyRecords:
        r.Message = TooManyRecordsText(limit);
        r.Caption = kTooManyRecordsCaption;
        return;
    case TouchstoneFailure::NoData:
        r.Message = kNoDataText;
        r.Caption = kUnreadableCaption;
        return;
    case TouchstoneFailure::Unreadable:
        r.Message = "Error in line " + std::to_string(r.FailLine) + ": " + r.Reason +
                    "! Nothing was imported.";
        r.Caption = kUnreadableCaption;
        return;
    }
}

// Nothing of a refused file is handed on but the reason.
void Refuse(TouchstoneRead& r, int limit) {
    r.PointCount = 0;
    r.FirstFreq = r.LastFreq = 0;
    r.FreqWritten.clear();
    r.FreqHz.clear();
    r.Values.clear();
    r.Grid = GridTracker{};
    SetMessages(r, limit);
}

} // namespace

TComplex TouchstoneRead::S(int p, int row, int col) const {
    // Two-port records run column by column (S11 S21 S12 S22), three-port ones row by row.
    const int k = Ports == 2 ? (col - 1) * 2 + (row - 1) : (row - 1) * Ports + (col - 1);
    return Values[static_cast<size_t>(p) * static_cast<size_t>(Ports * Ports) +
                  static_cast<size_t>(k)];
}

std::string OptionLineRefusalText(int ports) {
    if (ports == 3) return "Need S-parameters normalized to 50 Ohms.";
    return ports == 1 ? "Data format not supported! " : "Data format not supported!";
}

std::string OptionLineRefusalCaption(int ports) {
    return ports == 3 ? "ERROR: Data not supported! " : "ERROR!";
}

std::string TooManyRecordsText(int limit) {
    return "Max. allowed number of Datapoints = " + std::to_string(limit);
}

bool ReadTouchstoneNumber(std::string_view s, double& x) {
    const char* const e = s.data() + s.size();
    double v = 0;
    if (ParseNumber(s.data(), e, v) != e) return false;
    x = v;
    return true;
}

bool ParseTouchstoneHeader(std::string_view text, int ports, TouchstoneHeader& h,
                           bool& needsPortBlock) {
    h = TouchstoneHeader{};
    needsPortBlock = false;
    Tokens tokens(text);
    std::string_view t = tokens.next();
    static constexpr std::string_view kUnits[4] = {"hz", "khz", "mhz", "ghz"};
    for (int u = 0; u < 4; ++u)
        if (EqualsLower(t, kUnits[u])) {
            h.UnitExp = u;
            t = tokens.next();
            break;
        }
    if (EqualsLower(t, "s")) {
        t = tokens.next();
    } else if (EqualsLower(t, "y") || EqualsLower(t, "z") || EqualsLower(t, "g") ||
               EqualsLower(t, "h")) {
        return false;
    }
    static constexpr std::string_view kFormats[3] = {"db", "ma", "ri"};
    for (int f = 0; f < 3; ++f)
        if (EqualsLower(t, kFormats[f])) {
            h.DataFormat = f;
            t = tokens.next();
            break;
        }
    if (t.empty()) return true;
    if (!EqualsLower(t, "r")) return false;
    double r = 0;
    if (!ReadResistance(tokens.next(), r)) return false;
    h.R1 = h.R2 = r;
    if (ports == 3 && r != 50) return false;
    t = tokens.next();
    if (t.empty()) return true;
    if (!EqualsLower(t, "n")) return false;
    if (tokens.next() != std::to_string(ports)) return false;
    if (!tokens.next().empty()) return false;
    needsPortBlock = true;
    return true;
}

bool ParsePortLine(std::string_view line, int port, double& r, double& x) {
    Tokens tokens(line);
    if (tokens.next() != "#") return false;
    if (!EqualsLower(tokens.next(), "port")) return false;
    if (tokens.next() != std::to_string(port)) return false;
    return ReadResistance(tokens.next(), r) && ReadTouchstoneNumber(tokens.next(), x);
}

TouchstoneRead ReadTouchstone(std::string_view text, int ports, int pointLimit) {
    TouchstoneRead r;
    r.Ports = ports;
    if (ports < 1 || ports > 3) {
        r.Failure = TouchstoneFailure::OptionLine;
        r.Reason = "port count not supported";
        Refuse(r, pointLimit);
        return r;
    }
    Lines lines(text);
    std::string_view line;
    auto refuse = [&](const char* reason) {
        r.Failure = TouchstoneFailure::OptionLine;
        r.FailLine = lines.number();
        r.Reason = reason;
        Refuse(r, pointLimit);
        return r;
    };

    // 1. the header scan
    int listType = -1;
    bool found = false;
    while (lines.next(line)) {
        const std::string_view trimmed = core::TrimBlanks(line);
        if (!trimmed.empty() && trimmed[0] == '#') {
            found = true;
            break;
        }
        if (!trimmed.empty() && trimmed[0] == '!') {
            const std::string n = core::NormalizeBlanks(line);
            if (n == "! ListType=Lin") listType = 1;
            if (n == "! ListType=Log") listType = 2;
            if (n == "! ListType=List") listType = 3;
        }
    }
    if (!found) return refuse("no option line");
    r.ListTypeKnown = listType != -1;
    r.ListType = r.ListTypeKnown ? listType : 1;

    // 2. the option line and its port block
    std::string_view option = core::TrimBlanks(line);
    option.remove_prefix(1);
    bool portBlock = false;
    if (!ParseTouchstoneHeader(option, ports, r.Header, portBlock))
        return refuse("option line not supported");
    if (portBlock) {
        for (int port = 1; port <= 2; ++port) {
            bool got = false;
            while (lines.next(line)) {
                Tokens tokens(line);
                const std::string_view first = tokens.next();
                if (first.empty() || first == "!" || (port == 2 && first == "[")) continue;
                got = true;
                break;
            }
            double& rr = port == 1 ? r.Header.R1 : r.Header.R2;
            double& xx = port == 1 ? r.Header.X1 : r.Header.X2;
            if (!got || !ParsePortLine(line, port, rr, xx))
                return refuse(port == 1 ? "port 1 line expected" : "port 2 line expected");
        }
        if (r.Header.X1 != 0 || r.Header.X2 != 0)
            return refuse("complex reference impedance not supported");
        // The three-port values are taken as they are: only 50 ohms will do.
        if (ports == 3 && (r.Header.R1 != 50 || r.Header.R2 != 50))
            return refuse("reference other than 50 ohms");
    }

    // 3. and 4. the records
    const size_t pos = lines.pos();
    const bool lineEnded = pos > 0 && IsLineEnd(text[pos - 1]);
    RecordReader reader(text, pos, lines.number() + (lineEnded ? 1 : 0), r, pointLimit);
    reader.run();
    if (!r.ok()) Refuse(r, pointLimit);
    return r;
}

TouchstoneRead ReadTouchstoneFile(const std::string& fileName, int ports, int pointLimit) {
    std::string name = fileName;
    for (char& c : name)
        if (c == '\\') c = '/';
    std::error_code ec;
    const bool regular = std::filesystem::is_regular_file(name, ec);
    const uintmax_t size = regular ? std::filesystem::file_size(name, ec) : 0;
    std::FILE* f = regular && !ec ? std::fopen(name.c_str(), "rb") : nullptr;
    if (!f) {
        TouchstoneRead r;
        r.Ports = ports;
        r.Failure = TouchstoneFailure::FileNotFound;
        r.Reason = "cannot open " + fileName;
        return r;
    }
    // The bytes as they are, without clearing the buffer first.
    const std::unique_ptr<char[]> text(new char[static_cast<size_t>(size) + 1]);
    const size_t got = std::fread(text.get(), 1, static_cast<size_t>(size), f);
    std::fclose(f);
    return ReadTouchstone(std::string_view(text.get(), got), ports, pointLimit);
}

} // namespace files
