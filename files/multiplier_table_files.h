#pragma once
// Loading and saving the four clock-multiplier table files of the own instrument
// ("ZELK.mul", "ZELK3.mul", "ZELK3A.mul", "ZELK3E.mul") and the one-time offer to renew them
// from the built-in tables after a software update.

#include "files/multiplier_tables.h"

#include <array>
#include <string>

namespace files {

struct MultiplierTables {
    // The stored tables, in the order of MultTableFileNames.
    std::array<TMultipliersAy, MultTableCount> DefaultMultipliers;
    // One bit per table (1 "ZELK.mul", 2 "ZELK3.mul", 4 "ZELK3A.mul", 8 "ZELK3E.mul"): a set
    // bit renews that table from the built-in default instead of reading its file. Set by the
    // common settings reader, cleared by LoadMultiplierTables.
    int MulTableUpdateMask = 0;
    // The file of the table was ignored at the last load because a field was not a number;
    // while the table still holds the built-in default it got instead, saving leaves that
    // file as it is, so the user's rows are not lost.
    std::array<bool, MultTableCount> FileRejected{};
};

MultiplierTables& multiplierTables();

// Reads one table file from the program folder. True when the file existed and was read.
// Lines give entries (five blank- or tab-separated fields, a missing one 0); a file of fewer
// than two lines gives an empty table; otherwise a closing entry at 1e99 repeating the last
// one is added and entry 0 starts at 0. A field that is not a number leaves the table empty
// and gives False, with the reason in *error when error is given.
bool ReadMultiplierTableFile(const std::string& fileName, TMultipliersAy& table,
                             std::string* error = nullptr);

// Loads all four tables (asking first about the update when MulTableUpdateMask is set), gives
// every empty one its built-in default and selects the active table.
void LoadMultiplierTables();

// Writes all four tables to their files (but a rejected file whose table was not changed).
// Throws core::SettingsWriteError on a write failure.
void SaveMultiplierTables();

} // namespace files
