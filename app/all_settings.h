#pragma once
// Loading and saving all settings files in their fixed order: once while the main window is
// created (and again after an instrument switch), and at shut-down and before the instrument
// kind is switched.

#include "core/settings_session.h"

#include <string>

namespace core {

// The boxes of the very first start.
extern const char* const kFirstStartCaption;
std::string FirstStartNotice();
std::string UsageHints();

void LoadAllSettings();

// Writes every settings file. A file that cannot be written is reported and the others are
// still written; True when all were written.
bool SaveAllSettings();

// The master-calibration file name for the instrument kind and mode; empty for a mode that
// has none (the name then stays as it was).
std::string MasterCalFileFor(int instrumentKind, int mode);

} // namespace core
