// The PLI reader of the data-file import: the bytes of a PLI file read for a point limit from
// the first byte (small, so that the limit's refusal is reached too).

#include "files/pli_reader.h"
#include "fuzz/fuzz_support.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int limit = 1 + data[0] % 64;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string text;
    const bool header = files::ReadPLIHeader(bytes, text);
    fuzz::Check(!header || text.size() == 55, "a header text that is not 55 characters");
    const files::PliRead r = files::ReadPLIData(bytes, limit);
    if (!r.Ok) {
        fuzz::Check(r.N == 0 && r.Fwd.empty() && r.Rev.empty(), "a refused file handed on data");
        fuzz::Check(!r.Error.empty(), "a file refused without a reason");
        return 0;
    }
    fuzz::Check(header, "a file read without its header");
    fuzz::Check(r.N >= 1 && r.N <= limit, "a point count beyond the limit");
    fuzz::Check(r.Fwd.size() == 2 * static_cast<size_t>(r.N) &&
                    r.Rev.size() == 2 * static_cast<size_t>(r.N),
                "buffers that do not fit the point count");
    fuzz::Check(bytes.size() >= 3 * (files::kPliBlockHeader + 4 + 16 * static_cast<size_t>(r.N)),
                "points read beyond the file");
    return 0;
}
