#pragma once
// The calibration dialog's status indicators: which standards are measured, which groups of
// error terms are in effect, which parts of a master calibration exist, the low-loss
// capacitor standards, and the error of the last calibration sweep. ComputeCalStatus derives
// the whole picture from the bit sets; UpdateCalStatus shows it after every change of the
// calibration state.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace calibration {

// The indicator groups in the order of their bits: short 1, open 2, load 4, all three 7,
// isolation 8, thru 16, thru match 32.
inline constexpr std::array<int, 7> kCalIndicatorBits = {1, 2, 4, 7, 8, 16, 32};
// The use switches: reflection 7, isolation 8, thru 16, thru match 32.
inline constexpr std::array<int, 4> kCalSwitchBits = {7, 8, 16, 32};

// f + 2·r: f, r = the forward (reverse) set has all of bits.
int CalStateCode(int forward, int reverse, int bits);

struct CalLLCInput {
    std::string Name;
    bool On = false;
};

struct CalStatusInput {
    std::array<int, 4> CalMeasured{};
    std::array<int, 4> CalActive{};
    std::array<int, 2> MasterCalActive{};
    int CalDirection = 0; // 0 or 2
    int CalStandardModel = 1;
    int CalLLCIndex = -1;
    std::vector<CalLLCInput> LLCStandards; // the kit's standards (at most 8 are shown)
    bool RfIv = false;                     // RF-IV operation: one path is enough (green)
    int InstrumentKind = 2;                // >= -1 own instrument or Brix hardware
    bool OverloadFlag = false;
    bool NoSyncFound = false;
    bool PluginSweepFailed = false;
    bool PluginOutOfRange = false;
};

struct CalLLCSlotView {
    bool Visible = false;  // number label and "C" indicator
    bool Selected = false; // bold and underlined
    std::string Hint;
    uint32_t Color = 0;
};

struct CalStatusView {
    // By kCalIndicatorBits: the "M" labels' font colours (master calibration) and the
    // indicators' colours (measured standards), both as CalStateColor values.
    std::array<uint32_t, 7> MasterLabelColor{};
    std::array<uint32_t, 7> IndicatorColor{};
    // By kCalSwitchBits, for the current direction.
    std::array<bool, 4> SwitchEnabled{};
    std::array<bool, 4> SwitchChecked{};
    // The main window's switch-off items.
    bool ReflectOffVisible = false;
    bool ThruOffVisible = false;
    bool IsolationOffVisible = false;
    bool AllOffVisible = false;
    int CalLLCIndex = -1; // made valid
    std::array<CalLLCSlotView, 8> LLC{};
    bool ErrorVisible = false;
    std::string ErrorText;
};

// The line standard index made valid: an index naming no standard or one that is off becomes
// -1; -1 becomes the lowest standard that is on (or stays -1).
int ValidLLCIndex(int index, const std::vector<CalLLCInput>& standards);

// The status of the calibration window (pure).
CalStatusView ComputeCalStatus(const CalStatusInput& in);

// The status input from the program's calibration, kit, instrument and sweep state.
CalStatusInput CurrentCalStatusInput();

// Refreshes the calibration window and the main window's calibration items. Recalc: when the
// current direction has short, open and load measured, the one-port error terms are solved
// again first. Writes the valid CalLLCIndex back.
void UpdateCalStatus(bool Recalc);

} // namespace calibration
