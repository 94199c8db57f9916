#include "setup/services.h"

#include "core/instrument_settings.h"
#include "engine/frequency_plan.h"
#include "files/multiplier_table_files.h"
#include "files/multiplier_tables.h"

namespace setup {

bool StartSoftwareVersionCheck() {
    // pending: the software-update window and its version check
    return false;
}

bool DownloadRunning() {
    // pending: the software-update window's download (the help download is checked by the
    // close query itself)
    return false;
}

void SelectMultTable() {
    const core::InstrumentSettings& s = core::instrumentSettings();
    const int table = files::MultTableChoice(s.InstrumentKind, s.PreMultOn, s.HWClockFactor);
    if (table < 0) return; // no table for other instruments
    const auto& stored = files::multiplierTables().DefaultMultipliers[table];
    files::CopyMultTable(engine::frequencyPlan().Multipliers, stored,
                         static_cast<int>(stored.size()) - 1);
}

void RestoreRecordingSelect() {
    // pending: the set-up window's recording source
}

} // namespace setup
