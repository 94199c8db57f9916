#pragma once
// The list of low-loss capacitor (LLC) standards as the kit dialog edits it: the recommended
// frequency range of a nominal capacitance, the texts of a standard's page, a new standard,
// and the removal of a standard together with its measurements. Pure computations on the kit
// and the calibration data; the pages themselves are calibration/llc_pages.cpp.

#include <string>

#include "calibration/cal_data.h"
#include "calibration/cal_kit.h"

namespace calibration {

// The recommended range of a standard, in MHz, as its "from" and "to" edits show it.
struct LLCRangeMHz {
    double From = 0;
    double To = 0;
};

// f0 = 1 / (c·50·6·1e6) MHz for a nominal capacitance c (F); "from" 0.75·f0 and "to" 1.5·f0,
// each cut to 3 significant digits: 100 pF gives 25 and 50 MHz.
LLCRangeMHz RecommendedLLCRange(double c);

// The note beside the nominal capacitance: "pF    " + note while the standard was not
// measured, else "pF,  C meas = " + the measured capacitance cut to 3 digits with its SI
// prefix + "F   " + note.
std::string LLCNoteText(const T_LLC_Pars& p, const std::string& note);

// The n-th standard (n from 1) as "add LLC standard" makes it: "LLC n", ESR "0", 100·n pF,
// no delay.
T_LLC_Pars NewLLCStandard(int n, bool on);

// Removes standard d from the kit's list. The measured data CalLLC[k][j] and the bits
// kCalLLCBit0 << j of CalMeasured and CalActive of all four calibration indexes move with the
// standards behind it, so each remaining standard keeps its own measurement; the slots from
// the new count on are emptied. Nothing happens for an index outside the list.
void DeleteLLCStandard(CalKit& k, CalibrationData& c, int d);

} // namespace calibration
