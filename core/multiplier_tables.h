#pragma once
// The clock-multiplier table files of the own instrument.

namespace core {

// Reads the table files (the built-in tables where a file is missing).
void LoadMultiplierTables();

// Writes the table files; throws SettingsWriteError when one cannot be written.
void SaveMultiplierTables();

} // namespace core
