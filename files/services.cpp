/*
 * Passes requests of the core and the engine on to the settings dialogs, the measurement data, the
 * frequency-list editor and the calibration options. The window pointers are tested before use, so
 * a request made while a window does not exist has no effect or returns False. The display
 * correction option put aside lives in one static record shared by all callers.
 */
#include "files/services.h"

#include "calibration/cal_data.h"
#include "core/debug_log.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/program_state.h"
#include "core/settings_file.h"
#include "engine/measurement_data.h"
#include "engine/sweep_grid.h"
#include "files/dialogs.h"
#include "files/frequency_list_editor.h"
#include "setup/dialogs.h"
#include "setup/sa_sweep_dialog.h"
#include "setup/sweep_settings_dialog.h"

#include <cstdlib>

namespace files {

void SetNPointsEdit(int n) {
    // In mode 3 a missing FormSA ends the call; the other settings dialog is not used in its
    // place.
    if (core::instrumentSettings().ZELK_Mode == 3) {
        if (setup::TFormSA* f = setup::dialogs().FormSA) f->SetPointsText(n);
        return;
    }
    if (setup::TFormSettings* f = setup::dialogs().FormSettings) f->SetPointsText(n);
}

void SetSweepTimeTrack(int position) {
    if (core::instrumentSettings().ZELK_Mode == 3) {
        if (setup::TFormSA* f = setup::dialogs().FormSA) f->SetTrackPosition(position);
        return;
    }
    if (setup::TFormSettings* f = setup::dialogs().FormSettings) f->SetTrackPosition(position);
}

void ClearAllButPlotDataSpaces() {
    engine::MeasurementData& m = engine::measurement();
    m.DataSpaces.clear();
    for (auto& a : m.RawData)
        a.clear();
    for (auto& a : m.CalibratedS)
        a.clear();
    engine::AllocateSweepArrays();
    core::mainWindow().RedrawRequest = true;
}

bool ShowFrequencyListEditor() {
    TFFList* f = FFList();
    if (!f || f->isVisible()) return false;
    // Nobody can answer a modal window in a remote-control session or an unattended run: the
    // list is applied as an accepted close would apply it.
    const char* unattended = std::getenv("ZELK_UNATTENDED");
    if (core::program().RemoteMode || (unattended && *unattended)) return f->ApplyWithoutShowing();
    // Cleared first, since a True left from an earlier showing would otherwise be returned after a
    // cancel.
    f->Accepted = false;
    f->exec();
    return f->Accepted;
}

bool WriteFrequencyList(const std::string& fileName) {
    TFFList* f = FFList();
    if (!f) return false;
    try {
        f->WriteFListFile(fileName);
        return true;
    } catch (const core::SettingsWriteError& e) {
        core::DebugLog(e.what());
        return false;
    }
}

SParCalOptionMemory& sParCalOption() {
    static SParCalOptionMemory memory;
    return memory;
}

void ApplySParCalOption() {
    SParCalOptionMemory& memory = sParCalOption();
    calibration::CalibrationData& c = calibration::cal();
    // Only the first step saves. With CalOptDisplay 2 and CalOptSPar 1 it stores 2 and sets 1; a
    // second step that saved again would store 1 and lose the 2.
    if (!memory.Remembered) {
        memory.CalOptDisplay = c.CalOptDisplay;
        memory.Remembered = true;
    }
    if (c.CalOptSPar < 3) c.CalOptDisplay = c.CalOptSPar;
}

} // namespace files
