/*
 * Copies configuration files out of the program folder into a named state and brings them back
 * around a rerun of the main window's creation handler. Store and recall walk the same table, so a
 * row added there serves both directions. The handler re-reads the settings, which splits a recall
 * in two: what it reads must be in the folder before it runs, and files whose names come from the
 * settings follow after it. The menu commands ask for the name, keep its folder in
 * core::paths().StateDir and neither store nor restore without an installed window.
 */
#include "files/instrument_states.h"

#include "calibration/services.h"
#include "core/brix_settings.h"
#include "core/common_settings.h"
#include "core/debug_log.h"
#include "core/file_utils.h"
#include "core/instrument_settings.h"
#include "core/main_window_state.h"
#include "core/paths_file.h"
#include "core/prompt.h"
#include "core/settings_file.h"
#include "core/window_positions.h"
#include "engine/frequency_plan.h"
#include "engine/plugin_management.h"
#include "engine/sweep_grid.h"
#include "engine/sweep_upload.h"
#include "files/memory_spaces.h"
#include "platform/program_folder.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace files {

namespace {

StateWindow*& Window() {
    static StateWindow* window = nullptr;
    return window;
}

// Must equal the extension of the table's first row: display states are written with this constant
// but read back through the table.
constexpr const char* kStateExtension = "bck_zkcom";

std::string Folder() {
    return platform::ProgramFolder();
}

void Log(const std::string& text) {
    if (core::debugLog().DebugLevel >= 1) core::DebugLog(text);
}

std::string FolderOf(const std::string& mask) {
    const size_t slash = mask.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
}

core::FileRequest StateRequest() {
    core::FileRequest r;
    r.filter = "ZELK backup files|*.bck_zkcom";
    r.defaultExt = "*.bck_zkcom";
    r.initialDir = FolderOf(core::paths().StateDir);
    r.fileName = core::paths().StateDir;
    return r;
}

// The save dialog and the overwrite question; True with the chosen name.
bool AskStateToSave(std::string& name) {
    core::FileRequest r = StateRequest();
    r.mustExist = false;
    if (!core::prompt().saveFile(r, name)) return false;
    // Remembered before the overwrite question, so the folder stays chosen even when the answer is
    // no.
    core::paths().StateDir = core::MakeFileMask(name);
    // This one copy stands for the whole state in the question, as display and instrument states
    // both write it. The other copies are not looked for.
    const std::string copy = StateBase(name) + kStateExtension;
    if (core::FileExistsByOpen(core::SlashPath(copy))) {
        const int answer = core::MessageBox("File " + copy + " exists.\r\nOk to overwrite?",
                                            "Warning", core::mbOKCancel, core::PromptIcon::Warning);
        if (answer != core::mrOk) return false;
    }
    return true;
}

bool AskStateToOpen(std::string& name) {
    if (!core::prompt().openFile(StateRequest(), name)) return false;
    core::paths().StateDir = core::MakeFileMask(name);
    return true;
}

// Copies the rows of one phase from the state back into the program folder.
void RestorePhase(const std::string& base, StatePhase phase) {
    // File names are worked out at the moment of the call, so the same row can name another file
    // before and after the settings are re-read. A state without some copy leaves that program
    // file as it is.
    const std::string folder = Folder();
    for (const StateCopy& row : StateCopyTable())
        if (row.Phase == phase)
            CopyStateFile(base + row.Extension, folder + StateCopyFileName(row));
}

void ReloadStorageScreenIfPending() {
    core::MainWindowState& m = core::mainWindow();
    if (!m.RestoreStorageScreenPending || !Window()) return;
    Window()->ReloadStorageScreen();
    m.RestoreStorageScreenPending = false;
}

} // namespace

