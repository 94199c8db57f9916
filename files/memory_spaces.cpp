/*
 * Keeps the measurement arrays in one file of the program folder and brings them back. Saving lays
 * the file out as a list of memory pieces, so large arrays need no extra copy where the host
 * allows it. Retrieving loads the whole file and picks the binary or the text reader by its tag;
 * both check the content, set the stored point count through the sweep settings and hand over to
 * engine::measurement() in TakeOver. SerialiseMemorySpaces, FileParts and ParseBinary share one
 * order of sections and must change together. Content found damaged is reported and leaves the
 * arrays as they were.
 */
#include "files/memory_spaces.h"

#include "calibration/cal_data.h"
#include "core/debug_log.h"
#include "core/main_window_state.h"
#include "core/number_format.h"
#include "core/prompt.h"
#include "core/settings_file.h"
#include "engine/sweep_grid.h"
#include "files/services.h"
#include "platform/program_folder.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

namespace files {

namespace {

// Size of each fixed part: tag, mark with point count, flags, plot tag, sweep types, plot counts.
constexpr size_t kRecord = 8;
constexpr uint32_t kLayoutMark = 46;
constexpr const char* kTag = "MEMSPC01";
// Form 1 has the four plot counts right after the tag; form 2, the one written, puts a record of
// four sweep types between them.
constexpr const char* kPlotTag1 = "PLOT0001";
constexpr const char* kPlotTag2 = "PLOT0002";
// The largest point count any analyzer sweeps (the plug-in analyzers').
constexpr int kAbsoluteMaxPoints = 1048576;

// -- little-endian writing

void PutU16(char*& p, uint16_t v) {
    // 300 is 0x012C and goes out as 2C 01. The Put functions move the caller's pointer past what
    // they wrote and do not check the room left.
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
    p += 2;
}

void PutU32(char*& p, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    p += 4;
}

void PutU64(char*& p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 8);
    } else {
        for (int k = 0; k < 8; ++k)
            p[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    }
    p += 8;
}

void PutDouble(char*& p, double v) {
    // Stores the bit pattern, so NaN, infinities and -0 come back as they were.
    PutU64(p, std::bit_cast<uint64_t>(v));
}

void PutComplexArray(char*& p, const core::TComplexArray& a) {
    for (const core::TComplex& c : a) {
        PutDouble(p, c.Re);
        PutDouble(p, c.Im);
    }
}

// -- little-endian reading (the caller has checked the length)

uint16_t GetU16(const char* p) {
    // The shift binds tighter than the or, so the second byte is the high one. Where char is
    // signed, a byte of 0x80 or more would be sign-extended without the casts and set the upper
    // bits.
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1])
                                                                        << 8);
}

uint32_t GetU32(const char* p) {
    uint32_t v = 0;
    // From the highest byte down, each step making room for the next: 2E 00 00 00 gives 46.
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<unsigned char>(p[k]);
    return v;
}

double GetDouble(const char* p) {
    uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, 8);
    } else {
        for (int k = 7; k >= 0; --k)
            v = (v << 8) | static_cast<unsigned char>(p[k]);
    }
    return std::bit_cast<double>(v);
}

// On a little-endian host the arrays' memory holds exactly the file's bytes: a complex value
// is two doubles without padding, a plot point three.
constexpr bool kArraysAreFileBytes =
    std::endian::native == std::endian::little && sizeof(double) == 8 &&
    sizeof(core::TComplex) == 16 && offsetof(core::TComplex, Im) == 8 &&
    sizeof(engine::TMemPoint) == 24 && offsetof(engine::TMemPoint, Value) == 8 &&
    std::is_trivially_copyable_v<core::TComplex> && std::is_trivially_copyable_v<engine::TMemPoint>;

template <typename T> std::string_view BytesOf(const std::vector<T>& a) {
    // Only a view: it is valid while the vector is neither resized nor destroyed.
    return {reinterpret_cast<const char*>(a.data()), a.size() * sizeof(T)};
}

void GetComplexArray(const char*& p, size_t count, core::TComplexArray& a) {
    a.resize(count);
    if constexpr (kArraysAreFileBytes) {
        // An empty vector may hand out a null pointer, which memcpy must not get even for zero
        // bytes.
        if (count) std::memcpy(a.data(), p, 16 * count);
        p += 16 * count;
        return;
    }
    for (core::TComplex& c : a) {
        c.Re = GetDouble(p);
        c.Im = GetDouble(p + 8);
        p += 16;
    }
}

