// The Touchstone reader of the data-file import: the text of an s1p, s2p or s3p file (port
// count from the first byte, 1 to 3; the rest is the text) read for a small point limit, so
// that the limit's refusal is reached too.

#include "files/touchstone_reader.h"
#include "fuzz/fuzz_support.h"

#include <cmath>

// An empty input is turned away first, because the first byte is read as the selector for both the
// port count and the limit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int ports = 1 + data[0] % 3;
    // The limit runs from 1 to 40. A first byte of 10 gives 2 ports and a limit of 3.
    const int limit = 1 + (data[0] >> 2) % 40;
    const fuzz::ExactText text(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const files::TouchstoneRead r = files::ReadTouchstone(text.view(), ports, limit);
    if (!r.ok()) {
        fuzz::Check(!r.Message.empty() && !r.Caption.empty(), "a file refused without a message");
        fuzz::Check(r.FailLine >= 0, "a refusal without its line");
        // A refusal must be complete: records accepted before the failing line may not remain in
        // the result.
        fuzz::Check(r.PointCount == 0 && r.Values.empty() && r.FreqHz.empty() &&
                        r.FreqWritten.empty() && r.Grid.n == 0,
                    "a refused file handed on data");
        return 0;
    }
    const size_t n = static_cast<size_t>(r.PointCount);
    fuzz::Check(r.PointCount >= 1 && r.PointCount <= limit, "a point count beyond the limit");
    // A record holds a full square matrix, so 5 points of a two-port file make 20 values.
    fuzz::Check(r.FreqHz.size() == n && r.FreqWritten.size() == n &&
                    r.Values.size() == n * static_cast<size_t>(ports * ports) &&
                    r.Grid.n == r.PointCount,
                "arrays that do not fit the point count");
    // The count was checked to be at least 1 beforehand, since front() and back() need a record.
    fuzz::Check(r.FirstFreq == r.FreqWritten.front() && r.LastFreq == r.FreqWritten.back(),
                "first or last frequency not the records'");
    for (size_t i = 0; i < n; ++i)
        fuzz::Check(std::isfinite(r.FreqHz[i]), "a frequency that is not a number");
    for (const core::TComplex& v : r.Values)
        fuzz::Check(std::isfinite(v.Re) && std::isfinite(v.Im), "a value that is not a number");
    fuzz::Check(r.Header.UnitExp >= 0 && r.Header.UnitExp <= 3 && r.Header.DataFormat >= 0 &&
                    r.Header.DataFormat <= 2 && r.Header.R1 > 0 && r.Header.R2 > 0,
                "an option line out of its range");
    fuzz::Check(r.ListType >= 1 && r.ListType <= 3, "a list type out of its range");
    // The reader's own results go on unchanged, so the decision is tried on just what the reader
    // can produce.
    const files::SweepTypeDecision d =
        files::DecideSweepType(r.Grid, r.ListTypeKnown, r.ListType, r.Header.UnitExp, r.LastFreq);
    int points = 0;
    for (const auto& row : d.Rows)
        points += row.Points;
    // The rows must add up to the point count only when a list is chosen; for other choices the
    // sum is ignored.
    fuzz::Check(d.Choice != files::SweepTypeChoice::List || points == r.PointCount,
                "list rows that do not hold every record");
    return 0;
}
