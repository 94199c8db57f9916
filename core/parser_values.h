#pragma once
// The variables of the main window's expression parser (the custom traces and their
// sub-expressions): names in registration order, the value table ParserValues and the per-point
// group delay and continuous phase that the custom-trace evaluation fills.

#include "core/complex.h"
#include "core/complex_parser.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace core {

inline constexpr int kParserVariableCount = 82;
inline constexpr int kParserSlotCount = 12; // 0..5 custom traces, 6..11 sub-expressions
inline constexpr int kParserAliasCount = 14;

// Indexes into ParserValues of the entries the code refers to by name.
inline constexpr int kPvFreq = 0;
inline constexpr int kPvOmega = 1;
inline constexpr int kPvS = 2;
inline constexpr int kPvClock = 21;
inline constexpr int kPvN = 22;
inline constexpr int kPvFirstDelay = 42; // delay_s21 .. delay_mem4
inline constexpr int kPvFirstSub = 50;   // sub1 .. sub6
inline constexpr int kPvT = 56;
inline constexpr int kPvFirstAd = 66; // ad1 .. ad6
inline constexpr int kPvAd5 = 70;
inline constexpr int kPvNTop = 72;
inline constexpr int kPvFirstCPhase = 74; // cphase_s21 .. cphase_mem4
inline constexpr int kDelayBlocks = 8;    // data-space blocks 0..7 (S-parameters, memories)

// The variable names in registration order ("f", "w", "s", "S21", ... "cphase_mem4").
const std::array<std::string_view, kParserVariableCount>& ParserVariableNames();

// The variables that the 14 user aliases name, in alias order (S21 ... Mem4, sub1 ... sub6).
const std::array<int, kParserAliasCount>& ParserAliasTargets();

// The initial ParserValues: 82 zero values (the real-valued entries have imaginary part 0).
std::vector<TComplex> InitialParserValues();

// Fills the group delay (entries 42..49) and the continuous phase (entries 74..81) of point i
// from data-space blocks 0..7 (dataSpaces holds block b, point p at b * nPoints + p).
//  delay: CArg0(D[b, i+1] / D[b, i]) / (2 pi (Freq[i] - Freq[i+1])) seconds; at the last
//         point, at equal frequencies or when the arithmetic fails the entry keeps its value.
//  phase: at i = 0 CArg0(D[b, 0]); later the previous value + CArg0(D[b, i] / D[b, i-1]); a
//         failure keeps the previous value.
// Each entry is computed on its own, so one failure leaves the others intact. values must
// hold kParserVariableCount entries; nothing is allocated.
void FillDelayAndPhase(const TComplex* dataSpaces, int nPoints, const double* freq, int i,
                       TComplex* values);

// Fills ad1 .. ad6 (entries 66..71) of point i from the plug-in analyzer's sweep data: entry
// 66 + k := sweepData[k * nPoints + i] for k = 0..5, when a plug-in analyzer is driven
// (instrumentKind < -1) and its data hold the six blocks of nPoints values. Otherwise (another
// instrument, no data yet, data of another point count, i outside the grid) the six entries
// keep their values. values must hold kParserVariableCount entries.
void FillAnalyzerWaveValues(int instrumentKind, const TComplexArray& sweepData, int nPoints, int i,
                            TComplex* values);

// The main window's parser: the 82 variables registered in order, the user aliases and the
// twelve expression slots.
struct MainParserData {
    TComplexParser Parser;
    int CompileRuns = 0; // how often all slots were compiled
};

// Creates a parser with the 82 variables registered in order, the non-empty user aliases
// attached to S21, S11, S12, S22, Mem1 .. Mem4, sub1 .. sub6 (an alias the parser refuses is
// left out) and twelve slots.
MainParserData CreateMainParser(const std::array<std::string, kParserAliasCount>& aliases);

// Compiles the six custom-trace expressions into slots 0..5 and the six sub-expressions into
// slots 6..11. A slot that does not compile is left failed.
void CompileParserSlots(MainParserData& parser, const std::array<std::string, 6>& customExpr,
                        const std::array<std::string, 6>& subExpr);

} // namespace core
