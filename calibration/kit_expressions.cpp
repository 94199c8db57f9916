/*
 * Compiles the kit's model texts into the slots of two parsers and evaluates them per frequency,
 * together with the memory values of the grid point. A compile must have filled a slot before
 * StandardAt or ThruAt can load the variables, evaluate it and apply the delay. Thru results are
 * kept per point and tied to a compile counter, so compiling a thru text makes the old ones stale.
 * The free functions share one evaluator: a successful compile of a standard or thru goes on to
 * the optional trace, Recalibrate and a redraw request. Recalibrate takes raw data through the
 * correction into the data-space blocks.
 */
#include "calibration/kit_expressions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "calibration/cal_data.h"
#include "calibration/error_correction.h"
#include "calibration/error_terms.h"
#include "calibration/port_extension.h"
#include "core/fp_error.h"
#include "core/main_window_state.h"
#include "core/user_error.h"
#include "engine/measurement_data.h"
#include "engine/sweep_control.h"
#include "engine/sweep_grid.h"

namespace calibration {

using core::TComplex;

namespace {

// Value-vector positions.
enum StdVar { kStdF, kStdW, kStdC, kStdMem1 };
// The positions must follow the AddVariable order in the KitExpressions constructor. The thru has
// no c, so Mem1 sits at 2 here but at 3 for the standards.
enum ThruVar { kThruF, kThruW, kThruMem1 };

constexpr int kFirstLLCSlot = 3;

// V·e^{jφ}; false when the product faults.
bool Rotated(const TComplex& V, double phi, TComplex& out) {
    try {
        core::CMul(V, core::Cmplx(std::cos(phi), std::sin(phi)), out);
    } catch (const core::FpError&) {
        return false;
    }
    // A product can overflow without raising FpError, so infinities and NaN are turned into a
    // failure here as well.
    return std::isfinite(out.Re) && std::isfinite(out.Im);
}

// Mem1..Mem4 of point i: data-space blocks 4..7, 0 where the data spaces are short.
KitMemories MemoriesAt(const engine::MeasurementData& m, int i) {
    KitMemories mem{};
    if (i < 0 || i >= m.NPoints) return mem;
    for (size_t b = 0; b < mem.size(); ++b) {
        // Blocks lie one after the other, NPoints values each: with 201 points, Mem2 (b = 1) of
        // point 10 is at 5 * 201 + 10 = 1015.
        const size_t at = (4 + b) * static_cast<size_t>(m.NPoints) + static_cast<size_t>(i);
        if (at < m.DataSpaces.size()) mem[b] = m.DataSpaces[at];
    }
    return mem;
}

KitMemories MemoriesAt(int i) {
    return MemoriesAt(engine::measurement(), i);
}

double FrequencyOf(const engine::MeasurementData& m, int i) {
    const auto& freq = m.Freq;
    return i >= 0 && static_cast<size_t>(i) < freq.size() ? freq[static_cast<size_t>(i)] : 0.0;
}

double FrequencyOf(int i) {
    return FrequencyOf(engine::measurement(), i);
}

void RequestRedraw() {
    core::mainWindow().RedrawRequest = true;
}

// Block b of the data spaces at point i, when the data spaces hold it.
TComplex* DataSpacePoint(int b, int i) {
    engine::MeasurementData& m = engine::measurement();
    // A negative i must not come in, as the cast would wrap it. The returned pointer goes stale
    // when DataSpaces is resized.
    const size_t at =
        static_cast<size_t>(b) * static_cast<size_t>(m.NPoints) + static_cast<size_t>(i);
    return at < m.DataSpaces.size() ? &m.DataSpaces[at] : nullptr;
}

} // namespace

std::string WrapStandardExpr(int type, const std::string& expr) {
    switch (type) {
    case 1:
        return "y2s(" + expr + ")";
    case 2:
        return "z2s(" + expr + ")";
    default:
        return expr;
    }
}

std::string WrapLLCExpr(const std::string& esrExpr) {
    return "z2s(1/(i*w*c)+" + esrExpr + ")";
}

KitExpressions::KitExpressions(CalKit& k) : kit_(k) {
    for (const char* name : {"f", "w", "c", "Mem1", "Mem2", "Mem3", "Mem4"})
        std_.AddVariable(name);
    for (const char* name : {"f", "w", "Mem1", "Mem2", "Mem3", "Mem4"})
        thru_.AddVariable(name);
    stdValues_.assign(static_cast<size_t>(std_.VariableCount()), TComplex{});
    thruValues_.assign(static_cast<size_t>(thru_.VariableCount()), TComplex{});
}

KitCompileResult CompileExpression(core::TComplexParser& p, const std::string& text, int slot) {
    KitCompileResult r;
    p.Expression = text;
    if (p.Compile(slot)) return r;
    r.Ok = false;
    const int pos = p.GetErrorPosition();
    // The position counts characters; a middle dot in UTF-8 is one character of two bytes.
    size_t bytes = 0;
    // Turns the character position into a byte offset. For "a·b+" and position 3 the steps are 1,
    // 2 and 1 bytes, so the first 4 bytes, "a·b", are returned. For a wrapped standard the text
    // also includes the wrapper's opening.
    for (int chars = 0; chars < pos && bytes < text.size(); ++chars)
        bytes += text.compare(bytes, 2, "\xC2\xB7") == 0 ? 2 : 1;
    r.TextToError = text.substr(0, std::min(bytes, text.size()));
    r.Message = p.GetErrorMessage();
    return r;
}

KitCompileResult KitExpressions::CompileStandard(int n) {
    const auto at = static_cast<size_t>(n - 1);
    return CompileExpression(
        std_, WrapStandardExpr(kit_.CalExtModelType[at], kit_.CalExtModelExpr[at]), n - 1);
}

KitCompileResult KitExpressions::CompileThru(int k) {
    // Counted before the compile and even when it fails, because the slot may have changed either
    // way and values kept from the earlier text must not be reused.
    ++thruGeneration_;
    KitCompileResult r =
        CompileExpression(thru_, k == 0 ? kit_.CalExtModelThruTrans : kit_.CalExtModelThruRef, k);
    // A failed compile leaves the flag alone, so retrying a bad text does not repeat the status
    // message.
    if (r.Ok) thruFaultShown_ = false;
    return r;
}

KitCompileResult KitExpressions::CompileLLC(int j) {
    const T_LLC_Pars& p = kit_.LLCStandards.at(static_cast<size_t>(j));
    return CompileExpression(std_, WrapLLCExpr(p.ESR_Expr), kFirstLLCSlot + j);
}

bool KitExpressions::StandardAt(int n, double f, const KitMemories& mem, TComplex& G) {
    // The low byte is the standard, 1..3 or 4 + j for an LLC standard; bit 256 asks for the LLC's
    // C and delay instead of CM. So n = 260 gives k = 4, j = 0, nominal.
    const int k = n & 255;
    const bool nominal = (n & 256) != 0 && k >= 4;
    if (k < 1 || std_.NumberOfFunctions() < k || !std_.Compiled(k - 1)) return false;
    const double w = 2 * std::numbers::pi * f;
    stdValues_[kStdF] = core::Cmplx(f, 0);
    stdValues_[kStdW] = core::Cmplx(w, 0);
    const T_LLC_Pars* llc = nullptr;
    if (k >= 4) {
        const auto j = static_cast<size_t>(k - 4);
        if (j >= kit_.LLCStandards.size()) return false;
        llc = &kit_.LLCStandards[j];
        // The value stays in the vector afterwards, so a later evaluation of standards 1..3 whose
        // text uses c sees the last LLC capacitance.
        stdValues_[kStdC] = core::Cmplx(nominal ? llc->C : llc->CM, 0);
    }
    std::copy(mem.begin(), mem.end(), stdValues_.begin() + kStdMem1);
    TComplex V;
    if (!std_.TryEvaluate(k - 1, stdValues_, V)) return false;
    // With CM the value is returned as evaluated; the delay belongs to the nominal LLC model and
    // to standards 1..3.
    if (llc && !nominal) {
        G = V;
        return true;
    }
    const double delay = llc ? llc->delay : kit_.CalExtModelDelay[static_cast<size_t>(k - 1)];
    TComplex out;
    if (!Rotated(V, w * delay, out)) return false;
    G = out;
    return true;
}

bool KitExpressions::ThruAt(double f, const KitMemories& mem, TComplex& T, TComplex& R) {
    if (thru_.NumberOfFunctions() < 2 || !thru_.Compiled(0) || !thru_.Compiled(1)) return false;
    const double w = 2 * std::numbers::pi * f;
    thruValues_[kThruF] = core::Cmplx(f, 0);
    thruValues_[kThruW] = core::Cmplx(w, 0);
    std::copy(mem.begin(), mem.end(), thruValues_.begin() + kThruMem1);
    // Both values go into locals first, so a failure of either expression or of the rotation
    // leaves T and R untouched.
    TComplex t, r, out;
    if (!thru_.TryEvaluate(0, thruValues_, t) || !thru_.TryEvaluate(1, thruValues_, r))
        return false;
    // The thru delay turns the phase backwards, opposite to the sign in StandardAt: f * delay =
    // 0.25 turns t by -90 degrees. The reflection is not turned.
    if (!Rotated(t, -w * kit_.CalExtModelDelay[kThruDelayIndex], out)) return false;
    T = out;
    R = r;
    return true;
}

void KitExpressions::StandardExprValue(int n, int i, TComplex& G) {
    StandardAt(n, FrequencyOf(i), MemoriesAt(i), G);
}

namespace {

bool Same(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool Same(const KitMemories& a, const KitMemories& b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

} // namespace

void KitExpressions::ThruExprValue(int i, TComplex& T, TComplex& R) {
    ThruExprValueOf(engine::measurement(), i, T, R);
}

void KitExpressions::ThruExprValues(int first, int count, TComplex* T, TComplex* R) {
    const engine::MeasurementData& m = engine::measurement();
    for (int j = 0; j < count; ++j)
        ThruExprValueOf(m, first + j, T[j], R[j]);
}

void KitExpressions::ThruExprValueOf(const engine::MeasurementData& m, int i, TComplex& T,
                                     TComplex& R) {
    const double f = FrequencyOf(m, i);
    const KitMemories mem = MemoriesAt(m, i);
    const double delay = kit_.CalExtModelDelay[kThruDelayIndex];
    ThruPoint* kept = nullptr;
    if (i >= 0 && i < m.NPoints) {
        // The cache grows but never shrinks. Entries left from another grid do no harm, since
        // frequency, delay, memories and generation are all checked before use.
        if (thruCache_.size() < static_cast<size_t>(m.NPoints))
            thruCache_.resize(static_cast<size_t>(m.NPoints));
        kept = &thruCache_[static_cast<size_t>(i)];
        if (kept->Generation == thruGeneration_ && Same(kept->F, f) && Same(kept->Delay, delay) &&
            Same(kept->Mem, mem)) {
            if (kept->Ok) {
                T = kept->T;
                R = kept->R;
                return;
            }
            // A kept failure ends here without evaluating again, leaving T and R as the caller
            // passed them.
            if (thruFaultShown_) return;
        }
    }
    TComplex t = T, r = R;
    const bool ok = ThruAt(f, mem, t, r);
    if (kept) *kept = ThruPoint{f, delay, mem, thruGeneration_, ok, t, r};
    if (ok) {
        T = t;
        R = r;
        return;
    }
    if (thruFaultShown_) return;
    thruFaultShown_ = true;
    if (engine::SweepWindow* w = engine::sweepGrid().Window) w->ShowStatus(kThruNotCompiledText);
}

// ---- the program's evaluators -------------------------------------------------------------

KitExpressions& kitExpressions() {
    static KitExpressions e(kit());
    kit().Expressions = &e; // plugged in again after the kit was reset
    return e;
}

KitTools& kitTools() {
    static KitTools t;
    return t;
}

std::array<KitCompileResult, 4>& kitCompileResults() {
    static std::array<KitCompileResult, 4> r;
    return r;
}

namespace {

// What a successful compile of the kit runs.
void AfterCompile() {
    // Recalibrate throws UserError when Realtime is on and there is no raw data. The compile
    // result is already stored by then, but the redraw below is not requested.
    if (!core::mainWindow().FirstFormCreate) Recalibrate(kitTools().Realtime);
    RequestRedraw();
}

} // namespace

bool CompileStandardExpr(int n, bool Generate) {
    if (n < 1 || n > 3) return false;
    KitCompileResult& r = kitCompileResults()[static_cast<size_t>(n - 1)];
    r = kitExpressions().CompileStandard(n);
    if (!r.Ok) return false;
    if (Generate) GenerateStandardTrace(n);
    AfterCompile();
    return true;
}

bool CompileThruExpr(int k, bool Generate) {
    if (k < 0 || k > 1) return false;
    KitCompileResult& r = kitCompileResults()[kThruPage];
    // Both thru expressions share this entry, so it holds the outcome of whichever was compiled
    // last.
    r = kitExpressions().CompileThru(k);
    if (!r.Ok) return false;
    if (Generate) GenerateThruTrace();
    AfterCompile();
    return true;
}

bool CompileAllStandardExprs() {
    bool ok = true;
    // The call stands before "&& ok" so that a failure of one standard does not skip the compile
    // of the next.
    for (int n = 1; n <= 3; ++n)
        ok = CompileStandardExpr(n, false) && ok;
    return ok;
}

bool CompileLLCExpr(int j) {
    if (j < 0 || static_cast<size_t>(j) >= kit().LLCStandards.size()) return false;
    return kitExpressions().CompileLLC(j).Ok;
}

void GenerateStandardTrace(int n) {
    const int points = engine::measurement().NPoints;
    for (int i = 0; i < points; ++i) {
        TComplex* s11 = DataSpacePoint(1, i);
        if (!s11) break;
        // A point whose evaluation fails keeps the value it had in the block.
        StandardExprValue(n, i, *s11);
    }
    RequestRedraw();
}

void GenerateThruTrace() {
    if (!kitTools().Generate) return;
    const int points = engine::measurement().NPoints;
    for (int i = 0; i < points; ++i) {
        TComplex* s21 = DataSpacePoint(0, i);
        TComplex* s11 = DataSpacePoint(1, i);
        if (!s21 || !s11) break;
        ThruStandardValue(i, *s21, *s11);
    }
    RequestRedraw();
}

void Recalibrate(bool Enable) {
    CalibrationData& c = cal();
    CalcReflectionTerms();
    if (engine::IsSinglePathDevice()) {
        const int keep = c.CalDirection;
        // Swaps directions 0 and 2 to solve the other path too; the original value is put back
        // before the correction below uses it.
        c.CalDirection = 2 - keep;
        CalcReflectionTerms();
        c.CalDirection = keep;
    }
    if (!Enable) return;
    engine::MeasurementData& m = engine::measurement();
    if (m.RawData[1].empty()) throw core::UserError(kNoMeasurementDataText);
    // SelectCalTermSources comes first in the condition, so it runs whatever CalOptDisplay is.
    if (SelectCalTermSources(c) && c.CalOptDisplay >= 3) {
        CorrectAllPointsTwoPort();
        ApplyPortExtensions();
        RequestRedraw();
        return;
    }
    // Limits the loop to points that have raw data: 201 grid points with 150 raw values correct
    // 150.
    const int points = std::min<int>(m.NPoints, static_cast<int>(m.RawData[1].size()));
    if (static_cast<int>(m.CalibratedS[1].size()) < points) m.CalibratedS[1].resize(points);
    for (int i = 0; i < points; ++i) {
        TComplex G;
        CorrectReflectionValue(m.RawData[1][static_cast<size_t>(i)], i, G);
        m.CalibratedS[1][static_cast<size_t>(i)] = G;
        // CalibratedS keeps the value without port extension; the rotation goes into the displayed
        // S11 block alone.
        if (TComplex* s11 = DataSpacePoint(1, i)) *s11 = PortExtRotate(G, i, kPortExtRefl1);
    }
}

} // namespace calibration