MemorySpacesParseResult Damaged(std::string problem) {
    return {MemorySpacesParse::Damaged, std::move(problem)};
}

// -- the text form: a stream of numbers

class NumberStream {
public:
    explicit NumberStream(std::string_view text) : text_(text) {}

    bool AtEnd() {
        SkipBlanks();
        return pos_ >= text_.size();
    }
    // The next token as a whole number; False when there is none or it is not one.
    bool Count(long long& value) {
        const std::string_view t = Token();
        if (t.empty()) return false;
        // from_chars does not take a leading plus sign, so it is stepped over. The whole token
        // must be used up: "12.5" is refused rather than read as 12.
        const char* first = t.data() + (t.front() == '+' ? 1 : 0);
        const auto r = std::from_chars(first, t.data() + t.size(), value);
        return r.ec == std::errc() && r.ptr == t.data() + t.size();
    }
    bool Real(double& value) {
        const std::string_view t = Token();
        return !t.empty() && core::TryStrToFloat(t, value);
    }
    bool Complex(core::TComplex& c) { return Real(c.Re) && Real(c.Im); }

private:
    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\r' || text_[pos_] == '\n'))
            ++pos_;
    }
    std::string_view Token() {
        SkipBlanks();
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '\t' &&
               text_[pos_] != '\r' && text_[pos_] != '\n')
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    std::string_view text_;
    size_t pos_ = 0;
};

// A count line and as many complex lines; False when cut or beyond limit.
bool ReadTextComplexGroup(NumberStream& s, long long limit, core::TComplexArray& a) {
    long long m = 0;
    // Checked before the resize, so that a damaged count cannot demand huge memory. 0 is valid and
    // gives an empty array.
    if (!s.Count(m) || m < 0 || m > limit) return false;
    a.resize(static_cast<size_t>(m));
    for (core::TComplex& c : a)
        if (!s.Complex(c)) return false;
    return true;
}

void ShowStatus(const std::string& text) {
    engine::ShowSweepStatus(text);
    if (core::debugLog().DebugLevel >= 0) core::DebugLog(text);
}

std::string FileName() {
    return platform::ProgramFolder() + kMemorySpacesFileName;
}

int CurrentPointLimit() {
    return engine::MaxPointsForDevice();
}

// Applies the stored point count through the sweep settings; False (with a status text) when
// the sweep refuses it.
bool ApplyPointCount(int n) {
    // The outcome is judged by reading NPoints back, since the sweep may have kept or chosen
    // another count.
    SetNPointsEdit(n);
    if (engine::measurement().NPoints == n) return true;
    ShowStatus("Memory Spaces not retrieved: " + std::to_string(n) +
               " points are not possible with the current instrument.");
    return false;
}

// A damaged file is reported; True when the content can be taken over.
bool Parsed(const MemorySpacesParseResult& r) {
    if (r.Outcome == MemorySpacesParse::Damaged)
        ShowStatus("Memory Spaces not retrieved: " + r.Problem + ".");
    return r.Outcome == MemorySpacesParse::Ok;
}

// The arrays of a read file into the program's; what the file does not carry stays.
void TakeOver(MemorySpacesContent& c) {
    engine::MeasurementData& m = engine::measurement();
    m.DataSpaces = std::move(c.DataSpaces);
    m.S2PBufferFwd = std::move(c.S2PBufferFwd);
    m.S2PBufferRev = std::move(c.S2PBufferRev);
    m.CalibratedS = std::move(c.CalibratedS);
    m.S2PBufferValid = c.S2PBufferValid;
    m.S3PBufferValid = c.S3PBufferValid;
    // PlotVersion 1, which the text form also gets, has no sweep types; 0 means no plots at all.
    if (c.HasRawData) m.RawData = std::move(c.RawData);
    if (c.PlotVersion == 2) m.PlotSweepType = c.PlotSweepType;
    if (c.PlotVersion != 0) m.PlotSpaces = std::move(c.PlotSpaces);
    core::mainWindow().RedrawRequest = true;
}

} // namespace

