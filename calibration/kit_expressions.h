#pragma once
// The arbitrary model of the calibration kit: the standard and thru expressions compiled once
// and evaluated per point, the model shown as traces, and the realtime recalibration that
// every change of the kit runs.
//
// Two evaluators:
// - the standard evaluator, variables f, w, c, Mem1..Mem4; slots 0, 1, 2 = open, short, load,
//   slot 3 + j = LLC standard j;
// - the thru evaluator, variables f, w, Mem1..Mem4; slot 0 = transmission, slot 1 = reflection.
// f and w are the point's frequency and 2πf, c a capacitance (0 until an LLC standard was
// evaluated, then that standard's), Mem1..Mem4 the data-space blocks 4..7 at the point.
//
// The standards are compiled wrapped: type 1 (admittance) as "y2s(" + text + ")", type 2
// (impedance) as "z2s(" + text + ")", an LLC standard as a series capacitance c with its ESR.

#include <array>
#include <string>
#include <vector>

#include "calibration/cal_kit.h"
#include "core/complex.h"
#include "core/complex_parser.h"

namespace engine {
struct MeasurementData;
} // namespace engine

namespace calibration {

// The text compiled for a standard expression of the given type (0 S, 1 Y, 2 Z).
std::string WrapStandardExpr(int type, const std::string& expr);
// The text compiled for an LLC standard with the given ESR expression.
std::string WrapLLCExpr(const std::string& esrExpr);

// The outcome of one compile: the text up to the error and the message on failure.
struct KitCompileResult {
    bool Ok = true;
    std::string TextToError;
    std::string Message;
};

// Compiles text into slot of p; on failure the text up to the error position (a middle dot
// counts as one character) and the message.
KitCompileResult CompileExpression(core::TComplexParser& p, const std::string& text, int slot);

// Mem1..Mem4 of one point.
using KitMemories = std::array<core::TComplex, 4>;

class KitExpressions final : public StandardExpressions {
public:
    explicit KitExpressions(CalKit& k);

    // Compiles standard n (1..3) into slot n − 1, thru expression k (0 transmission,
    // 1 reflection) into slot k, LLC standard j into slot 3 + j.
    KitCompileResult CompileStandard(int n);
    KitCompileResult CompileThru(int k);
    KitCompileResult CompileLLC(int j);

    // The value of standard n (see StandardExpressions) at frequency f; false, G unchanged,
    // when the standard's slot is not compiled or its evaluation fails.
    bool StandardAt(int n, double f, const KitMemories& mem, core::TComplex& G);
    // Transmission (with the thru delay) and reflection of the thru at frequency f; false, T
    // and R unchanged, when either expression is not compiled or fails.
    bool ThruAt(double f, const KitMemories& mem, core::TComplex& T, core::TComplex& R);

    // The same at point i of the shared grid, Mem1..Mem4 from the data spaces.
    void StandardExprValue(int n, int i, core::TComplex& G) override;
    // A thru that cannot be evaluated leaves T and R as passed in and shows once, until a
    // thru expression compiles again, "Thru standard expression not compiled! Ideal thru
    // used." in the main window's status bar. The values are kept per point and used again
    // while the point's frequency, its Mem1..Mem4, the thru delay and the compiled thru are
    // the same.
    void ThruExprValue(int i, core::TComplex& T, core::TComplex& R) override;
    void ThruExprValues(int first, int count, core::TComplex* T, core::TComplex* R) override;

    // The variable c as it stands.
    double Capacitance() const { return stdValues_[2].Re; }

private:
    void ThruExprValueOf(const engine::MeasurementData& m, int i, core::TComplex& T,
                         core::TComplex& R);

    CalKit& kit_;
    core::TComplexParser std_;
    core::TComplexParser thru_;
    core::TComplexArray stdValues_;
    core::TComplexArray thruValues_;
    bool thruFaultShown_ = false;

    // The thru of one point as last evaluated.
    struct ThruPoint {
        double F = 0;
        double Delay = 0;
        KitMemories Mem{};
        unsigned Generation = 0; // 0: nothing kept
        bool Ok = false;
        core::TComplex T, R;
    };
    std::vector<ThruPoint> thruCache_;
    unsigned thruGeneration_ = 1; // counts the compiles of the thru
};

inline constexpr const char* kThruNotCompiledText =
    "Thru standard expression not compiled! Ideal thru used.";

// --- The program's kit evaluators (plugged into kit()) ---

KitExpressions& kitExpressions();

// What the kit dialog's check boxes say: generate traces of the model (CheckGen), realtime
// recalibration (CheckRecal).
struct KitTools {
    bool Generate = false;
    bool Realtime = false;
};
KitTools& kitTools();

// The last compile result of each dialog page: open, short, load, thru.
std::array<KitCompileResult, 4>& kitCompileResults();
inline constexpr int kThruPage = 3;

// Compiles standard n (1..3) of kit(). On success: GenerateStandardTrace(n) when Generate,
// then, after start-up, Recalibrate(kitTools().Realtime); a redraw is requested. The result
// is kept in kitCompileResults()[n − 1].
bool CompileStandardExpr(int n, bool Generate);
// The same for thru expression k (0 transmission, 1 reflection); GenerateThruTrace.
bool CompileThruExpr(int k, bool Generate);
// Standards 1, 2 and 3, without traces; true when all compile.
bool CompileAllStandardExprs();
// LLC standard j; true when it compiles.
bool CompileLLCExpr(int j);

// The model of standard n over the grid into data-space block 1 (S11).
void GenerateStandardTrace(int n);
// When kitTools().Generate: the thru's T into block 0 (S21) and R into block 1 (S11).
void GenerateThruTrace();

inline constexpr const char* kNoMeasurementDataText = "No Measurement data availabe!";

// Re-solves the reflection terms of CalDirection (and of the other path on a single-path
// analyzer). With Enable the stored device measurement is corrected again: the full two-port
// correction when a complete term set exists and CalOptDisplay ≥ 3, else S11 only. An empty
// RawData[1] raises core::UserError with kNoMeasurementDataText.
void Recalibrate(bool Enable);

} // namespace calibration
