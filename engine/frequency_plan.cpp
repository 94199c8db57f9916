/*
 * Maps a sweep frequency to the RF and LO frequencies through one shared set of linear
 * coefficients, chooses clock multipliers from a table by the RF frequency, and formats output
 * levels. InitFrequencyPlan has to run first, because the multiplier functions compute their RF
 * frequency from its coefficients. SelectDDSMultipliers then sets the multipliers for one
 * frequency in the settings, while BuildMultiplierSegments records for a whole sweep the points
 * where they change.
 */
#include "engine/frequency_plan.h"

#include "core/instrument_settings.h"
#include "core/number_format.h"
#include "core/rounding.h"
#include "engine/measurement_data.h"
#include "engine/usb_identification.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {

using LD = long double;

constexpr LD kTwo32 = 4294967296.0L;

// The RF frequency of f on the current plan relative to the DDS 1 clock; a non-positive RF
// frequency counts as 1 Hz.
double NormalisedRF(double f, double y, double dds1Clock) {
    double x = PlanRFFrequency(f, y);
    if (!(x > 0)) x = 1;
    return x / dds1Clock;
}

} // namespace

FrequencyPlanState& frequencyPlan() {
    static FrequencyPlanState instance;
    return instance;
}

// The sum is formed in long double and rounded once at the end, so the intermediate products lose
// less precision.
double PlanRFFrequency(double f, double y) {
    const TFreqPlan& p = frequencyPlan().FreqPlan;
    return static_cast<double>(static_cast<LD>(p.RF_A) * f + p.RF_B + static_cast<LD>(p.RF_C) * y);
}

double PlanLOFrequency(double f, double y) {
    const TFreqPlan& p = frequencyPlan().FreqPlan;
    return static_cast<double>(static_cast<LD>(p.LO_A) * f + p.LO_B + static_cast<LD>(p.LO_C) * y);
}

double LOShift() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    return (frequencyPlan().AudioIF + s.DeltaF) * s.LOInjection;
}

void SetStandardFrequencyPlan() {
    TFreqPlan& p = frequencyPlan().FreqPlan;
    p.LO_A = 1;
    p.LO_B = 0;
    p.LO_C = 1;
    p.RF_A = 1;
    p.RF_B = 0;
    p.RF_C = 0;
}

// Must run again after a change of mode, offset, injection or DDS 2 clock, because Ratio and
// OffsetWord are computed only here.
void InitFrequencyPlan() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    TFreqPlan& p = frequencyPlan().FreqPlan;
    if (s.ZELK_Mode != 3) {
        SetStandardFrequencyPlan();
    } else {
        switch (s.SubMode) {
        case 0: // receive
            p.LO_A = 1;
            p.LO_B = 0;
            p.LO_C = 0;
            p.RF_A = 1;
            p.RF_B = s.SA_F_Offset;
            p.RF_C = -1;
            break;
        case 1: // transmit
            p.LO_A = 1;
            p.LO_B = -s.SA_F_Offset;
            p.LO_C = 1;
            p.RF_A = 1;
            p.RF_B = 0;
            p.RF_C = 0;
            break;
        case 2: // the user's coefficients
            p.LO_A = s.DDS_LO_A;
            p.LO_B = s.DDS_LO_B;
            p.LO_C = s.DDS_LO_C;
            p.RF_A = s.DDS_RF_A;
            p.RF_B = s.DDS_RF_B;
            p.RF_C = s.DDS_RF_C;
            break;
        // Another SubMode keeps the coefficients already in the plan; the ratio and offset are
        // still recomputed from them.
        default:
            break;
        }
    }
    // The ratio and the offset follow the coefficients (they are not taken from the user's).
    const LD ratio = static_cast<LD>(p.LO_A) / p.RF_A;
    const LD t = p.LO_B - ratio * p.RF_B;
    const LD u = p.LO_C - ratio * p.RF_C;
    p.Ratio = static_cast<double>(ratio);
    // The constant part of the LO as a fraction of the DDS 2 clock, scaled by 2^32. In the
    // standard plan t is 0 and u is 1, so a shift of 1000 Hz at 400 MHz gives about 10737.4.
    p.OffsetWord = static_cast<double>((static_cast<LD>(LOShift()) * u + t) / s.DDS2Clock * kTwo32);
}

// Rows must ascend by FreqRatio, each valid from its own ratio up to the next row's. With ratios
// 0, 0.2 and 0.5, x = 0.2 gives row 1 and x = 0.7 the last row, 2. An empty table gives -1, so
// callers test for that first.
int MultiplierRowOf(const files::TMultipliersAy& table, double x) {
    const int n = static_cast<int>(table.size());
    for (int j = 0; j + 1 < n; ++j)
        if (table[static_cast<size_t>(j)].FreqRatio <= x &&
            x < table[static_cast<size_t>(j) + 1].FreqRatio)
            return j;
    return n - 1;
}