std::string RecordTagText(std::string_view bytes, size_t offset) {
    // substr throws for an offset beyond the end. A rest shorter than a record comes back as it is
    // and then matches no eight-character tag.
    if (offset >= bytes.size()) return {};
    return std::string(bytes.substr(offset, kRecord));
}

bool SerialiseMemorySpaces(const engine::MeasurementData& m, std::string& out,
                           std::string& problem) {
    // A plot's count is written in 16 bits, so one that does not fit would wrap around. The check
    // comes before out is touched.
    for (size_t k = 0; k < 4; ++k)
        if (m.PlotSpaces[k].size() > kMaxPlotPoints) {
            problem = "Plot" + std::to_string(k + 1) + " holds " +
                      std::to_string(m.PlotSpaces[k].size()) + " points, more than " +
                      std::to_string(kMaxPlotPoints) + " can be saved.";
            return false;
        }
    size_t complexCount = m.DataSpaces.size() + m.S2PBufferFwd.size() + m.S2PBufferRev.size();
    for (size_t k = 0; k < 4; ++k)
        complexCount += m.CalibratedS[k].size() + m.RawData[k].size();
    size_t plotPoints = 0;
    for (const engine::TMemArray& p : m.PlotSpaces)
        plotPoints += p.size();
    // Header, complex values, flags, plot head and plot points. With all arrays empty this is 16 +
    // 8 + 24 = 48 bytes. The Put calls below rely on the size being exact.
    const size_t size = 2 * kRecord + 16 * complexCount + kRecord + 3 * kRecord + 24 * plotPoints;
    out.assign(size, '\0');
    char* p = out.data();
    std::memcpy(p, kTag, kRecord);
    p += kRecord;
    PutU32(p, kLayoutMark);
    PutU32(p, static_cast<uint32_t>(std::max(m.NPoints, 0)));
    PutComplexArray(p, m.DataSpaces);
    PutComplexArray(p, m.S2PBufferFwd);
    PutComplexArray(p, m.S2PBufferRev);
    for (const core::TComplexArray& a : m.CalibratedS)
        PutComplexArray(p, a);
    // The flags stand between the corrected and the raw data; the reader counts on this place.
    PutU32(p, m.S2PBufferValid ? 1 : 0);
    PutU32(p, m.S3PBufferValid ? 1 : 0);
    for (const core::TComplexArray& a : m.RawData)
        PutComplexArray(p, a);
    std::memcpy(p, kPlotTag2, kRecord);
    p += kRecord;
    for (int t : m.PlotSweepType)
        PutU16(p, static_cast<uint16_t>(t));
    for (const engine::TMemArray& a : m.PlotSpaces)
        PutU16(p, static_cast<uint16_t>(a.size()));
    for (const engine::TMemArray& a : m.PlotSpaces)
        for (const engine::TMemPoint& q : a) {
            PutDouble(p, q.Freq);
            PutDouble(p, q.Value.Re);
            PutDouble(p, q.Value.Im);
        }
    return true;
}

