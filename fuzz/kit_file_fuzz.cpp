// Calibration kit files (*.ckf) as the kit dialog loads them: the values found are checked for
// the reader's promises, set on a kit and written out again.

#include "calibration/kit_file.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// An empty optional passes, since a key may be missing from the file; only a value that was read
// must not be NaN or infinite.
bool FiniteOrEmpty(const std::optional<double>& x) {
    return !x || std::isfinite(*x);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path =
        fuzz::WriteFile("kit.ckf", {reinterpret_cast<const char*>(data), size});
    // Whatever bytes the file holds, even none, a result must come back; it is checked before
    // *read, because dereferencing an empty optional is undefined.
    std::optional<calibration::KitFileValues> read = calibration::ReadKitFile(path);
    fuzz::Check(read.has_value(), "an existing kit file does not read");
    const calibration::KitFileValues& v = *read;
    fuzz::Check(v.LLCStandards.size() <= calibration::kKitFileMaxLLCStandards,
                "more LLC standards than the kit takes");
    fuzz::Check(!v.CalStandardModel || (*v.CalStandardModel >= 0 && *v.CalStandardModel <= 2),
                "a model outside simple, ideal and arbitrary");
    // Set only after a standard's own checks, so the first incomplete standard may still hold some
    // values. Each one after it must hold none: if the first is incomplete, a Type in the second
    // fails.
    bool stopped = false;
    for (const calibration::KitFileStandard& s : v.Standards) {
        fuzz::Check(!stopped || (!s.Type && !s.Expr && !s.Delay),
                    "a standard read behind a missing key");
        fuzz::Check(!s.Type || (*s.Type >= 0 && *s.Type <= 2), "a standard type outside S, Y, Z");
        fuzz::Check(FiniteOrEmpty(s.Delay), "a standard delay that is not finite");
        stopped = stopped || !s.complete();
    }
    for (const std::optional<double>* x :
         {&v.VelocityFactor, &v.DelayOpen, &v.DelayShort, &v.R_Load, &v.C_Load, &v.CalDelThru,
          &v.CalTThru, &v.ThruDelay})
        fuzz::Check(FiniteOrEmpty(*x), "a kit value that is not finite");
    // The kit browser's view of the same file.
    const calibration::TCalStdInfo info = calibration::ReadCalStdInfo(path);
    fuzz::Check(info.Read, "an existing kit file is not listed");
    // The browser shows "-" for an empty comment; a file whose comment is itself "-" passes by the
    // equality.
    fuzz::Check(info.KitComment == v.Comment || (info.KitComment == "-" && v.Comment.empty()),
                "the browser shows another comment than the kit dialog loads");
    calibration::CalKit kit;
    double velocityFactor = 0.7;
    calibration::ApplyKitFileValues(v, kit, velocityFactor);
    const std::string text = calibration::KitFileText(kit, velocityFactor);
    size_t lines = 0;
    // The test at > 0 keeps text[at - 1] inside the string when the text starts with a line feed.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        fuzz::Check(at > 0 && text[at - 1] == '\r', "a written line not ended by CR LF");
        ++lines;
    }
    // Each line feed already has its own CR before it, so equal counts leave no CR over.
    fuzz::Check(static_cast<size_t>(std::count(text.begin(), text.end(), '\r')) == lines,
                "a CR inside a written line");
    fuzz::Check(!text.empty() && text.back() == '\n', "a written kit not ended by a line end");
    // The count comes from the kit after the values are set, not from the file: two LLC standards
    // give 22 + 12 = 34 lines.
    fuzz::Check(lines == 22 + 6 * kit.LLCStandards.size(), "a written kit with a wrong line count");
    return 0;
}
