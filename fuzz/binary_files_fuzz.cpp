// The binary measurement files of the data-file import: the bytes of a file read for a point
// limit from the first byte (small, so that the limit's refusal is reached too); a file read
// is written again and must give back its header fields and data; read in small slices it
// reads the same.

#include "files/binary_files.h"
#include "fuzz/fuzz_support.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Values compared bit for bit (a file may hold NaNs).
template <typename T> bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int limit = 1 + data[0] % 64;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const files::BinaryRead r = files::ReadBinaryBytes(bytes, limit);
    // Read again in slices of 1..8 bytes a call: the same outcome.
    files::MemoryBinarySource slices(bytes, 1 + data[0] / 64 + data[0] % 5);
    const files::BinaryRead sliced = files::ReadBinaryFrom(slices, limit);
    fuzz::Check(sliced.Ok == r.Ok && sliced.Error == r.Error &&
                    SameBits(sliced.File.Data, r.File.Data) &&
                    SameBits(sliced.File.FreqList, r.File.FreqList),
                "a file read in slices that reads otherwise");
    if (!r.Ok) {
        fuzz::Check(!r.Error.empty(), "a file refused without a reason");
        fuzz::Check(r.File.Data.empty() && r.File.FreqList.empty(),
                    "a refused file handed on data");
        return 0;
    }
    const files::BinaryFile& f = r.File;
    fuzz::Check(f.N >= 1 && f.N <= limit, "a point count beyond the limit");
    const size_t n = static_cast<size_t>(f.N);
    fuzz::Check(f.Data.size() == (f.TwoPort() ? 4 * n : n), "data that do not fit the count");
    fuzz::Check(f.SweepType != 3 || f.FreqList.size() == n, "a list that does not fit the count");
    const std::string again = files::BinaryFileBytes(f);
    fuzz::Check(again.size() <= bytes.size(), "more written than read");
    // The header's fields and the data part come back bit for bit (the reserved bytes are
    // written as zero; a single-precision range is widened and narrowed again).
    const std::string_view in(bytes);
    const size_t dataBytes = 8 * f.Data.size();
    fuzz::Check(in.substr(0, 12) == std::string_view(again).substr(0, 12),
                "a header that does not write back");
    fuzz::Check(in.substr(again.size() - dataBytes, dataBytes) ==
                    std::string_view(again).substr(again.size() - dataBytes),
                "data that do not write back");
    files::LoggedTemperatureText(f.Temperature, f.TimeStamp);
    return 0;
}
