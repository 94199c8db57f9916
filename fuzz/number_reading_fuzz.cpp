// Number reading: the formatter's float reader (TryStrToFloat, StrToFloat), the integer and
// hexadecimal readers of edit fields and stored texts (TextToInt, HexToStr), and the number
// arguments of scripts. Every line of the input is read by each of them from a block of exactly
// its size; a value read is written in the program's forms and must read back.

#include "app/script_files.h"
#include "core/number_format.h"
#include "core/text_conversions.h"
#include "fuzz/fuzz_support.h"

#include <cmath>

namespace {

void CheckFloat(std::string_view text) {
    double x = 1234.5;
    const bool ok = core::TryStrToFloat(text, x);
    bool thrown = false;
    try {
        const double y = core::StrToFloat(text);
        fuzz::Check(ok && (y == x || (std::isnan(x) && std::isnan(y))),
                    "StrToFloat and TryStrToFloat disagree");
    } catch (const core::ConvertError&) {
        thrown = true;
    }
    fuzz::Check(thrown != ok, "StrToFloat refused what TryStrToFloat read, or the reverse");
    if (!ok) {
        fuzz::Check(x == 1234.5, "a float read that failed changed its value");
        return;
    }
    if (!std::isfinite(x)) return;
    // Seventeen significant digits hold every double exactly.
    double again = 0;
    fuzz::Check(core::TryStrToFloat(core::FormatGeneral(x, 17), again) && again == x,
                "a value does not read back from its 17-digit text");
    fuzz::Check(core::TryStrToFloat(core::FormatE(x, 17), again) && again == x,
                "a value does not read back from its 17-digit exponent text");
    // The program's own forms (15 digits) read back as nearly the same value.
    for (const std::string& form : {core::FloatToStr(x), core::PlainReal(x), core::FormatE(x)}) {
        fuzz::Check(core::TryStrToFloat(form, again), "a value's written form does not read");
        fuzz::Check(std::fabs(again - x) <= 1e-14 * std::fabs(x) + 5e-324,
                    "a value's written form reads back changed");
    }
}

void CheckInteger(std::string_view text) {
    for (int kind = 0; kind <= 2; ++kind) {
        try {
            const int32_t n = core::TextToInt(text, kind);
            fuzz::Check(kind != 2 || text.empty(), "TextToInt took a kind it does not know");
            if (kind == 1)
                fuzz::Check(core::TextToInt(std::to_string(n), 1) == n,
                            "an integer does not read back from its decimal text");
        } catch (const core::ConvertError&) {
        }
    }
    try {
        const std::string s = core::HexToStr(text);
        fuzz::Check(s.size() == text.size() / 2, "HexToStr gave the wrong number of bytes");
        fuzz::Check(core::HexToStr(core::StrToHex(s)) == s, "bytes do not read back from hex");
    } catch (const core::ConvertError&) {
    }
}

void CheckScriptNumbers(const std::string& token) {
    int n = 0;
    if (core::ScriptInteger(token, n)) {
        int again = ~n;
        fuzz::Check(core::ScriptInteger(std::to_string(n), again) && again == n,
                    "a script integer does not read back");
    }
    double x = 0;
    if (core::ScriptReal(token, x)) fuzz::Check(std::isfinite(x), "a script real not finite");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : fuzz::Split(bytes, '\n')) {
        const fuzz::ExactText text(line);
        CheckFloat(text.view());
        CheckInteger(text.view());
        CheckScriptNumbers(line);
    }
    return 0;
}
