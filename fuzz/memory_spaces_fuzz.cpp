// The "MemorySpaces.dat" readers: the bytes of a file in either form, read for a point limit
// from the first byte (small, so that the limit's refusal is reached too). A file accepted in
// binary form is written again and must give the same bytes up to the end of what was read.

#include "files/memory_spaces.h"
#include "fuzz/fuzz_support.h"

#include <string>
#include <string_view>

namespace {

void CheckContent(const files::MemorySpacesContent& c, int limit) {
    const size_t n = static_cast<size_t>(c.NPoints);
    fuzz::Check(c.NPoints >= 1 && c.NPoints <= limit, "a point count beyond the limit");
    fuzz::Check(c.DataSpaces.size() == engine::kDataSpaceBlocks * n,
                "data spaces that do not fit the point count");
    fuzz::Check(c.S2PBufferFwd.size() <= 2 * static_cast<size_t>(limit) &&
                    c.S2PBufferRev.size() <= 2 * static_cast<size_t>(limit),
                "a two-port buffer beyond the limit");
    for (size_t k = 0; k < 4; ++k) {
        fuzz::Check(c.CalibratedS[k].size() <= static_cast<size_t>(limit) &&
                        c.RawData[k].size() <= static_cast<size_t>(limit),
                    "a per-point array beyond the limit");
        fuzz::Check(c.PlotSpaces[k].size() <= files::kMaxPlotPoints, "a plot beyond its count");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int limit = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (int form = 0; form < 2; ++form) {
        files::MemorySpacesContent c;
        const files::MemorySpacesParseResult r =
            form == 0 ? files::ParseMemorySpacesBinary(bytes, limit, c)
                      : files::ParseMemorySpacesText(bytes, limit, c);
        if (r.Outcome != files::MemorySpacesParse::Ok) {
            fuzz::Check(c.NPoints == 0 && c.DataSpaces.empty(), "a refused file handed on data");
            fuzz::Check((r.Outcome == files::MemorySpacesParse::Damaged) == !r.Problem.empty(),
                        "a damaged file without a reason, or a foreign one with one");
            continue;
        }
        CheckContent(c, limit);
        if (form == 1) continue;
        // Written again, the file gives the same bytes as far as the reader went.
        engine::MeasurementData m;
        m.NPoints = c.NPoints;
        m.DataSpaces = c.DataSpaces;
        m.S2PBufferFwd = c.S2PBufferFwd;
        m.S2PBufferRev = c.S2PBufferRev;
        m.CalibratedS = c.CalibratedS;
        m.RawData = c.RawData;
        m.S2PBufferValid = c.S2PBufferValid;
        m.S3PBufferValid = c.S3PBufferValid;
        std::string out, problem;
        fuzz::Check(files::SerialiseMemorySpaces(m, out, problem), "an accepted file not written");
        const size_t n = static_cast<size_t>(c.NPoints);
        const size_t flagsAt = 16 + 16 * (engine::kDataSpaceBlocks + 8) * n;
        const size_t rawLength = 16 * 4 * n;
        fuzz::Check(bytes.size() >= flagsAt + 8 + rawLength &&
                        out.compare(16, flagsAt - 16, bytes.substr(16, flagsAt - 16)) == 0 &&
                        out.compare(flagsAt + 8, rawLength, bytes.substr(flagsAt + 8, rawLength)) ==
                            0,
                    "arrays read from other places than they are written to");
    }
    return 0;
}
