/*
 * Finds the error terms A, B and C at the points of a sweep from the measured open, short and load
 * and their actual reflections, which are either ideal or taken from the calibration kit. Sweeps
 * are solved in blocks, in double arithmetic first and in extended arithmetic for points it does
 * not accept. When LLC standards are active, a second pass shifts the load's impedance phase until
 * the corrected LLC reading fits its model, rewriting the terms in place. That pass reads the
 * plain terms, so it must follow them, and it stores capacitances in the kit. The last routines
 * run this on the shared calibration for the path CalDirection.
 */
#include "calibration/error_terms.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "calibration/error_correction.h"
#include "calibration/lane_arithmetic.h"
#include "core/debug_log.h"
#include "engine/measurement_data.h"

namespace calibration {

using core::TComplex;

namespace {

using core::cx::Add;
using core::cx::Div;
using core::cx::Mul;
using core::cx::Sub;

constexpr TComplex kZero{0, 0};
constexpr TComplex kOne{1, 0};

// Reflection of the open, short or load (n = 1, 2, 3). A standard that the model cannot
// evaluate (an arbitrary model without its evaluator) counts as ideal.
TComplex ModelValue(const CalKit& k, int n, int i, double f) {
    // The ideal value goes in first, because the outcome of StandardValue is not checked: whatever
    // it leaves in g is returned.
    TComplex g = n == 1 ? kOne : n == 2 ? TComplex{-1, 0} : kZero;
    StandardValue(k, n, i, f, g);
    return g;
}

TComplex ImpedanceOf(const TComplex& g) {
    TComplex z = kZero;
    core::GammaToZ(g, z, kReferenceImpedance);
    return z;
}

constexpr int kLLCMaxSteps = 25;
constexpr double kLLCPhaseLimit = 1e-8;

// The working state of the LLC refinement of one path.
class LLCRefinement {
public:
    // Keeps references only, so the solve data and the kit must outlive the object. The kit is
    // changed: CM of a used standard ends with the value from the last point refined.
    LLCRefinement(const ReflectionSolve& s, CalKit& k) : s_(s), kit_(k) {}

    void Run(const std::vector<LLCRange>& ranges) {
        // First point not yet covered by a range. A range whose LastPoint is −1 runs no iteration
        // and leaves it where it is.
        int first = 0;
        for (const LLCRange& range : ranges) {
            const int j = range.Standard;
            const core::TComplexArray& measured = *s_.LLC[j];
            bool go = true;
            for (int i = first; i <= range.LastPoint && go; ++i) {
                LLCStartPoint(i, j);
                int n = 1;
                // n counts the steps taken. Convergence at step 25 leaves n at 25, while 25 steps
                // without it leave 26, which marks failure below. A NaN phase error never passes
                // the limit test, so it also ends as a failure instead of looping forever.
                for (;;) {
                    const double d = LLCPhaseStep(i, measured[i], j);
                    if (std::fabs(d) < kLLCPhaseLimit) break;
                    if (++n > kLLCMaxSteps) break;
                }
                if (s_.Diagnostics) s_.Diagnostics[i].Re = n;
                // The point that failed keeps the terms of its last step. The next range starts
                // with go true again, so one failing standard does not stop the others.
                if (n > kLLCMaxSteps) go = false; // the rest of this range keeps the plain terms
            }
            first = std::max(first, range.LastPoint + 1);
        }
    }

private:
    double Frequency(int i) const { return s_.Freq[i]; }

    // The LLC model's impedance phase at point i with the measured capacitance.
    double TargetPhase(int i, int j) const {
        // The result depends on CM as it stands in the kit at the moment of the call, so it has to
        // be asked for again after each change of CM.
        TComplex g = kZero;
        StandardValue(kit_, 4 + j, i, Frequency(i), g);
        return core::CArg(ImpedanceOf(g));
    }

