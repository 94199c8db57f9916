/*
 * Computes the range, texts and defaults of low-loss capacitor standards, and removes a standard
 * while keeping the measurements of the others at their matching index.
 */
#include "calibration/llc_standards.h"

#include <cmath>

#include "core/number_format.h"
#include "core/readout_texts.h"
#include "core/rounding.h"

namespace calibration {

LLCRangeMHz RecommendedLLCRange(double c) {
    const double f0 = 1 / (c * 50 * 6 * 1e6);
    return {core::TruncToDigits(3, f0 * 0.75), core::TruncToDigits(3, f0 * 1.5)};
}

std::string LLCNoteText(const T_LLC_Pars& p, const std::string& note) {
    if (p.CM == 0) return "pF    " + note;
    const core::TEngValue v = core::SplitEngPrefix(core::TruncToDigits(3, p.CM));
    return "pF,  C meas = " + core::FloatToStr(v.Mantissa) + " " + v.Prefix + "F   " + note;
}

T_LLC_Pars NewLLCStandard(int n, bool on) {
    T_LLC_Pars p;
    p.Name = "LLC " + std::to_string(n);
    p.ESR_Expr = "0";
    p.C = (100.0 * n) * 1e-12;
    p.on = on;
    return p;
}

void DeleteLLCStandard(CalKit& k, CalibrationData& c, int d) {
    if (d < 0 || static_cast<size_t>(d) >= k.LLCStandards.size()) return;
    k.LLCStandards.erase(k.LLCStandards.begin() + d);
    const int count = static_cast<int>(k.LLCStandards.size());
    for (size_t idx = 0; idx < 4; ++idx) {
        auto& slots = c.CalLLC[idx];
        for (int j = d; j < kMaxLLCStandards - 1; ++j)
            slots[static_cast<size_t>(j)] = std::move(slots[static_cast<size_t>(j) + 1]);
        // The shift leaves its last source slot moved from, with unspecified content; clearing
        // from the new count on empties it along with the unused ones.
        for (int j = count; j < kMaxLLCStandards; ++j)
            slots[static_cast<size_t>(j)].clear();
        for (int* bits : {&c.CalMeasured[idx], &c.CalActive[idx]}) {
            const int llc = (*bits >> 16) & 0xFF;
            // Bits under d stay and those over it move down by one. Deleting d = 1 of three
            // standards with llc = 110 binary gives below = 0 and above = 10, so the third
            // standard's bit is now the second's.
            const int below = llc & ((1 << d) - 1);
            const int above = (llc >> (d + 1)) << d;
            const int kept = (below | above) & ((1 << count) - 1);
            *bits = (*bits & ~(0xFF << 16)) | (kept << 16);
        }
    }
}

} // namespace calibration
