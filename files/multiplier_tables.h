#pragma once
// Clock-multiplier tables of the own instrument: the table type, the built-in default tables,
// the choice of the table that fits the instrument set-up, and the table file writer.
//
// A table file holds one line per entry but the closing one, five fields separated by single
// blanks: the frequency ratio and the pre-multiplier factor in the 23-character plain-real
// form, the LO and RF multipliers and the pre-multiplier index as plain integers, e.g.
//   " 3.92500000000000E+0000 9 7  6.25000000000000E+0000 7"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// One entry of a clock-multiplier table. It applies from FreqRatio (RF frequency divided by
// the DDS 1 clock) up to the next entry's FreqRatio.
struct TMultiplierRow {
    double FreqRatio = 0.0;
    int32_t LOMult = 0;     // clock multiplier of DDS 1 (1 or 4..20)
    int32_t RFMult = 0;     // clock multiplier of DDS 2 (1 or 4..20)
    double PreMult = 0.0;   // pre-multiplier factor (used with the automatic pre-multiplier)
    int32_t PreMultIdx = 0; // index of PreMult in core::PreMultFactors, -1 when none

    bool operator==(const TMultiplierRow&) const = default;
};

// Entries in rising FreqRatio; entry 0 has 0 and the last one is the closing entry at
// MultTableEndRatio, repeating the values of the entry before it.
using TMultipliersAy = std::vector<TMultiplierRow>;

inline constexpr double MultTableEndRatio = 1e99;

// The four stored tables and their files in the program folder.
inline constexpr int MultTableCount = 4;
inline constexpr std::array<const char*, MultTableCount> MultTableFileNames = {
    "ZELK.mul",   // 0: editions 1 and 2
    "ZELK3.mul",  // 1: edition 3, pre-multiplier factor other than 1
    "ZELK3A.mul", // 2: edition 3 with the automatic pre-multiplier
    "ZELK3E.mul", // 3: edition 3, factor 1 (external clock)
};

// The index of a pre-multiplier factor among the selectable ones (core::PreMultFactors 0..8),
// by exact comparison, of equal entries the last; -1 when it is none of them (the external
// and the automatic choice, factor 1, are not table factors).
int PreMultIndexOf(double factor);

// The built-in tables (PreMultIdx of every entry 0; CopyMultTable computes it).
std::span<const TMultiplierRow> BuiltInMultTable();    // 13 entries, tables 0, 1 and 3
std::span<const TMultiplierRow> BuiltInMultTablePre(); // 59 entries, table 2

// The built-in default of stored table `table` (0..3).
std::span<const TMultiplierRow> BuiltInDefaultFor(int table);

// dest := entries 0..high of src (as far as src has them); every entry's PreMultIdx is then
// recomputed from its PreMult.
void CopyMultTable(TMultipliersAy& dest, std::span<const TMultiplierRow> src, int high);

// The stored table that fits the set-up: edition 1 or 2 -> 0; edition 3 with the automatic
// pre-multiplier -> 2, with factor exactly 1 -> 3, otherwise -> 1; -1 for other instruments.
int MultTableChoice(int instrumentKind, bool preMultOn, double hwClockFactor);

// The file text of a table (CR LF line ends); empty for fewer than two entries.
std::string MultTableFileText(const TMultipliersAy& table);

// Writes the table as fileName in the program folder, replacing an existing file only once
// the new one is complete. Throws core::SettingsWriteError on failure.
void SaveMultTable(const std::string& fileName, const TMultipliersAy& table);

} // namespace files
