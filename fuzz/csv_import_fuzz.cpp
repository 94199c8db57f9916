// Foreign csv files of the data-file import (three dialects): the text of a file read for a
// point limit from the first byte.

#include "files/csv_import.h"
#include "fuzz/fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int limit = 1 + data[0] % 64;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const files::CsvRead r = files::ReadCsvText(text, limit);
    if (!r.Ok) {
        fuzz::Check(!r.Error.empty(), "a file refused without a reason");
        fuzz::Check(r.Freq.empty() && r.Values.empty(), "a refused file handed on data");
        return 0;
    }
    fuzz::Check(r.Dialect != files::CsvDialect::None, "a file read without a dialect");
    fuzz::Check(!r.Freq.empty() && r.Freq.size() <= static_cast<size_t>(limit),
                "a point count beyond the limit");
    fuzz::Check(r.Freq.size() == r.Values.size(), "frequencies and values that differ in count");
    return 0;
}
