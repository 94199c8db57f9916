// The calibration kit's arbitrary model: standard, thru and LLC expressions as users type them
// and kit or calibration files bring them, compiled with their wrapping and evaluated with the
// delays. A text that fails gives its message and the part of the compiled text before the
// error; a standard that cannot be evaluated leaves the caller's value alone. The measurement
// simulation's device expressions (in f and w only) go through their own evaluator.

#include "calibration/kit_expressions.h"
#include "calibration/measurement_simulation.h"
#include "core/fp_error.h"
#include "fuzz/fuzz_support.h"

#include <string>
#include <vector>

namespace {

void CheckResult(const calibration::KitCompileResult& r, const std::string& compiled) {
    if (r.Ok) return;
    fuzz::Check(!r.Message.empty(), "a failed compile gives no message");
    fuzz::Check(compiled.compare(0, r.TextToError.size(), r.TextToError) == 0,
                "the text up to the error is not the start of the compiled text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::ExactText text({reinterpret_cast<const char*>(data), size});
    // Lines: the three standards (first character of each the type digit), the thru's
    // transmission and reflection, one LLC standard's ESR, a simulated device's S11.
    std::vector<std::string> lines = fuzz::Split(text.view(), '\n');
    lines.resize(7);
    calibration::CalKit kit;
    kit.LLCStandards.resize(1);
    kit.LLCStandards[0].C = 10e-12;
    kit.LLCStandards[0].CM = 11e-12;
    kit.LLCStandards[0].delay = 30e-12;
    kit.LLCStandards[0].ESR_Expr = lines[5];
    kit.CalExtModelDelay = {-20e-12, 15e-12, 0, 40e-12};
    calibration::KitExpressions e(kit);
    for (size_t n = 0; n < 3; ++n) {
        const std::string& line = lines[n];
        kit.CalExtModelType[n] = line.empty() ? 0 : static_cast<unsigned char>(line[0]) % 3;
        kit.CalExtModelExpr[n] = line.empty() ? line : line.substr(1);
        CheckResult(e.CompileStandard(static_cast<int>(n) + 1),
                    calibration::WrapStandardExpr(kit.CalExtModelType[n], kit.CalExtModelExpr[n]));
    }
    kit.CalExtModelThruTrans = lines[3];
    kit.CalExtModelThruRef = lines[4];
    CheckResult(e.CompileThru(0), lines[3]);
    CheckResult(e.CompileThru(1), lines[4]);
    CheckResult(e.CompileLLC(0), calibration::WrapLLCExpr(lines[5]));

    const calibration::KitMemories mem = {core::TComplex{0.5, -0.25}, core::TComplex{0, 1},
                                          core::TComplex{0, 0}, core::TComplex{-1, 0}};
    for (double f : {0.0, 1e3, 1.3e9}) {
        for (int n : {1, 2, 3, 4, 4 + 256, 5}) {
            const core::TComplex before{0.125, -0.5};
            core::TComplex g = before;
            if (!e.StandardAt(n, f, mem, g))
                fuzz::Check(g.Re == before.Re && g.Im == before.Im,
                            "a standard that failed changed the value");
        }
        core::TComplex t{1, 0}, r{0, 0};
        if (!e.ThruAt(f, mem, t, r))
            fuzz::Check(t.Re == 1 && t.Im == 0 && r.Re == 0 && r.Im == 0,
                        "a thru that failed changed the ideal thru");
    }
    calibration::SimulationDevice device;
    const calibration::KitCompileResult sim = device.Compile(calibration::kSimS11, lines[6]);
    CheckResult(sim, lines[6]);
    if (sim.Ok) {
        try {
            device.Evaluate(calibration::kSimS11, 1.3e9);
        } catch (const core::FpError&) {
        } catch (const core::ParserError&) {
        }
    }
    return 0;
}
