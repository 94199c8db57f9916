/*
 * Holds two constant default tables and turns tables into file text. A built-in table is chosen by
 * its number, then copied into a vector, and only that copy gets its pre-multiplier indices,
 * looked up from the factors. The choice of a stored table from the instrument set-up is a
 * separate pure function. Writing leaves out the closing entry, which ReadMultiplierTableFile adds
 * again when it reads the file.
 */
#include "files/multiplier_tables.h"

#include "core/instrument_settings.h"
#include "core/settings_file.h"
#include "platform/program_folder.h"

#include <algorithm>
#include <string>

namespace files {

namespace {

// FreqRatio, LOMult, RFMult, PreMult (PreMultIdx is filled in by CopyMultTable).
constexpr TMultiplierRow kBuiltIn[] = {
    {0, 10, 9, 3},
    {3, 20, 19, 3},
    {16, 10, 11, 3},
    {17, 11, 13, 3},
    {18.5, 14, 13, 3},
    {20, 15, 14, 3},
    {21.5, 17, 15, 3},
    {23, 17, 15, 3},
    {25, 18, 17, 3},
    {27, 19, 18, 3},
    {29, 20, 19, 3},
    {36, 14, 15, 3},
    {MultTableEndRatio, 20, 19, 3},
};

// The factors in the fourth column are looked up by exact equality, so a new row needs a factor
// exactly equal to one in core::PreMultFactors, or its index becomes -1. New rows must also keep
// the ratios rising.
constexpr TMultiplierRow kBuiltInPre[] = {
    {0, 5, 7, 8},
    {3.925, 9, 7, 6.25},
    {6.016667, 11, 10, 5.3125},
    {7.908333, 7, 9, 6.25},
    {9.275, 10, 9, 6},
    {11.683333, 10, 11, 5.3125},
    {15.758333, 18, 17, 3.125},
    {18.383333, 10, 9, 6},
    {18.658333, 10, 11, 5.3125},
    {21.058333, 20, 19, 3},
    {23.491667, 18, 19, 3.125},
    {24.016667, 11, 10, 5.3125},
    {25.216667, 11, 10, 5},
    {27.175, 10, 9, 6},
    {29.375, 10, 11, 5.3125},
    {31.566667, 20, 19, 3},
    {32.858333, 18, 19, 3.125},
    {34.083333, 20, 19, 3},
    {34.441667, 18, 19, 3.125},
    {36.083333, 20, 19, 3},
    {38.091667, 10, 9, 6},
    {40.675, 19, 18, 3.125},
    {43.733333, 14, 15, 4},
    {43.766667, 19, 18, 3.125},
    {45.291667, 14, 15, 4},
    {45.333333, 19, 18, 3.125},
    {46.858333, 14, 15, 4},
    {47.791667, 19, 18, 2},
    {49.975, 11, 13, 3},
    {50.691667, 13, 11, 3.125},
    {51.441667, 18, 17, 2},
    {51.858333, 13, 11, 3},
    {52.166667, 13, 11, 3},
    {52.291667, 10, 9, 4},
    {53.266667, 13, 14, 3},
    {58.141667, 14, 15, 3},
    {63.375, 17, 15, 3},
    {64.191667, 13, 11, 4},
    {67.8, 17, 15, 3},
    {68.808333, 17, 15, 3.125},
    {70.216667, 10, 9, 5},
    {72.275, 10, 9, 5.3125},
    {74.125, 14, 13, 4},
    {75.091667, 19, 18, 3},
    {82.416667, 19, 20, 3},
    {108.241667, 14, 15, 3},
    {115.875, 14, 15, 3.125},
    {118.608333, 15, 17, 3},
    {119.825, 15, 17, 3.125},
    {120.308333, 15, 17, 3},
    {121.391667, 15, 17, 3.125},
    {121.658333, 15, 17, 3},
    {122.7, 15, 17, 3.125},
    {123.316667, 15, 17, 3},
    {123.958333, 18, 17, 3},
    {128.475, 18, 17, 3.125},
    {135.416667, 20, 19, 3},
    {143.466667, 20, 19, 3.125},
    {MultTableEndRatio, 20, 19, 3},
};

} // namespace

int PreMultIndexOf(double factor) {
    int index = -1;
    // The scan runs on after a match; stopping early would return the first of two equal factors
    // instead of the last.
    for (int i = 0; i <= 8; ++i) {
        if (core::PreMultFactors[i] == factor) index = i;
    }
    return index;
}

std::span<const TMultiplierRow> BuiltInMultTable() {
    return kBuiltIn;
}

std::span<const TMultiplierRow> BuiltInMultTablePre() {
    return kBuiltInPre;
}

// Any number other than 2, even one outside 0..3, gets the plain table.
std::span<const TMultiplierRow> BuiltInDefaultFor(int table) {
    return table == 2 ? BuiltInMultTablePre() : BuiltInMultTable();
}

void CopyMultTable(TMultipliersAy& dest, std::span<const TMultiplierRow> src, int high) {
    // Negative values are caught before the conversion to an unsigned type, where -2 + 1 would
    // turn into a huge count and copy all of src. With 13 rows, high 4 copies 5 and high 20 copies
    // 13.
    const std::size_t count = high < 0 ? 0 : std::min<std::size_t>(src.size(), high + 1);
    // src must not be a view of dest itself, because assign may overwrite or free the rows while
    // reading them.
    dest.assign(src.begin(), src.begin() + count);
    for (auto& row : dest)
        row.PreMultIdx = PreMultIndexOf(row.PreMult);
}

int MultTableChoice(int instrumentKind, bool preMultOn, double hwClockFactor) {
    if (instrumentKind == 1 || instrumentKind == 2) return 0;
    if (instrumentKind != 3) return -1;
    // Tested before the factor: edition 3 with the automatic pre-multiplier on and factor 1.0
    // gives 2, not 3.
    if (preMultOn) return 2;
    if (hwClockFactor == 1.0) return 3;
    return 1;
}

std::string MultTableFileText(const TMultipliersAy& table) {
    std::string text;
    // An empty text still gets written by SaveMultTable; read back, it gives an empty table, which
    // LoadMultiplierTables replaces with the built-in one.
    if (table.size() < 2) return text;
    // Stops one short of the end, so 13 entries make 12 lines. Writing the closing entry as well
    // would add one more 1e99 row with each save and load.
    for (std::size_t i = 0; i + 1 < table.size(); ++i) {
        const auto& row = table[i];
        text += core::SettingPlainReal(row.FreqRatio);
        text += ' ';
        text += std::to_string(row.LOMult);
        text += ' ';
        text += std::to_string(row.RFMult);
        text += ' ';
        text += core::SettingPlainReal(row.PreMult);
        text += ' ';
        text += std::to_string(row.PreMultIdx);
        text += "\r\n";
    }
    return text;
}

void SaveMultTable(const std::string& fileName, const TMultipliersAy& table) {
    core::ReplaceFileContent(platform::ProgramFolder() + fileName, MultTableFileText(table));
}

} // namespace files