void SelectDDSMultipliers(double f) {
    core::InstrumentSettings& s = core::instrumentSettings();
    const files::TMultipliersAy& table = frequencyPlan().Multipliers;
    if (!s.DDSAutoMult || table.empty()) return;
    const files::TMultiplierRow& row =
        table[static_cast<size_t>(MultiplierRowOf(table, NormalisedRF(f, LOShift(), s.DDS1Clock)))];
    s.DDS1Mult = row.LOMult;
    s.DDS2Mult = row.RFMult;
    s.HWClockFactor = row.PreMult;
    s.DDSPreMultN = row.PreMultIdx;
}

void BuildMultiplierSegments() {
    FrequencyPlanState& plan = frequencyPlan();
    const files::TMultipliersAy& table = plan.Multipliers;
    if (table.empty()) return;
    const MeasurementData& m = measurement();
    const core::InstrumentSettings& s = core::instrumentSettings();
    const double y = LOShift();
    auto segmentOf = [&](int first, size_t r) {
        const files::TMultiplierRow& row = table[r];
        return TMultiplierSegment{first, row.LOMult, row.RFMult, row.PreMult, row.PreMultIdx};
    };
    // Freq may hold fewer values than NPoints, and only existing ones are read.
    const int n = std::min(m.NPoints, static_cast<int>(m.Freq.size()));
    const double x0 = m.Freq.empty() ? 1 / s.DDS1Clock : NormalisedRF(m.Freq[0], y, s.DDS1Clock);
    size_t r = static_cast<size_t>(MultiplierRowOf(table, x0));
    // Replaces the segments of an earlier sweep; the first segment starts at point 0.
    plan.MultiplierSegments.assign(1, segmentOf(0, r));
    if (m.NPoints == 1) return;
    for (int i = 1; i < n; ++i) {
        double x = PlanRFFrequency(m.Freq[static_cast<size_t>(i)], y);
        if (x < 0) x = 1;
        x /= s.DDS1Clock;
        // One row further at most per point, and never back.
        if (r + 1 < table.size() && x >= table[r + 1].FreqRatio) {
            ++r;
            plan.MultiplierSegments.push_back(segmentOf(i, r));
        }
    }
    plan.MultiplierSegments.push_back({kMultiplierSegmentEnd, 0, 0, 0, 0});
}

// Positions are tenths of a decibel above -85 dB, so full amplitude gives 850. Averaging with the
// next amplitude places the slider midway between two steps; amplitude 0 counts as position 0.
int LevelToTrackPos(int amp) {
    auto v = [](int a) -> LD {
        const LD q = static_cast<LD>(a) / kFullAmplitude;
        if (!(q > 0)) return 0;
        return (20 * std::log10(std::max(1e-100L, q)) + 85) * 10;
    };
    return static_cast<int>(
        core::Round(static_cast<double>((v(amp) + v(std::min(amp + 1, kFullAmplitude))) / 2)));
}

// The sign of amp selects the form: positive gives an attenuation, negative a level. Half
// amplitude with maxPower 10 gives 6.02 - 10 = -3.98, which a negative amp turns into 3.98,
// rounded to 4.
std::string LevelText(int amp, bool asAttenuation, double maxPower) {
    const std::string prefix = asAttenuation ? "Attenuation = " : "";
    const LD a = static_cast<LD>(std::abs(amp)) / kFullAmplitude;
    if (!(a > 0)) return prefix + "infinite";
    LD level = -20 * std::log10(std::max(1e-100L, a)) - maxPower;
    if (amp < 0) level = -level;
    // The rounded tenths are an integer first, so a level of zero is never "-0".
    const double tenths = static_cast<double>(core::Round(static_cast<double>(level * 10)));
    return prefix + core::FloatToStr(tenths / 10 + 0.0) + " dB";
}

LevelPanelTexts ComputeLevelPanel(bool generatorVisible) {
    const core::InstrumentSettings& s = core::instrumentSettings();
    LevelPanelTexts t;
    t.Visible = identification().PowerLevelsAvailable && s.ShowLevel && !generatorVisible;
    auto txText = [&](int amp) {
        if (s.Atten) return "TX Att.  = " + LevelText(amp, false, 0);
        // The negated amplitude asks for the level form, and the added m turns its dB into dBm.
        return "TX Level = " + LevelText(-amp, false, s.MaxTX_Power) + "m";
    };
    t.LPower = txText(s.DDS2Amp);
    t.LPowerHint = "LO Atten. = " + LevelText(s.DDS1Amp, false, 0);
    t.LTXL = txText(s.SigGenAmp);
    char hex[16];
    // The mask limits the text to four digits; a negative value would otherwise print eight.
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(s.SigGenAmp) & 0xFFFFu);
    t.LDTXL = std::string("Level = ") + hex;
    return t;
}

} // namespace engine