const std::vector<StateCopy>& StateCopyTable() {
    using P = StatePhase;
    using S = StateSource;
    // The master calibrations have no fixed File and come back AfterCreate. If the settings now
    // name A.cal and the state's settings name B.cal, a copy made before the re-read would land in
    // A.cal, and the program would then look for B.cal.
    static const std::vector<StateCopy> table = {
        {core::kCommonSettingsFileName, S::Fixed, "bck_zkcom", true, P::Common, false},
        {core::kInstrumentSettingsFileName, S::Fixed, "bck_zelk", false, P::Hardware, false},
        {core::kBrixSettingsFileName, S::Fixed, "bck_brix", false, P::Hardware, false},
        {"ZELK.mul", S::Fixed, "bck_mul", false, P::BeforeCreate, false},
        {"ZELK3.mul", S::Fixed, "bck_mul3", false, P::BeforeCreate, false},
        {"ZELK3A.mul", S::Fixed, "bck_mul3a", false, P::BeforeCreate, false},
        {"ZELK3E.mul", S::Fixed, "bck_mul3e", false, P::BeforeCreate, false},
        {"ZELK.cal", S::Fixed, "bck_vcal", false, P::BeforeCreate, false},
        {nullptr, S::ZelkMaster, "bck_vmcal", false, P::AfterCreate, false},
        {"ZKEB.cal", S::Fixed, "bck_vebc", false, P::BeforeCreate, false},
        {nullptr, S::ZkebMaster, "bck_vmebc", false, P::AfterCreate, false},
        {"ZK2B.cal", S::Fixed, "bck_ve2c", false, P::BeforeCreate, false},
        {nullptr, S::Zk2bMaster, "bck_vme2c", false, P::AfterCreate, false},
        {"ZKIV.cal", S::Fixed, "bck_vivc", false, P::BeforeCreate, false},
        {nullptr, S::ZkivMaster, "bck_vmivc", false, P::AfterCreate, false},
        {"SA.cal", S::Fixed, "bck_scal", false, P::BeforeCreate, false},
        {nullptr, S::SaMaster, "bck_smcal", false, P::AfterCreate, false},
        {"BRIX.cal", S::Fixed, "bck_ncal", false, P::BeforeCreate, false},
        {nullptr, S::BrixMaster, "bck_nmcal", false, P::AfterCreate, false},
        {kMemorySpacesFileName, S::Fixed, "bck_mdat", false, P::BeforeCreate, true},
        {"s.bmp", S::Fixed, "bck_s", false, P::AfterCreate, false},
        {"ss.bmp", S::Fixed, "bck_ss", false, P::AfterCreate, false},
    };
    return table;
}

std::string StateCopyFileName(const StateCopy& row) {
    const core::InstrumentSettings& s = core::instrumentSettings();
    // Only Fixed rows may use File: the others hold nullptr, which cannot become a std::string.
    switch (row.Source) {
    case StateSource::Fixed:
        return row.File;
    case StateSource::ZelkMaster:
        return s.ZELK_MasterCal;
    case StateSource::ZkebMaster:
        return s.ZKEB_MasterCal;
    case StateSource::Zk2bMaster:
        // The two-bridge mode's master calibration has no setting of its own.
        return "ZK2B_Mastercal.cal";
    case StateSource::ZkivMaster:
        return s.ZKIV_MasterCal;
    case StateSource::SaMaster:
        return s.SA_MasterCal;
    case StateSource::BrixMaster:
        return core::BrixMasterCalFile();
    }
    return {};
}

std::string StateBase(std::string_view stateFileName) {
    return core::ReplaceExt(stateFileName, "");
}

bool CopyStateFile(const std::string& source, const std::string& target) {
    // The source is opened and read into memory before the target is touched. A source that does
    // not open is an ordinary case, as a state need not hold all the copies, and goes unlogged; a
    // failed write is logged.
    std::ifstream in(core::SlashPath(source), std::ios::binary);
    if (!in) return false;
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    try {
        core::ReplaceFileContent(core::SlashPath(target), content);
        return true;
    } catch (const core::SettingsWriteError& e) {
        Log(std::string("State copy failed: ") + e.what());
        return false;
    }
}

void SetStateWindow(StateWindow* window) {
    Window() = window;
}

StateWindow* InstalledStateWindow() {
    return Window();
}

bool StoreInstrumentState(const std::string& stateFileName, bool withMemorySpaces) {
    StateWindow* w = Window();
    if (!w) return false;
    // 1.
    w->SaveInstrumentState(core::mainWindow().MemAuto);
    // 2.
    const std::string base = StateBase(stateFileName);
    const std::string folder = Folder();
    // The copies are taken from disk, so step 1 has to write the settings first. The results are
    // not collected: True says that the store ran, not that each file was copied.
    for (const StateCopy& row : StateCopyTable())
        if (!row.MemorySpaces || withMemorySpaces)
            CopyStateFile(folder + StateCopyFileName(row), base + row.Extension);
    // 3.
    // The plug-in analyzers' own files beside the state.
    engine::SaveDLLDeviceState(stateFileName);
    // 4.
    w->MaximizeIfWasMaximized();
    return true;
}

