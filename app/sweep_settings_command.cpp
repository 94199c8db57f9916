// Instrument > Sweep: the sweep settings of the analyzer in use.

#include "app/form_main.h"
#include "core/instrument_settings.h"
#include "engine/plugin_management.h"
#include "engine/sweep_upload.h"
#include "setup/brix_sweep_dialog.h"
#include "setup/dialogs.h"
#include "setup/sa_sweep_dialog.h"
#include "setup/sweep_settings_dialog.h"

namespace core {

// Chooses among four settings windows by instrument kind and mode, testing -1 first, then anything
// lower, then mode 3. Each of the three forms shown here leaves the main window disabled, and
// nothing in this method enables it again.
void TFormMain::SweepClick() {
    const InstrumentSettings& s = instrumentSettings();
    if (s.InstrumentKind == -1) {
        setup::TFBXSweep* bx = setup::dialogs().FBXSweep;
        if (!bx) return;
        bx->show();
        bx->raise();
        setEnabled(false);
        return;
    }
    if (s.InstrumentKind < -1) {
        uint32_t colour = setup::sweepSettings().ProgressBarColor;
        engine::OpenDLLDeviceSettings(colour);
        // Comparing after the call means the stored colour and the progress shape are touched only
        // if the plug-in dialog changed it.
        if (colour != setup::sweepSettings().ProgressBarColor) {
            setup::sweepSettings().ProgressBarColor = colour;
            SetControlColor("ShapeProgress", colour);
        }
        return;
    }
    if (s.ZELK_Mode == 3) {
        setup::TFormSA* sa = setup::dialogs().FormSA;
        if (!sa) return;
        sa->show();
        sa->raise();
        setEnabled(false);
        return;
    }
    setup::TFormSettings* f = setup::dialogs().FormSettings;
    if (!f) return;
    f->show();
    f->raise();
    setEnabled(false);
    // Reached only with the general settings form present; the other branches leave the flag as it
    // was.
    engine::sweepUpload().SweepSetupChanged = true;
}

} // namespace core