    // Resets the whole working state, so nothing found at the previous point carries over. CM must
    // be set back to the nominal C before the target phase is computed from it.
    void LLCStartPoint(int i, int j) {
        const TComplex zl = ImpedanceOf(ModelValue(kit_, 3, i, Frequency(i)));
        loadMagnitude_ = core::CAbs(zl);
        loadPhase_ = core::CArg(zl);
        kit_.LLCStandards[j].CM = kit_.LLCStandards[j].C;
        targetPhase_ = TargetPhase(i, j);
    }

    // The LLC measurement M corrected with the current terms, its line delay removed, as an
    // impedance.
    TComplex LLCImpedance(int i, int j, const TComplex& M) const {
        TComplex g, rot;
        // Uses the terms now stored at point i, so a second call after they have been solved again
        // gives a different impedance for the same M.
        CorrectOnePort(s_.A[i], s_.B[i], s_.C[i], M, g);
        core::CExpI(rot, -2 * std::numbers::pi * Frequency(i) * kit_.LLCStandards[j].delay);
        return ImpedanceOf(Mul(g, rot));
    }

    // One step of the iteration: measure the phase error with the current terms, move the load
    // phase by it, solve the terms again, then renew the capacitance and the target. The returned
    // error is the one from before the move, so the step that ends the loop has still applied its
    // own small correction.
    double LLCPhaseStep(int i, const TComplex& M, int j) {
        TComplex z = LLCImpedance(i, j, M);
        const double d = core::CArg(z) - targetPhase_;
        // Only the load's phase is adjusted; its magnitude stays as the kit gives it. With a
        // corrected phase of −1.50 and a target of −1.57, d is 0.07 and the load phase drops by
        // 0.07.
        loadPhase_ -= d;
        TComplex zl, gl = kZero;
        core::CPolar(zl, loadMagnitude_, loadPhase_);
        core::ZToGamma(zl, gl, kReferenceImpedance);
        const double f = Frequency(i);
        // Solves from the raw standards rather than from the previous terms, so rounding does not
        // build up over the steps. Only the load's reflection differs from the plain solution.
        SolveReflectionTermsAt(s_.Open[i], s_.Short[i], s_.Load[i], ModelValue(kit_, 1, i, f),
                               ModelValue(kit_, 2, i, f), gl, s_.A[i], s_.B[i], s_.C[i]);
        z = LLCImpedance(i, j, M);
        // Capacitance from the reactance of a series capacitor, Im Z = −1/(2πfC). At 1 GHz an
        // imaginary part of −159.155 ohms gives about 1 pF. A zero frequency or zero reactance
        // gives an infinite value, which the next test rejects.
        const double cm = -1.0 / (2 * std::numbers::pi * f * z.Im);
        if (std::isfinite(cm)) { // a failed capacitance keeps the previous value
            kit_.LLCStandards[j].CM = cm;
            if (s_.Diagnostics) s_.Diagnostics[i].Im = cm;
        }
        targetPhase_ = TargetPhase(i, j);
        return d;
    }

