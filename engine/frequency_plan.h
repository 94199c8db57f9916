#pragma once
// The own instrument's frequency plan: how a sweep frequency maps to the frequencies of the
// LO synthesizer (DDS 1) and the RF synthesizer (DDS 2) in each operating mode, the choice of
// clock multipliers by frequency, and the level texts of the synthesizers' amplitude words.
//
// Clocks, multipliers, levels and the operating mode are instrument settings
// (core::instrumentSettings()); the plan, the active multiplier table and the multiplier
// segments of the sweep live here.

#include "files/multiplier_tables.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// LO frequency = LO_A * F + LO_B + LO_C * Y; RF frequency = RF_A * F + RF_B + RF_C * Y, with F
// the sweep frequency and Y the IF shift.
struct TFreqPlan {
    double LO_A = 1, LO_B = 0, LO_C = 1;
    double RF_A = 1, RF_B = 0, RF_C = 0;
    double Ratio = 1;      // LO_A / RF_A
    double OffsetWord = 0; // the constant LO offset as a 32-bit tuning fraction of the RF clock
};

// One change of multiplier-table row along the sweep.
struct TMultiplierSegment {
    int32_t FirstPoint = 0;
    int32_t NLO = 0;
    int32_t NRF = 0;
    double PreMult = 0;
    int32_t MaxClock = 0; // the row's pre-multiplier index
};

struct FrequencyPlanState {
    // The active clock-multiplier table: with automatic clock multipliers the plan takes, for
    // a frequency, the entry whose range holds it and uses its LO and RF multipliers and its
    // pre-multiplier (PreMult and PreMultIdx). Filled by setup::SelectMultTable.
    files::TMultipliersAy Multipliers;

    TFreqPlan FreqPlan;
    // The IF of the sound-card signal (sample rate / samples per IF period), Hz. Written by
    // the audio set-up.
    double AudioIF = 1200;
    // Built by BuildMultiplierSegments; ends with a mark whose FirstPoint is INT32_MAX.
    std::vector<TMultiplierSegment> MultiplierSegments;
};

FrequencyPlanState& frequencyPlan();

inline constexpr int32_t kMultiplierSegmentEnd = INT32_MAX;
// Amplitude word of full output.
inline constexpr int kFullAmplitude = 16383;

// The plan formulas on the current plan.
double PlanRFFrequency(double f, double y);
double PlanLOFrequency(double f, double y);

// (AudioIF + DeltaF) * LOInjection.
double LOShift();

// LO = F + Y, RF = F.
void SetStandardFrequencyPlan();

// Builds FreqPlan for the operating mode and its sub-mode. A spectrum-analyser sub-mode above
// 2 keeps the plan built before.
void InitFrequencyPlan();

// The table row whose range holds the normalised frequency x: the last row unless some row j
// (not the last) has FreqRatio[j] <= x < FreqRatio[j + 1].
int MultiplierRowOf(const files::TMultipliersAy& table, double x);

// With automatic multipliers: DDS1Mult, DDS2Mult, HWClockFactor and DDSPreMultN from the row
// of the RF frequency of f relative to the DDS 1 clock (a non-positive RF frequency counts as
// 1 Hz).
void SelectDDSMultipliers(double f);

// Splits the sweep's frequencies into multiplier segments (nothing when the table is empty).
void BuildMultiplierSegments();

// Track-bar position (tenths of dB above -85 dB) of an amplitude word.
int LevelToTrackPos(int amp);

// The level text of an amplitude word: "<level> dB" (negated for a negative word), or
// "infinite" for 0, with "Attenuation = " before it when asAttenuation.
std::string LevelText(int amp, bool asAttenuation, double maxPower);

// What the level panel of the main window and of the generator panel shows.
struct LevelPanelTexts {
    bool Visible = false;   // LPower
    std::string LPower;     // "TX Att.  = 6 dB" or "TX Level = -6 dBm"
    std::string LPowerHint; // "LO Atten. = ..."
    std::string LTXL;       // the generator's level
    std::string LDTXL;      // "Level = " + four hexadecimal digits
};

// The texts for the current levels. generatorVisible: the generator panel is shown.
LevelPanelTexts ComputeLevelPanel(bool generatorVisible);

} // namespace engine