namespace {

// Checks the whole file first; with decode, the arrays are read into out (whose vectors are
// reused where they have the right size already). Without, only out.NPoints is set.
MemorySpacesParseResult ParseBinary(std::string_view bytes, int maxPoints, MemorySpacesContent& out,
                                    bool decode) {
    // Only the letters of the tag are compared, not its digits; the layout mark must match as
    // well.
    if (bytes.size() < 2 * kRecord || RecordTagText(bytes).rfind("MEMSPC", 0) != 0 ||
        GetU32(bytes.data() + kRecord) != kLayoutMark)
        return {};
    const uint32_t n32 = GetU32(bytes.data() + kRecord + 4);
    // Compared unsigned, so a count with its top bit set is a huge number and is refused, not
    // taken as negative.
    if (n32 < 1 || n32 > static_cast<uint32_t>(std::max(maxPoints, 1)))
        return Damaged("the point count " + std::to_string(n32) + " is out of range");
    const size_t n = n32;
    // Everything up to the end of the raw arrays must be there.
    const size_t pointSection =
        16 * (static_cast<size_t>(engine::kDataSpaceBlocks) * n + 2 * 2 * n + 4 * n + 4 * n) +
        kRecord;
    // For n = 201 the buffers, corrected and raw data are 12 n = 2412 complex values or 38592
    // bytes; the data spaces, the flags and the 16 header bytes come on top.
    const size_t rawEnd = 2 * kRecord + pointSection;
    // A file may end right after the raw data, which means no plot section; one to seven further
    // bytes cannot hold a tag.
    if (bytes.size() < rawEnd || (bytes.size() > rawEnd && bytes.size() < rawEnd + kRecord))
        return Damaged("the file is cut short");
    // The plot section, checked whole before anything is decoded.
    int version = 0;
    std::array<size_t, 4> counts{};
    size_t plotStart = 0;
    if (bytes.size() >= rawEnd + kRecord) {
        // An unknown tag leaves version 0: the rest of the file is ignored and the plots count as
        // absent.
        const std::string tag = RecordTagText(bytes, rawEnd);
        if (tag == kPlotTag2)
            version = 2;
        else if (tag == kPlotTag1)
            version = 1;
    }
    if (version) {
        const size_t countsAt = rawEnd + kRecord * (version == 2 ? 2 : 1);
        if (bytes.size() < countsAt + kRecord) return Damaged("the file is cut short");
        size_t total = 0;
        for (size_t k = 0; k < 4; ++k) {
            counts[k] = GetU16(bytes.data() + countsAt + 2 * k);
            // Four 16-bit counts add up to at most 262140, so 24 * total cannot overflow. Bytes
            // after the last plot are accepted and ignored.
            total += counts[k];
        }
        plotStart = countsAt + kRecord;
        if (bytes.size() < plotStart + 24 * total) return Damaged("the file is cut short");
    }

    out.NPoints = static_cast<int>(n);
    if (!decode) return {MemorySpacesParse::Ok, {}};
    const char* p = bytes.data() + 2 * kRecord;
    // No length is checked from here on: the tests above cover what is read. The order is that of
    // SerialiseMemorySpaces.
    GetComplexArray(p, engine::kDataSpaceBlocks * n, out.DataSpaces);
    GetComplexArray(p, 2 * n, out.S2PBufferFwd);
    GetComplexArray(p, 2 * n, out.S2PBufferRev);
    for (core::TComplexArray& a : out.CalibratedS)
        GetComplexArray(p, n, a);
    out.S2PBufferValid = GetU32(p) == 1;
    out.S3PBufferValid = GetU32(p + 4) == 1;
    p += kRecord;
    for (core::TComplexArray& a : out.RawData)
        GetComplexArray(p, n, a);
    out.HasRawData = true;
    out.PlotVersion = version;
    if (version == 2)
        for (size_t k = 0; k < 4; ++k)
            out.PlotSweepType[k] = GetU16(bytes.data() + rawEnd + kRecord + 2 * k);
    // With version 0 the plot vectors in out are left as they came in; ReadMemorySpacesBinary
    // depends on that.
    if (version) {
        p = bytes.data() + plotStart;
        for (size_t k = 0; k < 4; ++k) {
            out.PlotSpaces[k].resize(counts[k]);
            if constexpr (kArraysAreFileBytes) {
                if (counts[k]) std::memcpy(out.PlotSpaces[k].data(), p, 24 * counts[k]);
                p += 24 * counts[k];
                continue;
            }
            for (engine::TMemPoint& q : out.PlotSpaces[k]) {
                q.Freq = GetDouble(p);
                q.Value.Re = GetDouble(p + 8);
                q.Value.Im = GetDouble(p + 16);
                p += 24;
            }
        }
    }
    return {MemorySpacesParse::Ok, {}};
}

} // namespace

MemorySpacesParseResult ParseMemorySpacesBinary(std::string_view bytes, int maxPoints,
                                                MemorySpacesContent& out) {
    return ParseBinary(bytes, maxPoints, out, true);
}

