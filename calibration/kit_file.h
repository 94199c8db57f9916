#pragma once
// Calibration kit files (*.ckf): the kit's model choice, the simple-model values, the
// arbitrary-model expressions with types and delays, the thru standard, the velocity factor and
// the low-loss capacitor (LLC) standards, as key=value lines ended by CR LF.
//
// The reader gives the values it found as a record; the kit dialog puts them into its edits
// (whose change handlers set the kit) or ApplyKitFileValues sets them on a kit directly.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "calibration/cal_kit.h"

namespace core {
class SettingsReader;
} // namespace core

namespace calibration {

inline constexpr const char* kKitFileFilter = "cal kit files (*.ckf)|*.ckf";
inline constexpr const char* kKitFileExtension = "ckf";
inline constexpr int kKitFileMaxLLCStandards = 8; // LLC_name0 .. LLC_name7 are read

// One open, short or load standard of the arbitrary model as read from a kit file.
struct KitFileStandard {
    std::optional<int> Type; // 0 S, 1 Y, 2 Z
    std::optional<std::string> Expr;
    std::optional<double> Delay; // s
    bool complete() const { return Type && Expr && Delay; }
};

// The values of a kit file. A value the file does not hold (or holds in a form that cannot be
// read) is empty and leaves the kit's own value alone; the comment and the LLC list are always
// taken as read.
struct KitFileValues {
    std::string Comment; // empty when the file has none
    std::optional<int> CalStandardModel;
    std::optional<double> VelocityFactor;
    std::optional<double> DelayOpen, DelayShort, R_Load, C_Load, CalDelThru, CalTThru;
    // Open, short, load in this order. Reading stops at the first key that is missing: the
    // standards behind it are empty, and only complete standards are compiled.
    std::array<KitFileStandard, 3> Standards;
    std::optional<std::string> ThruTrans, ThruRef;
    std::optional<double> ThruDelay;      // s
    std::vector<T_LLC_Pars> LLCStandards; // exactly the standards found, at most 8
};

// The lines of a kit file for k, each ended by CR LF.
std::string KitFileText(const CalKit& k, double velocityFactor);

// Writes the kit to fileName (through a temporary file renamed over the old one): the
// comment, the model, the velocity factor, the simple model, the arbitrary model, the thru and
// every LLC standard. Throws core::SettingsWriteError; the old file then stays whole.
void WriteKitFile(const std::string& fileName, const CalKit& k, double velocityFactor);

// The values found in an open kit file (any order of lines).
KitFileValues ReadKitFileValues(core::SettingsReader& f);

// The values of the kit file fileName; empty when it does not exist or cannot be read.
std::optional<KitFileValues> ReadKitFile(const std::string& fileName);

// Sets the values found on k and velocityFactor as the kit dialog's edits would: delays, the
// load and the thru factor, the model (IdealStandards with it), the arbitrary model, the thru
// and the LLC list. Compiling the expressions is left to the caller.
void ApplyKitFileValues(const KitFileValues& v, CalKit& k, double& velocityFactor);

} // namespace calibration

namespace calibration {

// What the kit browser shows of one kit file.
struct TCalStdInfo {
    int ModelIndex = -1;          // -1 unknown, else the model selector's item: 0 ideal, 1 simple,
                                  // 2 arbitrary (other values as the file gives them)
    std::string KitComment = "-"; // "-" when the file has none
    bool Read = false;            // the file could be opened
};

// The browser's view of an open kit file.
TCalStdInfo CalStdInfoOf(core::SettingsReader& f);

// The same for a file; Read stays false when it cannot be opened.
TCalStdInfo ReadCalStdInfo(const std::string& fileName);

// The model column's text of a ModelIndex: "ideal", "simple", "arbitrary", else empty.
std::string CalStdModelText(int modelIndex);

} // namespace calibration
