// Calibration files as users keep, copy and edit them: any text is either refused with a
// message that names the file, or read into a record whose format-6 text reads back to the
// same text.

#include "calibration/cal_file.h"
#include "fuzz/fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::ExactText text({reinterpret_cast<const char*>(data), size});
    calibration::CalFileRecord r;
    std::string error;
    if (!calibration::ParseCalFile(text.view(), "f.cal", 200, r, error)) {
        fuzz::Check(error.rfind("Error reading Cal file!\r\n", 0) == 0, "refusal without its head");
        fuzz::Check(error.find("File = f.cal, line ") != std::string::npos,
                    "refusal without the file and line");
        return 0;
    }
    if (!r.HasModel) return 0;
    const std::string written = calibration::FormatCalFile(r);
    calibration::CalFileRecord back;
    fuzz::Check(calibration::ParseCalFile(written, "f.cal", 200, back, error),
                "a written file is refused");
    fuzz::Check(calibration::FormatCalFile(back) == written, "a written file reads back changed");
    return 0;
}