MemorySpacesParseResult ParseMemorySpacesText(std::string_view text, int maxPoints,
                                              MemorySpacesContent& out) {
    NumberStream s(text);
    long long n = 0;
    // A text that does not begin with a whole number is not taken for this form and is not called
    // damaged.
    if (!s.Count(n)) return {};
    if (n < 1 || n > std::max(maxPoints, 1))
        return Damaged("the point count " + std::to_string(n) + " is out of range");
    // Filled aside and moved to out at the end, so a text that breaks off halfway leaves out
    // untouched.
    MemorySpacesContent c;
    c.NPoints = static_cast<int>(n);
    const long long limit = maxPoints;
    c.DataSpaces.resize(static_cast<size_t>(engine::kDataSpaceBlocks * n));
    // The data spaces have no count of their own; their number follows from n. The complex groups
    // after them each begin with a count, which may differ from n.
    for (core::TComplex& v : c.DataSpaces)
        if (!s.Complex(v)) return Damaged("the data spaces are cut short or unreadable");
    if (!ReadTextComplexGroup(s, 2 * limit, c.S2PBufferFwd) ||
        !ReadTextComplexGroup(s, 2 * limit, c.S2PBufferRev))
        return Damaged("the two-port buffer is cut short or unreadable");
    for (core::TComplexArray& a : c.CalibratedS)
        if (!ReadTextComplexGroup(s, limit, a))
            return Damaged("the corrected data are cut short or unreadable");
    long long valid2 = 0, valid3 = 0;
    if (!s.Count(valid2) || !s.Count(valid3)) return Damaged("the buffer flags are unreadable");
    c.S2PBufferValid = valid2 == 1;
    c.S3PBufferValid = valid3 == 1;
    for (engine::TMemArray& plot : c.PlotSpaces) {
        long long m = 0;
        if (!s.Count(m) || m < 0 || m > static_cast<long long>(kMaxPlotPoints))
            return Damaged("a plot data space count is unreadable or out of range");
        plot.resize(static_cast<size_t>(m));
        for (engine::TMemPoint& q : plot)
            if (!s.Real(q.Freq) || !s.Complex(q.Value))
                return Damaged("a plot data space is cut short or unreadable");
    }
    c.PlotVersion = 1;
    // Raw data are optional, but once something follows the plots all four groups must be
    // complete.
    if (!s.AtEnd()) {
        for (core::TComplexArray& a : c.RawData)
            if (!ReadTextComplexGroup(s, limit, a))
                return Damaged("the raw data are cut short or unreadable");
        c.HasRawData = true;
    }
    out = std::move(c);
    return {MemorySpacesParse::Ok, {}};
}

std::string PointCountWarningText(bool forwardCalibrationActive) {
    std::string text = "Warning while retrieving Memory Spaces:\r\n\r\n";
    if (forwardCalibrationActive)
        text += "Number of memory spaces data points does not match calibration.\r\n"
                "Calibration will be INVALIDATED!";
    else
        text += "Number of frequency points will be changed!";
    return text;
}

namespace {

// The file as consecutive parts: the fixed records in `records`, the arrays straight from their
// memory where that holds the file's bytes, else the whole serialised file in `records`.
bool FileParts(const engine::MeasurementData& m, std::string& records,
               std::vector<std::string_view>& parts, std::string& problem) {
    // The parts point into records and, where arrays are used directly, into m, so neither may
    // change or go away until they are written.
    if constexpr (!kArraysAreFileBytes) {
        if (!SerialiseMemorySpaces(m, records, problem)) return false;
        parts = {records};
        return true;
    }
    // A plot too long for its count: the serialiser refuses it before writing anything.
    for (const engine::TMemArray& a : m.PlotSpaces)
        if (a.size() > kMaxPlotPoints) return SerialiseMemorySpaces(m, records, problem);
    // The records of a file without arrays: header, flags and the plot section's head, whose
    // counts are then set to the real ones.
    engine::MeasurementData heads;
    heads.NPoints = m.NPoints;
    heads.S2PBufferValid = m.S2PBufferValid;
    heads.S3PBufferValid = m.S3PBufferValid;
    heads.PlotSweepType = m.PlotSweepType;
    if (!SerialiseMemorySpaces(heads, records, problem)) return false;
    // The 48 bytes are the header in 0 to 15, the flags in 16 to 23, then plot tag, sweep types
    // and, in the last 8, the counts, still 0 as heads has no plots.
    char* counts = records.data() + records.size() - kRecord;
    for (const engine::TMemArray& a : m.PlotSpaces)
        PutU16(counts, static_cast<uint16_t>(a.size()));
    const std::string_view r(records);
    const size_t flagsAt = 2 * kRecord;
    // Cuts the records where the arrays belong. The sequence has to give the same file as
    // SerialiseMemorySpaces.
    parts = {r.substr(0, flagsAt), BytesOf(m.DataSpaces), BytesOf(m.S2PBufferFwd),
             BytesOf(m.S2PBufferRev)};
    for (const core::TComplexArray& a : m.CalibratedS)
        parts.push_back(BytesOf(a));
    parts.push_back(r.substr(flagsAt, kRecord));
    for (const core::TComplexArray& a : m.RawData)
        parts.push_back(BytesOf(a));
    parts.push_back(r.substr(flagsAt + kRecord));
    for (const engine::TMemArray& a : m.PlotSpaces)
        parts.push_back(BytesOf(a));
    return true;
}

} // namespace

