// The expression language: any text compiles and evaluates to a value or a message, over a
// few variables as the custom traces and the calibration kit register them.

#include "core/complex_parser.h"
#include "fuzz/fuzz_support.h"

#include <array>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr std::array<std::string_view, 5> kNames = {"S21", "S11", "F", "W", "MEM1"};
    static constexpr std::array<core::TComplex, 5> kValues = {
        core::TComplex{0.5, -0.25}, core::TComplex{-0.1, 0.9}, core::TComplex{1e6, 0},
        core::TComplex{6.283185307179586e6, 0}, core::TComplex{0, 0}};
    const fuzz::ExactText text({reinterpret_cast<const char*>(data), size});
    core::TComplex r{0, 0};
    std::string error;
    if (!core::EvaluateExpressionText(text.view(), kNames, kValues, r, error))
        fuzz::Check(!error.empty(), "a failed expression gives no message");
    return 0;
}
