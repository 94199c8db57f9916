#include "app/forms.h"

#include "app/about_box.h"
#include "app/form_main.h"
#include "app/remote_control.h"
#include "app/sweep_controls.h"
#include "calibration/cal_file_browser.h"
#include "calibration/cal_settings_dialog.h"
#include "calibration/full_cal_dialog.h"
#include "calibration/kit_file_browser.h"
#include "calibration/port_extension_dialog.h"
#include "calibration/proposed_delays_dialog.h"
#include "core/comment_dialog.h"
#include "core/debug_log.h"
#include "core/help_dialog.h"
#include "core/input_dialog.h"
#include "core/main_window_state.h"
#include "core/program_state.h"
#include "display/frequency_axis_dialog.h"
#include "display/trace_model.h"
#include "files/frequency_list_editor.h"
#include "setup/brix_setup_dialog.h"
#include "setup/brix_sweep_dialog.h"
#include "setup/sa_sweep_dialog.h"
#include "setup/sweep_settings_dialog.h"

#include <QStatusBar>

#include <optional>
#include <string>

namespace core {

namespace {

struct FormSlot {
    const char* className;
    bool counted;     // gets a "Form<n> created" line at debug level 5
    void (*create)(); // null while the window is not part of the program yet
    void (*destroy)();
};

void CreateFormMain() {
    forms().FormMain = new TFormMain();
    forms().FormMain->FormCreate();
}
void DestroyFormMain() {
    delete forms().FormMain;
    forms().FormMain = nullptr;
}

// The calibration dialog, and the main window's command that opens it.
void CreateFormCalFull() {
    calibration::CreateFormCalFull();
    if (forms().FormMain) forms().FormMain->InstallCalibrateCommand();
}

// The value input dialog, which shows a trace's values as the display does.
void CreateFInputForTraces() {
    CreateFInput();
    FInput()->TraceScaleOf = [](int trace) -> std::optional<TraceScale> {
        if (trace < 1 || trace > kTraceCount) return std::nullopt;
        const auto t = static_cast<size_t>(trace);
        const display::TraceSettings& tr = display::traces();
        return TraceScale{tr.DisplayType[t], tr.YMult[t], mainWindow().TraceUnits[t]};
    };
}

// The Brix set-up, which starts the hardware again through the main window when the interface
// changes and sets the main window's caption.
void CreateFbrixSetUp() {
    setup::CreateFbrixSetUp();
    setup::TFbrixSetUp* f = setup::FbrixSetUp();
    f->StartLPT = [] {
        if (TFormMain* m = forms().FormMain) {
            BrixStartAdapter start(*m);
            engine::StartBrixLPT(start);
        }
    };
    f->StartUSB = [] {
        if (TFormMain* m = forms().FormMain) {
            BrixStartAdapter start(*m);
            engine::StartBrixUSB(start);
        }
    };
    f->MainStatusText = []() -> std::string {
        TFormMain* m = forms().FormMain;
        return m ? m->StatusBar1->currentMessage().toStdString() : std::string();
    };
    f->SetMainCaption = [](const std::string& caption) {
        if (TFormMain* m = forms().FormMain) m->setWindowTitle(QString::fromStdString(caption));
    };
}

void CreateFormRC() {
    forms().FormRC = new TFormRC();
    forms().FormRC->FormCreate();
    if (forms().FormMain) forms().FormMain->RemoteControlWindow = forms().FormRC;
}
void DestroyFormRC() {
    if (forms().FormMain) forms().FormMain->RemoteControlWindow = nullptr;
    delete forms().FormRC;
    forms().FormRC = nullptr;
}

// The creation order of the program's windows. The print window is made only when printing.
const FormSlot kFormOrder[] = {
    {"TFormMain", false, CreateFormMain, DestroyFormMain},
    {"TFFit", false, nullptr, nullptr},
    {"TFGrid", false, nullptr, nullptr},
    {"TFLParser", false, nullptr, nullptr},
    {"TF_FUW", false, nullptr, nullptr},
    {"TFPower", false, nullptr, nullptr},
    {"TFTXLevel", false, nullptr, nullptr},
    {"TF_Mults", false, nullptr, nullptr},
    {"TF_OpenCal", false, calibration::CreateF_OpenCal, calibration::DestroyF_OpenCal},
    {"TF_OpenCalStd", false, calibration::CreateF_OpenCalStd, calibration::DestroyF_OpenCalStd},
    {"TFInput", false, CreateFInputForTraces, DestroyFInput},
    {"TFormSoft", false, nullptr, nullptr},
    {"TFormSpec", false, nullptr, nullptr},
    {"TFLowFWarning", false, nullptr, nullptr},
    {"TFCHelp", false, CreateFCHelp, DestroyFCHelp},
    {"TF_Import", true, nullptr, nullptr},
    {"TFormAy", true, nullptr, nullptr},
    {"TFormAx", true, display::CreateFormAx, display::DestroyFormAx},
    {"TFormMeas", true, nullptr, nullptr},
    {"TFormSettings", true, setup::CreateFormSettings, setup::DestroyFormSettings},
    {"TFormMatch", true, nullptr, nullptr},
    {"TFormPort", true, calibration::CreateFormPort, calibration::DestroyFormPort},
    {"TFormAbout", true, CreateFormAbout, DestroyFormAbout},
    {"TFSmithR", true, nullptr, nullptr},
    {"TFormCalFull", true, CreateFormCalFull, calibration::DestroyFormCalFull},
    {"TFormSetUp", true, nullptr, nullptr},
    {"TFmCom", true, CreateFmCom, DestroyFmCom},
    {"TFormTime", true, nullptr, nullptr},
    {"TFCalc", true, nullptr, nullptr},
    {"TFParser", true, nullptr, nullptr},
    {"TFbrixSetUp", true, CreateFbrixSetUp, setup::DestroyFbrixSetUp},
    {"TFormCalSettings", true, calibration::CreateFormCalSettings,
     calibration::DestroyFormCalSettings},
    {"TFBXSweep", true, setup::CreateFBXSweep, setup::DestroyFBXSweep},
    {"TFFList", true, files::CreateFFList, files::DestroyFFList},
    {"TFormMarker", true, nullptr, nullptr},
    {"TFormAA", true, nullptr, nullptr},
    {"TFormMult", true, nullptr, nullptr},
    {"TFormTools", true, nullptr, nullptr},
    {"TFormSA", true, setup::CreateFormSA, setup::DestroyFormSA},
    {"TFormXtal", true, nullptr, nullptr},
    {"TForm3Port", true, nullptr, nullptr},
    {"TFormDelay", true, calibration::CreateFormDelay, calibration::DestroyFormDelay},
    {"TFCombine", true, nullptr, nullptr},
    {"TFormRC", false, CreateFormRC, DestroyFormRC},
};

} // namespace

Forms& forms() {
    static Forms f;
    return f;
}

void CreateForms() {
    ProgramState& p = program();
    for (const FormSlot& slot : kFormOrder) {
        if (slot.create) slot.create();
        // pending: right after TFormSetUp is created its request to run the automatic
        // audio set-up at its next activation is cleared.
        if (slot.counted) {
            // The count is the window's place in the order, so every window keeps its number
            // while windows of the program are still being added.
            ++p.FormCountCreated;
            if (slot.create && debugLog().DebugLevel == 5)
                DebugLog("Form" + std::to_string(p.FormCountCreated) + " created");
        }
    }
    if (debugLog().DebugLevel >= 0) DebugLog("All Forms created");
}

void DestroyForms() {
    for (auto it = std::rbegin(kFormOrder); it != std::rend(kFormOrder); ++it)
        if (it->destroy) it->destroy();
    program().FormCountCreated = 0;
}

} // namespace core