void SaveMemorySpaces() {
    std::string records, problem;
    std::vector<std::string_view> parts;
    if (!FileParts(engine::measurement(), records, parts, problem)) {
        ShowStatus("Memory Spaces not saved: " + problem);
        return;
    }
    try {
        core::ReplaceFileContent(FileName(), parts);
    } catch (const core::SettingsWriteError& e) {
        ShowStatus(std::string("Memory Spaces not saved: ") + e.what());
    }
}

void RetrieveMemorySpaces() {
    std::ifstream f(FileName(), std::ios::binary);
    if (!f) return;
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    // A file shorter than a tag and a failed tellg, which gives -1, end as quietly as a missing
    // file.
    if (size < static_cast<std::streamoff>(kRecord)) return;
    f.seekg(0, std::ios::beg);
    // Filled by the read at once: no zeroing of tens of megabytes first.
    const std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size)]);
    if (!f.read(buffer.get(), size)) return;
    const std::string_view bytes(buffer.get(), static_cast<size_t>(size));
    if (RecordTagText(bytes).rfind("MEMSPC", 0) == 0)
        ReadMemorySpacesBinary(bytes);
    else
        ReadMemorySpacesText(bytes);
}

void ReadMemorySpacesBinary(std::string_view bytes) {
    MemorySpacesContent c;
    // First pass: check only, against the absolute limit, so that a good file with too many points
    // for this instrument gets its own message instead of being called damaged. Nothing of the
    // program has changed yet.
    if (!Parsed(ParseBinary(bytes, kAbsoluteMaxPoints, c, false))) return;
    if (c.NPoints > CurrentPointLimit()) {
        ShowStatus("Memory Spaces not retrieved: " + std::to_string(c.NPoints) +
                   " points are not possible with the current instrument.");
        return;
    }
    // Told before the count is changed; the retrieval goes on once the message is closed.
    if (c.NPoints != engine::measurement().NPoints)
        core::ShowMessage(PointCountWarningText(calibration::cal().CalActive[0] != 0));
    if (!ApplyPointCount(c.NPoints)) return;
    // Every per-point array is at the stored count now; the stored values (the noise block's
    // among them) are taken over as they are.
    engine::AllocateSweepArrays();
    // The arrays are read in place: the program's vectors (at the stored count now) lend their
    // memory to the content and take it back at once.
    engine::MeasurementData& m = engine::measurement();
    // From here to TakeOver the measurement holds the vectors of c, so nothing in between may use
    // it. The per-point arrays already have their size, so decoding them need not allocate.
    c.DataSpaces.swap(m.DataSpaces);
    c.S2PBufferFwd.swap(m.S2PBufferFwd);
    c.S2PBufferRev.swap(m.S2PBufferRev);
    c.CalibratedS.swap(m.CalibratedS);
    c.RawData.swap(m.RawData);
    c.PlotSpaces.swap(m.PlotSpaces);
    // The result needs no look: the same bytes passed with the same limit above. This pass also
    // sets HasRawData, without which TakeOver would not give the raw arrays back.
    ParseBinary(bytes, kAbsoluteMaxPoints, c, true);
    if (c.PlotVersion == 0) c.PlotSpaces.swap(m.PlotSpaces); // the file has none: they stay
    TakeOver(c);
}

void ReadMemorySpacesText(std::string_view bytes) {
    MemorySpacesContent c;
    // Here the limit is the instrument's own, so too many points are reported as a count out of
    // range.
    if (!Parsed(ParseMemorySpacesText(bytes, CurrentPointLimit(), c))) return;
    if (!ApplyPointCount(c.NPoints)) return;
    TakeOver(c);
    // Groups of the text carry their own counts and may be empty, so the allocation follows the
    // take-over here, whereas the binary path needs the arrays sized before it lends them.
    engine::AllocateSweepArrays();
}

} // namespace files
