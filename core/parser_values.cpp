/*
 * Defines the parser's variable table and fills its computed entries for one sweep point at a
 * time. A variable's position in the name list is also its index in the value array, which ties
 * the names, the kPv constants and the alias targets together. CreateMainParser sets up variables,
 * aliases and slots, after which CompileParserSlots can be run again whenever expressions change.
 * FillDelayAndPhase carries the phase from point to point in the value array itself, so the same
 * array has to be passed for successive points.
 */
#include "core/parser_values.h"

#include "core/fp_error.h"

#include <cmath>
#include <numbers>

namespace core {

// Inserting or moving a name shifts the indexes after it, so the kPv constants and
// ParserAliasTargets must change with it. For instance, "delay_s21" is at 42, "ad1" at 66 and
// "cphase_s21" at 74.
const std::array<std::string_view, kParserVariableCount>& ParserVariableNames() {
    // clang-format off
    static const std::array<std::string_view, kParserVariableCount> names = {
        "f", "w", "s", "S21", "S11", "S12", "S22", "Mem1", "Mem2", "Mem3", "Mem4", "Gated",
        "a_", "b_", "c_", "M21", "M11", "M12", "M22", "SS", "SL", "Clock", "n",
        "s_11", "s_12", "s_13", "s_21", "s_22", "s_23", "s_31", "s_32", "s_33",
        "p1", "p2", "p3", "p4", "cus1", "cus2", "cus3", "cus4", "cus5", "cus6",
        "delay_s21", "delay_s11", "delay_s12", "delay_s22",
        "delay_mem1", "delay_mem2", "delay_mem3", "delay_mem4",
        "sub1", "sub2", "sub3", "sub4", "sub5", "sub6", "t",
        "m_open", "m_short", "m_load", "m_thru", "m_thrumatch",
        "u11", "u21", "u12", "u22", "ad1", "ad2", "ad3", "ad4", "ad5", "ad6", "n_top", "noise",
        "cphase_s21", "cphase_s11", "cphase_s12", "cphase_s22",
        "cphase_mem1", "cphase_mem2", "cphase_mem3", "cphase_mem4",
    };
    // clang-format on
    return names;
}

const std::array<int, kParserAliasCount>& ParserAliasTargets() {
    static const std::array<int, kParserAliasCount> targets = {3,  4,  5,  6,  7,  8,  9,
                                                               10, 50, 51, 52, 53, 54, 55};
    return targets;
}

std::vector<TComplex> InitialParserValues() {
    return std::vector<TComplex>(kParserVariableCount);
}

namespace {

// CArg0 of a / b; false when the arithmetic fails.
bool PhaseOfRatio(TComplex a, TComplex b, double& phase) {
    TComplex q;
    // Failure can show up as a false return, an FpError or a non-finite result; all three end as
    // false, so callers have one test to make.
    if (!CDiv(a, b, q)) return false;
    try {
        phase = CArg0(q);
    } catch (const FpError&) {
        return false;
    }
    return std::isfinite(phase);
}

} // namespace

// Points must be visited in ascending order from 0, because the phase at i is built on the entry
// left by i - 1.
void FillDelayAndPhase(const TComplex* dataSpaces, int nPoints, const double* freq, int i,
                       TComplex* values) {
    if (nPoints <= 0 || i < 0 || i >= nPoints) return;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    for (int b = 0; b < kDelayBlocks; ++b) {
        // Widened before multiplying, so the block offset is not limited to the range of int.
        const TComplex* block = dataSpaces + static_cast<size_t>(b) * nPoints;
        // Group delay.
        if (i < nPoints - 1 && freq[i + 1] != freq[i]) {
            double phase = 0.0;
            if (PhaseOfRatio(block[i + 1], block[i], phase)) {
                // The frequency difference is taken backwards to give falling phase a positive
                // delay: a phase of -0.0628 over a step of +1 MHz yields -0.0628 / (2 pi * -1e6),
                // about 10 ns.
                const double delay = phase / (twoPi * (freq[i] - freq[i + 1]));
                if (std::isfinite(delay)) values[kPvFirstDelay + b] = Cmplx(delay, 0.0);
            }
        }
        // Continuous phase.
        TComplex& cp = values[kPvFirstCPhase + b];
        // Point 0 replaces the entry and so restarts the sum. Later points add the phase of the
        // ratio to the previous point without folding the total back: 3.0 followed by a step of
        // 0.5 gives 3.5, beyond pi.
        if (i == 0) {
            try {
                const double phase = CArg0(block[0]);
                if (std::isfinite(phase)) cp = Cmplx(phase, 0.0);
            } catch (const FpError&) {
            }
        } else {
            double step = 0.0;
            if (PhaseOfRatio(block[i], block[i - 1], step)) cp = Cmplx(cp.Re + step, 0.0);
        }
    }
}

void FillAnalyzerWaveValues(int instrumentKind, const TComplexArray& sweepData, int nPoints, int i,
                            TComplex* values) {
    constexpr size_t kBlocks = 6;
    if (instrumentKind >= -1 || nPoints <= 0 || i < 0 || i >= nPoints) return;
    const size_t n = static_cast<size_t>(nPoints);
    // An exact size is required, because the block offsets depend on nPoints. With 201 points,
    // entry k = 2 of point 5 is read from 2 * 201 + 5 = 407.
    if (sweepData.size() != kBlocks * n) return;
    for (size_t k = 0; k < kBlocks; ++k)
        values[kPvFirstAd + k] = sweepData[k * n + static_cast<size_t>(i)];
}

// Variables are registered before aliases, since an alias is attached to a variable by name. Empty
// aliases are skipped.
MainParserData CreateMainParser(const std::array<std::string, kParserAliasCount>& aliases) {
    MainParserData p;
    for (std::string_view name : ParserVariableNames())
        p.Parser.AddVariable(name);
    const auto& targets = ParserAliasTargets();
    for (size_t k = 0; k < aliases.size(); ++k)
        if (!aliases[k].empty())
            p.Parser.SetAlias(ParserVariableNames()[static_cast<size_t>(targets[k])], aliases[k]);
    p.Parser.SetNumberOfFunctions(kParserSlotCount);
    return p;
}

void CompileParserSlots(MainParserData& parser, const std::array<std::string, 6>& customExpr,
                        const std::array<std::string, 6>& subExpr) {
    TComplexParser& p = parser.Parser;
    for (int k = 0; k < 6; ++k) {
        p.Expression = customExpr[static_cast<size_t>(k)];
        p.Compile(k);
    }
    for (int k = 0; k < 6; ++k) {
        p.Expression = subExpr[static_cast<size_t>(k)];
        p.Compile(6 + k);
    }
    // Counts completed passes over the twelve slots, whether or not the expressions in them
    // compiled.
    ++parser.CompileRuns;
}

} // namespace core