bool RecallInstrumentState(const std::string& stateFileName, bool full) {
    StateWindow* w = Window();
    if (!w) {
        Log("State not recalled (no main window): " + stateFileName);
        return false;
    }
    // 1.
    std::string name = stateFileName;
    // Cancelling ends here, before the window or a configuration file has been changed.
    if (name.empty() && !AskStateToOpen(name)) return false;
    const std::string base = StateBase(name);
    // The pictures in this folder are removed first: the restore skips a missing copy, so the
    // present pictures would otherwise outlive a state that has none.
    const std::string folder = Folder();
    // 2.
    for (const char* picture : {"s.bmp", "ss.bmp"})
        std::remove((folder + picture).c_str());
    w->ResetWindowForRestore();
    // 3., 4.
    RestorePhase(base, StatePhase::Common);
    if (full) RestorePhase(base, StatePhase::Hardware);
    // These files join the settings in the folder before the creation handler runs. Without full,
    // the Hardware rows are left out and the present instrument settings stay.
    RestorePhase(base, StatePhase::BeforeCreate);
    // 5.
    w->RunFormCreate();
    // 6.
    RestorePhase(base, StatePhase::AfterCreate);
    // 7.
    core::mainWindow().RestoreStorageScreenPending = true;
    // 8.
    engine::LoadDLLDeviceState(name, full);
    // 9.
    calibration::LoadModeCalibration();
    w->RefreshLegendAndColors();
    // Reads the file the BeforeCreate phase put back. It comes after the creation handler because
    // the stored point count is checked against the limit of the instrument now set.
    RetrieveMemorySpaces();
    // 10.
    engine::sweepUpload().SweepSetupChanged = true;
    w->GridFormCreate();
    // InstrumentKind is -1 while the Brix hardware is chosen; the set-up dialog is then not
    // rebuilt.
    if (full && core::instrumentSettings().InstrumentKind >= 0) w->SetupFormCreate();
    w->MeasFormShow();
    engine::InitFrequencyPlan();
    // 11.
    w->MaximizeIfWasMaximized();
    w->FaderChange();
    engine::SetMenusEnabled(true);
    return true;
}

void DisplayState1Click() {
    StateWindow* w = Window();
    if (!w) return;
    std::string name;
    if (!AskStateToSave(name)) return;
    w->SaveInstrumentState(core::mainWindow().MemAuto);
    CopyStateFile(Folder() + core::kCommonSettingsFileName, StateBase(name) + kStateExtension);
    w->MaximizeIfWasMaximized();
}

void InstrumentState1Click() {
    StateWindow* w = Window();
    if (!w) return;
    std::string name;
    if (!AskStateToSave(name)) return;
    // Saved before the store, which copies s.bmp and ss.bmp from the folder.
    if (w->StorageScreenOn()) w->SaveStorageScreen();
    StoreInstrumentState(name, core::mainWindow().MemAuto);
}

void DisplayState2Click() {
    StateWindow* w = Window();
    if (!w) return;
    // 1.
    std::string name;
    if (!AskStateToOpen(name)) return;
    // 2.
    w->ResetWindowForRestore();
    // 3. The own instrument's values on disk stay current while the Brix hardware is chosen.
    core::InstrumentSettings& s = core::instrumentSettings();
    // With -1 the live settings belong to the Brix hardware. They go to their own file, the
    // instrument's settings are loaded over them and the kind is set back, so that the save below
    // does not write Brix values into the instrument's file.
    if (s.InstrumentKind == -1) {
        try {
            core::SaveBrixSettings();
        } catch (const core::SettingsWriteError& e) {
            w->ShowStatus(e.what());
        }
        core::LoadInstrumentSettings();
        s.InstrumentKind = -1;
    }
    // The creation handler re-reads the settings, so unsaved changes would be lost. A failed save
    // is shown and the restore goes on.
    try {
        core::SaveInstrumentSettings();
    } catch (const core::SettingsWriteError& e) {
        w->ShowStatus(e.what());
    }
    // 4.
    RestorePhase(StateBase(name), StatePhase::Common);
    // 5.
    w->RunFormCreate();
    w->GridFormCreate();
    w->MeasFormShow();
    w->RefreshLegendAndColors();
    w->MaximizeIfWasMaximized();
    w->FaderChange();
}

void wohardwaresettings1Click() {
    if (!Window()) return;
    try {
        // The hardware rows are not restored by this command, so the creation handler reads back
        // what this save writes. The file is written even when the open dialog is then cancelled.
        core::SaveInstrumentSettings();
    } catch (const core::SettingsWriteError& e) {
        Window()->ShowStatus(e.what());
    }
    if (RecallInstrumentState("", false)) ReloadStorageScreenIfPending();
}

void InstrumentState2Click() {
    if (RecallInstrumentState("", true)) ReloadStorageScreenIfPending();
}

} // namespace files
