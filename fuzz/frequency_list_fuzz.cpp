// "FList.csv", the frequency list of listed sweeps: read into rows, checked into segments and
// their points, and written back. What the writer makes reads back as written.

#include "files/frequency_list.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::ExactText text({reinterpret_cast<const char*>(data), size});
    const files::FListRows rows = files::ParseFListText(text.view());
    const files::FListBuild built = files::BuildFListFreqs(rows);
    if (built.FaultyRow == 0) {
        fuzz::Check(built.Freqs.size() <= static_cast<size_t>(files::kMaxFListPoints),
                    "a list beyond the point limit was taken");
        fuzz::Check(built.Borders.size() + 1 == built.Ranges.size() || built.Ranges.empty(),
                    "a border for every segment but the last");
    }
    const std::string written = files::FListText(rows);
    fuzz::Check(files::FListText(files::ParseFListText(written)) == written,
                "a list file the program wrote does not read back as written");
    return 0;
}