    const ReflectionSolve& s_;
    CalKit& kit_;
    double loadMagnitude_ = 0;
    double loadPhase_ = 0;
    double targetPhase_ = 0;
};

} // namespace

namespace {

using namespace lanes;

// The closed form for open +1, short −1, load 0 of one point (or of kLanes points).
template <class Ops, class V = typename Ops::Value>
[[gnu::always_inline]] inline void IdealTermsWith(Ops& o, const V& O, const V& S, const V& L, V& A,
                                                  V& B, V& C) {
    // For readings 0.9, −0.7 and 0.1, den is 0.1·0.2 + 2·0.63 = 1.28, which gives C = 0.16/1.28 =
    // 0.125, A = 0 and B = 1.6/1.28 = 1.25. The model then returns (1 + 0.125)/1.25 = 0.9 for the
    // open.
    const V den = o.Sub(o.Mul(L, o.Add(O, S)), o.Mul(o.Real(2), o.Mul(O, S)));
    const V inv = o.Div(o.One(), den);
    const V oMinusS = o.Sub(O, S);
    // C is written while L, O and S are still needed for A, so the output C must not share storage
    // with an input.
    C = o.Mul(o.Mul(L, oMinusS), inv);
    A = o.Mul(o.Sub(o.Sub(o.Add(L, L), O), S), inv);
    B = o.Mul(oMinusS, inv);
}

// The solution of Mx = (Gx + C) / (A·Gx + B) for the three standards.
template <class Ops, class V = typename Ops::Value>
[[gnu::always_inline]] inline void SolveTermsWith(Ops& o, const V& Mo, const V& Ms, const V& Ml,
                                                  const V& Go, const V& Gs, const V& Gl, V& A, V& B,
                                                  V& C) {
    // The three differences pair each standard with the readings of the other two. With the ideal
    // reflections and readings 0.9, −0.7 and 0.1 they are 1.6, −0.8 and −0.8; den becomes −1.28, b
    // −1.6, a 0 and c −0.16, the same terms as the closed form gives.
    const V oS = o.Sub(Mo, Ms), sL = o.Sub(Ms, Ml), lO = o.Sub(Ml, Mo);
    const V gLgO = o.Mul(Gl, Go), gLgS = o.Mul(Gl, Gs), gOgS = o.Mul(Go, Gs);
    // Becomes zero when two standards agree in both actual and measured reflection, since two
    // equations then say the same and the terms are not determined.
    const V den =
        o.Add(o.Add(o.Mul(o.Mul(Gl, Ml), oS), o.Mul(o.Mul(Go, Mo), sL)), o.Mul(o.Mul(Gs, Ms), lO));
    const V b = o.Add(o.Add(o.Mul(gLgO, lO), o.Mul(gLgS, sL)), o.Mul(gOgS, oS));
    const V a = o.Add(o.Add(o.Mul(Gl, oS), o.Mul(Go, sL)), o.Mul(Gs, lO));
    const V c = o.Add(o.Add(o.Mul(o.Mul(gLgO, Ms), lO), o.Mul(o.Mul(gLgS, Mo), sL)),
                      o.Mul(o.Mul(gOgS, Ml), oS));
    // The three quotients share one divisor, so it is prepared once.
    const auto d = o.DivisorOf(den);
    B = o.DivBy(b, d);
    A = o.DivBy(a, d);
    C = o.DivBy(c, d);
}

// Points first .. first + count − 1 of a sweep: the measured standards at those points, the
// actual ones (null for the ideal open, short and load) from index 0, the terms out.
struct TermBlock {
    const TComplex *Open, *Short, *Load;
    // Set all three or none: only Go is tested to choose between the closed form and the general
    // solution.
    const TComplex *Go = nullptr, *Gs = nullptr, *Gl = nullptr;
    TComplex *A, *B, *C;
};

// The double steps for `count` points from `first`, consecutive points kLanes at a time, a
// last short group repeating its last point.
[[gnu::target_clones("avx2", "default")]] void SolveBlockLanes(const TermBlock& t, size_t first,
                                                               size_t count, bool* accepted) {
    for (size_t k = 0; k < count; k += kLanes) {
        const size_t last = count - 1;
        // Maps a lane to a point and clamps it to the last one. With four lanes and six points,
        // the second group would be 4, 5, 5, 5; the repeated lanes store the same result at the
        // same place.
        auto at = [k, last](int l) { return std::min(k + static_cast<size_t>(l), last); };
        const LanePair Mo = LoadLanes(t.Open, first, at);
        const LanePair Ms = LoadLanes(t.Short, first, at);
        const LanePair Ml = LoadLanes(t.Load, first, at);
        DoubleOps o;
        LanePair S[3];
        if (t.Go == nullptr) {
            IdealTermsWith(o, Mo, Ms, Ml, S[0], S[1], S[2]);
        } else {
            // The actual reflections are indexed from the start of the run, unlike the measured
            // ones, which are offset by first.
            const LanePair Go = LoadLanes(t.Go, 0, at);
            const LanePair Gs = LoadLanes(t.Gs, 0, at);
            const LanePair Gl = LoadLanes(t.Gl, 0, at);
            SolveTermsWith(o, Mo, Ms, Ml, Go, Gs, Gl, S[0], S[1], S[2]);
        }
        bool ok[kLanes];
        o.Accepted(S, ok);
        StoreLanes(S[0], t.A, first, at);
        StoreLanes(S[1], t.B, first, at);
        StoreLanes(S[2], t.C, first, at);
        for (int l = 0; l < kLanes; ++l)
            accepted[at(l)] = ok[l];
    }
}

// Kept out of line for the status flags (see WithExactFallback).
ZELK_OPAQUE_CALL void SolveBlockDouble(const TermBlock& t, size_t first, size_t count,
                                       bool* accepted) {
    SolveBlockLanes(t, first, count, accepted);
}

// Points first .. first + count − 1 (count at most kBlockPoints).
void SolveBlock(const TermBlock& t, size_t first, size_t count) {
    WithExactFallback(
        count,
        [&](size_t from, size_t n, bool* accepted) {
            TermBlock part = t;
            if (t.Go != nullptr) {
                // Moving first + from shifts only the sweep arrays. The actual reflections must be
                // advanced separately, or a run starting later in the block would be paired with
                // the standards of its beginning.
                part.Go += from;
                part.Gs += from;
                part.Gl += from;
            }
            SolveBlockDouble(part, first + from, n, accepted);
        },
        [&](size_t k) {
            // k counts within the block and indexes the actual reflections; i is the sweep index
            // of the same point.
            const size_t i = first + k;
            ExtendedOps e;
            if (t.Go == nullptr)
                IdealTermsWith(e, t.Open[i], t.Short[i], t.Load[i], t.A[i], t.B[i], t.C[i]);
            else
                SolveTermsWith(e, t.Open[i], t.Short[i], t.Load[i], t.Go[k], t.Gs[k], t.Gl[k],
                               t.A[i], t.B[i], t.C[i]);
        });
}

} // namespace

void IdealReflectionTerms(int n, const TComplex* open, const TComplex* shortStd,
                          const TComplex* load, TComplex* A, TComplex* B, TComplex* C) {
    const TermBlock t{.Open = open, .Short = shortStd, .Load = load, .A = A, .B = B, .C = C};
    // A negative n is raised to zero before the cast, which would otherwise turn it into a huge
    // count.
    for (size_t first = 0; first < static_cast<size_t>(std::max(n, 0)); first += kBlockPoints)
        SolveBlock(t, first, std::min(kBlockPoints, static_cast<size_t>(n) - first));
}

void SolveReflectionTermsAt(const TComplex& Mo, const TComplex& Ms, const TComplex& Ml,
                            const TComplex& Go, const TComplex& Gs, const TComplex& Gl, TComplex& A,
                            TComplex& B, TComplex& C) {
    ExtendedOps e;
    TComplex a, b, c; // the outputs may alias the inputs
    SolveTermsWith(e, Mo, Ms, Ml, Go, Gs, Gl, a, b, c);
    A = a;
    B = b;
    C = c;
}

std::vector<LLCRange> BuildLLCRanges(const std::vector<T_LLC_Pars>& standards,
                                     const std::array<const core::TComplexArray*, 8>& measured,
                                     const double* freq, int nPoints) {
    // Each usable standard first gets the geometric centre of its band as Value, later replaced by
    // the upper limit of its range. Standards of 1 to 4 GHz and 4 to 16 GHz have centres 2 and 8
    // GHz, so the limit between them is 4 GHz.
    std::vector<LLCRange> ranges;
    const int count = std::min<int>(static_cast<int>(standards.size()), kMaxLLCStandards);
    for (int j = 0; j < count; ++j) {
        const core::TComplexArray* m = measured[j];
        // A standard takes part when it is on and holds a measurement of the whole sweep.
        if (!standards[j].on || !m || m->empty() || static_cast<int>(m->size()) < nPoints) continue;
        ranges.push_back({std::sqrt(standards[j].fStart * standards[j].fStop), j, -1});
    }
    if (ranges.empty() || nPoints <= 0) return ranges;

    // Sorts by centre frequency, as the limits below are taken between neighbours. Standard
    // travels with its entry, so the link to the measurement survives the swaps.
    for (size_t pass = 0; pass + 1 < ranges.size(); ++pass) {
        for (size_t r = 0; r + 1 < ranges.size() - pass; ++r) {
            if (ranges[r].Value > ranges[r + 1].Value) std::swap(ranges[r], ranges[r + 1]);
        }
    }
    // Runs upwards, so entry r + 1 still holds its centre when it is read.
    for (size_t r = 0; r + 1 < ranges.size(); ++r)
        ranges[r].Value = std::sqrt(ranges[r].Value * ranges[r + 1].Value);
    // Above any sweep frequency, so the searches below stop at the last range at the latest and r
    // stays in bounds.
    ranges.back().Value = 1e99;

    size_t r = 0;
    // Ranges that end below the start of the sweep get no points.
    while (freq[0] > ranges[r].Value) {
        ranges[r].LastPoint = -1;
        ++r;
    }
    for (int p = 0; p < nPoints; ++p) {
        // Expects ascending frequencies. The first point above a limit still belongs to the lower
        // range: with a limit of 4 GHz and points at 3, 4, 5 and 6 GHz, the lower range ends at 5
        // GHz. At most one range is closed per point.
        if (freq[p] > ranges[r].Value) {
            ranges[r].LastPoint = p;
            ++r;
        }
    }
    // The range reached last takes the rest of the sweep; those after it keep −1 and so get no
    // points.
    ranges[r].LastPoint = nPoints - 1;
    return ranges;
}

void SolveKitReflectionTerms(const ReflectionSolve& s, const CalKit& k) {
    TComplex Go[kBlockPoints], Gs[kBlockPoints], Gl[kBlockPoints];
    // Go, Gs and Gl point into the local buffers, which are refilled for each block, so one block
    // description serves the whole sweep.
    const TermBlock t{.Open = s.Open,
                      .Short = s.Short,
                      .Load = s.Load,
                      .Go = Go,
                      .Gs = Gs,
                      .Gl = Gl,
                      .A = s.A,
                      .B = s.B,
                      .C = s.C};
    const auto n = static_cast<size_t>(std::max(s.NPoints, 0));
    for (size_t first = 0; first < n; first += kBlockPoints) {
        const size_t count = std::min(kBlockPoints, n - first);
        for (size_t j = 0; j < count; ++j) {
            const int i = static_cast<int>(first + j);
            const double f = s.Freq[i];
            Go[j] = ModelValue(k, 1, i, f);
            Gs[j] = ModelValue(k, 2, i, f);
            Gl[j] = ModelValue(k, 3, i, f);
        }
        SolveBlock(t, first, count);
    }
}

bool RefineWithLLCStandards(const ReflectionSolve& s, CalKit& k) {
    // CalActive is compared as a number, so it passes from kCalLLCBit0 upwards. The result says
    // whether the refinement applies, and is true even if no standard turned out to be usable.
    if (k.CalStandardModel != 2 || s.CalActive < kCalLLCBit0) return false;
    if (s.NPoints > 0) {
        const std::vector<LLCRange> ranges =
            BuildLLCRanges(k.LLCStandards, s.LLC, s.Freq, s.NPoints);
        if (!ranges.empty()) LLCRefinement(s, k).Run(ranges);
    }
    return true;
}

// --- The shared calibration ---

namespace {

double FrequencyAt(int i) {
    const auto& f = engine::measurement().Freq;
    // An index outside the frequency array gives 0 instead of reading past its end.
    return i >= 0 && static_cast<size_t>(i) < f.size() ? f[i] : 0.0;
}

// Whether the path's standard and term arrays hold n points.
bool PathSized(const CalibrationData& c, int k, int n) {
    for (const CalArrays* a :
         {&c.CalOpen, &c.CalShort, &c.CalLoad, &c.ReflTermA, &c.ReflTermB, &c.ReflTermC}) {
        if (static_cast<int>((*a)[k].size()) < n) return false;
    }
    return true;
}

} // namespace

void OpenStandardValue(int i, TComplex& G) {
    G = ModelValue(kit(), 1, i, FrequencyAt(i));
}

void ShortStandardValue(int i, TComplex& G) {
    G = ModelValue(kit(), 2, i, FrequencyAt(i));
}

void LoadStandardValue(int i, TComplex& G) {
    G = ModelValue(kit(), 3, i, FrequencyAt(i));
}

// Solves one point with a load reflection chosen by the caller instead of the kit's. Array sizes
// are not checked here, so the path's standards and terms must already hold point i.
void SolveReflectionTerms(int i, const TComplex& Gl) {
    CalibrationData& c = cal();
    const int k = c.CalDirection;
    TComplex Go, Gs;
    OpenStandardValue(i, Go);
    ShortStandardValue(i, Gs);
    SolveReflectionTermsAt(c.CalOpen[k][i], c.CalShort[k][i], c.CalLoad[k][i], Go, Gs, Gl,
                           c.ReflTermA[k][i], c.ReflTermB[k][i], c.ReflTermC[k][i]);
}

void CalcIdealReflectionTerms() {
    CalibrationData& c = cal();
    const int k = c.CalDirection;
    const int n = engine::measurement().NPoints;
    // Arrays that are too short end the calculation without a message, and the old terms stay in
    // place.
    if (!PathSized(c, k, n)) return;
    IdealReflectionTerms(n, c.CalOpen[k].data(), c.CalShort[k].data(), c.CalLoad[k].data(),
                         c.ReflTermA[k].data(), c.ReflTermB[k].data(), c.ReflTermC[k].data());
}

void CalcCalParameters() {
    CalibrationData& c = cal();
    engine::MeasurementData& m = engine::measurement();
    const int k = c.CalDirection;
    const int n = m.NPoints;
    const bool log = core::debugLog().DebugLevel >= 10;
    if (log) core::DebugLog("calculating extended cal parameters");
    if (!PathSized(c, k, n) || static_cast<int>(m.Freq.size()) < n) return;

    ReflectionSolve s;
    s.NPoints = n;
    s.Freq = m.Freq.data();
    s.Open = c.CalOpen[k].data();
    s.Short = c.CalShort[k].data();
    s.Load = c.CalLoad[k].data();
    for (int j = 0; j < kMaxLLCStandards; ++j)
        s.LLC[j] = &c.CalLLC[k][j];
    s.CalActive = c.CalActive[k];
    s.A = c.ReflTermA[k].data();
    s.B = c.ReflTermB[k].data();
    s.C = c.ReflTermC[k].data();
    // Diagnostics use the eighth block of n entries, if there is room: for 201 points, DataSpaces
    // needs 1608 entries and the block starts at 1407. The refinement stores the step count in Re
    // and the capacitance in Im. The product is formed in long long so that a large n cannot
    // overflow int.
    if (static_cast<long long>(m.DataSpaces.size()) >= 8LL * n)
        s.Diagnostics = m.DataSpaces.data() + 7 * static_cast<size_t>(n);

    SolveKitReflectionTerms(s, kit());
    if (log) core::DebugLog("abc cal parameters calculated");
    // The refinement stands before log in the condition so that it runs with logging off as well.
    if (RefineWithLLCStandards(s, kit()) && log) core::DebugLog("LLC cal parameters calculated");
}

void CalcReflectionTerms() {
    // The ideal branch needs neither frequencies nor kit models and skips the LLC refinement
    // altogether.
    if (kit().IdealStandards)
        CalcIdealReflectionTerms();
    else
        CalcCalParameters();
}

} // namespace calibration
