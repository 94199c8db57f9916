// Calibration file headers as the file browser reads them for every file of a folder: a
// header is read to its end whenever the whole file reads, agrees with it, and reads the
// same from a buffer and from a file.

#include "calibration/cal_file.h"
#include "fuzz/fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::ExactText text({reinterpret_cast<const char*>(data), size});
    calibration::TCalInfo info;
    calibration::ParseCalFileHeader(text.view(), info);

    const std::string path = fuzz::WriteFile("h.cal", text.view());
    calibration::TCalInfo fromFile;
    calibration::ReadCalFileHeader(path, fromFile);
    fuzz::Check(fromFile.Valid == info.Valid, "a header reads differently from a file");
    if (info.Valid) {
        fuzz::Check(fromFile.Measured == info.Measured && fromFile.Active == info.Active &&
                        fromFile.NPoints == info.NPoints && fromFile.Comment == info.Comment,
                    "a header's values differ when read from a file");
        fuzz::Check(info.Version >= 0 && info.Version <= 0xFFFF, "a version beyond its word");
    }

    calibration::CalFileRecord r;
    std::string error;
    if (!calibration::ParseCalFile(text.view(), "h.cal", 200, r, error)) return 0;
    fuzz::Check(info.Valid, "a file that reads whole has a header that does not");
    fuzz::Check(info.Kind == r.InstrumentKind && info.Mode == r.Mode && info.NPoints == r.NPoints &&
                    info.Measured == r.Paths[0].Measured && info.Active == r.Paths[0].Active,
                "a header disagrees with the whole file");
    fuzz::Check(info.Comment == (r.HasComment ? r.Comment : std::string("-")),
                "a header's comment disagrees with the whole file");
    fuzz::Check(info.LLCCount == static_cast<int>(r.LLCStandards.size()),
                "a header's LLC count disagrees with the whole file");
    return 0;
}
